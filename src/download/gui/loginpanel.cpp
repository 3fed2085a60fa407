/*
 * Puts two rows of login controls above an embedded browser and uses that browser for manual
 * browsing, a reload every minute and login runs. The test button and an ended web page transfer
 * both lead to WebLoginFill, which checks the boxes, starts a LoginRun through the PanelBrowser
 * adapter and gives the buttons back when the run signals its end. The enabled state of
 * m_testLoginButton is the running-login state that the reload timer and HidePanel consult.
 * m_flags links Browse, the browser's completion signal and the login run.
 */
#include "download/gui/loginpanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/gui/namedcontrol.h"
#include "download/downloadsession.h"
#include "download/gui/downloadwindowface.h"
#include "platform/clock.h"
#include "platform/fetchpolicy.h"
#include "platform/prompt.h"
#include "browser/gui/browserview.h"

namespace {

const char* const kBlankPage = "about:blank";
constexpr int kRefreshIntervalMs = 60000;

// Keeps the row of controls as wide as the panel it sits on.
class WidthFollower : public QObject {
public:
    // The bar is the parent, so the filter object goes away with the bar it resizes and needs no
    // owner elsewhere.
    WidthFollower(QWidget* panel, QWidget* bar) : QObject(bar), m_bar(bar) {
        panel->installEventFilter(this);
    }

protected:
    // The cast holds because the filter is installed on the panel alone, which is a QWidget.
    // Returning false lets the panel handle its own resize as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            m_bar->setGeometry(0, 0, static_cast<QWidget*>(watched)->width(), m_bar->sizeHint().height());
        return false;
    }

private:
    QWidget* m_bar;
};

}  // namespace

// m_browserView as the login run sees it: the scripts of the login rules, run in the
// program's own script world of the top-level document.
class LoginPanel::PanelBrowser : public LoginBrowser {
public:
    explicit PanelBrowser(BrowserView* view) : m_view(view) {}

    void Navigate(const QString& address) override { m_view->Navigate(address); }
    bool IsBusy() const override { return m_view->IsBusy(); }
    // The script hands its findings back as JSON text, which is parsed before done is called. A
    // result that has no text form reaches the parser as empty bytes, so LoginPageFromJson has to
    // cope with that.
    void ReadLoginPage(std::function<void(const LoginPage&)> done) override {
        m_view->RunIsolatedScript(LoginPageScript(), [done](const QVariant& result) {
            done(LoginPageFromJson(result.toString().toUtf8()));
        });
    }
    void FillLoginForm(const LoginPage& page, const LoginPlan& plan, const LoginCredentials& credentials,
                       std::function<void(const LoginFillResult&)> done) override {
        m_view->RunIsolatedScript(LoginFillScript(page, plan, credentials), [done](const QVariant& result) {
            done(LoginFillResultFromJson(result.toString().toUtf8()));
        });
    }
    void ClickSubmitIp(std::function<void(bool)> done) override {
        m_view->RunIsolatedScript(SubmitIpScript(), [done](const QVariant& result) {
            // Only a real boolean true counts as a click. Without the type test QVariant would
            // convert other results too, for example the number 1 to true.
            done(result.typeId() == QMetaType::Bool && result.toBool());
        });
    }

private:
    BrowserView* m_view;
};

LoginPanel::LoginPanel(DownloadSession& session, DownloadWindowFace& window, QWidget* place)
    : QObject(place), m_session(session), m_window(window), m_place(place), m_clock(&SystemClock()) {
    setObjectName(QStringLiteral("LoginPanel"));
    BuildControls();
    // The adapter keeps the bare view pointer, so it can be made only after BuildControls has
    // created the browser.
    m_browser = std::make_unique<PanelBrowser>(m_browserView);

    connect(m_browseButton, &QPushButton::clicked, this, &LoginPanel::Browse);
    // Enter in the address box browses, unless a page is being waited for.
    connect(m_addressBox, &QLineEdit::returnPressed, this, [this] {
        if (m_browseButton->isEnabled()) Browse();
    });
    connect(m_hideButton, &QPushButton::clicked, this, &LoginPanel::HidePanel);
    connect(m_testLoginButton, &QPushButton::clicked, this, [this] { WebLoginFill(true); });
    connect(m_autoRefreshCheck, &QCheckBox::toggled, this, [this](bool checked) {
        // Starting the timer begins a fresh interval, so the first reload comes a full minute
        // after the box is checked, not at once.
        if (checked)
            m_refreshTimer->start();
        else
            m_refreshTimer->stop();
    });
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        // A reload in the middle of a login would throw away its page.
        if (!IsLoginRunning()) m_browserView->reload();
    });
    connect(m_autoLoginCheck, &QCheckBox::toggled, this, &LoginPanel::OnAutomaticLoginToggled);
    connect(&m_session, &DownloadSession::webPageTransferEnded, this,
            &LoginPanel::OnWebPageTransferEnded);

    // Clears the flag that Browse sets; its wait cannot end early while the flag stands.
    connect(m_browserView, &BrowserView::DocumentComplete, this, [this] { m_flags.pageLoading = false; });
    connect(m_browserView, &QWebEngineView::titleChanged, this, &LoginPanel::OnTitleChanged);
}

// Defined here, where PanelBrowser is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
LoginPanel::~LoginPanel() = default;

void LoginPanel::BuildControls() {
    QWidget* panel = m_place;
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, QColor(224, 224, 224));
    panel->setPalette(grey);

    auto* bar = new QWidget(panel);
    bar->setObjectName(QStringLiteral("loginControls"));
    auto* addressLabel = Named(new QLabel(QStringLiteral("网址："), bar), "Label6");
    m_addressBox = Named(new QLineEdit(bar), "Text1");
    m_addressBox->setMinimumWidth(320);
    m_browseButton = Named(new QPushButton(QStringLiteral("浏览"), bar), "Command2");
    m_autoRefreshCheck = Named(new QCheckBox(QStringLiteral("自动刷新(每分钟)"), bar), "Check1");
    m_hideButton = Named(new QPushButton(QStringLiteral("关闭(隐藏)"), bar), "Command3");

    m_accountOption = Named(new QRadioButton(QStringLiteral("帐号登录："), bar), "Option4");
    m_accountBox = Named(new QLineEdit(bar), "Text2");
    auto* passwordLabel = Named(new QLabel(QStringLiteral("密码："), bar), "Label10");
    m_passwordBox = Named(new QLineEdit(bar), "Text3");
    m_passwordBox->setEchoMode(QLineEdit::Password);
    m_ipOption = Named(new QRadioButton(QStringLiteral("IP登录"), bar), "Option5");
    auto* loginKind = new QButtonGroup(bar);
    loginKind->addButton(m_accountOption);
    loginKind->addButton(m_ipOption);
    // The group is exclusive, so one of the two options is checked from here on. That is why the
    // login code asks m_accountOption alone and takes "not checked" to mean IP login.
    m_accountOption->setChecked(true);
    for (QLineEdit* box : {m_accountBox, m_passwordBox}) box->setFixedWidth(130);

    auto* conditionLabel = Named(new QLabel(QStringLiteral("自动登录条件："), bar), "Label11");
    m_conditionList = Named(new QComboBox(bar), "Combo3");
    m_conditionList->addItem(QStringLiteral("下载到网页文件(htm/html/asp)文件"));
    m_conditionList->setCurrentIndex(0);
    m_testLoginButton = Named(new QPushButton(QStringLiteral("测试登录"), bar), "Command5");
    m_autoLoginCheck = Named(new QCheckBox(QStringLiteral("自动登录"), bar), "Check2");

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(addressLabel);
    first->addWidget(m_addressBox, 1);
    first->addWidget(m_browseButton);
    first->addSpacing(10);
    first->addWidget(m_autoRefreshCheck);
    first->addSpacing(10);
    first->addWidget(m_hideButton);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(m_accountOption);
    second->addWidget(m_accountBox);
    second->addWidget(passwordLabel);
    second->addWidget(m_passwordBox);
    second->addSpacing(10);
    second->addWidget(m_ipOption);
    second->addSpacing(14);
    second->addWidget(conditionLabel);
    second->addWidget(m_conditionList);
    second->addSpacing(14);
    second->addWidget(m_testLoginButton);
    second->addWidget(m_autoLoginCheck);
    second->addStretch(1);

    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(8, 5, 8, 5);
    rows->setSpacing(4);
    rows->addLayout(first);
    rows->addLayout(second);
    new WidthFollower(panel, bar);

    // The browser sits below the controls; the window's layout keeps its top
    // and gives it the rest of the panel.
    m_browserView = Named(new BrowserView(panel), "Web1");
    // The same size hint gives the bar its height in WidthFollower, so the browser starts exactly
    // where the controls end. Change both together.
    m_browserView->move(0, bar->sizeHint().height());
    m_browserView->SetSilent(true);
    m_browserView->SetBlankWindowsIgnored(true);

    m_refreshTimer = Named(new QTimer(this), "Timer2");
    m_refreshTimer->setInterval(kRefreshIntervalMs);
}

// A null clock selects the system clock. Only the pointer is kept, so a clock passed in must live
// as long as the panel may use it. The values are handed over when Browse or WebLoginFill creates
// its wait or run, so set them before those calls.
void LoginPanel::SetLoginTiming(const LoginTiming& timing, const Clock* clock) {
    m_timing = timing;
    m_clock = clock ? clock : &SystemClock();
}

// Derived from the button instead of a separate field: disabling the test button for any other
// reason would make the panel believe a login is running.
bool LoginPanel::IsLoginRunning() const {
    return !m_testLoginButton->isEnabled();
}

QString LoginPanel::SelectedItemAddress() const {
    const DownloadItem* item = m_session.List().Find(m_window.SelectedItem());
    return item ? ChooseAddress(item->key) : QString();
}

void LoginPanel::ShowPanel() {
    // Showing the panel again withdraws a blanking that HidePanel had put off, so the page stays
    // when the login ends.
    m_blankAfterLogin = false;
    m_place->show();
    m_place->raise();
    // With either box checked the browser's current page is kept, because it belongs to the
    // refresh or the login and the selected item's address would replace it.
    if (m_autoRefreshCheck->isChecked() || m_autoLoginCheck->isChecked()) return;
    // Only a web address from the list is opened here: an item's address
    // comes from a site, and the panel's browser is no place for other schemes.
    const QString address = SelectedItemAddress();
    if (fetchpolicy::IsFetchable(QUrl(address))) m_browserView->Navigate(address);
}

void LoginPanel::Browse() {
    const QString address = m_addressBox->text().trimmed();
    if (address.isEmpty()) return;
    m_browseButton->setEnabled(false);
    // Set before Navigate, so that a completion can only clear it afterwards. In the reverse order
    // a completion arriving early would be overwritten and the wait would run to its limit.
    m_flags.pageLoading = true;
    m_browserView->Navigate(address);
    // An ended wait stays alive until the next Browse replaces it here, so m_browseWait never
    // points to a deleted wait between calls.
    if (m_browseWait) m_browseWait->deleteLater();
    m_browseWait = new YieldingWait([this] { return m_browserView->IsBusy() || m_flags.pageLoading; }, *m_clock,
                                    m_timing.browseLimitMs, m_timing.pollIntervalMs, this);
    connect(m_browseWait, &YieldingWait::finished, m_browseButton, [this] { m_browseButton->setEnabled(true); });
    m_browseWait->Start();
}

void LoginPanel::HidePanel() {
    m_place->hide();
    // With automatic refresh on, the page stays loaded and the timer goes on reloading it while
    // the panel is hidden.
    if (m_autoRefreshCheck->isChecked()) return;
    // A login under way finishes on its page first.
    if (IsLoginRunning())
        m_blankAfterLogin = true;
    else
        m_browserView->Navigate(QString::fromLatin1(kBlankPage));
}

void LoginPanel::OnAutomaticLoginToggled(bool checked) {
    if (!checked) return;
    const LoginSettingsProblem problem =
        CheckLoginSettings(m_addressBox->text(), m_accountBox->text(), m_passwordBox->text(), m_accountOption->isChecked());
    if (problem == LoginSettingsProblem::None) return;
    ShowError(LoginSettingsMessage(problem));
    // Unchecking fires toggled again with false, which returns at the first line, so the message
    // appears once.
    m_autoLoginCheck->setChecked(false);
}

void LoginPanel::OnWebPageTransferEnded() {
    if (m_autoLoginCheck->isChecked()) WebLoginFill(false);
}

// Checks the settings first and takes the running-login state second, so a refused call leaves
// both buttons as they were. The request is built from the boxes at this moment; later edits do
// not reach a run already started.
void LoginPanel::WebLoginFill(bool showMessages) {
    const bool accountLogin = m_accountOption->isChecked();
    const LoginSettingsProblem problem =
        CheckLoginSettings(m_addressBox->text(), m_accountBox->text(), m_passwordBox->text(), accountLogin);
    if (problem != LoginSettingsProblem::None) {
        if (showMessages) ShowError(LoginSettingsMessage(problem));
        // Also switches off automatic login, so that later transfers do not try again with
        // settings that cannot work. This happens after a manual test as well.
        m_autoLoginCheck->setChecked(false);
        return;
    }
    if (IsLoginRunning()) return;
    m_testLoginButton->setEnabled(false);

    LoginRequest request;
    request.address = LoginAddressUrl(m_addressBox->text());
    request.ipLogin = !accountLogin;
    // An IP login leaves the credentials empty, even when the account boxes are filled. For an
    // account login, blanks at either end are dropped: " ab " is passed on as "ab".
    if (accountLogin) request.credentials = {m_accountBox->text().trimmed(), m_passwordBox->text().trimmed()};

    // The browse step is "浏览" run by the login: the button waits with it.
    m_browseButton->setEnabled(false);
    auto* run = new LoginRun(*m_browser, m_flags, *m_clock, m_timing, std::move(request), this);
    connect(run, &LoginRun::browseEnded, m_browseButton, [this] { m_browseButton->setEnabled(true); });
    connect(run, &LoginRun::finished, this, [this, run](const LoginReport& report) {
        // The handler runs inside the run's own signal, so the run may only be deleted later, once
        // control is back in the event loop.
        run->deleteLater();
        // Enabled before loginFinished is emitted, so a listener already sees IsLoginRunning() as
        // false and may start the next login.
        m_testLoginButton->setEnabled(true);
        if (m_blankAfterLogin) {
            m_blankAfterLogin = false;
            // The refresh box is asked again because it can have been checked since the panel was
            // hidden; the page is then kept for the timer.
            if (!m_autoRefreshCheck->isChecked()) m_browserView->Navigate(QString::fromLatin1(kBlankPage));
        }
        Q_EMIT loginFinished(report);
    });
    // Started after both connections are made, so no signal of the run can be missed.
    run->Start();
}

void LoginPanel::OnTitleChanged(const QString& title) {
    // The browser's blank page is not a page the user asked for, so blanking the panel leaves the
    // title shown last in place. Case and outer blanks do not matter in the comparison.
    if (title.trimmed().toLower() == QLatin1String(kBlankPage)) return;
    m_window.ShowPageTitle(title);
}
