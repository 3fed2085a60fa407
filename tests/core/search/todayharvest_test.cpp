// Today's result pages as the page script reads them: the search page's
// entries (li.search__item > div.item__body), the table of contents'
// "issue-item" entries, both mixed on one page, nested, without a PDF link,
// with and without open-access marks, and the last page without a next
// button. Each snapshot is shaped the way the script reads the publisher's
// markup (the same markup goes through the real browser in the search
// room's tests); the rules run on it without a browser.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QStringList>

#include "search/analysislist.h"
#include "search/domsnapshot.h"
#include "search/harvestrules.h"

namespace {

const QString kSite = QStringLiteral("https://lib.example");
const QString kPageUrl = kSite + "/action/doSearch?AllField=protein&startPage=0&pageSize=20";

DomLink A(const QString& text, const QString& href, const QString& className = QString(),
          QVector<DomAncestor> ancestors = {}) {
    DomLink link;
    link.text = text;
    link.href = href;
    link.className = className;
    link.ancestors = std::move(ancestors);
    return link;
}

QString Key(const QString& doi) {
    return kSite + "/doi/pdf/" + doi;
}

// What one entry shows.
struct Shown {
    QString title;  // as the browser renders the title link's text
    QString doi;
    QString route = QStringLiteral("epdf");  // "" for an entry without full text
    QString mark{};                          // the text of its "doi-access" mark; "" for none
    QStringList authors{};
    QString date{};  // the text of p.meta__epubDate
};

QVector<DomLink> FormatLinks(const Shown& shown, const QVector<DomAncestor>& around) {
    QVector<DomLink> links{A("Abstract", kSite + "/doi/abs/" + shown.doi, "", around)};
    if (!shown.route.isEmpty()) {
        links << A("Full text", kSite + "/doi/full/" + shown.doi, "", around)
              << A("PDF", kSite + "/doi/" + shown.route + "/" + shown.doi, "", around);
    }
    return links;
}

// li.search__item > div.item__body, read with the list entry that holds it:
// the hidden DOI input and the checkbox beside the body, the rest inside it.
DomEntry Body(const Shown& shown) {
    const DomAncestor body{"DIV", "item__body"};
    DomEntry entry;
    entry.className = "item__body";
    entry.links << A("Research Article", kSite + "/topic/x", "", {body})
                << A(shown.title, kSite + "/doi/" + shown.doi, "publication_title visitable",
                     {body, {"H2", "meta__title meta__title__margin"}, {"SPAN", "hlFld-Title"}});
    for (const QString& author : shown.authors)
        entry.links << A(author, kSite + "/action/doSearch?ContribAuthorRaw=" + author,
                         "publication_contrib_author",
                         {body, {"DIV", "meta__authors"}, {"UL", "meta__authors rlist--inline loa comma"}});
    entry.links << A("Journal of Tests", kSite + "/journal/x", "publication_meta_serial", {body});
    entry.links << FormatLinks(shown, {body});
    if (!shown.mark.isEmpty())
        entry.marks << DomMark{"doi-access-wrapper", shown.mark} << DomMark{"doi-access", shown.mark};
    if (!shown.date.isEmpty()) entry.dates << DomText{"P", "meta__epubDate", shown.date};
    entry.inputs << DomInput{"hidden", "doi", shown.doi} << DomInput{"checkbox", "selectedDoi", shown.doi};
    return entry;
}

// The table of contents' entry: a classed title link with the heading inside it.
DomEntry IssueItem(const Shown& shown) {
    DomEntry entry;
    entry.className = "issue-item";
    entry.links << A(shown.title, kSite + "/doi/" + shown.doi, "issue-item__title visitable");
    entry.links << FormatLinks(shown, {});
    entry.marks << DomMark{"doi-access-container", shown.mark};
    if (shown.mark == QLatin1String("Open Access"))
        entry.marks << DomMark{"doi-access open-access", shown.mark};
    else if (!shown.mark.isEmpty())
        entry.marks << DomMark{"doi-access", shown.mark};
    return entry;
}

DomLink NextButton(int startPage) {
    DomLink link = A("›", kSite + "/action/doSearch?AllField=protein&startPage=" + QString::number(startPage),
                     "pagination__btn--next");
    link.ariaLabel = "Next page";
    link.anchorIndex = 90;
    return link;
}

DomLink PreviousButton() {
    DomLink link = A("‹", kSite + "/action/doSearch?AllField=protein&startPage=1", "pagination__btn--prev");
    link.ariaLabel = "Previous page";
    link.anchorIndex = 80;
    return link;
}

PageSnapshot Page(QVector<DomEntry> entries, QVector<DomLink> nextLinks = {NextButton(1)}) {
    PageSnapshot page;
    page.hasDocument = true;
    page.url = kPageUrl;
    page.entries = std::move(entries);
    page.nextLinks = std::move(nextLinks);
    return page;
}

// Entries of a page, with the outer one of each nested pair named by its index.
PageSnapshot Nested(QVector<DomEntry> entries, const QVector<QPair<int, int>>& innerOuter) {
    for (const auto& [inner, outer] : innerOuter) entries[inner].outerEntry = outer;
    return Page(std::move(entries));
}

const Shown kOpen{"Open body",
                  "10.1002/b.1",
                  "epdf",
                  "Open Access",
                  {"José Álvarez-Müller", "王小明"},
                  "First published: 12 March 2021"};
const Shown kFree{"Free body", "10.1002/b.2", "pdfdirect", "Free Access", {"Q. Author"}, "3 May 2020"};
const Shown kClosed{"Closed body", "10.1002/b.3", "pdf", "", {}, ""};
const Shown kOpenItem{"Open item", "10.1002/i.1", "pdf", "Open Access"};
const Shown kFreeItem{"Free item", "10.1002/i.2", "epdf", "Free Access"};
const Shown kClosedItem{"Closed item", "10.1002/i.3", "pdfdirect", ""};

struct HarvestCase {
    const char* name;
    PageSnapshot page;
    bool openAccessOnly;
    QStringList titles;  // of the items, in order
    QStringList dois;    // their keys are the DOIs' /doi/pdf/ addresses
    int nextAnchor;      // the next-page button's anchor, -1 for none
};

class TodayPages : public ::testing::TestWithParam<HarvestCase> {};

TEST_P(TodayPages, EveryEntryOnceInPageOrder) {
    const HarvestCase& c = GetParam();
    AnalysisListModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    HarvestCurrentPage(c.page, list, "/f/", c.openAccessOnly);
    QStringList titles;
    QStringList keys;
    for (int row = 0; row < list.Count(); ++row) {
        titles << list.Item(row).title;
        keys << list.Item(row).key;
        EXPECT_EQ(list.Item(row).tag, kPageUrl);
        EXPECT_EQ(list.Item(row).type, "pdf");
    }
    QStringList expectedKeys;
    for (const QString& doi : c.dois) expectedKeys << Key(doi);
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(keys, expectedKeys);
    // A second harvest of the same page adds nothing.
    HarvestCurrentPage(c.page, list, "/f/", c.openAccessOnly);
    EXPECT_EQ(list.Count(), c.titles.size());

    const auto next = NextPageLink(c.page);
    EXPECT_EQ(next ? next->anchorIndex : -1, c.nextAnchor);
    if (c.nextAnchor < 0) {
        EXPECT_EQ(CurrentPageNumber(c.page), 0);
    }
}

DomEntry Titled(const Shown& shown, const QString& renderedTitle) {
    DomEntry entry = Body(shown);
    entry.links[1].text = renderedTitle;
    return entry;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TodayPages,
    ::testing::Values(
        HarvestCase{"SearchPage",
                    Page({Body(kOpen), Body(kFree), Body(kClosed)}),
                    false,
                    {"Open body", "Free body", "Closed body"},
                    {"10.1002/b.1", "10.1002/b.2", "10.1002/b.3"},
                    90},
        HarvestCase{"SearchPageOpenAccessOnly",
                    Page({Body(kOpen), Body(kFree), Body(kClosed)}),
                    true,
                    {"Open body", "Free body"},
                    {"10.1002/b.1", "10.1002/b.2"},
                    90},
        HarvestCase{"TableOfContents",
                    Page({IssueItem(kOpenItem), IssueItem(kClosedItem), IssueItem(kFreeItem)}),
                    false,
                    {"Open item", "Closed item", "Free item"},
                    {"10.1002/i.1", "10.1002/i.3", "10.1002/i.2"},
                    90},
        HarvestCase{"TableOfContentsOpenAccessOnly",
                    Page({IssueItem(kOpenItem), IssueItem(kClosedItem), IssueItem(kFreeItem)}),
                    true,
                    {"Open item", "Free item"},
                    {"10.1002/i.1", "10.1002/i.2"},
                    90},
        HarvestCase{"MixedPage",
                    Page({Body(kOpen), IssueItem(kClosedItem), Body(kClosed), IssueItem(kFreeItem)}),
                    false,
                    {"Open body", "Closed item", "Closed body", "Free item"},
                    {"10.1002/b.1", "10.1002/i.3", "10.1002/b.3", "10.1002/i.2"},
                    90},
        HarvestCase{"MixedPageOpenAccessOnly",
                    Page({Body(kOpen), IssueItem(kClosedItem), Body(kClosed), IssueItem(kFreeItem)}),
                    true,
                    {"Open body", "Free item"},
                    {"10.1002/b.1", "10.1002/i.2"},
                    90},
        // A table-of-contents entry that holds a body of its own, and a body
        // inside another body: each counts once, as its outer entry.
        HarvestCase{"NestedEntries",
                    Nested({IssueItem(kOpenItem), Body(kOpen), Body(kFree), Body(kClosed)}, {{1, 0}, {3, 2}}),
                    false,
                    {"Open item", "Free body"},
                    {"10.1002/i.1", "10.1002/b.2"},
                    90},
        HarvestCase{"EntriesWithoutPdfLink",
                    Page({Body({"No full text", "10.1002/n.1", ""}), Body(kClosed),
                          IssueItem({"No full text either", "10.1002/n.2", ""})}),
                    false,
                    {"Closed body"},
                    {"10.1002/b.3"},
                    90},
        // Marks that say something else leave an entry a subscription one.
        HarvestCase{"SubscriptionMarks",
                    Page({Body({"Subscription", "10.1002/s.1", "pdf", "Subscription"}),
                          Body({"Mark without words", "10.1002/s.2", "pdf", " "}), Body(kFree)}),
                    true,
                    {"Free body"},
                    {"10.1002/b.2"},
                    90},
        // The browser renders a title holding highlighted words as one text,
        // with the blanks the markup leaves around them.
        HarvestCase{"TitleWithHighlightedWords",
                    Page({Titled(kOpen, "Misfolded \n protein  aggregates: a  review")}),
                    false,
                    {"Misfolded protein aggregates: a review"},
                    {"10.1002/b.1"},
                    90},
        HarvestCase{"LastPageHasNoNextButton",
                    Page({Body(kOpen), IssueItem(kOpenItem)}, {PreviousButton()}),
                    false,
                    {"Open body", "Open item"},
                    {"10.1002/b.1", "10.1002/i.1"},
                    -1}),
    [](const ::testing::TestParamInfo<HarvestCase>& info) { return std::string(info.param.name); });

// --- what the entry showed ----------------------------------------------------------

TEST(TodayEntryShows, TheSearchPagesAuthorsDateAndDoi) {
    const auto candidate = TodayEntryCandidate(Body(kOpen));
    ASSERT_TRUE(candidate.has_value());
    ArticleMetadata expected;
    expected.title = "Open body";
    expected.authors = QStringList{"José Álvarez-Müller", "王小明"};
    expected.publicationDate = "12 March 2021";
    expected.doi = "10.1002/b.1";
    EXPECT_EQ(candidate->metadata, expected);

    // The list keeps it with the item.
    AnalysisListModel list;
    HarvestCurrentPage(Page({Body(kOpen), IssueItem(kOpenItem)}), list, QString(), false);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(0).metadata, expected);
    // A table-of-contents entry shows its title; its DOI is the one its address names.
    ArticleMetadata item;
    item.title = "Open item";
    item.doi = "10.1002/i.1";
    EXPECT_EQ(list.Item(1).metadata, item);
}

TEST(TodayEntryShows, OnlyTheAuthorListsNames) {
    DomEntry entry = Body(kOpen);
    // A contributor link outside the author list, and an empty one inside it.
    entry.links << A("Editor", kSite + "/e", "publication_contrib_author", {{"DIV", "item__body"}})
                << A("  ", kSite + "/x", "publication_contrib_author",
                     {{"DIV", "item__body"}, {"UL", "meta__authors"}})
                << A(" Last\n Author ", kSite + "/y", "publication_contrib_author",
                     {{"DIV", "item__body"}, {"UL", "meta__authors"}});
    EXPECT_EQ(TodayEntryAuthors(entry), (QStringList{"José Álvarez-Müller", "王小明", "Last Author"}));
}

struct DateCase {
    const char* name;
    QVector<DomText> dates;
    QString expected;
};

class TodayEntryDateText : public ::testing::TestWithParam<DateCase> {};

TEST_P(TodayEntryDateText, IsTheDateWithoutItsLabel) {
    DomEntry entry = Body(kClosed);
    entry.dates = GetParam().dates;
    EXPECT_EQ(TodayEntryDate(entry), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, TodayEntryDateText,
    ::testing::Values(
        DateCase{"Labelled", {{"P", "meta__epubDate", "First published: 12 March 2021"}}, "12 March 2021"},
        DateCase{"OtherLabel", {{"P", "meta__epubDate", "Published online:\n2021-03-12"}}, "2021-03-12"},
        DateCase{"NoLabel", {{"P", "meta__epubDate", " 12  March 2021 "}}, "12 March 2021"},
        DateCase{"ColonAfterDigitsIsNoLabel", {{"P", "meta__epubDate", "2021: 12 March"}}, "2021: 12 March"},
        DateCase{"OnlyAParagraph", {{"SPAN", "meta__epubDate", "1 May 2020"}}, ""},
        DateCase{"ClassMustBeWhole", {{"P", "meta__epubDate-x", "1 May 2020"}}, ""},
        DateCase{"FirstOneCounts",
                 {{"SPAN", "meta__epubDate", "x"},
                  {"P", "meta__epubDate", "1 May 2020"},
                  {"P", "meta__epubDate", "2 May 2020"}},
                 "1 May 2020"},
        DateCase{"None", {}, ""}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

TEST(TodayEntryShows, TheDoiOfAHiddenInput) {
    DomEntry entry = Body(kClosed);
    entry.inputs = {{"checkbox", "doi", "10.1002/checkbox"},
                    {"hidden", "csrf", "a1b2c3"},
                    {"HIDDEN", "doi", " doi:10.1002/hidden "},
                    {"hidden", "doi", "10.1002/second"}};
    EXPECT_EQ(TodayEntryDoi(entry), "10.1002/hidden");
    entry.inputs = {{"checkbox", "doi", "10.1002/checkbox"}};
    EXPECT_EQ(TodayEntryDoi(entry), "");
    // Without one, the DOI is the one the entry's address names.
    const auto candidate = TodayEntryCandidate(entry);
    ASSERT_TRUE(candidate.has_value());
    EXPECT_EQ(candidate->metadata.doi, "10.1002/b.3");
}

TEST(TodayEntryShows, OlderCitationBlocksGiveTheirTitle) {
    DomDiv citation;
    citation.className = "citation article";
    citation.inResultList = true;
    citation.links = {A("Older", "http://h/doi/10.1002/old.1"),
                      A("PDF(10K)", "http://h/doi/10.1002/old.1/epdf")};
    const auto candidate = CitationCandidate(citation);
    ASSERT_TRUE(candidate.has_value());
    EXPECT_EQ(candidate->address, "http://h/doi/10.1002/old.1/pdf");
    ArticleMetadata expected;
    expected.title = "Older";
    expected.doi = "10.1002/old.1";
    EXPECT_EQ(candidate->metadata, expected);
}

TEST(TodaySnapshotJson, DatesAndInputsOfAnEntryAreRead) {
    const PageSnapshot page = SnapshotFromJson(R"({"ok":true,"e":[{"c":"item__body","o":-1,
        "d":[{"g":"P","c":"meta__epubDate","t":"First published: 1 May 2020"},7],
        "ip":[{"ty":"hidden","n":"doi","v":"10.1002/x"},{"n":"q"}]},{"c":"issue-item","d":{},"ip":"x"}]})");
    ASSERT_EQ(page.entries.size(), 2);
    const DomEntry& body = page.entries[0];
    ASSERT_EQ(body.dates.size(), 2);
    EXPECT_EQ(body.dates[0].tagName, "P");
    EXPECT_EQ(body.dates[0].className, "meta__epubDate");
    EXPECT_EQ(body.dates[0].text, "First published: 1 May 2020");
    EXPECT_EQ(body.dates[1].text, "");  // not an object: an empty one
    ASSERT_EQ(body.inputs.size(), 2);
    EXPECT_EQ(body.inputs[0].type, "hidden");
    EXPECT_EQ(body.inputs[0].name, "doi");
    EXPECT_EQ(body.inputs[0].value, "10.1002/x");
    EXPECT_EQ(body.inputs[1].type, "");
    EXPECT_EQ(body.inputs[1].name, "q");
    EXPECT_EQ(TodayEntryDate(body), "1 May 2020");
    EXPECT_EQ(TodayEntryDoi(body), "10.1002/x");
    // Lists of another kind read as none.
    EXPECT_TRUE(page.entries[1].dates.isEmpty());
    EXPECT_TRUE(page.entries[1].inputs.isEmpty());
}

// The script sends recurring texts once, in its table "s", and the chains of
// elements around links in its table "an"; a number stands for its entry.
// Read back, the snapshot is the one written out in place, and a number
// outside a table reads as empty.
TEST(TodaySnapshotJson, TablesOfRecurringTextsReadAsTheTextsInPlace) {
    const PageSnapshot tabled = SnapshotFromJson(R"({"ok":true,
        "s":["item__body","publication_title visitable","H2","meta__title","","P","meta__epubDate","hidden","doi"],
        "an":[[{"g":2,"c":3}]],
        "divs":[{"i":4,"c":0}],
        "e":[{"c":0,"o":-1,"a":[{"t":"A title","h":"https://x.test/doi/10.1/a","ti":4,"c":1,"an":0},
                                {"t":"PDF","h":"https://x.test/doi/pdf/10.1/a","ti":99,"c":4,"an":7}],
              "d":[{"g":5,"c":6,"t":"First published: 1 May 2020"}],"ip":[{"ty":7,"n":8,"v":"10.1/a"}]}]})");
    const PageSnapshot inPlace = SnapshotFromJson(R"({"ok":true,
        "divs":[{"i":4,"c":"item__body"}],
        "e":[{"c":"item__body","o":-1,
              "a":[{"t":"A title","h":"https://x.test/doi/10.1/a","ti":"","c":"publication_title visitable",
                    "an":[{"g":"H2","c":"meta__title"}]},
                   {"t":"PDF","h":"https://x.test/doi/pdf/10.1/a"}],
              "d":[{"g":"P","c":"meta__epubDate","t":"First published: 1 May 2020"}],
              "ip":[{"ty":"hidden","n":"doi","v":"10.1/a"}]}]})");
    ASSERT_EQ(tabled.entries.size(), 1);
    ASSERT_EQ(inPlace.entries.size(), 1);
    ASSERT_EQ(tabled.divs.size(), 1);
    EXPECT_EQ(tabled.divs[0].className, inPlace.divs[0].className);
    const DomEntry& a = tabled.entries[0];
    const DomEntry& b = inPlace.entries[0];
    EXPECT_EQ(a.className, b.className);
    ASSERT_EQ(a.links.size(), b.links.size());
    for (int i = 0; i < a.links.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.links[i].text, b.links[i].text);
        EXPECT_EQ(a.links[i].href, b.links[i].href);
        EXPECT_EQ(a.links[i].title, b.links[i].title);
        EXPECT_EQ(a.links[i].className, b.links[i].className);
        ASSERT_EQ(a.links[i].ancestors.size(), b.links[i].ancestors.size());
        for (int k = 0; k < a.links[i].ancestors.size(); ++k) {
            EXPECT_EQ(a.links[i].ancestors[k].tagName, b.links[i].ancestors[k].tagName);
            EXPECT_EQ(a.links[i].ancestors[k].className, b.links[i].ancestors[k].className);
        }
    }
    EXPECT_EQ(TodayEntryDate(a), "1 May 2020");
    EXPECT_EQ(TodayEntryDoi(a), "10.1/a");
    const std::optional<HarvestCandidate> fromTable = TodayEntryCandidate(a);
    const std::optional<HarvestCandidate> written = TodayEntryCandidate(b);
    ASSERT_TRUE(fromTable.has_value());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(fromTable->title, written->title);
    EXPECT_EQ(fromTable->address, written->address);
    EXPECT_EQ(fromTable->metadata, written->metadata);
}

}  // namespace
