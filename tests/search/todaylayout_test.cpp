// Today's result lists and reading pages on plain data: which entry gives
// which item, the open-access mark, the next-page button and the page number,
// and where a reading page names its PDF. The older pages' rules keep the
// first word on every page.
#include <gtest/gtest.h>
#include <QStringList>

#include "search/analysislist.h"
#include "search/articleanalysis.h"
#include "search/domsnapshot.h"
#include "search/harvestrules.h"
#include "search/readingpage.h"

namespace {

const QString kSite = QStringLiteral("https://lib.example");

DomLink Link(const QString& text, const QString& href, const QString& className = QString(),
             QVector<DomAncestor> ancestors = {}) {
    DomLink link;
    link.text = text;
    link.href = href;
    link.className = className;
    link.ancestors = std::move(ancestors);
    return link;
}

DomLink TitleLink(const QString& title, const QString& doi) {
    return Link(title, kSite + "/doi/" + doi, "issue-item__title visitable");
}

DomLink PdfLink(const QString& route, const QString& doi) {
    return Link("PDF", kSite + "/doi/" + route + "/" + doi);
}

DomEntry Entry(QVector<DomLink> links, QVector<DomMark> marks = {}, const QString& className = "issue-item") {
    DomEntry entry;
    entry.className = className;
    entry.links = std::move(links);
    entry.marks = std::move(marks);
    return entry;
}

PageSnapshot Page(QVector<DomEntry> entries) {
    PageSnapshot page;
    page.hasDocument = true;
    page.url = kSite + "/action/doSearch?AllField=x";
    page.entries = std::move(entries);
    return page;
}

QString Key(const QString& doi) {
    return kSite + "/doi/pdf/" + doi;
}

// --- one address -------------------------------------------------------------------

struct AddressCase {
    const char* name;
    QString href;
    QString expected;
};

class TodayAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(TodayAddress, IsTheArticlesPdfKey) {
    EXPECT_EQ(TodayArticleAddress(GetParam().href), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TodayAddress,
    ::testing::Values(
        AddressCase{"PdfRouteStays", kSite + "/doi/pdf/10.1002/a.1", Key("10.1002/a.1")},
        AddressCase{"ReaderRouteIsThePdfOne", kSite + "/doi/epdf/10.1002/a.1", Key("10.1002/a.1")},
        AddressCase{"DirectRouteIsThePdfOne", kSite + "/doi/pdfdirect/10.1002/a.1?download=true",
                    Key("10.1002/a.1")},
        AddressCase{"AnyLetterCase", kSite + "/DOI/EPDF/10.1002/A.1", Key("10.1002/A.1")},
        AddressCase{"QueryAndFragmentDropped", kSite + "/doi/pdf/10.1002/a.1?x=1&amp;y=2#page=3",
                    Key("10.1002/a.1")},
        AddressCase{"BlanksBeforeTheQueryDropped", kSite + "/doi/pdf/10.1002/a.1 \t?download=true",
                    Key("10.1002/a.1")},
        AddressCase{"UnderAPrefix", kSite + "/journal/doi/epdf/10.1/b", kSite + "/journal/doi/pdf/10.1/b"},
        AddressCase{"LandingPageIsNoPdf", kSite + "/doi/10.1002/a.1", ""},
        AddressCase{"AbstractIsNoPdf", kSite + "/doi/abs/10.1002/a.1", ""},
        AddressCase{"RouteWithoutDoi", kSite + "/doi/pdf/", ""},
        AddressCase{"RouteOnlyInTheQuery", kSite + "/search?next=/doi/pdf/10.1/a", ""},
        AddressCase{"RouteInTheHostPart", "https://doi/pdf/x.example/10.1/a", ""},
        AddressCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// --- one entry ---------------------------------------------------------------------

struct EntryCase {
    const char* name;
    DomEntry entry;
    QString title;  // "" when the entry yields nothing
    QString address;
};

class TodayEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(TodayEntry, YieldsTitleAndKey) {
    const EntryCase& c = GetParam();
    const auto candidate = TodayEntryCandidate(c.entry);
    if (c.title.isEmpty()) {
        EXPECT_FALSE(candidate.has_value());
        return;
    }
    ASSERT_TRUE(candidate.has_value());
    EXPECT_EQ(candidate->title, c.title);
    EXPECT_EQ(candidate->address, c.address);
}

const DomAncestor kBody{"DIV", "item__body"};
const DomAncestor kHeading{"H2", "meta__title"};
const DomAncestor kTitleWrapper{"DIV", "issue-item__title"};

INSTANTIATE_TEST_SUITE_P(
    Rules, TodayEntry,
    ::testing::Values(
        EntryCase{"TitleClassAndReaderLink",
                  Entry({TitleLink("  A\n title ", "10.1/a"), Link("Abstract", kSite + "/doi/abs/10.1/a"),
                         PdfLink("epdf", "10.1/a")}),
                  "A title", Key("10.1/a")},
        EntryCase{
            "TitleInsideATitleWrapper",
            Entry({Link("Wrapped", kSite + "/doi/10.1/w", "", {kTitleWrapper}), PdfLink("pdf", "10.1/w")}),
            "Wrapped", Key("10.1/w")},
        EntryCase{"BodyHeadingLink",
                  Entry({Link("Author", kSite + "/author/x", "", {kBody}),
                         Link("Heading title", kSite + "/doi/10.1/h", "publication_title", {kBody, kHeading}),
                         PdfLink("pdfdirect", "10.1/h")}),
                  "Heading title", Key("10.1/h")},
        EntryCase{"HeadingOutsideTheBodyIsNoTitle",
                  Entry({Link("Stray heading", kSite + "/doi/10.1/s", "", {kHeading, kBody}),
                         PdfLink("pdf", "10.1/s")}),
                  "", ""},
        EntryCase{"TitleClassWinsOverAnEarlierBodyHeading",
                  Entry({Link("Heading", kSite + "/doi/10.1/x", "", {kBody, kHeading}),
                         TitleLink("Classed", "10.1/x"), PdfLink("pdf", "10.1/x")}),
                  "Classed", Key("10.1/x")},
        EntryCase{
            "ClassNameMustBeWhole",
            Entry({Link("Almost", kSite + "/doi/10.1/y", "issue-item__title-x"), PdfLink("pdf", "10.1/y")}),
            "", ""},
        EntryCase{"FirstPdfRouteCounts",
                  Entry({TitleLink("T", "10.1/t"), PdfLink("pdfdirect", "10.1/first"),
                         PdfLink("pdf", "10.1/second")}),
                  "T", Key("10.1/first")},
        EntryCase{"NoPdfLink", Entry({TitleLink("T", "10.1/t"), Link("Abstract", kSite + "/doi/abs/10.1/t")}),
                  "", ""},
        EntryCase{"EmptyTitle", Entry({TitleLink("   ", "10.1/t"), PdfLink("pdf", "10.1/t")}), "", ""},
        EntryCase{"NoLinks", Entry({}), "", ""}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// --- open access ---------------------------------------------------------------------

TEST(TodayOpenAccess, MarksByClassOrWords) {
    const struct {
        const char* name;
        QVector<DomMark> marks;
        bool open;
    } cases[] = {
        {"OpenAccessClass", {{"doi-access open-access", "OA"}}, true},
        {"FreeAccessWords", {{"doi-access", " Free  Access "}}, true},
        {"FullAccessWords", {{"doi-access", "full access"}}, true},
        {"OlderClassName", {{"icon freeAccess", ""}}, true},
        {"LicensedContent", {{"licensedContent", ""}}, true},
        {"ContainerOnly", {{"doi-access-container", ""}}, false},
        {"SubscriptionWords", {{"doi-access", "Access by subscription"}}, false},
        {"ClassMustBeWhole", {{"no-open-access-here", ""}}, false},
        {"NoMark", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOpenAccessEntry(Entry({}, c.marks)), c.open) << c.name;
}

// --- the page ------------------------------------------------------------------------

TEST(TodayResultList, OpenAccessFilterNestedEntriesAndOtherClasses) {
    DomEntry open =
        Entry({TitleLink("Open", "10.1/o"), PdfLink("epdf", "10.1/o")}, {{"open-access", "Open Access"}});
    DomEntry closed = Entry({TitleLink("Closed", "10.1/c"), PdfLink("pdf", "10.1/c")});
    DomEntry outer = Entry({TitleLink("Outer", "10.1/n"), PdfLink("pdf", "10.1/n")});
    DomEntry inner = outer;
    inner.outerEntry = 2;
    DomEntry other = Entry({TitleLink("Other", "10.1/z"), PdfLink("pdf", "10.1/z")}, {}, "issue-item__body");
    const PageSnapshot page = Page({open, closed, outer, inner, other});

    QStringList all;
    for (const auto& candidate : TodayResultCandidates(page, false)) all << candidate.title;
    EXPECT_EQ(all, (QStringList{"Open", "Closed", "Outer"}));
    QStringList openOnly;
    for (const auto& candidate : TodayResultCandidates(page, true)) openOnly << candidate.title;
    EXPECT_EQ(openOnly, QStringList{"Open"});
}

TEST(TodayResultList, RunsOnlyWhenTheOlderRulesFindNothing) {
    PageSnapshot page = Page({Entry({TitleLink("Today", "10.1/t"), PdfLink("epdf", "10.1/t")})});
    AnalysisListModel list;
    HarvestCurrentPage(page, list, "/f/", false);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0).key, Key("10.1/t"));
    EXPECT_EQ(list.Item(0).title, "Today");
    EXPECT_EQ(list.Item(0).type, "pdf");
    EXPECT_EQ(list.Item(0).folder, "/f/");
    EXPECT_EQ(list.Item(0).tag, page.url);

    // A page with an older citation block as well: only the older rule speaks.
    DomDiv citation;
    citation.className = "citation article";
    citation.inResultList = true;
    citation.links = {Link("Older", kSite + "/doi/10.1/old"), Link("PDF(10K)", kSite + "/doi/10.1/old/epdf")};
    page.hasResultList = true;
    page.divs = {citation};
    AnalysisListModel both;
    HarvestCurrentPage(page, both, QString(), false);
    ASSERT_EQ(both.Count(), 1);
    EXPECT_EQ(both.Item(0).key, kSite + "/doi/10.1/old/pdf");

    // Older blocks that are all filtered out leave the page to today's rules.
    DomDiv access;
    access.className = "access";
    access.inResultList = true;
    page.divs = {access, citation};
    AnalysisListModel filtered;
    HarvestCurrentPage(page, filtered, QString(), true);
    EXPECT_EQ(filtered.Count(), 0);  // today's entry has no open-access mark either
    HarvestCurrentPage(page, filtered, QString(), false);
    EXPECT_EQ(filtered.Count(), 1);
}

// --- next page -------------------------------------------------------------------------

DomLink NextLink(const QString& href, const QString& className, const QString& rel, const QString& label,
                 int anchorIndex = 7) {
    DomLink link = Link(QString(), href, className);
    link.rel = rel;
    link.ariaLabel = label;
    link.anchorIndex = anchorIndex;
    return link;
}

struct ButtonCase {
    const char* name;
    QVector<DomLink> links;
    int anchorIndex;  // -1: no button
    int pageNumber;
};

class NextButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(NextButton, FoundWithItsPageNumber) {
    const ButtonCase& c = GetParam();
    PageSnapshot page = Page({});
    page.nextLinks = c.links;
    const auto button = FindNextPageButton(page);
    EXPECT_EQ(button ? button->anchorIndex : -1, c.anchorIndex);
    EXPECT_EQ(TodayPageNumber(page), c.pageNumber);
    EXPECT_EQ(CurrentPageNumber(page), c.pageNumber);
    const auto next = NextPageLink(page);
    EXPECT_EQ(next ? next->anchorIndex : -1, c.anchorIndex);
}

const QString kSecond = kSite + "/action/doSearch?AllField=x&startPage=1&pageSize=20";

INSTANTIATE_TEST_SUITE_P(
    Rules, NextButton,
    ::testing::Values(
        ButtonCase{"ByClass", {NextLink(kSecond, "pagination__btn--next", "", "")}, 7, 1},
        ButtonCase{"ByRel", {NextLink(kSite + "/s?startPage=4", "", "nofollow Next", "", 3)}, 3, 4},
        ButtonCase{"ByLabel", {NextLink(kSite + "/s?startPage=2", "", "", " next  PAGE ", 5)}, 5, 2},
        ButtonCase{"FirstQualifyingOne",
                   {NextLink(kSite + "/s?startPage=9", "next-issue", "", "Next issue", 1),
                    NextLink(kSite + "/s?startPage=2", "pagination__btn--next", "", "", 2)},
                   2,
                   2},
        ButtonCase{"WithoutAddress", {NextLink("", "pagination__btn--next", "next", "Next")}, -1, 0},
        ButtonCase{
            "WithoutStartPage", {NextLink(kSite + "/s?page=3", "pagination__btn--next", "", "")}, 7, 0},
        ButtonCase{"StartPageNotANumber", {NextLink(kSite + "/s?startPage=x", "", "next", "")}, 7, 0},
        ButtonCase{"PreviousButtonIsNoNext",
                   {NextLink(kSecond, "pagination__btn--prev", "prev", "Previous page")},
                   -1,
                   0},
        ButtonCase{"OlderNextLinkIsNoButton", {NextLink(kSecond, "next", "", "")}, -1, 0}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

TEST(NextPage, OlderPaginationAndPageNumberComeFirst) {
    PageSnapshot page = Page({});
    DomDiv pagination;
    pagination.index = 4;
    pagination.className = "paginationFilter";
    DomListEntry selected;
    selected.className = "selected";
    DomListEntry following;
    following.hasLink = true;
    following.firstLink = Link("3", kSite + "/page/3?query=x");
    pagination.listEntries = {selected, following};
    page.divs = {pagination};
    DomLink olderNext = NextLink(kSite + "/page/3?query=x", "next", "", "");
    olderNext.title = "Next";
    page.nextLinks = {olderNext, NextLink(kSite + "/s?startPage=8", "pagination__btn--next", "", "", 9)};
    const auto next = NextPageLink(page);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->divIndex, 4);
    EXPECT_EQ(next->anchorIndex, -1);
    EXPECT_EQ(CurrentPageNumber(page), 2);
}

TEST(SnapshotJson, TodaysEntriesAndNextButtonsAreRead) {
    const PageSnapshot page = SnapshotFromJson(R"({"ok":true,"next":[{"h":"u","c":"pagination__btn--next",
        "r":"next","al":"Next page","i":12}],"e":[{"c":"issue-item","o":-1,"a":[{"t":"T","h":"h",
        "an":[{"g":"H2","c":"meta__title"}]}],"m":[{"c":"open-access","t":"Open Access"}]},{"c":"issue-item","o":0},
        {"a":[7]},5]})");
    ASSERT_TRUE(page.hasDocument);
    ASSERT_EQ(page.nextLinks.size(), 1);
    EXPECT_EQ(page.nextLinks[0].rel, "next");
    EXPECT_EQ(page.nextLinks[0].ariaLabel, "Next page");
    EXPECT_EQ(page.nextLinks[0].anchorIndex, 12);
    ASSERT_EQ(page.entries.size(), 4);
    EXPECT_EQ(page.entries[0].links[0].ancestors[0].tagName, "H2");
    EXPECT_EQ(page.entries[0].marks[0].text, "Open Access");
    EXPECT_EQ(page.entries[1].outerEntry, 0);
    EXPECT_EQ(page.entries[2].links[0].text, "");  // not an object: an empty link
    EXPECT_EQ(page.entries[3].className, "");
}

TEST(SnapshotScripts, ClickingAnAnchorNamesItsIndexAndAddress) {
    PageLinkLocation button;
    button.anchorIndex = 42;
    button.href = "https://lib.example/s?a=1&b='\"</script>";
    const QString script = ClickLinkScript(button);
    EXPECT_TRUE(script.contains("getElementsByTagName('A')[42]"));
    EXPECT_TRUE(script.contains(R"("https://lib.example/s?a=1&b='\"</script>")"));
}

// --- reading pages -----------------------------------------------------------------------

struct ReadingCase {
    const char* name;
    QString page;
    QString expected;  // as the page writes it
};

class ReadingPage : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingPage, NamesThePdf) {
    EXPECT_EQ(PdfSourceOfReadingPage(GetParam().page), GetParam().expected);
}

const QString kMeta =
    QStringLiteral("<meta name=\"citation_pdf_url\" content=\"https://lib.example/doi/pdf/10.1/a\">");

INSTANTIATE_TEST_SUITE_P(
    Rules, ReadingPage,
    ::testing::Values(
        ReadingCase{"OlderFrameFirst",
                    "<iframe id=\"pdfDocument\" src=\"/older.pdf\"></iframe>" + kMeta +
                        "<a href=\"/doi/pdfdirect/10.1/a\">x</a>",
                    "/older.pdf"},
        ReadingCase{"FrameAttributesInAnyOrder",
                    "<IFrame width=1 SRC='/f.pdf?a=1&amp;b=2' ID = \"PDFDocument\">", "/f.pdf?a=1&b=2"},
        ReadingCase{"FrameUnquoted", "<iframe src=/u.pdf id=pdfDocument>", "/u.pdf"},
        ReadingCase{"OtherFrameIgnored",
                    "<iframe src=\"/ad.html\" id=\"banner\"><iframe id=pdfDocument src=/p.pdf>", "/p.pdf"},
        ReadingCase{"CitationPdfUrlGivesTheDirectFile", "<head>" + kMeta + "</head>",
                    "https://lib.example/doi/pdfdirect/10.1/a"},
        ReadingCase{"CitationAttributesReversedAndCapitals",
                    "<META CONTENT='https://lib.example/DOI/PDF/10.1/b' NAME='Citation_PDF_URL'>",
                    "https://lib.example/DOI/pdfdirect/10.1/b"},
        ReadingCase{"CitationWithoutPdfSegmentKept",
                    "<meta name=citation_pdf_url content=https://cdn.example/x.pdf>",
                    "https://cdn.example/x.pdf"},
        ReadingCase{"CitationPdfOnlyInTheQueryKept",
                    "<meta name=citation_pdf_url content=\"https://lib.example/get?path=/pdf/1\">",
                    "https://lib.example/get?path=/pdf/1"},
        ReadingCase{"CitationBeforeTheDirectLink",
                    "<a href=\"/doi/pdfdirect/10.1/z?download=true\">PDF</a>" + kMeta,
                    "https://lib.example/doi/pdfdirect/10.1/a"},
        ReadingCase{"DirectLinkLast",
                    "<a href=\"/doi/abs/10.1/d\">Abstract</a><abbr href=\"/doi/pdfdirect/no\"></abbr>"
                    "<a class=x href=\"/doi/pdfdirect/10.1/d?download=true&amp;x=1\">PDF</a>",
                    "/doi/pdfdirect/10.1/d?download=true&x=1"},
        ReadingCase{"OtherMetaIgnored", "<meta name=\"citation_doi\" content=\"10.1/a\">", ""},
        ReadingCase{
            "QuotedGreaterThanInsideATag",
            "<meta title=\"a>b\" name=\"citation_pdf_url\" content=\"https://lib.example/doi/pdf/10.1/q\">",
            "https://lib.example/doi/pdfdirect/10.1/q"},
        ReadingCase{"UnclosedTagAtTheEnd",
                    "<meta name=\"citation_pdf_url\" content=\"https://lib.example/doi/pdf/1", ""},
        ReadingCase{"Nothing", "<html><body>no full text</body></html>", ""}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

TEST(ReadingPageItem, CitationPdfUrlBecomesTheDownloadItem) {
    const AnalysisItem item{
        "https://lib.example/doi/pdf/10.1/a", "Title", "pdf", "", "", "", "https://lib.example/s"};
    const auto download =
        DownloadFromArticlePage("<html><head>" + kMeta + "</head></html>", item, {FileNamingMode::Title, "/s/"});
    ASSERT_TRUE(download.has_value());
    EXPECT_EQ(download->key, "https://lib.example/doi/pdfdirect/10.1/a");
    EXPECT_EQ(download->tag, item.key);
    // A relative direct link is resolved against the reading page.
    const auto relative =
        DownloadFromArticlePage("<a href=\"/doi/pdfdirect/10.1/a\">PDF</a>", item, {FileNamingMode::Title, "/s/"});
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(relative->key, "https://lib.example/doi/pdfdirect/10.1/a");
    // Whatever the reading, only web addresses become items.
    EXPECT_FALSE(DownloadFromArticlePage("<meta name=citation_pdf_url content=file:///etc/pdf/x>", item,
                                         {FileNamingMode::Title, "/s/"})
                     .has_value());
}

TEST(TagAttributes, ReadsEveryForm) {
    const auto attributes = TagAttributes(u"<meta a=1 B='two words' c=\"3\" d e = 5 a=again/");
    EXPECT_EQ(attributes.value("a"), "1");
    EXPECT_EQ(attributes.value("b"), "two words");
    EXPECT_EQ(attributes.value("c"), "3");
    EXPECT_TRUE(attributes.contains("d"));
    EXPECT_EQ(attributes.value("d"), "");
    EXPECT_EQ(attributes.value("e"), "5");
    EXPECT_TRUE(TagAttributes(u"<br").isEmpty());
}

}  // namespace
