#pragma once
// The web login panel of the download window: a small browser Web1 with a
// login address, an account and a password, built inside the place the window
// gives it (PicWebBK, hidden until "网页登录"; the window lays it over the list). It shows
// a page, fills and submits a login form (account login) or presses the
// site's IP-login button (IP login), reloads its page every minute on request,
// and logs in by itself after a transfer that brought back a web page.
//
// Web1 runs on the program's shared browser profile, so the session a login
// earns here is in the program's cookie jar for every later analysis and
// download. It is silent, keeps pop-ups in itself and cannot be closed by a page.
//
// The address, account and password live only in their boxes while the
// window is loaded: nothing stores, logs or shows them elsewhere, and they go
// only into the login address's own origin, or its move to https on the same
// host (see loginrules.h).
//
// While a login runs, "测试登录" (Command5) is disabled: it is also the flag that
// makes a second login asked for in the meantime (two transfers ending at once)
// return at once. The panel is owned by PicWebBK.
#include <QObject>
#include <memory>

#include "download/loginrun.h"

class BrowserView;
class Clock;
class DownloadSession;
class DownloadWindowFace;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class LoginPanel : public QObject {
    Q_OBJECT
public:
    // Builds the panel in place (the window's PicWebBK, which owns it), logs
    // in again after the session's web-page transfers, and shows the selected
    // item's address and the page's title through the window.
    LoginPanel(DownloadSession& session, DownloadWindowFace& window, QWidget* place);
    ~LoginPanel() override;

    // "网页登录": the panel in front of the list; without auto refresh and
    // automatic login, the selected item's address is shown in it.
    void ShowPanel();
    // "浏览": the address in Web1, the button disabled until the page is
    // complete (at most the browse limit).
    void Browse();
    // "关闭(隐藏)": the panel hidden; without auto refresh Web1 is blanked.
    void HidePanel();
    // The login procedure: "测试登录" calls it with messages, a transfer that
    // ended with a web page without.
    void WebLoginFill(bool showMessages);
    bool IsLoginRunning() const;

    // The waits of browsing and logging in, and their clock (tests shorten them).
    void SetLoginTiming(const LoginTiming& timing, const Clock* clock = nullptr);

Q_SIGNALS:
    // A login run ended (whether it could log in or not).
    void loginFinished(const LoginReport& report);

private:
    class PanelBrowser;

    void BuildControls();
    void OnAutomaticLoginToggled(bool checked);
    void OnWebPageTransferEnded();
    void OnTitleChanged(const QString& title);
    QString SelectedItemAddress() const;

    DownloadSession& m_session;
    DownloadWindowFace& m_window;
    QWidget* m_place;

    QLineEdit* m_addressBox = nullptr;         // Text1: the login page's address
    QPushButton* m_browseButton = nullptr;     // Command2 "浏览"
    QCheckBox* m_autoRefreshCheck = nullptr;   // Check1 "自动刷新(每分钟)"
    QPushButton* m_hideButton = nullptr;       // Command3 "关闭(隐藏)"
    QRadioButton* m_accountOption = nullptr;   // Option4 "帐号登录："
    QLineEdit* m_accountBox = nullptr;         // Text2
    QLineEdit* m_passwordBox = nullptr;        // Text3, masked
    QRadioButton* m_ipOption = nullptr;        // Option5 "IP登录"
    QComboBox* m_conditionList = nullptr;      // Combo3: the condition of automatic login
    QPushButton* m_testLoginButton = nullptr;  // Command5 "测试登录"
    QCheckBox* m_autoLoginCheck = nullptr;     // Check2 "自动登录"
    BrowserView* m_browserView = nullptr;      // Web1
    QTimer* m_refreshTimer = nullptr;          // Timer2: reload tick, 60000 ms, while Check1 is checked

    std::unique_ptr<PanelBrowser> m_browser;
    LoginFlags m_flags;
    LoginTiming m_timing;
    const Clock* m_clock;
    YieldingWait* m_browseWait = nullptr;
    bool m_blankAfterLogin = false;
};
