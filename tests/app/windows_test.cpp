/*
 * Builds the program's dialogs and windows in-process, operates their controls as a user would,
 * and checks both what is displayed and what is stored. Controls are looked up by object name, so
 * renaming one in the interface breaks its test. The cases communicate with the code through state
 * outside the widgets: Store() for persisted text, AppSettings() for the values in memory,
 * Prompts() for recorded messages and folder answers, and a registry of windows by name. Values
 * are therefore seeded before a window is constructed and read back after a click. The later cases
 * measure list, combo and folder helpers directly, partly by reading rendered pixels.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "app/appsettings.h"
#include "shell/gui/coverwindow.h"
#include "app/gui/listdisplay.h"
#include "shell/gui/optionsdialog.h"
#include "app/gui/shellhelpers.h"
#include "app/gui/widgetgeometry.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/testhome.h"
#include "support/testprogram.h"

namespace {

// --- options dialog --------------------------------------------------------

TEST(OptionsDialog, FirstRunShowsTheDefaults) {
    // These two values are seeded in memory and must exist before the dialog is constructed. The
    // remaining expectations, such as Option2 checked and both proxy fields empty, describe
    // settings this test leaves untouched.
    AppSettings().MaxFileSizeMB = 10;
    AppSettings().PromptSaveFolderOnHarvest = 1;
    OptionsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("设置-Quillmere"));
    EXPECT_TRUE(FindControl<QRadioButton>(&dialog, "Option2")->isChecked());
    EXPECT_FALSE(FindControl<QCheckBox>(&dialog, "Check1")->isChecked());
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, "Text6")->text(), QString());
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, "Text8")->text(), QString());
    EXPECT_TRUE(FindControl<QCheckBox>(&dialog, "Check2")->isChecked());
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, "Text1")->text(), QStringLiteral("10"));
}

TEST(OptionsDialog, OkWritesTheStoredValuesBackUnchanged) {
    Store().Write(SettingKeys::DownloadMethod, QStringLiteral("1"));
    Store().Write(SettingKeys::ProxyEnabled, QStringLiteral("1"));
    Store().Write(SettingKeys::ProxyAddress, QStringLiteral("proxy.lan"));
    Store().Write(SettingKeys::ProxyPort, QStringLiteral("3128"));
    // Set only in memory, not in the store, so finding "2.5" in the store later proves that OK
    // wrote it, fraction included.
    AppSettings().MaxFileSizeMB = 2.5;
    OptionsDialog dialog;
    EXPECT_TRUE(FindControl<QRadioButton>(&dialog, "Option1")->isChecked());
    EXPECT_TRUE(FindControl<QCheckBox>(&dialog, "Check1")->isChecked());
    FindControl<QPushButton>(&dialog, "Command1")->click();
    EXPECT_EQ(Store().Read(SettingKeys::DownloadMethod), QStringLiteral("1"));
    EXPECT_EQ(Store().Read(SettingKeys::ProxyAddress), QStringLiteral("proxy.lan"));
    EXPECT_EQ(Store().Read(SettingKeys::ProxyPort), QStringLiteral("3128"));
    EXPECT_EQ(Store().Read(SettingKeys::MaxFileSizeMB), QStringLiteral("2.5"));
    // A complete address with a numeric port must pass without a message.
    EXPECT_TRUE(Prompts().messages.empty());
}

// The proxy check reports but does not veto: the dialog still closes as accepted and the malformed
// port is stored exactly as typed. Settings that have nothing to do with the proxy must not be
// lost because of it.
TEST(OptionsDialog, BadProxyPortIsReportedAfterEverythingIsStored) {
    OptionsDialog dialog;
    FindControl<QCheckBox>(&dialog, "Check1")->setChecked(true);
    FindControl<QLineEdit>(&dialog, "Text6")->setText(QStringLiteral("  10.0.0.1 "));
    FindControl<QLineEdit>(&dialog, "Text8")->setText(QStringLiteral("80a"));
    FindControl<QCheckBox>(&dialog, "Check2")->setChecked(false);
    FindControl<QLineEdit>(&dialog, "Text1")->setText(QStringLiteral("25"));
    FindControl<QPushButton>(&dialog, "Command1")->click();
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("代理服务器网址或者端口格式不对！")});
    EXPECT_EQ(Prompts().messages.front().look, MessageLook::Error);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Store().Read(SettingKeys::ProxyEnabled), QStringLiteral("1"));
    EXPECT_EQ(Store().Read(SettingKeys::ProxyAddress), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(Store().Read(SettingKeys::ProxyPort), QStringLiteral("80a"));
    EXPECT_EQ(Store().Read(SettingKeys::PromptSaveFolderOnHarvest), QStringLiteral("0"));
    EXPECT_EQ(Store().Read(SettingKeys::MaxFileSizeMB), QStringLiteral("25"));
    // OK has to update the value in memory as well as the stored text, otherwise the running
    // program would keep the old limit.
    EXPECT_DOUBLE_EQ(AppSettings().MaxFileSizeMB, 25.0);
}

TEST(OptionsDialog, SizeFieldRefusesLettersAndTheStoreKeepsANumber) {
    AppSettings().MaxFileSizeMB = 10;
    OptionsDialog dialog;
    FindControl<QLineEdit>(&dialog, "Text1")->clear();
    // Real key events are needed here, because QLineEdit::setText bypasses input validation. The
    // "x" is dropped and the digits around it stay, giving "12".
    QTest::keyClicks(FindControl<QLineEdit>(&dialog, "Text1"), QStringLiteral("1x2"));
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, "Text1")->text(), QStringLiteral("12"));
    // An empty field confirmed with OK must not store an empty text. The store receives 10, the
    // limit in force when the dialog opened; the "12" typed earlier was never confirmed.
    FindControl<QLineEdit>(&dialog, "Text1")->clear();
    FindControl<QPushButton>(&dialog, "Command1")->click();
    EXPECT_EQ(Store().Read(SettingKeys::MaxFileSizeMB), QStringLiteral("10"));
}

TEST(OptionsDialog, MethodReachesTheLoadedDownloadWindowAtOnce) {
    // The window has to exist before OK is clicked, since the test is about settings reaching a
    // window that is already loaded.
    auto* download = new FileDownloadWindow(TestDownloads());
    // Starts away from the first entry so that the forced change to "1" below is visible.
    FindControl<QComboBox>(download, "Combo1")->setCurrentIndex(2);

    OptionsDialog dialog;
    FindControl<QRadioButton>(&dialog, "Option1")->setChecked(true);
    FindControl<QPushButton>(&dialog, "Command1")->click();
    EXPECT_EQ(FindControl<QLabel>(download, "Label7")->text(), QStringLiteral("下载方式：1"));
    EXPECT_FALSE(FindControl<QComboBox>(download, "Combo1")->isEnabled());
    EXPECT_EQ(FindControl<QComboBox>(download, "Combo1")->currentText(), QStringLiteral("1"));
    EXPECT_EQ(AppSettings().DownloadMethod, 1);
    // The choice must also reach the download session's own options, not just the label and the
    // settings.
    EXPECT_EQ(TestDownloads().Options().method, DownloadMethod::Single);

    OptionsDialog again;
    FindControl<QRadioButton>(&again, "Option2")->setChecked(true);
    FindControl<QPushButton>(&again, "Command1")->click();
    EXPECT_EQ(FindControl<QLabel>(download, "Label7")->text(), QStringLiteral("下载方式：2"));
    EXPECT_TRUE(FindControl<QComboBox>(download, "Combo1")->isEnabled());
    // Returning to method 2 unlocks the box but does not bring back the entry chosen before method
    // 1 forced it to "1".
    EXPECT_EQ(FindControl<QComboBox>(download, "Combo1")->currentText(), QStringLiteral("1"));
    delete download;
}

// --- cover -----------------------------------------------------------------

TEST(CoverWindow, ButtonWaitsForTheStartupTick) {
    // Goes to the store only; AppSettings() holding 7.5 further down shows that bringing up the
    // cover loads the stored settings.
    Store().Write(SettingKeys::MaxFileSizeMB, QStringLiteral("7.5"));
    auto* cover = new CoverWindow;
    cover->Start();
    EXPECT_EQ(cover->windowTitle(), QStringLiteral("Quillmere"));
    EXPECT_EQ(FindControl<QLabel>(cover, "Label2")->text(), QStringLiteral("版本:1.9.1224"));
    EXPECT_FALSE(FindControl<QLabel>(cover, "Label1")->isVisible());
    EXPECT_FALSE(FindControl<QLabel>(cover, "Label3")->isVisible());
    // The button stays disabled until the 100 ms timer fires, so these checks must come before
    // anything that lets events run.
    EXPECT_FALSE(FindControl<QPushButton>(cover, "Command1")->isEnabled());
    EXPECT_EQ(FindControl<QTimer>(cover, "Timer1")->interval(), 100);
    EXPECT_DOUBLE_EQ(AppSettings().MaxFileSizeMB, 7.5);
    EXPECT_TRUE(WaitUntil([&] { return FindControl<QPushButton>(cover, "Command1")->isEnabled(); }, 2000));
    // The timer must stop after its first tick; the startup work is not meant to repeat.
    EXPECT_FALSE(FindControl<QTimer>(cover, "Timer1")->isActive());
    EXPECT_EQ(FindControl<QPushButton>(cover, "Command1")->text(), QStringLiteral("资料检索下载"));
    EXPECT_EQ(FindControl<QPushButton>(cover, "Command3")->text(), QStringLiteral("退出软件"));
}

TEST(CoverWindow, Command1HidesTheCoverAndShowsTheRegisteredSearchWindow) {
    QWidget* created = nullptr;
    // The factory captures a local variable by reference, so it must be unregistered before this
    // test returns. The last line does that by registering nullptr under the same name.
    RegisterWindowFactory(QStringLiteral("fWebSearch"), [&] {
        created = new QWidget;
        created->setObjectName(QStringLiteral("fWebSearch"));
        return created;
    });
    auto* cover = new CoverWindow;
    cover->Start();
    // click() does nothing on a disabled button, so the startup tick has to pass first.
    ASSERT_TRUE(WaitUntil([&] { return FindControl<QPushButton>(cover, "Command1")->isEnabled(); }, 2000));
    FindControl<QPushButton>(cover, "Command1")->click();
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isVisible());
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(IsFormLoaded(QStringLiteral("FWEBSEARCH")));
    // Takes no argument: it must find the existing hidden cover and show that same object again.
    ShowCoverWindow();
    EXPECT_TRUE(cover->isVisible());
    RegisterWindowFactory(QStringLiteral("fWebSearch"), nullptr);
}

TEST(CoverWindow, Command3EndsTheProgram) {
    auto* cover = new CoverWindow;
    cover->Start();
    auto* other = new QWidget;
    // A second window that is never shown. Ending the program must unload it too, not just the
    // cover that holds the button.
    other->setObjectName(QStringLiteral("fFileDownload"));
    bool quitAsked = false;
    // Queued rather than called directly, because a quit request made before exec() starts would
    // have no effect on the loop.
    QTimer::singleShot(0, FindControl<QPushButton>(cover, "Command3"), &QPushButton::click);
    // Keeps a failure from hanging the run: if the click does not end the loop, it exits with code
    // 1 after three seconds, and the comparison with 0 below fails.
    QTimer::singleShot(3000, [] { QCoreApplication::exit(1); });
    quitAsked = QCoreApplication::exec() == 0;
    EXPECT_TRUE(quitAsked);
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("fFileDownload")));
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("fCover")));
}

// --- window registry and geometry ------------------------------------------

TEST(WindowHub, LoadedUntilClosedWhateverTheCase) {
    // A plain widget counts as loaded through its object name alone; it is neither registered with
    // a factory nor shown.
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("fFileDownload"));
    EXPECT_TRUE(IsFormLoaded(QStringLiteral("FfileDownLoad")));
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("fWebSearch")));
    // Unloading is separate from destruction: the name must stop being found while the object
    // still exists.
    MarkWindowUnloaded(window);
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("fFileDownload")));
    EXPECT_EQ(LoadWindow(QStringLiteral("nothingRegistered")), nullptr);
    delete window;
}

TEST(WidgetGeometry, NormalWindowRoundTripsInTwips) {
    QWidget window;
    window.setObjectName(QStringLiteral("fFileDownload"));
    window.setGeometry(40, 50, 700, 400);
    window.show();
    SaveWindowGeometry(&window);
    // The width is stored in twips, 15 to a pixel at 96 dpi, so 700 pixels become "10500". The
    // expectation uses the actual width because the window system may not grant the requested one.
    EXPECT_EQ(Store().Read(QStringLiteral("fFileDownload"), QStringLiteral("宽"), QString()),
              QString::number(window.width() * 15));
    QWidget restored;
    // The object name is the key of the saved geometry, so sharing it lets a second widget pick up
    // the first one's size.
    restored.setObjectName(QStringLiteral("fFileDownload"));
    RestoreWindowGeometry(&restored);
    EXPECT_FALSE(restored.isMaximized());
    EXPECT_EQ(restored.geometry().size(), window.geometry().size());
}

// --- list display ----------------------------------------------------------

QStandardItemModel* FilledModel(QObject* parent, int rows, int columns) {
    // The model belongs to the parent passed in, normally the view that shows it, so callers do
    // not delete it. Items belong to the model. The text is long enough that a fitted column
    // clearly exceeds 100 pixels.
    auto* model = new QStandardItemModel(rows, columns, parent);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            model->setItem(
                r, c, new QStandardItem(QStringLiteral("cell %1 %2 with some longer text").arg(r).arg(c)));
    return model;
}

TEST(ListDisplay, FitColumnsOnlyInReportView) {
    QTreeView tree;
    tree.setModel(FilledModel(&tree, 3, 2));
    // Far narrower than the text, so a width above 100 can only come from the fitting call.
    tree.setColumnWidth(0, 5);
    tree.setColumnWidth(1, 5);
    FitListColumns(&tree, kAutoColumnWidth);
    EXPECT_GT(tree.columnWidth(0), 100);
    EXPECT_GT(tree.columnWidth(1), 100);
    // Column numbers in this call start at 1, unlike Qt's. With two columns, 3 is the first number
    // past the end, and 1 in the next call changes Qt's column 0.
    SetListColumnWidth(&tree, 3, kAutoColumnWidth);  // outside the columns: nothing
    SetListColumnWidth(&tree, 1, 40);
    EXPECT_EQ(tree.columnWidth(0), 40);

    QListView icons;
    icons.setViewMode(QListView::IconMode);
    icons.setModel(FilledModel(&icons, 3, 1));
    // A view that is not in report form has no columns to fit, so the call must leave its grid as
    // it was.
    const QSize before = icons.gridSize();
    FitListColumns(&icons, kAutoColumnWidth);
    EXPECT_EQ(icons.gridSize(), before);
}

TEST(ListDisplay, StripesAlternateLightGreenThenWhiteAtTheRowHeight) {
    QTreeView tree;
    tree.setModel(FilledModel(&tree, 6, 1));
    tree.resize(300, 200);
    PaintRowStripes(&tree, false, 17);
    tree.show();
    // Row positions and pixels are only meaningful once the window has been laid out and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.selectionModel()->clearCurrentIndex();  // no focus tint on the first row
    const QRect first = tree.visualRect(tree.model()->index(0, 0));
    const QRect second = tree.visualRect(tree.model()->index(1, 0));
    EXPECT_EQ(first.height(), 17);
    EXPECT_EQ(second.top(), first.top() + 17);
    // Grabbing the viewport rather than the tree keeps the image in the same coordinates that
    // visualRect() returns.
    const QImage image = tree.viewport()->grab().toImage();
    const int x = tree.viewport()->width() - 5;  // right of the text
    EXPECT_EQ(QColor(image.pixel(x, first.center().y())), QColor(231, 248, 237));
    EXPECT_EQ(QColor(image.pixel(x, second.center().y())), QColor(Qt::white));
    // Two rows of 17 pixels further down is the third row, which must be green again: the pattern
    // repeats every two rows.
    EXPECT_EQ(QColor(image.pixel(x, first.center().y() + 34)), QColor(231, 248, 237));
}

TEST(ListDisplay, SelectedRowsStayVisibleOverTheStripes) {
    QTreeView tree;
    tree.setModel(FilledModel(&tree, 4, 1));
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree.resize(300, 200);
    PaintRowStripes(&tree, false, 17);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.selectionModel()->clearCurrentIndex();
    tree.selectionModel()->select(tree.model()->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QImage image = tree.viewport()->grab().toImage();
    const int x = tree.viewport()->width() - 5;
    // The highlight colour can differ between active and inactive windows, and whether this one
    // gets focus depends on the desktop, so the expected colour follows its actual state.
    const QPalette::ColorGroup group = tree.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QRect row = tree.visualRect(tree.model()->index(1, 0));
    EXPECT_EQ(QColor(image.pixel(x, row.center().y())), tree.palette().color(group, QPalette::Highlight));
}

TEST(ListDisplay, ComboDropWidthFollowsTheLongestItem) {
    QComboBox combo;
    combo.resize(80, 24);
    const QString longest = QStringLiteral("/a/very/long/folder/name/that/is/wider/than/the/box/");
    // The longest text sits in the middle, so measuring only the first or last item would give a
    // wrong width.
    for (int i = 0; i < 8; ++i) combo.addItem(i == 3 ? longest : QStringLiteral("/x%1/").arg(i));
    const int text = QFontMetrics(combo.font()).horizontalAdvance(longest);
    FitComboDropWidth(&combo);
    EXPECT_EQ(combo.view()->minimumWidth(), text + 7);
    // The ninth item is short and leaves the text width alone. What changes is the count: beyond
    // eight items the list needs a scroll bar, and its width is added.
    combo.addItem(QStringLiteral("/ninth/"));
    FitComboDropWidth(&combo);
    EXPECT_EQ(combo.view()->minimumWidth(),
              text + 7 + combo.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

TEST(BrowseForFolder, CancelKeepsTheStartWithASeparatorAndChoiceGetsOne) {
    const QString root = testhome::Root();
    testhome::MakeFolder(QStringLiteral("papers/2020"));
    // No folder answer has been queued, which acts as a cancel: the start folder comes back with a
    // separator added. The next call shows that an existing separator is not doubled.
    EXPECT_EQ(BrowseForFolder(nullptr, root + QStringLiteral("/papers"), QStringLiteral("p"), false),
              root + QStringLiteral("/papers/"));
    EXPECT_EQ(BrowseForFolder(nullptr, root + QStringLiteral("/papers/2020/"), QStringLiteral("p"), false),
              root + QStringLiteral("/papers/2020/"));
    // For the start papers/2020/ the prompt opened in its parent folder, although the cancelled
    // call returned the full start path.
    EXPECT_EQ(Prompts().folderStarts.last(), root + QStringLiteral("/papers/"));
    // A queued answer acts as the user's choice; it has no trailing separator, so the one in the
    // result was added by the call.
    Prompts().folderAnswers.push_back(root + QStringLiteral("/chosen"));
    EXPECT_EQ(BrowseForFolder(nullptr, QString(), QStringLiteral("p"), false),
              root + QStringLiteral("/chosen/"));
}

}  // namespace
