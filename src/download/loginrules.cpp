/*
 * Decides whether a login page may be given the account and password, and builds the scripts that
 * read and fill it. The JSON answer of LoginPageScript goes through LoginPageFromJson to
 * PlanLoginFor, which checks the page's address before it picks any field; LoginFillScript turns
 * the plan into a call, and LoginFillResultFromJson reads that call's answer. Fields are known by
 * their position among the page's inputs, so a plan must be used with the same LoginPage it was
 * made from. The scripts are only produced here; running them is up to the caller.
 */
#include "download/loginrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Both scripts run in the browser's isolated script world, so the page's own
// scripts cannot replace what they call. An input's name and type are read the
// same way in both, so that the fill script recognises the page it was planned for.
const char* const kPageScript = R"JS(
(function () {
  'use strict';
  try {
    var list = document.getElementsByTagName('INPUT');
    var inputs = [];
    for (var i = 0; i < list.length; ++i)
      inputs.push({ n: String(list[i].name || ''), t: String(list[i].type || '') });
    return JSON.stringify({ ok: true, url: String(document.URL || ''), top: window.top === window,
                            inputs: inputs });
  } catch (e) {
    return JSON.stringify({ ok: false });
  }
})();
)JS";

// Called with one argument: { url, inputs: [{n, t}], fills: [{i, v}], submit }.
// The elements are taken once, after the check, so that a page script that
// changes the document while the fields are filled cannot move a value into
// another element.
const char* const kFillFunction = R"JS(
(function (a) {
  'use strict';
  var refused = JSON.stringify({ ok: false });
  try {
    if (window.top !== window || String(document.URL || '') !== a.url) return refused;
    var list = document.getElementsByTagName('INPUT');
    if (list.length !== a.inputs.length) return refused;
    var inputs = [];
    for (var i = 0; i < list.length; ++i) {
      if (String(list[i].name || '') !== a.inputs[i].n || String(list[i].type || '') !== a.inputs[i].t)
        return refused;
      inputs.push(list[i]);
    }
    for (var k = 0; k < a.fills.length; ++k) {
      var field = inputs[a.fills[k].i];
      field.value = a.fills[k].v;
      field.dispatchEvent(new Event('input', { bubbles: true }));
      field.dispatchEvent(new Event('change', { bubbles: true }));
    }
    var clicked = false;
    if (a.submit >= 0) {
      inputs[a.submit].click();
      clicked = true;
    }
    return JSON.stringify({ ok: true, filled: a.fills.length, clicked: clicked });
  } catch (e) {
    return refused;
  }
})
)JS";

// Answers with a plain boolean, not with JSON text as the two scripts above do: true once the
// button was clicked, false when the page has no such element or the click threw.
const char* const kSubmitIpScript = R"JS(
(function () {
  'use strict';
  try {
    var button = document.getElementById('submitip');
    if (!button) return false;
    button.click();
    return true;
  } catch (e) {
    return false;
  }
})();
)JS";

// A port written in the address wins; otherwise the scheme's default stands in. An https address
// without a port therefore compares equal to the same one with port 443.
int PortOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : 80);
}

bool IsWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Malformed JSON and JSON that is not an object both give an empty object. Its "ok" then reads as
// false, so both readers below treat a broken answer like a script that reported failure.
QJsonObject ObjectOf(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
    return document.object();
}

}  // namespace

// The address is checked first, so it is the problem reported when several settings are missing.
// Account and password matter only with accountLogin; a value made of blanks counts as missing.
LoginSettingsProblem CheckLoginSettings(const QString& address, const QString& account,
                                        const QString& password, bool accountLogin) {
    if (address.trimmed().isEmpty()) return LoginSettingsProblem::NoAddress;
    if (accountLogin && (account.trimmed().isEmpty() || password.trimmed().isEmpty()))
        return LoginSettingsProblem::NoCredentials;
    return LoginSettingsProblem::None;
}

QString LoginSettingsMessage(LoginSettingsProblem problem) {
    switch (problem) {
        case LoginSettingsProblem::NoAddress:
            return QStringLiteral("必须先设置登录网址！");
        case LoginSettingsProblem::NoCredentials:
            return QStringLiteral("帐号登录,必须先设置登录帐号和登录密码！");
        case LoginSettingsProblem::None:
            break;
    }
    // No problem means an empty message.
    return {};
}

// QUrl::fromUserInput puts http before a bare host name. A site that then redirects to https falls
// under the upgrade in LoginOriginAccepts.
QUrl LoginAddressUrl(const QString& typed) {
    return QUrl::fromUserInput(typed.trimmed());
}

// The whole name must match, letter case aside: "UserID" is an account field, "user_id" is not a
// login field.
std::optional<LoginField> LoginFieldOfName(const QString& name) {
    const QString lower = name.toLower();
    for (const char* account : {"userid", "user", "username", "useruid"})
        if (lower == QLatin1String(account)) return LoginField::Account;
    for (const char* password : {"pass", "password", "passwd"})
        if (lower == QLatin1String(password)) return LoginField::Password;
    return std::nullopt;
}

LoginPlan PlanAccountLogin(const QVector<LoginInput>& inputs) {
    LoginPlan plan;
    int counted = 0;
    for (int i = 0; i < inputs.size(); ++i) {
        if (const auto field = LoginFieldOfName(inputs[i].name)) {
            plan.fills.append({i, *field});
            ++counted;
        }
        // The button counts only after two login fields, so a search button ahead of the form is
        // passed over. Inputs user, password, a checkbox and a submit button give fills 0 and 1
        // and submit 3; stopping there leaves later forms unfilled. Without such a button the
        // fields are still planned, but no click is.
        if (counted > 1 && inputs[i].type.toLower() == QLatin1String("submit")) {
            plan.submit = i;
            break;
        }
    }
    return plan;
}

bool SameWebOrigin(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid() || !IsWebScheme(a) || !IsWebScheme(b)) return false;
    if (a.scheme().toLower() != b.scheme().toLower()) return false;
    // The encoded form makes a host typed in Unicode equal to its ASCII spelling. Two empty hosts
    // would also be equal, hence the separate test.
    const QString hostA = a.host(QUrl::FullyEncoded).toLower();
    return !hostA.isEmpty() && hostA == b.host(QUrl::FullyEncoded).toLower() && PortOf(a) == PortOf(b);
}

// http on port 80 may become https on port 443 of the same host. http on port 8080 may not, and
// neither may https become http.
bool LoginOriginAccepts(const QUrl& loginAddress, const QUrl& pageAddress) {
    if (SameWebOrigin(loginAddress, pageAddress)) return true;
    // The upgrade: plain http on its default port, moved to https on its
    // default port of the same host. Nothing else is let through.
    const bool fromPlainDefault = loginAddress.isValid() &&
                                  loginAddress.scheme().toLower() == QLatin1String("http") &&
                                  PortOf(loginAddress) == 80;
    const bool toSecureDefault =
        pageAddress.scheme().toLower() == QLatin1String("https") && PortOf(pageAddress) == 443;
    if (!fromPlainDefault || !toSecureDefault) return false;
    QUrl upgraded = loginAddress;
    upgraded.setScheme(QStringLiteral("https"));
    // Removes a port typed explicitly. Without this, an address with ":80" would keep port 80
    // under https and never match the page's 443.
    upgraded.setPort(-1);
    return SameWebOrigin(upgraded, pageAddress);
}

// All three conditions are needed: the page was read, it is not inside a frame, and its address
// fits the login address. An empty page address is no web address and fails.
bool MayReceiveCredentials(const LoginPage& page, const QUrl& loginAddress) {
    return page.hasDocument && page.topLevel && LoginOriginAccepts(loginAddress, QUrl(page.url));
}

LoginPlan PlanLoginFor(const LoginPage& page, const QUrl& loginAddress) {
    if (!MayReceiveCredentials(page, loginAddress)) {
        LoginPlan refused;
        // Tells the two empty plans apart: refused is true when a page was read but may not
        // receive the credentials, and false when there was no page to judge.
        refused.refused = page.hasDocument;
        return refused;
    }
    return PlanAccountLogin(page.inputs);
}

const QString& LoginPageScript() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QString script = QString::fromUtf8(kPageScript);
    return script;
}

LoginPage LoginPageFromJson(const QByteArray& json) {
    LoginPage page;
    const QJsonObject root = ObjectOf(json);
    // Without "ok" the page is returned as constructed, and hasDocument is set only after this
    // test. A missing or wrongly typed "top" later reads as false, which makes
    // MayReceiveCredentials refuse.
    if (!root.value(QLatin1String("ok")).toBool()) return page;
    page.hasDocument = true;
    page.url = root.value(QLatin1String("url")).toString();
    page.topLevel = root.value(QLatin1String("top")).toBool();
    const QJsonArray inputs = root.value(QLatin1String("inputs")).toArray();
    page.inputs.reserve(inputs.size());
    for (const QJsonValue& value : inputs) {
        const QJsonObject input = value.toObject();
        // Every input is kept, in document order and including those without a name, because its
        // index here is the index the fill script uses.
        page.inputs.append(
            {input.value(QLatin1String("n")).toString(), input.value(QLatin1String("t")).toString()});
    }
    return page;
}

// The whole input list and the page's address travel with the values so that the script can
// compare them with the live document. If either has changed since the page was read, it answers
// ok: false before writing to any field.
QString LoginFillScript(const LoginPage& page, const LoginPlan& plan, const LoginCredentials& credentials) {
    QJsonArray inputs;
    for (const LoginInput& input : page.inputs)
        inputs.append(QJsonObject{{QStringLiteral("n"), input.name}, {QStringLiteral("t"), input.type}});
    QJsonArray fills;
    for (const LoginFill& fill : plan.fills) {
        const QString& value = fill.field == LoginField::Account ? credentials.account : credentials.password;
        fills.append(QJsonObject{{QStringLiteral("i"), fill.input}, {QStringLiteral("v"), value}});
    }
    const QJsonObject argument{{QStringLiteral("url"), page.url},
                               {QStringLiteral("inputs"), inputs},
                               {QStringLiteral("fills"), fills},
                               {QStringLiteral("submit"), plan.submit}};
    // A JSON object is a JavaScript expression: the values arrive as data,
    // never as code, whatever characters they hold.
    return QString::fromUtf8(kFillFunction).trimmed() + QLatin1Char('(') +
           QString::fromUtf8(QJsonDocument(argument).toJson(QJsonDocument::Compact)) + QStringLiteral(");");
}

LoginFillResult LoginFillResultFromJson(const QByteArray& json) {
    LoginFillResult result;
    const QJsonObject root = ObjectOf(json);
    // The fill script gives the same ok: false when it throws midway, so a false done does not
    // prove that no field was written.
    result.done = root.value(QLatin1String("ok")).toBool();
    if (!result.done) return result;
    result.filled = root.value(QLatin1String("filled")).toInt();
    result.clicked = root.value(QLatin1String("clicked")).toBool();
    return result;
}

const QString& SubmitIpScript() {
    static const QString script = QString::fromUtf8(kSubmitIpScript);
    return script;
}
