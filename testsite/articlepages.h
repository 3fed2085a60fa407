#pragma once
// The article side of the test library: the reading page of every article the
// result pages list (the address its PDF link leads to, with "/epdf" read as
// "/pdf"), holding the PDF viewer frame <iframe id="pdfDocument" src="...">,
// the PDFs behind the frames, and a members-only article behind a small
// sign-in form.
//
// Routes:
//   /doi/<doi>/pdf, /doi/<doi>/epdf, /doi/pdf/<doi>   the reading page of <doi>
//   /pdfdirect/<doi>.pdf                              the article's PDF
//   /login                                            the sign-in form (GET) and sign-in (POST:
//                                                     user=reader, password=quillmere)
//   /logout                                           ends the session
//
// The reading pages differ on purpose (FrameVariant); the members-only
// article's page and PDF need the session cookie the sign-in sets. A few PDFs
// misbehave the way publishers' downloads do (DownloadBehaviour).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class HttpServer;
struct HttpRequest;

namespace articlepages {

enum class FrameVariant {
    Plain,            // <iframe id="pdfDocument" src="http://host/pdfdirect/<doi>.pdf">
    AmpersandEntity,  // the address holds a query written with &amp;
    CapitalTag,       // <IFRAME ID="PDFDOCUMENT" SRC="...">
    LaterSrc,         // the frame has no src; the next element's src= is the PDF
    Relative,         // src="/pdfdirect/<doi>.pdf", relative to the site
    NoFrame,          // the page has no viewer frame at all
    MembersOnly,      // Plain once signed in; a sign-in page without a frame before
};

// What /pdfdirect/<doi>.pdf answers.
enum class DownloadBehaviour {
    Pdf,       // the article's PDF (MakePdf)
    WebPage,   // a web page ("please sign in"), declared as application/pdf
    TooLarge,  // a PDF of kTooLargeBytes, above the default size limit of 10 MB
    Missing,   // 404 with a small web page
};
inline constexpr qint64 kTooLargeBytes = 11 * 1024 * 1024;
DownloadBehaviour DownloadOf(const QString& doi);

inline const char* const kSessionCookie = "qm_session";
inline const char* const kUser = "reader";
inline const char* const kPassword = "quillmere";

FrameVariant VariantOf(const QString& doi);
// Every article with a reading page, in the order of the result pages and then
// the handbook's chapters.
QStringList ArticleDois();
QString MembersOnlyDoi();

QString ReadingPagePath(const QString& doi);  // "/doi/<doi>/pdf"
// The PDF address the reading page of <doi> leads to once its frame is read,
// on the site at baseUrl ("http://127.0.0.1:PORT"); "" when there is no frame.
QString PdfUrl(const QString& baseUrl, const QString& doi);

// A small, valid one-page PDF that shows the line of text (ASCII).
QByteArray MakePdf(const QString& line);

// A field of a form body (application/x-www-form-urlencoded: "+" stands for
// a blank, the rest is percent-encoded).
QString FormValue(const QByteArray& body, const QString& name);

// The members' session of one library: a random token that the sign-in sets
// as the cookie kSessionCookie.
class MemberSession {
public:
    MemberSession();
    bool SignedIn(const HttpRequest& request) const;
    // The Set-Cookie value of a successful sign-in.
    QByteArray SignInCookie() const;

private:
    QByteArray m_token;
};

// Registers the routes above on the server. Returns the members' session, so
// that other sign-in pages of the same library can sign in to it.
std::shared_ptr<const MemberSession> AddArticlePages(HttpServer& server);

}  // namespace articlepages
