// The web login's rules (which inputs take the account and the password, which
// one is the submit button, which pages may receive them) and one login run
// on a scripted browser and a clock that moves only when told, so the 10 s and
// 5 s waits are tested without waiting for them.
#include <gtest/gtest.h>
#include <QStringList>
#include <optional>
#include <vector>

#include "download/loginrules.h"
#include "download/loginrun.h"
#include "platform/clock.h"
#include "support/testhome.h"

namespace {

// --- the walk -------------------------------------------------------------------------

// Inputs written as "name:type"; fills as "index:A" (account) or "index:P".
struct WalkCase {
    const char* name;
    QStringList inputs;
    // Expected fills in the order of the walk. The index is the place in inputs, counted from 0
    // with submits and unknown names included, so "2:A" is the third input.
    QStringList fills;
    // Place in inputs of the submit to click, or -1 when the plan clicks nothing.
    int submit;
};

// The name ends at the first colon and the type is what follows it: "UserName:text" gives
// "UserName" and "text", ":submit" an empty name and "submit".
QVector<LoginInput> Inputs(const QStringList& written) {
    QVector<LoginInput> inputs;
    for (const QString& input : written) inputs.append({input.section(':', 0, 0), input.section(':', 1)});
    return inputs;
}

// Keeps the plan's order, so a plan that fills the right inputs in another order fails the
// comparison.
QStringList Fills(const LoginPlan& plan) {
    QStringList fills;
    for (const LoginFill& fill : plan.fills)
        fills << QStringLiteral("%1:%2").arg(fill.input).arg(fill.field == LoginField::Account ? 'A' : 'P');
    return fills;
}

class LoginWalk : public ::testing::TestWithParam<WalkCase> {};

// PlanAccountLogin gets the inputs without an address, so it has no ground to refuse: even the
// rows with an empty plan expect refused to stay false.
TEST_P(LoginWalk, FillsTheFieldsAndFindsTheSubmit) {
    const WalkCase& c = GetParam();
    const LoginPlan plan = PlanAccountLogin(Inputs(c.inputs));
    EXPECT_EQ(Fills(plan), c.fills);
    EXPECT_EQ(plan.submit, c.submit);
    EXPECT_FALSE(plan.refused);
}

// The rows pin one rule: a submit counts only after two fields have been filled, and the walk ends
// there. In SubmitAfterOneFieldIsNotTheForms the user field is the first fill, so the submit at 1
// comes too early; the pass field is the second, so the submit at 3 is taken. Two account fields
// do as well as an account and a password.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginWalk,
    ::testing::Values(WalkCase{"UserNameAndPassWordThenSubmit",
                               {"UserName:text", "PassWord:password", ":submit"},
                               {"0:A", "1:P"},
                               2},
                      WalkCase{"SubmitBeforeTheFieldsIsPassedOver",
                               {"q:text", ":submit", "UserName:text", "PassWord:password", ":submit"},
                               {"2:A", "3:P"},
                               4},
                      WalkCase{"OnlySubmitBeforeTheFieldsClicksNothing",
                               {":submit", "UserName:text", "PassWord:password"},
                               {"1:A", "2:P"},
                               -1},
                      WalkCase{"SubmitAfterOneFieldIsNotTheForms",
                               {"user:text", "go:submit", "pass:password", "login:submit"},
                               {"0:A", "2:P"},
                               3},
                      WalkCase{"EveryNameInAnyLetterCase",
                               {"USERID:text", "useruid:text", "Passwd:password", "pass:password", ":SUBMIT"},
                               {"0:A", "1:A", "2:P", "3:P"},
                               4},
                      WalkCase{"TheWalkEndsAtTheSubmit",
                               {"username:text", "password:password", ":submit", "user:text", ":submit"},
                               {"0:A", "1:P"},
                               2},
                      WalkCase{"TwoAccountFieldsAreEnoughForTheSubmit",
                               {"user:text", "username:text", ":submit"},
                               {"0:A", "1:A"},
                               2},
                      WalkCase{"OtherNamesAreLeftAlone", {"email:text", "pwd:password", ":submit"}, {}, -1},
                      WalkCase{"AButtonIsNoSubmit",
                               {"user:text", "password:password", ":button", ":image"},
                               {"0:A", "1:P"},
                               -1},
                      WalkCase{"NoInputs", {}, {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- whose page it is ---------------------------------------------------------------------

// same: SameWebOrigin, either way round; accepted: whether a page at page may
// receive the login of login.
struct OriginCase {
    const char* name;
    const char* page;
    const char* login;
    bool same;
    // Can be true where same is false: the page may be the https form of an http login on the same
    // host.
    bool accepted;
};

class LoginOrigin : public ::testing::TestWithParam<OriginCase> {};

// SameWebOrigin must not depend on the order of its arguments, so it is asked both ways.
// LoginOriginAccepts does depend on it: http moved to https passes, https moved to http does not.
TEST_P(LoginOrigin, ComparesSchemeHostAndPort) {
    const OriginCase& c = GetParam();
    // One host in the table has an umlaut, so the bytes have to be read as UTF-8 for it to equal
    // its xn-- form.
    const QUrl page(QString::fromUtf8(c.page));
    const QUrl login(QString::fromUtf8(c.login));
    EXPECT_EQ(SameWebOrigin(page, login), c.same);
    EXPECT_EQ(SameWebOrigin(login, page), c.same);
    EXPECT_EQ(LoginOriginAccepts(login, page), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginOrigin,
    ::testing::Values(
        OriginCase{"OtherPath", "http://lib.example/a/done", "http://lib.example/login", true, true},
        OriginCase{"DefaultHttpPort", "http://lib.example:80/x", "http://lib.example/login", true, true},
        OriginCase{"DefaultHttpsPort", "https://lib.example/x", "https://lib.example:443/", true, true},
        OriginCase{"HostLetterCase", "http://LIB.Example/x", "http://lib.example/login", true, true},
        OriginCase{"InternationalHost", "http://bücher.example/", "http://xn--bcher-kva.example/", true,
                   true},
        OriginCase{"OtherPort", "http://127.0.0.1:8001/", "http://127.0.0.1:8000/", false, false},
        OriginCase{"OtherHost", "http://sso.example/", "http://lib.example/", false, false},
        OriginCase{"SubDomain", "http://login.lib.example/", "http://lib.example/", false, false},
        // A login address typed without a scheme is http; the site moves it to https.
        OriginCase{"UpgradeToHttps", "https://lib.example/login", "http://lib.example/login", false, true},
        OriginCase{"UpgradeWithThePortsWritten", "https://LIB.example:443/login",
                   "http://lib.example:80/login", false, true},
        OriginCase{"UpgradeToAnotherPort", "https://lib.example:8443/login", "http://lib.example/login",
                   false, false},
        OriginCase{"UpgradeFromAnotherPort", "https://lib.example/login", "http://lib.example:8080/login",
                   false, false},
        OriginCase{"UpgradeOnAnotherHost", "https://sso.example/login", "http://lib.example/login", false,
                   false},
        OriginCase{"UpgradeToASubDomain", "https://www.lib.example/", "http://lib.example/", false, false},
        OriginCase{"DowngradeToHttp", "http://lib.example/login", "https://lib.example/login", false, false},
        OriginCase{"NoWebScheme", "file:///tmp/login.html", "file:///tmp/login.html", false, false},
        OriginCase{"UpgradeFromNoWebScheme", "https://lib.example/", "ftp://lib.example/", false, false},
        OriginCase{"Blank", "about:blank", "http://lib.example/", false, false},
        OriginCase{"Empty", "", "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A readable page with the inputs of the first walk case. An accepted page therefore has its
// submit at 2, and only url and topLevel can decide about a refusal.
LoginPage PageAt(const QString& url, bool topLevel = true) {
    LoginPage page;
    page.hasDocument = true;
    page.url = url;
    page.topLevel = topLevel;
    page.inputs = Inputs({"UserName:text", "PassWord:password", ":submit"});
    return page;
}

TEST(LoginPlanFor, OnlyTheLoginAddresssOwnTopLevelPageGetsAPlan) {
    const QUrl login(QStringLiteral("http://127.0.0.1:8000/account/login"));
    // The query is not part of the origin, so the page still gets its plan.
    EXPECT_EQ(
        PlanLoginFor(PageAt(QStringLiteral("http://127.0.0.1:8000/account/login?next=1")), login).submit, 2);

    // Typed without a scheme, the address becomes http, which makes the https page an upgrade
    // between default ports.
    const QUrl typed = LoginAddressUrl(QStringLiteral("lib.example/account/login"));
    EXPECT_EQ(PlanLoginFor(PageAt(QStringLiteral("https://lib.example/account/login")), typed).submit, 2)
        << "the site moved the login to https";

    const LoginPlan elsewhere =
        PlanLoginFor(PageAt(QStringLiteral("http://127.0.0.1:9000/account/login")), login);
    EXPECT_TRUE(elsewhere.IsEmpty());
    EXPECT_TRUE(elsewhere.refused);

    // The page has the login address itself, so topLevel being false is the only ground for
    // refusal here.
    const LoginPlan framed = PlanLoginFor(PageAt(login.toString(), false), login);
    EXPECT_TRUE(framed.IsEmpty());
    EXPECT_TRUE(framed.refused);

    // A default LoginPage has no document. Its plan is as empty as a refused one, so refused is
    // what tells the two apart.
    const LoginPlan unread = PlanLoginFor(LoginPage(), login);
    EXPECT_TRUE(unread.IsEmpty());
    EXPECT_FALSE(unread.refused) << "a page that could not be read refuses nothing";
}

// --- what must be filled in first -----------------------------------------------------------

struct SettingsCase {
    const char* name;
    const char* address;
    const char* account;
    const char* password;
    // False stands for the IP login, which needs the address but neither account nor password.
    bool accountLogin;
    LoginSettingsProblem problem;
};

class LoginSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LoginSettings, NamesWhatIsMissing) {
    const SettingsCase& c = GetParam();
    EXPECT_EQ(CheckLoginSettings(QString::fromUtf8(c.address), QString::fromUtf8(c.account),
                                 QString::fromUtf8(c.password), c.accountLogin),
              c.problem);
}

// White space alone counts as missing: two spaces, one space and a tab in these rows. The address
// is required for either kind of login.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginSettings,
    ::testing::Values(
        SettingsCase{"BlankAddress", "  ", "reader", "secret", true, LoginSettingsProblem::NoAddress},
        SettingsCase{"BlankAddressForIpLogin", "", "", "", false, LoginSettingsProblem::NoAddress},
        SettingsCase{"BlankAccount", "lib.example", " ", "secret", true, LoginSettingsProblem::NoCredentials},
        SettingsCase{"BlankPassword", "lib.example", "reader", "\t", true,
                     LoginSettingsProblem::NoCredentials},
        SettingsCase{"IpLoginNeedsNoAccount", "lib.example", "", "", false, LoginSettingsProblem::None},
        SettingsCase{"AccountLogin", "lib.example", "reader", "secret", true, LoginSettingsProblem::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoginSettingsMessages, AreTheProgramsTexts) {
    EXPECT_EQ(LoginSettingsMessage(LoginSettingsProblem::NoAddress), QStringLiteral("必须先设置登录网址！"));
    EXPECT_EQ(LoginSettingsMessage(LoginSettingsProblem::NoCredentials),
              QStringLiteral("帐号登录,必须先设置登录帐号和登录密码！"));
    // The blanks at both ends have to go before the scheme is added, or they would end up inside
    // the address.
    EXPECT_EQ(LoginAddressUrl(QStringLiteral("  lib.example/login ")),
              QUrl(QStringLiteral("http://lib.example/login")));
}

TEST(LoginScripts, ThePageReadsBackAndAnythingElseIsNoDocument) {
    // The page script answers with short keys: n is an input's name, t its type and top becomes
    // topLevel.
    const LoginPage page = LoginPageFromJson(
        R"({"ok":true,"url":"http://h/login","top":true,"inputs":[{"n":"UserName","t":"text"},{"n":"","t":"submit"}]})");
    EXPECT_TRUE(page.hasDocument);
    EXPECT_EQ(page.url, QStringLiteral("http://h/login"));
    EXPECT_TRUE(page.topLevel);
    ASSERT_EQ(page.inputs.size(), 2);
    EXPECT_EQ(page.inputs[0].name, QStringLiteral("UserName"));
    EXPECT_EQ(page.inputs[1].type, QStringLiteral("submit"));
    // No answer, JSON that is no object, an object whose ok is false and broken JSON all have to
    // give a page without a document, not a half-filled one.
    for (const char* other : {"", "null", "[1]", R"({"ok":false})", "{broken"})
        EXPECT_FALSE(LoginPageFromJson(other).hasDocument) << other;
    EXPECT_FALSE(LoginFillResultFromJson("").done);
}

// --- one run ---------------------------------------------------------------------------------

// A browser whose pages complete when the test says so. A click on a submit
// input starts loading the answer page.
class ScriptedLoginBrowser : public LoginBrowser {
public:
    // The flags are shared with the run by reference, so that Complete can clear pageLoading where
    // the run sees it.
    explicit ScriptedLoginBrowser(LoginFlags& flags) : m_flags(flags) {}

    // busy stays set until the test calls Complete; a page does not complete by itself.
    void Navigate(const QString& address) override {
        navigations << address;
        busy = true;
    }
    bool IsBusy() const override { return busy; }
    // Calls done before returning, so the run can read the page, fill it and click in the same
    // turn of the event loop.
    void ReadLoginPage(std::function<void(const LoginPage&)> done) override {
        ++reads;
        done(page);
    }
    // Types nothing. It records what it was given and reports each planned fill as made, so the
    // report's filled equals the plan's number of fills.
    void FillLoginForm(const LoginPage&, const LoginPlan& plan, const LoginCredentials& credentials,
                       std::function<void(const LoginFillResult&)> done) override {
        plans.push_back(plan);
        filledWith = credentials;
        // Set before done is called, so that the run already finds the answer page loading when it
        // hears of the click.
        if (plan.submit >= 0) busy = true;
        done({true, int(plan.fills.size()), plan.submit >= 0});
    }
    // Tells done whether the button was there; without it nothing starts to load.
    void ClickSubmitIp(std::function<void(bool)> done) override {
        ++ipClicks;
        if (hasSubmitIp) busy = true;
        done(hasSubmitIp);
    }

    // The browser reports the top-level document complete.
    void Complete() {
        busy = false;
        m_flags.pageLoading = false;
    }

    LoginPage page;
    bool hasSubmitIp = true;
    bool busy = false;
    QStringList navigations;
    int reads = 0;
    int ipClicks = 0;
    std::vector<LoginPlan> plans;
    LoginCredentials filledWith;

private:
    LoginFlags& m_flags;
};

class LoginRunTest : public ::testing::Test {
protected:
    // A second call in the same test replaces the run, while the browser, its counters and the
    // clock carry on from the first.
    LoginRun& Start(bool ipLogin = false) {
        LoginRequest request;
        request.address = QUrl(QStringLiteral("http://127.0.0.1:8000/account/login"));
        request.ipLogin = ipLogin;
        request.credentials = {QStringLiteral("reader"), QStringLiteral("quillmere")};
        LoginTiming timing;
        // A real millisecond, so that the run can look several times within one Spin of 20 ms. The
        // long waits keep their defaults and follow the manual clock.
        timing.pollIntervalMs = 1;
        run = std::make_unique<LoginRun>(browser, flags, clock, timing, request);
        // Connected before Start, so that no end can be missed.
        QObject::connect(run.get(), &LoginRun::finished, [this](const LoginReport& r) {
            report = r;
            ++ends;
        });
        run->Start();
        return *run;
    }
    // Lets the run's timers fire without moving the clock.
    void Spin(int ms = 20) {
        // The condition does not become true, so WaitUntil processes events for the full real
        // time.
        WaitUntil([] { return false; }, ms);
    }
    // Moves the clock in steps, letting the run look after each.
    void Pass(qint64 ms) {
        // The clock jumps by the whole amount at once; then the run gets 20 real milliseconds to
        // notice.
        clock.Advance(ms);
        Spin();
    }

    LoginFlags flags;
    ManualClock clock;
    // Declared after flags and before run, so the run is destroyed while the flags, the clock and
    // the browser it was given still exist.
    ScriptedLoginBrowser browser{flags};
    std::unique_ptr<LoginRun> run;
    std::optional<LoginReport> report;
    // Counts the finished signals, so a run that reported twice would show.
    int ends = 0;
};

TEST_F(LoginRunTest, BrowsesFillsClicksWaitsForTheAnswerAndSettles) {
    browser.page = PageAt(QStringLiteral("http://127.0.0.1:8000/account/login"));
    Start();
    EXPECT_EQ(browser.navigations, QStringList{QStringLiteral("http://127.0.0.1:8000/account/login")});
    EXPECT_TRUE(flags.pageLoading);
    Pass(9000);
    EXPECT_EQ(browser.reads, 0) << "the page is still loading";

    browser.Complete();
    Spin();
    ASSERT_EQ(browser.plans.size(), 1u);
    EXPECT_EQ(browser.plans[0].submit, 2);
    EXPECT_EQ(browser.filledWith.account, QStringLiteral("reader"));
    EXPECT_EQ(browser.filledWith.password, QStringLiteral("quillmere"));
    EXPECT_TRUE(flags.pageLoading) << "set for the click";

    Pass(9000);
    browser.Complete();
    Spin();
    Pass(4000);
    EXPECT_FALSE(report) << "the settling wait lasts 5 s";
    // 4000 and 1001 make 5001 ms since the answer completed, just past the settling wait.
    Pass(1001);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->pageRead);
    EXPECT_FALSE(report->refused);
    EXPECT_EQ(report->filled, 2);
    EXPECT_TRUE(report->clicked);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(run->IsRunning());
}

TEST_F(LoginRunTest, APageThatNeverCompletesIsGivenUpAfterTenSecondsEach) {
    browser.page = PageAt(QStringLiteral("http://127.0.0.1:8000/account/login"));
    Start();
    // Exactly 10000 ms is not enough; the wait ends one millisecond later.
    Pass(10000);
    EXPECT_EQ(browser.reads, 0);
    Pass(1);
    // Giving up the wait does not end the run: it reads the page as it stands, fills it and
    // clicks.
    EXPECT_EQ(browser.reads, 1);
    ASSERT_EQ(browser.plans.size(), 1u);
    Pass(10001);  // the answer never comes either
    Pass(5001);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->clicked);
}

TEST_F(LoginRunTest, APageOfAnotherOriginGetsNothing) {
    browser.page = PageAt(QStringLiteral("http://127.0.0.1:9000/account/login"));
    Start();
    browser.Complete();
    Spin();
    // The page has to be read once before its address is known. The refusal comes before
    // FillLoginForm, so the account and the password do not reach the browser.
    EXPECT_EQ(browser.reads, 1);
    EXPECT_TRUE(browser.plans.empty());
    EXPECT_FALSE(flags.pageLoading);
    Pass(5001);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->refused);
    EXPECT_EQ(report->filled, 0);
    EXPECT_FALSE(report->clicked);
}

TEST_F(LoginRunTest, WithoutASubmitTheFieldsAreFilledAndNothingIsAwaited) {
    browser.page = PageAt(QStringLiteral("http://127.0.0.1:8000/account/login"));
    // The submit stands before the fields, so the walk passes over it: two fills and no click.
    browser.page.inputs = Inputs({":submit", "UserName:text", "PassWord:password"});
    Start();
    browser.Complete();
    Spin();
    ASSERT_EQ(browser.plans.size(), 1u);
    EXPECT_EQ(browser.plans[0].submit, -1);
    EXPECT_FALSE(flags.pageLoading);
    Pass(5001);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->filled, 2);
    EXPECT_FALSE(report->clicked);
}

TEST_F(LoginRunTest, IpLoginPressesSubmitIpAndFillsNothing) {
    // The page still has the user name and password inputs, so an empty plans list shows that the
    // IP login leaves them alone.
    browser.page = PageAt(QStringLiteral("http://127.0.0.1:8000/account/ip"));
    Start(true);
    browser.Complete();
    Spin();
    EXPECT_EQ(browser.ipClicks, 1);
    EXPECT_TRUE(browser.plans.empty());
    EXPECT_TRUE(flags.pageLoading);
    browser.Complete();
    Spin();
    Pass(5001);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->clicked);

    // A page without the button: nothing to wait for.
    report.reset();
    // The clock and the counters carry over from the first half. The report was emptied, so the
    // ASSERT below cannot pass on the old one.
    browser.hasSubmitIp = false;
    Start(true);
    browser.Complete();
    Spin();
    EXPECT_FALSE(flags.pageLoading);
    Pass(5001);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->clicked);
}

TEST_F(LoginRunTest, AnUnreadablePageEndsTheRunAfterTheSettlingWait) {
    // browser.page was not set and has no document; the run still has to end with a report and not
    // hang.
    Start();  // the page has no document
    browser.Complete();
    Spin();
    EXPECT_TRUE(browser.plans.empty());
    EXPECT_EQ(browser.ipClicks, 0);
    Pass(5001);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->pageRead);
}

}  // namespace
