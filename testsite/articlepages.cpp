/*
 * Serves the reading pages, PDFs and sign-in of a test library whose articles come from
 * PublisherSite. AddArticlePages registers the handlers; each finds the article by its DOI, and
 * VariantOf and DownloadOf then decide from the DOI alone how page and download behave. The
 * handlers that check or set the sign-in share one MemberSession, whose token travels in a cookie
 * from the sign-in to the members-only page and PDF. PdfUrl tells a caller which address a page
 * should lead to, so it has to stay in step with the markup FrameHtml writes.
 */
#include "articlepages.h"

#include <QRandomGenerator>
#include <QUrlQuery>
#include <memory>

#include "httpserver.h"
#include "publishersite.h"

namespace articlepages {
namespace {

QString Escape(const QString& text) {
    return text.toHtmlEscaped();
}

// Doubles as the test for a known article: callers answer 404 when the title is empty. Result
// pages count from 1 and are searched before the book chapters, so the first match supplies the
// title.
QString TitleOf(const QString& doi) {
    for (int page = 1; page <= PublisherSite::ResultPageCount(); ++page)
        for (const auto& citation : PublisherSite::ResultPage(page))
            if (citation.doi == doi) return citation.title;
    for (const auto& chapter : PublisherSite::BookChapters())
        if (chapter.doi == doi) return chapter.title;
    return {};
}

// The title is escaped here, but the body goes in as it is, so callers must escape any text they
// put into it. Both values are filled in by one arg() call, which leaves a "%2" inside a title
// alone. The "100%" in the styles is no placeholder because no digit follows it.
QByteArray Html(const QString& title, const QString& body) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "<style>body{font-family:\"Noto Sans CJK SC\",sans-serif;margin:0}"
               "header{background:#1a3a5c;color:#fff;padding:10px 24px}header a{color:#fff}"
               "main{padding:8px 24px}iframe,embed{width:100%;height:80vh;border:1px solid #ccc}</style>"
               "</head><body><header><a href=\"/\">Quillmere Test Library</a> · "
               "<a href=\"/login\">登录</a></header><main>%2</main></body></html>\n")
        .arg(Escape(title), body)
        .toUtf8();
}

QString HostBase(const HttpRequest& request) {
    return QStringLiteral("http://") + QString::fromLatin1(request.Header("Host"));
}

QString PdfPath(const QString& doi) {
    return QStringLiteral("/pdfdirect/") + doi + QStringLiteral(".pdf");
}

// Writes the viewer markup for one variant. PdfUrl must name the same PDF for each, so change the
// two together.
QString FrameHtml(FrameVariant variant, const QString& base, const QString& doi) {
    const QString pdf = base + PdfPath(doi);
    switch (variant) {
        case FrameVariant::Plain:
        // MembersOnly gets the plain frame because ReadingPage has already turned away requests
        // without a session.
        case FrameVariant::MembersOnly:
            return QStringLiteral(
                       "<iframe id=\"pdfDocument\" src=\"%1\" width=\"100%\" height=\"100%\"></iframe>")
                .arg(pdf);
        case FrameVariant::AmpersandEntity:
            // In HTML a "&" inside an attribute is written "&amp;". A reader has to decode it to
            // arrive at the address PdfUrl gives, "?download=true&origin=search".
            return QStringLiteral(
                       "<iframe id=\"pdfDocument\" src=\"%1?download=true&amp;origin=search\" "
                       "width=\"100%\"></iframe>")
                .arg(pdf);
        case FrameVariant::CapitalTag:
            return QStringLiteral("<IFRAME ID=\"PDFDOCUMENT\" SRC=\"%1\" WIDTH=\"100%\"></IFRAME>").arg(pdf);
        case FrameVariant::LaterSrc:
            return QStringLiteral(
                       "<iframe id=\"pdfDocument\" title=\"viewer\"></iframe>"
                       "<p>如果阅读器没有显示，请直接打开 PDF：</p><embed type=\"application/pdf\" "
                       "src=\"%1\">")
                .arg(pdf);
        case FrameVariant::Relative:
            // The one variant that ignores base: the address starts at "/" and the reader must
            // resolve it against the page's own address.
            return QStringLiteral("<iframe id=\"pdfDocument\" src=\"%1\"></iframe>").arg(PdfPath(doi));
        case FrameVariant::NoFrame:
            break;
    }
    return QStringLiteral("<p>本文的全文暂不可用。</p>");
}

HttpResponse ReadingPage(const HttpRequest& request, const QString& doi, const MemberSession& session) {
    const QString title = TitleOf(doi);
    if (title.isEmpty()) return HttpResponse::Status(404, "Not Found", "<html>no such article</html>");
    const FrameVariant variant = VariantOf(doi);
    // Checked before any frame is built, so a visitor who is not signed in gets the title and a
    // sign-in link but no PDF address.
    if (variant == FrameVariant::MembersOnly && !session.SignedIn(request)) {
        return HttpResponse::Text(Html(
            title, QStringLiteral("<h1>%1</h1><p>本文仅供会员阅读。请先<a href=\"/login\">登录</a>。</p>")
                       .arg(Escape(title))));
    }
    const QString body =
        QStringLiteral("<h1>%1</h1><p class=\"meta\">DOI: %2</p><div class=\"viewer\">%3</div>")
            .arg(Escape(title), Escape(doi), FrameHtml(variant, HostBase(request), doi));
    return HttpResponse::Text(Html(title, body));
}

// The message is inserted as markup, so it must already be valid HTML; an empty string leaves the
// place above the form blank.
QString LoginForm(const QString& message) {
    return QStringLiteral(
               "<h1>会员登录</h1>%1"
               "<form id=\"login\" method=\"post\" action=\"/login\">"
               "<p><label>用户名 <input name=\"user\" autocomplete=\"username\"></label></p>"
               "<p><label>密码 <input name=\"password\" type=\"password\" "
               "autocomplete=\"current-password\"></label></p>"
               "<p><button type=\"submit\" id=\"signin\">登录</button></p></form>"
               "<p class=\"meta\">测试账号：%2 / %3</p>")
        .arg(message, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
}

// Makes text fit for a PDF string in parentheses. Anything outside printable ASCII turns into "?",
// and parentheses and backslashes get a backslash in front, since they would otherwise end or
// alter the string: "a(b)" becomes "a\(b\)".
QByteArray PdfEscaped(const QString& line) {
    QByteArray text;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7E) {
            text += '?';
        } else {
            if (u == '(' || u == ')' || u == '\\') text += '\\';
            text += char(u);
        }
    }
    return text;
}

}  // namespace

// Plus signs must turn into blanks before the percent-decoding, or an encoded plus would be lost
// too: "user=a+b%2Bc" gives "a b+c" for "user". A field that is not in the body gives an empty
// string.
QString FormValue(const QByteArray& body, const QString& name) {
    QByteArray plus = body;
    plus.replace('+', ' ');
    const QUrlQuery query(QString::fromUtf8(plus));
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// Two random 64-bit numbers in base 36, so the token holds only digits and lowercase letters and
// needs no quoting in a cookie. It is set once and stays the same for the life of the object.
MemberSession::MemberSession()
    : m_token(QByteArray::number(QRandomGenerator::system()->generate64(), 36) +
              QByteArray::number(QRandomGenerator::system()->generate64(), 36)) {}

// A Cookie header lists its pairs as "a=1; b=2", so each piece is trimmed of the blank after the
// semicolon. The whole pair must match, name and token; an empty header matches nothing.
bool MemberSession::SignedIn(const HttpRequest& request) const {
    const QList<QByteArray> pairs = request.Header("Cookie").split(';');
    for (const QByteArray& pair : pairs)
        if (pair.trimmed() == QByteArray(kSessionCookie) + '=' + m_token) return true;
    return false;
}

QByteArray MemberSession::SignInCookie() const {
    return QByteArray(kSessionCookie) + '=' + m_token + "; Path=/; HttpOnly";
}

// DOIs not listed here, unknown ones included, count as Plain. Callers that need an existing
// article check TitleOf first.
FrameVariant VariantOf(const QString& doi) {
    if (doi == QLatin1String("10.9999/qm.1.2") || doi == QLatin1String("10.9999/qm.3.1"))
        return FrameVariant::AmpersandEntity;
    if (doi == QLatin1String("10.9999/qm.1.3")) return FrameVariant::CapitalTag;
    if (doi == QLatin1String("10.9999/qm.1.4")) return FrameVariant::LaterSrc;
    if (doi == QLatin1String("10.9999/qm.1.5") || doi == QLatin1String("10.9999/qmbook.ch2"))
        return FrameVariant::Relative;
    if (doi == QLatin1String("10.9999/qm.2.5")) return FrameVariant::NoFrame;
    if (doi == MembersOnlyDoi()) return FrameVariant::MembersOnly;
    return FrameVariant::Plain;
}

QString MembersOnlyDoi() {
    return QStringLiteral("10.9999/qm.2.10");
}

// The three DOIs singled out here are Plain in VariantOf, so their reading pages look ordinary and
// only the download differs.
DownloadBehaviour DownloadOf(const QString& doi) {
    // A harvested article, so that the whole road meets the size limit.
    if (doi == QLatin1String("10.9999/qm.3.4")) return DownloadBehaviour::TooLarge;
    if (doi == QLatin1String("10.9999/qm.2.9")) return DownloadBehaviour::WebPage;
    if (doi == QLatin1String("10.9999/qm.3.3")) return DownloadBehaviour::Missing;
    return DownloadBehaviour::Pdf;
}

// Entries without a PDF link are left out, and a DOI listed more than once keeps its first
// position. AddArticlePages registers two fixed routes for each DOI returned.
QStringList ArticleDois() {
    QStringList dois;
    for (int page = 1; page <= PublisherSite::ResultPageCount(); ++page)
        for (const auto& citation : PublisherSite::ResultPage(page))
            if (!citation.pdfHref.isEmpty() && !dois.contains(citation.doi)) dois.append(citation.doi);
    for (const auto& chapter : PublisherSite::BookChapters())
        if (!chapter.pdfHref.isEmpty() && !dois.contains(chapter.doi)) dois.append(chapter.doi);
    return dois;
}

QString ReadingPagePath(const QString& doi) {
    return QStringLiteral("/doi/") + doi + QStringLiteral("/pdf");
}

// For AmpersandEntity this is the decoded address, with a bare "&". MembersOnly falls under the
// default: its address is known, though fetching it takes the session cookie.
QString PdfUrl(const QString& baseUrl, const QString& doi) {
    switch (VariantOf(doi)) {
        case FrameVariant::NoFrame:
            return {};
        case FrameVariant::AmpersandEntity:
            return baseUrl + PdfPath(doi) + QStringLiteral("?download=true&origin=search");
        default:
            return baseUrl + PdfPath(doi);
    }
}

// Builds the file front to back and notes where each object starts, because the cross-reference
// table at the end needs exact byte offsets. Object n is objects[n - 1], and references such as "2
// 0 R" rely on that order.
QByteArray MakePdf(const QString& line) {
    const QByteArray content = "BT /F1 14 Tf 72 770 Td (" + PdfEscaped(line) + ") Tj ET\n";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // The second line is a comment with bytes above 127, the customary sign that the file is
    // binary. The two lines take 9 and 6 bytes, so object 1 starts at offset 15.
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table counts one entry more than there are objects, as entry 0 is the head of the free
    // list: five objects give "0 6".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes long: ten digits, padded with zeros, and the ten bytes
    // that follow, including the blank before the line break. Offset 15 becomes "0000000015 00000
    // n ".
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

std::shared_ptr<const MemberSession> AddArticlePages(HttpServer& server) {
    // The handlers hold shared pointers to the session, so it lives as long as any of them does,
    // even if the caller drops the returned one.
    auto session = std::make_shared<const MemberSession>();

    for (const QString& doi : ArticleDois()) {
        // The DOI is captured by value, since the list it comes from is gone when requests arrive.
        const auto page = [doi, session](const HttpRequest& request) {
            return ReadingPage(request, doi, *session);
        };
        server.Route(ReadingPagePath(doi), page);
        server.Route(QStringLiteral("/doi/") + doi + QStringLiteral("/epdf"), page);
    }
    server.Route(QStringLiteral("/doi/pdf/"), [session](const HttpRequest& request) {
        // Whatever follows "/doi/pdf/" is taken as the DOI, slash included; ReadingPage answers
        // 404 if no article has it.
        return ReadingPage(request, request.path.mid(int(QStringLiteral("/doi/pdf/").size())), *session);
    });

    server.Route(QStringLiteral("/pdfdirect/"), [session](const HttpRequest& request) {
        QString doi = request.path.mid(int(QStringLiteral("/pdfdirect/").size()));
        // The suffix is tested first, so that exactly four characters can be cut:
        // "10.9999/qm.1.2.pdf" is looked up as "10.9999/qm.1.2". Later checks rely on the DOI
        // being known and free of ".pdf".
        if (!doi.endsWith(QLatin1String(".pdf")) || TitleOf(doi.chopped(4)).isEmpty())
            return HttpResponse::Status(404, "Not Found", "<html>no such file</html>");
        doi.chop(4);
        if (VariantOf(doi) == FrameVariant::NoFrame)
            return HttpResponse::Status(404, "Not Found", "<html>no full text</html>");
        // Comes before the download behaviour is looked at, so without the cookie the answer is
        // 403 with the sign-in form in place of the PDF.
        if (VariantOf(doi) == FrameVariant::MembersOnly && !session->SignedIn(request))
            return HttpResponse::Status(403, "Forbidden",
                                        Html(QStringLiteral("会员登录"), LoginForm(QString())));
        switch (DownloadOf(doi)) {
            case DownloadBehaviour::WebPage:
                // The content type claims a PDF while the body is a web page, so a client can tell
                // only by looking at the bytes.
                return HttpResponse::Text(
                    Html(QStringLiteral("机构访问"),
                         QStringLiteral("<h1>请先登录</h1><p>您的机构无权访问此文章的全文。</p>")),
                    "application/pdf");
            case DownloadBehaviour::TooLarge: {
                QByteArray pdf = MakePdf(QStringLiteral("Quillmere test library - doi:") + doi);
                // Line breaks after the PDF's end marker bring the body to exactly kTooLargeBytes,
                // 11534336 bytes, against 10485760 for 10 MB. The beginning remains a real PDF, so
                // size is all that sets it apart.
                pdf.append(QByteArray(int(kTooLargeBytes - pdf.size()), '\n'));
                return HttpResponse::Text(pdf, "application/pdf");
            }
            case DownloadBehaviour::Missing:
                return HttpResponse::Status(404, "Not Found", "<html><body>no such file</body></html>");
            case DownloadBehaviour::Pdf:
                break;
        }
        return HttpResponse::Text(MakePdf(QStringLiteral("Quillmere test library - doi:") + doi),
                                  "application/pdf");
    });

    server.Route(QStringLiteral("/login"), [session](const HttpRequest& request) {
        // Any method but POST gets the empty form.
        if (request.method != "POST")
            return HttpResponse::Text(Html(QStringLiteral("会员登录"), LoginForm(QString())));
        // Both fields must match exactly, including case. A failed attempt shows the form again
        // with an error and sets no cookie.
        if (FormValue(request.body, QStringLiteral("user")) != QLatin1String(kUser) ||
            FormValue(request.body, QStringLiteral("password")) != QLatin1String(kPassword)) {
            return HttpResponse::Text(
                Html(QStringLiteral("会员登录"),
                     LoginForm(QStringLiteral("<p class=\"error\">用户名或密码错误。</p>"))));
        }
        HttpResponse response =
            HttpResponse::Text(Html(QStringLiteral("登录成功"),
                                    QStringLiteral("<h1>登录成功</h1><p><a href=\"%1\">阅读会员文章</a></p>")
                                        .arg(ReadingPagePath(MembersOnlyDoi()))));
        response.Header("Set-Cookie", session->SignInCookie());
        return response;
    });
    server.Route(QStringLiteral("/logout"), [](const HttpRequest&) {
        HttpResponse response =
            HttpResponse::Text(Html(QStringLiteral("已退出"), QStringLiteral("<h1>已退出</h1>")));
        // Max-Age=0 makes the browser discard the cookie. Name and path must equal those in
        // SignInCookie, or the browser would treat it as a different cookie and keep the first.
        response.Header("Set-Cookie", QByteArray(kSessionCookie) + "=; Path=/; Max-Age=0");
        return response;
    });
    return session;
}

}  // namespace articlepages
