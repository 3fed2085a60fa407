// The download window's web login panel with the real browser engine
// (offscreen) on the local test library: its controls, showing and hiding,
// auto refresh, the login procedure on the library's login pages (account and
// IP login, pop-ups, a login address that leads to another origin), the
// automatic login after web-page downloads in both methods, and the
// members-only article signed in through the panel.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <optional>
#include <vector>

#include "app/settingsstore.h"
#include "articlepages.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/loginpanel.h"
#include "download/gui/statuspanelbar.h"
#include "download/redownload.h"
#include "httpserver.h"
#include "loginpages.h"
#include "platform/clock.h"
#include "platform/persistentcookiejar.h"
#include "platform/programnetwork.h"
#include "publishersite.h"
#include "browser/gui/browserview.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/testhome.h"
#include "support/testprogram.h"
#include "support/transfersupport.h"

using namespace transfertest;

namespace {

constexpr int kWaitMs = 30000;

const QString kNoAddress = QStringLiteral("必须先设置登录网址！");
const QString kNoCredentials = QStringLiteral("帐号登录,必须先设置登录帐号和登录密码！");

int CountRequests(const HttpServer& server, const QByteArray& method, const QString& path) {
    int count = 0;
    for (const HttpRequest& request : server.Requests())
        if (request.method == method && request.path == path) ++count;
    return count;
}

QList<QByteArray> PostBodies(const HttpServer& server) {
    QList<QByteArray> bodies;
    for (const HttpRequest& request : server.Requests())
        if (request.method == "POST") bodies << request.body;
    return bodies;
}

class LoginPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.Start());
        ProgramCookieJar()->Clear();
        window = new FileDownloadWindow(TestDownloads());
        panel = window->findChild<LoginPanel*>();
        ASSERT_NE(panel, nullptr);
        panel->SetLoginTiming(LoginTiming{10000, 10000, 50, 10});
        QObject::connect(panel, &LoginPanel::loginFinished, panel,
                         [this](const LoginReport& report) { reports.push_back(report); });
        QObject::connect(FindControl<BrowserView>(window, "Web1"), &BrowserView::DocumentComplete, panel,
                         [this](const QString& url, bool) { completed << url; });
    }
    void TearDown() override {
        if (window) {
            Prompts().yesNoAnswers.push_back(true);
            window->close();
        }
        ProgramCookieJar()->Clear();
    }

    void SetAccount(const QString& path, const QString& account = QString::fromLatin1(articlepages::kUser),
                    const QString& password = QString::fromLatin1(articlepages::kPassword)) {
        FindControl<QLineEdit>(window, "Text1")->setText(site.Url(path));
        FindControl<QLineEdit>(window, "Text2")->setText(account);
        FindControl<QLineEdit>(window, "Text3")->setText(password);
    }
    // Runs the login procedure as "测试登录" does and waits for its end.
    std::optional<LoginReport> Login() {
        const size_t before = reports.size();
        FindControl<QPushButton>(window, "Command5")->click();
        if (!WaitUntil([&] { return reports.size() > before; }, kWaitMs)) return std::nullopt;
        return reports.back();
    }
    bool WaitForAddress(const QString& path) {
        return WaitUntil([&] { return QUrl(FindControl<BrowserView>(window, "Web1")->Address()).path() == path; }, kWaitMs);
    }
    // The value of every INPUT of the page shown, by name.
    QJsonObject FieldValues() {
        std::optional<QVariant> answer;
        FindControl<BrowserView>(window, "Web1")->RunIsolatedScript(
            QStringLiteral("(function () { var o = {}; var l = document.getElementsByTagName('INPUT');"
                           " for (var i = 0; i < l.length; ++i) if (l[i].name) o[l[i].name] = l[i].value;"
                           " return JSON.stringify(o); })();"),
            [&](const QVariant& value) { answer = value; });
        WaitUntil([&] { return answer.has_value(); }, kWaitMs);
        return QJsonDocument::fromJson(answer.value_or(QVariant()).toString().toUtf8()).object();
    }
    bool SignedIn() const {
        for (const QNetworkCookie& cookie : ProgramCookieJar()->Cookies())
            if (cookie.name() == articlepages::kSessionCookie) return true;
        return false;
    }
    HttpServer& Server() { return site.Server(); }

    PublisherSite site;
    ManualClock clock;  // for tests that move time themselves
    QPointer<FileDownloadWindow> window;
    LoginPanel* panel = nullptr;
    std::vector<LoginReport> reports;
    QStringList completed;
};

// --- the panel --------------------------------------------------------------------------------

TEST_F(LoginPanelTest, HasItsControlsInTheirStartingState) {
    EXPECT_TRUE(FindControl<QWidget>(window, "PicWebBK")->isHidden());
    const std::vector<std::pair<QWidget*, const char*>> captions = {
        {FindControl<QLabel>(window, "Label6"), "网址："},           {FindControl<QPushButton>(window, "Command2"), "浏览"},
        {FindControl<QCheckBox>(window, "Check1"), "自动刷新(每分钟)"}, {FindControl<QPushButton>(window, "Command3"), "关闭(隐藏)"},
        {FindControl<QRadioButton>(window, "Option4"), "帐号登录："},      {FindControl<QLabel>(window, "Label10"), "密码："},
        {FindControl<QRadioButton>(window, "Option5"), "IP登录"},          {FindControl<QLabel>(window, "Label11"), "自动登录条件："},
        {FindControl<QPushButton>(window, "Command5"), "测试登录"},       {FindControl<QCheckBox>(window, "Check2"), "自动登录"}};
    for (const auto& [control, caption] : captions) {
        EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(caption));
        EXPECT_TRUE(FindControl<QWidget>(window, "PicWebBK")->isAncestorOf(control)) << caption;
    }
    EXPECT_EQ(FindControl<BrowserView>(window, "Web1")->parentWidget(), FindControl<QWidget>(window, "PicWebBK"));
    EXPECT_EQ(FindControl<BrowserView>(window, "Web1")->objectName(), QStringLiteral("Web1"));
    EXPECT_TRUE(FindControl<QRadioButton>(window, "Option4")->isChecked());
    EXPECT_FALSE(FindControl<QRadioButton>(window, "Option5")->isChecked());
    EXPECT_FALSE(FindControl<QCheckBox>(window, "Check1")->isChecked());
    EXPECT_FALSE(FindControl<QCheckBox>(window, "Check2")->isChecked());
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command5")->isEnabled());
    EXPECT_EQ(FindControl<QLineEdit>(window, "Text3")->echoMode(), QLineEdit::Password);
    ASSERT_EQ(FindControl<QComboBox>(window, "Combo3")->count(), 1);
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo3")->currentText(), QStringLiteral("下载到网页文件(htm/html/asp)文件"));
    EXPECT_TRUE(FindControl<BrowserView>(window, "Web1")->Silent());
    EXPECT_EQ(FindControl<QTimer>(window, "Timer2")->objectName(), QStringLiteral("Timer2"));
    EXPECT_EQ(FindControl<QTimer>(window, "Timer2")->interval(), 60000);
    EXPECT_FALSE(FindControl<QTimer>(window, "Timer2")->isActive());
    FindControl<QCheckBox>(window, "Check1")->setChecked(true);
    EXPECT_TRUE(FindControl<QTimer>(window, "Timer2")->isActive());
    FindControl<QCheckBox>(window, "Check1")->setChecked(false);
    EXPECT_FALSE(FindControl<QTimer>(window, "Timer2")->isActive());
}

TEST_F(LoginPanelTest, WebLoginShowsThePanelWithTheSelectedItemsFirstAddress) {
    const QString first = site.Url(QStringLiteral("/account/ip"));
    TestDownloads().List().Add(site.Url(QStringLiteral("/account/login")), QStringLiteral("a"),
                        QStringLiteral("pdf"), testhome::Root(), QString());
    TestDownloads().List().Add(first + QLatin1Char('|') + site.Url(QStringLiteral("/account/login")),
                        QStringLiteral("b"), QStringLiteral("pdf"), testhome::Root(), QString());
    window->show();
    FindControl<QTreeView>(window, "ListView3")->selectionModel()->setCurrentIndex(
        TestDownloads().List().index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FindControl<QPushButton>(window, "Command1")->click();
    EXPECT_TRUE(FindControl<QWidget>(window, "PicWebBK")->isVisible());
    EXPECT_EQ(FindControl<QWidget>(window, "PicWebBK")->geometry(), FindControl<QTreeView>(window, "ListView3")->geometry());
    ASSERT_TRUE(WaitForAddress(QStringLiteral("/account/ip")));
    // The page's title goes to status panel 3.
    ASSERT_TRUE(
        WaitUntil([&] { return FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(3) == QStringLiteral("IP登录"); }, kWaitMs));

    // Hidden without auto refresh: the browser is blanked, the title stays.
    FindControl<QPushButton>(window, "Command3")->click();
    EXPECT_TRUE(FindControl<QWidget>(window, "PicWebBK")->isHidden());
    ASSERT_TRUE(WaitUntil([&] { return FindControl<BrowserView>(window, "Web1")->Address() == QStringLiteral("about:blank"); }, kWaitMs));
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(3), QStringLiteral("IP登录"));

    // With auto refresh (or automatic login) on, showing loads nothing.
    FindControl<QCheckBox>(window, "Check1")->setChecked(true);
    FindControl<QPushButton>(window, "Command1")->click();
    EXPECT_TRUE(FindControl<QWidget>(window, "PicWebBK")->isVisible());
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(FindControl<BrowserView>(window, "Web1")->Address(), QStringLiteral("about:blank"));
}

TEST_F(LoginPanelTest, HiddenWithAutoRefreshThePageKeepsReloading) {
    FindControl<QTimer>(window, "Timer2")->setInterval(100);
    FindControl<QCheckBox>(window, "Check1")->setChecked(true);
    FindControl<QLineEdit>(window, "Text1")->setText(site.Url(QStringLiteral("/account/login")));
    FindControl<QPushButton>(window, "Command2")->click();
    ASSERT_TRUE(WaitUntil([&] { return FindControl<QPushButton>(window, "Command2")->isEnabled(); }, kWaitMs));
    FindControl<QPushButton>(window, "Command3")->click();
    const int before = CountRequests(Server(), "GET", QStringLiteral("/account/login"));
    ASSERT_TRUE(WaitUntil(
        [&] { return CountRequests(Server(), "GET", QStringLiteral("/account/login")) >= before + 3; },
        kWaitMs));
    EXPECT_EQ(QUrl(FindControl<BrowserView>(window, "Web1")->Address()).path(), QStringLiteral("/account/login"));

    // Auto refresh off: the reloading stops.
    FindControl<QCheckBox>(window, "Check1")->setChecked(false);
    WaitUntil([] { return false; }, 200);
    const int after = CountRequests(Server(), "GET", QStringLiteral("/account/login"));
    WaitUntil([] { return false; }, 400);
    EXPECT_EQ(CountRequests(Server(), "GET", QStringLiteral("/account/login")), after);
}

TEST_F(LoginPanelTest, BrowseWaitsForThePageWithItsButtonDisabled) {
    FindControl<QLineEdit>(window, "Text1")->setText(QStringLiteral("   "));
    FindControl<QPushButton>(window, "Command2")->click();
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command2")->isEnabled());
    EXPECT_TRUE(Server().Requests().isEmpty());

    Server().Route(QStringLiteral("/slow"), [](const HttpRequest&) {
        HttpResponse response = HttpResponse::Text("<title>slow</title>");
        response.delayMs = 400;
        return response;
    });
    FindControl<QLineEdit>(window, "Text1")->setText(QStringLiteral("  ") + site.Url(QStringLiteral("/slow")));
    FindControl<QPushButton>(window, "Command2")->click();
    EXPECT_FALSE(FindControl<QPushButton>(window, "Command2")->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return FindControl<QPushButton>(window, "Command2")->isEnabled(); }, kWaitMs));
    EXPECT_TRUE(completed.contains(site.Url(QStringLiteral("/slow"))));

    // Enter in the address box browses too; a page that never comes holds the
    // button for 10 s.
    panel->SetLoginTiming(LoginTiming{10000, 10000, 50, 10}, &clock);
    Server().Route(QStringLiteral("/never"), [](const HttpRequest&) {
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    });
    FindControl<QLineEdit>(window, "Text1")->setText(site.Url(QStringLiteral("/never")));
    QTest::keyClick(FindControl<QLineEdit>(window, "Text1"), Qt::Key_Return);
    EXPECT_FALSE(FindControl<QPushButton>(window, "Command2")->isEnabled());
    ASSERT_TRUE(
        WaitUntil([&] { return CountRequests(Server(), "GET", QStringLiteral("/never")) == 1; }, kWaitMs));
    clock.Advance(10000);
    WaitUntil([] { return false; }, 100);
    EXPECT_FALSE(FindControl<QPushButton>(window, "Command2")->isEnabled());
    clock.Advance(1);
    EXPECT_TRUE(WaitUntil([&] { return FindControl<QPushButton>(window, "Command2")->isEnabled(); }, kWaitMs));
}

TEST_F(LoginPanelTest, APopUpIsShownInThePanelsOwnBrowser) {
    const QString login = site.Url(QStringLiteral("/account/login"));
    FindControl<QLineEdit>(window, "Text1")->setText(site.Url(QStringLiteral("/account/portal")));
    FindControl<QPushButton>(window, "Command2")->click();
    ASSERT_TRUE(WaitUntil([&] { return completed.contains(login); }, kWaitMs));
    EXPECT_EQ(FindControl<BrowserView>(window, "Web1")->Address(), login);
    ASSERT_TRUE(WaitUntil([&] { return FindControl<QPushButton>(window, "Command2")->isEnabled(); }, kWaitMs));

    // A pop-up of "about:blank" leaves the page as it is.
    const QString blank = site.Url(QStringLiteral("/account/portal?blank=1"));
    FindControl<QLineEdit>(window, "Text1")->setText(blank);
    FindControl<QPushButton>(window, "Command2")->click();
    ASSERT_TRUE(WaitUntil([&] { return completed.contains(blank); }, kWaitMs));
    WaitUntil([] { return false; }, 500);
    EXPECT_EQ(FindControl<BrowserView>(window, "Web1")->Address(), blank);
    EXPECT_EQ(completed.count(login), 1);
}

// --- what must be filled in --------------------------------------------------------------------

TEST_F(LoginPanelTest, AutomaticLoginNeedsAnAddressAndForAccountLoginItsCredentials) {
    FindControl<QCheckBox>(window, "Check2")->click();
    EXPECT_FALSE(FindControl<QCheckBox>(window, "Check2")->isChecked());
    FindControl<QLineEdit>(window, "Text1")->setText(site.Url(QStringLiteral("/account/login")));
    FindControl<QLineEdit>(window, "Text2")->setText(QStringLiteral("reader"));
    FindControl<QCheckBox>(window, "Check2")->click();
    EXPECT_FALSE(FindControl<QCheckBox>(window, "Check2")->isChecked());
    EXPECT_EQ(Prompts().MessageTexts(), (QStringList{kNoAddress, kNoCredentials}));
    for (const ShownMessage& message : Prompts().messages) EXPECT_EQ(message.look, MessageLook::Error);

    // IP login needs the address only.
    FindControl<QRadioButton>(window, "Option5")->setChecked(true);
    FindControl<QCheckBox>(window, "Check2")->click();
    EXPECT_TRUE(FindControl<QCheckBox>(window, "Check2")->isChecked());
    EXPECT_EQ(Prompts().messages.size(), 2u);
}

TEST_F(LoginPanelTest, TestLoginWithoutAnAddressSaysSoAndEndsAutomaticLogin) {
    SetAccount(QStringLiteral("/account/login"));
    FindControl<QCheckBox>(window, "Check2")->click();
    ASSERT_TRUE(FindControl<QCheckBox>(window, "Check2")->isChecked());
    FindControl<QLineEdit>(window, "Text3")->clear();
    FindControl<QPushButton>(window, "Command5")->click();
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{kNoCredentials});
    EXPECT_FALSE(FindControl<QCheckBox>(window, "Check2")->isChecked());
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command5")->isEnabled());
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(Server().Requests().isEmpty());
}

// --- the login procedure on the library's pages ---------------------------------------------------

struct AccountPageCase {
    const char* name;
    const char* path;
    bool submitted;  // the login form was posted (and the session set)
};

class AccountLogin : public LoginPanelTest, public ::testing::WithParamInterface<AccountPageCase> {};

TEST_P(AccountLogin, FillsTheFieldsAndClicksOnlyTheSubmitAfterThem) {
    const AccountPageCase& c = GetParam();
    SetAccount(QString::fromUtf8(c.path), QStringLiteral("  reader "));
    const auto report = Login();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->pageRead);
    EXPECT_FALSE(report->refused);
    EXPECT_EQ(report->filled, 2);
    EXPECT_EQ(report->clicked, c.submitted);
    EXPECT_EQ(CountRequests(Server(), "POST", QStringLiteral("/account/login")), c.submitted ? 1 : 0);
    EXPECT_EQ(CountRequests(Server(), "GET", QStringLiteral("/account/search")), 0)
        << "a submit before the fields";
    EXPECT_EQ(SignedIn(), c.submitted);
    if (c.submitted) {
        const QByteArray body = PostBodies(Server()).value(0);
        EXPECT_EQ(articlepages::FormValue(body, QStringLiteral("UserName")), QStringLiteral("reader"));
        EXPECT_EQ(articlepages::FormValue(body, QStringLiteral("PassWord")), QStringLiteral("quillmere"));
        EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(3), QStringLiteral("登录成功"));
    } else {
        const QJsonObject values = FieldValues();
        EXPECT_EQ(values.value(QStringLiteral("UserName")).toString(), QStringLiteral("reader"));
        EXPECT_EQ(values.value(QStringLiteral("PassWord")).toString(), QStringLiteral("quillmere"));
    }
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command5")->isEnabled());
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command2")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, AccountLogin,
    ::testing::Values(AccountPageCase{"FieldsThenSubmit", "/account/login", true},
                      AccountPageCase{"SearchSubmitFirst", "/account/login-search-first", true},
                      AccountPageCase{"OnlySubmitFirst", "/account/login-submit-first", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginPanelTest, CredentialsArriveAsTheyWereTyped) {
    const QString password = QStringLiteral("a\"b\\c'd</script>&x=1;%20 密码");
    SetAccount(QStringLiteral("/account/login"), QStringLiteral("读者 \"x\""), password);
    ASSERT_TRUE(Login());
    const QByteArray body = PostBodies(Server()).value(0);
    EXPECT_EQ(articlepages::FormValue(body, QStringLiteral("UserName")), QStringLiteral("读者 \"x\""));
    EXPECT_EQ(articlepages::FormValue(body, QStringLiteral("PassWord")), password);
    EXPECT_FALSE(SignedIn()) << "not the library's account";
}

TEST_F(LoginPanelTest, IpLoginPressesSubmitIp) {
    FindControl<QLineEdit>(window, "Text1")->setText(site.Url(QStringLiteral("/account/ip")));
    FindControl<QRadioButton>(window, "Option5")->setChecked(true);
    const auto report = Login();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->clicked);
    EXPECT_EQ(report->filled, 0);
    EXPECT_EQ(CountRequests(Server(), "POST", QStringLiteral("/account/ip")), 1);
    EXPECT_TRUE(SignedIn()) << "the panel's session is the program's";
}

TEST_F(LoginPanelTest, TwoWebPagesEndingInTheSameTurnRunOneLogin) {
    SetAccount(QStringLiteral("/account/login"));
    FindControl<QCheckBox>(window, "Check2")->click();
    const DownloadItemId id = TestDownloads().List().Add(site.Url(QStringLiteral("/a.pdf")), QStringLiteral("a"),
                                                  QStringLiteral("htm"), testhome::Root(), QString());
    Q_EMIT TestDownloads().webPageTransferEnded(id);
    Q_EMIT TestDownloads().webPageTransferEnded(id);
    EXPECT_TRUE(panel->IsLoginRunning());
    ASSERT_TRUE(WaitUntil([&] { return !reports.empty(); }, kWaitMs));
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(CountRequests(Server(), "GET", QStringLiteral("/account/login")), 1);
    EXPECT_EQ(CountRequests(Server(), "POST", QStringLiteral("/account/login")), 1);

    // Unchecked, a web page starts nothing.
    FindControl<QCheckBox>(window, "Check2")->setChecked(false);
    Q_EMIT TestDownloads().webPageTransferEnded(id);
    EXPECT_FALSE(panel->IsLoginRunning());
}

TEST_F(LoginPanelTest, HidingThePanelLetsALoginFinishBeforeBlankingIt) {
    SetAccount(QStringLiteral("/account/login"));
    FindControl<QPushButton>(window, "Command1")->click();
    FindControl<QPushButton>(window, "Command5")->click();
    FindControl<QPushButton>(window, "Command3")->click();
    ASSERT_TRUE(WaitUntil([&] { return !reports.empty(); }, kWaitMs));
    EXPECT_TRUE(reports.front().clicked);
    EXPECT_EQ(CountRequests(Server(), "POST", QStringLiteral("/account/login")), 1);
    ASSERT_TRUE(WaitUntil([&] { return FindControl<BrowserView>(window, "Web1")->Address() == QStringLiteral("about:blank"); }, kWaitMs));
}

TEST_F(LoginPanelTest, ClosingTheWindowEndsALoginUnderWay) {
    SetAccount(QStringLiteral("/account/login"));
    FindControl<QPushButton>(window, "Command5")->click();
    ASSERT_TRUE(panel->IsLoginRunning());
    ASSERT_TRUE(window->close());
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }, kWaitMs));
    WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(reports.empty());
}

// A second library on another port: the other origin a login address may lead to.
class OtherOrigin : public LoginPanelTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        LoginPanelTest::SetUp();
        ASSERT_TRUE(other.Listen());
        loginpages::AddLoginPages(other, std::make_shared<articlepages::MemberSession>());
    }
    HttpServer other;
};

TEST_P(OtherOrigin, ReceivesNoCredentials) {
    SetAccount(QString::fromUtf8(GetParam()) + QString::number(other.Port()));
    const auto report = Login();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->filled, 0);
    EXPECT_FALSE(report->clicked);
    EXPECT_EQ(CountRequests(other, "GET", QStringLiteral("/account/login")), 1) << "the other page was shown";
    EXPECT_TRUE(PostBodies(other).isEmpty());
    EXPECT_TRUE(PostBodies(Server()).isEmpty());
    if (QUrl(FindControl<BrowserView>(window, "Web1")->Address()).port() == other.Port()) {
        EXPECT_TRUE(report->refused);
        const QJsonObject values = FieldValues();
        EXPECT_EQ(values.value(QStringLiteral("UserName")).toString(), QString());
        EXPECT_EQ(values.value(QStringLiteral("PassWord")).toString(), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, OtherOrigin, ::testing::Values("/account/moved/", "/account/framed/"),
                         [](const auto& info) {
                             return QString::fromUtf8(info.param).contains(QLatin1String("moved"))
                                        ? std::string("RedirectedLoginAddress")
                                        : std::string("LoginFormInAFrame");
                         });

// --- a login address that the site moves to https ---------------------------------------------------

// A test-only certificate and key (for 127.0.0.1, self-signed); they protect nothing.
const char* const kTestCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUZAXeFJK83xkV4304k+3ZxDw4wWAwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNTAyNDQxNVoYDzIxMjYxMTIx
MDI0NDE1WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATW5m/aq/7qys5j4tqkn4PPcu34h8AAZgq8obl9xjS+NzFhitmsfpyz
sRF7lGKO/S1dJlsnmzfxkYeZLdQJMlOMo2QwYjAdBgNVHQ4EFgQUAt3wVJTxaL4d
DCREfE4Ho+W4I+swHwYDVR0jBBgwFoAUAt3wVJTxaL4dDCREfE4Ho+W4I+swDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IBOAJdpg+8Ypli1pT3BrKK/aijXOWXBILtmRmlVeBD7bAiEAtrw4tGhhw4HbMIAq
r3u0TceWntOLV+HJK79LcQuUaG8=
-----END CERTIFICATE-----
)";
const char* const kTestKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQghRM/Jo3QYZISMEWr
FYPWyRy7S4fcodQhZyy87szhwy6hRANCAATW5m/aq/7qys5j4tqkn4PPcu34h8AA
Zgq8obl9xjS+NzFhitmsfpyzsRF7lGKO/S1dJlsnmzfxkYeZLdQJMlOM
-----END PRIVATE KEY-----
)";

// The library as most sites are today, on the default ports of a loopback
// address of its own: plain http redirects every request to the same address
// on https, where the decrypted requests go on to the library's own server.
class UpgradingLibrary {
public:
    // False, with the reason in *why, when this machine cannot offer it
    // (no TLS backend, or ports 80 and 443 not to be had).
    bool Start(quint16 libraryPort, QString* why) {
        if (!QSslSocket::supportsSsl()) {
            *why = QStringLiteral("no TLS backend");
            return false;
        }
        // An address of this run's own, so that runs side by side do not meet.
        const quint32 pid = quint32(QCoreApplication::applicationPid());
        host = QStringLiteral("127.%1.%2.%3")
                   .arg(100 + pid % 100)
                   .arg(pid / 100 % 250 + 1)
                   .arg(pid / 25000 % 250 + 1);
        const QHostAddress address(host);
        m_plain.SetFallback([this](const HttpRequest& request) {
            return HttpResponse::Redirect(
                QStringLiteral("https://%1%2").arg(host, QString::fromUtf8(request.target)).toUtf8(), 301);
        });
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(QByteArray(kTestCertificate)));
        configuration.setPrivateKey(QSslKey(QByteArray(kTestKey), QSsl::Ec));
        m_secure.setSslConfiguration(configuration);
        QObject::connect(&m_secure, &QSslServer::pendingConnectionAvailable, &m_secure, [this, libraryPort] {
            while (QTcpSocket* client = m_secure.nextPendingConnection()) Relay(client, libraryPort);
        });
        if (!m_plain.Listen(80, address) || !m_secure.listen(address, 443)) {
            *why = QStringLiteral("ports 80 and 443 of %1 cannot be had (not root?)").arg(host);
            return false;
        }
        return true;
    }

    QString host;
    const HttpServer& Plain() const { return m_plain; }

private:
    // Hands the bytes between the decrypted client and the library both ways.
    static void Relay(QTcpSocket* client, quint16 libraryPort) {
        auto* library = new QTcpSocket(client);
        QObject::connect(client, &QIODevice::readyRead, library,
                         [client, library] { library->write(client->readAll()); });
        QObject::connect(library, &QIODevice::readyRead, client,
                         [client, library] { client->write(library->readAll()); });
        QObject::connect(library, &QAbstractSocket::disconnected, client,
                         [client] { client->disconnectFromHost(); });
        QObject::connect(client, &QAbstractSocket::disconnected, client, [client] { client->deleteLater(); });
        library->connectToHost(QHostAddress::LocalHost, libraryPort);
        if (client->bytesAvailable() > 0) library->write(client->readAll());
    }

    HttpServer m_plain;
    QSslServer m_secure;
};

TEST_F(LoginPanelTest, AnAddressTypedWithoutSchemeFollowsTheSitesMoveToHttps) {
    UpgradingLibrary library;
    QString why;
    if (!library.Start(Server().Port(), &why)) GTEST_SKIP() << why.toStdString();
    // The certificate is the test's own: the panel's browser is told to take it for this address only.
    QObject::connect(FindControl<BrowserView>(window, "Web1")->page(), &QWebEnginePage::certificateError, panel,
                     [&library](const QWebEngineCertificateError& error) {
                         QWebEngineCertificateError answer = error;
                         if (error.url().host() == library.host) answer.acceptCertificate();
                     });
    FindControl<QLineEdit>(window, "Text1")->setText(library.host + QStringLiteral("/account/login"));
    FindControl<QLineEdit>(window, "Text2")->setText(QString::fromLatin1(articlepages::kUser));
    FindControl<QLineEdit>(window, "Text3")->setText(QString::fromLatin1(articlepages::kPassword));

    const auto report = Login();
    ASSERT_TRUE(report);
    EXPECT_EQ(CountRequests(library.Plain(), "GET", QStringLiteral("/account/login")), 1) << "typed as http";
    EXPECT_EQ(QUrl(FindControl<BrowserView>(window, "Web1")->Address()).scheme(), QStringLiteral("https"));
    EXPECT_TRUE(report->pageRead);
    EXPECT_FALSE(report->refused);
    EXPECT_EQ(report->filled, 2);
    EXPECT_TRUE(report->clicked);
    ASSERT_EQ(CountRequests(Server(), "POST", QStringLiteral("/account/login")), 1);
    const QByteArray body = PostBodies(Server()).value(0);
    EXPECT_EQ(articlepages::FormValue(body, QStringLiteral("UserName")), QStringLiteral("reader"));
    EXPECT_EQ(articlepages::FormValue(body, QStringLiteral("PassWord")), QStringLiteral("quillmere"));
    EXPECT_TRUE(PostBodies(library.Plain()).isEmpty()) << "nothing went over plain http";
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(3), QStringLiteral("登录成功"));
}

// --- automatic login after a web-page download --------------------------------------------------------

class AutomaticLogin : public LoginPanelTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        LoginPanelTest::SetUp();
        Store().Write(SettingKeys::DownloadMethod, QString::number(GetParam()));
        window->deleteLater();
        window = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = new FileDownloadWindow(TestDownloads());
        panel = window->findChild<LoginPanel*>();
        panel->SetLoginTiming(LoginTiming{10000, 10000, 50, 10});
        QObject::connect(panel, &LoginPanel::loginFinished, panel,
                         [this](const LoginReport& report) { reports.push_back(report); });
        FindControl<QTimer>(&TestDownloads(), "Timer_Down")->setInterval(20);
        FindControl<QTimer>(&TestDownloads(), "Timer1")->setInterval(20);
        TestDownloads().SetSingleTransferLimits({5000, 5000});
        folder = testhome::MakeFolder(QStringLiteral("papers"));
    }
    // The members-only PDF, under an address of its own for each name.
    DownloadItemId AddMembersPdf(const QString& name) {
        const QString path =
            loginpages::MembersPdfPath(articlepages::MembersOnlyDoi()) + QStringLiteral("?copy=");
        return TestDownloads().List().Add(site.Url(path + QString::fromLatin1(QUrl::toPercentEncoding(name))), name,
                                   QStringLiteral("pdf"), folder, site.Url(QStringLiteral("/")));
    }
    const DownloadItem& Item(DownloadItemId id) const { return *TestDownloads().List().Find(id); }
    bool DownloadAll() {
        FindControl<QPushButton>(window, "Command4")->click();
        return WaitUntil(
            [&] { return TestDownloads().List().IsListFinished() && !FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive(); },
            kWaitMs);
    }

    QString folder;
};

TEST_P(AutomaticLogin, SignsInThroughThePanelAndTheReDownloadBringsThePdf) {
    SetAccount(QStringLiteral("/account/login"));
    FindControl<QCheckBox>(window, "Check2")->click();
    ASSERT_TRUE(FindControl<QCheckBox>(window, "Check2")->isChecked());
    const DownloadItemId id = AddMembersPdf(QStringLiteral("Bird migration"));

    // The library answers with its login page: kept as a web page.
    ASSERT_TRUE(DownloadAll());
    EXPECT_EQ(Item(id).state, ItemState::Done);
    EXPECT_EQ(Item(id).Type(), QStringLiteral("htm"));
    EXPECT_TRUE(ReadAll(folder + QStringLiteral("/Bird migration.htm")).contains("UserName"));

    // The automatic login runs once, and leaves the list alone.
    ASSERT_TRUE(WaitUntil([&] { return !reports.empty(); }, kWaitMs));
    EXPECT_TRUE(reports.front().clicked);
    EXPECT_EQ(CountRequests(Server(), "POST", QStringLiteral("/account/login")), 1);
    EXPECT_TRUE(SignedIn());
    EXPECT_EQ(Item(id).state, ItemState::Done);
    EXPECT_EQ(Item(id).Type(), QStringLiteral("htm"));
    EXPECT_FALSE(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive());
    EXPECT_TRUE(Prompts().messages.empty());

    // Downloading the web-page items again brings the PDF.
    ASSERT_EQ(RedownloadWebPageItems(TestDownloads().List()), 1);
    ASSERT_TRUE(DownloadAll());
    EXPECT_EQ(Item(id).state, ItemState::Done);
    EXPECT_EQ(Item(id).Type(), QStringLiteral("pdf"));
    EXPECT_TRUE(ReadAll(folder + QStringLiteral("/Bird migration.pdf")).startsWith("%PDF-"));
    EXPECT_EQ(reports.size(), 1u);
}

TEST_P(AutomaticLogin, WithoutAnAddressItEndsSilentlyAtTheNextWebPage) {
    SetAccount(QStringLiteral("/account/login"));
    FindControl<QCheckBox>(window, "Check2")->click();
    ASSERT_TRUE(FindControl<QCheckBox>(window, "Check2")->isChecked());
    FindControl<QLineEdit>(window, "Text1")->clear();
    const DownloadItemId id = AddMembersPdf(QStringLiteral("Bird migration"));
    ASSERT_TRUE(DownloadAll());
    EXPECT_EQ(Item(id).Type(), QStringLiteral("htm"));
    ASSERT_TRUE(WaitUntil([&] { return !FindControl<QCheckBox>(window, "Check2")->isChecked(); }, kWaitMs));
    EXPECT_TRUE(Prompts().messages.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(CountRequests(Server(), "GET", QStringLiteral("/account/login")), 0);
}

TEST_P(AutomaticLogin, WebPagesEndingWhileALoginRunsStartNoSecondOne) {
    // A login page slow enough that every transfer ends while the login runs.
    Server().Route(QStringLiteral("/slow-login"), [](const HttpRequest&) {
        HttpResponse response = HttpResponse::Text(
            "<form method=\"post\" action=\"/account/login\"><input name=\"UserName\">"
            "<input type=\"password\" name=\"PassWord\"><input type=\"submit\"></form>");
        response.delayMs = 1500;
        return response;
    });
    SetAccount(QStringLiteral("/slow-login"));
    FindControl<QCheckBox>(window, "Check2")->click();
    FindControl<QComboBox>(window, "Combo1")->setCurrentIndex(FindControl<QComboBox>(window, "Combo1")->findText(QStringLiteral("3")));
    for (const char* name : {"one", "two", "three"}) AddMembersPdf(QString::fromLatin1(name));
    ASSERT_TRUE(DownloadAll());
    EXPECT_EQ(TestDownloads().List().CountFailedOrPageItems(), 3);
    ASSERT_TRUE(WaitUntil([&] { return !reports.empty(); }, kWaitMs));
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports.front().clicked);
    EXPECT_EQ(CountRequests(Server(), "GET", QStringLiteral("/slow-login")), 1);
    EXPECT_EQ(CountRequests(Server(), "POST", QStringLiteral("/account/login")), 1);
}

INSTANTIATE_TEST_SUITE_P(Methods, AutomaticLogin, ::testing::Values(1, 2),
                         [](const auto& info) { return "Method" + std::to_string(info.param); });

}  // namespace
