// How the program tells a site's refusal from its answer, how it gives way to
// a site that refused it, and the identity it presents: pure rules and the
// per-host record on a clock that only the test moves.
#include <gtest/gtest.h>
#include <QNetworkRequest>

#include "platform/clock.h"
#include "platform/hostaccess.h"
#include "platform/programidentity.h"
#include "platform/siterefusal.h"

namespace {

const QDateTime kNow = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0), Qt::UTC);

QString Challenge(const QString& title = QStringLiteral("Just a moment...")) {
    return QStringLiteral(
               "<!DOCTYPE html><html><head><title>%1</title></head><body>"
               "<script>setTimeout(function(){location.reload()},500)</script></body></html>")
        .arg(title);
}

struct VerdictCase {
    const char* name;
    SiteAnswer answer;
    SiteRefusal refusal;
    std::optional<qint64> retryAfterMs;
};

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, TellTheRefusal) {
    const VerdictCase& c = GetParam();
    const SiteVerdict verdict = JudgeSiteAnswer(c.answer, kNow);
    EXPECT_EQ(verdict.refusal, c.refusal);
    EXPECT_EQ(verdict.retryAfterMs, c.retryAfterMs);
    // The transfers leave out a body the rules cannot read anything in: the
    // verdict is the same without it.
    if (!BodyCanTellRefusal(c.answer.body.toUtf8())) {
        SiteAnswer bare = c.answer;
        bare.body.clear();
        EXPECT_EQ(JudgeSiteAnswer(bare, kNow).refusal, c.refusal) << "the body told something after all";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Verdicts,
    ::testing::Values(
        VerdictCase{"OrdinaryPage", {200, "", "", "<title>Article</title>"}, SiteRefusal::None, std::nullopt},
        VerdictCase{"NotFoundIsNoRefusal",
                    {404, "", "", "<title>Not Found</title>"},
                    SiteRefusal::None,
                    std::nullopt},
        VerdictCase{"NoAnswerAtAll", {0, "", "", ""}, SiteRefusal::None, std::nullopt},
        VerdictCase{"CheckOn403", {403, "", "", Challenge()}, SiteRefusal::Challenge, std::nullopt},
        VerdictCase{"CheckOn503WithEllipsis",
                    {503, "", "", Challenge(QStringLiteral("Just a moment…"))},
                    SiteRefusal::Challenge,
                    std::nullopt},
        VerdictCase{"CheckInChinese",
                    {403, "", "", Challenge(QStringLiteral("请稍候…"))},
                    SiteRefusal::Challenge,
                    std::nullopt},
        VerdictCase{"CheckTitleWithEntities",
                    {403, "", "", Challenge(QStringLiteral(" Just a moment&hellip; "))},
                    SiteRefusal::Challenge,
                    std::nullopt},
        VerdictCase{
            "MarkedByHeader", {403, "", "challenge", "<html></html>"}, SiteRefusal::Challenge, std::nullopt},
        VerdictCase{"CheckTitleWithoutScriptIsADenial",
                    {403, "", "", "<title>Just a moment...</title>"},
                    SiteRefusal::AccessDenied,
                    std::nullopt},
        VerdictCase{"CheckTitleOn200IsAPage", {200, "", "", Challenge()}, SiteRefusal::None, std::nullopt},
        VerdictCase{"RateLimitWithSeconds", {429, "7", "", ""}, SiteRefusal::RateLimited, 7000},
        VerdictCase{"RateLimitWithADate",
                    {429, "Tue, 05 Mar 2024 10:00:30 GMT", "", ""},
                    SiteRefusal::RateLimited,
                    30000},
        VerdictCase{"RateLimitWithAPastDate",
                    {429, "Tue, 05 Mar 2024 09:00:00 GMT", "", ""},
                    SiteRefusal::RateLimited,
                    0},
        VerdictCase{"RateLimitWithoutAWait",
                    {429, "", "", "Too Many Requests"},
                    SiteRefusal::RateLimited,
                    std::nullopt},
        VerdictCase{"RateLimitWithNonsense", {429, "soon", "", ""}, SiteRefusal::RateLimited, std::nullopt},
        VerdictCase{"OverloadWithRetryAfter",
                    {503, "120", "", "<title>Busy</title>"},
                    SiteRefusal::RateLimited,
                    120000},
        VerdictCase{"OverloadWithoutRetryAfterIsAnAnswer",
                    {503, "", "", "<title>Busy</title>"},
                    SiteRefusal::None,
                    std::nullopt},
        VerdictCase{
            "Forbidden", {403, "", "", "<title>Forbidden</title>"}, SiteRefusal::AccessDenied, std::nullopt},
        VerdictCase{"Unauthorised", {401, "", "", ""}, SiteRefusal::AccessDenied, std::nullopt},
        VerdictCase{"AccessDeniedPageOn200",
                    {200, "", "", "<TITLE>Access Denied</TITLE>You don't have permission"},
                    SiteRefusal::AccessDenied,
                    std::nullopt},
        VerdictCase{"AccessDeniedTitleAfterOtherBytes",
                    {200, "", "", "%PDF-1.4 <b>x</b> <<< <Title lang=en>Access Denied</title>"},
                    SiteRefusal::AccessDenied,
                    std::nullopt},
        VerdictCase{"AFileIsNoPage",
                    {200, "", "", "%PDF-1.4 <</Type /Catalog>> <titl"},
                    SiteRefusal::None,
                    std::nullopt}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

TEST(SiteRefusalTexts, TitlesAndReasons) {
    EXPECT_EQ(PageTitleOf("<html><head><title lang=en>A &amp; B &#x4E2D;&#25991;</title>"),
              QStringLiteral("A & B 中文"));
    EXPECT_EQ(PageTitleOf("<titles>no</titles>"), "");
    EXPECT_EQ(PageTitleOf("<title>never closed"), "");
    EXPECT_EQ(PageTitleOf("<title>&#0;&#xD800;&bogus;</title>"), "&#0;&#xD800;&bogus;");
    EXPECT_TRUE(IsChallengeTitle(" checking your browser before accessing example.org"));
    EXPECT_FALSE(IsChallengeTitle("A moment in history"));
    EXPECT_EQ(RefusalReason(SiteRefusal::Challenge), QStringLiteral("需人机验证"));
    EXPECT_EQ(RefusalReason(SiteRefusal::RateLimited), QStringLiteral("请求过频"));
    EXPECT_EQ(RefusalReason(SiteRefusal::AccessDenied), QStringLiteral("拒绝访问"));
    EXPECT_EQ(RefusalReason(SiteRefusal::None), QString());
    // Absurdly long waits stay numbers.
    EXPECT_EQ(RetryAfterMs("99999999999999999999", kNow), qint64(999999999) * 1000);
    EXPECT_EQ(RetryAfterMs(" 0 ", kNow), 0);
    EXPECT_EQ(RetryAfterMs("-5", kNow), std::nullopt);
}

// --- the per-host record -------------------------------------------------------------

class HostRecord : public ::testing::Test {
protected:
    SiteVerdict RateLimit(std::optional<qint64> retryAfterMs = std::nullopt) {
        return {SiteRefusal::RateLimited, retryAfterMs};
    }
    const QUrl a{QStringLiteral("https://lib.example/doi/pdf/1")};
    const QUrl sameHost{QStringLiteral("https://LIB.example:443/other")};
    const QUrl otherPort{QStringLiteral("http://lib.example:8080/doi/pdf/1")};
    ManualClock clock;
    HostAccess access{clock, HostAccessTiming{1000, 8000, 30000, 120000, 60000}};
};

TEST_F(HostRecord, RetryAfterIsHonouredAndThePauseEndsByItself) {
    EXPECT_EQ(access.NoteRefusal(a, RateLimit(5000)), 5000);
    EXPECT_EQ(access.RemainingPauseMs(sameHost), 5000);
    EXPECT_EQ(access.PauseKind(sameHost), HostPauseKind::RateLimit);
    EXPECT_EQ(access.RemainingPauseMs(otherPort), 0);
    clock.Advance(4999);
    EXPECT_EQ(access.RemainingPauseMs(a), 1);
    clock.Advance(1);
    EXPECT_EQ(access.RemainingPauseMs(a), 0);
    EXPECT_EQ(access.PauseKind(a), HostPauseKind::None);
    // A Retry-After beyond the longest pause is held to it.
    EXPECT_EQ(access.NoteRefusal(a, RateLimit(10'000'000)), 60000);
}

TEST_F(HostRecord, WithoutRetryAfterTheBackOffDoublesUpToItsCapAndStartsOver) {
    QVector<qint64> pauses;
    for (int i = 0; i < 6; ++i) {
        pauses << access.NoteRefusal(a, RateLimit());
        clock.Advance(pauses.last());
    }
    EXPECT_EQ(pauses, (QVector<qint64>{1000, 2000, 4000, 8000, 8000, 8000}));
    access.NoteOrdinaryAnswer(a);
    EXPECT_EQ(access.NoteRefusal(a, RateLimit()), 1000);
    // A shorter pause never cuts a longer one short.
    EXPECT_EQ(access.NoteRefusal(a, RateLimit(10)), 1000);
}

TEST_F(HostRecord, RefusalsOfOneBurstCountOnce) {
    // Six requests on their way together, five refused: one pause, the first one.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(access.NoteRefusal(a, RateLimit()), 1000) << i;
    clock.Advance(1000);
    // The next refusal after the pause is the second in a row.
    EXPECT_EQ(access.NoteRefusal(a, RateLimit()), 2000);
    EXPECT_EQ(access.NoteRefusal(sameHost, RateLimit()), 2000);
    // A burst of bot checks counts once too.
    const QUrl other(QStringLiteral("https://other.example/x"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(access.NoteRefusal(other, {SiteRefusal::Challenge, std::nullopt}), 30000) << i;
}

TEST_F(HostRecord, AfterARateLimitTransfersComeBackOneByOne) {
    EXPECT_EQ(access.TransferLimit(a), 0);
    access.NoteRefusal(a, RateLimit(1000));
    EXPECT_EQ(access.TransferLimit(a), 1);
    EXPECT_EQ(access.TransferLimit(otherPort), 0) << "other hosts are not held";
    QVector<int> limits;
    for (int i = 0; i < 5; ++i) {
        access.NoteOrdinaryAnswer(sameHost);
        limits << access.TransferLimit(a);
    }
    EXPECT_EQ(limits, (QVector<int>{2, 3, 4, 5, 0}));
    // A denial or a bot check holds nothing back.
    access.NoteRefusal(otherPort, {SiteRefusal::AccessDenied, std::nullopt});
    access.NoteRefusal(otherPort, {SiteRefusal::Challenge, std::nullopt});
    EXPECT_EQ(access.TransferLimit(otherPort), 0);
}

TEST_F(HostRecord, BotCheckPausesUntilTheBrowserPassesIt) {
    access.NoteBrowserPage(a, "Search results");  // an ordinary page before any check
    EXPECT_FALSE(access.BrowserPassedCheck(a));
    EXPECT_EQ(access.NoteRefusal(a, {SiteRefusal::Challenge, std::nullopt}), 30000);
    EXPECT_EQ(access.PauseKind(a), HostPauseKind::BotCheck);
    clock.Advance(30000);
    EXPECT_EQ(access.NoteRefusal(a, {SiteRefusal::Challenge, std::nullopt}), 60000);

    // The user opens the site in the search window: the check, then the page.
    access.NoteBrowserPage(sameHost, "Just a moment...");
    EXPECT_FALSE(access.BrowserPassedCheck(a));
    access.NoteBrowserPage(sameHost, "Search results");
    EXPECT_TRUE(access.BrowserPassedCheck(a));
    EXPECT_EQ(access.RemainingPauseMs(a), 0);
    EXPECT_FALSE(access.PreferBrowser(a));

    // Our own requests still meet the check: from now on they go through the browser.
    EXPECT_EQ(access.NoteRefusal(a, {SiteRefusal::Challenge, std::nullopt}), 0);
    EXPECT_TRUE(access.PreferBrowser(a));
    EXPECT_FALSE(access.PreferBrowser(otherPort));
    // Until the browser itself is shown the check again.
    access.NoteBrowserPage(a, "Just a moment...");
    EXPECT_FALSE(access.PreferBrowser(a));
    EXPECT_FALSE(access.BrowserPassedCheck(a));
}

TEST_F(HostRecord, DenialsPauseNothingAndAddressesWithoutHostAreIgnored) {
    EXPECT_EQ(access.NoteRefusal(a, {SiteRefusal::AccessDenied, std::nullopt}), 0);
    EXPECT_EQ(access.RemainingPauseMs(a), 0);
    const QUrl noHost(QStringLiteral("file:///tmp/x"));
    EXPECT_EQ(access.NoteRefusal(noHost, RateLimit(5000)), 0);
    EXPECT_EQ(HostAccess::HostKey(noHost), QString());
    EXPECT_EQ(HostAccess::HostKey(a), QStringLiteral("lib.example:443"));
    EXPECT_EQ(HostAccess::HostKey(otherPort), QStringLiteral("lib.example:8080"));
}

// --- identity ------------------------------------------------------------------------

TEST(ProgramIdentityTest, AcceptLanguageInTheBrowsersForm) {
    const struct {
        QStringList languages;
        QByteArray expected;
    } cases[] = {
        {{"zh-CN", "en-US"}, "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7"},
        {{"zh_CN"}, "zh-CN,zh;q=0.9"},
        {{"en"}, "en"},
        {{"de-DE", "de", "en-GB"}, "de-DE,de;q=0.9,en-GB;q=0.8,en;q=0.7"},
        {{"C"}, "en-US,en;q=0.9"},
        {{}, "en-US,en;q=0.9"},
        {{"x\r\nInjected: 1", "fr"}, "fr"},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"},
         "a,b;q=0.9,c;q=0.8,d;q=0.7,e;q=0.6,f;q=0.5,g;q=0.4,h;q=0.3,i;q=0.2,j;q=0.1,k;q=0.1,l;q=0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AcceptLanguageFromLocales(c.languages), c.expected) << c.expected.data();
}

TEST(ProgramIdentityTest, RequestsCarryTheIdentityInForce) {
    const ProgramIdentity before = SetProgramIdentity({"Browser/1.0", "zh-CN,zh;q=0.9"});
    QNetworkRequest request;
    ApplyProgramIdentity(request);
    EXPECT_EQ(request.rawHeader("User-Agent"), "Browser/1.0");
    EXPECT_EQ(request.rawHeader("Accept-Language"), "zh-CN,zh;q=0.9");
    // An identity without a User-Agent changes nothing.
    SetProgramIdentity({"", "fr"});
    EXPECT_EQ(CurrentProgramIdentity().userAgent, "Browser/1.0");
    SetProgramIdentity(before);
}

}  // namespace
