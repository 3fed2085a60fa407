// The download window offscreen: its load from the settings, its tool bar and
// list, closing with and without the question, geometry, status panels and cues.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSoundEffect>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <functional>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "shell/gui/coverwindow.h"
#include "app/gui/widgetgeometry.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/indicatorlamp.h"
#include "download/gui/soundeffectcueplayer.h"
#include "download/gui/statuspanelbar.h"
#include "platform/clock.h"
#include "platform/datafolder.h"
#include "shell/gui/programsetup.h"
#include "support/heldtransfer.h"
#include "support/openedurls.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/sessionrecorder.h"
#include "support/testhome.h"
#include "support/testprogram.h"

namespace {

const QString kCloseQuestion = QStringLiteral("正在下载文件或者下载没有完成，要强制关闭窗口吗？");

// The settings section that holds the window's geometry; its text equals the form name passed to
// IsFormLoaded.
QString Section() {
    return QStringLiteral("fFileDownload");
}

// Adds to the shared session's list, which is the model of the windows built on that session. The
// key holds one address and no file is written, so the item stands for a download still to be
// made.
DownloadItemId AddItem(FileDownloadWindow* window, const QString& name) {
    return TestDownloads().List().Add(QStringLiteral("https://site.test/pdf/") + name, name, QStringLiteral("pdf"),
                               testhome::Root() + QStringLiteral("/papers/"), QString());
}

// Closes the window the way the user does; true when it went away.
bool CloseByUser(FileDownloadWindow* window) {
    // QWidget::close returns false when the window refuses the close event, which is how a "No" to
    // the question shows up here.
    return window->close();
}

// --- load ----------------------------------------------------------------

TEST(DownloadWindowLoad, FirstRunOpensMaximisedWithTheDefaults) {
    // Nothing is stored beforehand, so the values below are the defaults. The second load further
    // down must return this same window and not build another.
    auto* window = LoadDownloadWindow();
    EXPECT_FALSE(window->isVisible());  // loaded, not shown
    EXPECT_TRUE(IsFormLoaded(QStringLiteral("fFileDownload")));
    EXPECT_EQ(LoadDownloadWindow(), window);
    EXPECT_TRUE(DownloadWindowLoadedThisRun());

    EXPECT_EQ(window->windowTitle(), QStringLiteral("文件下载-Quillmere"));
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(FindControl<QLabel>(window, "Label7")->text(), QStringLiteral("下载方式：2"));
    EXPECT_TRUE(FindControl<QComboBox>(window, "Combo1")->isEnabled());
    // The default shows "3", which is index 2 of a list that starts at 1. The settings store that
    // index and not the number shown.
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo1")->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(FindControl<QRadioButton>(window, "Option3")->isChecked());
    // 601 entries run from 0 to 600, so in this list the index equals the number of seconds.
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo2")->count(), 601);
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo2")->currentText(), QStringLiteral("0"));
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo2")->itemText(600), QStringLiteral("600"));
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo4")->currentIndex(), 0);
    for (QCheckBox* box : {FindControl<QCheckBox>(window, "Check3"), FindControl<QCheckBox>(window, "Check4"), FindControl<QCheckBox>(window, "Check5"), FindControl<QCheckBox>(window, "Check6")})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_FALSE(FindControl<QAction>(window, "menu自动定位到下载项")->isChecked());
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("0条"));
    // The two timers have separate roles: Timer1 runs from the load on, while Timer_Down stays off
    // until a download is started. Both tick once a second.
    EXPECT_TRUE(FindControl<QTimer>(&TestDownloads(), "Timer1")->isActive());
    EXPECT_EQ(FindControl<QTimer>(&TestDownloads(), "Timer1")->interval(), 1000);
    EXPECT_FALSE(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive());
    EXPECT_EQ(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->interval(), 1000);
    EXPECT_TRUE(FindControl<IndicatorLamp>(window, "Shape1")->isHidden());
    EXPECT_TRUE(FindControl<QWidget>(window, "PicWebBK")->isHidden());
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(1), QStringLiteral("Korvane软件与网络技术同步！"));
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(4), QStringLiteral("总数:0 正在下载:0 等待:0 已完成:0 失败:0"));
    // The application settings must hold the same defaults that the controls show, or the next
    // reader of either would disagree with the other.
    EXPECT_EQ(AppSettings().DownloadMethod, 2);
    EXPECT_EQ(AppSettings().SameNamePolicy, QStringLiteral("重命名"));
    EXPECT_EQ(AppSettings().ProxyEnabled, 0);
    EXPECT_DOUBLE_EQ(AppSettings().MaxFileSizeMB, 10.0);

    // The session has its own copy of the choices. It must match the controls before the user has
    // touched one.
    const DownloadOptions options = TestDownloads().Options();
    EXPECT_EQ(options.method, DownloadMethod::Parallel);
    EXPECT_EQ(options.connectionCount, 3);
    EXPECT_EQ(options.intervalSeconds, 0);
    EXPECT_EQ(options.sameNamePolicy, SameNameAction::Rename);
    EXPECT_FALSE(options.autoRedownload || options.autoStart || options.stopAfterFiveErrors ||
                 options.soundCues || options.autoLocate);
}

// One set of stored values and what the window has to show for it. A nullptr leaves the key
// unwritten, so the default applies. The stored connection value is a list index and the expected
// one is the text shown: index 5 shows "6".
struct StoredSettingsCase {
    const char* name;
    const char* method;           // nullptr: not stored
    const char* connectionIndex;  // nullptr: not stored
    const char* sameName;         // nullptr: not stored
    const char* label;
    bool connectionsEnabled;
    const char* connections;
    // Counts from 1 like the button names; the test subtracts 1 to index its array.
    int checkedOption;  // 1..3
};

class DownloadWindowSettings : public ::testing::TestWithParam<StoredSettingsCase> {};

TEST_P(DownloadWindowSettings, LoadShowsTheStoredChoices) {
    const StoredSettingsCase& c = GetParam();
    // The values have to be in the store before the window is built, because its construction is
    // what reads them.
    if (c.method) Store().Write(SettingKeys::DownloadMethod, QString::fromUtf8(c.method));
    if (c.connectionIndex) Store().Write(SettingKeys::ConnectionIndex, QString::fromUtf8(c.connectionIndex));
    if (c.sameName) Store().Write(SettingKeys::SameNamePolicy, QString::fromUtf8(c.sameName));
    auto* window = new FileDownloadWindow(TestDownloads());
    EXPECT_EQ(FindControl<QLabel>(window, "Label7")->text(), QString::fromUtf8(c.label));
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo1")->isEnabled(), c.connectionsEnabled);
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo1")->currentText(), QString::fromUtf8(c.connections));
    QRadioButton* options[] = {FindControl<QRadioButton>(window, "Option1"), FindControl<QRadioButton>(window, "Option2"), FindControl<QRadioButton>(window, "Option3")};
    EXPECT_TRUE(options[c.checkedOption - 1]->isChecked());
    // The session must use the number shown, not the one stored. With method 1 and index 4 in the
    // store, the list shows "1" and the count is 1.
    EXPECT_EQ(TestDownloads().Options().connectionCount, QString::fromUtf8(c.connections).toInt());
}

INSTANTIATE_TEST_SUITE_P(
    Stored, DownloadWindowSettings,
    ::testing::Values(
        StoredSettingsCase{"IndexTwoSelectsThree", "2", "2", nullptr, "下载方式：2", true, "3", 3},
        StoredSettingsCase{"IndexFiveSelectsSix", "2", "5", nullptr, "下载方式：2", true, "6", 3},
        StoredSettingsCase{"MethodOneShowsOneDisabled", "1", "4", nullptr, "下载方式：1", false, "1", 3},
        StoredSettingsCase{"IndexOutsideTheListStaysAtOne", "2", "9", nullptr, "下载方式：2", true, "1", 3},
        StoredSettingsCase{"IndexNotANumberStaysAtOne", "2", "x", nullptr, "下载方式：2", true, "1", 3},
        StoredSettingsCase{"SkipSelectsOption1", nullptr, nullptr, "跳过", "下载方式：2", true, "3", 1},
        StoredSettingsCase{"OverwriteSelectsOption2", nullptr, nullptr, "覆盖", "下载方式：2", true, "3", 2},
        StoredSettingsCase{"UnknownTextSelectsRename", nullptr, nullptr, "忽略", "下载方式：2", true, "3", 3},
        // A method that is neither 1 nor 2 could download nothing: it counts as 2.
        StoredSettingsCase{"UnusableMethodCountsAsTwo", "abc", "1", nullptr, "下载方式：2", true, "2", 3},
        StoredSettingsCase{"MethodThreeCountsAsTwo", "3", "1", nullptr, "下载方式：2", true, "2", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadWindowLoad, ToolBarCaptionsAndLists) {
    auto* window = new FileDownloadWindow(TestDownloads());
    const QList<QPair<QWidget*, QString>> captions = {
        {FindControl<QPushButton>(window, "Command26"), "切换"},
        {FindControl<QLabel>(window, "Label4"), "下载列表："},
        {FindControl<QLabel>(window, "Label8"), "同名文件："},
        {FindControl<QRadioButton>(window, "Option1"), "跳过"},
        {FindControl<QRadioButton>(window, "Option2"), "覆盖"},
        {FindControl<QRadioButton>(window, "Option3"), "重命名"},
        {FindControl<QLabel>(window, "Label5"), "两个文件下载间隔：        秒"},
        {FindControl<QLabel>(window, "Label2"), "线程数："},
        {FindControl<QPushButton>(window, "Command4"), "开始下载"},
        {FindControl<QPushButton>(window, "Command31"), "停止下载"},
        {FindControl<QPushButton>(window, "Command1"), "网页登录"},
        {FindControl<QCheckBox>(window, "Check3"), "自动重新下载："},
        {FindControl<QCheckBox>(window, "Check4"), "当有待下载项时，自动启动下载"},
        {FindControl<QCheckBox>(window, "Check5"), "有5个以上下载出错或者网页文件，就停止下载"},
        {FindControl<QCheckBox>(window, "Check6"), "声音提示"}};
    // Labels, buttons and check boxes have no common text method, so the caption is read through
    // the "text" property that each of these classes has. The lookup by object name must then give
    // back the same control, which fails if another widget bears that name first.
    for (const auto& [control, caption] : captions) {
        EXPECT_EQ(control->property("text").toString(), caption) << control->objectName().toStdString();
        EXPECT_EQ(window->findChild<QWidget*>(control->objectName()), control);
    }
    EXPECT_EQ(FindControl<QPushButton>(window, "Command26")->toolTip(), QStringLiteral("更改下载方式"));
    EXPECT_EQ(FindControl<QPushButton>(window, "Command31")->toolTip(), QStringLiteral("停止下载"));
    EXPECT_TRUE(FindControl<QLabel>(window, "Label4")->font().bold());
    // The lamp has its red fill from the start, although the load leaves it hidden.
    EXPECT_EQ(FindControl<IndicatorLamp>(window, "Shape1")->Fill(), QColor(255, 0, 0));
    QStringList connections, choices;
    for (int i = 0; i < FindControl<QComboBox>(window, "Combo1")->count(); ++i) connections << FindControl<QComboBox>(window, "Combo1")->itemText(i);
    for (int i = 0; i < FindControl<QComboBox>(window, "Combo4")->count(); ++i) choices << FindControl<QComboBox>(window, "Combo4")->itemText(i);
    // The order counts, since the choice is stored by index: inserting an entry at the front would
    // shift what a stored index selects.
    EXPECT_EQ(connections, (QStringList{"1", "2", "3", "4", "5", "6"}));
    // The position in this list selects the kind of item to download again; a later test expects
    // index 2 to mean failed items and web pages together.
    EXPECT_EQ(choices, (QStringList{"出错项", "文件类型为HTM和HTML项", "出错项和文件类型为HTM和HTML项"}));
    // The interval list sits in the blank of its caption.
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo2")->parentWidget(), FindControl<QLabel>(window, "Label5"));

    QStringList menus;
    for (QAction* action : window->menuBar()->actions()) menus << action->text();
    // The ampersand marks the access key in Qt, so it belongs to the action's text and has to be
    // compared with it.
    EXPECT_EQ(menus, (QStringList{"列表操作(&D)", "窗口(&W)", "工具(&T)", "帮助(&H)"}));
    EXPECT_EQ(FindControl<QAction>(window, "menu下载全部")->text(), QStringLiteral("开始下载"));
    EXPECT_EQ(FindControl<QAction>(window, "menu停止下载")->text(), QStringLiteral("停止下载"));
    EXPECT_EQ(FindControl<QAction>(window, "menu退出本下载窗口")->text(), QStringLiteral("关闭本下载窗口"));
    EXPECT_EQ(FindControl<QAction>(window, "menu资料检索分析窗口")->text(), QStringLiteral("资料检索分析窗口"));
    EXPECT_EQ(FindControl<QAction>(window, "设置")->objectName(), QStringLiteral("设置"));
    EXPECT_TRUE(FindControl<QAction>(window, "menu自动定位到下载项")->isCheckable());
    // Triggering a checkable action flips it. It started unchecked, so one trigger must turn the
    // session's option on.
    FindControl<QAction>(window, "menu自动定位到下载项")->trigger();
    EXPECT_TRUE(TestDownloads().Options().autoLocate);
}

TEST(DownloadWindowLoad, FirstTransferWaitsFromTheLoad) {
    ManualClock clock;
    // The clock moves once before the session is built and once more before the window is. The
    // finish time must equal the later reading, which shows that the load of the window sets it
    // and not the session's own start.
    clock.Advance(42000);
    DownloadSession session(&clock);
    clock.Advance(1000);
    // Declared after the clock and the session, so it is destroyed before them; the window works
    // on that session.
    const auto window = std::make_unique<FileDownloadWindow>(session);
    EXPECT_EQ(session.LastFinishTime(), clock.NowMs());
    EXPECT_FALSE(session.TransferBusy());
    // Id 0 stands for no item, so the load must leave the slots 0 to 6 empty.
    for (int slot = 0; slot <= 6; ++slot) EXPECT_EQ(session.SlotItem(slot), 0u);
}

TEST(DownloadWindowLoad, RegisteredFactoryCreatesTheWindowUnshown) {
    // The name is given in capitals, while the form is called fFileDownload elsewhere: the lookup
    // must ignore case. The window it creates is also the one LoadDownloadWindow hands out
    // afterwards.
    QWidget* loaded = LoadWindow(QStringLiteral("FFILEDOWNLOAD"));
    ASSERT_NE(qobject_cast<FileDownloadWindow*>(loaded), nullptr);
    EXPECT_FALSE(loaded->isVisible());
    EXPECT_EQ(LoadDownloadWindow(), loaded);
}

// --- the list ----------------------------------------------------------------

TEST(DownloadWindowList, ReportViewWithIconsStripesAndNoEditing) {
    auto* window = new FileDownloadWindow(TestDownloads());
    QTreeView* list = FindControl<QTreeView>(window, "ListView3");
    // The view works directly on the session's list, so the tests change the list and the window
    // follows without a copy between them.
    EXPECT_EQ(list->model(), &TestDownloads().List());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list->toolTip(), QStringLiteral("双击鼠标：下载当前项或者打开文件"));
    // One width in pixels for each column, in column order. The loop below runs to
    // DownloadColumn::Count and indexes this vector, so a new column needs an entry here.
    const std::vector<int> pixels = {400, 53, 73, 73, 53, 400, 96};
    for (int column = 0; column < DownloadColumn::Count; ++column)
        EXPECT_EQ(list->columnWidth(column), pixels[size_t(column)]) << column;

    const DownloadItemId first = AddItem(window, QStringLiteral("first"));
    AddItem(window, QStringLiteral("second"));
    TestDownloads().List().SetState(first, ItemState::Failed);
    const QIcon shown = qvariant_cast<QIcon>(TestDownloads().List().index(0, 0).data(Qt::DecorationRole));
    // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and their pictures
    // compared. The next check rules out that two empty pictures pass as equal.
    EXPECT_EQ(shown.pixmap(16, 16).toImage(), StateIcon(ItemState::Failed).pixmap(16, 16).toImage());
    EXPECT_FALSE(StateIcon(ItemState::Failed).pixmap(16, 16).toImage().isNull());

    window->showNormal();
    window->resize(900, 500);
    // Row positions are asked for below, and they are dependable once the window has been laid out
    // on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect row0 = list->visualRect(TestDownloads().List().index(0, 0));
    const QRect row1 = list->visualRect(TestDownloads().List().index(1, 0));
    EXPECT_EQ(row0.height(), 17);
    // The second row starts right where the first one ends, so rows of 17 pixels follow each other
    // with no gap.
    EXPECT_EQ(row1.top(), row0.top() + 17);

    // Double-clicking a name never opens an editor.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row0.center());
    // An open editor would be a QLineEdit somewhere below the list, so none may be found there
    // after the double click.
    EXPECT_TRUE(list->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(TestDownloads().List().At(0)->Name(), QStringLiteral("first"));
}

// A failed item may show nothing but its icon: its state is there for
// screen readers as the description of each of its cells.
TEST(DownloadWindowList, EveryItemsStateIsReadableWithoutTheIcon) {
    auto* window = new FileDownloadWindow(TestDownloads());
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The position in this vector is also the row number: the items are added in the same order,
    // and the checks below use i for both.
    const std::vector<std::pair<ItemState, QString>> rows = {
        {ItemState::Waiting, QStringLiteral("等待")},
        {ItemState::Downloading, QStringLiteral("正在下载")},
        {ItemState::Done, QStringLiteral("已完成")},
        {ItemState::Failed, QStringLiteral("失败")}};
    for (size_t i = 0; i < rows.size(); ++i)
        TestDownloads().List().SetState(AddItem(window, QStringLiteral("item%1").arg(i)), rows[i].first);
    QCoreApplication::processEvents();  // the view lays its rows out

    // Asks through Qt's accessibility interface, the way a screen reader does, so what is tested
    // is what such a reader gets and not merely the model's data.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(FindControl<QTreeView>(window, "ListView3"));
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The name column and the percent column stand in for the rest of the row; the state has
        // to be readable in either.
        for (const int column : {int(DownloadColumn::Name), int(DownloadColumn::Percent)}) {
            QAccessibleInterface* cell = table->cellAt(int(i), column);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->text(QAccessible::Description), rows[i].second) << i << "/" << column;
        }
    }
    // The state is added as a description, so the cell's accessible name must still be the item's
    // own name.
    EXPECT_EQ(table->cellAt(3, DownloadColumn::Name)->text(QAccessible::Name), QStringLiteral("item3"));
}

TEST(DownloadWindowList, AFailedItemsReasonShowsAsItsToolTipAndWhenSelected) {
    auto* window = new FileDownloadWindow(TestDownloads());
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QString reason = QStringLiteral("PDF 文件不完整");
    const DownloadItemId plain = AddItem(window, QStringLiteral("plain"));
    const DownloadItemId failed = AddItem(window, QStringLiteral("failed"));
    // State and reason are set in one change, so the view does not see a failed item that has no
    // reason yet.
    TestDownloads().List().Modify(failed, [&](DownloadItem& item) {
        item.state = ItemState::Failed;
        item.reason = reason;
    });
    // Fills the panel beforehand, so that selecting the item without a reason can be seen to leave
    // the text alone.
    FindControl<StatusPanelBar>(window, "StatusBar1")->SetPanelText(2, QStringLiteral("完成下载:failed"));
    FindControl<QTreeView>(window, "ListView3")->setCurrentIndex(TestDownloads().List().IndexOf(plain));
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(2), QStringLiteral("完成下载:failed"));
    // Goes to the percent cell and not to the name, since the reason has to appear for the item
    // whichever of these cells is current.
    FindControl<QTreeView>(window, "ListView3")->setCurrentIndex(TestDownloads().List().IndexOf(failed, DownloadColumn::Percent));
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(2), reason);
    EXPECT_EQ(TestDownloads().List().IndexOf(failed, DownloadColumn::Size).data(Qt::ToolTipRole).toString(), reason);
    // Without a reason the model gives an invalid value and not an empty text, so the cell has no
    // tooltip of its own.
    EXPECT_FALSE(TestDownloads().List().IndexOf(plain).data(Qt::ToolTipRole).isValid());
}

TEST(DownloadWindowList, ManyRowsCreateNoWidgets) {
    auto* window = new FileDownloadWindow(TestDownloads());
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The count is taken while the list is empty. After 2000 rows and a scroll to the end it must
    // be the same, so rows are drawn by the view; a widget for each row would make long lists
    // slow.
    const int before = int(FindControl<QTreeView>(window, "ListView3")->findChildren<QWidget*>().size());
    for (int i = 0; i < 2000; ++i) AddItem(window, QString::number(i));
    FindControl<QTreeView>(window, "ListView3")->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(int(FindControl<QTreeView>(window, "ListView3")->findChildren<QWidget*>().size()), before);
}

TEST(DownloadWindowList, LayoutPutsTheListBelowTheToolBarAndTheLoginPanelOverIt) {
    auto* window = new FileDownloadWindow(TestDownloads());
    QWidget* web = FindControl<QWidget>(window, "PicWebBK")->findChild<QWidget*>(QStringLiteral("Web1"));
    ASSERT_NE(web, nullptr);
    // Taken before the window is resized, because the layout must keep the browser at this height
    // below the panel's controls.
    const int webTop = web->y();
    EXPECT_GT(webTop, 0) << "the panel's controls sit above its browser";
    window->showNormal();
    window->resize(1000, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    const QRect bar = FindControl<QWidget>(window, "Picture3")->geometry();
    const QRect list = FindControl<QTreeView>(window, "ListView3")->geometry();
    // QRect::bottom is the last row inside the rectangle. If the bar ends at row 59, the list
    // starts at 60, directly below it.
    EXPECT_EQ(list.top(), bar.bottom() + 1);
    EXPECT_EQ(list.left(), bar.left());
    EXPECT_EQ(list.width(), bar.width());
    // Leaves one pixel free under the list: in a central widget 600 high the last row is 599, and
    // the list ends at 598.
    EXPECT_EQ(list.bottom(), window->centralWidget()->height() - 2);
    EXPECT_EQ(FindControl<QLabel>(window, "Image1")->geometry(), FindControl<QWidget>(window, "Picture3")->rect());
    // The login panel covers the list exactly, so while it is shown nothing of the list remains
    // visible around it.
    EXPECT_EQ(FindControl<QWidget>(window, "PicWebBK")->geometry(), list);
    // The browser fills the panel from webTop down, less three pixels at the right and at the
    // bottom. In a panel of 900 by 500 with webTop 40 it is 897 by 457.
    EXPECT_EQ(web->geometry(), QRect(0, webTop, list.width() - 3, list.height() - webTop - 3));
}

TEST(DownloadWindowList, CountLabelFollowsTheListAndActivation) {
    auto* window = new FileDownloadWindow(TestDownloads());
    for (int i = 0; i < 3; ++i) AddItem(window, QString::number(i));
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("3条"));
    // Starts from a minimised window, so that BringUpWindow has to restore it and not just raise
    // it.
    window->showMinimized();
    BringUpWindow(window, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(window->isMinimized());
    const DownloadItemId late = AddItem(window, QStringLiteral("late"));
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("4条"));
    // The label has to follow a removal as well as an addition, without any activation in between.
    TestDownloads().List().Remove(late);
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("3条"));
    // Empties the label by hand. The list does not change from here on, so the text can come back
    // through the activation alone.
    FindControl<QLabel>(window, "Label1")->clear();
    auto* other = new QWidget;
    other->show();
    // Another window has to take the activation first; activating a window that is already active
    // would change nothing.
    QApplication::setActiveWindow(other);
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(WaitUntil([&] { return FindControl<QLabel>(window, "Label1")->text() == QStringLiteral("3条"); }, 2000));
    delete other;
}

TEST(DownloadWindowList, HousekeepingTickRefreshesTheSummaryOrRunsTheScheduler) {
    auto* window = new FileDownloadWindow(TestDownloads());
    const DownloadItemId id = AddItem(window, QStringLiteral("a"));
    TestDownloads().List().SetState(id, ItemState::Downloading);
    // The window is never shown here, yet its summary must be renewed. The tick comes once a
    // second, so three seconds leave room for more than one.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(4) ==
                   QStringLiteral("总数:1 正在下载:1 等待:0 已完成:0 失败:0");
        },
        3000));

    // The same tick runs the scheduler's housekeeping: a finished list
    // offers "开始下载" again.
    FindControl<QAction>(window, "menu下载全部")->setEnabled(false);
    TestDownloads().List().SetState(id, ItemState::Done);
    EXPECT_TRUE(WaitUntil([&] { return FindControl<QAction>(window, "menu下载全部")->isEnabled(); }, 3000));
    // Read without another wait: by the time the menu entry is enabled again, the summary has to
    // be up to date as well.
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(4), QStringLiteral("总数:1 正在下载:0 等待:0 已完成:1 失败:0"));
}

// --- tool bar operations -------------------------------------------------------

TEST(DownloadWindowToolBar, SwitchFlipsTheMethodAndStoresIt) {
    auto* window = new FileDownloadWindow(TestDownloads());
    // Index 4 shows five connections. Method 1 forces the list to "1" and locks it; going back to
    // method 2 unlocks it but does not bring the five back.
    FindControl<QComboBox>(window, "Combo1")->setCurrentIndex(4);
    FindControl<QPushButton>(window, "Command26")->click();
    EXPECT_EQ(AppSettings().DownloadMethod, 1);
    EXPECT_EQ(FindControl<QLabel>(window, "Label7")->text(), QStringLiteral("下载方式：1"));
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo1")->currentText(), QStringLiteral("1"));
    EXPECT_FALSE(FindControl<QComboBox>(window, "Combo1")->isEnabled());
    EXPECT_EQ(TestDownloads().Options().method, DownloadMethod::Single);
    // Stored at once: a program killed now comes back in this method.
    EXPECT_EQ(Store().Read(SettingKeys::DownloadMethod), QStringLiteral("1"));
    FindControl<QPushButton>(window, "Command26")->click();
    EXPECT_EQ(FindControl<QLabel>(window, "Label7")->text(), QStringLiteral("下载方式：2"));
    EXPECT_EQ(FindControl<QComboBox>(window, "Combo1")->currentText(), QStringLiteral("1"));
    EXPECT_TRUE(FindControl<QComboBox>(window, "Combo1")->isEnabled());
    EXPECT_EQ(Store().Read(SettingKeys::DownloadMethod), QStringLiteral("2"));
    // A third click leaves method 1 chosen, so the check after the close shows that closing keeps
    // the switched method and does not write the default 2 over it.
    FindControl<QPushButton>(window, "Command26")->click();
    ASSERT_TRUE(CloseByUser(window));
    EXPECT_EQ(Store().Read(SettingKeys::DownloadMethod), QStringLiteral("1"));
}

// The choices that outlive the window are in the store as soon as the user
// makes them, not only when the window closes, and the next window loads them.
struct StoredChoiceCase {
    const char* name;
    // Makes the choice through the control itself, as a user would, so the window's own handling
    // is what has to store it.
    std::function<void(FileDownloadWindow*)> choose;
    SettingKey key;
    const char* stored;
    // Asked of a second window, built after the first is gone; true when that window shows the
    // choice.
    std::function<bool(FileDownloadWindow*)> loaded;
};

class DownloadWindowStoredChoice : public ::testing::TestWithParam<StoredChoiceCase> {};

TEST_P(DownloadWindowStoredChoice, StoredAsItChangesAndLoadedNextTime) {
    const StoredChoiceCase& c = GetParam();
    auto* window = new FileDownloadWindow(TestDownloads());
    c.choose(window);
    // Read while the window is still open, so a choice written only at the close would fail here.
    EXPECT_EQ(Store().Read(c.key), QString::fromUtf8(c.stored));
    // As after a kill: the window goes without its close.
    MarkWindowUnloaded(window);
    delete window;
    // Built on the same session as the first window, with nothing chosen in it by hand, so its
    // controls have to take their state from the store.
    auto* next = new FileDownloadWindow(TestDownloads());
    EXPECT_TRUE(c.loaded(next));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, DownloadWindowStoredChoice,
    ::testing::Values(
        StoredChoiceCase{"Method", [](FileDownloadWindow* w) { FindControl<QPushButton>(w, "Command26")->click(); },
                         SettingKeys::DownloadMethod, "1",
                         [](FileDownloadWindow* w) {
                             return FindControl<QLabel>(w, "Label7")->text() == QStringLiteral("下载方式：1");
                         }},
        StoredChoiceCase{"Connections",
                         [](FileDownloadWindow* w) { FindControl<QComboBox>(w, "Combo1")->setCurrentIndex(4); },
                         SettingKeys::ConnectionIndex, "4",
                         [](FileDownloadWindow* w) {
                             // The store holds the index 4, and the entry at that index reads "5".
                             return FindControl<QComboBox>(w, "Combo1")->currentText() == QStringLiteral("5");
                         }},
        StoredChoiceCase{"Interval",
                         [](FileDownloadWindow* w) { FindControl<QComboBox>(w, "Combo2")->setCurrentIndex(45); },
                         SettingKeys::DownloadInterval, "45",
                         [](FileDownloadWindow* w) {
                             // This list starts at 0, so index 45 is 45 seconds. The session must
                             // have the value too, not only the control.
                             return FindControl<QComboBox>(w, "Combo2")->currentText() == QStringLiteral("45") &&
                                    TestDownloads().Options().intervalSeconds == 45;
                         }},
        StoredChoiceCase{"SameNamePolicy",
                         [](FileDownloadWindow* w) { FindControl<QRadioButton>(w, "Option2")->setChecked(true); },
                         SettingKeys::SameNamePolicy, "覆盖",
                         [](FileDownloadWindow* w) {
                             // The button and the session's policy are checked together, since a
                             // button that is set during the load must also reach the session.
                             return FindControl<QRadioButton>(w, "Option2")->isChecked() &&
                                    TestDownloads().Options().sameNamePolicy == SameNameAction::Overwrite;
                         }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadWindowToolBar, StartAndStop) {
    auto* window = new FileDownloadWindow(TestDownloads());
    DownloadSession& session = TestDownloads();
    int stops = 0;
    const DownloadItemId first = AddItem(window, QStringLiteral("first"));
    // Held transfers do not finish by themselves, so an item that was started stays in Downloading
    // until the stop; stops counts the transfers that were stopped.
    HoldTransfers(TestDownloads(), &stops);
    FindControl<QTimer>(&TestDownloads(), "Timer_Down")->setInterval(3600 * 1000);  // only the click's own tick starts anything
    FindControl<QPushButton>(window, "Command4")->click();
    EXPECT_TRUE(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive());
    // The timer and the session's own answer have to agree, both after the start here and after
    // the stop below.
    EXPECT_TRUE(session.IsSchedulerOn());
    // The first tick ran at the click: the waiting item is under way at once.
    EXPECT_EQ(TestDownloads().List().Find(first)->state, ItemState::Downloading);
    EXPECT_EQ(session.CountDownloaderControls(), 2);
    // Three options are switched on by hand before the stop, to see which of them it clears.
    FindControl<QCheckBox>(window, "Check3")->setChecked(true);
    FindControl<QCheckBox>(window, "Check4")->setChecked(true);
    FindControl<QCheckBox>(window, "Check5")->setChecked(true);
    EXPECT_TRUE(session.TransferBusy());
    FindControl<QAction>(window, "menu停止下载")->trigger();
    EXPECT_FALSE(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive());
    EXPECT_FALSE(session.IsSchedulerOn());
    // The stop switches off the two options that start downloads by themselves, for they could
    // undo it. The third option only ever stops downloads, so it stays as the user set it.
    EXPECT_FALSE(FindControl<QCheckBox>(window, "Check3")->isChecked());
    EXPECT_FALSE(FindControl<QCheckBox>(window, "Check4")->isChecked());
    EXPECT_TRUE(FindControl<QCheckBox>(window, "Check5")->isChecked());
    EXPECT_FALSE(session.TransferBusy());
    EXPECT_EQ(stops, 1);
    // The menu entry starts the same way, its first tick at once too.
    const DownloadItemId second = AddItem(window, QStringLiteral("second"));
    FindControl<QAction>(window, "menu下载全部")->trigger();
    EXPECT_TRUE(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive());
    EXPECT_EQ(TestDownloads().List().Find(second)->state, ItemState::Downloading);
    FindControl<QPushButton>(window, "Command31")->click();
    EXPECT_FALSE(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive());
    // An item interrupted by the stop ends as Failed; it does not go back to Waiting.
    EXPECT_EQ(TestDownloads().List().Find(second)->state, ItemState::Failed);
    EXPECT_EQ(stops, 2);
}

TEST(DownloadWindowToolBar, OptionsFollowTheControls) {
    auto* window = new FileDownloadWindow(TestDownloads());
    // The last index of either list is used here: 5 gives six connections, and 600 gives 600
    // seconds.
    FindControl<QComboBox>(window, "Combo1")->setCurrentIndex(5);
    FindControl<QComboBox>(window, "Combo2")->setCurrentIndex(600);
    FindControl<QRadioButton>(window, "Option1")->setChecked(true);
    FindControl<QCheckBox>(window, "Check3")->setChecked(true);
    FindControl<QComboBox>(window, "Combo4")->setCurrentIndex(2);
    FindControl<QCheckBox>(window, "Check5")->setChecked(true);
    FindControl<QCheckBox>(window, "Check6")->setChecked(true);
    // The options are read once, after the last change, so each value must have reached the
    // session as its control changed. Check4 was not touched, which is why autoStart has to be
    // false.
    const DownloadOptions options = TestDownloads().Options();
    EXPECT_EQ(options.connectionCount, 6);
    EXPECT_EQ(options.intervalSeconds, 600);
    EXPECT_EQ(options.sameNamePolicy, SameNameAction::Skip);
    EXPECT_TRUE(options.autoRedownload);
    EXPECT_EQ(options.redownloadChoice, RedownloadChoice::FailedAndWebPages);
    EXPECT_FALSE(options.autoStart);
    EXPECT_TRUE(options.stopAfterFiveErrors);
    EXPECT_TRUE(options.soundCues);
}

// --- closing -----------------------------------------------------------------

TEST(DownloadWindowClose, EmptyListClosesWithoutAQuestionAndStoresTheChoices) {
    auto* window = new FileDownloadWindow(TestDownloads());
    FindControl<QRadioButton>(window, "Option2")->setChecked(true);
    FindControl<QComboBox>(window, "Combo1")->setCurrentIndex(4);
    // A QPointer turns null when its object is destroyed, so the test can watch for the deletion
    // without touching a window that is gone.
    QPointer<FileDownloadWindow> alive(window);
    ASSERT_TRUE(CloseByUser(window));
    EXPECT_TRUE(Prompts().messages.empty());
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("fFileDownload")));
    EXPECT_EQ(Store().Read(SettingKeys::SameNamePolicy), QStringLiteral("覆盖"));
    EXPECT_EQ(Store().Read(SettingKeys::DownloadMethod), QStringLiteral("2"));
    EXPECT_EQ(Store().Read(SettingKeys::ConnectionIndex), QStringLiteral("4"));
    // The window was still in its maximised first-run state. That is stored as "0*0" in place of a
    // screen size, and it makes the next window open maximised too.
    EXPECT_EQ(Store().Read(Section(), QStringLiteral("分辨率"), QString()), QStringLiteral("0*0"));
    EXPECT_TRUE(WaitUntil([&] { return alive.isNull(); }, 2000));  // deleted on close
}

// One reason to ask, or none. The states go to the items in order, and a running transfer is held
// for the first item, so a case with transferRunning needs at least one state.
struct BusyCase {
    const char* name;
    std::vector<ItemState> states;
    bool schedulerOn;
    bool transferRunning;
    bool asks;
};

class DownloadWindowBusyClose : public ::testing::TestWithParam<BusyCase> {};

using S = ItemState;

// Closes twice: the first time the answer is No and everything must go on, the second time it is
// Yes and the work is stopped. A case that should not ask ends after the first close, since its
// window is already gone.
TEST_P(DownloadWindowBusyClose, AsksOnlyWhileWorkIsPendingAndNoKeepsEverything) {
    const BusyCase& c = GetParam();
    auto* window = new FileDownloadWindow(TestDownloads());
    int stops = 0;
    std::vector<DownloadItemId> ids;
    for (size_t i = 0; i < c.states.size(); ++i) {
        ids.push_back(AddItem(window, QString::number(i)));
        TestDownloads().List().SetState(ids.back(), c.states[i]);
    }
    if (c.transferRunning) HoldTransfer(TestDownloads(), ids.front(), &stops);
    // The timer is started without a start of the downloads, so the items keep the states the case
    // gave them.
    if (c.schedulerOn) SetSchedulerTimer(TestDownloads(), true);
    FindControl<QRadioButton>(window, "Option1")->setChecked(true);
    FindControl<QCheckBox>(window, "Check4")->setChecked(true);

    // The answer is queued for the cases without a question as well. There it must stay unused,
    // which the empty message list confirms.
    Prompts().yesNoAnswers.push_back(false);
    const bool closed = CloseByUser(window);
    if (!c.asks) {
        EXPECT_TRUE(closed);
        EXPECT_TRUE(Prompts().messages.empty());
        return;
    }
    // Has to end the test on failure, because the lines below go on using the window.
    ASSERT_FALSE(closed);
    ASSERT_EQ(Prompts().MessageTexts(), QStringList{kCloseQuestion});
    EXPECT_EQ(Prompts().messages.front().look, MessageLook::Question);
    // No: everything goes on, but the two choices are already written.
    EXPECT_TRUE(IsFormLoaded(QStringLiteral("fFileDownload")));
    EXPECT_EQ(TestDownloads().List().Count(), int(c.states.size()));
    EXPECT_TRUE(FindControl<QTimer>(&TestDownloads(), "Timer1")->isActive());
    EXPECT_EQ(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive(), c.schedulerOn);
    EXPECT_TRUE(FindControl<QCheckBox>(window, "Check4")->isChecked());
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(Store().Read(SettingKeys::SameNamePolicy), QStringLiteral("跳过"));
    // The default "none" comes back only if the key is missing. The geometry must not be written
    // by a close that was refused, unlike the choice above it.
    EXPECT_EQ(Store().Read(Section(), QStringLiteral("分辨率"), QStringLiteral("none")),
              QStringLiteral("none"));

    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(TestDownloads().List().Find(ids[i])->state, c.states[i]);

    // Yes: timers off, the stop runs, the window goes.
    Prompts().yesNoAnswers.push_back(true);
    const DownloadListModel* list = &TestDownloads().List();
    // Renewed at each data change of the list, so in the end it tells whether any item was still
    // downloading at the last change.
    bool failedAll = false;
    QObject::connect(list, &QAbstractItemModel::dataChanged,
                     [&] { failedAll = list->CountStates().downloading == 0; });
    ASSERT_TRUE(CloseByUser(window));
    EXPECT_EQ(stops, c.transferRunning ? 1 : 0);
    // A case without a downloading item need not change the list during the stop, so the flag is
    // looked at only when there was one to change.
    if (std::count(c.states.begin(), c.states.end(), S::Downloading) > 0) {
        EXPECT_TRUE(failedAll);
    }
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("fFileDownload")));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, DownloadWindowBusyClose,
    ::testing::Values(BusyCase{"WaitingItem", {S::Done, S::Waiting}, false, false, true},
                      BusyCase{"DownloadingItem", {S::Downloading}, false, false, true},
                      BusyCase{"SchedulerOnWithFinishedList", {S::Done}, true, false, true},
                      BusyCase{"SchedulerOnWithEmptyList", {}, true, false, true},
                      BusyCase{"TransferStillRunning", {S::Failed}, false, true, true},
                      BusyCase{"OnlyDoneAndFailed", {S::Done, S::Failed}, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadWindowClose, CoverComesBackUnlessTheSearchWindowIsOpen) {
    auto* cover = new CoverWindow;
    cover->Start();
    // The cover is started and then hidden, so if it is visible later, the closing of the download
    // window brought it back.
    cover->hide();
    auto* window = new FileDownloadWindow(TestDownloads());
    window->show();
    ASSERT_TRUE(CloseByUser(window));
    EXPECT_FALSE(cover->isVisible());  // not before the two turns of the event queue
    EXPECT_TRUE(WaitUntil([&] { return cover->isVisible(); }, 2000));

    cover->hide();
    auto* search = new QWidget;
    // The object name alone makes this plain widget count as the open search window.
    search->setObjectName(QStringLiteral("fWebSearch"));
    auto* again = new FileDownloadWindow(TestDownloads());
    again->show();
    ASSERT_TRUE(CloseByUser(again));
    QPointer<FileDownloadWindow> gone(again);
    EXPECT_TRUE(WaitUntil([&] { return gone.isNull(); }, 2000));
    // There is no event to wait for when nothing should happen. The window's deletion and 50 ms
    // more give a late return of the cover the time to show itself.
    QTest::qWait(50);
    EXPECT_FALSE(cover->isVisible());
    delete search;
}

TEST(DownloadWindowClose, MenuEntryClosesTheWindow) {
    auto* window = new FileDownloadWindow(TestDownloads());
    window->show();
    // The list is empty, so the close goes through without a question and the form is already
    // unloaded when trigger returns.
    FindControl<QAction>(window, "menu退出本下载窗口")->trigger();
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("fFileDownload")));
}

// --- geometry --------------------------------------------------------------------

TEST(DownloadWindowGeometry, NormalWindowComesBackWhereItWas) {
    auto* window = new FileDownloadWindow(TestDownloads());
    // With nothing stored the window starts maximised; it has to be made normal first, or the
    // close would not store its place.
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(30, 40, 700, 420);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Read after the window is on screen, as the platform may have adjusted the requested
    // rectangle. The later checks compare with what really was shown.
    const QRect before = window->geometry();
    ASSERT_TRUE(CloseByUser(window));
    EXPECT_EQ(Store().Read(Section(), QStringLiteral("分辨率"), QString()), ScreenSizeTextOf(nullptr));
    // Sizes are stored at 15 units to the pixel: a width of 700 is written as 10500 and a height
    // of 420 as 6300.
    EXPECT_EQ(Store().Read(Section(), QStringLiteral("宽"), QString()), QString::number(before.width() * 15));
    EXPECT_EQ(Store().Read(Section(), QStringLiteral("高"), QString()),
              QString::number(before.height() * 15));

    auto* reopened = new FileDownloadWindow(TestDownloads());
    // The stored screen size equals the present one, so the stored place is used and the window
    // does not fall back to maximised.
    EXPECT_FALSE(reopened->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(reopened->geometry().size(), before.size());
    EXPECT_EQ(reopened->geometry().topLeft(), before.topLeft());
}

TEST(DownloadWindowGeometry, MaximisedWindowStaysMaximisedAndKeepsTheStoredPlace) {
    // A matching screen size is what lets the window open normal here. The width of 9000 stands
    // for 600 pixels.
    Store().Write(Section(), QStringLiteral("分辨率"), ScreenSizeTextOf(nullptr));
    Store().Write(Section(), QStringLiteral("宽"), QStringLiteral("9000"));
    auto* window = new FileDownloadWindow(TestDownloads());
    EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(CloseByUser(window));
    // Closing while maximised replaces the screen size by "0*0" but leaves the width as it was, so
    // the last normal size is not lost.
    EXPECT_EQ(Store().Read(Section(), QStringLiteral("分辨率"), QString()), QStringLiteral("0*0"));
    EXPECT_EQ(Store().Read(Section(), QStringLiteral("宽"), QString()), QStringLiteral("9000"));
    auto* reopened = new FileDownloadWindow(TestDownloads());
    // "0*0" matches no real screen, so the same comparison that guards against a changed screen
    // also brings the maximised state back.
    EXPECT_TRUE(reopened->windowState() & Qt::WindowMaximized);
}

TEST(DownloadWindowGeometry, OtherScreenSizeOpensMaximised) {
    // No screen measures one pixel by one, so the stored width belongs to another screen and must
    // not be applied.
    Store().Write(Section(), QStringLiteral("分辨率"), QStringLiteral("1*1"));
    Store().Write(Section(), QStringLiteral("宽"), QStringLiteral("9000"));
    auto* window = new FileDownloadWindow(TestDownloads());
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
}

// --- menus and status panels -------------------------------------------------------

void ClickPanel(FileDownloadWindow* window, int number) {
    // Sends a real mouse click to the panel's own widget. The numbers are the ones PanelText
    // takes, starting at 1.
    QTest::mouseClick(FindControl<StatusPanelBar>(window, "StatusBar1")->Panel(number), Qt::LeftButton);
}

TEST(DownloadWindowPanels, SloganOpensTheMakerSiteAndActivityOpensAddressesAndFiles) {
    // Has to exist before the first click, so that addresses opened by the window are recorded in
    // its list.
    OpenedUrls opened;
    auto* window = new FileDownloadWindow(TestDownloads());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->Panel(1)->toolTip(), QStringLiteral("Korvane软件与网络技术同步！"));
    ClickPanel(window, 1);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl(appinfo::MakerSiteUrl()));

    const QString file = testhome::MakeFolder(QStringLiteral("my papers")) + QStringLiteral("/paper one.pdf");
    // Creates an empty file: the temporary QFile is destroyed at the end of the statement, which
    // also closes it.
    QFile(file).open(QIODevice::WriteOnly);
    // Texts that must open nothing: an empty panel, the two progress messages, an address with a
    // script scheme, a full path to a file that does not exist, and a relative path.
    const QStringList nothing = {QString(),
                                 QStringLiteral("正在下载:paper"),
                                 QStringLiteral("完成下载:paper"),
                                 QStringLiteral("javascript:alert(1)"),
                                 testhome::Root() + QStringLiteral("/missing.pdf"),
                                 QStringLiteral("relative.pdf")};
    for (const QString& text : nothing) {
        FindControl<StatusPanelBar>(window, "StatusBar1")->SetPanelText(2, text);
        ClickPanel(window, 2);
        ClickPanel(window, 3);
        ClickPanel(window, 4);
    }
    // Still the one address from the slogan, so none of the clicks in the loop, on any of the
    // three panels, has opened something.
    EXPECT_EQ(opened.urls.size(), 1);

    FindControl<StatusPanelBar>(window, "StatusBar1")->SetPanelText(2, QStringLiteral("https://site.test/pdf/10.1/x?download=true"));
    ClickPanel(window, 2);
    FindControl<StatusPanelBar>(window, "StatusBar1")->SetPanelText(2, file);
    ClickPanel(window, 2);
    ASSERT_EQ(opened.urls.size(), 3);
    // The query behind the question mark has to arrive with the address, because a download link
    // may depend on it.
    EXPECT_EQ(opened.urls[1], QUrl(QStringLiteral("https://site.test/pdf/10.1/x?download=true")));
    // Both the folder and the file name contain a blank, so the path must be turned into a file
    // address and not parsed as a web address.
    EXPECT_EQ(opened.urls[2], QUrl::fromLocalFile(file));
}

TEST(DownloadWindowPanels, SpeedFollowsTheConnectionStateOrTheLoginTitleInPanelThree) {
    auto window = std::make_unique<FileDownloadWindow>(TestDownloads());
    DownloadSession& view = TestDownloads();
    // Reads the panel afresh at each call, so every check below sees the text after the latest
    // signal.
    const auto panel3 = [&] { return FindControl<StatusPanelBar>(window.get(), "StatusBar1")->PanelText(3); };
    // The signals are sent by hand, so no transfer is needed to see how the panel puts its text
    // together.
    Q_EMIT view.transferRate(QStringLiteral("1.2 MB/s 剩余 00:35"));
    EXPECT_EQ(panel3(), QStringLiteral("1.2 MB/s 剩余 00:35"));
    Q_EMIT view.connectionState(QStringLiteral("正在接收响应"));
    // The state that arrives later goes in front, with two blanks between; the speed received
    // before it is kept.
    EXPECT_EQ(panel3(), QStringLiteral("正在接收响应  1.2 MB/s 剩余 00:35"));
    Q_EMIT view.transferRate(QStringLiteral("800 KB/s"));
    // A new speed replaces the old one behind the state. Were it appended to the whole text, the
    // panel would grow with each report.
    EXPECT_EQ(panel3(), QStringLiteral("正在接收响应  800 KB/s"));
    // The login panel writes its page's title into the panel itself: the
    // title keeps its place too.
    FindControl<StatusPanelBar>(window.get(), "StatusBar1")->SetPanelText(3, QStringLiteral("IP登录"));
    Q_EMIT view.transferRate(QStringLiteral("700 KB/s"));
    EXPECT_EQ(panel3(), QStringLiteral("IP登录  700 KB/s"));
    // The last transfer's end takes the speed away and leaves the panel's own text.
    Q_EMIT view.transferRate(QString());
    EXPECT_EQ(panel3(), QStringLiteral("IP登录"));
}

TEST(DownloadWindowMenus, SearchWindowEntryShowsTheRegisteredSearchWindow) {
    QWidget* created = nullptr;
    // The factory hands over the window unshown, so the check for visibility below tests that the
    // menu entry shows it.
    RegisterWindowFactory(QStringLiteral("fWebSearch"), [&] {
        created = new QWidget;
        created->setObjectName(QStringLiteral("fWebSearch"));
        return created;
    });
    auto* window = new FileDownloadWindow(TestDownloads());
    FindControl<QAction>(window, "menu资料检索分析窗口")->trigger();
    // Passing nullptr takes the factory away again. Its lambda refers to the local variable
    // created, so it must not stay registered after this test.
    RegisterWindowFactory(QStringLiteral("fWebSearch"), nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isVisible());
    FindControl<QAction>(window, "menu资料检索分析窗口")->trigger();  // nothing registered now: nothing happens
}

TEST(DownloadWindowMenus, SettingsEntryOpensTheOptionsDialogModally) {
    auto* window = new FileDownloadWindow(TestDownloads());
    window->show();
    QString seen;
    // Planned before the trigger, because the trigger does not return while the modal dialog is
    // open. The timer fires inside the dialog's own event loop and closes it.
    QTimer::singleShot(50, [&] {
        // If no dialog came up, seen stays empty and the comparison at the end fails, with no null
        // pointer used.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = modal->objectName();
            modal->close();
        }
    });
    FindControl<QAction>(window, "设置")->trigger();
    EXPECT_EQ(seen, QStringLiteral("fOption"));
}

TEST(DownloadWindowMenus, OptionsDialogReachesTheWindow) {
    auto* window = new FileDownloadWindow(TestDownloads());
    FindControl<QComboBox>(window, "Combo1")->setCurrentIndex(3);
    QTimer::singleShot(50, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Looked up below the dialog and not below the window, since the window has an Option1
            // and a Command1 of its own with other meanings.
            modal->findChild<QRadioButton*>(QStringLiteral("Option1"))->setChecked(true);
            modal->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        }
    });
    FindControl<QAction>(window, "设置")->trigger();
    // The trigger has returned, so the dialog is closed, and the open window must already show the
    // method chosen there without being loaded again.
    EXPECT_EQ(FindControl<QLabel>(window, "Label7")->text(), QStringLiteral("下载方式：1"));
    EXPECT_FALSE(FindControl<QComboBox>(window, "Combo1")->isEnabled());
    EXPECT_EQ(TestDownloads().Options().method, DownloadMethod::Single);
}

// --- cues ------------------------------------------------------------------------

class RecordingCuePlayer : public CuePlayer {
public:
    // Keeps only a pointer to the caller's list, so the test can read the entries after the window
    // has taken over the player.
    explicit RecordingCuePlayer(QStringList* played) : m_played(played) {}
    // Notes the path in place of making a sound, so order and repetition of the cues can be
    // compared.
    void PlayFile(const QString& path) override { *m_played << path; }

private:
    QStringList* m_played;
};

TEST(DownloadWindowCues, CueFileIsWrittenOnceAndPlayedFromAFolderWithABlank) {
    const QString folder = testhome::MakeFolder(QStringLiteral("program data"));
    // Set before the first cue is requested, because the sound file is written into this folder
    // when it is needed.
    OverrideProgramDataFolder(folder);
    QStringList played;
    auto* window = new FileDownloadWindow(TestDownloads());
    window->SetCuePlayer(std::make_unique<RecordingCuePlayer>(&played));

    Q_EMIT TestDownloads().cueRequested(Cue::Finish);
    const QString path = folder + QStringLiteral("/102.wav");
    ASSERT_EQ(played, QStringList{path});
    QFile builtIn(QStringLiteral(":/sounds/102.wav"));
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file on disk must be the built-in sound byte for byte, not just a file of the right
    // name.
    EXPECT_EQ(written.readAll(), builtIn.readAll());
    // An open QFile cannot be opened again, and the same object is used below to write the file.
    written.close();

    // Once there, the file is not written again.
    ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This text differs from the built-in sound, so if a later cue wrote the file again, the last
    // check would find other content.
    written.write("RIFF-kept");
    written.close();
    Q_EMIT TestDownloads().cueRequested(Cue::Finish);
    Q_EMIT TestDownloads().cueRequested(Cue::Failure);
    // The same cue gives the same path both times, and another cue gets a file of its own beside
    // it.
    EXPECT_EQ(played, (QStringList{path, path, folder + QStringLiteral("/103.wav")}));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("RIFF-kept"));
}

TEST(DownloadWindowCues, UnwritableFolderMeansSilence) {
    const QString blocker = testhome::Root() + QStringLiteral("/not a folder");
    // Puts an ordinary file where a folder would be needed, so no subfolder can be created below
    // it.
    QFile(blocker).open(QIODevice::WriteOnly);
    QStringList played;
    RecordingCuePlayer player(&played);
    EXPECT_FALSE(PlayCueSound(Cue::Page, player, blocker + QStringLiteral("/sub")));
    // An empty folder name is refused in the same way, so nothing is written relative to the
    // current directory.
    EXPECT_FALSE(PlayCueSound(Cue::Page, player, QString()));
    EXPECT_TRUE(played.isEmpty());
    // With a usable folder the same cue and player succeed, so the two refusals above were due to
    // the folder.
    EXPECT_TRUE(PlayCueSound(Cue::Page, player, testhome::MakeFolder(QStringLiteral("new/deeper"))));
}

TEST(DownloadWindowCues, EveryCueHasItsBuiltInSound) {
    // A cue that is added to the enumeration has to be added here as well, as the list is written
    // out by hand.
    for (Cue cue : {Cue::Page, Cue::Finish, Cue::Failure}) {
        QFile data(BuiltInCueResource(cue));
        ASSERT_TRUE(data.open(QIODevice::ReadOnly)) << int(cue);
        // Twelve bytes are enough to recognise a wave file: "RIFF" at 0, a length of four bytes,
        // and "WAVE" at 8.
        const QByteArray head = data.read(12);
        EXPECT_EQ(head.left(4), QByteArray("RIFF"));
        EXPECT_EQ(head.mid(8, 4), QByteArray("WAVE"));
    }
}

TEST(DownloadWindowCues, SoundEffectPlayerTakesAPathWithABlankWithoutWaiting) {
    const QString folder = testhome::MakeFolder(QStringLiteral("with blank"));
    const QString path = EnsureCueFile(Cue::Page, folder);
    // An empty path means the sound file could not be written; the rest of the test would then
    // have nothing to play.
    ASSERT_FALSE(path.isEmpty());
    SoundEffectCuePlayer player;
    QElapsedTimer timer;
    timer.start();
    player.PlayFile(path);
    player.PlayFile(path);
    // Two calls together have to return within half a second, so the player may wait neither for
    // the loading nor for the end of a sound.
    EXPECT_LT(timer.elapsed(), 500);
    QSoundEffect* effect = player.EffectFor(path);
    ASSERT_NE(effect, nullptr);
    // The blank in the folder name has to survive, which is why the source is compared with an
    // address made by fromLocalFile.
    EXPECT_EQ(effect->source(), QUrl::fromLocalFile(path));
    // QSoundEffect loads in the background. Its status says something about the file once it has
    // left Loading, and only then can an error be ruled out.
    EXPECT_TRUE(WaitUntil([&] { return effect->status() != QSoundEffect::Loading; }, 3000));
    EXPECT_NE(effect->status(), QSoundEffect::Error);
}

}  // namespace
