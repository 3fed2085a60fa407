// Today's result pages written as the publisher writes them, shown in the
// real browser engine (offscreen) and harvested as the search window
// harvests: the page script reads the document, the rules make the items.
// Each case is one page: the search page's li.search__item > div.item__body
// entries, the table of contents' "issue-item" entries, both mixed, nested,
// without a PDF link, with and without open-access marks, a title holding
// highlighted words, and the last page without a next button.
#include <gtest/gtest.h>
#include <QHash>
#include <QStringList>

#include "httpserver.h"
#include "search/analysislist.h"
#include "browser/gui/browserview.h"
#include "search/gui/browserresultpage.h"
#include "search/harvestrules.h"
#include "support/testhome.h"

namespace {

// What one entry shows.
struct Shown {
    QString titleHtml;  // the title link's inner markup
    QString doi;
    // The path part between "/doi/" and the DOI in the PDF link: "pdfdirect" gives
    // "/doi/pdfdirect/10.1002/b.2". Cases that name only a title and a DOI get "epdf".
    QString route = QStringLiteral("epdf");  // "" for an entry without full text
    QString mark{};                          // the "doi-access" mark's words; "" for none
    QStringList authors{};
    QString date{};
};

// The abstract link is there for each entry; the full-text and PDF links come together, and only
// with a route. An entry with an empty route thus still has a link, but none that leads to a PDF.
QString FormatLinks(const Shown& shown) {
    QString links =
        QStringLiteral("<li><a href=\"/doi/abs/%1\" title=\"Abstract\">Abstract</a></li>").arg(shown.doi);
    if (!shown.route.isEmpty())
        links += QStringLiteral(
                     "<li><a href=\"/doi/full/%1\" title=\"Full text\">Full text</a></li>"
                     "<li><a href=\"/doi/%2/%1\" title=\"PDF\" class=\"pdf-download\">"
                     "<i class=\"icon-pdf\"></i> PDF</a></li>")
                     .arg(shown.doi, shown.route);
    return QStringLiteral(
               "<div class=\"content-item-format-links\"><ul class=\"rlist--inline separator\">%1</ul></div>")
        .arg(links);
}

// The search page's body, as it stands inside its list entry (or inside
// another entry, for the nested cases).
QString BodyHtml(const Shown& shown, const QString& inside = QString()) {
    // Names are plain text and get escaped here, while titleHtml goes in as it is, because its
    // cases need real markup inside the link.
    QString authors;
    for (const QString& author : shown.authors)
        authors +=
            QStringLiteral(
                "<li><span class=\"hlFld-ContribAuthor\"><a href=\"/action/doSearch?ContribAuthorRaw=x\" "
                "class=\"publication_contrib_author\"><span>%1</span></a></span></li>")
                .arg(author.toHtmlEscaped());
    // An empty mark leaves out the whole element, so an unmarked entry differs from one whose mark
    // holds other words.
    const QString mark = shown.mark.isEmpty()
                             ? QString()
                             : QStringLiteral(
                                   "<div class=\"doi-access-wrapper\"><div class=\"doi-access\" "
                                   "tabindex=\"0\">%1</div></div>")
                                   .arg(shown.mark);
    // All values go into one arg() call, which replaces the markers in a single pass; a "%1"
    // inside a title or a nested body would not be taken for a marker. `inside` stands last, still
    // within the body's DIV, which is what makes a nested entry.
    return QStringLiteral(
               "<div class=\"item__body\"><span class=\"meta__type\">Research Article</span>%1"
               "<h2 class=\"meta__title meta__title__margin\"><span class=\"hlFld-Title\">"
               "<a href=\"/doi/%2\" class=\"publication_title visitable\">%3</a></span></h2>"
               "<div class=\"meta__authors\"><ul class=\"meta__authors rlist--inline loa "
               "comma\">%4</ul></div>"
               "<div class=\"meta__details\"><a class=\"publication_meta_serial\" href=\"/journal/x\">"
               "Journal of Tests</a>, <span class=\"meta__volume\">Volume 41</span>"
               "<p class=\"meta__epubDate\"><span class=\"bold\">First published: </span>%5</p></div>"
               "%6%7</div>")
        .arg(mark, shown.doi, shown.titleHtml, authors, shown.date, FormatLinks(shown), inside);
}

// li.search__item > div.item__body, the DOI's inputs beside the body.
QString SearchItem(const Shown& shown) {
    // The DOI stands here three times: in data-id, in the hidden input and in the checkbox value.
    // None of them is inside div.item__body, so a reader starting from the body has to look
    // outside it to find them.
    return QStringLiteral(
               "<li class=\"clearfix separator search__item bulkDownloadWrapper\" data-id=\"%1\">"
               "<div class=\"input-group\"><input type=\"hidden\" name=\"doi\" value=\"%1\">"
               "<label class=\"checkbox--primary\"><input type=\"checkbox\" name=\"selectedDoi\" "
               "value=\"%1\">"
               "</label></div>%2</li>\n")
        .arg(shown.doi, BodyHtml(shown));
}

// A table of contents' entry; `inside` goes inside it.
QString IssueItem(const Shown& shown, const QString& inside = QString()) {
    // Open access is a SPAN with a second class, and other words are a DIV. The comparison is
    // exact, so " Free  Access " takes the DIV branch and reaches the page with its blanks
    // unchanged.
    QString mark;
    if (shown.mark == QLatin1String("Open Access"))
        mark = QStringLiteral("<span class=\"doi-access open-access\">Open Access</span>");
    else if (!shown.mark.isEmpty())
        mark = QStringLiteral("<div class=\"doi-access\">%1</div>").arg(shown.mark);
    // Here the link encloses the heading, the reverse of the search page's body. The entry shows a
    // fixed author and no date, so shown.authors and shown.date have no effect. Its list element
    // also carries the class search__item, so one entry matches by two class names and must still
    // be harvested once.
    return QStringLiteral(
               "<li class=\"search__item\"><div class=\"issue-item\"><div class=\"issue-item__header\">"
               "<span class=\"meta__type\">Research Article</span><div "
               "class=\"doi-access-container\">%1</div></div>"
               "<a class=\"issue-item__title visitable\" href=\"/doi/%2\"><h2>%3</h2></a>"
               "<ul class=\"rlist--inline loa comma\"><li><span class=\"author-style\">Q. "
               "Author</span></li></ul>"
               "%4%5</div></li>\n")
        .arg(mark, shown.doi, shown.titleHtml, FormatLinks(shown), inside);
}

// The numbered link "2" and the next button share one address. "&amp;" is HTML for "&", so the
// address read from the page has a plain "&" before startPage.
const QString kNext = QStringLiteral(
    "<nav class=\"pagination\"><ul class=\"rlist--inline pagination__list\"><li><span "
    "class=\"pagination__link "
    "active\">1</span></li><li><a class=\"pagination__link\" "
    "href=\"/action/doSearch?AllField=protein&amp;startPage=1\">2</a></li></ul>"
    "<a href=\"/action/doSearch?AllField=protein&amp;startPage=1\" class=\"pagination__btn--next\" "
    "aria-label=\"Next page\">›</a></nav>");
// The previous button and a numbered link are still there, both leading back to startPage=0. A
// rule that took just any pagination link would go backwards from here.
const QString kLast = QStringLiteral(
    "<nav class=\"pagination\"><a href=\"/action/doSearch?AllField=protein&amp;startPage=0\" "
    "class=\"pagination__btn--prev\" aria-label=\"Previous page\">‹</a><ul class=\"rlist--inline "
    "pagination__list\"><li><a class=\"pagination__link\" "
    "href=\"/action/doSearch?AllField=protein&amp;startPage=0\">"
    "1</a></li><li><span class=\"pagination__link active\" aria-current=\"page\">2</span></li></ul></nav>");

// The page declares UTF-8, and the fixture sends it through toUtf8(). Both have to agree, or the
// author names beyond ASCII would arrive altered.
QString ResultPage(const QString& entries, const QString& pagination = kNext) {
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Search "
               "results</title></head>"
               "<body><div class=\"search-result\"><ul class=\"rlist search-result__body "
               "items-results\">%1</ul>"
               "%2</div></body></html>")
        .arg(entries, pagination);
}

// The three search entries use the routes epdf, pdfdirect and pdf, so comparing their keys also
// shows that each route ends in the same form of address. The names hold accents and Chinese
// characters to follow them from the page to the item.
const Shown kOpen{"Open body",    "10.1002/b.1", "epdf", "Open Access", {"José Álvarez-Müller", "王小明"},
                  "12 March 2021"};
const Shown kFree{"Free body", "10.1002/b.2", "pdfdirect", "Free Access", {"Q. Author"}, "3 May 2020"};
// With neither an "Open Access" nor a "Free Access" mark, this entry drops out when only open
// access is asked for.
const Shown kClosed{"Closed body", "10.1002/b.3", "pdf", "", {"L. Researcher"}, "1 June 2019"};
// Authors and date stay empty, since IssueItem() would not print them.
const Shown kOpenItem{"Open item", "10.1002/i.1", "pdf", "Open Access"};
const Shown kFreeItem{"Free item", "10.1002/i.2", "epdf", "Free Access"};
const Shown kClosedItem{"Closed item", "10.1002/i.3", "pdfdirect", ""};

// One page and what harvesting it must give. `titles` and `dois` run in parallel, in the order in
// which the entries stand on the page.
struct MarkupCase {
    const char* name;
    QString page;
    bool openAccessOnly;
    QStringList titles;
    // Bare DOIs; the test turns them into full addresses, because the server's address is known
    // only at run time.
    QStringList dois;
    bool nextPage;
};

class HarvestMarkup : public ::testing::TestWithParam<MarkupCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listen());
        // The route is registered without a query, and the same page answers whatever startPage is
        // asked for. The parameter is read when the request comes in.
        server.Route("/action/doSearch",
                     [this](const HttpRequest&) { return HttpResponse::Text(GetParam().page.toUtf8()); });
        view.resize(1000, 800);
        view.show();
    }

    // Shows the case's page and harvests it as the search window does.
    PageSnapshot Harvest(AnalysisListModel& list) {
        bool loaded = false;
        QObject::connect(&view, &BrowserView::DocumentComplete,
                         [&](const QString&, bool ok) { loaded = ok; });
        view.Navigate(server.Url("/action/doSearch?AllField=protein&startPage=0"));
        // Only a successful load sets the flag, so a failed one runs into the time limit. EXPECT
        // is used because ASSERT needs a function returning void, and this one returns a snapshot.
        EXPECT_TRUE(WaitUntil([&] { return loaded; }, 30000));
        std::optional<PageSnapshot> snapshot;
        // The result page object is a temporary and is gone at the end of this statement. The
        // snapshot may arrive later, during the wait below, which is why it is stored in a local
        // that outlives the wait.
        BrowserResultPage(view).TakeSnapshot([&](const PageSnapshot& page) { snapshot = page; });
        EXPECT_TRUE(WaitUntil([&] { return snapshot.has_value(); }, 30000));
        // Without a snapshot nothing is harvested, so the list stays as the caller passed it and
        // the caller's own checks fail as well.
        if (!snapshot) return {};
        // The rules work on the snapshot alone and put what they find into `list`. The open-access
        // filter is applied here, so the returned snapshot still holds the entries that the filter
        // left out.
        HarvestCurrentPage(*snapshot, list, QString(), GetParam().openAccessOnly);
        return *snapshot;
    }

    // Members are destroyed in reverse order: the view goes first, while the server it loaded from
    // still exists.
    HttpServer server;
    BrowserView view;
};

// Compares whole lists, so a missing, doubled or misplaced entry fails. Where entries are nested
// the outer one counts: the NestedEntries page holds six entry blocks and gives four items, as
// "Open body" inside "Open item" and "Closed body" inside "Free body" add none.
TEST_P(HarvestMarkup, EveryEntryOnceInPageOrder) {
    const MarkupCase& c = GetParam();
    AnalysisListModel list;
    const PageSnapshot page = Harvest(list);
    ASSERT_TRUE(page.hasDocument);
    QStringList titles;
    QStringList keys;
    for (int row = 0; row < list.Count(); ++row) {
        titles << list.Item(row).title;
        keys << list.Item(row).key;
    }
    QStringList expectedKeys;
    // The key always has the "/doi/pdf/" form, whatever route the link used: an entry linking to
    // "/doi/epdf/10.1002/b.1" is expected under "/doi/pdf/10.1002/b.1" on this server. This makes
    // the key independent of the reader the page offers.
    for (const QString& doi : c.dois) expectedKeys << server.Url("/doi/pdf/" + doi);
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(keys, expectedKeys);
    // Read from the same snapshot as the entries, so finding the next page needs no second visit
    // to the browser.
    const auto next = NextPageLink(page);
    EXPECT_EQ(next.has_value(), c.nextPage);
    if (next) {
        // The page gives a relative address with "&amp;"; the link must come back absolute and
        // with a plain "&".
        EXPECT_EQ(next->href, server.Url("/action/doSearch?AllField=protein&startPage=1"));
    }
}

// Several pages run twice, with and without the open-access filter, so the two lists show exactly
// what the filter removes. "Access by subscription" does not pass it, while " Free  Access " does
// despite its extra blanks. In the highlighted title the tags vanish, "&amp;" becomes "&", and the
// line break with its indentation shrinks to one blank.
INSTANTIATE_TEST_SUITE_P(
    Pages, HarvestMarkup,
    ::testing::Values(
        MarkupCase{"SearchPage",
                   ResultPage(SearchItem(kOpen) + SearchItem(kFree) + SearchItem(kClosed)),
                   false,
                   {"Open body", "Free body", "Closed body"},
                   {"10.1002/b.1", "10.1002/b.2", "10.1002/b.3"},
                   true},
        MarkupCase{"SearchPageOpenAccessOnly",
                   ResultPage(SearchItem(kOpen) + SearchItem(kFree) + SearchItem(kClosed)),
                   true,
                   {"Open body", "Free body"},
                   {"10.1002/b.1", "10.1002/b.2"},
                   true},
        MarkupCase{"TableOfContents",
                   ResultPage(IssueItem(kOpenItem) + IssueItem(kClosedItem) + IssueItem(kFreeItem)),
                   false,
                   {"Open item", "Closed item", "Free item"},
                   {"10.1002/i.1", "10.1002/i.3", "10.1002/i.2"},
                   true},
        MarkupCase{"TableOfContentsOpenAccessOnly",
                   ResultPage(IssueItem(kOpenItem) + IssueItem(kClosedItem) + IssueItem(kFreeItem)),
                   true,
                   {"Open item", "Free item"},
                   {"10.1002/i.1", "10.1002/i.2"},
                   true},
        MarkupCase{"MixedPage",
                   ResultPage(SearchItem(kOpen) + IssueItem(kClosedItem) + SearchItem(kClosed) +
                              IssueItem(kFreeItem)),
                   false,
                   {"Open body", "Closed item", "Closed body", "Free item"},
                   {"10.1002/b.1", "10.1002/i.3", "10.1002/b.3", "10.1002/i.2"},
                   true},
        MarkupCase{"MixedPageOpenAccessOnly",
                   ResultPage(SearchItem(kOpen) + IssueItem(kClosedItem) + SearchItem(kClosed) +
                              IssueItem(kFreeItem)),
                   true,
                   {"Open body", "Free item"},
                   {"10.1002/b.1", "10.1002/i.2"},
                   true},
        // A table-of-contents entry holding a body of its own, a body holding
        // another, and a list entry holding two bodies: each entry once.
        MarkupCase{"NestedEntries",
                   ResultPage(IssueItem(kOpenItem, BodyHtml(kOpen)) +
                              QStringLiteral("<li class=\"search__item\">%1</li>")
                                  .arg(BodyHtml(kFree, BodyHtml(kClosed))) +
                              QStringLiteral("<li class=\"search__item\">%1%2</li>")
                                  .arg(BodyHtml(kFreeItem), BodyHtml(kClosedItem))),
                   false,
                   {"Open item", "Free body", "Free item", "Closed item"},
                   {"10.1002/i.1", "10.1002/b.2", "10.1002/i.2", "10.1002/i.3"},
                   true},
        MarkupCase{"EntriesWithoutPdfLink",
                   ResultPage(SearchItem({"No full text", "10.1002/n.1", ""}) + SearchItem(kClosed) +
                              IssueItem({"No full text either", "10.1002/n.2", ""})),
                   false,
                   {"Closed body"},
                   {"10.1002/b.3"},
                   true},
        MarkupCase{"SubscriptionMarks",
                   ResultPage(SearchItem({"Subscription", "10.1002/s.1", "pdf", "Access by subscription"}) +
                              SearchItem({"No mark", "10.1002/s.2", "pdf", ""}) + SearchItem(kFree) +
                              IssueItem({"Free words", "10.1002/s.3", "pdf", " Free  Access "})),
                   true,
                   {"Free body", "Free words"},
                   {"10.1002/b.2", "10.1002/s.3"},
                   true},
        MarkupCase{
            "TitleWithHighlightedWords",
            ResultPage(SearchItem({"CO<sub>2</sub> capture by <span class=\"hilite\">protein</span>\n"
                                   "   cages: <i>in vivo</i>  &amp; in <em class=\"hilite\">silico</em>",
                                   "10.1002/h.1"})),
            false,
            {"CO2 capture by protein cages: in vivo & in silico"},
            {"10.1002/h.1"},
            true},
        MarkupCase{"LastPageHasNoNextButton",
                   ResultPage(SearchItem(kOpen) + IssueItem(kOpenItem), kLast),
                   false,
                   {"Open body", "Open item"},
                   {"10.1002/b.1", "10.1002/i.1"},
                   false}),
    [](const ::testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

// What the search page's entry shows travels with the item: authors in order
// (names beyond ASCII as written), the date without its label, the DOI of the
// hidden input.
class HarvestMarkupShown : public HarvestMarkup {};

// The page puts a table-of-contents entry between two search entries. If details slipped from one
// entry to its neighbour, the second item would gain authors or a date, or the third would show
// the wrong ones.
TEST_P(HarvestMarkupShown, ItemsKeepWhatTheirEntryShowed) {
    AnalysisListModel list;
    Harvest(list);
    // Has to hold before the rows are addressed by number below.
    ASSERT_EQ(list.Count(), 3);
    ArticleMetadata open;
    open.title = "Open body";
    // Compared with the very list the page was built from, so the names must survive escaping,
    // UTF-8 and the page script unchanged.
    open.authors = kOpen.authors;
    open.publicationDate = "12 March 2021";
    open.doi = "10.1002/b.1";
    EXPECT_EQ(list.Item(0).metadata, open);
    // The table of contents shows the title; its DOI is the one its address names.
    ArticleMetadata item;
    // Authors and date are left empty on purpose: the entry does show "Q. Author", but in a markup
    // from which no author is expected to be taken.
    item.title = "Closed item";
    item.doi = "10.1002/i.3";
    EXPECT_EQ(list.Item(1).metadata, item);
    EXPECT_EQ(list.Item(2).metadata.authors, QStringList{"L. Researcher"});
    EXPECT_EQ(list.Item(2).metadata.publicationDate, "1 June 2019");
}

// The empty lists and the last flag are not looked at by this suite, which uses only the page and
// the filter setting. The tests of the base fixture do not run for it, since a TEST_P belongs to
// the fixture it names.
INSTANTIATE_TEST_SUITE_P(
    Page, HarvestMarkupShown,
    ::testing::Values(MarkupCase{"Mixed",
                                 ResultPage(SearchItem(kOpen) + IssueItem(kClosedItem) + SearchItem(kClosed)),
                                 false,
                                 {},
                                 {},
                                 true}),
    [](const ::testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

// The snapshot keeps of an entry's links those a rule may take, with their
// address only where it may name a PDF; what it leaves out no rule takes.
// One entry holds a link of each kind; the page is shown at an address whose
// path does not mention "pdf" and at one whose path does, where a relative
// address may name a PDF.
class EntryLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listen());
        // The links differ in one respect each: standing in a heading, an author or title class
        // (one in mixed case), a plain or relative address, "PDF" in capitals, a tab written as
        // "&#9;", or no address at all. A browser drops tabs when it parses an address, so the one
        // with the tab becomes "/doi/pdf/10.1/x".
        const QByteArray page = QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
            "<div class=\"issue-item\">"
            "<h2><a href=\"/doi/10.1/x\">In a heading</a></h2>"
            "<ul class=\"meta__authors\"><li><a class=\"publication_contrib_author\" "
            "href=\"/action/doSearch?ContribAuthorRaw=Q\">Q. Author</a></li></ul>"
            "<a class=\"Issue-Item__Title\" href=\"/doi/10.1/x\">Title class</a>"
            "<a href=\"/toc/journal\">Journal</a>"
            "<a href=\"abs/10.1/x\">Relative abstract</a>"
            "<a href=\"/DOI/PDF/10.1/x\">Upper-case PDF</a>"
            "<a href=\"/doi/p&#9;df/10.1/x\">Tab in the address</a>"
            "<a>No address</a>"
            "</div></body></html>").toUtf8();
        // Both paths serve the same bytes, so a difference between the two tests can only come
        // from the address of the page.
        for (const char* path : {"/action/doSearch", "/doi/pdf/browse/list"})
            server.Route(path, [page](const HttpRequest&) { return HttpResponse::Text(page); });
        view.resize(800, 600);
        view.show();
    }

    // The entry's links as text and address, "text=href".
    QStringList LinksShownAt(const QString& path) {
        bool loaded = false;
        const auto connection = QObject::connect(
            &view, &BrowserView::DocumentComplete, [&](const QString&, bool ok) { loaded = ok; });
        view.Navigate(server.Url(path));
        EXPECT_TRUE(WaitUntil([&] { return loaded; }, 30000));
        // The lambda writes to a local of this function, while the view lives on; a later load
        // must not reach it.
        QObject::disconnect(connection);
        std::optional<PageSnapshot> snapshot;
        BrowserResultPage(view).TakeSnapshot([&](const PageSnapshot& page) { snapshot = page; });
        EXPECT_TRUE(WaitUntil([&] { return snapshot.has_value(); }, 30000));
        QStringList links;
        // Anything but exactly one entry gives an empty list, which matches neither expectation,
        // so the tests fail without indexing into nothing.
        if (!snapshot || snapshot->entries.size() != 1) return links;
        // A link that was kept without its address reads as "Title class=", with nothing after the
        // sign.
        for (const DomLink& link : snapshot->entries[0].links) links << link.text + "=" + link.href;
        return links;
    }

    HttpServer server;
    BrowserView view;
};

TEST_F(EntryLinks, KeptWhereARuleMayTakeThem) {
    // Five of the eight links stay. The first three are kept for their place or class, with the
    // address left out because "/doi/10.1/x" holds no "pdf"; the last two are kept for their
    // address, whatever its case. "Journal", "Relative abstract" and the link without an address
    // are dropped.
    EXPECT_EQ(LinksShownAt("/action/doSearch"),
              (QStringList{"In a heading=", "Q. Author=", "Title class=",
                           "Upper-case PDF=" + server.Url("/DOI/PDF/10.1/x"),
                           "Tab in the address=" + server.Url("/doi/pdf/10.1/x")}));
}

TEST_F(EntryLinks, EveryAddressWhenThePagePathMentionsPdf) {
    // Now seven of the eight stay, each with its full address; only the one without an address is
    // missing. "abs/10.1/x" resolves against "/doi/pdf/browse/" and so does hold "pdf".
    // "/toc/journal" does not, yet it is kept: the page's path decides for all its links.
    EXPECT_EQ(LinksShownAt("/doi/pdf/browse/list"),
              (QStringList{"In a heading=" + server.Url("/doi/10.1/x"),
                           "Q. Author=" + server.Url("/action/doSearch?ContribAuthorRaw=Q"),
                           "Title class=" + server.Url("/doi/10.1/x"), "Journal=" + server.Url("/toc/journal"),
                           "Relative abstract=" + server.Url("/doi/pdf/browse/abs/10.1/x"),
                           "Upper-case PDF=" + server.Url("/DOI/PDF/10.1/x"),
                           "Tab in the address=" + server.Url("/doi/pdf/10.1/x")}));
}

// The older pages' blocks (citation, pagination and access DIVs) among many
// DIVs of today's kinds, whose classes merely mention those words: each block
// is read with its position among all DIVs, and a page without any reads none.
struct BlockCase {
    const char* name;
    // The page already has four DIVs before this markup, at positions 0 to 3, so the first DIV in
    // here is number 4.
    QString blocks;    // markup after a few of today's DIVs
    QString addedBy;   // a script of the page's own that adds an element, or ""
    // Positions count from 0 over all DIVs of the page, not just over the blocks that are read.
    QStringList read;  // "position:class" of the blocks read
};

class OlderBlocks : public ::testing::TestWithParam<BlockCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listen());
        const BlockCase& c = GetParam();
        // The script stands last in the body and runs while the page is being parsed, so what it
        // adds is there before the load is reported complete. With an empty `addedBy` it does
        // nothing.
        const QByteArray page =
            QStringLiteral(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                "<div class=\"doi-access-wrapper\"><div class=\"doi-access\">Free Access</div></div>"
                "<div class=\"item__body\"><div class=\"meta__authors\">x</div></div>%1"
                "<script>%2</script></body></html>")
                .arg(c.blocks, c.addedBy)
                .toUtf8();
        server.Route("/action/doSearch", [page](const HttpRequest&) { return HttpResponse::Text(page); });
        view.resize(800, 600);
        view.show();
    }

    HttpServer server;
    BrowserView view;
};

// Takes the snapshot as the search window does, but looks only at its DIVs and runs no rules on
// them.
TEST_P(OlderBlocks, ReadWhereverTheyStand) {
    bool loaded = false;
    QObject::connect(&view, &BrowserView::DocumentComplete, [&](const QString&, bool ok) { loaded = ok; });
    view.Navigate(server.Url("/action/doSearch"));
    ASSERT_TRUE(WaitUntil([&] { return loaded; }, 30000));
    std::optional<PageSnapshot> snapshot;
    BrowserResultPage(view).TakeSnapshot([&](const PageSnapshot& page) { snapshot = page; });
    ASSERT_TRUE(WaitUntil([&] { return snapshot.has_value(); }, 30000));
    QStringList read;
    // The class is printed just as the snapshot holds it, so a change of case or a trimmed blank
    // would fail the comparison.
    for (const DomDiv& div : snapshot->divs) read << QString::number(div.index) + ":" + div.className;
    EXPECT_EQ(read, GetParam().read);
}

// In PaginationInCapitals the DIV of class "x" is number 4 and is not read, yet it is counted, so
// the block is number 5. Capitals and surrounding blanks, even a no-break space, do not stop a
// class from being recognized, and they stay in the class name. The last case needs "DIV" in
// capitals, as getElementsByTagName compares the names of elements outside HTML in their written
// case.
INSTANTIATE_TEST_SUITE_P(
    Page, OlderBlocks,
    ::testing::Values(BlockCase{"NoneAmongTodaysDivs", "<div class=\"meta__details\">y</div>", "", {}},
                      BlockCase{"AccessWithOtherBlanksAround",
                                "<div class=\"&#160;Access\t\">open</div>",
                                "",
                                {QStringLiteral("4:\u00A0Access\t")}},
                      BlockCase{"PaginationInCapitals",
                                "<div class=\"x\"></div><div class=\"PAGINATION\"><ul><li>1</li></ul></div>",
                                "",
                                {"5:PAGINATION"}},
                      BlockCase{"CitationAfterTheOthers",
                                "<div class=\"citation tocArticle\"><a href=\"/doi/1\">A</a></div>",
                                "",
                                {"4:citation tocArticle"}},
                      // An element of another kind named "DIV" counts among the DIVs as
                      // the page's own getElementsByTagName counts it.
                      BlockCase{"ElementOfAnotherKindNamedDiv",
                                "",
                                "var d = document.createElementNS('http://www.w3.org/2000/svg', 'DIV');"
                                " d.setAttribute('class', 'citation'); document.body.appendChild(d);",
                                {"4:citation"}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

}  // namespace
