/*
 * Serves a small article library from memory under four path prefixes, one of them open, two
 * behind a browser check and one behind a rate limit. The constructor registers Answer() for each
 * prefix, and a request passes the rate limit, then the check, then the choice of page, and is
 * logged with its status whatever the outcome. The articles are computed by Make() from a page and
 * an entry number, so result lists, reading pages, PDFs and the lookups that tests use agree
 * without stored data. The helpers in the unnamed namespace turn an article into HTML, in two list
 * layouts and three kinds of reading page. The state that lasts between requests is the secret
 * behind the clearance cookie, the recent request times of each prefix and the visit log.
 */
#include "todaysite.h"

#include <QCryptographicHash>
#include <QDate>
#include <QLocale>
#include <QPair>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "articlepages.h"
#include "httpserver.h"

namespace {

using Article = TodaySite::Article;
using PdfRoute = TodaySite::PdfRoute;
using Reading = TodaySite::Reading;

QString Escape(const QString& text) {
    return text.toHtmlEscaped();
}

// Takes the host from the request itself, so an absolute address in a page carries the port the
// client really used, which matters when the server was started on a free port.
QString HostBase(const HttpRequest& request) {
    return QStringLiteral("http://") + QString::fromLatin1(request.Header("Host"));
}

const char* const kStyle = R"CSS(
body { font-family: "Noto Sans CJK SC", "Noto Sans", sans-serif; margin: 0; color: #1c1d1e; background: #fff; }
header { background: #003b4a; color: white; padding: 12px 24px; }
header a { color: white; text-decoration: none; font-weight: bold; font-size: 20px; }
main { padding: 8px 24px; max-width: 1100px; }
.search-result__body { list-style: none; padding: 0; }
.search__item { border-bottom: 1px solid #ddd; padding: 12px 0; }
.issue-item__title h2, .meta__title { font-size: 17px; margin: 4px 0; color: #005274; }
.doi-access { font-size: 12px; font-weight: bold; color: #0d7a3e; }
.issue-item__authors { color: #555; font-size: 13px; }
.rlist--inline { list-style: none; padding: 0; margin: 6px 0; }
.rlist--inline li { display: inline-block; margin-right: 14px; font-size: 13px; }
.pagination { margin: 16px 0; }
.pagination__link.active { font-weight: bold; }
.pagination__btn--next { margin-left: 12px; }
)CSS";

// Wraps a page's content in the common frame. The title is escaped here, while body and head must
// arrive as finished HTML. The four texts go in with a single arg() call: the body holds
// percent-encoded addresses, and with chained calls a sequence in them could be taken for a
// placeholder.
QString Page(const QString& title, const QString& body, const QString& head = QString()) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "<style>%2</style>%3</head><body><header><a href=\"/\">Quillmere Test Library</a></header>"
               "<main>%4</main></body></html>\n")
        .arg(Escape(title), QString::fromUtf8(kStyle), head, body);
}

// Builds one article purely from its two numbers, so the same pair gives the same article on every
// call. The remainders 3, 4 and 5 used below mix the variants, so that link kind, access mark,
// title form and reading page occur in many combinations. The entry number counts from 1, because
// the topic index is number - 1. Changing a remainder changes what is listed under existing DOIs.
Article Make(int page, int number) {
    Article article;
    article.doi = QStringLiteral("10.9999/qt.%1.%2").arg(page).arg(number);
    static const char* const kTopics[] = {
        "Protein folding kinetics",  "单细胞测序数据分析",     "Soil microbial diversity",
        "Graphene oxide membranes",  "Coral reef resilience",  "深度学习与药物发现",
        "Urban heat islands",        "Perovskite solar cells", "Glacier mass balance",
        "CRISPR off-target effects", "纳米催化剂的表征",       "Bird song learning"};
    article.title = QStringLiteral("%1: study %2.%3")
                        .arg(QString::fromUtf8(kTopics[(number - 1) % 12]))
                        .arg(page)
                        .arg(number);
    // The remainder picks the link kind: entry 1 gets Pdf, entry 2 PdfDirect, entry 3 Epdf, and
    // then it repeats. PdfRoute::None does not come from here; ResultPage() sets it on one entry.
    static const PdfRoute kRoutes[] = {PdfRoute::Epdf, PdfRoute::Pdf, PdfRoute::PdfDirect};
    article.route = kRoutes[number % 3];
    // Entries 4, 8 and 12 are marked Open Access, entries 1, 5 and 9 Free Access, and the other
    // half carry no mark.
    static const char* const kMarks[] = {"Open Access", "Free Access", "", ""};
    article.openAccessMark = QString::fromLatin1(kMarks[number % 4]);
    article.bodyHeadingTitle = number % 5 == 0;
    // CitationMeta stands twice, so half the articles use it: entries 1, 4, 5 and 8, for example.
    // Entry 2 gets PdfDirectLink and entry 3 the frame.
    static const Reading kReadings[] = {Reading::CitationMeta, Reading::CitationMeta, Reading::PdfDirectLink,
                                        Reading::FrameAttributesReordered};
    article.reading = kReadings[number % 4];

    static const char* const kAuthors[] = {"José Álvarez-Müller", "Q. Author",     "王小明",
                                           "Søren Ødegaard",      "L. Researcher", "Zoë Brontë-Łukasiewicz"};
    // Odd entries get three authors, even ones two. The step of 2 over six names keeps the authors
    // of one article distinct: entry 1 takes indexes 1, 3 and 5, entry 2 takes 2 and 4.
    for (int i = 0; i < 2 + number % 2; ++i)
        article.authors << QString::fromUtf8(kAuthors[(number + 2 * i) % 6]);
    // The day stops at 28 so that the date exists in every month, even for the large page, whose
    // entry numbers run into the thousands. Page 1, entry 5 gives 5 February 2020. The month is 1
    // + page, so page numbers above 11 would give an invalid date.
    const QDate published(2019 + page, 1 + page, qMin(number, 28));
    // The same day is written in two forms, here in words for the search page and below as
    // year/month/day for the meta tag. The C locale keeps the month names English on any machine.
    article.epubDate = QLocale::c().toString(published, QStringLiteral("d MMMM yyyy"));
    article.citationDate = published.toString(QStringLiteral("yyyy/MM/dd"));
    article.journal =
        number % 2 == 0 ? QStringLiteral("Journal of Test Studies") : QStringLiteral("测试研究学报");
    article.volume = QString::number(40 + page);
    article.issue = QString::number(1 + number % 4);
    article.firstPage = QString::number(100 * number + 1);
    article.lastPage = QString::number(100 * number + 12);
    article.publisher = QStringLiteral("Quillmere Test Publishing");
    // Two reading pages that do not say everything: one leaves out the issue,
    // the other the authors and the date (its entry on the search page shows them).
    if (page == 1 && number == 5) article.omittedCitations = QStringList{QStringLiteral("citation_issue")};
    if (page == 1 && number == 3)
        article.omittedCitations =
            QStringList{QStringLiteral("citation_author"), QStringLiteral("citation_publication_date")};
    return article;
}

// The title with every word of the query in it highlighted, as the search
// page marks them.
QString HighlightedTitle(const QString& title, const QString& query) {
    // Escaping comes before highlighting, because the spans added below are markup and must stay
    // as they are. An empty query leaves just the escaped title.
    QString html = Escape(title);
    for (const QString& word : query.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The word is escaped for HTML first, so that it matches the already escaped title, and
        // then for the pattern, so that a dot or bracket in the query is matched literally.
        const QRegularExpression pattern(QStringLiteral("(%1)").arg(QRegularExpression::escape(Escape(word))),
                                         QRegularExpression::CaseInsensitiveOption);
        // Puts back the text that was found and not the word from the query: the query "protein"
        // marks "Protein" with its capital kept.
        html.replace(pattern, QStringLiteral("<span class=\"hilite\">\\1</span>"));
    }
    return html;
}

// Gives the PDF address in the form the article's route asks for, of which only the direct one
// carries a query. The result is empty for an article without full text, so both entry writers
// check the route before they call this.
QString PdfHref(const QString& prefix, const Article& article) {
    switch (article.route) {
        case PdfRoute::Pdf:
            return prefix + QStringLiteral("doi/pdf/") + article.doi;
        case PdfRoute::Epdf:
            return prefix + QStringLiteral("doi/epdf/") + article.doi;
        case PdfRoute::PdfDirect:
            return prefix + QStringLiteral("doi/pdfdirect/") + article.doi + QStringLiteral("?download=true");
        case PdfRoute::None:
            break;
    }
    return {};
}

// Writes an entry in the IssueItems layout. Its author line is fixed text and it shows no journal
// or date, so article.authors can be read from BodyEntry() or the reading page but not from here.
QString Entry(const QString& prefix, const Article& article) {
    const QString landing = prefix + QStringLiteral("doi/") + article.doi;
    QString mark;
    // The two marks differ in markup as well as in text: Open Access is a span with an extra
    // class, any other mark a div. An empty mark leaves its container empty.
    if (article.openAccessMark == QLatin1String("Open Access"))
        mark = QStringLiteral("<span class=\"doi-access open-access\">Open Access</span>");
    else if (!article.openAccessMark.isEmpty())
        mark =
            QStringLiteral("<div class=\"doi-access\" tabindex=\"0\">%1</div>").arg(article.openAccessMark);
    // The title comes in two shapes. Every fifth entry has a heading that contains the link, the
    // others a link that contains the heading.
    const QString title =
        article.bodyHeadingTitle
            ? QStringLiteral(
                  "<div class=\"item__body\"><h2 class=\"meta__title\"><span class=\"hlFld-Title\">"
                  "<a class=\"publication_title visitable\" href=\"%1\">%2</a></span></h2></div>")
                  .arg(Escape(landing), Escape(article.title))
            : QStringLiteral("<a class=\"issue-item__title visitable\" href=\"%1\"><h2>%2</h2></a>")
                  .arg(Escape(landing), Escape(article.title));
    QString links = QStringLiteral("<li><a href=\"%1\" title=\"Abstract\">Abstract</a></li>")
                        .arg(Escape(prefix + QStringLiteral("doi/abs/") + article.doi));
    // An article without a PDF loses its full text link too and keeps only the abstract.
    if (article.route != PdfRoute::None) {
        links += QStringLiteral(
                     "<li><a href=\"%1\">Full text</a></li><li><a href=\"%2\" title=\"PDF\">PDF</a></li>")
                     .arg(Escape(prefix + QStringLiteral("doi/full/") + article.doi),
                          Escape(PdfHref(prefix, article)));
    }
    return QStringLiteral(
               "<li class=\"clearfix separator search__item\"><div class=\"issue-item\">"
               "<div class=\"issue-item__header\"><span class=\"meta__type\">Research Article</span> "
               "<div class=\"doi-access-container\">%1</div></div>%2"
               "<div class=\"issue-item__authors\">Q. Author, L. Researcher</div>"
               "<div class=\"content-item-format-links\"><ul class=\"rlist--inline separator\">%3</ul></div>"
               "</div></li>\n")
        .arg(mark, title, links);
}

// A search page's entry: the list entry holding the DOI's inputs and the body
// with the access mark, the title (query words highlighted), the authors,
// the journal and date, and the links.
QString BodyEntry(const QString& prefix, const Article& article, const QString& query) {
    // The addresses start with the section's own prefix, so following a link from a gated or
    // rate-limited list stays behind the same gate or limit.
    const QString landing = prefix + QStringLiteral("doi/") + article.doi;
    const QString mark =
        article.openAccessMark.isEmpty()
            ? QString()
            : QStringLiteral(
                  "<div class=\"doi-access-wrapper\"><div class=\"doi-access\" tabindex=\"0\">%1</div></div>")
                  .arg(Escape(article.openAccessMark));
    QString authors;
    // The name is encoded twice over for the address, first with percent escapes as a query value
    // and then for HTML, but only for HTML in the visible text. Both go in with one arg() call, so
    // the percent escapes are not read as placeholders.
    for (const QString& author : article.authors)
        authors +=
            QStringLiteral("<li><a class=\"publication_contrib_author\" href=\"%1\"><span>%2</span></a></li>")
                .arg(Escape(prefix + QStringLiteral("action/doSearch?ContribAuthorRaw=") +
                            QString::fromUtf8(QUrl::toPercentEncoding(author))),
                     Escape(author));
    QString links = QStringLiteral("<li><a href=\"%1\" title=\"Abstract\">Abstract</a></li>")
                        .arg(Escape(prefix + QStringLiteral("doi/abs/") + article.doi));
    if (article.route != PdfRoute::None) {
        links += QStringLiteral(
                     "<li><a href=\"%1\">Full text</a></li><li><a href=\"%2\" title=\"PDF\">PDF</a></li>")
                     .arg(Escape(prefix + QStringLiteral("doi/full/") + article.doi),
                          Escape(PdfHref(prefix, article)));
    }
    return QStringLiteral(
               "<li class=\"clearfix separator search__item bulkDownloadWrapper\" data-id=\"%1\">"
               "<div class=\"input-group\"><input type=\"hidden\" name=\"doi\" value=\"%1\">"
               "<label class=\"checkbox--primary\"><input type=\"checkbox\" name=\"selectedDoi\" "
               "value=\"%1\" aria-label=\"select\"></label></div>"
               "<div class=\"item__body\"><span class=\"meta__type\">Research Article</span>%2"
               "<h2 class=\"meta__title meta__title__margin\"><span class=\"hlFld-Title\">"
               "<a href=\"%3\" class=\"publication_title visitable\">%4</a></span></h2>"
               "<div class=\"meta__authors\"><ul class=\"meta__authors rlist--inline loa "
               "comma\">%5</ul></div>"
               "<div class=\"meta__details\"><a class=\"publication_meta_serial\" href=\"%6\">%7</a>, "
               "<span class=\"meta__volume\">Volume %8</span>, <span class=\"meta__issue\">Issue %9</span>"
               "<p class=\"meta__epubDate\"><span class=\"bold\">First published: </span>%10</p></div>"
               "<div class=\"content-item-format-links\"><ul class=\"rlist--inline separator\">%11</ul></div>"
               "</div></li>\n")
        // One pass over the placeholders: the texts put in (addresses with
        // percent escapes) are not read again.
        .arg(Escape(article.doi), mark, Escape(landing), HighlightedTitle(article.title, query), authors,
             Escape(prefix + QStringLiteral("journal/test")), Escape(article.journal), Escape(article.volume),
             Escape(article.issue), Escape(article.epubDate), links);
}

// IssueItems is the default and has no name: SearchHref() leaves it out of the address, and
// LayoutOfName() turns a missing name back into it. A new layout needs a line in both functions to
// survive the trip through a link.
QString LayoutName(TodaySite::Layout layout) {
    switch (layout) {
        case TodaySite::Layout::Bodies:
            return QStringLiteral("bodies");
        case TodaySite::Layout::Mixed:
            return QStringLiteral("mixed");
        case TodaySite::Layout::IssueItems:
            break;
    }
    return {};
}

// An unknown or empty name falls back to IssueItems, so an address with a mistyped layout still
// gives a page.
TodaySite::Layout LayoutOfName(const QString& name) {
    if (name == QLatin1String("bodies")) return TodaySite::Layout::Bodies;
    if (name == QLatin1String("mixed")) return TodaySite::Layout::Mixed;
    return TodaySite::Layout::IssueItems;
}

// Builds a search address. startPage counts from 0, while the pages elsewhere in this code count
// from 1, so callers subtract one: page 2 is startPage=1.
QString SearchHref(const QString& prefix, const QString& query, int startPage,
                   TodaySite::Layout layout = TodaySite::Layout::IssueItems) {
    // The arg() calls apply only to the last literal, before it is joined to the rest. The
    // percent-encoded query therefore never passes through them.
    QString href =
        prefix + QStringLiteral("action/doSearch?AllField=") +
        QString::fromUtf8(QUrl::toPercentEncoding(query)) +
        QStringLiteral("&startPage=%1&pageSize=%2").arg(startPage).arg(TodaySite::EntriesPerPage());
    // The layout travels in each link, so that paging through the results keeps the layout the
    // first page was opened with.
    if (layout != TodaySite::Layout::IssueItems) href += QStringLiteral("&layout=") + LayoutName(layout);
    return href;
}

// Writes the previous link, the page numbers and the next link. The page argument counts from 1,
// so page - 2 is the startPage of the page before and page itself that of the page after: on page
// 2 they are 0 and 2. The first page has no previous link, the last no next one.
QString Pagination(const QString& prefix, int page, int pageCount, const QString& query,
                   TodaySite::Layout layout) {
    QString items;
    if (page > 1)
        items +=
            QStringLiteral(
                "<li><a class=\"pagination__btn--prev\" aria-label=\"Previous page\" href=\"%1\">‹</a></li>")
                .arg(Escape(SearchHref(prefix, query, page - 2, layout)));
    // The current page is a span without an address, so a client that collects the page links does
    // not find the page it is already on.
    for (int n = 1; n <= pageCount; ++n) {
        if (n == page)
            items += QStringLiteral(
                         "<li><span class=\"pagination__link active\" aria-current=\"page\">%1</span></li>")
                         .arg(n);
        else
            items += QStringLiteral("<li><a class=\"pagination__link\" href=\"%1\">%2</a></li>")
                         .arg(Escape(SearchHref(prefix, query, n - 1, layout)), QString::number(n));
    }
    QString next;
    if (page < pageCount) {
        // Page 1 names its button by class and label, the others by rel only.
        next = page == 1
                   ? QStringLiteral(
                         "<a class=\"pagination__btn--next\" aria-label=\"Next page\" href=\"%1\">›</a>")
                   : QStringLiteral("<a class=\"pagination__btn\" rel=\"next\" href=\"%1\">下一页 ›</a>");
        // Both forms of the button have one placeholder, so the address is filled in once here.
        next = next.arg(Escape(SearchHref(prefix, query, page, layout)));
    }
    return QStringLiteral(
               "<nav class=\"pagination\"><ul class=\"rlist--inline pagination__list\">%1</ul>%2</nav>")
        .arg(items, next);
}

// Puts the entries in the order given. The layout is decided entry by entry, with positions
// counted from 1, so in the Mixed layout the first entry is written by BodyEntry() and the second
// by Entry().
QString ResultsPage(const QString& prefix, const QVector<Article>& articles, int page, int pageCount,
                    const QString& query, TodaySite::Layout layout) {
    QString list;
    for (int i = 0; i < articles.size(); ++i)
        list += TodaySite::WrittenAsBody(layout, i + 1) ? BodyEntry(prefix, articles.at(i), query)
                                                        : Entry(prefix, articles.at(i));
    const QString body = QStringLiteral(
                             "<h1>Search results for “%1”</h1><p class=\"result__count\">Page %2 of %3</p>"
                             "<ul class=\"rlist search-result__body items-results\">\n%4</ul>%5")
                             .arg(Escape(query), QString::number(page), QString::number(pageCount), list,
                                  Pagination(prefix, page, pageCount, query, layout));
    return Page(QStringLiteral("Search results - page %1").arg(page), body);
}

// Any listed article, with a PDF or without.
const Article* FindArticle(const QString& doi) {
    // Built on the first call and not changed afterwards, so the pointers handed out stay valid
    // for the rest of the program and callers need not copy the article.
    static const QVector<Article> all = [] {
        QVector<Article> entries;
        for (int page = 1; page <= TodaySite::ResultPageCount(); ++page)
            entries += TodaySite::ResultPage(page);
        return entries;
    }();
    // One DOI is listed on two pages. The first copy is returned, which makes no difference, since
    // Make() gives equal articles for equal numbers.
    for (const Article& article : all)
        if (article.doi == doi) return &article;
    // Null means that no result page lists the DOI. This holds for the articles of the large page
    // too, and for 10.9999/qt.2.4, whose place on page 2 is taken by a repeated article.
    return nullptr;
}

// A meta tag's content: escaped, and the Latin letters beyond ASCII written
// as character references, as some pages write them.
QString MetaContent(const QString& text) {
    QString content;
    // Escape() runs first; the other way round it would escape the ampersands of the references
    // written here. For example, é (0xE9) becomes the reference with number 233, while Ł (0x141)
    // and the Chinese characters lie outside the range and stay as they are.
    for (const QChar c : Escape(text)) {
        if (c.unicode() >= 0xC0 && c.unicode() <= 0xFF)
            content += QStringLiteral("&#%1;").arg(c.unicode());
        else
            content += c;
    }
    return content;
}

// The article's citation meta tags, without those it leaves out.
QString CitationMeta(const Article& article) {
    // The tags are kept as a list of pairs and not as a map, because citation_author occurs once
    // for each author and the order of the authors has to be kept.
    QVector<QPair<QString, QString>> tags{{QStringLiteral("citation_title"), article.title}};
    for (const QString& author : article.authors) tags.append({QStringLiteral("citation_author"), author});
    tags += {{QStringLiteral("citation_publication_date"), article.citationDate},
             {QStringLiteral("citation_journal_title"), article.journal},
             {QStringLiteral("citation_volume"), article.volume},
             {QStringLiteral("citation_issue"), article.issue},
             {QStringLiteral("citation_firstpage"), article.firstPage},
             {QStringLiteral("citation_lastpage"), article.lastPage},
             {QStringLiteral("citation_doi"), article.doi},
             {QStringLiteral("citation_publisher"), article.publisher}};
    QString head;
    // Leaving out works by tag name and drops every tag of that name: for page 1, entry 3 all
    // three author tags go. The PDF address is not in this list; ReadingPage() adds it by itself.
    for (const auto& [name, content] : tags)
        if (!article.omittedCitations.contains(name))
            head += QStringLiteral("<meta name=\"%1\" content=\"%2\">\n").arg(name, MetaContent(content));
    return head;
}

// Writes the HTML page around an article's PDF. Each kind of reading page gives away the PDF in a
// different way: by a meta tag, by a download link or by a frame. The meta tag is the indirect
// one, since its address is the doi/pdf/ page, which Answer() serves as this same HTML, while the
// PDF bytes come from doi/pdfdirect/.
QString ReadingPage(const QString& base, const QString& prefix, const Article& article) {
    // This address is absolute, with the host of the request, whereas the link and the frame below
    // use one relative to the host.
    const QString pdfPage = base + prefix + QStringLiteral("doi/pdf/") + article.doi;
    const QString direct = prefix + QStringLiteral("doi/pdfdirect/") + article.doi;
    QString head = CitationMeta(article);
    QString viewer;
    switch (article.reading) {
        case Reading::CitationMeta:
            // The content first, the name after it, as some pages write it.
            head += QStringLiteral("<meta content=\"%1\" name=\"citation_pdf_url\">").arg(Escape(pdfPage));
            viewer = QStringLiteral("<div id=\"epdf-reader\" class=\"reader\">阅读器正在加载…</div>");
            break;
        case Reading::PdfDirectLink:
            viewer =
                QStringLiteral("<p><a class=\"coolBar__ctrl\" href=\"%1?download=true\">Download PDF</a></p>")
                    .arg(Escape(direct));
            break;
        case Reading::FrameAttributesReordered:
            // The attribute order, the single quotes around the address and the unquoted id are
            // deliberate variety: a reader that expects one fixed spelling of the frame does not
            // find it here.
            viewer = QStringLiteral("<iframe width=\"100%\" src='%1' id=pdfDocument></iframe>")
                         .arg(Escape(direct));
            break;
    }
    return Page(article.title,
                QStringLiteral("<h1>%1</h1><p class=\"epub-doi\">https://doi.org/%2</p>%3")
                    .arg(Escape(article.title), Escape(article.doi), viewer),
                head);
}

// Cuts a path down to its DOI by length alone, so the caller must have checked that the path
// starts with prefix and route. For "/today/doi/abs/10.9999/qt.1.2" it leaves "10.9999/qt.1.2".
QString Remainder(const QString& path, const QString& prefix, const QString& route) {
    return path.mid(prefix.size() + route.size());
}

}  // namespace

TodaySite::TodaySite(HttpServer& server) {
    // A new secret for each object means that a clearance cookie kept from an earlier run is not
    // accepted and the check has to be passed again.
    m_secret = QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    m_clock.start();
    // The handler keeps its own copy of the section, because the list that Sections() returns is
    // gone when the loop ends and requests come later. It also holds this object's address, so the
    // object must live as long as the server may call its routes.
    for (const Section& section : Sections())
        server.Route(section.prefix,
                     [this, section](const HttpRequest& request) { return Answer(section, request); });
}

// The last value of each row switches the rate limit on. Gate and limit are independent of each
// other, and Answer() would apply both to a section that had both.
QVector<TodaySite::Section> TodaySite::Sections() {
    return {{QStringLiteral("/today/"), Gate::None, false},
            {QStringLiteral("/gated/"), Gate::BotCheck, false},
            {QStringLiteral("/strict/"), Gate::BrowserOnly, false},
            {QStringLiteral("/limited/"), Gate::None, true}};
}

// The link texts in HomePageLinks() spell this number out, so they have to change with it.
int TodaySite::ResultPageCount() {
    return 3;
}

int TodaySite::EntriesPerPage() {
    return 12;
}

QVector<TodaySite::Article> TodaySite::ResultPage(int page) {
    QVector<Article> articles;
    // A page outside the range gives an empty list, not an error; Answer() checks the range itself
    // to send a 404.
    if (page < 1 || page > ResultPageCount()) return articles;
    for (int number = 1; number <= EntriesPerPage(); ++number) {
        Article article = Make(page, number);
        // A few entries as result lists have them: an article listed again on
        // the next page, and one without full text.
        if (page == 2 && number == 4) article = Make(1, 2);
        // The article keeps its DOI and its abstract page; only the full text is missing.
        // Articles() skips it for that reason.
        if (page == 3 && number == 7) article.route = PdfRoute::None;
        articles.append(article);
    }
    return articles;
}

// Lists each article that has a PDF once, in the order of first appearance. Of the 36 entries, the
// one without full text and the repeated one drop out, which leaves 34.
QVector<TodaySite::Article> TodaySite::Articles() {
    QVector<Article> articles;
    for (int page = 1; page <= ResultPageCount(); ++page) {
        for (const Article& article : ResultPage(page)) {
            if (article.route == PdfRoute::None) continue;
            const bool listed = std::any_of(articles.begin(), articles.end(),
                                            [&](const Article& known) { return known.doi == article.doi; });
            if (!listed) articles.append(article);
        }
    }
    return articles;
}

QByteArray TodaySite::LargeResultPageHtml(int entries, Layout layout) {
    QVector<Article> articles;
    articles.reserve(entries);
    // Page number 9 lies beyond the real result pages, so these DOIs (10.9999/qt.9.1 and on)
    // cannot collide with listed ones. It also means that the links of these entries lead to a
    // 404.
    for (int number = 1; number <= entries; ++number) articles.append(Make(9, number));
    return ResultsPage(QStringLiteral("/today/"), articles, 1, 1, QStringLiteral("large"), layout).toUtf8();
}

// The number counts from 1. Mixed gives the odd positions to BodyEntry() and the even ones to
// Entry(), so a page of 12 holds six of each.
bool TodaySite::WrittenAsBody(Layout layout, int number) {
    return layout == Layout::Bodies || (layout == Layout::Mixed && number % 2 == 1);
}

QString TodaySite::ResultPagePath(const QString& prefix, int page, const QString& query, Layout layout) {
    return SearchHref(prefix, query, page - 1, layout);
}

QString TodaySite::ArticleKeyPath(const QString& prefix, const QString& doi) {
    return prefix + QStringLiteral("doi/pdf/") + doi;
}

// Gives the PDF address exactly as the article's reading page leads to it, so a test can compare
// it with what was found. For 10.9999/qt.1.2, a PdfDirectLink article, it ends in
// "?download=true", as the link on that page does; for 10.9999/qt.1.1 it has no query. An unknown
// DOI gives an empty string.
QString TodaySite::PdfUrl(const QString& baseUrl, const QString& prefix, const QString& doi) {
    const Article* article = FindArticle(doi);
    if (!article) return {};
    const QString direct = baseUrl + prefix + QStringLiteral("doi/pdfdirect/") + doi;
    return article->reading == Reading::PdfDirectLink ? direct + QStringLiteral("?download=true") : direct;
}

QString TodaySite::HomePageLinks() {
    return QStringLiteral(
               "<h2>今日版式</h2><ul><li><a href=\"%1\">检索结果（3 页）</a></li>"
               "<li><a href=\"%5\">检索页的新式条目（3 页）</a> · <a href=\"%6\">两种条目混排（3 "
               "页）</a></li>"
               "<li><a href=\"%2\">人机验证之后</a> · <a href=\"%3\">严格的人机验证</a> · "
               "<a href=\"%4\">限速</a></li></ul>")
        .arg(Escape(ResultPagePath(QStringLiteral("/today/"), 1)),
             Escape(ResultPagePath(QStringLiteral("/gated/"), 1)),
             Escape(ResultPagePath(QStringLiteral("/strict/"), 1)),
             Escape(ResultPagePath(QStringLiteral("/limited/"), 1)),
             Escape(ResultPagePath(QStringLiteral("/today/"), 1, QStringLiteral("protein"), Layout::Bodies)),
             Escape(ResultPagePath(QStringLiteral("/today/"), 1, QStringLiteral("protein"), Layout::Mixed)));
}

// The token is derived and not stored: the same User-Agent gets the same token for as long as this
// object lives. A cookie carried over to a client with another User-Agent does not match.
QByteArray TodaySite::ClearanceFor(const QByteArray& userAgent) const {
    return QCryptographicHash::hash(m_secret + '|' + userAgent, QCryptographicHash::Sha256).toHex().left(40);
}

bool TodaySite::Cleared(const Section& section, const HttpRequest& request) const {
    const QByteArray wanted = "qm_clearance=" + ClearanceFor(request.Header("User-Agent"));
    bool hasCookie = false;
    // A Cookie header joins its pairs with a semicolon and a space, hence the trimming. The whole
    // pair is compared, so neither a longer cookie name nor a shortened token passes.
    for (const QByteArray& pair : request.Header("Cookie").split(';'))
        if (pair.trimmed() == wanted) hasCookie = true;
    if (!hasCookie) return false;
    // The cookie is valid for the whole site and its token does not depend on the section, so one
    // earned under /gated/ counts under /strict/ too. There the request must also be a page
    // navigation; with the cookie alone it gets the challenge again.
    if (section.gate == Gate::BrowserOnly)
        return request.Header("Sec-Fetch-Mode").compare("navigate", Qt::CaseInsensitive) == 0;
    return true;
}

HttpResponse TodaySite::Challenge(const Section& section, const HttpRequest& request) const {
    // The script earns the clearance for the browser that runs it: the token
    // is made for this request's User-Agent.
    const QString script =
        QStringLiteral(
            "<script>setTimeout(function () {"
            "document.cookie = 'qm_clearance=%1; path=/; SameSite=Lax'; location.reload(); }, %2);</script>")
            .arg(QString::fromLatin1(ClearanceFor(request.Header("User-Agent"))))
            .arg(m_challengeDelayMs);
    const QString body =
        QStringLiteral(
            "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Just a "
            "moment...</title></head>"
            "<body><h1>正在检查您的浏览器…</h1><p>Checking if the site connection is secure.</p>"
            "<noscript>请启用 JavaScript 和 Cookie 以继续。</noscript>%1</body></html>\n")
            .arg(script);
    // The status tells the two gates apart: 503 for BrowserOnly and 403 for BotCheck.
    const bool strict = section.gate == Gate::BrowserOnly;
    HttpResponse response =
        HttpResponse::Status(strict ? 503 : 403, strict ? "Service Unavailable" : "Forbidden", body.toUtf8());
    // The script reloads the same address once the cookie is set, so a stored copy of this page
    // must not be used as the answer.
    response.Header("Cache-Control", "no-store");
    return response;
}

// Counts the requests of one section over the past second, a window that moves with each request
// and not a fixed slot. It also records the request, so it must be called exactly once for each.
bool TodaySite::OverRateLimit(const QString& prefix, qint64 nowMs) {
    QVector<qint64>& recent = m_recent[prefix];
    // A request exactly 1000 ms old no longer counts; one 999 ms old does.
    recent.erase(std::remove_if(recent.begin(), recent.end(), [&](qint64 at) { return nowMs - at >= 1000; }),
                 recent.end());
    // The time is added before the comparison, so refused requests count as well. A client that
    // keeps retrying at full speed stays over the limit until it slows down.
    recent.append(nowMs);
    return recent.size() > kRequestsPerSecond;
}

// Each branch sets the response and falls through to the end instead of returning, so that every
// request, refused or not, leaves one entry in the visit log with its final status. A new branch
// should do the same.
HttpResponse TodaySite::Answer(const Section& section, const HttpRequest& request) {
    Visit visit;
    visit.atMs = m_clock.elapsed();
    visit.path = request.path;
    visit.userAgent = request.Header("User-Agent");
    visit.navigation = request.Header("Sec-Fetch-Mode").compare("navigate", Qt::CaseInsensitive) == 0;

    HttpResponse response;
    const QString& prefix = section.prefix;
    const QString path = request.path;
    // The rate limit comes before the gate and the pages. The order of the two conditions matters
    // too: OverRateLimit() records the request, so it runs only for sections that have a limit.
    if (section.rateLimited && OverRateLimit(prefix, visit.atMs)) {
        response = HttpResponse::Status(
            429, "Too Many Requests",
            Page(QStringLiteral("Too Many Requests"), QStringLiteral("<h1>429 Too Many Requests</h1>"))
                .toUtf8());
        // One second is the length of the window, so after a pause that long without requests the
        // earlier ones no longer count.
        response.Header("Retry-After", "1");
    } else if (section.gate != Gate::None && !Cleared(section, request)) {
        response = Challenge(section, request);
    } else if (path == prefix + QLatin1String("action/doSearch")) {
        const QString start = request.query.queryItemValue(QStringLiteral("startPage"));
        // Without startPage this is page 1, and startPage=2 gives page 3. Text that is not a
        // number converts to 0 and so also gives page 1, while -1 gives page 0 and the 404 below.
        const int page = start.isEmpty() ? 1 : start.toInt() + 1;
        QString query = request.query.queryItemValue(QStringLiteral("AllField"), QUrl::FullyDecoded);
        // Forms send a space as a plus sign, which QUrlQuery leaves alone even when it decodes
        // fully.
        query.replace(QLatin1Char('+'), QLatin1Char(' '));
        const Layout layout = LayoutOfName(request.query.queryItemValue(QStringLiteral("layout")));
        if (page < 1 || page > ResultPageCount())
            response = HttpResponse::Status(404, "Not Found", "<html>no such page</html>");
        else
            response = HttpResponse::Text(
                ResultsPage(prefix, ResultPage(page), page, ResultPageCount(), query, layout).toUtf8());
    } else if (path == prefix + QLatin1String("large")) {
        // A missing or unreadable number becomes 0 and gives a page with an empty list. The upper
        // bound keeps one request from building a page of unlimited size.
        const int entries = qBound(0, request.query.queryItemValue(QStringLiteral("entries")).toInt(), 20000);
        const Layout layout = LayoutOfName(request.query.queryItemValue(QStringLiteral("layout")));
        response = HttpResponse::Text(LargeResultPageHtml(entries, layout));
    } else {
        QString doi;
        QString route;
        // The bare "doi/" must stay last, because the other routes start with it. If it came
        // first, "doi/pdf/10.9999/qt.1.1" would give the DOI "pdf/10.9999/qt.1.1", which no
        // article has.
        for (const QString& candidate :
             {QStringLiteral("doi/pdfdirect/"), QStringLiteral("doi/pdf/"), QStringLiteral("doi/epdf/"),
              QStringLiteral("doi/abs/"), QStringLiteral("doi/full/"), QStringLiteral("doi/")}) {
            if (path.startsWith(prefix + candidate)) {
                route = candidate;
                doi = Remainder(path, prefix, candidate);
                break;
            }
        }
        // If no route matched, the DOI is still empty, no article is found and the path ends in
        // the 404 below.
        const Article* article = FindArticle(doi);
        // All three of these addresses work for an article with full text, whichever of them its
        // list entry links to. For the one without full text they give a 404, while its landing,
        // abstract and doi/full/ pages still answer.
        const bool fullText = route == QLatin1String("doi/pdfdirect/") ||
                              route == QLatin1String("doi/pdf/") || route == QLatin1String("doi/epdf/");
        if (!article || (fullText && article->route == PdfRoute::None)) {
            response = HttpResponse::Status(404, "Not Found", "<html>no such page</html>");
        } else if (route == QLatin1String("doi/pdfdirect/")) {
            response = HttpResponse::Text(
                articlepages::MakePdf(QStringLiteral("Quillmere test library - doi:") + doi),
                "application/pdf");
        } else if (route == QLatin1String("doi/pdf/") || route == QLatin1String("doi/epdf/")) {
            // These two addresses look like PDFs but answer with the HTML reading page; a client
            // has to go on from there to doi/pdfdirect/.
            response = HttpResponse::Text(ReadingPage(HostBase(request), prefix, *article).toUtf8());
        } else {
            response = HttpResponse::Text(
                Page(article->title, QStringLiteral("<h1>%1</h1><p>Abstract of a test article.</p>")
                                         .arg(Escape(article->title)))
                    .toUtf8());
        }
    }
    // Taken from the finished response, so the log shows what the client was sent, including 429,
    // 403 and 503.
    visit.status = response.status;
    m_visits.append(visit);
    return response;
}
