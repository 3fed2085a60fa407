// The rules behind the download list's operations, on the real list model with
// real files: sort keys and the sorted order, the shuffle's distribution and
// its cap, which files an item may delete, the name export, the open
// operations' checks and messages, and the address replace.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <map>
#include <vector>

#include "download/listoperations.h"
#include "download/partialbody.h"
#include "download/redownload.h"
#include "platform/ansicodec.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

// Reads the names from the top row down, so comparing the result with a literal list checks the
// row order as well as the names.
QStringList Names(const DownloadListModel& list) {
    QStringList names;
    for (int row = 0; row < list.Count(); ++row) names << list.At(row)->Name();
    return names;
}

// The name becomes the last part of the address, so different names give different keys. The key
// lookup after a shuffle relies on this: the item named 7 must be found under the address that
// ends in /7.
DownloadItemId AddNamed(DownloadListModel& list, const QString& name,
                        const QString& type = QStringLiteral("pdf"), const QString& folder = QString()) {
    return list.Add(QStringLiteral("https://library.test/pdf/") + name, name, type, folder, QString());
}

// --- sorting ------------------------------------------------------------------------

struct SortKeyRow {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores and must be unique within the table.
    const char* name;
    // A plain number handed to SortKeyText as it is. The rows treat 2, 3 and 4 as number columns,
    // while 0 and 5 keep their text even when it consists of digits or ends in one.
    int column;
    const char* text;
    const char* key;
};

class SortKeyTest : public ::testing::TestWithParam<SortKeyRow> {};

TEST_P(SortKeyTest, NumbersArePaddedOnlyInTheNumberColumns) {
    const SortKeyRow& row = GetParam();
    // Both texts go through fromUtf8 because the table holds Chinese words in narrow string
    // literals.
    EXPECT_EQ(SortKeyText(row.column, QString::fromUtf8(row.text)), QString::fromUtf8(row.key));
}

// A number key has its whole part padded to twelve digits, so comparing texts gives the numeric
// order. "1,048,576" loses its separators, leaving seven digits, and gets five zeros in front. In
// "12.5" only the 12 is padded and the fraction follows unchanged. Blanks and the percent sign are
// dropped. Thirteen digits are neither padded nor cut, and words and the empty text pass through
// as they are.
INSTANTIATE_TEST_SUITE_P(
    Cells, SortKeyTest,
    ::testing::Values(SortKeyRow{"Size", 2, "9", "000000000009"},
                      SortKeyRow{"SizeWithSeparators", 2, "1,048,576", "000001048576"},
                      SortKeyRow{"SizeUnknown", 2, "未知", "未知"},
                      SortKeyRow{"SizeFailureWord", 2, "下载失败", "下载失败"},
                      SortKeyRow{"DownloadedWithBlanks", 3, " 50000 ", "000000050000"},
                      SortKeyRow{"DownloadedFraction", 3, "12.5", "000000000012.5"},
                      SortKeyRow{"SizeAboveTwelveDigits", 2, "1234567890123", "1234567890123"},
                      SortKeyRow{"Percent", 4, "37%", "000000000037"},
                      SortKeyRow{"PercentComplete", 4, "100%", "000000000100"},
                      SortKeyRow{"PercentStatusWord", 4, "已存在，跳过", "已存在，跳过"},
                      SortKeyRow{"PercentEmpty", 4, "", ""}, SortKeyRow{"NameDigitsStayText", 0, "10", "10"},
                      SortKeyRow{"FolderAsShown", 5, "/home/a/9", "/home/a/9"}),
    [](const auto& info) { return std::string(info.param.name); });

// Descending order is not the ascending order read backwards. Items with equal texts keep their
// relative order in both directions, so "beta" stays before "Beta", where a simple reversal would
// swap them.
TEST(SortedOrder, EqualTextsKeepTheirOrderAndLetterCaseIsIgnored) {
    DownloadListModel list;
    for (const char* name : {"beta", "Alpha", "alpha", "Beta", "gamma"})
        AddNamed(list, QString::fromUtf8(name));
    SortByColumn(list, DownloadColumn::Name, Qt::AscendingOrder);
    EXPECT_EQ(Names(list), QStringList({"Alpha", "alpha", "beta", "Beta", "gamma"}));
    // This sort starts from the result of the ascending one, so the order expected among equal
    // names is the one that sort left behind.
    SortByColumn(list, DownloadColumn::Name, Qt::DescendingOrder);
    EXPECT_EQ(Names(list), QStringList({"gamma", "beta", "Beta", "Alpha", "alpha"}));
}

TEST(SortedOrder, SizesSortByNumberAndWordsAfterThem) {
    DownloadListModel list;
    const QStringList sizes = {"100", "1,000", "9", "下载失败", "10", "未知", "0"};
    // Each item is named after its own size text. The names therefore show the order after
    // sorting, and they still tell what each size cell held before.
    for (const QString& size : sizes) list.SetText(AddNamed(list, size), DownloadColumn::Size, size);
    SortByColumn(list, DownloadColumn::Size, Qt::AscendingOrder);
    // Compared as plain characters, "1,000" would come before "10", and "10" before "9". The
    // padded keys 000000000009, 000000000010 and 000000001000 put them in numeric order.
    const QStringList numbers = {"0", "9", "10", "100", "1,000"};
    // Only the five numbers are compared. The two words must come after them, but their order
    // between themselves is left open.
    EXPECT_EQ(Names(list).mid(0, 5), numbers);
    // The cells keep their texts.
    for (int row = 0; row < list.Count(); ++row)
        EXPECT_EQ(list.At(row)->Text(DownloadColumn::Size), list.At(row)->Name());
}

// --- shuffling --------------------------------------------------------------------------

TEST(Shuffle, EveryOrderOfFourItemsIsEquallyLikely) {
    // The fixed seed makes the counts repeatable, so the tolerance below cannot fail by chance
    // from one run to the next.
    QRandomGenerator random(20201224);
    DownloadListModel list;
    std::vector<DownloadItemId> ids;
    for (const char* name : {"A", "B", "C", "D"}) ids.push_back(AddNamed(list, QString::fromLatin1(name)));
    std::map<std::vector<int>, int> seen;  // by the rows of A, B, C and D
    // Four items have 24 orders, so each is expected 60000 / 24 = 2500 times. The standard
    // deviation is about 49, which makes the allowed 250 roughly five deviations wide.
    constexpr int kShuffles = 60000;
    for (int i = 0; i < kShuffles; ++i) {
        ShuffleItems(list, random);
        std::vector<int> rows;
        // Collects the current rows in the order A, B, C, D. For the shuffled list C, A, D, B this
        // gives {1, 3, 0, 2}. Used as a new order, the same vector takes row 1 first, then 3, 0
        // and 2, which restores A, B, C, D.
        for (const DownloadItemId id : ids) rows.push_back(list.RowOf(id));
        ++seen[rows];
        // Every shuffle starts from the same order: repeated shuffles of one
        // order would hide a bias behind the mixing of many rounds.
        ASSERT_TRUE(list.Reorder(rows));
    }
    // Confirms that the list really was put back. Otherwise the counts would describe accumulated
    // shuffles and not single ones.
    EXPECT_EQ(Names(list), QStringList({"A", "B", "C", "D"}));
    // The loop below visits only the orders that occurred, so an order that never came up would go
    // unnoticed without this check.
    EXPECT_EQ(seen.size(), 24u);
    for (const auto& [rows, count] : seen)
        EXPECT_NEAR(count, kShuffles / 24, 250) << rows[0] << rows[1] << rows[2] << rows[3];
}

TEST(Shuffle, AtMostTenThousandItemsMoveAndTheOthersStayInFrontInTheirOrder) {
    QRandomGenerator random(7);
    // Five items more than the cap, so exactly five rows must be left out of the shuffle.
    constexpr int kCount = kMaxShuffleMoves + 5;
    const std::vector<int> order = ShuffledRowOrder(kCount, random);
    ASSERT_EQ(order.size(), size_t(kCount));
    // Sorting a copy and comparing it with 0, 1, 2 and so on proves that the result is a
    // permutation: no row is lost and none appears twice.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int row = 0; row < kCount; ++row) ASSERT_EQ(sorted[size_t(row)], row);
    // Ascending row numbers mean that the five unmoved items kept their relative order. Which five
    // they are is not fixed here, only that they stand in front.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.begin() + 5));
    EXPECT_FALSE(std::is_sorted(order.begin() + 5, order.end()));
    // A single row and an empty list are valid input and give {0} and an empty order.
    EXPECT_EQ(ShuffledRowOrder(1, random), std::vector<int>{0});
    EXPECT_TRUE(ShuffledRowOrder(0, random).empty());
}

TEST(Shuffle, IdsAndTheFlagColumnFollowTheirItems) {
    DownloadListModel list;
    std::vector<DownloadItemId> ids;
    for (int i = 0; i < 50; ++i) ids.push_back(AddNamed(list, QString::number(i)));
    // Set before the shuffle on one item only, so a cell left behind in its old row would show up
    // under another id.
    list.SetText(ids[7], DownloadColumn::Flag, QStringLiteral("Y"));
    QRandomGenerator random(3);
    ShuffleItems(list, random);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(list.Find(ids[size_t(i)])->Name(), QString::number(i));
    EXPECT_EQ(list.Find(ids[7])->Text(DownloadColumn::Flag), QStringLiteral("Y"));
    // The lookup by key has to survive the reordering too, not just the lookup by id.
    EXPECT_EQ(list.FindKey(QStringLiteral("https://library.test/pdf/7")), ids[7]);
}

// --- the files an item may delete ----------------------------------------------------------

struct OwnershipRow {
    const char* name;
    ItemState state;
    // The text of the Percent column, which holds either a progress figure or the reason why the
    // item ended without a download.
    const char* outcome;
    bool owns;
};

class OwnershipTest : public ::testing::TestWithParam<OwnershipRow> {};

// The state alone does not decide. An item skipped as too large or already present also ends as
// Done, and only its Percent text tells it from a real download. The 97% row shows that a finished
// item owns its file even if its last progress text stopped short of 100%.
TEST_P(OwnershipTest, OnlyAFinishedTransferOwnsTheFileAtItsPath) {
    const OwnershipRow& row = GetParam();
    DownloadItem item;
    item.state = row.state;
    item.Text(DownloadColumn::Percent) = QString::fromUtf8(row.outcome);
    EXPECT_EQ(ItemOwnsItsFile(item), row.owns);
}

INSTANTIATE_TEST_SUITE_P(
    States, OwnershipTest,
    ::testing::Values(OwnershipRow{"Downloaded", ItemState::Done, "100%", true},
                      OwnershipRow{"DownloadedLastProgress", ItemState::Done, "97%", true},
                      OwnershipRow{"TooLarge", ItemState::Done, "大文件，跳过", false},
                      OwnershipRow{"AlreadyThere", ItemState::Done, "已存在，跳过", false},
                      OwnershipRow{"Failed", ItemState::Failed, "", false},
                      OwnershipRow{"CannotReplace", ItemState::Failed, "无法替换", false},
                      OwnershipRow{"Waiting", ItemState::Waiting, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnedFiles, RedownloadLeavesAFileTheItemFoundAlone) {
    // The folder ends with a slash because the file name is appended to it directly.
    const QString folder = testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/');
    ASSERT_TRUE(transfertest::WriteFile(folder + QStringLiteral("Mine.pdf"), "user's own copy"));
    DownloadListModel list;
    const DownloadItemId found = AddNamed(list, QStringLiteral("Mine"), QStringLiteral("pdf"), folder);
    list.Modify(found, [](DownloadItem& item) {
        item.state = ItemState::Done;
        // 15 is the length in bytes of the text written to the file, so the cells agree with the
        // file on disk and only the Percent text marks it as not downloaded by this item.
        item.Text(DownloadColumn::Size) = item.Text(DownloadColumn::Downloaded) = QStringLiteral("15");
        item.Text(DownloadColumn::Percent) = QStringLiteral("已存在，跳过");
    });
    EXPECT_EQ(RedownloadSelectedItems(list, {found}), 1);
    // The item goes back into the queue although its file was left in place: requeuing does not
    // depend on having deleted something.
    EXPECT_EQ(list.Find(found)->state, ItemState::Waiting);
    EXPECT_EQ(transfertest::ReadAll(folder + QStringLiteral("Mine.pdf")), QByteArray("user's own copy"));
}

TEST(OwnedFiles, DeleteFilesEmptiesTheColumnsAndDeletesOnlyOwnFiles) {
    const QString folder = testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/');
    DownloadListModel list;
    const auto add = [&](const QString& name, const QString& type, ItemState state) {
        // The address contains name and type together, and the Name column is then set back to the
        // bare name. This has to happen before ItemFilePath is asked for the path, so that Login
        // with type htm is written as Login.htm.
        const DownloadItemId id = AddNamed(list, name + type, type, folder);
        list.Modify(id, [&](DownloadItem& item) {
            item.Text(DownloadColumn::Name) = name;
            item.state = state;
            item.Text(DownloadColumn::Size) = item.Text(DownloadColumn::Downloaded) = QStringLiteral("5");
            item.Text(DownloadColumn::Percent) = QStringLiteral("100%");
        });
        transfertest::WriteFile(ItemFilePath(*list.Find(id)), name.toUtf8());
        return id;
    };
    const DownloadItemId page = add(QStringLiteral("Login"), QStringLiteral("htm"), ItemState::Done);
    // The upper-case type checks that web page types are matched whatever their letter case.
    const DownloadItemId feed = add(QStringLiteral("Feed"), QStringLiteral("XML"), ItemState::Done);
    // Failed: the file of that name is another item's.
    const DownloadItemId failedPage = add(QStringLiteral("Other"), QStringLiteral("html"), ItemState::Failed);
    const DownloadItemId pdf = add(QStringLiteral("Paper"), QStringLiteral("pdf"), ItemState::Done);
    const DownloadItemId waitingPage =
        add(QStringLiteral("Later"), QStringLiteral("htm"), ItemState::Waiting);

    // The count is of items taken, not of files deleted: Login, Feed and Other make three, though
    // only two files disappear. The pdf does not match the rule and the waiting page is passed
    // over.
    EXPECT_EQ(DeleteItemFiles(list, DeleteFilesRule::WebPages), 3);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"Later.htm", "Other.html", "Paper.pdf"}));
    for (const DownloadItemId taken : {page, feed, failedPage}) {
        // The emptied items count as not started, yet they are not put back to Waiting, so
        // deleting files does not queue them for another download.
        EXPECT_TRUE(list.Find(taken)->NotStarted());
        EXPECT_NE(list.Find(taken)->state, ItemState::Waiting);
    }
    EXPECT_EQ(list.Find(page)->Type(), QStringLiteral("htm"));
    EXPECT_FALSE(list.Find(pdf)->NotStarted());
    // This item is Waiting and still does not count as not started, because its columns were left
    // filled. NotStarted is therefore not the same question as the Waiting state.
    EXPECT_FALSE(list.Find(waitingPage)->NotStarted());

    // The failed page is taken again, since emptying its columns did not change its Failed state.
    // The file under its name still has to survive this second pass.
    EXPECT_EQ(DeleteItemFiles(list, DeleteFilesRule::Failed), 1);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("Other.html")));
}

// --- what cut transfers kept for a resume ------------------------------------------------

enum class ListEntry { DeleteFailedFiles, DeleteWebPageFiles, RedownloadFailed, AutomaticRetry };

struct KeptRow {
    const char* name;
    ListEntry entry;
    ItemState state;
    const char* type;
    bool taken;  // the entry takes the item
};

class KeptBytesTest : public ::testing::TestWithParam<KeptRow> {};

// The item's only files are the bytes a cut transfer kept of its second
// address, and their resume record; a file of the user's own stands under
// the item's name.
TEST_P(KeptBytesTest, GoWithTheItemsTheEntryTakesUnlessItRetries) {
    const KeptRow& row = GetParam();
    const QString folder = testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/');
    const QString first = QStringLiteral("https://library.test/pdf/Paper");
    const QString second = QStringLiteral("https://mirror.test/pdf/Paper");
    DownloadListModel list;
    // One key can hold several addresses separated by a bar. The kept bytes belong to the second,
    // so a cleanup that looked only at the first address would leave them behind.
    const DownloadItemId id = list.Add(first + QLatin1Char('|') + second, QStringLiteral("Paper"),
                                       QString::fromUtf8(row.type), folder, QString());
    list.Modify(id, [&](DownloadItem& item) {
        item.state = row.state;
        item.Text(DownloadColumn::Size) = QStringLiteral("80000");
        item.Text(DownloadColumn::Downloaded) = QStringLiteral("20000");
    });
    const QString own = ItemFilePath(*list.Find(id));
    ASSERT_TRUE(transfertest::WriteFile(own, "the user's own copy"));
    {
        // The block ends the life of the PartialBody before any list operation runs, so what is
        // examined afterwards is what Keep left on disk and not a transfer still open.
        PartialBody body;
        ASSERT_TRUE(body.Begin(own, second));
        body.SetValidator("\"v1\"");
        ASSERT_TRUE(body.Append(transfertest::PdfBody(20000)));
        body.Keep();
    }
    // Checks the starting point, since a later size of 0 would prove nothing if no bytes had been
    // kept at all.
    ASSERT_EQ(PartialBody::Peek(folder, second).size, 20000);
    // The three files are the user's copy, the kept bytes and their resume record. After a removal
    // only the user's copy may remain, hence the 1 expected below.
    ASSERT_EQ(transfertest::Listing(folder).size(), 3);

    int taken = 0;
    switch (row.entry) {
        case ListEntry::DeleteFailedFiles:
            taken = DeleteItemFiles(list, DeleteFilesRule::Failed);
            break;
        case ListEntry::DeleteWebPageFiles:
            taken = DeleteItemFiles(list, DeleteFilesRule::WebPages);
            break;
        case ListEntry::RedownloadFailed:
            taken = RedownloadFailedItems(list);
            break;
        case ListEntry::AutomaticRetry:
            taken = RedownloadFailedItems(list, KeptBodies::Keep);
            break;
    }
    EXPECT_EQ(taken, row.taken ? 1 : 0);
    // An automatic retry takes the item, so it is counted, but the bytes and the record must both
    // stay for the resume.
    const bool removed = row.taken && row.entry != ListEntry::AutomaticRetry;
    EXPECT_EQ(PartialBody::Peek(folder, second).size, removed ? 0 : 20000);
    EXPECT_EQ(transfertest::Listing(folder).size(), removed ? 1 : 3)
        << transfertest::Describe(transfertest::Listing(folder)).toStdString();
    // Holds for each row of the table: whether or not the kept bytes go, the file under the item's
    // own name is left unchanged.
    EXPECT_EQ(transfertest::ReadAll(own), QByteArray("the user's own copy"));
}

// The rows vary one thing at a time. With the Failed rule only the state changes, and a waiting or
// downloading item keeps its bytes because it may still need them. With the web page rule both
// items are Failed and only the type differs.
INSTANTIATE_TEST_SUITE_P(
    Entries, KeptBytesTest,
    ::testing::Values(KeptRow{"DeleteFailedFilesTakesAFailedItemsKeptBytes", ListEntry::DeleteFailedFiles,
                              ItemState::Failed, "pdf", true},
                      KeptRow{"DeleteFailedFilesLeavesAWaitingItemsKeptBytes", ListEntry::DeleteFailedFiles,
                              ItemState::Waiting, "pdf", false},
                      KeptRow{"DeleteFailedFilesLeavesADownloadingItemsKeptBytes",
                              ListEntry::DeleteFailedFiles, ItemState::Downloading, "pdf", false},
                      KeptRow{"DeleteWebPageFilesTakesAFailedPagesKeptBytes", ListEntry::DeleteWebPageFiles,
                              ItemState::Failed, "htm", true},
                      KeptRow{"DeleteWebPageFilesLeavesAFailedPdfsKeptBytes", ListEntry::DeleteWebPageFiles,
                              ItemState::Failed, "pdf", false},
                      KeptRow{"RedownloadFailedTakesThem", ListEntry::RedownloadFailed, ItemState::Failed,
                              "pdf", true},
                      KeptRow{"AutomaticRetryKeepsThemToResume", ListEntry::AutomaticRetry, ItemState::Failed,
                              "pdf", true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- exporting names ---------------------------------------------------------------------------

class NameExportTest : public ::testing::Test {
protected:
    NameExportTest() {
        for (const char* name : {"第一篇", "Second", "Third 😀"}) AddNamed(list, QString::fromUtf8(name));
        // Finishes the middle item, so the unfinished export has to skip a row between two others
        // and not merely stop early.
        list.SetState(list.IdAt(1), ItemState::Done);
    }
    DownloadListModel list;
};

TEST_F(NameExportTest, OneNamePerLineInTheAnsiCodePage) {
    // The last name also ends with a carriage return and line feed, so the text has no
    // unterminated final line.
    EXPECT_EQ(NameExportText(list, NameExport::All), QStringLiteral("第一篇\r\nSecond\r\nThird 😀\r\n"));
    EXPECT_EQ(NameExportText(list, NameExport::Unfinished), QStringLiteral("第一篇\r\nThird 😀\r\n"));

    const QString path = testhome::MakeFolder(QStringLiteral("out")) + QStringLiteral("/names.txt");
    // The old content is there to show that the export replaces the file: if it were appended to
    // or only partly overwritten, remains of this text would show in the comparison.
    ASSERT_TRUE(transfertest::WriteFile(path, "an older and much longer export"));
    // Queues the answer that the scripted save dialog will give, so it must be set before
    // ExportNames runs.
    Prompts().fileAnswers = {path};
    ASSERT_TRUE(ExportNames(list, NameExport::All));
    EXPECT_EQ(Prompts().saveDialogs, QStringList{QStringLiteral("*.txt|*.txt;txt")});
    // The emoji becomes a single question mark, although it takes two UTF-16 units in the QString.
    // That line is spelled out as bytes so that the replacement itself is checked, instead of
    // being produced by the same encoder on both sides.
    EXPECT_EQ(transfertest::ReadAll(path),
              ansi::Encode(QStringLiteral("第一篇\r\nSecond\r\n")) + "Third ?\r\n");
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST_F(NameExportTest, NothingToExportOrNoFileChosenWritesNothing) {
    // A null file name stands for a dialog closed without a choice.
    Prompts().fileAnswers = {QString()};
    EXPECT_FALSE(ExportNames(list, NameExport::All));
    DownloadListModel empty;
    EXPECT_FALSE(ExportNames(empty, NameExport::All));
    // Only the first call opened a dialog. The empty list is turned down before the user is asked
    // for a file name.
    EXPECT_EQ(Prompts().saveDialogs.size(), 1);
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST_F(NameExportTest, AFailureIsShownWithTheSystemsDescription) {
    // The parent folder does not exist, so the file cannot be created there.
    Prompts().fileAnswers = {testhome::Root() + QStringLiteral("/no such folder/names.txt")};
    EXPECT_FALSE(ExportNames(list, NameExport::All));
    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Error);
    // Only a non-blank text is required, because the wording comes from the system and may differ
    // between machines.
    EXPECT_FALSE(Prompts().messages[0].text.trimmed().isEmpty());
    // A failed export must not create the missing folder on the way.
    EXPECT_FALSE(QFileInfo::exists(testhome::Root() + QStringLiteral("/no such folder")));
}

// --- opening -------------------------------------------------------------------------------------

class RecordingOpener : public DesktopOpener {
public:
    // Each override puts its own word before the path, so one list of texts shows which operation
    // was asked for, with what path and in what order.
    bool OpenFile(const QString& path) override { return Record(QStringLiteral("file:") + path); }
    bool OpenFolderAndSelect(const QString& path) override {
        return Record(QStringLiteral("select:") + path);
    }
    bool OpenFolder(const QString& folder) override { return Record(QStringLiteral("folder:") + folder); }
    bool OpenInTextEditor(const QString& path) override { return Record(QStringLiteral("editor:") + path); }

    QStringList calls;
    // The answer given by every call. Set to false, it plays a desktop that cannot open anything.
    bool succeeds = true;

private:
    // The call is noted before the result is returned, so a failing request is recorded as well
    // and a test can tell "asked and failed" from "not asked".
    bool Record(const QString& call) {
        calls << call;
        return succeeds;
    }
};

enum class OpenCall { DoubleClick, File, Folder, Editor };

struct OpenRow {
    const char* name;
    OpenCall call;
    qint64 fileSize;  // -1: no file
    bool folderExists;
    bool desktopSucceeds;
    const char* expectedCall;  // "file", "select", "folder", "editor" or ""
    // The one error text expected, or empty when no message may appear.
    const char* message;
};

class OpenTest : public ::testing::TestWithParam<OpenRow> {};

TEST_P(OpenTest, ChecksMessagesAndWhatTheDesktopIsAsked) {
    const OpenRow& row = GetParam();
    const QString folder = testhome::Root() + QStringLiteral("/papers/");
    // The path is built from the root without creating it, so that the row for a missing folder
    // really finds none.
    if (row.folderExists) QDir().mkpath(folder);
    DownloadListModel list;
    const DownloadItemId id = AddNamed(list, QStringLiteral("Paper"), QStringLiteral("pdf"), folder);
    // OpenOrRequeue could also put an item back in the queue. With a finished item the
    // double-click rows expect an open or a message, and the state check at the end confirms that
    // nothing was requeued.
    list.SetState(id, ItemState::Done);
    const QString path = folder + QStringLiteral("Paper.pdf");
    // A size of 0 would still create an empty file. Only a negative size leaves the file out.
    if (row.fileSize >= 0) {
        ASSERT_TRUE(transfertest::WriteFile(path, QByteArray(row.fileSize, 'x')));
    }

    RecordingOpener desktop;
    desktop.succeeds = row.desktopSucceeds;
    switch (row.call) {
        case OpenCall::DoubleClick:
            OpenOrRequeue(list, id, desktop);
            break;
        case OpenCall::File:
            OpenItemFile(list, id, desktop);
            break;
        case OpenCall::Folder:
            OpenItemFolder(list, id, desktop);
            break;
        case OpenCall::Editor:
            OpenItemInTextEditor(list, id, desktop);
            break;
    }
    const QString expected = QString::fromUtf8(row.expectedCall);
    // Opening the plain folder passes the folder with its trailing slash. The other three calls
    // pass the full path of the file.
    const QString target = expected == QStringLiteral("folder") ? folder : path;
    // The whole list is compared, so an empty expectation means the desktop was not asked at all,
    // and a second or additional call would fail the test.
    EXPECT_EQ(desktop.calls, expected.isEmpty() ? QStringList() : QStringList{expected + ':' + target});
    const QString message = QString::fromUtf8(row.message);
    EXPECT_EQ(Prompts().MessageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    for (const ShownMessage& shown : Prompts().messages) EXPECT_EQ(shown.look, MessageLook::Error);
    // Opening never changes the item.
    EXPECT_EQ(list.Find(id)->state, ItemState::Done);
}

// A missing file is reported without asking the desktop, except for the folder command, which
// falls back to opening the folder without a selection. The editor limit is inclusive: a file of
// exactly kTextEditorLimitBytes opens and one byte more is refused. When the desktop itself fails,
// the call is recorded and the message follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenTest,
    ::testing::Values(
        OpenRow{"DoubleClickOpensTheFile", OpenCall::DoubleClick, 10, true, true, "file", ""},
        OpenRow{"DoubleClickOnADeletedFile", OpenCall::DoubleClick, -1, true, true, "", "文件不存在！"},
        OpenRow{"FileOpens", OpenCall::File, 10, true, true, "file", ""},
        OpenRow{"FileMissing", OpenCall::File, -1, true, true, "", "该文件不存在！"},
        OpenRow{"FolderWithTheFileSelected", OpenCall::Folder, 10, true, true, "select", ""},
        OpenRow{"FolderWithoutTheFile", OpenCall::Folder, -1, true, true, "folder", ""},
        OpenRow{"FolderMissing", OpenCall::Folder, -1, false, true, "", "文件夹不存在！"},
        OpenRow{"FolderDesktopFails", OpenCall::Folder, 10, true, false, "select", "打开失败！"},
        OpenRow{"EditorAtTheLimit", OpenCall::Editor, kTextEditorLimitBytes, true, true, "editor", ""},
        OpenRow{"EditorOneByteAbove", OpenCall::Editor, kTextEditorLimitBytes + 1, true, true, "",
                "该文件太大，超过了2M，不便于用记事本打开！"},
        OpenRow{"EditorFileMissing", OpenCall::Editor, -1, true, true, "", "该文件不存在！"},
        OpenRow{"NoEditorToStart", OpenCall::Editor, 10, true, false, "editor", "打开失败！"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- replacing text in every address --------------------------------------------------------------

TEST(AddressReplace, EveryOccurrenceInKeysAndTagsWhateverItsCase) {
    DownloadListModel list;
    // The search text occurs twice in the key, once in each address, and twice in the tag, in
    // three different letter cases.
    const DownloadItemId id =
        list.Add(QStringLiteral("a/pdf/1|b/PDF/2"), QStringLiteral("n"), QStringLiteral("pdf"), QString(),
                 QStringLiteral("https://x.test/Pdf/page/pdf/"));
    const DownloadItemId untouched = list.Add(QStringLiteral("c/epub/3"), QStringLiteral("m"),
                                              QStringLiteral("pdf"), QString(), QString());
    const AddressReplaceOutcome outcome =
        ReplaceInAddresses(list, QStringLiteral("/pdf/"), QStringLiteral("/epdf/"));
    // Counts items, not occurrences: four places were replaced, all in one item.
    EXPECT_EQ(outcome.changed, 1);
    EXPECT_EQ(list.Find(id)->key, QStringLiteral("a/epdf/1|b/epdf/2"));
    EXPECT_EQ(list.Find(id)->tag, QStringLiteral("https://x.test/epdf/page/epdf/"));
    // The lookup by key must follow the change, otherwise the item could no longer be found under
    // its new address.
    EXPECT_EQ(list.FindKey(QStringLiteral("a/epdf/1|b/epdf/2")), id);
    EXPECT_EQ(list.Find(untouched)->key, QStringLiteral("c/epub/3"));
    EXPECT_EQ(AddressReplaceDoneText(outcome), QStringLiteral("全部网址替换完成！"));

    // An empty replacement removes the text.
    ReplaceInAddresses(list, QStringLiteral("E"), QString());
    // The upper-case E also matches the lower-case e, so "a/epdf/1" becomes "a/pdf/1" and the key
    // returns to lower-case pdf in both addresses.
    EXPECT_EQ(list.Find(id)->key, QStringLiteral("a/pdf/1|b/pdf/2"));
}

TEST(AddressReplace, AnItemThatWouldTakeAnotherItemsKeyKeepsItsOldAddresses) {
    DownloadListModel list;
    const auto add = [&](const char* key, const char* tag) {
        return list.Add(QString::fromUtf8(key), QString::fromUtf8(key), QStringLiteral("pdf"), QString(),
                        QString::fromUtf8(tag));
    };
    const DownloadItemId first = add("h/pdf/1", "t/pdf/1");
    const DownloadItemId holder = add("h/epdf/1", "t/other");
    // This key and the next differ only in letter case, so both can be in the list now, but after
    // the replacement both would read "h/epdf/3".
    const DownloadItemId third = add("h/PDF/3", "t/PDF/3");
    const DownloadItemId fourth = add("h/pdf/3", "t/pdf/4");

    const AddressReplaceOutcome outcome =
        ReplaceInAddresses(list, QStringLiteral("/pdf/"), QStringLiteral("/epdf/"));
    // The first item is refused because "h/epdf/1" is already held. The third gets "h/epdf/3",
    // which is free, and the fourth is then refused because the third has just taken it. Items are
    // thus handled in list order against the keys as they stand by then. The holder has nothing to
    // replace and is in neither count.
    EXPECT_EQ(outcome.changed, 1);
    EXPECT_EQ(outcome.keptForDuplicate, 2);
    EXPECT_EQ(list.Find(first)->key, QStringLiteral("h/pdf/1"));
    // The tag stays old together with the refused key, though the tag alone would not have
    // clashed. An item changes both or neither.
    EXPECT_EQ(list.Find(first)->tag, QStringLiteral("t/pdf/1"));
    EXPECT_EQ(list.Find(holder)->key, QStringLiteral("h/epdf/1"));
    EXPECT_EQ(list.Find(third)->key, QStringLiteral("h/epdf/3"));
    EXPECT_EQ(list.Find(fourth)->key, QStringLiteral("h/pdf/3"));
    EXPECT_EQ(list.Find(fourth)->tag, QStringLiteral("t/pdf/4"));
    // Each key must still lead to its own item, including the keys of the refused ones.
    for (const DownloadItemId id : {first, holder, third, fourth})
        EXPECT_EQ(list.FindKey(list.Find(id)->key), id);
    // The second line appears only when items were kept back, and it gives their number, here 2.
    // The earlier test without duplicates expects the first line alone.
    EXPECT_EQ(AddressReplaceDoneText(outcome),
              QStringLiteral("全部网址替换完成！\n有2项替换后的网址与列表中的其他项相同，保留了原网址。"));
}

}  // namespace
