// The download window's list operations offscreen, through the real entries of
// "列表操作(&D)" and the list's own mouse events, with the prompt layer
// answering: the menu's layout, column sorting, the guards, removing and the
// count label, re-queueing, cancelling, shuffling, exporting, opening and the
// batch address replace.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeView>

#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/listoperationsmenu.h"
#include "download/gui/statuspanelbar.h"
#include "download/gui/urlreplacedialog.h"
#include "download/partialbody.h"
#include "platform/ansicodec.h"
#include "support/fakeprogram.h"
#include "support/heldtransfer.h"
#include "support/openedurls.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/sessionrecorder.h"
#include "support/testhome.h"
#include "support/testprogram.h"
#include "support/transfersupport.h"

namespace {

// Sets up items in the download list, fires one operation on them, and checks what it left behind:
// row order and states, files on disk, the clipboard, and the messages and dialogs that were asked
// for. The fixture puts items straight into the model of the session behind TestDownloads(), and
// the window's view shows that same model, so a row number means the same to both. Answers to
// prompts are queued before the entry is triggered, because the handler asks while trigger() is
// still running. Mouse tests call ShowWindow first. Behaviour that several entries share is tested
// through parameter tables for sorting, guards, removing and re-queueing; the rest has a test of
// its own.
const QString kStopFirst = QStringLiteral("停止下载以后，才能执行此操作！");
const QString kStopBeforeSorting = QStringLiteral("停止下载后方可排序！");
const QString kStopBeforeSetting = QStringLiteral("停止下载后方可设置！");

// Shared ground for the tests below, the parameterised ones included. The list belongs to the
// session that TestDownloads() returns, not to the fixture, so the helpers fetch it anew at each
// call instead of keeping a copy.
class ListOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = LoadDownloadWindow();
        // The trailing slash is kept in the member because tests build file paths by appending a
        // bare name, as in folder + "name.htm".
        folder = testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/');
    }
    // Some guard cases end with a held or parallel transfer still open; stopping here keeps it
    // from running on after the test body.
    void TearDown() override { TestDownloads().StopTransfers(); }

    DownloadListModel& List() { return TestDownloads().List(); }
    QTreeView* View() { return FindControl<QTreeView>(window, "ListView3"); }
    // Gives null for a name that isn't in the window, which Trigger turns into a readable failure.
    QAction* Entry(const char* name) { return window->findChild<QAction*>(QString::fromUtf8(name)); }
    // Runs an entry without opening its menu, so the handler itself has to check whether it may
    // act. The assertion leaves only this helper: after a wrong name the failure is recorded, but
    // the calling test carries on.
    void Trigger(const char* name) {
        QAction* action = Entry(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }

    // An item in the save folder with its state and columns 2 to 4; its key
    // is the name's address unless given.
    DownloadItemId Add(const QString& name, ItemState state = ItemState::Waiting,
                       const QString& type = QStringLiteral("pdf"), const QString& size = QString(),
                       const QString& downloaded = QString(), const QString& percent = QString(),
                       const QString& key = QString()) {
        // The tag is built from the name even when a key is passed, so a test with its own key
        // still gets the ".../doi/" address as tag.
        const DownloadItemId id =
            List().Add(key.isEmpty() ? QStringLiteral("https://library.test/pdf/") + name : key, name, type,
                       folder, QStringLiteral("https://library.test/doi/") + name);
        // State and column texts are filled in afterwards, since the list's Add takes neither.
        // Cells whose argument is left out become empty strings.
        List().Modify(id, [&](DownloadItem& item) {
            item.state = state;
            item.Text(DownloadColumn::Size) = size;
            item.Text(DownloadColumn::Downloaded) = downloaded;
            item.Text(DownloadColumn::Percent) = percent;
        });
        return id;
    }
    // Dereferences the result of Find unchecked, so the id must still be in the list. After a
    // removal, compare Names() instead.
    const DownloadItem& Item(DownloadItemId id) { return *List().Find(id); }
    QString PathOf(DownloadItemId id) { return ItemFilePath(Item(id)); }

    // Replaces the selection with the given rows and makes the first of them current; {0, 2, 3}
    // selects three rows with row 0 current. An empty list only clears the selection and leaves
    // the current index where it was.
    void Select(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = View()->selectionModel();
        selection->clearSelection();
        bool first = true;
        for (const int row : rows) {
            const QModelIndex index = List().index(row, 0);
            // NoUpdate moves the current index without touching the selection, so the select call
            // below alone decides which rows are selected.
            if (first) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            // Rows widens the one index to every column; selectedRows() reports a row only when
            // all of its cells are selected.
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            first = false;
        }
    }
    QStringList Names() {
        QStringList names;
        for (int row = 0; row < List().Count(); ++row) names << List().At(row)->Name();
        return names;
    }
    // name:state, row by row, to see that a refused operation changed nothing.
    QString Snapshot() {
        // The text looks like "w:1 d:3 f:4", so it catches reordering, removal and state changes.
        // Column texts aren't part of it.
        QStringList rows;
        for (int row = 0; row < List().Count(); ++row)
            rows << List().At(row)->Name() + QLatin1Char(':') + QString::number(int(List().At(row)->state));
        return rows.join(QLatin1Char(' '));
    }
    // Needed before any mouse helper, since row rectangles and header positions are taken from the
    // laid-out view.
    void ShowWindow() {
        window->showNormal();
        window->resize(1100, 500);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // The point is in viewport coordinates, which is why the mouse events go to the viewport and
    // not to the tree view itself.
    QPoint RowCentre(int row) { return View()->visualRect(List().index(row, 0)).center(); }
    // As the mouse does it: a click, then the second press as a double click.
    void DoubleClickRow(int row) {
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, RowCentre(row));
        QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, RowCentre(row));
    }
    // Aims at the middle of the section, because a press near its edge would start resizing the
    // column instead of clicking it.
    void ClickHeader(int column) {
        QHeaderView* header = View()->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
    }

    FileDownloadWindow* window = nullptr;
    QString folder;
};

// --- the menu ---------------------------------------------------------------------------------

TEST_F(ListOperationsTest, MenuHoldsEveryEntryInOrderUnderItsName) {
    // Two lists are gathered in one pass: captions in menu order, compared exactly, and object
    // names, checked only for being present.
    QStringList shown;
    QStringList names;
    for (QAction* action : FindControl<QMenu>(window, "menu下载")->actions()) {
        if (action->isSeparator()) {
            shown << QStringLiteral("-");
            continue;
        }
        // A submenu appears through its entries as "submenu/entry", so its caption is tested as a
        // prefix and its place by where those entries fall.
        if (QMenu* submenu = action->menu()) {
            for (QAction* inner : submenu->actions()) {
                shown << action->text() + QLatin1Char('/') + inner->text();
                names << inner->objectName();
            }
            names << submenu->objectName();
            continue;
        }
        shown << action->text();
        names << action->objectName();
    }
    const QStringList expected = {"开始下载",
                                  "停止下载",
                                  "-",
                                  "全选",
                                  "全不选",
                                  "随机排序列表(打乱)",
                                  "自动调整列宽",
                                  "-",
                                  "重新下载/选中项",
                                  "重新下载/出错项",
                                  "重新下载/网页类型文件(HTM/HTML/xml)项",
                                  "重新下载/重新下载出错项和网页类型文件项",
                                  "重新下载/文件大小小于指定数字的项",
                                  "清除/选中项",
                                  "清除/全部出错项",
                                  "清除/完成项",
                                  "清空",
                                  "删除文件/网页类型文件(HTM/HTML/xml)项",
                                  "删除文件/出错项",
                                  "取消下载选中项",
                                  "-",
                                  "打开下载文件",
                                  "打开所在文件夹",
                                  "用记事本打开文件",
                                  "复制名称",
                                  "-",
                                  "批量替换网址",
                                  "导出名称/全部",
                                  "导出名称/未完成项",
                                  "导出引文/RIS 格式...",
                                  "导出引文/BibTeX 格式...",
                                  "导出引文/CSL JSON 格式...",
                                  "-",
                                  "关闭本下载窗口"};
    EXPECT_EQ(shown, expected);
    // Object names don't follow the captions: the entry that reads "全选" is called "menu全选专利列表".
    // Entries are looked up by these names here, so renaming one breaks the tests that trigger it
    // even if its caption stays.
    const QStringList required = {"menu全选专利列表",
                                  "menu全不选",
                                  "menu随机排序列表",
                                  "menu自动列宽",
                                  "menu重新下载选中项",
                                  "menu重新下载出错项",
                                  "menu重新下载文件类型为HTM和HTML项",
                                  "menu重新下载出错项和网页项",
                                  "menu重新下载文件大小小于指定数字的项",
                                  "menu重新下载",
                                  "menu清除选中项",
                                  "menu清除全部出错项",
                                  "menu清除完成项",
                                  "menu清除",
                                  "menu清空",
                                  "menu删除网页类型文件项",
                                  "menu删除出错项",
                                  "menu删除文件",
                                  "menu取消下载选中项",
                                  "menu打开下载文件",
                                  "menu打开文件所在文件夹",
                                  "menu用记事本打开文件",
                                  "menu复制名称",
                                  "menu批量替换网址",
                                  "menu导出全部名称",
                                  "menu导出未完成项名称",
                                  "menu导出名称",
                                  "menu导出引文RIS",
                                  "menu导出引文BibTeX",
                                  "menu导出引文CSLJSON",
                                  "menu导出引文"};
    // Order and extra names don't matter here; the caption list above already fixes the order.
    for (const QString& name : required) EXPECT_TRUE(names.contains(name)) << name.toStdString();
}

// --- sorting by a column ------------------------------------------------------------------------

struct SortRow {
    const char* name;
    // Model column as the header counts it: 0 is the name, and 2, 3 and 4 are size, downloaded and
    // percent.
    int firstColumn;
    const char* afterFirst;  // names in order after the first click (descending)
    int secondColumn;
    const char* afterSecond;  // after the second click (ascending)
};

class ColumnSort : public ListOperationsTest, public ::testing::WithParamInterface<SortRow> {};

// The direction belongs to the menu, not to a column: the first click sorts descending and the
// second ascending, even when it lands on another column, as in SizeThenName.
TEST_P(ColumnSort, FirstClickDescendsTheNextAscendsWhateverTheColumn) {
    const SortRow& row = GetParam();
    // The values separate numeric from textual order. By size, descending, the expected result is
    // C, A, D, B: the text "未知" first, then 100, 10, 9. Plain string order would put 9 ahead of
    // 100. In the downloaded column every cell is a number, so C takes its place by its 7 and the
    // order is A, C, D, B.
    Add(QStringLiteral("A"), ItemState::Done, QStringLiteral("pdf"), QStringLiteral("100"),
        QStringLiteral("100"), QStringLiteral("100%"));
    Add(QStringLiteral("B"), ItemState::Done, QStringLiteral("pdf"), QStringLiteral("9"), QStringLiteral("1"),
        QStringLiteral("5%"));
    Add(QStringLiteral("C"), ItemState::Done, QStringLiteral("pdf"), QStringLiteral("未知"),
        QStringLiteral("7"), QStringLiteral("已存在，跳过"));
    Add(QStringLiteral("D"), ItemState::Done, QStringLiteral("pdf"), QStringLiteral("10"),
        QStringLiteral("5"), QStringLiteral("50%"));
    ShowWindow();

    ClickHeader(row.firstColumn);
    EXPECT_EQ(Names().join(QString()), QString::fromUtf8(row.afterFirst));
    ClickHeader(row.secondColumn);
    EXPECT_EQ(Names().join(QString()), QString::fromUtf8(row.afterSecond));
    // Two clicks have gone by whichever columns were hit, so the direction is ascending in every
    // row of the table.
    EXPECT_EQ(window->findChild<ListOperationsMenu*>()->SortDirection(), Qt::AscendingOrder);

    // The cells read as before: no padding is left behind.
    QStringList sizes, percents;
    for (int i = 0; i < List().Count(); ++i) {
        sizes << List().At(i)->Text(DownloadColumn::Size);
        percents << List().At(i)->Text(DownloadColumn::Percent);
    }
    // Row order differs from case to case, so the texts are sorted before comparing. This is
    // string order: "100" comes before "9", and "5%" before "50%" because '%' precedes '0'.
    sizes.sort();
    percents.sort();
    EXPECT_EQ(sizes, QStringList({"10", "100", "9", "未知"}));
    EXPECT_EQ(percents, QStringList({"100%", "5%", "50%", "已存在，跳过"}));
    EXPECT_TRUE(Prompts().messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Clicks, ColumnSort,
                         ::testing::Values(SortRow{"SizeTwice", 2, "CADB", 2, "BDAC"},
                                           SortRow{"PercentTwice", 4, "CADB", 4, "BDAC"},
                                           SortRow{"SizeThenName", 2, "CADB", 0, "ABCD"},
                                           SortRow{"DownloadedThenDownloaded", 3, "ACDB", 3, "BDCA"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sorting rearranges the rows once and isn't a lasting order. Two clicks on the name column give
// a, b; the later "0" would come first in a list that kept itself sorted, but it stays last.
TEST_F(ListOperationsTest, ItemsAddedAfterASortGoToTheEnd) {
    Add(QStringLiteral("b"));
    Add(QStringLiteral("a"));
    ShowWindow();
    ClickHeader(0);
    ClickHeader(0);
    Add(QStringLiteral("0"));
    EXPECT_EQ(Names(), QStringList({"a", "b", "0"}));
}

// --- the guards ---------------------------------------------------------------------------------

enum class Downloading { SchedulerOn, Method1Transfer, ParallelTransferOnly };

// One entry tried under one download condition. An empty message marks a case where the operation
// is expected to run, and look is then not compared.
struct GuardRow {
    const char* name;
    Downloading condition;
    const char* entry;    // "column" for a click on a column header
    const char* message;  // "" when the operation runs
    MessageLook look;
};

class GuardedEntry : public ListOperationsTest, public ::testing::WithParamInterface<GuardRow> {};

// Each entry is given something to act on: rows 0 and 1 are selected, one item is done and one
// failed. An operation that slipped past its guard would therefore show up in the snapshot or as a
// different message.
TEST_P(GuardedEntry, RefusedWithItsOwnMessageAndNothingChanges) {
    const GuardRow& row = GetParam();
    const DownloadItemId waiting = Add(QStringLiteral("w"));
    Add(QStringLiteral("d"), ItemState::Done);
    Add(QStringLiteral("f"), ItemState::Failed);
    // This item carries the transfer in the two transfer cases. It is left out of the selection,
    // so the entries for selected items aimed at other rows are tested against a download that
    // isn't theirs.
    const DownloadItemId busy = Add(QStringLiteral("b"));
    Select({0, 1});
    ShowWindow();

    DownloadSession& session = TestDownloads();
    switch (row.condition) {
        case Downloading::SchedulerOn:
            SetSchedulerTimer(session, true);
            break;
        case Downloading::Method1Transfer:
            HoldTransfer(session, busy);
            break;
        case Downloading::ParallelTransferOnly:
            // Parallel transfers go on after the five-error stop with the
            // scheduler off.
            HoldTransfers(session);
            session.StartParallelTransfer(1, busy, QStringLiteral("https://library.test/pdf/b"),
                               folder + QStringLiteral("b.pdf"));
            session.Housekeeping();  // clears the busy flag while the scheduler is off
            // Makes sure the case means what it says: with the busy flag clear and the scheduler
            // off, a refusal can only come from the parallel transfer.
            ASSERT_FALSE(session.TransferBusy());
            break;
    }
    // Taken after the transfer has started, so that whatever starting it does to the busy item
    // isn't mistaken for an effect of the entry.
    const QString before = Snapshot();
    if (QString::fromUtf8(row.entry) == QStringLiteral("column"))
        ClickHeader(0);
    else
        Trigger(row.entry);
    // Switched off before the checks, because a failed ASSERT returns at once and would leave the
    // timer running.
    SetSchedulerTimer(session, false);

    const QString message = QString::fromUtf8(row.message);
    // Only the cancel entry has such rows. It works on the selected waiting item while the
    // scheduler or a parallel transfer runs, and turns it to Failed without a message.
    if (message.isEmpty()) {
        EXPECT_TRUE(Prompts().messages.empty());
        EXPECT_EQ(Item(waiting).state, ItemState::Failed);  // the cancel ran
        return;
    }
    // Exactly one message also fixes the order inside the handlers: clearing must refuse before it
    // asks its yes/no question, and shuffling must not report completion after refusing.
    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].text, message);
    EXPECT_EQ(Prompts().messages[0].look, row.look);
    EXPECT_EQ(Snapshot(), before);
}

constexpr MessageLook kInfo = MessageLook::Information;
constexpr MessageLook kError = MessageLook::Error;

// Seven operations under three conditions. The four removing entries and the shuffle share one
// text, and sorting has its own. Cancelling differs in two ways: it is refused only during a
// Method1Transfer, and then with the error look instead of the information look.
INSTANTIATE_TEST_SUITE_P(
    Entries, GuardedEntry,
    ::testing::Values(
        GuardRow{"RemoveSelectedSchedulerOn", Downloading::SchedulerOn, "menu清除选中项",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"RemoveFailedSchedulerOn", Downloading::SchedulerOn, "menu清除全部出错项",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"RemoveDoneSchedulerOn", Downloading::SchedulerOn, "menu清除完成项",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"ClearSchedulerOn", Downloading::SchedulerOn, "menu清空", "停止下载以后，才能执行此操作！",
                 kInfo},
        GuardRow{"ShuffleSchedulerOn", Downloading::SchedulerOn, "menu随机排序列表",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"SortSchedulerOn", Downloading::SchedulerOn, "column", "停止下载后方可排序！", kInfo},
        GuardRow{"CancelRunsSchedulerOn", Downloading::SchedulerOn, "menu取消下载选中项", "", kInfo},
        GuardRow{"RemoveSelectedMethod1", Downloading::Method1Transfer, "menu清除选中项",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"RemoveFailedMethod1", Downloading::Method1Transfer, "menu清除全部出错项",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"RemoveDoneMethod1", Downloading::Method1Transfer, "menu清除完成项",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"ClearMethod1", Downloading::Method1Transfer, "menu清空", "停止下载以后，才能执行此操作！",
                 kInfo},
        GuardRow{"ShuffleMethod1", Downloading::Method1Transfer, "menu随机排序列表",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"SortMethod1", Downloading::Method1Transfer, "column", "停止下载后方可排序！", kInfo},
        GuardRow{"CancelMethod1", Downloading::Method1Transfer, "menu取消下载选中项", "停止下载后方可设置！",
                 kError},
        GuardRow{"RemoveSelectedParallel", Downloading::ParallelTransferOnly, "menu清除选中项",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"RemoveFailedParallel", Downloading::ParallelTransferOnly, "menu清除全部出错项",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"RemoveDoneParallel", Downloading::ParallelTransferOnly, "menu清除完成项",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"ClearParallel", Downloading::ParallelTransferOnly, "menu清空",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"ShuffleParallel", Downloading::ParallelTransferOnly, "menu随机排序列表",
                 "停止下载以后，才能执行此操作！", kInfo},
        GuardRow{"SortParallel", Downloading::ParallelTransferOnly, "column", "停止下载后方可排序！", kInfo},
        GuardRow{"CancelRunsParallel", Downloading::ParallelTransferOnly, "menu取消下载选中项", "", kInfo}),
    [](const auto& info) { return std::string(info.param.name); });

// Enabling is worked out when the menu opens, so each check changes the scheduler first, opens the
// menu and then reads the entries.
TEST_F(ListOperationsTest, EveryOpeningOfTheMenuEnablesByTheGuard) {
    Add(QStringLiteral("a"));
    ShowWindow();
    // The event is built by hand with both the local and the global position, and sendEvent
    // delivers it before returning, so the menu's reaction can be checked on the next line.
    const auto rightClick = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, RowCentre(0),
                                View()->viewport()->mapToGlobal(RowCentre(0)));
        QApplication::sendEvent(View()->viewport(), &event);
    };
    // The first three should be off while downloading and the last, the stop entry, on; with
    // nothing running it is the reverse. A submenu is enabled or disabled through its menuAction,
    // so that is what is read for it.
    const auto states = [&] {
        return QList<bool>{FindControl<QMenu>(window, "menu清除")->menuAction()->isEnabled(),
                           FindControl<QAction>(window, "menu清空")->isEnabled(),
                           FindControl<QAction>(window, "menu全选专利列表")->isEnabled(),
                           FindControl<QAction>(window, "menu停止下载")->isEnabled()};
    };
    SetSchedulerTimer(TestDownloads(), true);
    rightClick();
    // The right click has returned while the menu is still showing, so the menu has to be shown
    // without blocking. A nested exec() would hold the test at this point.
    EXPECT_TRUE(FindControl<QMenu>(window, "menu下载")->isVisible());
    FindControl<QMenu>(window, "menu下载")->hide();
    EXPECT_EQ(states(), QList<bool>({false, false, false, true}));
    SetSchedulerTimer(TestDownloads(), false);
    rightClick();
    FindControl<QMenu>(window, "menu下载")->hide();
    EXPECT_EQ(states(), QList<bool>({true, true, true, false}));

    // Opened from the menu bar after a run was started, the menu can stop it.
    SetSchedulerTimer(TestDownloads(), true);
    // No context menu event is sent this time, so the refresh has to depend on the menu being
    // shown and not on the right click in the list.
    FindControl<QMenu>(window, "menu下载")->popup(window->mapToGlobal(QPoint(10, 10)));
    FindControl<QMenu>(window, "menu下载")->hide();
    SetSchedulerTimer(TestDownloads(), false);
    // The scheduler is off again by now, yet the entries still read as they did at opening: they
    // keep the state of the last opening until the menu opens again.
    EXPECT_EQ(states(), QList<bool>({false, false, false, true}));
}

// --- removing, and the count label ---------------------------------------------------------------

struct RemoveRow {
    const char* name;
    const char* entry;
    // The names left over, in row order and joined without a separator.
    const char* remaining;
};

class RemoveEntry : public ListOperationsTest, public ::testing::WithParamInterface<RemoveRow> {};

// The label is checked before and after, so it has to follow both adding and removing.
TEST_P(RemoveEntry, RemovesItsItemsAndTheCountFollows) {
    Add(QStringLiteral("A"));
    Add(QStringLiteral("B"), ItemState::Done);
    Add(QStringLiteral("C"), ItemState::Failed);
    Add(QStringLiteral("D"), ItemState::Done);
    Add(QStringLiteral("E"), ItemState::Failed);
    // The chosen rows aren't adjacent and hold a waiting, a failed and a done item. Removing by
    // selection must therefore ignore the state and cope with rows moving up as earlier ones go:
    // A, C and D leave, B and E remain.
    Select({0, 2, 3});
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("5条"));
    Trigger(GetParam().entry);
    EXPECT_EQ(Names().join(QString()), QString::fromUtf8(GetParam().remaining));
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QString::number(List().Count()) + QStringLiteral("条"));
    EXPECT_TRUE(Prompts().messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, RemoveEntry,
                         ::testing::Values(RemoveRow{"Selected", "menu清除选中项", "BE"},
                                           RemoveRow{"Failed", "menu清除全部出错项", "ABD"},
                                           RemoveRow{"Done", "menu清除完成项", "ACE"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListOperationsTest, ClearAnsweredNoKeepsTheListAndYesEmptiesIt) {
    Add(QStringLiteral("A"));
    Add(QStringLiteral("B"), ItemState::Done);
    // Answers are used in order: the first run is told no and must keep both items, the second is
    // told yes and empties the list.
    Prompts().yesNoAnswers = {false, true};
    Trigger("menu清空");
    EXPECT_EQ(Names(), QStringList({"A", "B"}));
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("2条"));
    Trigger("menu清空");
    EXPECT_TRUE(List().IsEmpty());
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("0条"));
    ASSERT_EQ(Prompts().messages.size(), 2u);
    for (const ShownMessage& shown : Prompts().messages) {
        EXPECT_EQ(shown.text, QStringLiteral("您确定要清空列表的所有信息吗？"));
        EXPECT_EQ(shown.look, MessageLook::YesNo);
    }
}

// --- re-queueing and cancelling ------------------------------------------------------------------

TEST_F(ListOperationsTest, RedownloadingADoneWebPageDeletesItAndTriesTheNextAddress) {
    Add(QStringLiteral("Paper"), ItemState::Done);
    // The key holds two addresses separated by '|', with the one to try first in front.
    const DownloadItemId page = Add(QStringLiteral("name"), ItemState::Done, QStringLiteral("htm"),
                                    QStringLiteral("2048"), QStringLiteral("2048"), QStringLiteral("100%"),
                                    QStringLiteral("https://a.test/1|https://b.test/1"));
    // The file has to exist at the item's own path, or its absence afterwards would prove nothing.
    ASSERT_TRUE(transfertest::WriteFile(folder + QStringLiteral("name.htm"), "<html>sign in</html>"));
    Select({1});
    Trigger("menu重新下载选中项");
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("name.htm")));
    EXPECT_EQ(Item(page).state, ItemState::Waiting);
    // The old type is replaced by "xxx" along with the cleared columns, as the file that gave
    // "htm" is gone.
    EXPECT_EQ(Item(page).Type(), QStringLiteral("xxx"));
    EXPECT_TRUE(Item(page).NotStarted());
    // The address that delivered the web page goes to the end instead of being dropped, so "a|b"
    // becomes "b|a" and the other address comes first on the next try.
    EXPECT_EQ(Item(page).key, QStringLiteral("https://b.test/1|https://a.test/1"));
    // The first row is done as well but not selected, so it must stay as it was.
    EXPECT_EQ(List().At(0)->state, ItemState::Done);
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST_F(ListOperationsTest, SizeBelowANumberTakesOnlyCompleteSmallerTransfers) {
    const DownloadItemId small =
        Add(QStringLiteral("S"), ItemState::Done, QStringLiteral("pdf"), QStringLiteral("50000"),
            QStringLiteral("50000"), QStringLiteral("100%"));
    // Its 50000 downloaded bytes are below the limit too, but it has failed and is short of its
    // 80000, so the entry must leave it and its downloaded count alone.
    const DownloadItemId partial =
        Add(QStringLiteral("P"), ItemState::Failed, QStringLiteral("pdf"), QStringLiteral("80000"),
            QStringLiteral("50000"), QStringLiteral("62%"));
    // The first answer isn't a number and must change nothing. The second has spaces around it and
    // still counts as 100000, which is above the 50000 of the complete item.
    Prompts().inputAnswers = {QStringLiteral("abc"), QStringLiteral(" 100000 ")};
    Trigger("menu重新下载文件大小小于指定数字的项");
    EXPECT_EQ(Item(small).state, ItemState::Done);
    EXPECT_EQ(Item(small).Text(DownloadColumn::Size), QStringLiteral("50000"));
    Trigger("menu重新下载文件大小小于指定数字的项");
    EXPECT_EQ(Item(small).state, ItemState::Waiting);
    EXPECT_TRUE(Item(small).NotStarted());
    EXPECT_EQ(Item(partial).state, ItemState::Failed);
    EXPECT_EQ(Item(partial).Text(DownloadColumn::Downloaded), QStringLiteral("50000"));
    // One prompt for each run: an answer that isn't a number ends the operation and isn't asked
    // for again.
    EXPECT_EQ(Prompts().inputPrompts, QStringList({"请输入数字：", "请输入数字："}));
}

// name:state:type:columns 2-4, the files left in the save folder, and
// whether the bytes a cut transfer kept of the failed item are still there.
struct RequeueRow {
    const char* name;
    // Object name of the entry to trigger. None of these rows needs a selection, since the entries
    // find their items by state and type.
    const char* entry;
    const char* items;
    const char* files;
    bool failedKeptBytesStay;
};

class RequeueEntry : public ListOperationsTest, public ::testing::WithParamInterface<RequeueRow> {};

// Four items cover the cases: F failed, P and X done as htm and xml, D done as pdf. D must come
// through every entry unchanged. The combined entry takes P but leaves X, whereas the web page
// entry takes both.
TEST_P(RequeueEntry, TakesTheItemsItNames) {
    Add(QStringLiteral("F"), ItemState::Failed, QStringLiteral("pdf"), QStringLiteral("下载失败"));
    Add(QStringLiteral("P"), ItemState::Done, QStringLiteral("htm"), QStringLiteral("9"), QStringLiteral("9"),
        QStringLiteral("100%"));
    Add(QStringLiteral("X"), ItemState::Done, QStringLiteral("xml"), QStringLiteral("9"), QStringLiteral("9"),
        QStringLiteral("100%"));
    Add(QStringLiteral("D"), ItemState::Done, QStringLiteral("pdf"), QStringLiteral("9"), QStringLiteral("9"),
        QStringLiteral("100%"));
    for (const char* file : {"P.htm", "X.xml", "D.pdf"})
        transfertest::WriteFile(folder + QString::fromLatin1(file), "123456789");
    const QString failedAddress = QStringLiteral("https://library.test/pdf/F");
    {
        // The inner block ends the object's life once Keep() has been called, so the menu entry
        // later finds only what was left on disk.
        PartialBody kept;
        ASSERT_TRUE(kept.Begin(folder + QStringLiteral("F.pdf"), failedAddress));
        kept.SetValidator("\"v1\"");
        ASSERT_TRUE(kept.Append("%PDF-1.4 the first part"));
        kept.Keep();
    }
    // Without this check, the rows that expect the kept bytes to be gone would pass even if none
    // had been stored.
    ASSERT_GT(PartialBody::Peek(folder, failedAddress).size, 0);
    Trigger(GetParam().entry);

    QStringList items;
    for (int row = 0; row < List().Count(); ++row) {
        const DownloadItem& item = *List().At(row);
        // A finished item reads "D:3:pdf:9". "empty" stands in for the size once the item counts
        // as not started, which separates a cleared item from one that kept its texts. The two
        // deleting entries clear the columns but leave the state as it was.
        items << QStringLiteral("%1:%2:%3:%4")
                     .arg(item.Name())
                     .arg(int(item.state))
                     .arg(item.Type())
                     .arg(item.NotStarted() ? QStringLiteral("empty") : item.Text(DownloadColumn::Size));
    }
    EXPECT_EQ(items.join(QLatin1Char(' ')), QString::fromUtf8(GetParam().items));
    // entryList sorts by name, which gives the fixed order in the table. The kept bytes of F don't
    // show in this listing even in rows where they stay, so they are looked up separately below.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).join(QLatin1Char(' ')),
              QString::fromUtf8(GetParam().files));
    EXPECT_EQ(PartialBody::Peek(folder, failedAddress).size > 0, GetParam().failedKeptBytesStay);
}

// States: 1 Waiting, 3 Done, 4 Failed.
INSTANTIATE_TEST_SUITE_P(
    Entries, RequeueEntry,
    ::testing::Values(RequeueRow{"FailedItems", "menu重新下载出错项",
                                 "F:1:pdf:empty P:3:htm:9 X:3:xml:9 D:3:pdf:9", "D.pdf P.htm X.xml", false},
                      RequeueRow{"WebPageItems", "menu重新下载文件类型为HTM和HTML项",
                                 "F:4:pdf:下载失败 P:1:xxx:empty X:1:xxx:empty D:3:pdf:9", "D.pdf", true},
                      RequeueRow{"FailedAndWebPageItems", "menu重新下载出错项和网页项",
                                 "F:1:pdf:empty P:1:xxx:empty X:3:xml:9 D:3:pdf:9", "D.pdf X.xml", false},
                      RequeueRow{"DeleteWebPageFiles", "menu删除网页类型文件项",
                                 "F:4:pdf:下载失败 P:3:htm:empty X:3:xml:empty D:3:pdf:9", "D.pdf", true},
                      RequeueRow{"DeleteFailedFiles", "menu删除出错项",
                                 "F:4:pdf:empty P:3:htm:9 X:3:xml:9 D:3:pdf:9", "D.pdf P.htm X.xml", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Both conditions have to hold: A is selected and waiting and becomes Failed, B is selected but
// done, and C is waiting but not selected. A also keeps the text in its size column, so cancelling
// changes the state and doesn't reset the item.
TEST_F(ListOperationsTest, CancelTurnsSelectedWaitingItemsFailedAndLeavesTheRest) {
    const DownloadItemId chosen =
        Add(QStringLiteral("A"), ItemState::Waiting, QStringLiteral("pdf"), QStringLiteral("等待重新下载"));
    const DownloadItemId done = Add(QStringLiteral("B"), ItemState::Done);
    const DownloadItemId other = Add(QStringLiteral("C"));
    Select({0, 1});
    Trigger("menu取消下载选中项");
    EXPECT_EQ(Item(chosen).state, ItemState::Failed);
    EXPECT_EQ(Item(chosen).Text(DownloadColumn::Size), QStringLiteral("等待重新下载"));
    EXPECT_EQ(Item(done).state, ItemState::Done);
    EXPECT_EQ(Item(other).state, ItemState::Waiting);
}

// --- selecting, shuffling and fitting ---------------------------------------------------------------

TEST_F(ListOperationsTest, ShufflingOneItemLeavesItAndStillReportsDone) {
    const DownloadItemId only = Add(QStringLiteral("only"));
    Trigger("menu随机排序列表");
    // Compares the id and not the name, so the item must be the same one and not a copy added
    // again.
    EXPECT_EQ(List().IdAt(0), only);
    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].text, QStringLiteral("随机排序完成！"));
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Information);
}

TEST_F(ListOperationsTest, ShuffleUsesTheGivenSourceAndDropsTheSelection) {
    QStringList original;
    for (int i = 0; i < 20; ++i) original << QString::number(i);
    for (const QString& name : original) Add(name);
    // Everything is selected beforehand so that the dropped selection after the shuffle is a real
    // change.
    Trigger("menu全选专利列表");
    EXPECT_EQ(View()->selectionModel()->selectedRows().size(), 20);
    // A fixed seed makes the order the same on every run, so the check that it differs from the
    // original can't fail by chance. The generator is handed over by address and has to outlive
    // the shuffle.
    QRandomGenerator random(11);
    window->findChild<ListOperationsMenu*>()->SetRandomSource(&random);
    Trigger("menu随机排序列表");
    QStringList shuffled = Names();
    EXPECT_NE(shuffled, original);
    // Sorted by number, because as strings "10" would come before "2" and never match the
    // original. Equality afterwards shows that the shuffle neither lost nor doubled an item.
    std::sort(shuffled.begin(), shuffled.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    EXPECT_EQ(shuffled, original);
    EXPECT_FALSE(View()->selectionModel()->hasSelection());
    // The shuffle has already cleared the selection, so it is filled again to give the unselect
    // entry something to do.
    Trigger("menu全选专利列表");
    Trigger("menu全不选");
    EXPECT_FALSE(View()->selectionModel()->hasSelection());
}

// Fitting has to work in both directions: the name column grows for a long title, while the type
// column shrinks to what "pdf" and its header need.
TEST_F(ListOperationsTest, FittingColumnsGivesEachTheWidthOfItsContents) {
    Add(QStringLiteral("A rather long article title that is wider than the name column's first width"));
    ShowWindow();
    const int before = View()->columnWidth(0);
    // The header's own size hint is the lower bound, so a short cell text may not cut off the
    // column title.
    const int header = View()->header()->sectionSizeHint(DownloadColumn::Type);
    Trigger("menu自动列宽");
    EXPECT_GT(View()->columnWidth(0), before);
    EXPECT_GE(View()->columnWidth(DownloadColumn::Type), header);
    EXPECT_LT(View()->columnWidth(DownloadColumn::Type), 53);  // narrower than its first width
}

// --- exporting names ---------------------------------------------------------------------------------

TEST_F(ListOperationsTest, UnfinishedNamesOfAllDoneListGiveAnEmptyFile) {
    Add(QStringLiteral("论文一"), ItemState::Done);
    Add(QStringLiteral("Paper two"), ItemState::Done);
    const QString unfinished = testhome::Root() + QStringLiteral("/unfinished.txt");
    const QString all = testhome::Root() + QStringLiteral("/all.txt");
    // Save dialogs take these in order, so the unfinished names go to the first path and all names
    // to the second.
    Prompts().fileAnswers = {unfinished, all};
    Trigger("menu导出未完成项名称");
    Trigger("menu导出全部名称");
    ASSERT_TRUE(QFile::exists(unfinished));
    // With nothing to write the file is still created, at zero bytes and without a lone line
    // break.
    EXPECT_EQ(QFileInfo(unfinished).size(), 0);
    // Compared as bytes: names are written in the ANSI code page rather than UTF-8, and each one
    // ends in CRLF, the last included.
    EXPECT_EQ(transfertest::ReadAll(all), ansi::Encode(QStringLiteral("论文一\r\nPaper two\r\n")));
    EXPECT_EQ(Prompts().saveDialogs.size(), 2);
}

// --- exporting citations ------------------------------------------------------------------------------

TEST_F(ListOperationsTest, CitationsOfTheSelectionOrOfEveryItemWithTheFilesThatAreThere) {
    // A finished article with its file, a waiting one, and one skipped as
    // downloaded before, whose file is elsewhere.
    const DownloadItemId done = Add(QStringLiteral("海洋酸化"), ItemState::Done, "pdf", "5", "5", "100%");
    // Only this item gets metadata. The other two show what a record looks like when the name and
    // the tag are all there is.
    List().Modify(done, [](DownloadItem& item) {
        item.metadata.title = QStringLiteral("海洋酸化对珊瑚礁的影响");
        item.metadata.authors = {QStringLiteral("张伟"), QStringLiteral("José Müller")};
        item.metadata.publicationDate = QStringLiteral("2021-03-12");
        item.metadata.journal = QStringLiteral("海洋学报");
        item.metadata.doi = QStringLiteral("10.1002/abc.1");
    });
    ASSERT_TRUE(transfertest::WriteFile(PathOf(done), "%PDF-"));
    Add(QStringLiteral("waiting"));
    const QString elsewhere = testhome::MakeFolder(QStringLiteral("earlier")) + QStringLiteral("/old copy.pdf");
    ASSERT_TRUE(transfertest::WriteFile(elsewhere, "%PDF-"));
    const DownloadItemId archived = Add(QStringLiteral("archived"), ItemState::Done, "pdf", "5", "5",
                                        QStringLiteral("以前已下载，跳过"));
    // For this item the reason holds the path of the earlier copy. The export has to link that
    // file, not the path that the item's folder and name would give.
    List().SetReason(archived, elsewhere);

    const QString selected = testhome::Root() + QStringLiteral("/selected.ris");
    const QString all = testhome::Root() + QStringLiteral("/all.json");
    Prompts().fileAnswers = {selected, all};
    // Skips the waiting item in row 1, so the first export holds two records.
    Select({0, 2});
    Trigger("menu导出引文RIS");
    // The first record shows the conversions: "José Müller" is turned into "Müller, José" while
    // "张伟" stays whole, and 2021-03-12 gives both PY 2021 and DA 2021/03/12/. The second has no
    // metadata, so it falls back to type GEN with the item's name as title, and has no author or
    // date lines.
    EXPECT_EQ(QString::fromUtf8(transfertest::ReadAll(selected)),
              "TY  - JOUR\r\nTI  - 海洋酸化对珊瑚礁的影响\r\nAU  - 张伟\r\nAU  - Müller, José\r\nPY  - 2021\r\n"
              "DA  - 2021/03/12/\r\nT2  - 海洋学报\r\nJF  - 海洋学报\r\nDO  - 10.1002/abc.1\r\n"
              "UR  - https://library.test/doi/海洋酸化\r\nL1  - " +
                  PathOf(done) +
                  "\r\nER  - \r\n\r\n"
                  "TY  - GEN\r\nTI  - archived\r\nUR  - https://library.test/doi/archived\r\nL1  - " +
                  elsewhere + "\r\nER  - \r\n\r\n");
    // With nothing selected the export takes the whole list. The current index is still on row 0,
    // so it must not be taken for a selection.
    Select({});
    Trigger("menu导出引文CSLJSON");
    const QJsonArray items = QJsonDocument::fromJson(transfertest::ReadAll(all)).array();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].toObject().value("title").toString(), "waiting");
    EXPECT_FALSE(items[1].toObject().contains("custom")) << "an unfinished item has no file";
    // Each entry offers its own filter, followed by the suffix after the semicolon.
    EXPECT_EQ(Prompts().saveDialogs, (QStringList{"RIS 文件|*.ris;ris", "CSL JSON 文件|*.json;json"}));
    ASSERT_EQ(Prompts().messages.size(), 2u);
    EXPECT_EQ(Prompts().messages[0].text, "引文导出完毕，共2条。");
    EXPECT_EQ(Prompts().messages[1].text, "引文导出完毕，共3条。");
}

TEST_F(ListOperationsTest, CitationsOfAnEmptyListAskNothing) {
    Trigger("menu导出引文BibTeX");
    EXPECT_TRUE(Prompts().saveDialogs.isEmpty());
    EXPECT_TRUE(Prompts().messages.empty());
}

// --- clicking and opening ------------------------------------------------------------------------------

TEST_F(ListOperationsTest, ClicksShowTheFileOrNothingAndCopyTheAddress) {
    // Only the first of the two done items has its file on disk, so the status panel has to follow
    // the file and not the state.
    const DownloadItemId have = Add(QStringLiteral("Have"), ItemState::Done);
    Add(QStringLiteral("Gone"), ItemState::Done);
    ASSERT_TRUE(transfertest::WriteFile(PathOf(have), "%PDF-1.4"));
    ShowWindow();
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, RowCentre(0));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://library.test/pdf/Have"));
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(2), PathOf(have));
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, RowCentre(1));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://library.test/pdf/Gone"));
    // The first click left a path in this panel; the second must blank it instead of leaving the
    // wrong file on show.
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(2), QString());
    // Works on the row clicked last, and replaces the address that the click had put on the
    // clipboard.
    Trigger("menu复制名称");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Gone"));
}

TEST_F(ListOperationsTest, DoubleClickOpensADoneFileOrRequeuesAFailedItem) {
    // Collects the addresses handed to the desktop, and is created before the clicks so that none
    // is missed. The counts below add up over all four double clicks.
    OpenedUrls opened;
    const DownloadItemId have = Add(QStringLiteral("Have"), ItemState::Done);
    Add(QStringLiteral("Gone"), ItemState::Done);
    // The key has two addresses and the type is htm, so any rotation or type change would be
    // visible. Retrying a failed item must keep both, unlike downloading a done web page again,
    // which moves on to the next address.
    const DownloadItemId failed =
        Add(QStringLiteral("Retry"), ItemState::Failed, QStringLiteral("htm"), QStringLiteral("下载失败"),
            QStringLiteral("10"), QStringLiteral("3%"), QStringLiteral("https://x.test/1|https://y.test/1"));
    const DownloadItemId waiting = Add(QStringLiteral("Wait"));
    ASSERT_TRUE(transfertest::WriteFile(PathOf(have), "%PDF-1.4"));
    ShowWindow();

    DoubleClickRow(0);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(PathOf(have)));
    DoubleClickRow(1);
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("文件不存在！")});
    DoubleClickRow(2);
    EXPECT_EQ(Item(failed).state, ItemState::Waiting);
    EXPECT_TRUE(Item(failed).NotStarted());
    EXPECT_EQ(Item(failed).key, QStringLiteral("https://x.test/1|https://y.test/1"));
    EXPECT_EQ(Item(failed).Type(), QStringLiteral("htm"));
    DoubleClickRow(3);
    EXPECT_EQ(Item(waiting).state, ItemState::Waiting);
    // Neither count has moved since the first two rows: retrying the failed item and
    // double-clicking the waiting one open nothing and say nothing.
    EXPECT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(Prompts().messages.size(), 1u);
}

TEST_F(ListOperationsTest, OpenEntriesReachTheDesktop) {
    OpenedUrls opened;
    const DownloadItemId have = Add(QStringLiteral("Have"), ItemState::Done);
    Add(QStringLiteral("Gone"), ItemState::Done);
    ASSERT_TRUE(transfertest::WriteFile(PathOf(have), "%PDF-1.4"));
    Select({0});
    Trigger("menu打开下载文件");
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(PathOf(have)));

    // Without the desktop's file manager interface, the folder opens.
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // Comes after the check on opening the file, so that part still counts when the rest is
    // skipped.
    if (bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")))
        GTEST_SKIP() << "a file manager on the session bus would show the folder itself";
    Trigger("menu打开文件所在文件夹");
    // The second item has no file on disk, yet the entry still opens the save folder and shows no
    // message.
    Select({1});
    Trigger("menu打开文件所在文件夹");
    ASSERT_EQ(opened.urls.size(), 3);
    // Compared as QDir, so the trailing slash in folder makes no difference. The three addresses
    // are the file from before and the folder twice.
    EXPECT_EQ(QDir(opened.urls[1].toLocalFile()), QDir(folder));
    EXPECT_EQ(QDir(opened.urls[2].toLocalFile()), QDir(folder));
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST_F(ListOperationsTest, TextEditorTakesAFileUpToTwoMegabytes) {
    FakeProgramPath programs;
    programs.Add(QStringLiteral("gedit"));
    const DownloadItemId fits = Add(QStringLiteral("fits"), ItemState::Done, QStringLiteral("htm"));
    const DownloadItemId above = Add(QStringLiteral("above"), ItemState::Done, QStringLiteral("htm"));
    // The limit itself is allowed: 2048 * 1024 = 2097152 bytes open, and one byte more is refused.
    ASSERT_TRUE(transfertest::WriteFile(PathOf(fits), QByteArray(2048 * 1024, 'a')));
    ASSERT_TRUE(transfertest::WriteFile(PathOf(above), QByteArray(2048 * 1024 + 1, 'a')));
    // The refused file goes first. The message count is still 1 at the end, which shows that the
    // file at the limit raised none.
    Select({1});
    Trigger("menu用记事本打开文件");
    EXPECT_EQ(Prompts().MessageTexts(),
              QStringList{QStringLiteral("该文件太大，超过了2M，不便于用记事本打开！")});
    Select({0});
    Trigger("menu用记事本打开文件");
    EXPECT_EQ(programs.LastArguments(), QStringList{PathOf(fits)});
    EXPECT_EQ(Prompts().messages.size(), 1u);
}

// --- the batch address replace --------------------------------------------------------------------------

TEST_F(ListOperationsTest, UrlReplaceChangesKeysAndTagsIgnoringCase) {
    // Added directly for the sake of its own key and tag. Both hold the searched part in upper
    // case somewhere, and the key has it once in each of its two addresses.
    const DownloadItemId id =
        List().Add(QStringLiteral("a/pdf/1|b/PDF/2"), QStringLiteral("n"), QStringLiteral("pdf"), folder,
                   QStringLiteral("https://x.test/PDF/1"));
    ShowWindow();
    Trigger("menu批量替换网址");
    // The dialog is modal, yet trigger() has already returned, so it is shown without blocking and
    // can be found as a child of the window.
    auto* dialog = window->findChild<UrlReplaceDialog*>(QStringLiteral("UrlReplace"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("网址批量替换-Quillmere"));
    EXPECT_EQ(dialog->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(FindControl<QLabel>(dialog, "Label1")->text(), QStringLiteral("所有网址中的字符串："));
    EXPECT_EQ(FindControl<QLabel>(dialog, "Label2")->text(), QStringLiteral("将被全部替换为字符串："));
    EXPECT_EQ(FindControl<QPushButton>(dialog, "Command1")->text(), QStringLiteral("替换"));
    EXPECT_EQ(FindControl<QPushButton>(dialog, "Command2")->text(), QStringLiteral("取消"));

    // Blanks alone count as no input: the dialog stays open for another try and an error is shown.
    FindControl<QLineEdit>(dialog, "Text1")->setText(QStringLiteral("   "));
    QTest::mouseClick(FindControl<QPushButton>(dialog, "Command1"), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].text, QStringLiteral("请输入字符串！"));
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Error);

    FindControl<QLineEdit>(dialog, "Text1")->setText(QStringLiteral("/pdf/"));
    FindControl<QLineEdit>(dialog, "Text2")->setText(QStringLiteral("/epdf/"));
    // Becomes null when the dialog is destroyed, so its end can be observed without touching a
    // dead pointer.
    QPointer<UrlReplaceDialog> watched(dialog);
    QTest::mouseClick(FindControl<QPushButton>(dialog, "Command1"), Qt::LeftButton);
    // Both addresses change, "/PDF/" included, and the '|' between them survives. The new text
    // goes in as typed and doesn't take over the upper case.
    EXPECT_EQ(Item(id).key, QStringLiteral("a/epdf/1|b/epdf/2"));
    EXPECT_EQ(Item(id).tag, QStringLiteral("https://x.test/epdf/1"));
    ASSERT_EQ(Prompts().messages.size(), 2u);
    EXPECT_EQ(Prompts().messages[1].text, QStringLiteral("全部网址替换完成！"));
    EXPECT_EQ(Prompts().messages[1].look, MessageLook::Information);
    // The dialog isn't expected to be gone as soon as the click returns; the wait gives the event
    // loop up to two seconds to destroy it.
    EXPECT_TRUE(WaitUntil([&] { return watched.isNull(); }, 2000));
}

TEST_F(ListOperationsTest, UrlReplaceCancelChangesNothing) {
    const DownloadItemId id = Add(QStringLiteral("n"));
    Trigger("menu批量替换网址");
    auto* dialog = window->findChild<UrlReplaceDialog*>(QStringLiteral("UrlReplace"));
    ASSERT_NE(dialog, nullptr);
    // This text does occur in the item's key, so a replacement that ran in spite of cancelling
    // would show in the check below.
    FindControl<QLineEdit>(dialog, "Text1")->setText(QStringLiteral("library"));
    QPointer<UrlReplaceDialog> watched(dialog);
    QTest::mouseClick(FindControl<QPushButton>(dialog, "Command2"), Qt::LeftButton);
    EXPECT_EQ(Item(id).key, QStringLiteral("https://library.test/pdf/n"));
    EXPECT_TRUE(Prompts().messages.empty());
    // Cancelling also has to destroy the dialog, not just hide it.
    EXPECT_TRUE(WaitUntil([&] { return watched.isNull(); }, 2000));
}

}  // namespace
