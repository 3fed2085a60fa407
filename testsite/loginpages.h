#pragma once
// The library's institution login pages, the ones the download window's login
// panel fills and submits. They sign in to the same members' session as the
// library's own sign-in form (articlepages.h), so a login here opens the
// members-only article.
//
// Routes:
//   /account/login               the account login: fields "UserName" and "PassWord", then a
//                                submit input (POST: UserName=reader, PassWord=quillmere)
//   /account/login-search-first  a search form with its own submit input above the same
//                                login form (the search goes to /account/search)
//   /account/login-submit-first  a login form whose only submit input stands before its fields
//   /account/ip                  the IP login: a form whose submit input has the id "submitip"
//                                (POST: signs in; the library trusts its own network)
//   /account/portal              opens /account/login in a pop-up window when it loads
//                                (/account/portal?blank=1 opens "about:blank" instead)
//   /account/moved/<port>        redirects to /account/login on 127.0.0.1:<port>, another origin
//   /account/framed/<port>       shows /account/login of 127.0.0.1:<port> in a frame
//   /members/<doi>.pdf           the members-only article's PDF; until signed in, the library
//                                answers with the account login page (200, text/html), as
//                                publishers do
//
// Every request, form posts included, is in the server's request record.
#include <QString>
#include <memory>

class HttpServer;

namespace articlepages {
class MemberSession;
}

namespace loginpages {

inline const char* const kUserField = "UserName";
inline const char* const kPasswordField = "PassWord";

QString MembersPdfPath(const QString& doi);  // "/members/<doi>.pdf"

// Registers the routes above; a login signs in to session.
void AddLoginPages(HttpServer& server, std::shared_ptr<const articlepages::MemberSession> session);

}  // namespace loginpages
