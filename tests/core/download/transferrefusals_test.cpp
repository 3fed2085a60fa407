// Sites that refuse the transfers (a bot check, a rate limit, a denial),
// against a real local server in both methods: the item shows why, no file is
// written, the host's record is fed, and the items of a paused host wait and
// start by themselves once the pause is over (on the test's clock).
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QUrl>
#include <atomic>
#include <tuple>

#include "download/downloadsession.h"
#include "httpserver.h"
#include "platform/clock.h"
#include "platform/hostaccess.h"
#include "platform/programidentity.h"
#include "publishersite.h"
#include "support/sessionrecorder.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::Describe;
using transfertest::Listing;
using transfertest::PdfBody;

const QByteArray kCheckPage =
    "<html><head><title>Just a moment...</title></head>"
    "<body><script>setTimeout(function(){location.reload()},800)</script></body></html>";

HttpResponse Html(int status, const QByteArray& reason, const QByteArray& page) {
    HttpResponse r = HttpResponse::Status(status, reason, page);
    r.Header("Content-Type", "text/html; charset=utf-8");
    return r;
}

HttpResponse Pdf(const QByteArray& body) {
    return HttpResponse::Text(body, "application/pdf");
}

// A session of one method on the test's clock, with a host record of its own
// on that clock, downloading into "run/papers".
class RefusalRig {
public:
    explicit RefusalRig(int method)
        : hosts(clock),
          session(&clock),
          parent(testhome::MakeFolder(QStringLiteral("run"))),
          folder(testhome::MakeFolder(QStringLiteral("run/papers")) + QLatin1Char('/')) {
        EXPECT_TRUE(server.Listen());
        SetOption(session, &DownloadOptions::method, DownloadMethodFromNumber(method));
        SetOption(session, &DownloadOptions::connectionCount, 2);
        SetOption(session, &DownloadOptions::intervalSeconds, 0);
        session.SetSingleTransferLimits({5000, 5000});
        session.SetWatchdog({5, 300 * 1000});
        session.SetHostAccess(&hosts);
    }

    DownloadItemId Add(const QString& name, const QString& path) {
        return session.List().Add(server.Url(path), name, QStringLiteral("pdf"), folder,
                                  QStringLiteral("http://referrer.test/a"));
    }
    const DownloadItem& Item(DownloadItemId id) const { return *session.List().Find(id); }
    // Ticks the scheduler as its timer does until the condition holds.
    bool TickUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
        return WaitUntil(
            [&] {
                if (view.timerOn) session.Tick();
                return condition();
            },
            timeoutMs);
    }
    bool Settled() const { return !session.TransfersRunning() && !session.IsSlotBusy(0); }
    QUrl Url() const { return QUrl(server.Url(QStringLiteral("/"))); }

    ManualClock clock;
    HostAccess hosts;
    HttpServer server;
    DownloadSession session;
    SessionRecorder view{session};
    QString parent;
    QString folder;
};

// --- one refusal, one row -------------------------------------------------------------

struct RefusalRow {
    const char* name;
    HttpResponse answer;
    ItemState state;
    const char* reason;
    HostPauseKind pause;
    qint64 pauseMs;  // the pause in force afterwards (0: none)
};

void PrintTo(const RefusalRow& row, std::ostream* out) {
    *out << row.name;
}

const RefusalRow kRefusals[] = {
    {"BotCheckPage403", Html(403, "Forbidden", kCheckPage), ItemState::Failed, "需人机验证",
     HostPauseKind::BotCheck, 30000},
    {"BotCheckPage503", Html(503, "Service Unavailable", kCheckPage), ItemState::Failed, "需人机验证",
     HostPauseKind::BotCheck, 30000},
    {"SuccessMarkedAsTheBotCheck", Pdf("%PDF-1.4 not the file").Header("cf-mitigated", "challenge"),
     ItemState::Failed, "需人机验证", HostPauseKind::BotCheck, 30000},
    {"AccessDeniedPageSentAsASuccess",
     HttpResponse::Text("<html><head><title>Access Denied</title></head><body>no</body></html>"),
     ItemState::Failed, "拒绝访问", HostPauseKind::None, 0},
    {"Unauthorized", Html(401, "Unauthorized", "<html><body>sign in</body></html>"), ItemState::Failed,
     "拒绝访问", HostPauseKind::None, 0},
    {"TooManyRequestsWaitsItsTurnAgain",
     Html(429, "Too Many Requests", "slow down").Header("Retry-After", "30"), ItemState::Waiting,
     "请求过频，稍后自动重试", HostPauseKind::RateLimit, 30000},
    {"BusyWithRetryAfterWaitsItsTurnAgain",
     Html(503, "Service Unavailable", "busy").Header("Retry-After", "20"), ItemState::Waiting,
     "请求过频，稍后自动重试", HostPauseKind::RateLimit, 20000},
};

class TransferRefusal : public ::testing::TestWithParam<std::tuple<int, RefusalRow>> {};

TEST_P(TransferRefusal, ReasonNoFileAndTheHostRecord) {
    const auto& [method, row] = GetParam();
    RefusalRig rig(method);
    const HttpResponse answer = row.answer;
    rig.server.Route(QStringLiteral("/file"), [answer](const HttpRequest&) { return answer; });
    const DownloadItemId id = rig.Add(QStringLiteral("paper"), QStringLiteral("/file"));
    rig.session.Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.Item(id).state != ItemState::Downloading && rig.Settled(); }));
    WaitUntil([] { return false; }, 50);  // nothing else starts meanwhile

    const DownloadItem& item = rig.Item(id);
    EXPECT_EQ(item.state, row.state);
    EXPECT_EQ(item.reason, QString::fromUtf8(row.reason));
    EXPECT_EQ(item.Name(), QStringLiteral("paper"));
    if (row.state == ItemState::Waiting) {
        EXPECT_TRUE(item.NotStarted()) << "columns cleared for the next try";
    }
    EXPECT_EQ(rig.server.Requests().size(), 1);
    EXPECT_EQ(rig.hosts.PauseKind(rig.Url()), row.pause);
    EXPECT_EQ(rig.hosts.RemainingPauseMs(rig.Url()), row.pauseMs);
    // Nothing of the refusal is kept: not under the item's name, not as a
    // .pdf, not as a hidden partial body; nothing beside the folder.
    EXPECT_EQ(Listing(rig.folder), (QMap<QString, QByteArray>{}))
        << Describe(Listing(rig.folder)).toStdString();
    EXPECT_EQ(Listing(rig.parent), (QMap<QString, QByteArray>{{"papers", "<dir>"}}));
}

INSTANTIATE_TEST_SUITE_P(Rows, TransferRefusal,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::ValuesIn(kRefusals)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).name) + "_Method" +
                                    std::to_string(std::get<0>(info.param));
                         });

// --- waiting and resuming --------------------------------------------------------------

class TransferHostPause : public ::testing::TestWithParam<int> {};

TEST_P(TransferHostPause, RateLimitedItemsWaitTheRetryAfterThenAllComplete) {
    RefusalRig rig(GetParam());
    std::atomic<int> served{0};
    rig.server.SetFallback([&](const HttpRequest& request) {
        if (served++ == 0) return Html(429, "Too Many Requests", "slow down").Header("Retry-After", "2");
        return Pdf(PdfBody(2000 + request.path.mid(3).toInt()));
    });
    std::vector<DownloadItemId> ids;
    for (int n = 0; n < 4; ++n)
        ids.push_back(rig.Add(QStringLiteral("p%1").arg(n), QStringLiteral("/f/%1").arg(n)));
    rig.session.Start();
    ASSERT_TRUE(rig.TickUntil([&] { return rig.hosts.PauseKind(rig.Url()) == HostPauseKind::RateLimit; }));
    // While the pause lasts nothing is asked, however often the scheduler ticks.
    const int asked = rig.server.Requests().size();
    rig.clock.Advance(1999);
    rig.TickUntil([] { return false; }, 300);
    EXPECT_EQ(rig.server.Requests().size(), asked);
    EXPECT_EQ(rig.session.List().CountStates().failed, 0);
    EXPECT_GE(rig.session.List().CountStates().waiting, 1);
    EXPECT_TRUE(rig.session.IsSchedulerOn());

    rig.clock.Advance(1);
    ASSERT_TRUE(rig.TickUntil([&] { return rig.session.List().CountStates().done == 4; }));
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(rig.Item(ids[size_t(n)]).reason, QString()) << n;
        EXPECT_EQ(transfertest::ReadAll(rig.folder + QStringLiteral("p%1.pdf").arg(n)), PdfBody(2000 + n))
            << n;
    }
    EXPECT_EQ(Listing(rig.folder).size(), 4);
    EXPECT_EQ(rig.hosts.RemainingPauseMs(rig.Url()), 0);
}

TEST_P(TransferHostPause, AfterTheBotCheckTheHostsItemsWaitUntilTheBrowserPassesIt) {
    RefusalRig rig(GetParam());
    SetOption(rig.session, &DownloadOptions::connectionCount, 1);
    std::atomic<bool> passed{false};
    rig.server.SetFallback(
        [&](const HttpRequest&) { return passed ? Pdf(PdfBody(3000)) : Html(403, "Forbidden", kCheckPage); });
    const DownloadItemId first = rig.Add(QStringLiteral("first"), QStringLiteral("/a"));
    const DownloadItemId second = rig.Add(QStringLiteral("second"), QStringLiteral("/b"));
    rig.session.Start();
    ASSERT_TRUE(rig.TickUntil([&] { return rig.Item(first).state == ItemState::Failed && rig.Settled(); }));
    EXPECT_EQ(rig.Item(first).reason, QStringLiteral("需人机验证"));
    rig.TickUntil([] { return false; }, 200);
    EXPECT_EQ(rig.Item(second).state, ItemState::Waiting);
    EXPECT_EQ(rig.server.Requests().size(), 1) << "the other items of the host were not asked";

    // The user passes the check in the search window: the browser shows an
    // ordinary page of the host, and the waiting item goes at once.
    passed = true;
    rig.hosts.NoteBrowserPage(rig.Url(), QStringLiteral("Article"));
    ASSERT_TRUE(rig.TickUntil([&] { return rig.Item(second).state == ItemState::Done; }));
    EXPECT_EQ(Listing(rig.folder), (QMap<QString, QByteArray>{{"second.pdf", PdfBody(3000)}}));
}

TEST_P(TransferHostPause, RequestsCarryTheProgramsIdentity) {
    const ProgramIdentity before =
        SetProgramIdentity({"Mozilla/5.0 (X11; Linux x86_64) QuillmereTest Chrome/108.0", "zh-CN,zh;q=0.9"});
    RefusalRig rig(GetParam());
    rig.server.SetFallback([](const HttpRequest&) { return Pdf(PdfBody(1000)); });
    const DownloadItemId id = rig.Add(QStringLiteral("paper"), QStringLiteral("/file"));
    rig.session.Start();
    EXPECT_TRUE(WaitUntil([&] { return rig.Item(id).state == ItemState::Done; }));
    SetProgramIdentity(before);
    ASSERT_FALSE(rig.server.Requests().isEmpty());
    for (const HttpRequest& request : rig.server.Requests()) {
        EXPECT_EQ(request.Header("User-Agent"),
                  QByteArray("Mozilla/5.0 (X11; Linux x86_64) QuillmereTest Chrome/108.0"));
        EXPECT_EQ(request.Header("Accept-Language"), QByteArray("zh-CN,zh;q=0.9"));
        EXPECT_EQ(request.Header("Accept-Encoding"), QByteArray("identity"));
    }
}

// Today's library under its rate limit (429 with Retry-After: 1 past five
// requests a second): thirty PDFs all arrive, on the real clock, and no request
// after a refusal came before the site's wait was over.
TEST_P(TransferHostPause, ThirtyPdfsUnderTheRateLimitAllArriveWaitingAsAsked) {
    PublisherSite site;
    ASSERT_TRUE(site.Start());
    HostAccess realHosts(SystemClock());
    RefusalRig rig(GetParam());
    SetOption(rig.session, &DownloadOptions::connectionCount, 6);
    rig.session.SetHostAccess(&realHosts);
    const QString prefix = QStringLiteral("/limited/");
    const auto articles = TodaySite::Articles();
    ASSERT_GE(articles.size(), 30);
    for (int n = 0; n < 30; ++n)
        rig.session.List().Add(TodaySite::PdfUrl(site.BaseUrl(), prefix, articles[n].doi),
                               QStringLiteral("p%1").arg(n), QStringLiteral("pdf"), rig.folder, QString());
    QElapsedTimer took;
    took.start();
    rig.session.Start();
    ASSERT_TRUE(rig.TickUntil([&] { return rig.session.List().CountStates().done == 30; }, 60000))
        << rig.session.List().StatusSummary().toStdString();
    EXPECT_EQ(rig.session.List().CountStates().failed, 0);
    EXPECT_EQ(Listing(rig.folder).size(), 30);
    for (int n = 0; n < 30; ++n)
        EXPECT_TRUE(transfertest::ReadAll(rig.folder + QStringLiteral("p%1.pdf").arg(n)).startsWith("%PDF"))
            << n;

    // The first refusal asked for a second: within it only the requests that
    // were already on their way (the other connections') reached the site.
    const auto& visits = site.Today().Visits();
    int first = -1;
    for (int i = 0; i < visits.size() && first < 0; ++i)
        if (visits[i].status == 429) first = i;
    ASSERT_GE(first, 0) << "the run met the rate limit";
    int early = 0;
    for (int j = first + 1; j < visits.size(); ++j)
        if (visits[j].atMs - visits[first].atMs < 990) ++early;
    EXPECT_LE(early, rig.session.Options().method == DownloadMethod::Single ? 0 : 5);
    EXPECT_GE(took.elapsed(), 1000);
}

// A site that lets a burst of three requests through and then two a second
// (a token bucket, as a web server's request limit with a burst does), and
// refuses the rest with 429, with or without Retry-After: 1.
class BurstLimitedSite {
public:
    explicit BurstLimitedSite(bool retryAfter) : m_retryAfter(retryAfter) {
        EXPECT_TRUE(server.Listen());
        m_since.start();
        server.SetFallback([this](const HttpRequest& request) {
            if (!Take()) {
                ++refused;
                HttpResponse limited = Html(429, "Too Many Requests", "slow down");
                if (m_retryAfter) limited.Header("Retry-After", "1");
                return limited;
            }
            return Pdf(PdfBody(50000 + request.path.mid(3).toInt()));
        });
    }

    HttpServer server;
    int refused = 0;

private:
    bool Take() {
        const double now = m_since.elapsed() / 1000.0;
        m_tokens = qMin(kBurst, m_tokens + (now - m_last) * kPerSecond);
        m_last = now;
        if (m_tokens < 1) return false;
        m_tokens -= 1;
        return true;
    }

    static constexpr double kBurst = 3;
    static constexpr double kPerSecond = 2;
    const bool m_retryAfter;
    QElapsedTimer m_since;
    double m_tokens = kBurst;
    double m_last = 0;
};

// Six files over six connections to the limited site, on the real clock; the
// time they took, every one of them arrived.
qint64 SixFilesTook(bool retryAfter) {
    BurstLimitedSite site(retryAfter);
    RefusalRig rig(2);
    HostAccess realHosts(SystemClock());
    rig.session.SetHostAccess(&realHosts);
    SetOption(rig.session, &DownloadOptions::connectionCount, 6);
    for (int n = 0; n < 6; ++n)
        rig.session.List().Add(site.server.Url(QStringLiteral("/f/%1").arg(n)), QStringLiteral("p%1").arg(n),
                               QStringLiteral("pdf"), rig.folder, QString());
    QElapsedTimer took;
    took.start();
    rig.session.Start();
    const bool arrived = rig.TickUntil([&] { return rig.session.List().CountStates().done == 6; }, 60000);
    const qint64 ms = took.elapsed();
    EXPECT_TRUE(arrived) << rig.session.List().StatusSummary().toStdString();
    EXPECT_EQ(rig.session.List().CountStates().failed, 0);
    EXPECT_GT(site.refused, 0) << "the run met the limit";
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(transfertest::ReadAll(rig.folder + QStringLiteral("p%1.pdf").arg(n)), PdfBody(50000 + n)) << n;
    return ms;
}

// The refusals of one burst count once, and after them the host gets one
// transfer at a time until one succeeds: without Retry-After the run costs
// less than twice what the same site costs when it says how long to wait.
TEST(TransferBursts, RefusalsWithoutRetryAfterCostLessThanTwiceTheTimeWithIt) {
    const qint64 withRetryAfter = SixFilesTook(true);
    const qint64 without = SixFilesTook(false);
    RecordProperty("with_retry_after_ms", int(withRetryAfter));
    RecordProperty("without_ms", int(without));
    EXPECT_LT(without, 2 * withRetryAfter) << without << " ms against " << withRetryAfter << " ms";
}

INSTANTIATE_TEST_SUITE_P(Methods, TransferHostPause, ::testing::Values(1, 2),
                         [](const auto& info) { return "Method" + std::to_string(info.param); });

}  // namespace
