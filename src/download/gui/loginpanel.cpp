#include "download/gui/loginpanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "download/gui/filedownloadwindow.h"
#include "download/gui/statuspanelbar.h"
#include "platform/clock.h"
#include "platform/fetchpolicy.h"
#include "platform/prompt.h"
#include "search/gui/browserview.h"

namespace {

const char* const kBlankPage = "about:blank";
constexpr int kRefreshIntervalMs = 60000;

template <typename T>
T* Named(T* object, const char* name) {
    object->setObjectName(QString::fromUtf8(name));
    return object;
}

// Keeps the row of controls as wide as the panel it sits on.
class WidthFollower : public QObject {
public:
    WidthFollower(QWidget* panel, QWidget* bar) : QObject(bar), m_bar(bar) {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            m_bar->setGeometry(0, 0, static_cast<QWidget*>(watched)->width(), m_bar->sizeHint().height());
        return false;
    }

private:
    QWidget* m_bar;
};

}  // namespace

// Web1 as the login run sees it: the scripts of the login rules, run in the
// program's own script world of the top-level document.
class LoginPanel::PanelBrowser : public LoginBrowser {
public:
    explicit PanelBrowser(BrowserView* view) : m_view(view) {}

    void Navigate(const QString& address) override { m_view->Navigate(address); }
    bool IsBusy() const override { return m_view->IsBusy(); }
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
            done(result.typeId() == QMetaType::Bool && result.toBool());
        });
    }

private:
    BrowserView* m_view;
};

LoginPanel::LoginPanel(FileDownloadWindow* window)
    : QObject(window->PicWebBK), m_window(window), m_clock(&SystemClock()) {
    setObjectName(QStringLiteral("LoginPanel"));
    BuildControls();
    m_browser = std::make_unique<PanelBrowser>(Web1);

    connect(m_window->Command1, &QPushButton::clicked, this, &LoginPanel::ShowPanel);
    connect(Command2, &QPushButton::clicked, this, &LoginPanel::Browse);
    // Enter in the address box browses, unless a page is being waited for.
    connect(Text1, &QLineEdit::returnPressed, this, [this] {
        if (Command2->isEnabled()) Browse();
    });
    connect(Command3, &QPushButton::clicked, this, &LoginPanel::HidePanel);
    connect(Command5, &QPushButton::clicked, this, [this] { WebLoginFill(true); });
    connect(Check1, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked)
            Timer2->start();
        else
            Timer2->stop();
    });
    connect(Timer2, &QTimer::timeout, this, [this] {
        // A reload in the middle of a login would throw away its page.
        if (!IsLoginRunning()) Web1->reload();
    });
    connect(Check2, &QCheckBox::toggled, this, &LoginPanel::OnAutomaticLoginToggled);
    connect(&m_window->Session(), &DownloadSession::webPageTransferEnded, this,
            &LoginPanel::OnWebPageTransferEnded);

    connect(Web1, &BrowserView::DocumentComplete, this, [this] { m_flags.pageLoading = false; });
    connect(Web1, &QWebEngineView::titleChanged, this, &LoginPanel::OnTitleChanged);
}

LoginPanel::~LoginPanel() = default;

void LoginPanel::BuildControls() {
    QWidget* panel = m_window->PicWebBK;
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, QColor(224, 224, 224));
    panel->setPalette(grey);

    auto* bar = new QWidget(panel);
    bar->setObjectName(QStringLiteral("loginControls"));
    Label6 = Named(new QLabel(QStringLiteral("网址："), bar), "Label6");
    Text1 = Named(new QLineEdit(bar), "Text1");
    Text1->setMinimumWidth(320);
    Command2 = Named(new QPushButton(QStringLiteral("浏览"), bar), "Command2");
    Check1 = Named(new QCheckBox(QStringLiteral("自动刷新(每分钟)"), bar), "Check1");
    Command3 = Named(new QPushButton(QStringLiteral("关闭(隐藏)"), bar), "Command3");

    Option4 = Named(new QRadioButton(QStringLiteral("帐号登录："), bar), "Option4");
    Text2 = Named(new QLineEdit(bar), "Text2");
    Label10 = Named(new QLabel(QStringLiteral("密码："), bar), "Label10");
    Text3 = Named(new QLineEdit(bar), "Text3");
    Text3->setEchoMode(QLineEdit::Password);
    Option5 = Named(new QRadioButton(QStringLiteral("IP登录"), bar), "Option5");
    auto* loginKind = new QButtonGroup(bar);
    loginKind->addButton(Option4);
    loginKind->addButton(Option5);
    Option4->setChecked(true);
    for (QLineEdit* box : {Text2, Text3}) box->setFixedWidth(130);

    Label11 = Named(new QLabel(QStringLiteral("自动登录条件："), bar), "Label11");
    Combo3 = Named(new QComboBox(bar), "Combo3");
    Combo3->addItem(QStringLiteral("下载到网页文件(htm/html/asp)文件"));
    Combo3->setCurrentIndex(0);
    Command5 = Named(new QPushButton(QStringLiteral("测试登录"), bar), "Command5");
    Check2 = Named(new QCheckBox(QStringLiteral("自动登录"), bar), "Check2");

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(Label6);
    first->addWidget(Text1, 1);
    first->addWidget(Command2);
    first->addSpacing(10);
    first->addWidget(Check1);
    first->addSpacing(10);
    first->addWidget(Command3);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(Option4);
    second->addWidget(Text2);
    second->addWidget(Label10);
    second->addWidget(Text3);
    second->addSpacing(10);
    second->addWidget(Option5);
    second->addSpacing(14);
    second->addWidget(Label11);
    second->addWidget(Combo3);
    second->addSpacing(14);
    second->addWidget(Command5);
    second->addWidget(Check2);
    second->addStretch(1);

    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(8, 5, 8, 5);
    rows->setSpacing(4);
    rows->addLayout(first);
    rows->addLayout(second);
    new WidthFollower(panel, bar);

    // The browser sits below the controls; the window's layout keeps its top
    // and gives it the rest of the panel.
    Web1 = Named(new BrowserView(panel), "Web1");
    Web1->move(0, bar->sizeHint().height());
    Web1->SetSilent(true);
    Web1->SetBlankWindowsIgnored(true);

    Timer2 = Named(new QTimer(this), "Timer2");
    Timer2->setInterval(kRefreshIntervalMs);
}

void LoginPanel::SetLoginTiming(const LoginTiming& timing, const Clock* clock) {
    m_timing = timing;
    m_clock = clock ? clock : &SystemClock();
}

bool LoginPanel::IsLoginRunning() const {
    return !Command5->isEnabled();
}

QString LoginPanel::SelectedItemAddress() const {
    const QItemSelectionModel* selection = m_window->ListView3->selectionModel();
    if (!selection) return {};
    int row = -1;
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex())) {
        row = current.row();
    } else {
        const QModelIndexList rows = selection->selectedRows();
        for (const QModelIndex& index : rows) row = row < 0 ? index.row() : std::min(row, index.row());
    }
    const DownloadItem* item = row >= 0 ? m_window->List()->At(row) : nullptr;
    return item ? 选择url(item->key) : QString();
}

void LoginPanel::ShowPanel() {
    QWidget* panel = m_window->PicWebBK;
    m_blankAfterLogin = false;
    panel->show();
    panel->raise();
    if (Check1->isChecked() || Check2->isChecked()) return;
    // Only a web address from the list is opened here: an item's address
    // comes from a site, and the panel's browser is no place for other schemes.
    const QString address = SelectedItemAddress();
    if (fetchpolicy::IsFetchable(QUrl(address))) Web1->Navigate(address);
}

void LoginPanel::Browse() {
    const QString address = Text1->text().trimmed();
    if (address.isEmpty()) return;
    Command2->setEnabled(false);
    m_flags.pageLoading = true;
    Web1->Navigate(address);
    if (m_browseWait) m_browseWait->deleteLater();
    m_browseWait = new YieldingWait([this] { return Web1->IsBusy() || m_flags.pageLoading; }, *m_clock,
                                    m_timing.browseLimitMs, m_timing.pollIntervalMs, this);
    connect(m_browseWait, &YieldingWait::finished, Command2, [this] { Command2->setEnabled(true); });
    m_browseWait->Start();
}

void LoginPanel::HidePanel() {
    m_window->PicWebBK->hide();
    if (Check1->isChecked()) return;
    // A login under way finishes on its page first.
    if (IsLoginRunning())
        m_blankAfterLogin = true;
    else
        Web1->Navigate(QString::fromLatin1(kBlankPage));
}

void LoginPanel::OnAutomaticLoginToggled(bool checked) {
    if (!checked) return;
    const LoginSettingsProblem problem =
        CheckLoginSettings(Text1->text(), Text2->text(), Text3->text(), Option4->isChecked());
    if (problem == LoginSettingsProblem::None) return;
    ShowError(LoginSettingsMessage(problem));
    Check2->setChecked(false);
}

void LoginPanel::OnWebPageTransferEnded() {
    if (Check2->isChecked()) WebLoginFill(false);
}

void LoginPanel::WebLoginFill(bool showMessages) {
    const bool accountLogin = Option4->isChecked();
    const LoginSettingsProblem problem =
        CheckLoginSettings(Text1->text(), Text2->text(), Text3->text(), accountLogin);
    if (problem != LoginSettingsProblem::None) {
        if (showMessages) ShowError(LoginSettingsMessage(problem));
        Check2->setChecked(false);
        return;
    }
    if (IsLoginRunning()) return;
    Command5->setEnabled(false);

    LoginRequest request;
    request.address = LoginAddressUrl(Text1->text());
    request.ipLogin = !accountLogin;
    if (accountLogin) request.credentials = {Text2->text().trimmed(), Text3->text().trimmed()};

    // The browse step is "浏览" run by the login: the button waits with it.
    Command2->setEnabled(false);
    auto* run = new LoginRun(*m_browser, m_flags, *m_clock, m_timing, std::move(request), this);
    connect(run, &LoginRun::browseEnded, Command2, [this] { Command2->setEnabled(true); });
    connect(run, &LoginRun::finished, this, [this, run](const LoginReport& report) {
        run->deleteLater();
        Command5->setEnabled(true);
        if (m_blankAfterLogin) {
            m_blankAfterLogin = false;
            if (!Check1->isChecked()) Web1->Navigate(QString::fromLatin1(kBlankPage));
        }
        Q_EMIT loginFinished(report);
    });
    run->Start();
}

void LoginPanel::OnTitleChanged(const QString& title) {
    if (title.trimmed().toLower() == QLatin1String(kBlankPage)) return;
    m_window->StatusBar1->SetPanelText(3, title);
}

LoginPanel* LoginPanelOf(const FileDownloadWindow& window) {
    return window.PicWebBK->findChild<LoginPanel*>(QStringLiteral("LoginPanel"), Qt::FindDirectChildrenOnly);
}
