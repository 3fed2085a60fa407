#pragma once
// The rules of the web login: what must be filled in before a login can run,
// which INPUT elements of a login page take the account and the password,
// which one is the form's submit button, and whether a page may receive the
// credentials at all. Plain data in, decisions out.
//
// The browser side is two small scripts: LoginPageScript() reads the page
// (its address, whether it is the top-level document, and every INPUT's name
// and type in document order) and LoginFillScript() carries out a plan on
// exactly that page. The fill script checks again, in the page and in the same
// turn as it fills, that the document is still the one read (same address,
// same inputs) and the top-level one; anything else makes it do nothing.
//
// Safety: the account and password go only into the top-level document of a
// page whose origin (scheme, host and port) is the login address's own, and
// only over http or https. The one step allowed beyond that is the upgrade
// most sites make: a login address on http at the default port that the site
// moves to https at the default port of the same host. A login address that
// redirected anywhere else (another host, another port, from https back to
// http) gets nothing. Nothing here stores or logs the credentials.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVector>
#include <optional>

// --- before a login ---------------------------------------------------------------

enum class LoginSettingsProblem {
    None,
    NoAddress,      // the trimmed login address is empty
    NoCredentials,  // account login, and the address, account or password is empty
};

// What keeps a login from running; every text is compared trimmed.
LoginSettingsProblem CheckLoginSettings(const QString& address, const QString& account,
                                        const QString& password, bool accountLogin);
// "必须先设置登录网址！" and "帐号登录,必须先设置登录帐号和登录密码！"; "" for None.
QString LoginSettingsMessage(LoginSettingsProblem problem);

// The login address as typed (trimmed; "example.org" means http://example.org),
// as the browser opens it.
QUrl LoginAddressUrl(const QString& typed);

// --- the page and the plan ---------------------------------------------------------

// One INPUT element: its name and type as the page reports them.
struct LoginInput {
    QString name;
    QString type;
};

struct LoginPage {
    bool hasDocument = false;  // false when the page could not be read
    QString url;               // the document's address
    bool topLevel = false;     // the top-level document, not a frame
    QVector<LoginInput> inputs;
};

enum class LoginField { Account, Password };

// The field a name stands for, letter case ignored: "userid", "user",
// "username" and "useruid" take the account; "pass", "password" and "passwd"
// the password.
std::optional<LoginField> LoginFieldOfName(const QString& name);

struct LoginFill {
    int input = -1;  // index into LoginPage::inputs
    LoginField field = LoginField::Account;
};

struct LoginPlan {
    QVector<LoginFill> fills;  // in document order
    int submit = -1;           // the input to click, -1 for none
    bool refused = false;      // the page may not receive the credentials
    bool IsEmpty() const { return fills.isEmpty() && submit < 0; }
};

// The walk over the inputs in document order: every input whose name stands
// for a field is filled and counted; the first input of type "submit" met
// after more than one field was counted is the submit button, and the walk
// ends there. A submit input before that is not the form's: it is passed over.
LoginPlan PlanAccountLogin(const QVector<LoginInput>& inputs);

// Same origin: both http or https, the same scheme, host (letter case ignored)
// and port (the scheme's default port when none is given).
bool SameWebOrigin(const QUrl& a, const QUrl& b);

// Whether a page at pageAddress may receive the credentials of a login at
// loginAddress, by origin: the same origin, or the same host upgraded from
// http on port 80 to https on port 443 (explicit or by default). Not
// symmetric: https never leads back to http.
bool LoginOriginAccepts(const QUrl& loginAddress, const QUrl& pageAddress);

// Whether the page may receive the credentials of a login at loginAddress:
// read, the top-level document, and of an origin LoginOriginAccepts.
bool MayReceiveCredentials(const LoginPage& page, const QUrl& loginAddress);

// The plan for a page read after browsing to loginAddress: the walk's, or an
// empty plan marked refused when the page may not receive the credentials.
LoginPlan PlanLoginFor(const LoginPage& page, const QUrl& loginAddress);

// --- the scripts -------------------------------------------------------------------

// Evaluates to the page as a JSON text.
const QString& LoginPageScript();
// Anything that is not such a text reads as a page without document.
LoginPage LoginPageFromJson(const QByteArray& json);

struct LoginCredentials {
    QString account;  // trimmed
    QString password;
};

// The script that fills the plan's fields and clicks its submit input, on the
// page as it was read and nowhere else. Evaluates to a JSON text.
QString LoginFillScript(const LoginPage& page, const LoginPlan& plan, const LoginCredentials& credentials);

struct LoginFillResult {
    bool done = false;  // the page was still the one read, and the plan was carried out
    int filled = 0;
    bool clicked = false;
};
LoginFillResult LoginFillResultFromJson(const QByteArray& json);

// Clicks the element with id "submitip" of the top-level document; evaluates
// to true when it was there.
const QString& SubmitIpScript();
