/*
 * Builds the HTML of a small make-believe library and registers it as routes on one HttpServer.
 * The fixed citation lists of ResultPage and BookChapters feed both the listing pages and the
 * landing pages, so a DOI from these lists leads to a page made from the same record. Entry makes
 * the records, CitationBlock and ResultsBody turn them into markup, and Page wraps the result in a
 * common shell. The constructor registers the routes before Start can open the port. Further
 * routes imitate awkward browser behaviour and malformed pages.
 */
#include "publishersite.h"

#include <QUrl>

#include "articlepages.h"
#include "loginpages.h"

namespace {

using Citation = PublisherSite::Citation;
using Access = PublisherSite::Access;

// These are whole class attributes, and CitationBlock compares against kBook exactly, so an added
// class makes a different kind.
const QString kArticle = QStringLiteral("citation article");
const QString kBook = QStringLiteral("citation book");

// Makes one record. An empty pdfText stands for an entry without a PDF, and CitationBlock then
// leaves out its whole link row.
Citation Entry(const QString& blockClass, const QString& title, const QString& doi, const QString& pdfText,
               Access access, const QString& pdfHref = QString()) {
    Citation citation;
    citation.blockClass = blockClass;
    citation.title = title;
    citation.doi = doi;
    citation.pdfText = pdfText;
    // Without an explicit address the link is derived from the DOI: "10.9999/qm.1.1" becomes
    // "/doi/10.9999/qm.1.1/epdf". With neither text nor address it stays empty.
    citation.pdfHref =
        pdfHref.isEmpty() && !pdfText.isEmpty() ? QStringLiteral("/doi/%1/epdf").arg(doi) : pdfHref;
    citation.access = access;
    return citation;
}

// Well over 300 characters, so more than the 255 bytes that common file systems allow for one
// name.
QString LongTitle() {
    return QStringLiteral(
        "A longitudinal, multi-centre, randomised and double-blind study of the effects of dietary "
        "nitrate supplementation on endurance performance, muscle oxygenation, blood pressure and "
        "cognitive function in healthy adults aged 18 to 65 years living at high altitude: design, "
        "statistical analysis plan, baseline characteristics of the 2,418 participants and the first "
        "results of the twelve-month follow-up in three countries");
}

// Also turns double quotes into entities, so the result fits inside a quoted attribute as well as
// in text.
QString Escape(const QString& text) {
    return text.toHtmlEscaped();
}

// "protein structure" becomes "protein%20structure" and "&" becomes "%26", so the query stays one
// value in a link. The result is full of percent signs, so it must go into a template last, or
// together with the final arguments, or "%20" would pass for a place marker.
QString EncodedQuery(const QString& query) {
    return QString::fromUtf8(QUrl::toPercentEncoding(query));
}

const char* const kStyle = R"CSS(
body { font-family: "Noto Sans CJK SC", "Noto Sans", sans-serif; margin: 0; color: #222; background: #fafafa; }
header { background: #1a3a5c; color: white; padding: 10px 24px; }
header a { color: white; text-decoration: none; font-weight: bold; font-size: 20px; }
header form { display: inline; margin-left: 24px; }
main { padding: 8px 24px; max-width: 1100px; }
#searchResultsList { list-style: none; padding: 0; }
#searchResultsList > li { background: white; border: 1px solid #ddd; margin: 8px 0; padding: 8px 12px; }
.publication_title { font-size: 16px; color: #1a3a5c; font-weight: bold; }
.meta { color: #777; font-size: 12px; }
.links a { margin-right: 14px; font-size: 13px; }
.access { font-size: 12px; color: #b05a00; margin-top: 4px; }
.paginationFilter ul { list-style: none; padding: 0; }
.paginationFilter li { display: inline-block; margin-right: 6px; }
.paginationFilter li.selected { font-weight: bold; }
.bad { color: #999; }
)CSS";

// Free and licensed entries show this same icon, so only the class, title and wording of the
// surrounding span tell them apart.
const char* const kOpenPadlock =
    R"(<svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">)"
    R"(<path d="M5 8V5a3.5 3.5 0 0 1 7 0" fill="none" stroke="#f68212" stroke-width="2"/>)"
    R"(<rect x="2" y="8" width="10" height="7.5" rx="1.5" fill="#f68212"/></svg>)";

// Only the title is escaped here: callers must escape what they put into body and head. The single
// arg call replaces all four markers in one pass, so percent signs in encoded links survive.
// Scripts passed as head run before the body is parsed.
QString Page(const QString& title, const QString& body, const QString& head = QString()) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "<style>%2</style>%3</head><body>"
               "<header><a href=\"/\">Quillmere Test Library</a>"
               "<form action=\"/search\"><input name=\"query\" placeholder=\"检索…\"> "
               "<button type=\"submit\">Search</button></form></header>"
               "<main>%4</main></body></html>\n")
        .arg(Escape(title), QString::fromUtf8(kStyle), head, body);
}

// The encoding has to match the charset that Page declares.
QByteArray Html(const QString& page) {
    return page.toUtf8();
}

// Returns the access line of an entry, or an empty string for NoBlock, so that some entries have
// no such element at all rather than an empty one.
QString AccessBlock(Access access) {
    switch (access) {
        case Access::Free:
            return QStringLiteral(
                       "<div class=\"access\"><span class=\"freeAccess\" title=\"Free Access\">%1 Free "
                       "Access</span></div>")
                .arg(QString::fromUtf8(kOpenPadlock));
        case Access::Licensed:
            return QStringLiteral(
                       "<div class=\"access\"><span class=\"licensedContent\" title=\"Full access\">%1 "
                       "Full Access</span></div>")
                .arg(QString::fromUtf8(kOpenPadlock));
        case Access::None:
            return QStringLiteral(
                "<div class=\"access\"><span class=\"noAccess\">Access by subscription</span></div>");
        // There is no default label, so a compiler can warn when a new Access value is not handled
        // here.
        case Access::NoBlock:
            break;
    }
    return {};
}

// Renders one list item. The number is the position on its page, counted from 1, not a position in
// the whole result.
QString CitationBlock(const Citation& citation, int number) {
    QString links;
    // Without a PDF label the abstract, full text and reference links go too, which leaves only
    // the title link.
    if (!citation.pdfText.isEmpty()) {
        links = QStringLiteral(
                    "<div class=\"links\"><a href=\"/doi/abs/%1\">Abstract</a>"
                    "<a href=\"/doi/full/%1\">Full text</a>"
                    "<a href=\"%2\" title=\"ePDF\">%3</a>"
                    "<a href=\"/doi/%1/references\">References</a></div>")
                    .arg(Escape(citation.doi), Escape(citation.pdfHref), Escape(citation.pdfText));
    }
    // Anything that is not exactly kBook is labelled an article, including the entry with the
    // extra class.
    const QString kind =
        citation.blockClass == kBook ? QStringLiteral("Chapter") : QStringLiteral("Research Article");
    // The access block is the seventh part and stands after the citation's div, inside the same
    // list item. A reader pairing the two has to go through the item, not look inside the
    // citation.
    return QStringLiteral(
               "<li class=\"search__item\"><div class=\"%1\">"
               "<div class=\"meta\"><span class=\"type\">%2</span> · No. %3</div>"
               "<a class=\"publication_title\" href=\"/doi/%4\">%5</a>"
               "<div class=\"authors\">Q. Author, L. Researcher</div>%6</div>%7</li>\n")
        .arg(Escape(citation.blockClass), kind, QString::number(number), Escape(citation.doi),
             Escape(citation.title), links, AccessBlock(citation.access));
}

// Builds the page links. The current page is plain text in a "selected" item, and the previous and
// next links appear only where such a page exists: page 1 of 3 has no previous link, and page 1 of
// 1 has neither.
QString Pagination(int page, int pageCount, const QString& query) {
    const QString q = EncodedQuery(query);
    QString items;
    // The page number goes in first and the encoded query second, because a "%20" in the query
    // would otherwise be taken for a marker when the number is filled in.
    if (page > 1)
        items +=
            QStringLiteral(
                "<li><a class=\"previous\" title=\"Previous\" href=\"/page/%1?query=%2\">‹ 上一页</a></li>")
                .arg(page - 1)
                .arg(q);
    for (int n = 1; n <= pageCount; ++n) {
        if (n == page)
            items += QStringLiteral("<li class=\"selected\"><span>%1</span></li>").arg(n);
        else
            items += QStringLiteral("<li><a href=\"/page/%1?query=%2\">%1</a></li>").arg(n).arg(q);
    }
    if (page < pageCount)
        items += QStringLiteral(
                     "<li><a class=\"next\" title=\"Next\" href=\"/page/%1?query=%2\">下一页 ›</a></li>")
                     .arg(page + 1)
                     .arg(q);
    return QStringLiteral("<div class=\"paginationFilter\"><ul class=\"pagination\">%1</ul></div>")
        .arg(items);
}

// The query appears in two forms: HTML-escaped in the heading here, and percent-encoded in the
// links that Pagination makes.
QString ResultsBody(const QVector<Citation>& citations, int page, int pageCount, const QString& query) {
    QString list;
    int number = 0;
    for (const Citation& citation : citations) list += CitationBlock(citation, ++number);
    // The list and the pagination are filled in by one last call, because both can contain percent
    // signs that a further call would try to replace.
    return QStringLiteral(
               "<h1>检索结果：“%1”</h1><p class=\"meta\">第 %2 / %3 页</p>"
               "<div class=\"search-results\"><ul id=\"searchResultsList\">\n%4</ul></div>%5")
        .arg(Escape(query))
        .arg(page)
        .arg(pageCount)
        .arg(list, Pagination(page, pageCount, query));
}

// Errors and replaced functions in the page's own script world: a harvester
// that reads the page through that world would break here.
const char* const kHostileScript = R"JS(<script>
  window.addEventListener('load', function () { throw new Error('page script failed on purpose'); });
  JSON.stringify = function () { throw new Error('JSON.stringify replaced'); };
  Array.prototype.push = function () { throw new Error('push replaced'); };
  document.getElementsByTagName = function () { throw new Error('getElementsByTagName replaced'); };
  callingSomethingThatDoesNotExist();
</script>)JS";

// Finds the record for a DOI by walking the result pages in order and then the book chapters. The
// first match wins, which settles the article listed on both page 1 and page 2. An empty string
// means the DOI is unknown, and the caller turns that into a 404.
QString LandingPage(const QString& doi) {
    for (int page = 1; page <= PublisherSite::ResultPageCount(); ++page) {
        for (const Citation& citation : PublisherSite::ResultPage(page)) {
            if (citation.doi != doi) continue;
            return Page(
                citation.title,
                QStringLiteral("<h1>%1</h1><p class=\"meta\">DOI: %2</p>"
                               "<h2>Abstract</h2><p>This is the abstract of a test article of the local "
                               "test library. 这是本地测试文献库中的一篇测试文章的摘要。</p>%3")
                    .arg(Escape(citation.title), Escape(doi), AccessBlock(citation.access)));
        }
    }
    // Chapters get a shorter page, without an abstract or an access line.
    for (const Citation& chapter : PublisherSite::BookChapters()) {
        if (chapter.doi == doi)
            return Page(chapter.title, QStringLiteral("<h1>%1</h1><p>A chapter of the test handbook.</p>")
                                           .arg(Escape(chapter.title)));
    }
    return {};
}

}  // namespace

// Registering here means that the server has its routes before Start can let a request in.
PublisherSite::PublisherSite(QObject* parent) : QObject(parent) {
    AddRoutes();
}

// Returns false when the port cannot be opened. Port 0 lets the system choose, and the URL
// functions then give the right address only after this call.
bool PublisherSite::Start(quint16 port) {
    return m_server.Listen(port);
}

// The address that a search for the query leads to, also for pages other than the first. The
// number is filled in before the encoded query for the same reason as in Pagination.
QString PublisherSite::ResultPageUrl(int page, const QString& query) const {
    return Url(QStringLiteral("/page/%1?query=%2").arg(page).arg(EncodedQuery(query)));
}

// Must agree with the cases in ResultPage: the page links, the range check of the "/page/" route
// and the search in LandingPage all stop at this number.
int PublisherSite::ResultPageCount() {
    return 3;
}

// Returns fresh copies of fixed data, so repeated calls give the same records in the same order.
// The three pages hold 10, 10 and 5 entries, 25 in all with 24 different DOIs.
QVector<Citation> PublisherSite::ResultPage(int page) {
    switch (page) {
        // This page gathers the variations: every Access value, titles with slashes, colons and an
        // ampersand, a very long title, labels such as "Pdf(12k)", "PDF (12K)" and "PDF(1.2MB)"
        // beside the usual "PDF(856K)", an unusual block class, and an entry without links.
        case 1:
            return {
                Entry(kArticle, QStringLiteral("Deep learning for protein structure prediction: a review"),
                      QStringLiteral("10.9999/qm.1.1"), QStringLiteral("PDF(1,234K)"), Access::Free),
                Entry(kArticle, QStringLiteral("基于深度学习的蛋白质结构预测研究进展"),
                      QStringLiteral("10.9999/qm.1.2"), QStringLiteral("PDF(856K)"), Access::Licensed),
                Entry(kArticle,
                      QStringLiteral("Input/output behaviour of coupled oscillators: theory and experiment"),
                      QStringLiteral("10.9999/qm.1.3"), QStringLiteral("PDF(2,048K)"), Access::None),
                Entry(kBook,
                      QStringLiteral(
                          "Handbook of Soil Science / Chapter 3: Nitrogen cycling in temperate soils"),
                      QStringLiteral("10.9999/qm.1.4"), QStringLiteral("PDF(640K)"), Access::Free),
                Entry(kArticle, LongTitle(), QStringLiteral("10.9999/qm.1.5"), QStringLiteral("PDF(3,210K)"),
                      Access::None),
                Entry(kArticle, QStringLiteral("Rare earth catalysts: synthesis & characterisation"),
                      QStringLiteral("10.9999/qm.1.6"), QStringLiteral("Pdf(12k)"), Access::Free,
                      QStringLiteral("/doi/pdf/10.9999/qm.1.6?src=search&amp;rank=6")),
                Entry(kArticle, QStringLiteral("Notes on a PDF link with a space"),
                      QStringLiteral("10.9999/qm.1.7"), QStringLiteral("PDF (12K)"), Access::Free),
                Entry(kArticle, QStringLiteral("Large supplementary archive"),
                      QStringLiteral("10.9999/qm.1.8"), QStringLiteral("PDF(1.2MB)"), Access::Free),
                Entry(QStringLiteral("citation article extra"),
                      QStringLiteral("Unrecognised citation layout"), QStringLiteral("10.9999/qm.1.9"),
                      QStringLiteral("PDF(300K)"), Access::NoBlock),
                Entry(kArticle, QStringLiteral("Title-only entry without further links"),
                      QStringLiteral("10.9999/qm.1.10"), QString(), Access::Free),
            };
        // The repeated article takes fourth place, which is why there is no DOI ending in 2.4.
        case 2:
            return {
                Entry(kArticle, QStringLiteral("Graphene-based sensors: recent advances"),
                      QStringLiteral("10.9999/qm.2.1"), QStringLiteral("PDF(933K)"), Access::Free),
                Entry(kArticle, QStringLiteral("城市热岛效应的遥感监测"), QStringLiteral("10.9999/qm.2.2"),
                      QStringLiteral("PDF(1,530K)"), Access::None),
                Entry(kArticle, QStringLiteral("Stem cells / regenerative medicine: ethical questions"),
                      QStringLiteral("10.9999/qm.2.3"), QStringLiteral("PDF(210K)"), Access::Licensed),
                // The same article again, as search results do.
                Entry(kArticle, QStringLiteral("Deep learning for protein structure prediction: a review"),
                      QStringLiteral("10.9999/qm.1.1"), QStringLiteral("PDF(1,234K)"), Access::Free),
                Entry(kArticle, QStringLiteral("Microplastics in freshwater systems"),
                      QStringLiteral("10.9999/qm.2.5"), QStringLiteral("PDF(455K)"), Access::None),
                Entry(kArticle, QStringLiteral("Soil carbon: measurement and modelling"),
                      QStringLiteral("10.9999/qm.2.6"), QStringLiteral("PDF(377K)"), Access::Free),
                Entry(kBook, QStringLiteral("Handbook of Hydrology / Chapter 7: Groundwater"),
                      QStringLiteral("10.9999/qm.2.7"), QStringLiteral("PDF(1,100K)"), Access::None),
                Entry(kArticle, QStringLiteral("纳米材料的毒理学研究：进展与挑战"),
                      QStringLiteral("10.9999/qm.2.8"), QStringLiteral("PDF(620K)"), Access::Free),
                Entry(kArticle, QStringLiteral("Machine translation: an evaluation framework"),
                      QStringLiteral("10.9999/qm.2.9"), QStringLiteral("PDF(289K)"), Access::None),
                Entry(kArticle, QStringLiteral("Bird migration and magnetic fields"),
                      QStringLiteral("10.9999/qm.2.10"), QStringLiteral("PDF(510K)"), Access::Licensed),
            };
        // A short last page. ResultPageHtml also adds the hostile script to this one, so its
        // entries have to be read in spite of broken page functions.
        case 3:
            return {
                Entry(kArticle, QStringLiteral("量子计算：原理与应用"), QStringLiteral("10.9999/qm.3.1"),
                      QStringLiteral("PDF(512K)"), Access::None),
                Entry(kBook, QStringLiteral("Encyclopedia of Ecology: Predation"),
                      QStringLiteral("10.9999/qm.3.2"), QStringLiteral("PDF(96K)"), Access::Licensed),
                Entry(kArticle, QStringLiteral("Climate/weather interactions: a 50-year record"),
                      QStringLiteral("10.9999/qm.3.3"), QStringLiteral("PDF(1,024K)"), Access::Free),
                // More citations than access blocks: these two have none.
                Entry(kArticle, QStringLiteral("Ocean acidification and coral reefs"),
                      QStringLiteral("10.9999/qm.3.4"), QStringLiteral("PDF(700K)"), Access::NoBlock),
                Entry(kArticle, QStringLiteral("土壤微生物群落结构：综述"), QStringLiteral("10.9999/qm.3.5"),
                      QStringLiteral("PDF(420K)"), Access::NoBlock),
            };
    }
    // Page numbers outside the range give an empty list rather than an error.
    return {};
}

// Chapter 3 has no PDF label and so gets no PDF link. None of the chapters has an access block, as
// the book page does not print any.
QVector<Citation> PublisherSite::BookChapters() {
    return {
        Entry(kBook, QStringLiteral("Chapter 1: Introduction to soil science"),
              QStringLiteral("10.9999/qmbook.ch1"), QStringLiteral("PDF(210K)"), Access::NoBlock),
        Entry(kBook, QStringLiteral("第二章：土壤物理性质"), QStringLiteral("10.9999/qmbook.ch2"),
              QStringLiteral("PDF(288K)"), Access::NoBlock),
        Entry(kBook, QStringLiteral("Chapter 3: Front matter (no PDF)"), QStringLiteral("10.9999/qmbook.ch3"),
              QString(), Access::NoBlock),
        Entry(kBook, QStringLiteral("Chapter 4: Soil/water relations"), QStringLiteral("10.9999/qmbook.ch4"),
              QStringLiteral("PDF(330K)"), Access::NoBlock),
    };
}

// Usable without a running server, and the "/page/" route sends exactly these bytes. The page
// number is not checked: one out of range gives a page with an empty list.
QByteArray PublisherSite::ResultPageHtml(int page, const QString& query) {
    // The script goes into the head, so the built-in functions are already replaced when the body
    // is parsed.
    const QString head = page == 3 ? QString::fromUtf8(kHostileScript) : QString();
    return Html(Page(QStringLiteral("检索结果 - 第 %1 页").arg(page),
                     ResultsBody(ResultPage(page), page, ResultPageCount(), query), head));
}

// Generates a page of any size whose content depends only on blocks, so two runs can be compared.
// Every tenth entry is a chapter and the access kinds rotate. Entry 10, for example, is a chapter
// labelled "PDF(110K)" with cycle[1], which is None. The DOIs exist only on this page, and
// LandingPage does not know them.
QByteArray PublisherSite::LargeResultPageHtml(int blocks) {
    QVector<Citation> citations;
    // Expects a count of zero or more, which the "/large" route ensures by clamping.
    citations.reserve(blocks);
    const Access cycle[] = {Access::Free, Access::None, Access::Licensed};
    for (int i = 1; i <= blocks; ++i) {
        citations.append(Entry(i % 10 == 0 ? kBook : kArticle,
                               QStringLiteral("Benchmark article %1: results / discussion").arg(i),
                               QStringLiteral("10.9999/qm.large.%1").arg(i),
                               QStringLiteral("PDF(%1K)").arg(100 + i), cycle[i % 3]));
    }
    // Given as page 1 of 1, so there is nothing to follow to a further page.
    return Html(
        Page(QStringLiteral("Large result page"), ResultsBody(citations, 1, 1, QStringLiteral("large"))));
}

// HttpServer picks handlers by exact path and then by the longest prefix, so the order of these
// calls matters only if two of them register the same path, where the later one wins.
void PublisherSite::AddRoutes() {
    AddSearchRoutes();
    AddArticleRoutes();
    AddBrowserBehaviourRoutes();
    AddBadPageRoutes();
    // The inner call runs first: it adds the article pages and returns the session that the login
    // pages then sign in to, so both sets of pages agree on who is signed in.
    loginpages::AddLoginPages(m_server, articlepages::AddArticlePages(m_server));
    // Kept in a member so that it lives as long as the site does.
    m_today = std::make_unique<TodaySite>(m_server);
}

void PublisherSite::AddSearchRoutes() {
    m_server.Route(QStringLiteral("/"), [](const HttpRequest& request) {
        // "/" is also the prefix of every path: unknown pages stay unknown.
        if (request.path != QLatin1String("/")) return HttpResponse::Status(404, "Not Found", "no such page");
        const QString body = QStringLiteral(
            "<h1>Quillmere 本地测试文献库</h1>"
            "<p>这是一个本地测试站点，检索结果页的结构与出版商网站相同，可用于离线试用 Quillmere。</p>"
            "<form action=\"/search\"><input name=\"query\" value=\"protein structure\" size=\"40\"> "
            "<button type=\"submit\">检索</button></form>"
            "<h2>示例</h2><ul>"
            "<li><a href=\"/search?query=protein+structure\">检索结果（3 页）</a></li>"
            "<li><a href=\"/book/qm-handbook\">图书目录页（Handbook of Soil Science）</a></li>"
            "<li><a href=\"/large?blocks=1000\">1000 条结果的单页</a></li>"
            "<li><a href=\"/popup\">弹出窗口的链接</a> · <a href=\"/closer\">试图关闭窗口的页面</a> · "
            "<a href=\"/alert\">弹出脚本提示的页面</a> · <a "
            "href=\"/alert/loop\">不停弹出脚本提示的页面</a></li>"
            "<li class=\"bad\">异常页面：<a href=\"/bad/no-results\">无结果列表</a> · "
            "<a href=\"/bad/empty-blocks\">空块</a> · <a href=\"/bad/no-href\">无地址的链接</a> · "
            "<a href=\"/bad/huge\">5 MB</a> · <a href=\"/bad/deep\">深层嵌套</a> · "
            "<a href=\"/bad/throwing\">脚本出错</a> · <a href=\"/bad/stuck\">脚本一直运行</a></li></ul>");
        // The links of the other layout are appended as ready markup.
        return HttpResponse::Text(
            Html(Page(QStringLiteral("Quillmere Test Library"), body + TodaySite::HomePageLinks())));
    });
    // Decodes the query and encodes it again for the Location header, so non-Latin text travels as
    // plain ASCII. An empty or missing query becomes "protein", and the client always lands on
    // page 1.
    m_server.Route(QStringLiteral("/search"), [](const HttpRequest& request) {
        const QString query = request.query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
        return HttpResponse::Redirect(
            QStringLiteral("/page/1?query=%1")
                .arg(EncodedQuery(query.isEmpty() ? QStringLiteral("protein") : query))
                .toUtf8());
    });
    // Captures this for the page delays.
    m_server.Route(QStringLiteral("/page/"), [this](const HttpRequest& request) {
        bool ok = false;
        // The 6 is the length of "/page/", so "/page/2" gives 2. "/page/", "/page/x", "/page/0"
        // and "/page/4" all end in the 404 below.
        const int page = request.path.mid(6).toInt(&ok);
        if (!ok || page < 1 || page > ResultPageCount())
            return HttpResponse::Status(404, "Not Found", "no such page");
        const QString query = request.query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
        HttpResponse response = HttpResponse::Text(ResultPageHtml(page, query));
        // Looked up for each request, so a changed delay applies from the next one. Pages without
        // an entry answer at once.
        response.delayMs = m_pageDelays.value(page, 0);
        return response;
    });
    m_server.Route(QStringLiteral("/large"), [](const HttpRequest& request) {
        // A missing or unreadable number counts as 0 and gives an empty list. -5 becomes 0 and
        // 50000 becomes 20000, which bounds the memory one request can take.
        const int blocks = qBound(0, request.query.queryItemValue(QStringLiteral("blocks")).toInt(), 20000);
        return HttpResponse::Text(LargeResultPageHtml(blocks));
    });
    // The chapters stand in a "book-toc" element and not in the "searchResultsList" of a search,
    // so this page needs to be recognised in its own way.
    m_server.Route(QStringLiteral("/book/qm-handbook"), [](const HttpRequest&) {
        QString chapters;
        for (const Citation& chapter : BookChapters()) {
            QString links = QStringLiteral("<a class=\"publication_title\" href=\"/doi/%1\">%2</a>")
                                .arg(Escape(chapter.doi), Escape(chapter.title));
            // A chapter without a PDF keeps its title link alone.
            if (!chapter.pdfText.isEmpty())
                links += QStringLiteral(" <a href=\"%1\">%2</a>")
                             .arg(Escape(chapter.pdfHref), Escape(chapter.pdfText));
            chapters += QStringLiteral("<div class=\"citation book\">%1</div>\n").arg(links);
        }
        // A related article on a book page is not one of the book's chapters.
        chapters += QStringLiteral(
            "<h2>Related</h2><div class=\"citation article\"><a href=\"/doi/10.9999/qm.2.6\">Soil carbon: "
            "measurement "
            "and modelling</a> <a href=\"/doi/10.9999/qm.2.6/epdf\">PDF(377K)</a></div>");
        const QString body =
            QStringLiteral("<h1>Handbook of Soil Science</h1><div class=\"book-toc\">%1</div>").arg(chapters);
        return HttpResponse::Text(Html(Page(QStringLiteral("Handbook of Soil Science"), body)));
    });
}

void PublisherSite::AddArticleRoutes() {
    // Answers the landing pages and their abstract and full text forms. Other endings are not
    // taken off: for a path ending in "/epdf" this handler looks up a DOI that includes the
    // ending, finds none and answers 404.
    m_server.Route(QStringLiteral("/doi/"), [](const HttpRequest& request) {
        // The 5 is the length of "/doi/". "/doi/abs/10.9999/qm.1.1" first leaves
        // "abs/10.9999/qm.1.1", and the loop then removes "abs/".
        QString doi = request.path.mid(5);
        for (const QString& view : {QStringLiteral("abs/"), QStringLiteral("full/")})
            if (doi.startsWith(view)) doi = doi.mid(view.size());
        const QString page = LandingPage(doi);
        if (page.isEmpty()) return HttpResponse::Status(404, "Not Found", "no such article");
        return HttpResponse::Text(Html(page));
    });
}

void PublisherSite::AddBrowserBehaviourRoutes() {
    m_server.Route(QStringLiteral("/popup"), [](const HttpRequest& request) {
        // The mere presence of "auto" counts. The window then opens while the page loads, without
        // a click, which is the case browsers tend to block.
        const bool automatic = request.query.hasQueryItem(QStringLiteral("auto"));
        const QString head =
            automatic ? QStringLiteral("<script>window.open('/popup/opened');</script>") : QString();
        // Two ways to a new window: a link with a target, and a script call on click. Returning
        // false keeps the second link from following its "#" address.
        const QString body = QStringLiteral(
            "<h1>弹出窗口</h1>"
            "<p><a id=\"blank\" target=\"_blank\" href=\"/popup/target\">在新窗口中打开</a></p>"
            "<p><a id=\"scripted\" href=\"#\" onclick=\"window.open('/popup/opened'); return false;\">"
            "用 window.open 打开</a></p>");
        return HttpResponse::Text(Html(Page(QStringLiteral("Pop-ups"), body, head)));
    });
    // Each way of opening has its own target page, so the title shows which of the two led there.
    m_server.Route(QStringLiteral("/popup/target"), [](const HttpRequest&) {
        return HttpResponse::Text(
            Html(Page(QStringLiteral("Popup target"), QStringLiteral("<h1>target=_blank 打开的页面</h1>"))));
    });
    m_server.Route(QStringLiteral("/popup/opened"), [](const HttpRequest&) {
        return HttpResponse::Text(
            Html(Page(QStringLiteral("Popup opened"), QStringLiteral("<h1>window.open 打开的页面</h1>"))));
    });
    // Tries both the page's own window and the topmost one, which differ only when the page is in
    // a frame.
    m_server.Route(QStringLiteral("/closer"), [](const HttpRequest&) {
        return HttpResponse::Text(
            Html(Page(QStringLiteral("Closer"),
                      QStringLiteral("<h1>此页面试图关闭窗口</h1>"
                                     "<script>window.close(); window.top.close();</script>"))));
    });
    // Both dialogs block the script, so the title changes only after they have been dealt with. It
    // then tells how the second was answered: "confirmed" or "declined".
    m_server.Route(QStringLiteral("/alert"), [](const HttpRequest&) {
        return HttpResponse::Text(
            Html(Page(QStringLiteral("Alert"),
                      QStringLiteral("<h1>脚本提示</h1><script>alert('脚本提示：警告');"
                                     "var ok = confirm('脚本提示：确定吗？');"
                                     "document.title = ok ? 'confirmed' : 'declined';</script>"))));
    });
    // Twelve rounds of two dialogs, 24 in all. The title at the end counts the accepted questions,
    // so accepting each of them gives "survived 12".
    m_server.Route(QStringLiteral("/alert/loop"), [](const HttpRequest&) {
        return HttpResponse::Text(Html(Page(
            QStringLiteral("Alert loop"),
            QStringLiteral("<h1>不停弹出脚本提示的页面</h1><script>var ok = 0;"
                           "for (var i = 0; i < 12; i++) { alert('提示 ' + i); if (confirm('继续?')) ok++; }"
                           "document.title = 'survived ' + ok;</script>"))));
    });
}

void PublisherSite::AddBadPageRoutes() {
    // Normal citation blocks for three DOIs that do exist, but without the list around them. Code
    // that collects citations from the whole document finds three, code that starts from the list
    // finds none.
    m_server.Route(QStringLiteral("/bad/no-results"), [](const HttpRequest&) {
        QString body = QStringLiteral("<h1>没有 searchResultsList 的页面</h1>");
        for (int i = 1; i <= 3; ++i)
            body += QStringLiteral(
                        "<div class=\"citation article\"><a href=\"/doi/10.9999/qm.1.%1\">Article %1</a> "
                        "<a href=\"/doi/10.9999/qm.1.%1/epdf\">PDF(100K)</a></div>")
                        .arg(i);
        return HttpResponse::Text(Html(Page(QStringLiteral("No results"), body)));
    });
    // The expected structure with nothing in it: a block without children, one holding a space,
    // one with two empty links, one outside the list, and a selected page item without a number.
    m_server.Route(QStringLiteral("/bad/empty-blocks"), [](const HttpRequest&) {
        const QString body = QStringLiteral(
            "<ul id=\"searchResultsList\"><li><div class=\"citation article\"></div><div "
            "class=\"access\"></div></li>"
            "<li><div class=\"citation book\"> </div></li><li><div class=\"citation "
            "article\"><a></a><a></a></div></li>"
            "</ul><div class=\"citation book\"></div>"
            "<div class=\"paginationFilter\"><ul><li class=\"selected\"></li><li></li></ul></div>");
        return HttpResponse::Text(Html(Page(QStringLiteral("Empty blocks"), body)));
    });
    // The texts look like a title and a PDF label, but no link has an href. The next link lacks
    // one too, so there is no page to go on to.
    m_server.Route(QStringLiteral("/bad/no-href"), [](const HttpRequest&) {
        const QString body = QStringLiteral(
            "<ul id=\"searchResultsList\">"
            "<li><div class=\"citation article\"><a>Article without addresses</a><a>PDF(120K)</a></div></li>"
            "<li><div class=\"citation book\"><a name=\"x\">Chapter without addresses</a><a "
            "name=\"y\">PDF(80K)</a></div></li>"
            "</ul><div class=\"paginationFilter\"><ul><li class=\"selected\"><span>1</span></li>"
            "<li><a>2</a></li></ul></div><a class=\"next\" title=\"Next\">next</a>");
        return HttpResponse::Text(Html(Page(QStringLiteral("Links without addresses"), body)));
    });
    m_server.Route(QStringLiteral("/bad/huge"), [](const HttpRequest&) {
        QString filler;
        const QString paragraph = QStringLiteral(
            "<div class=\"filler\"><p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
            "eiusmod "
            "tempor incididunt ut labore et dolore magna aliqua. 这是用来填充页面的文字。</p></div>\n");
        // Measured in UTF-16 units, not bytes. The Chinese text takes three bytes a character in
        // UTF-8, so the page sent is somewhat larger than 5 MiB.
        const int target = 5 * 1024 * 1024;
        // The loop adds whole paragraphs and overshoots by less than one, so this reserve avoids
        // growing the string again.
        filler.reserve(target + paragraph.size());
        while (filler.size() < target) filler += paragraph;
        return HttpResponse::Text(
            Html(Page(QStringLiteral("Huge page"), QStringLiteral("<h1>5 MB</h1>") + filler)));
    });
    // One ordinary citation below 3000 nested elements, to be reached without running out of stack
    // in a recursive walk.
    m_server.Route(QStringLiteral("/bad/deep"), [](const HttpRequest&) {
        const int depth = 3000;
        QString body;
        // An opening and a closing tag take 21 and 6 characters, so the wrappers need 81000 of the
        // 120000 reserved.
        body.reserve(depth * 40);
        body += QStringLiteral("<ul id=\"searchResultsList\"><li>");
        for (int i = 0; i < depth; ++i) body += QStringLiteral("<div class=\"wrapper\">");
        body +=
            QStringLiteral("<div class=\"citation article\"><a href=\"/doi/10.9999/qm.deep\">Deep</a></div>");
        for (int i = 0; i < depth; ++i) body += QStringLiteral("</div>");
        body += QStringLiteral("</li></ul>");
        return HttpResponse::Text(Html(Page(QStringLiteral("Deeply nested"), body)));
    });
    // The 50 ms timer lets the load event finish before the four-second loop begins, so the page
    // counts as loaded and only then stops responding. The title "free" shows that the loop is
    // over.
    m_server.Route(QStringLiteral("/bad/stuck"), [](const HttpRequest&) {
        // Busy for a few seconds once loaded: it answers no script meanwhile.
        return HttpResponse::Text(
            Html(Page(QStringLiteral("Stuck page"),
                      QStringLiteral(
                          "<h1>脚本一直在运行的页面</h1><script>window.addEventListener('load', function () {"
                          " setTimeout(function () { var end = Date.now() + 4000; while (Date.now() < end) {}"
                          " document.title = 'free'; }, 50); });</script>"))));
    });
    // Fails at two moments: the inline script throws while the body is parsed, and the hostile
    // script in the head throws again on load. The only block has the extra class and stands
    // outside a result list, so it is not a result either.
    m_server.Route(QStringLiteral("/bad/throwing"), [](const HttpRequest&) {
        const QString body = QStringLiteral(
            "<h1>脚本出错的页面</h1><div class=\"citation article extra\"><a "
            "href=\"/doi/10.9999/qm.1.1\">Not a result</a>"
            "<a href=\"/doi/10.9999/qm.1.1/epdf\">PDF(10K)</a></div>"
            "<script>throw new Error('thrown while loading');</script>");
        return HttpResponse::Text(
            Html(Page(QStringLiteral("Throwing scripts"), body, QString::fromUtf8(kHostileScript))));
    });
}
