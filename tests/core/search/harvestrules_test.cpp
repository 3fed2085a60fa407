// The harvest rules on plain snapshots: no browser involved.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>

#include "search/analysislist.h"
#include "search/domsnapshot.h"
#include "search/harvestrules.h"

namespace {

// Given to each snapshot built by Page, and expected again as the tag of the items harvested from
// it.
const QString kPageUrl = QStringLiteral("http://127.0.0.1:9/page/1?query=x");

// Without an address the href stays a null string, which the rules treat as a link leading
// nowhere.
DomLink Link(const QString& text, const QString& href = QString()) {
    DomLink link;
    link.text = text;
    link.href = href;
    return link;
}

// Blocks count as part of the result list unless a test says otherwise; pass false to place one
// elsewhere in the document.
DomDiv Div(const QString& className, QVector<DomLink> links = {}, bool inResultList = true) {
    DomDiv div;
    div.className = className;
    div.links = std::move(links);
    div.inResultList = inResultList;
    return div;
}

// The kind of access is not in the block's own class but in the markup inside it, so that markup
// is what a case supplies.
DomDiv Access(const QString& innerHtml) {
    DomDiv div = Div(QStringLiteral("access"));
    div.innerHtml = innerHtml;
    return div;
}

// An article block with a title link and a PDF link to /doi/<id>/epdf.
DomDiv Article(const QString& id, const QString& blockClass = QStringLiteral("citation article")) {
    return Div(blockClass, {Link(QStringLiteral("Title ") + id, QStringLiteral("http://h/doi/") + id),
                            Link(QStringLiteral("PDF(10K)"),
                                 QStringLiteral("http://h/doi/") + id + QStringLiteral("/epdf"))});
}

PageSnapshot Page(QVector<DomDiv> divs, bool hasResultList = true) {
    PageSnapshot page;
    page.hasDocument = true;
    page.url = kPageUrl;
    page.hasResultList = hasResultList;
    // Numbers the blocks by their place in the page, as FindNextPageLink reports that number back.
    // It has to happen before the move below, which takes the vector's contents.
    for (int i = 0; i < divs.size(); ++i) divs[i].index = i;
    page.divs = std::move(divs);
    return page;
}

QStringList Addresses(const QVector<HarvestCandidate>& candidates) {
    QStringList addresses;
    for (const auto& candidate : candidates) addresses << candidate.address;
    return addresses;
}

// Keys in row order, so comparing the list checks the order of the items as well as their
// presence.
QStringList Keys(const AnalysisListModel& list) {
    QStringList keys;
    for (int row = 0; row < list.Count(); ++row) keys << list.Item(row).key;
    return keys;
}

// The address expected from Article(id): the same path with its final epdf changed to pdf.
QString Doi(const QString& id) {
    return QStringLiteral("http://h/doi/") + id + QStringLiteral("/pdf");
}

// --- one citation block ---------------------------------------------------------

struct BlockCase {
    const char* name;
    QVector<DomLink> links;
    // Title and address are empty together; the test decides by the address alone whether a
    // candidate is expected.
    QString title;    // expected; "" when the block yields nothing
    QString address;  // expected
};

class CitationBlock : public ::testing::TestWithParam<BlockCase> {};

// A block gives either both title and address or nothing. A lone link, a blank title or a missing
// PDF link each leave it without a candidate.
TEST_P(CitationBlock, YieldsTitleAndArticleAddress) {
    const BlockCase& c = GetParam();
    const auto candidate = CitationCandidate(Div(QStringLiteral("citation article"), c.links));
    if (c.address.isEmpty()) {
        EXPECT_FALSE(candidate.has_value());
        return;
    }
    ASSERT_TRUE(candidate.has_value());
    // White space around the title is removed, while characters inside it, such as the slash and
    // the full-width colon, are kept.
    EXPECT_EQ(candidate->title, c.title);
    EXPECT_EQ(candidate->address, c.address);
}

const QString T = QStringLiteral("A title");

// A PDF link is recognised by its text: PDF in any letter case, directly followed by a size in K
// in parentheses. "PDF(1,234K)" and "Pdf(12k)" qualify; "PDF (12K)" and "PDF(1.2MB)" do not. The
// first such link after the title settles the matter: if it has no address the block yields
// nothing, even when a later PDF link has one.
INSTANTIATE_TEST_SUITE_P(
    Rules, CitationBlock,
    ::testing::Values(
        BlockCase{"EpdfBecomesPdf",
                  {Link(T), Link("PDF(1,234K)", "http://h/doi/10.1/a/epdf")},
                  T,
                  "http://h/doi/10.1/a/pdf"},
        BlockCase{"EpdfInCapitals",
                  {Link(T), Link("PDF(12K)", "http://h/doi/10.1/a/EPDF")},
                  T,
                  "http://h/doi/10.1/a/pdf"},
        BlockCase{"EpdfOnlyAtTheEnd",
                  {Link(T), Link("PDF(12K)", "http://h/doi/epdf/10.1/a")},
                  T,
                  "http://h/doi/epdf/10.1/a"},
        BlockCase{"OneLinkOnly", {Link("PDF(12K)", "http://h/a/epdf")}, "", ""},
        BlockCase{"NoPdfLink",
                  {Link(T), Link("Abstract", "http://h/abs"), Link("References", "http://h/ref")},
                  "",
                  ""},
        BlockCase{
            "LowerCasePdfQualifies", {Link(T), Link("Pdf(12k)", "http://h/a/epdf")}, T, "http://h/a/pdf"},
        BlockCase{"SpaceBeforeParenthesis", {Link(T), Link("PDF (12K)", "http://h/a/epdf")}, "", ""},
        BlockCase{"MegabytesDoNotQualify", {Link(T), Link("PDF(1.2MB)", "http://h/a/epdf")}, "", ""},
        BlockCase{
            "LinkTextTrimmed", {Link(T), Link("  PDF(12K)\n", "  http://h/a/epdf  ")}, T, "http://h/a/pdf"},
        BlockCase{"AmpersandsDecoded",
                  {Link(T), Link("PDF(12K)", "http://h/pdf?a=1&amp;b=2&AMP;c=3")},
                  T,
                  "http://h/pdf?a=1&b=2&c=3"},
        BlockCase{"AmpersandDecodedOnce",
                  {Link(T), Link("PDF(12K)", "http://h/pdf?a=1&amp;amp;b=2")},
                  T,
                  "http://h/pdf?a=1&amp;b=2"},
        BlockCase{"FirstPdfLinkDecidesEvenWithoutAddress",
                  {Link(T), Link("PDF(1K)"), Link("PDF(2K)", "http://h/b/epdf")},
                  "",
                  ""},
        BlockCase{"LaterPdfLinksIgnored",
                  {Link(T), Link("Abstract", "http://h/abs"), Link("PDF(1K)", "http://h/a/epdf"),
                   Link("PDF(2K)", "http://h/b/epdf")},
                  T,
                  "http://h/a/pdf"},
        BlockCase{"TitleLinkIsNeverThePdfLink",
                  {Link("PDF(1K)", "http://h/a/epdf"), Link("Abstract", "http://h/abs")},
                  "",
                  ""},
        BlockCase{"TitleTrimmed",
                  {Link("  量子计算：原理/应用 \n"), Link("PDF(9K)", "http://h/q/epdf")},
                  QStringLiteral("量子计算：原理/应用"),
                  "http://h/q/pdf"},
        BlockCase{"BlankTitle", {Link("   "), Link("PDF(9K)", "http://h/q/epdf")}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the result list ------------------------------------------------------------

struct ListCase {
    const char* name;
    QVector<DomDiv> divs;
    // When set, a block is kept only if its access block shows free or licensed content, or if it
    // has no access block to go with it.
    bool openAccessOnly;
    QStringList expected;
};

class ResultList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ResultList, TakesTheRightBlocks) {
    const ListCase& c = GetParam();
    // The expected addresses are compared in order, so candidates must come out in the order of
    // their blocks.
    EXPECT_EQ(Addresses(ResultListCandidates(Page(c.divs), c.openAccessOnly)), c.expected);
}

const QString kFree = QStringLiteral("<span class=\"freeAccess\">Free</span>");
// Written in capitals on purpose: the marker inside an access block is found in any letter case,
// unlike the class of the block itself.
const QString kLicensed = QStringLiteral("<span class=\"LICENSEDCONTENT\">Full</span>");
const QString kClosed = QStringLiteral("<span class=\"noAccess\">Subscription</span>");

// The filter pairs the first citation block with the first access block, the second with the
// second, and so on, wherever they stand. For closed, free, a, b this means a is closed and b is
// free, so only b is taken. A citation block that yields no item still uses up its partner, but
// one whose class is not recognised does not: with "citation article extra" between a and b, the
// closed block falls to b.
INSTANTIATE_TEST_SUITE_P(
    Rules, ResultList,
    ::testing::Values(ListCase{"AllBlocksWithoutFilter",
                               {Article("a"), Access(kClosed), Article("b", "citation book"), Access(kFree)},
                               false,
                               {Doi("a"), Doi("b")}},
                      ListCase{"FilterKeepsFreeAndLicensed",
                               {Article("a"), Access(kFree), Article("b"), Access(kClosed), Article("c"),
                                Access(kLicensed)},
                               true,
                               {Doi("a"), Doi("c")}},
                      ListCase{"SurplusBlocksAreTaken",
                               {Article("a"), Access(kClosed), Article("b"), Article("c")},
                               true,
                               {Doi("b"), Doi("c")}},
                      ListCase{"PairingIsByPositionOnly",
                               {Access(kClosed), Access(kFree), Article("a"), Article("b")},
                               true,
                               {Doi("b")}},
                      ListCase{"BlocksWithoutItemsStillCount",
                               {Div("citation article", {Link("only a title")}), Access(kFree), Article("b"),
                                Access(kClosed)},
                               true,
                               {}},
                      ListCase{"ExtraClassNameNotRecognised",
                               {Article("a"), Access(kFree), Article("x", "citation article extra"),
                                Article("b"), Access(kClosed)},
                               true,
                               {Doi("a")}},
                      ListCase{
                          "ClassComparedWholeAndCaseSensitive",
                          {Article("a", "Citation Article"), Article("b", " citation article"), Article("c")},
                          false,
                          {Doi("c")}},
                      // "access extra" is no access block: the closed one pairs with "a".
                      ListCase{"AccessClassMustBeExact",
                               {Article("a"), Div("access extra"), Article("b"), Access(kClosed)},
                               true,
                               {Doi("b")}},
                      ListCase{"BlocksOutsideTheListIgnored",
                               {Div("citation article", Article("out").links, false), Article("in")},
                               false,
                               {Doi("in")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Blocks that would otherwise qualify are not enough; the page must have a result list. A default
// snapshot, which has no document either, gives the same empty answer.
TEST(ResultListPage, WithoutTheListNothingIsTaken) {
    EXPECT_TRUE(ResultListCandidates(Page({Article("a")}, false), false).isEmpty());
    EXPECT_TRUE(ResultListCandidates(PageSnapshot(), false).isEmpty());
}

// --- passes over the list ------------------------------------------------------------

class Harvesting : public ::testing::Test {
protected:
    // Declared before the tester, which is given its address and so must be created after it and
    // destroyed before it.
    AnalysisListModel list;
    QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(Harvesting, ItemsCarryTitleTypeFolderAndReferer) {
    HarvestCurrentPage(Page({Article("a")}), list, QStringLiteral("/home/u/12345/"), false);
    ASSERT_EQ(list.Count(), 1);
    const AnalysisItem& item = list.Item(0);
    // The key is the address of the PDF, not that of the title link.
    EXPECT_EQ(item.key, Doi("a"));
    EXPECT_EQ(item.title, QStringLiteral("Title a"));
    EXPECT_EQ(item.type, QStringLiteral("pdf"));
    // The status stays empty at harvest; it is set later through SetStatus.
    EXPECT_EQ(item.status, QString());
    EXPECT_EQ(item.folder, QStringLiteral("/home/u/12345/"));
    EXPECT_EQ(item.reserved, QString());
    EXPECT_EQ(item.tag, kPageUrl);
    EXPECT_EQ(list.data(list.index(0, AnalysisListModel::TitleColumn)).toString(), QStringLiteral("Title a"));
    // The page address can be read through TagRole from column 0, so a caller needs no access to
    // the item itself.
    EXPECT_EQ(list.data(list.index(0, 0), AnalysisListModel::TagRole).toString(), kPageUrl);
}

// The book block is bait: if the second harvest took its duplicates for an empty result list, the
// book pass would run and add a third key.
TEST_F(Harvesting, SecondHarvestAddsNothingAndSkipsTheBookPass) {
    // A book block outside the result list would be found by the book pass.
    const PageSnapshot page =
        Page({Article("a"), Article("b"), Div("citation book", Article("book").links, false)});
    HarvestCurrentPage(page, list, QString(), false);
    EXPECT_EQ(Keys(list), (QStringList{Doi("a"), Doi("b")}));
    // The return value counts the candidates found, not the rows added. Both are already in the
    // list, so a count of new rows would be 0, the same as for a page whose list gave nothing.
    EXPECT_EQ(HarvestResultList(page, list, QString(), false), 2);  // duplicates are counted
    HarvestCurrentPage(page, list, QString(), false);
    EXPECT_EQ(Keys(list), (QStringList{Doi("a"), Doi("b")}));
}

TEST_F(Harvesting, BookPassOnlyWhenTheResultListGaveNothing) {
    // Nothing passes the filter in the result list; the book pass then takes
    // every "citation book" of the document, without the filter.
    const PageSnapshot page =
        Page({Article("a"), Access(kClosed), Div("citation book", Article("b1").links, false),
              Div("citation article", Article("a2").links, false), Article("b2", "citation book"),
              Access(kClosed)});
    // In the list, a and b2 are the two citation blocks and both are paired with closed access, so
    // the first pass gives 0. The book pass then finds b1 outside the list and b2 inside it,
    // although b2 was just refused; a and a2 are articles and stay out.
    HarvestCurrentPage(page, list, QString(), true);
    EXPECT_EQ(Keys(list), (QStringList{Doi("b1"), Doi("b2")}));
}

TEST_F(Harvesting, BookPageWithoutResultList) {
    const PageSnapshot page =
        Page({Article("c1", "citation book"), Article("x", "citation article"),
              Div("citation book", {Link("front matter")}), Article("c2", "citation book")},
             false);
    // Without a result list the first pass returns 0, and the harvest below therefore goes on to
    // the books even though the filter is on.
    EXPECT_EQ(HarvestResultList(page, list, QString(), true), 0);
    HarvestCurrentPage(page, list, QString(), true);
    // The article x is no book, and "front matter" is the only link of its block, so neither
    // leaves a key.
    EXPECT_EQ(Keys(list), (QStringList{Doi("c1"), Doi("c2")}));
}

// The key alone makes an item a duplicate; title, tag and folder may differ. The return value says
// whether a row was added, and an empty key is refused.
TEST_F(Harvesting, DuplicateKeepsTheFirstItemUnchanged) {
    EXPECT_TRUE(list.AddHarvested("first", "k", "r1", "pdf", "/f1/", ""));
    EXPECT_FALSE(list.AddHarvested("second", "k", "r2", "pdf", "/f2/", ""));
    EXPECT_FALSE(list.AddHarvested("no key", "", "r", "pdf", "", ""));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0).title, QStringLiteral("first"));
    EXPECT_EQ(list.Item(0).tag, QStringLiteral("r1"));
}

// A page's items come in as one block of rows with one count change, the
// items that are already in the list or come twice left out.
TEST_F(Harvesting, APageOfItemsComesInOneInsertion) {
    // Gives the new rows something to follow and provides a key that the batch below can repeat.
    // The spies are made after it, so they record only the batch.
    list.AddHarvested("old", "k1", "", "pdf", "", "");
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy counted(&list, &AnalysisListModel::CountChanged);
    const auto item = [](const char* key, const char* title) {
        AnalysisItem made;
        made.key = QString::fromUtf8(key);
        made.title = QString::fromUtf8(title);
        return made;
    };
    // Of the five, k1 is already listed, one has no key and the last k2 repeats the first of this
    // batch. That leaves k2 and k3, hence 2.
    EXPECT_EQ(list.AddHarvested({item("k2", "a"), item("k1", "again"), item("", "no key"), item("k3", "b"),
                                 item("k2", "twice")}),
              2);
    EXPECT_EQ(Keys(list), (QStringList{"k1", "k2", "k3"}));
    EXPECT_EQ(list.Item(0).title, "old");
    EXPECT_EQ(list.Item(1).title, "a");
    EXPECT_EQ(list.RowOfKey("k3"), 2);
    ASSERT_EQ(inserted.size(), 1);
    // The signal's arguments are parent, first and last row: rows 1 to 2 in one block, behind the
    // old row 0.
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    ASSERT_EQ(counted.size(), 1);
    // Carries the new total of rows, not the number just added.
    EXPECT_EQ(counted[0][0].toInt(), 3);
    // Nothing new: no signal at all.
    EXPECT_EQ(list.AddHarvested({item("k3", "c")}), 0);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(counted.size(), 1);
}

TEST_F(Harvesting, RemovedKeysCanComeBackAndKeysFollowTheirRows) {
    for (const char* key : {"a", "b", "c", "d"}) list.AddHarvested(key, key, "", "pdf", "", "");
    // Takes out b and c, so d moves from row 3 to row 1. A lookup that kept the old rows would now
    // point past the end of the list.
    ASSERT_TRUE(list.removeRows(1, 2));
    EXPECT_EQ(list.RowOfKey("d"), 1);
    EXPECT_EQ(list.RowOfKey("b"), -1);
    // A removed key is forgotten and may be added again; it goes to the end, not back to its old
    // place.
    EXPECT_TRUE(list.AddHarvested("b", "b", "", "pdf", "", ""));
    EXPECT_EQ(Keys(list), (QStringList{"a", "d", "b"}));
    list.SetStatus(2, kStatusSucceeded);
    EXPECT_EQ(list.data(list.index(2, AnalysisListModel::StatusColumn)).toString(), kStatusSucceeded);
    list.Clear();
    // Clear has to forget the keys as well as the rows, or this would be refused as a duplicate.
    EXPECT_TRUE(list.AddHarvested("a", "a", "", "pdf", "", ""));
}

// --- page number and next link ---------------------------------------------------------

DomLink NextLink(const QString& href, const QString& title = QStringLiteral("Next"),
                 const QString& className = QStringLiteral("next")) {
    // The default title and class satisfy the rules, so a case spells out only what it wants to
    // get wrong. The link text plays no part in these cases.
    DomLink link = Link(QStringLiteral("下一页"), href);
    link.title = title;
    link.className = className;
    return link;
}

struct PageNumberCase {
    const char* name;
    QVector<DomLink> links;
    // Zero when no link tells the number.
    int expected;
};

class PageNumber : public ::testing::TestWithParam<PageNumberCase> {};

TEST_P(PageNumber, IsTheNextPageMinusOne) {
    // Needs no blocks: the number is worked out from the snapshot's next links alone.
    PageSnapshot page = Page({});
    page.nextLinks = GetParam().links;
    EXPECT_EQ(OlderPageNumber(page), GetParam().expected);
}

// The number stands between /page/ and ?query= in the address, in any letter case:
// page/3?query=soil gives 3 - 1 = 2, and 3.7 is cut to 3 first. The class must be exactly "next",
// while the title is trimmed and may be in any letter case. Links without a query or with no
// number are passed over, so the walk reaches page/5 and gives 4. An empty number or one as large
// as 1e30 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, PageNumber,
    ::testing::Values(
        PageNumberCase{"PageThree", {NextLink("http://h/page/3?query=soil")}, 2},
        PageNumberCase{"LetterCaseIgnored", {NextLink("http://h/PAGE/3?QUERY=soil", " NEXT ")}, 2},
        PageNumberCase{"LastPageHasNoNextLink", {}, 0},
        PageNumberCase{"ClassMustBeExact", {NextLink("http://h/page/3?query=x", "Next", "next disabled")}, 0},
        PageNumberCase{"TitleMustBeNext", {NextLink("http://h/page/3?query=x", "next page")}, 0},
        PageNumberCase{"WithoutQueryTheWalkGoesOn",
                       {NextLink("http://h/page/3"), NextLink("http://h/page/abc?query=x"),
                        NextLink("http://h/page/5?query=x")},
                       4},
        PageNumberCase{"WholePartOfTheNumber", {NextLink("http://h/page/3.7?query=x")}, 2},
        PageNumberCase{"EmptyNumber", {NextLink("http://h/page/?query=x")}, 0},
        PageNumberCase{"NumberNoPageCanHave", {NextLink("http://h/page/1e30?query=x")}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pair is the class and address of one entry. Pagination is placed outside the result list.
DomDiv Pagination(const QString& className, const QVector<QPair<QString, QString>>& entries) {
    DomDiv div = Div(className, {}, false);
    for (const auto& [entryClass, href] : entries) {
        DomListEntry entry;
        entry.className = entryClass;
        // A null address makes an entry without a link, whereas an empty one makes a link whose
        // address is empty. Testing isEmpty here would merge the two cases.
        entry.hasLink = !href.isNull();
        entry.firstLink = Link(QStringLiteral("n"), href);
        div.listEntries.append(entry);
    }
    return div;
}

// The selected entry has no link itself, which must not matter; only the one right after it needs
// an address.
TEST(NextPageLink, IsTheEntryAfterTheSelectedOne) {
    const PageSnapshot page =
        Page({Article("a"), Pagination("paginationFilter", {{"", "http://h/page/1?query=x"},
                                                            {"selected", QString()},
                                                            {"", "http://h/page/3?query=x"},
                                                            {"", "http://h/page/4?query=x"}})});
    const auto next = FindNextPageLink(page);
    ASSERT_TRUE(next.has_value());
    // Both numbers count from 0: the pagination is the second block of the page, and the wanted
    // entry is the third in it.
    EXPECT_EQ(next->divIndex, 1);
    EXPECT_EQ(next->entryIndex, 2);
    EXPECT_EQ(next->href, QStringLiteral("http://h/page/3?query=x"));
}

TEST(NextPageLink, NoneWhenItCannotBeTold) {
    const QString n;  // an entry without a link
    // In turn: nothing follows the selected entry, the next entry has no link, its link has an
    // empty address, and no entry is selected at all.
    EXPECT_FALSE(FindNextPageLink(Page({Pagination("paginationFilter", {{"", "u1"}, {"selected", "u2"}})})));
    EXPECT_FALSE(FindNextPageLink(Page({Pagination("paginationFilter", {{"selected", "u1"}, {"", n}})})));
    EXPECT_FALSE(FindNextPageLink(Page({Pagination("paginationFilter", {{"selected", "u1"}, {"", ""}})})));
    EXPECT_FALSE(FindNextPageLink(Page({Pagination("paginationFilter", {{"", "u1"}, {"", "u2"}})})));
    // The class has to match as a whole, so an additional class name hides the block.
    EXPECT_FALSE(
        FindNextPageLink(Page({Pagination("paginationFilter top", {{"selected", "u1"}, {"", "u2"}})})));
    // Only the first pagination block counts.
    EXPECT_FALSE(FindNextPageLink(Page({Pagination("paginationFilter", {{"", "u1"}}),
                                        Pagination("paginationFilter", {{"selected", "u1"}, {"", "u2"}})})));
}

// --- the snapshot's wire format -------------------------------------------------------

TEST(SnapshotJson, AnythingElseReadsAsNoDocument) {
    // Text that is not JSON, JSON that is no object and an object whose ok is false all end the
    // same way, so callers need to check only hasDocument.
    for (const char* text : {"", "null", "[]", "{\"ok\":false}", "{not json", "\"text\""})
        EXPECT_FALSE(SnapshotFromJson(text).hasDocument) << text;
}

TEST(SnapshotJson, MissingFieldsReadAsEmpty) {
    // The number 7 stands where a block should be and null where a link should be; neither may
    // spoil the rest of the snapshot.
    const PageSnapshot page =
        SnapshotFromJson(R"({"ok":true,"divs":[{"c":"citation article","a":[{"t":"x"}]},7],"next":[null]})");
    EXPECT_TRUE(page.hasDocument);
    EXPECT_FALSE(page.hasResultList);
    // The stray 7 is kept as a block with empty fields, so the blocks after such an entry would
    // keep their positions.
    ASSERT_EQ(page.divs.size(), 2);
    EXPECT_EQ(page.divs[0].links.size(), 1);
    EXPECT_EQ(page.divs[0].links[0].href, QString());
    EXPECT_EQ(page.divs[1].className, QString());
    // The first block has the right class, but the text never mentioned a result list, and a
    // missing flag reads as false.
    EXPECT_TRUE(ResultListCandidates(page, false).isEmpty());
}

}  // namespace
