/*
 * Serves sign-in pages in several shapes, and one PDF that only a signed-in client receives.
 * AddLoginPages registers the handlers, and those that sign in or check access share one
 * MemberSession through a shared_ptr, so the session lives as long as the routes do. A successful
 * login answers with the session's cookie, and the PDF route later asks the same session whether
 * the request is signed in. The small builders at the top assemble the HTML, so the form variants
 * share their fields and differ only in what surrounds them.
 */
#include "loginpages.h"

#include "articlepages.h"
#include "httpserver.h"

namespace loginpages {
namespace {

using articlepages::MemberSession;

// Escapes the title only: body and script go in as markup. The three texts are passed in one arg
// call, so a percent sign inside one is not taken for a place marker.
QByteArray Page(const QString& title, const QString& body, const QString& script = QString()) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "<style>body{font-family:\"Noto Sans CJK SC\",sans-serif;margin:0;background:#f4f6f8}"
               "header{background:#2b4c6f;color:#fff;padding:10px 24px}main{padding:12px 24px}"
               "form{background:#fff;border:1px solid #ccd;padding:10px 16px;max-width:460px;margin:8px 0}"
               "label{display:inline-block;width:5em}.meta{color:#777;font-size:12px}</style>%3</head>"
               "<body><header>Quillmere Test Library · 机构登录</header><main>%2</main></body></html>\n")
        .arg(title.toHtmlEscaped(), body, script)
        .toUtf8();
}

// Field names come from the same constants that AccountLogin reads, so the form and its check
// cannot drift apart.
QString AccountFields() {
    return QStringLiteral(
               "<p><label>用户名</label><input type=\"text\" name=\"%1\"></p>"
               "<p><label>密码</label><input type=\"password\" name=\"%2\"></p>")
        .arg(QString::fromLatin1(kUserField), QString::fromLatin1(kPasswordField));
}

QString Hint() {
    return QStringLiteral("<p class=\"meta\">测试账号：%1 / %2</p>")
        .arg(QString::fromLatin1(articlepages::kUser), QString::fromLatin1(articlepages::kPassword));
}

// The message is markup placed between the heading and the form, and is empty on the first visit.
QString AccountForm(const QString& message = QString()) {
    return QStringLiteral(
               "<h1>帐号登录</h1>%1<form id=\"account\" method=\"post\" action=\"/account/login\">%2"
               "<p><input type=\"submit\" value=\"登录\"></p></form>%3")
        .arg(message, AccountFields(), Hint());
}

HttpResponse AccountLogin(const HttpRequest& request, const MemberSession& session) {
    // Anything but POST just shows the form.
    if (request.method != "POST") return HttpResponse::Text(Page(QStringLiteral("机构登录"), AccountForm()));
    if (articlepages::FormValue(request.body, QString::fromLatin1(kUserField)) !=
            QLatin1String(articlepages::kUser) ||
        articlepages::FormValue(request.body, QString::fromLatin1(kPasswordField)) !=
            QLatin1String(articlepages::kPassword)) {
        // A failed login is again a 200 page with the form, and no cookie is set. A client must
        // look at the content to notice the failure.
        return HttpResponse::Text(
            Page(QStringLiteral("机构登录"),
                 AccountForm(QStringLiteral("<p class=\"error\">用户名或密码错误。</p>"))));
    }
    HttpResponse response =
        HttpResponse::Text(Page(QStringLiteral("登录成功"), QStringLiteral("<h1>登录成功</h1>")));
    // This header is what signs the client in: later requests are recognised by the cookie.
    response.Header("Set-Cookie", session.SignInCookie());
    return response;
}

// A port number of the loopback interface, or 0.
quint16 PortAfter(const QString& path, const QString& prefix) {
    bool ok = false;
    // "/account/moved/8765" gives 8765, while an empty rest, "abc", "0" and "70000" all give 0.
    const uint port = path.mid(prefix.size()).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : 0;
}

// The same host with another port is a different origin to a browser.
QString LoopbackLogin(quint16 port) {
    return QStringLiteral("http://127.0.0.1:%1/account/login").arg(port);
}

}  // namespace

QString MembersPdfPath(const QString& doi) {
    return QStringLiteral("/members/") + doi + QStringLiteral(".pdf");
}

// Call it once per server before requests arrive. The handlers hold the session by shared_ptr, so
// the caller may drop its own copy.
void AddLoginPages(HttpServer& server, std::shared_ptr<const MemberSession> session) {
    server.Route(QStringLiteral("/account/login"),
                 [session](const HttpRequest& request) { return AccountLogin(request, *session); });

    // Two forms on one page, with the search form's submit input first: taking the first submit
    // input found would search instead of logging in.
    server.Route(QStringLiteral("/account/login-search-first"), [](const HttpRequest&) {
        return HttpResponse::Text(Page(
            QStringLiteral("机构登录"),
            QStringLiteral("<form id=\"search\" action=\"/account/search\"><input type=\"text\" name=\"q\">"
                           "<input type=\"submit\" value=\"检索\"></form>") +
                AccountForm()));
    });
    server.Route(QStringLiteral("/account/search"), [](const HttpRequest&) {
        return HttpResponse::Text(Page(QStringLiteral("检索结果"), QStringLiteral("<h1>检索结果</h1>")));
    });
    // The submit input precedes the fields inside the form, so looking for one after the password
    // field finds nothing.
    server.Route(QStringLiteral("/account/login-submit-first"), [](const HttpRequest&) {
        return HttpResponse::Text(Page(QStringLiteral("机构登录"),
                                       QStringLiteral("<h1>帐号登录</h1><form method=\"post\" "
                                                      "action=\"/account/login\"><p><input type=\"submit\" "
                                                      "value=\"登录\"></p>%1</form>%2")
                                           .arg(AccountFields(), Hint())));
    });

    // GET shows the button and POST signs in without looking at any field.
    server.Route(QStringLiteral("/account/ip"), [session](const HttpRequest& request) {
        if (request.method != "POST") {
            return HttpResponse::Text(
                Page(QStringLiteral("IP登录"),
                     QStringLiteral("<h1>IP登录</h1><p>本机构网络内的计算机可以直接登录。</p>"
                                    "<form method=\"post\" action=\"/account/ip\">"
                                    "<input type=\"submit\" id=\"submitip\" value=\"IP登录\"></form>")));
        }
        HttpResponse response =
            HttpResponse::Text(Page(QStringLiteral("登录成功"), QStringLiteral("<h1>IP登录成功</h1>")));
        response.Header("Set-Cookie", session->SignInCookie());
        return response;
    });

    server.Route(QStringLiteral("/account/portal"), [](const HttpRequest& request) {
        // The presence of "blank" counts, not its value. The target is one of two fixed strings,
        // so it can stand in the script unescaped.
        const QString target = request.query.hasQueryItem(QStringLiteral("blank"))
                                   ? QStringLiteral("about:blank")
                                   : QStringLiteral("/account/login");
        return HttpResponse::Text(
            Page(QStringLiteral("登录入口"), QStringLiteral("<h1>登录入口</h1>"),
                 QStringLiteral("<script>window.addEventListener('load', function () {"
                                " window.open('%1', 'login', 'width=480,height=360'); });"
                                "</script>")
                     .arg(target)));
    });

    // The trailing slash makes this a prefix route, and the rest of the path is the port.
    server.Route(QStringLiteral("/account/moved/"), [](const HttpRequest& request) {
        const quint16 port = PortAfter(request.path, QStringLiteral("/account/moved/"));
        if (!port) return HttpResponse::Status(404, "Not Found", "no such port");
        return HttpResponse::Redirect(LoopbackLogin(port).toUtf8());
    });
    // The login form sits in a document of another origin, so scripts of the outer page cannot
    // reach its fields.
    server.Route(QStringLiteral("/account/framed/"), [](const HttpRequest& request) {
        const quint16 port = PortAfter(request.path, QStringLiteral("/account/framed/"));
        if (!port) return HttpResponse::Status(404, "Not Found", "no such port");
        return HttpResponse::Text(
            Page(QStringLiteral("机构登录"),
                 QStringLiteral("<h1>机构登录</h1><iframe src=\"%1\" width=\"520\" height=\"300\"></iframe>")
                     .arg(LoopbackLogin(port))));
    });

    server.Route(QStringLiteral("/members/"), [session](const HttpRequest& request) {
        // The path is checked before the session, so a wrong DOI gives 404 whether or not the
        // client is signed in.
        if (request.path != MembersPdfPath(articlepages::MembersOnlyDoi()))
            return HttpResponse::Status(404, "Not Found", "<html>no such file</html>");
        // The status is 200 here as well, so only the content type tells this login page from the
        // PDF.
        if (!session->SignedIn(request))
            return HttpResponse::Text(Page(QStringLiteral("机构登录"), AccountForm()));
        return HttpResponse::Text(articlepages::MakePdf(QStringLiteral("Quillmere test library - doi:") +
                                                        articlepages::MembersOnlyDoi()),
                                  "application/pdf");
    });
}

}  // namespace loginpages
