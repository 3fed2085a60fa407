// The download list model: items, keys, states, the list-wide queries and the
// summary. Every model in these tests runs under QAbstractItemModelTester.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QStringList>

#include "download/downloadlistmodel.h"

namespace {

// Collects the model tester's complaints instead of letting them scroll by.
QStringList& TesterComplaints() {
    // A function-local static is built on first use, so the message handler, a plain function that
    // can capture nothing, and the fixture share one list without depending on static
    // initialisation order.
    static QStringList complaints;
    return complaints;
}

// Holds the handler that was active before the fixture installed its own. Collected messages of
// other categories are forwarded to it, and TearDown puts it back.
QtMessageHandler& PreviousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Splits messages by category. Those starting with "qt.modeltest" stop here: debug chatter is
// dropped and warnings are recorded for TearDown. Everything else goes on to the earlier handler,
// so ordinary Qt output still shows up.
void CollectTesterComplaints(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category).startsWith("qt.modeltest")) {
        if (type >= QtWarningMsg) TesterComplaints() << message;
        return;
    }
    // The stored pointer starts out null, and a message that arrives while it is null is dropped
    // rather than called through.
    if (PreviousHandler()) PreviousHandler()(type, context, message);
}

// Googletest builds a new fixture object for each test, so the model starts out empty every time.
// Only the two function statics above carry over from one test to the next.
class DownloadListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list outlives a test, so leftovers from an earlier one would make this one fail in
        // TearDown.
        TesterComplaints().clear();
        // Must come before the tester is built, because its constructor already runs checks on the
        // model and would otherwise report them to the old handler.
        PreviousHandler() = qInstallMessageHandler(CollectTesterComplaints);
        // Warning mode makes the tester log a broken model rule instead of aborting or going
        // through QtTest, which does not run here. The handler turns those logs into a googletest
        // failure.
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Warning);
        // The order is Waiting, Downloading, Done, Failed. Plain colour names take the place of
        // pictures so that the decoration role can be compared as text.
        model.SetStateDecorations(
            {QStringLiteral("blue"), QStringLiteral("cyan"), QStringLiteral("green"), QStringLiteral("red")});
    }
    void TearDown() override {
        // The tester goes first, while the model still exists and the collecting handler is still
        // installed, so nothing it reports is lost.
        tester.reset();
        qInstallMessageHandler(PreviousHandler());
        // A rule broken anywhere in the test body fails that test, even if all its own
        // expectations held. The complaints become the failure text.
        EXPECT_TRUE(TesterComplaints().isEmpty()) << TesterComplaints().join(QLatin1Char('\n')).toStdString();
    }

    // The key is a fixed prefix plus the name, so different names give different keys, and adding
    // a name whose key is still in the list is refused with 0. Tests rely on this to build a key
    // again from a name.
    DownloadItemId AddNamed(const QString& name, const QString& type = QStringLiteral("pdf")) {
        return model.Add(QStringLiteral("https://site.test/pdf/") + name, name, type,
                         QStringLiteral("/data/papers"), QStringLiteral("https://site.test/doi/") + name);
    }

    // Lists the names in row order, which makes it the quick check for removal, refusal and
    // reordering. The row stays below Count, so the result of At is used without a null check.
    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < model.Count(); ++row) names << model.At(row)->Name();
        return names;
    }

    DownloadListModel model;
    // Declared after the model it points to, so that even without the reset in TearDown it would
    // be destroyed first.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// --- adding ----------------------------------------------------------------

TEST_F(DownloadListTest, AddedItemIsWaitingWithOnlyItsOwnColumns) {
    // Two candidate addresses joined by '|' form a single key. The key is stored whole and is not
    // split when the item is added.
    const DownloadItemId id = model.Add(
        QStringLiteral("https://a.test/1.pdf|https://b.test/1.pdf"), QStringLiteral("Paper one"),
        QStringLiteral("pdf"), QStringLiteral("/data/papers/"), QStringLiteral("https://a.test/doi/1"));
    // Zero is the answer to a refused Add, so a real id is never 0. The check is an ASSERT because
    // the rest of the test needs the item.
    ASSERT_NE(id, 0u);
    const DownloadItem* item = model.Find(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->state, ItemState::Waiting);
    EXPECT_EQ(item->key, QStringLiteral("https://a.test/1.pdf|https://b.test/1.pdf"));
    EXPECT_EQ(item->tag, QStringLiteral("https://a.test/doi/1"));
    // One entry per column in column order: name, type, size, downloaded, percent, folder, and a
    // last one that stays empty. The list is indexed by column below, so a new column needs an
    // entry here. Key and tag appear in no cell.
    const QStringList expected = {QStringLiteral("Paper one"),
                                  QStringLiteral("pdf"),
                                  QString(),
                                  QString(),
                                  QString(),
                                  QStringLiteral("/data/papers/"),
                                  QString()};
    for (int column = 0; column < DownloadColumn::Count; ++column) {
        EXPECT_EQ(model.data(model.index(0, column)).toString(), expected[column]) << column;
    }
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DecorationRole).toString(), QStringLiteral("blue"));
    // The picture sits in the first column; the neighbouring cell must answer with an invalid
    // QVariant, not with an empty string.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DecorationRole), QVariant());
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(DownloadListTest, DuplicateKeysAddNothingAndKeysStayUnique) {
    const DownloadItemId first = AddNamed(QStringLiteral("a"));
    const DownloadItemId second = AddNamed(QStringLiteral("b"));
    // Only the key decides what a duplicate is: this call has a different name and is still
    // refused with 0, leaving the list as it was.
    EXPECT_EQ(model.Add(QStringLiteral("https://site.test/pdf/a"), QStringLiteral("other"), QString(),
                        QString(), QString()),
              0u);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Neither a direct key change nor a change through Modify may duplicate a key.
    EXPECT_FALSE(model.SetKey(second, QStringLiteral("https://site.test/pdf/a")));
    // The callback changes the key and a text together. The clashing key is put back to the old
    // one while the new text stays, so one rejected field does not undo the whole edit.
    model.Modify(second, [](DownloadItem& item) {
        item.key = QStringLiteral("https://site.test/pdf/a");
        item.Text(DownloadColumn::Percent) = QStringLiteral("不存在");
    });
    EXPECT_EQ(model.Find(second)->key, QStringLiteral("https://site.test/pdf/b"));
    EXPECT_EQ(model.Find(second)->Text(DownloadColumn::Percent), QStringLiteral("不存在"));
    // The lookup by key must still lead to the first item. If the rejected change had reached the
    // index, this would return the second id.
    EXPECT_EQ(model.FindKey(QStringLiteral("https://site.test/pdf/a")), first);

    // A key that is given up can be used again.
    EXPECT_TRUE(model.SetKey(first, QStringLiteral("https://mirror.test/a")));
    // Changing a key has to take the old entry out of the index as well as add the new one,
    // otherwise the old key would stay blocked for good.
    EXPECT_EQ(model.FindKey(QStringLiteral("https://site.test/pdf/a")), 0u);
    EXPECT_EQ(model.FindKey(QStringLiteral("https://mirror.test/a")), first);
    EXPECT_NE(AddNamed(QStringLiteral("a")), 0u);
    ASSERT_TRUE(model.Remove(second));
    EXPECT_NE(AddNamed(QStringLiteral("b")), 0u);
    // Two items at the start, three after "a" is added again, two after the removal, three after
    // "b" comes back.
    EXPECT_EQ(model.Count(), 3);
}

// --- the state machine as far as the list sees it ---------------------------

struct TransitionCase {
    // Becomes part of the test name, so it has to be unique within the suite and made of letters,
    // digits or underscores.
    const char* name;
    ItemState from;
    ItemState to;
    // This and the next two texts are written into the item together with the new state. They are
    // UTF-8, since some cells hold words instead of numbers.
    const char* size;
    const char* downloaded;
    const char* percent;
    // In the cases below this is 1 exactly where all three texts are empty, whatever the state. A
    // waiting item with a note in its size cell gives 0, a failed one with empty cells gives 1.
    int notDownloaded;  // CountNotDownloaded afterwards
    // True once the item is Done or Failed, false while it is Waiting or Downloading. A failed
    // item can therefore leave the list finished and still count as not downloaded.
    bool finished;      // IsListFinished afterwards
    const char* summary;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one from DownloadListTest.
class TransitionTest : public DownloadListTest, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(TransitionTest, QueriesFollowTheItem) {
    const TransitionCase& c = GetParam();
    const DownloadItemId id = AddNamed(QStringLiteral("x"));
    model.SetState(id, c.from);
    // Attached after the starting state is set, so that the spy sees nothing but the signal from
    // Modify.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.Modify(id, [&](DownloadItem& item) {
        item.state = c.to;
        item.Text(DownloadColumn::Size) = QString::fromUtf8(c.size);
        item.Text(DownloadColumn::Downloaded) = QString::fromUtf8(c.downloaded);
        item.Text(DownloadColumn::Percent) = QString::fromUtf8(c.percent);
    }));
    // Four fields change in one Modify call, yet views are told once. The ASSERT also protects the
    // access to changed[0] that follows.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(model.data(model.index(0, 0), DownloadListModel::StateRole).toInt(), int(c.to));
    EXPECT_EQ(model.CountNotDownloaded(), c.notDownloaded);
    EXPECT_EQ(model.IsListFinished(), c.finished);
    EXPECT_EQ(model.StatusSummary(), QString::fromUtf8(c.summary));
}

// Each case has one item, so exactly one of the four state counts in the summary is 1. In
// RequeuedAfterFailure the item leaves Failed with empty cells: waiting goes to 1, failed to 0,
// and it counts as not downloaded again. The trailing lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Items, TransitionTest,
    ::testing::Values(TransitionCase{"SchedulerStartsIt", ItemState::Waiting, ItemState::Downloading, "", "",
                                     "", 1, false, "总数:1 正在下载:1 等待:0 已完成:0 失败:0"},
                      TransitionCase{"SkippedAsAlreadyThere", ItemState::Waiting, ItemState::Done, "5120",
                                     "5120", "已存在，跳过", 0, true,
                                     "总数:1 正在下载:0 等待:0 已完成:1 失败:0"},
                      TransitionCase{"BusyConnectionPutsItBack", ItemState::Downloading, ItemState::Waiting,
                                     "等待重新下载", "", "", 0, false,
                                     "总数:1 正在下载:0 等待:1 已完成:0 失败:0"},
                      TransitionCase{"Finished", ItemState::Downloading, ItemState::Done, "2048", "2048",
                                     "100%", 0, true, "总数:1 正在下载:0 等待:0 已完成:1 失败:0"},
                      TransitionCase{"SkippedAsTooLarge", ItemState::Downloading, ItemState::Done, "99999999",
                                     "", "大文件，跳过", 0, true, "总数:1 正在下载:0 等待:0 已完成:1 失败:0"},
                      TransitionCase{"TransferFailed", ItemState::Downloading, ItemState::Failed, "下载失败",
                                     "", "", 0, true, "总数:1 正在下载:0 等待:0 已完成:0 失败:1"},
                      // Stopped right after it started: still counts as not yet downloaded.
                      TransitionCase{"StoppedBeforeAnyData", ItemState::Downloading, ItemState::Failed, "",
                                     "", "", 1, true, "总数:1 正在下载:0 等待:0 已完成:0 失败:1"},
                      TransitionCase{"CancelledWhileWaiting", ItemState::Waiting, ItemState::Failed, "", "",
                                     "", 1, true, "总数:1 正在下载:0 等待:0 已完成:0 失败:1"},
                      TransitionCase{"RequeuedAfterFailure", ItemState::Failed, ItemState::Waiting, "", "",
                                     "", 1, false, "总数:1 正在下载:0 等待:1 已完成:0 失败:0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadListTest, StateIconFollowsTheState) {
    const DownloadItemId id = AddNamed(QStringLiteral("x"));
    // Waiting comes last on purpose of coverage: a new item is already Waiting, so only a return
    // from another state shows that the first picture comes back.
    const QList<QPair<ItemState, QString>> pictures = {{ItemState::Downloading, QStringLiteral("cyan")},
                                                       {ItemState::Done, QStringLiteral("green")},
                                                       {ItemState::Failed, QStringLiteral("red")},
                                                       {ItemState::Waiting, QStringLiteral("blue")}};
    for (const auto& [state, colour] : pictures) {
        model.SetState(id, state);
        EXPECT_EQ(model.data(model.index(0, 0), Qt::DecorationRole).toString(), colour);
    }
}

TEST_F(DownloadListTest, StateReadsAsWordsInEveryCell) {
    const DownloadItemId id = AddNamed(QStringLiteral("x"));
    const QList<QPair<ItemState, QString>> words = {{ItemState::Waiting, QStringLiteral("等待")},
                                                    {ItemState::Downloading, QStringLiteral("正在下载")},
                                                    {ItemState::Done, QStringLiteral("已完成")},
                                                    {ItemState::Failed, QStringLiteral("失败")}};
    // Keeps the role list of each dataChanged signal. In Qt an empty list means that all roles may
    // have changed, which is why the check below accepts it too.
    QList<QList<int>> rolesChanged;
    // The connection lasts as long as the model, but the lambda refers to a local of this test.
    // The model must not change again once the test body has returned.
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex&, const QModelIndex&, const QList<int>& roles) { rolesChanged << roles; });
    for (const auto& [state, word] : words) {
        model.SetState(id, state);
        for (int column = 0; column < DownloadColumn::Count; ++column)
            EXPECT_EQ(model.data(model.index(0, column), Qt::AccessibleDescriptionRole).toString(), word);
    }
    // Every change is announced for all roles, the words included.
    for (const QList<int>& roles : rolesChanged)
        EXPECT_TRUE(roles.isEmpty() || roles.contains(Qt::AccessibleDescriptionRole));
}

TEST_F(DownloadListTest, AReasonIsTheToolTipAndIsReadOutWithTheState) {
    const DownloadItemId id = AddNamed(QStringLiteral("x"));
    // Without a reason the tooltip is an invalid QVariant, so a view has nothing to show.
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::ToolTipRole).isValid());
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    model.SetState(id, ItemState::Failed);
    model.SetReason(id, QStringLiteral("需人机验证"));
    model.SetReason(id, QStringLiteral("需人机验证"));  // no change, no signal
    // Three calls but two signals: the state change and the first reason. Setting the same reason
    // again is recognised as no change.
    EXPECT_EQ(changes, 2);
    // Both roles answer alike in every column, so it does not matter which cell is pointed at or
    // read out. The description is the state word, a full-width colon and the reason. The text
    // cells stay empty, so the failed item still passes NotStarted.
    for (int column = 0; column < DownloadColumn::Count; ++column) {
        EXPECT_EQ(model.data(model.index(0, column), Qt::ToolTipRole).toString(),
                  QStringLiteral("需人机验证"));
        EXPECT_EQ(model.data(model.index(0, column), Qt::AccessibleDescriptionRole).toString(),
                  QStringLiteral("失败：需人机验证"));
    }
    // The columns keep their usual texts.
    EXPECT_TRUE(model.Find(id)->NotStarted());
    // An empty reason removes the tooltip altogether instead of leaving an empty one.
    model.SetReason(id, QString());
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
}

// --- summary and counts ------------------------------------------------------

struct SummaryCase {
    const char* name;
    // One item is added per entry, in this order.
    std::vector<ItemState> states;
    const char* summary;
};

class SummaryTest : public DownloadListTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, CountsEveryStateOnce) {
    const SummaryCase& c = GetParam();
    // The index serves as the name, which keeps the keys unique. A repeated key would give id 0
    // and one item too few in the total.
    for (size_t i = 0; i < c.states.size(); ++i) model.SetState(AddNamed(QString::number(i)), c.states[i]);
    EXPECT_EQ(model.StatusSummary(), QString::fromUtf8(c.summary));
}

using S = ItemState;
// In TenMixed, Waiting stands at positions 0, 2, 5, 7 and 9, Downloading at 1 and 6, Done at 3 and
// 8, Failed at 4: 5 + 2 + 2 + 1 = 10. The empty case shows that zero counts are written out, not
// left out.
INSTANTIATE_TEST_SUITE_P(
    Lists, SummaryTest,
    ::testing::Values(SummaryCase{"Empty", {}, "总数:0 正在下载:0 等待:0 已完成:0 失败:0"},
                      SummaryCase{"TenMixed",
                                  {S::Waiting, S::Downloading, S::Waiting, S::Done, S::Failed, S::Waiting,
                                   S::Downloading, S::Waiting, S::Done, S::Waiting},
                                  "总数:10 正在下载:2 等待:5 已完成:2 失败:1"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no item waiting or downloading, an empty list counts as finished. Code that reacts to
// IsListFinished must expect true before anything has been added.
TEST_F(DownloadListTest, EmptyListIsFinishedWithNothingLeft) {
    EXPECT_TRUE(model.IsListFinished());
    EXPECT_EQ(model.CountNotDownloaded(), 0);
    EXPECT_EQ(model.CountFailedOrPageItems(), 0);
    EXPECT_EQ(CountLabelText(model.Count()), QStringLiteral("0条"));
    AddNamed(QStringLiteral("a"));
    AddNamed(QStringLiteral("b"));
    EXPECT_EQ(CountLabelText(model.Count()), QStringLiteral("2条"));
}

struct PageCountCase {
    const char* name;
    const char* type;
    ItemState state;
    // Either 0 or 1, as the list holds a single item.
    int counted;
};

class PageCountTest : public DownloadListTest, public ::testing::WithParamInterface<PageCountCase> {};

// An item counts if it failed or if its type is a web page. The two conditions are joined by "or",
// so a failed page adds 1 and not 2.
TEST_P(PageCountTest, FailedOrWebPageCountsOnce) {
    const PageCountCase& c = GetParam();
    model.SetState(AddNamed(QStringLiteral("x"), QString::fromUtf8(c.type)), c.state);
    EXPECT_EQ(model.CountFailedOrPageItems(), c.counted);
}

// The type is compared as a whole and without regard to case: "HTML" and "htm" are pages, "html5"
// and "xml" are not. Items of those other types count only when they failed, and so does one with
// an empty type.
INSTANTIATE_TEST_SUITE_P(Types, PageCountTest,
                         ::testing::Values(PageCountCase{"UpperCaseHtmlDone", "HTML", S::Done, 1},
                                           PageCountCase{"HtmWaiting", "htm", S::Waiting, 1},
                                           PageCountCase{"FailedHtmOnce", "htm", S::Failed, 1},
                                           PageCountCase{"XmlDoneIsNoPage", "xml", S::Done, 0},
                                           PageCountCase{"XmlFailed", "xml", S::Failed, 1},
                                           PageCountCase{"PdfDone", "pdf", S::Done, 0},
                                           PageCountCase{"HtmlWithMore", "html5", S::Done, 0},
                                           PageCountCase{"UnknownTypeFailed", "", S::Failed, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- addresses and file paths ------------------------------------------------

struct AddressCase {
    const char* name;
    const char* key;
    const char* chosen;   // ChooseAddress
    // The whole key after one rotation, with the last candidate moved to the front where the case
    // has two or three of them.
    const char* rotated;  // SwapAddresses
};

// Needs no model, because both functions work on the key text alone.
class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, ChooseAndRotate) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(ChooseAddress(QString::fromUtf8(c.key)), QString::fromUtf8(c.chosen));
    EXPECT_EQ(SwapAddresses(QString::fromUtf8(c.key)), QString::fromUtf8(c.rotated));
}

// ChooseAddress takes the part before the first '|'. Rotation turns "first|second|third" into
// "third|first|second", while a single address and a key of four parts come back unchanged. An
// empty second part still counts as a part, so "a|" becomes "|a".
INSTANTIATE_TEST_SUITE_P(
    Keys, AddressTest,
    ::testing::Values(AddressCase{"One", "http://a/1", "http://a/1", "http://a/1"},
                      AddressCase{"Two", "http://a/1|http://b/1", "http://a/1", "http://b/1|http://a/1"},
                      AddressCase{"Three", "first|second|third", "first", "third|first|second"},
                      AddressCase{"Four", "a|b|c|d", "a", "a|b|c|d"},
                      AddressCase{"EmptySecond", "a|", "a", "|a"}, AddressCase{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressRotation, ThreeCandidatesAreTriedInTurn) {
    QString key = QStringLiteral("first|second|third");
    QStringList tried;
    // Four rounds for three candidates, so the last one shows the wrap-around. The key goes from
    // first|second|third to third|first|second, then second|third|first, and is back at the start
    // for the fourth pick.
    for (int attempt = 0; attempt < 4; ++attempt) {
        tried << ChooseAddress(key);
        key = SwapAddresses(key);
    }
    EXPECT_EQ(tried, (QStringList{QStringLiteral("first"), QStringLiteral("third"), QStringLiteral("second"),
                                  QStringLiteral("first")}));
}

struct FilePathCase {
    const char* name;
    const char* folder;
    const char* itemName;
    const char* type;
    const char* path;
};

class FilePathTest : public ::testing::TestWithParam<FilePathCase> {};

TEST_P(FilePathTest, FolderNameAndType) {
    const FilePathCase& c = GetParam();
    // A free-standing item that belongs to no model is enough, since the path is put together from
    // its three text cells.
    DownloadItem item;
    item.Text(DownloadColumn::Folder) = QString::fromUtf8(c.folder);
    item.Text(DownloadColumn::Name) = QString::fromUtf8(c.itemName);
    item.Text(DownloadColumn::Type) = QString::fromUtf8(c.type);
    EXPECT_EQ(ItemFilePath(item), QString::fromUtf8(c.path));
}

// A '/' is added only if the folder lacks one, and the dot only if there is a type. Dots already
// in the name are kept and not taken for an extension. Without a folder the result is empty rather
// than a relative path.
INSTANTIATE_TEST_SUITE_P(
    Items, FilePathTest,
    ::testing::Values(FilePathCase{"WithType", "/data/papers/", "Paper", "pdf", "/data/papers/Paper.pdf"},
                      FilePathCase{"SeparatorAdded", "/data/papers", "Paper", "pdf",
                                   "/data/papers/Paper.pdf"},
                      FilePathCase{"NoType", "/data/papers/", "Paper", "", "/data/papers/Paper"},
                      FilePathCase{"DotsInName", "/d/", "v1.2 notes", "htm", "/d/v1.2 notes.htm"},
                      FilePathCase{"NoFolderNoFile", "", "Paper", "pdf", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- ids, batches, removal and order ------------------------------------------

TEST_F(DownloadListTest, IdsSurviveRemovalAndReorder) {
    // Filled in creation order, so ids[n] belongs to the item named n no matter where its row
    // moves.
    std::vector<DownloadItemId> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(AddNamed(QString::number(i)));
    ASSERT_TRUE(model.Remove(ids[1]));
    // An id whose item is gone stays harmless to ask about: the row is -1, the pointer null, and
    // setting a state returns false.
    EXPECT_EQ(model.RowOf(ids[1]), -1);
    EXPECT_EQ(model.Find(ids[1]), nullptr);
    EXPECT_FALSE(model.SetState(ids[1], ItemState::Done));
    // Item 4 began in row 4 and moved up by one when row 1 was removed. Rows shift, ids do not.
    EXPECT_EQ(model.RowOf(ids[4]), 3);

    // 0 2 3 4 5 -> 5 4 3 2 0
    ASSERT_TRUE(model.Reorder({4, 3, 2, 1, 0}));
    // A reversal is its own inverse, so these expectations hold whether the list given to Reorder
    // is read as old rows or as new rows.
    EXPECT_EQ(Names(), (QStringList{"5", "4", "3", "2", "0"}));
    EXPECT_EQ(model.RowOf(ids[0]), 4);
    EXPECT_EQ(model.IdAt(0), ids[5]);
    // Reorder accepts only a full permutation of the rows. Here row 0 appears twice and row 4 is
    // absent; the next call names three rows out of five.
    EXPECT_FALSE(model.Reorder({0, 0, 1, 2, 3}));
    EXPECT_FALSE(model.Reorder({0, 1, 2}));

    // Ids are never given out twice, even after Clear.
    model.Clear();
    const DownloadItemId fresh = AddNamed(QStringLiteral("again"));
    // The comparison includes the id removed earlier, not just those dropped by Clear. A holder of
    // an old id can thus never reach a newer item by mistake.
    for (DownloadItemId old : ids) EXPECT_NE(fresh, old);
}

TEST_F(DownloadListTest, ReorderKeepsSelectionOnItsItems) {
    for (int i = 0; i < 5; ++i) AddNamed(QString::number(i));
    QItemSelectionModel selection(&model);
    // The Rows flag extends the selection to all columns. With only the first cell selected,
    // selectedRows would report nothing, as it lists fully selected rows.
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(model.Reorder({4, 3, 2, 1, 0}));
    QStringList selected;
    for (const QModelIndex& row : selection.selectedRows()) selected << row.data().toString();
    // Selected rows come in no promised order, so they are sorted before the comparison.
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"1", "3"}));
}

TEST_F(DownloadListTest, ManyChangedRowsAreReportedInOneBatch) {
    for (int i = 0; i < 10; ++i) AddNamed(QString::number(i));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The callback's return value says whether it changed the item. Those answers give both the
    // returned count and the range of rows that is announced.
    const int count = model.ModifyEach([](DownloadItem& item) {
        if (item.Name() != QLatin1String("2") && item.Name() != QLatin1String("5")) return false;
        item.state = ItemState::Failed;
        return true;
    });
    EXPECT_EQ(count, 2);
    ASSERT_EQ(changed.size(), 1);
    // Rows 2 and 5 changed, and one signal spans 2 to 5 across all columns. It includes the
    // untouched rows 3 and 4, so a listener must not take every row in the range as changed.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 5);
    EXPECT_EQ(changed[0][1].toModelIndex().column(), DownloadColumn::Count - 1);
    EXPECT_EQ(model.StatusSummary(), QStringLiteral("总数:10 正在下载:0 等待:8 已完成:0 失败:2"));
}

TEST_F(DownloadListTest, BatchKeyRotationKeepsTheIndex) {
    const DownloadItemId a =
        model.Add(QStringLiteral("a1|a2"), QStringLiteral("a"), QString(), QString(), QString());
    const DownloadItemId b =
        model.Add(QStringLiteral("b1|b2|b3"), QStringLiteral("b"), QString(), QString(), QString());
    // Every key changes inside the callback, so the index has to be brought up to date afterwards:
    // "a1|a2" becomes "a2|a1" and "b1|b2|b3" becomes "b3|b1|b2".
    model.ModifyEach([](DownloadItem& item) {
        item.key = SwapAddresses(item.key);
        return true;
    });
    EXPECT_EQ(model.FindKey(QStringLiteral("a2|a1")), a);
    EXPECT_EQ(model.FindKey(QStringLiteral("b3|b1|b2")), b);
    EXPECT_EQ(model.FindKey(QStringLiteral("a1|a2")), 0u);
    // The duplicate check has to use the rotated keys too, so adding "a2|a1" is now refused.
    EXPECT_EQ(model.Add(QStringLiteral("a2|a1"), QStringLiteral("dup"), QString(), QString(), QString()), 0u);
}

struct RemovalCase {
    const char* name;
    int items;
    int every;  // remove every n-th item (its row divisible by n)
};

class RemovalTest : public DownloadListTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalTest, RemovedItemsAreGoneAndTheRestStillFound) {
    const RemovalCase& c = GetParam();
    std::vector<DownloadItemId> ids;
    for (int i = 0; i < c.items; ++i) ids.push_back(AddNamed(QString::number(i)));
    // Each name is the item's creation index, so the predicate picks by original position. With 12
    // items and every 4th it takes 0, 4 and 8, three separate runs of one row; with every 1st the
    // whole list is a single run.
    const int removed =
        model.RemoveIf([&](const DownloadItem& item) { return item.Name().toInt() % c.every == 0; });
    // Division rounded up, because index 0 is always removed: (12 + 3) / 4 = 3, (300 + 1) / 2 =
    // 150, 20 / 1 = 20.
    EXPECT_EQ(removed, (c.items + c.every - 1) / c.every);
    EXPECT_EQ(model.Count(), c.items - removed);
    int expectedRow = 0;
    for (int i = 0; i < c.items; ++i) {
        const QString key = QStringLiteral("https://site.test/pdf/") + QString::number(i);
        if (i % c.every == 0) {
            EXPECT_EQ(model.RowOf(ids[size_t(i)]), -1);
            EXPECT_EQ(model.FindKey(key), 0u);
        } else {
            // Moves on only for items that stay, so it also proves that their order is kept. With
            // 12 and 4, items 1, 2, 3 and 5 end up in rows 0, 1, 2 and 3.
            EXPECT_EQ(model.RowOf(ids[size_t(i)]), expectedRow++);
            EXPECT_EQ(model.FindKey(key), ids[size_t(i)]);
        }
    }
}

// A few runs are removed row range by row range, many runs in one reset.
INSTANTIATE_TEST_SUITE_P(Runs, RemovalTest,
                         ::testing::Values(RemovalCase{"FewRuns", 12, 4}, RemovalCase{"ManyRuns", 300, 2},
                                           RemovalCase{"Everything", 20, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadListTest, HeadersWidthsAndAlignment) {
    const QStringList headers = {"名称", "类型", "文件大小", "已下载数", "百分比", "保存路径", "B"};
    // Widths are in twips, 1440 to the inch, so the last column is one inch wide. Like the
    // headers, the list needs one entry per column.
    const std::vector<int> widths = {6000, 800, 1100, 1100, 800, 6000, 1440};
    for (int column = 0; column < DownloadColumn::Count; ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
        EXPECT_EQ(DownloadColumnWidthTwips(column), widths[size_t(column)]);
        // Size, downloaded and percent are neighbours, columns 2 to 4, and are right-aligned. The
        // range test depends on them staying next to each other.
        const bool right = column >= DownloadColumn::Size && column <= DownloadColumn::Percent;
        EXPECT_EQ(DownloadColumnRightAligned(column), right) << column;
    }
}

}  // namespace
