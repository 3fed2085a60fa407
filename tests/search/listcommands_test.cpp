// The analysis list's maintenance in the search window, with the real browser
// engine (offscreen) on the local test library: the clearing menu and its
// pop-up, a double click on an item, the export button and the page-source save.
#include <gtest/gtest.h>
#include <QAction>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <deque>
#include <optional>

#include "publishersite.h"
#include "app/appsettings.h"
#include "search/gui/analysisrunner.h"
#include "httpserver.h"
#include "search/analysislist.h"
#include "browser/gui/browserview.h"
#include "search/gui/listcommands.h"
#include "search/gui/searchwindow.h"
#include "support/librarysession.h"
#include "support/scriptedprompter.h"
#include "support/filefixtures.h"
#include "support/findcontrol.h"
#include "support/testhome.h"

namespace {

// Upper limit in milliseconds for the waits on a loaded page, a finished save or a source
// callback. The pop-up waits leave it out and take WaitUntil's default.
constexpr int kWaitMs = 20000;

// What a test chooses for one list item. Fill makes up the rest, such as the key and the result
// page address.
struct Row {
    QString title;
    QString status;
};

// Puts the message's look in front of its text, so one string comparison checks both the kind of
// box and its wording. The switch has no default; the last return serves a value outside the
// enumerators.
QString LookText(const ShownMessage& message) {
    switch (message.look) {
        case MessageLook::Error:
            return QStringLiteral("error:") + message.text;
        case MessageLook::Information:
            return QStringLiteral("information:") + message.text;
        case MessageLook::Question:
            return QStringLiteral("question:") + message.text;
        case MessageLook::Plain:
            return QStringLiteral("plain:") + message.text;
        case MessageLook::YesNo:
            return QStringLiteral("yes/no:") + message.text;
    }
    return message.text;
}

// Turns every recorded message into text, in the order shown. Nothing is cleared here, so a test
// compares all messages so far, not just those of its last step.
QStringList Shown() {
    QStringList shown;
    for (const ShownMessage& message : Prompts().messages) shown << LookText(message);
    return shown;
}

// Gives each test its own site, library session and search window, with the start page already
// loaded.
class ListCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs with
        // window null; deleting null does nothing.
        ASSERT_TRUE(StartLibrarySession(site));
        window = new SearchWindow;
        // Connected before the first wait so that no finished page is missed. The window is the
        // context object, so the connection ends with it, before completed is destroyed.
        QObject::connect(FindControl<BrowserView>(window, "WebBrowser1"), &BrowserView::DocumentComplete, window,
                         [this](const QString& url, bool) { completed << url; });
        // The start page has to be in before a test begins, or its late arrival would mix with the
        // pages the test itself waits for.
        ASSERT_TRUE(WaitForDocument(site.Url(QStringLiteral("/"))));
    }
    // Runs before the fixture's members are destroyed, so the window goes while the site it talks
    // to still exists.
    void TearDown() override { delete window.data(); }

    // The leading :: is needed because this member hides the free function of the same name. A
    // test clears completed before it starts a load, so that an earlier arrival of the same
    // address cannot satisfy the wait.
    bool WaitForDocument(const QString& url) { return ::WaitForDocument(completed, url, kWaitMs); }
    // Address of the n-th item, counted from 1, while rows count from 0: row 1 has Key(2), whose
    // path is /doi/10.9999/qm.1.2/pdf.
    QString Key(int n) const { return site.Url(QStringLiteral("/doi/10.9999/qm.1.%1/pdf").arg(n)); }
    // Appends rows, numbering keys from the current count. This gives fresh keys only while
    // nothing has been removed from the middle: with a, b and d left of four, the next key would
    // be Key(4), which d still holds. A failed assertion leaves only this helper, not the calling
    // test.
    void Fill(const QVector<Row>& rows) {
        AnalysisListModel& list = window->AnalysisList();
        for (const Row& row : rows) {
            ASSERT_TRUE(list.AddHarvested(row.title, Key(list.Count() + 1), site.ResultPageUrl(1),
                                     QStringLiteral("pdf"), QString(), QString()));
            // Count() - 1 is the item just added, which relies on AddHarvested putting it at the
            // end.
            list.SetStatus(list.Count() - 1, row.status);
        }
    }
    // Adds rows to the view's selection. The Select flag comes without Clear, so {1, 2} leaves
    // both rows selected and an earlier selection stays; the Rows flag extends each index over all
    // columns.
    void Select(const QVector<int>& rows) {
        QItemSelectionModel* selection = FindControl<QTreeView>(window, "ListView1")->selectionModel();
        for (int row : rows)
            selection->select(window->AnalysisList().index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Titles in row order, so a comparison also checks that the remaining items kept their order.
    QStringList Titles() const {
        QStringList titles;
        for (int row = 0; row < window->AnalysisList().Count(); ++row)
            titles << window->AnalysisList().Item(row).title;
        return titles;
    }
    // An analysis run that stays at its first item for a while.
    void StartSlowAnalysis() {
        // Needs a filled list, since it slows the address of row 0. The route has to be in place
        // before StartRun, or the first item could be answered at once and the run move on during
        // the checks.
        site.Server().Route(QUrl(Key(1)).path(), [](const HttpRequest&) {
            HttpResponse slow = HttpResponse::Text("<html></html>");
            slow.delayMs = 5000;
            return slow;
        });
        AppSettings().PromptSaveFolderOnHarvest = 1;  // no save-folder question first
        window->Analysis()->StartRun(AnalysisRunKind::All);
        // Proves that the run is under way; otherwise the refusal cases would be testing an idle
        // window.
        ASSERT_TRUE(window->Analysis()->IsAnalysing());
    }
    // Centre of the row's first column, in viewport coordinates as visualRect gives them. Click
    // and DoubleClick take the same coordinates and convert them.
    QPoint RowCentre(int row) const {
        return FindControl<QTreeView>(window, "ListView1")->visualRect(window->AnalysisList().index(row, 0)).center();
    }
    // A click as the window system delivers it, so that a right press also
    // brings the context menu event.
    void Click(Qt::MouseButton button, const QPoint& atViewport) {
        QTest::mouseClick(window->windowHandle(), button, {}, InWindow(atViewport));
    }
    // An ordinary press and release come ahead of the double click itself, so the selection has
    // already followed the pointer when the double click is handled.
    void DoubleClick(const QPoint& atViewport) {
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, InWindow(atViewport));
    }
    // Events sent to the window handle use window coordinates, so the viewport's offset inside the
    // window has to be added.
    QPoint InWindow(const QPoint& atViewport) const {
        return FindControl<QTreeView>(window, "ListView1")->viewport()->mapTo(window, atViewport);
    }

    PublisherSite site;
    // Does not own the window, hence the delete in TearDown; it turns null by itself once the
    // window is gone.
    QPointer<SearchWindow> window;
    // Addresses of finished pages, in the order of their completion.
    QStringList completed;
};

// --- the clearing menu --------------------------------------------------------------

enum class Entry { Selected, Succeeded, TitleContains, TitleLacks, ClearAll };

// One run of the clearing menu: the list and queued answers before it, then the titles, messages
// and input boxes expected after it.
struct ClearCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    QVector<Row> rows;
    Entry entry;
    // Row numbers counted from 0.
    QVector<int> selected;
    // Left empty, the input box counts as cancelled.
    std::deque<QString> inputs;
    std::deque<bool> answers;
    bool analysing;
    // Titles expected to remain; their number is also what Label1 must show.
    QStringList left;
    QStringList shown;
    int asked;  // input boxes shown
};

// Takes WithParamInterface instead of TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would clash.
class ClearMenuTest : public ListCommandsTest, public ::testing::WithParamInterface<ClearCase> {
protected:
    // Finds the menu action by its object name. The null at the end is reached only for a value
    // outside the enumerators.
    QAction* Action(Entry entry) const {
        switch (entry) {
            case Entry::Selected:
                return FindControl<QAction>(window, "menu清除选中项");
            case Entry::Succeeded:
                return FindControl<QAction>(window, "menu清除分析成功项");
            case Entry::TitleContains:
                return FindControl<QAction>(window, "menu清除标题含指定字符项");
            case Entry::TitleLacks:
                return FindControl<QAction>(window, "menu清除标题不含指定字符项");
            case Entry::ClearAll:
                return FindControl<QAction>(window, "menu清空全部");
        }
        return nullptr;
    }
};

// The part before the colon is LookText's prefix, so the kind of box is compared along with the
// wording.
const QString kRefused = QStringLiteral("error:正在分析，不能清除！");
const QString kConfirm = QStringLiteral("question:您确定要清空辛辛苦苦搜索的列表数据吗？");
const QVector<Row> kFour{{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}};

TEST_P(ClearMenuTest, RemovesWhatTheEntrySaysAndShowsTheCount) {
    const ClearCase& c = GetParam();
    Fill(c.rows);
    Select(c.selected);
    // Answers are queued before the trigger, because the boxes ask for them while the action runs.
    Prompts().inputAnswers = c.inputs;
    Prompts().yesNoAnswers = c.answers;
    // Comes after Fill, since the slow route belongs to the first item.
    if (c.analysing) StartSlowAnalysis();

    Action(c.entry)->trigger();

    EXPECT_EQ(Titles(), c.left);
    EXPECT_EQ(Shown(), c.shown);
    // A list of c.asked copies of the prompt: 0 gives an empty list, so the comparison also proves
    // that no input box appeared.
    EXPECT_EQ(Prompts().inputPrompts, QStringList(c.asked, QStringLiteral("请输入指定字符：")));
    EXPECT_EQ(Prompts().inputTitles, QStringList(c.asked, QString()));
    // Checked in every case, so a refused or cancelled clearing must still show 4 for the four
    // items.
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QString::number(c.left.size()));
}

// Two adjacent rows test index shifting: once b leaves row 1, c moves from row 2 to row 1 and must
// still go. The refused cases queue answers that would empty the list if they were used: no title
// holds "zzz", so TitleLacks would remove all four. A missing refusal thus shows in the titles as
// well as in the messages.
INSTANTIATE_TEST_SUITE_P(
    Entries, ClearMenuTest,
    ::testing::Values(
        ClearCase{
            "TitleContainsPdfInAnyCase",
            {{"Guide to PDF files", ""}, {"pdf tools", ""}, {"Plain text", ""}, {"PdFs", ""}, {"Other", ""}},
            Entry::TitleContains,
            {},
            {"pdf"},
            {},
            false,
            {"Plain text", "Other"},
            {},
            1},
        ClearCase{"TitleLacksATextNoTitleHoldsEmptiesTheList",
                  {{"Coral reefs", ""}, {"Ocean", ""}},
                  Entry::TitleLacks,
                  {},
                  {"zzz"},
                  {},
                  false,
                  {},
                  {},
                  1},
        ClearCase{"TitleLacksKeepsTheTitlesHoldingIt",
                  {{"coral reefs", ""}, {"Ocean", ""}, {"CORAL", ""}},
                  Entry::TitleLacks,
                  {},
                  {"Coral"},
                  {},
                  false,
                  {"coral reefs", "CORAL"},
                  {},
                  1},
        ClearCase{"CancelledInputRemovesNothing",
                  kFour,
                  Entry::TitleContains,
                  {},
                  {},
                  {},
                  false,
                  {"a", "b", "c", "d"},
                  {},
                  1},
        ClearCase{"TwoAdjacentSelectedItemsBothGo",
                  kFour,
                  Entry::Selected,
                  {1, 2},
                  {},
                  {},
                  false,
                  {"a", "d"},
                  {},
                  0},
        ClearCase{"SelectedAtBothEnds", kFour, Entry::Selected, {0, 3}, {}, {}, false, {"b", "c"}, {}, 0},
        ClearCase{"SucceededMeansExactlySucceeded",
                  {{"a", "成功"}, {"b", "失败"}, {"c", ""}, {"d", "正在分析"}, {"e", "成功"}},
                  Entry::Succeeded,
                  {},
                  {},
                  {},
                  false,
                  {"b", "c", "d"},
                  {},
                  0},
        ClearCase{"ClearAllAnsweredNoKeepsTheList",
                  kFour,
                  Entry::ClearAll,
                  {},
                  {},
                  {false},
                  false,
                  {"a", "b", "c", "d"},
                  {kConfirm},
                  0},
        ClearCase{
            "ClearAllAnsweredYesEmptiesIt", kFour, Entry::ClearAll, {}, {}, {true}, false, {}, {kConfirm}, 0},
        ClearCase{"EmptyListTitleRuleStillAsks", {}, Entry::TitleContains, {}, {"pdf"}, {}, false, {}, {}, 1},
        ClearCase{
            "EmptyListClearAllStillAsks", {}, Entry::ClearAll, {}, {}, {true}, false, {}, {kConfirm}, 0},
        ClearCase{"EmptyListSelectedRemovesNothing", {}, Entry::Selected, {}, {}, {}, false, {}, {}, 0},
        ClearCase{"RefusedDuringAnalysisBeforeAsking",
                  kFour,
                  Entry::TitleLacks,
                  {},
                  {"zzz"},
                  {},
                  true,
                  {"a", "b", "c", "d"},
                  {kRefused},
                  0},
        ClearCase{"SelectedRefusedDuringAnalysis",
                  kFour,
                  Entry::Selected,
                  {0},
                  {},
                  {},
                  true,
                  {"a", "b", "c", "d"},
                  {kRefused},
                  0},
        ClearCase{"ClearAllRefusedDuringAnalysis",
                  kFour,
                  Entry::ClearAll,
                  {},
                  {},
                  {true},
                  true,
                  {"a", "b", "c", "d"},
                  {kRefused},
                  0}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return info.param.name; });

TEST_F(ListCommandsTest, ClearingMenuIsOnTheMenuBarWithItsFiveEntries) {
    QStringList bar;
    for (QAction* action : window->menuBar()->actions())
        if (action->isVisible()) bar << action->text();
    // Only the first three visible menus are pinned; others may follow them.
    EXPECT_EQ(bar.mid(0, 3), (QStringList{"浏览(&B)", "清除(&C)", "工具(&T)"}));
    QStringList clear;
    // Object name and caption are checked together, because the other tests find these actions by
    // object name.
    for (QAction* action : FindControl<QMenu>(window, "menuClear")->actions()) clear << action->objectName() + "=" + action->text();
    EXPECT_EQ(clear,
              (QStringList{"menu清除选中项=清除选中项", "menu清除分析成功项=清除分析成功项",
                           "menu清除标题含指定字符项=清除标题含指定字符项",
                           "menu清除标题不含指定字符项=清除标题不含指定字符项", "menu清空全部=清空全部"}));
}

TEST_F(ListCommandsTest, RightClickPopsUpTheClearingMenuEvenOnAnEmptyList) {
    QWidget* viewport = FindControl<QTreeView>(window, "ListView1")->viewport();
    const QPoint at(40, 10);
    Click(Qt::RightButton, at);
    // The pop-up may open after the click has returned, so its visibility is waited for.
    ASSERT_TRUE(WaitUntil([&] { return FindControl<QMenu>(window, "menuClear")->isVisible(); }));
    // At the pointer, moved up only as far as the screen's bottom requires.
    const QPoint pointer = viewport->mapToGlobal(at);
    const QRect menu = FindControl<QMenu>(window, "menuClear")->geometry();
    EXPECT_EQ(menu.left(), pointer.x());
    // Either the menu starts at the pointer's height, or it was moved up and its last pixel row is
    // the screen's last one. Any other shift fails.
    EXPECT_TRUE(menu.top() == pointer.y() ||
                (menu.top() < pointer.y() && menu.bottom() == window->screen()->geometry().bottom()))
        << menu.top() << " " << pointer.y();
    // Clearing everything still asks when the list is empty, so a yes must be queued.
    Prompts().yesNoAnswers = {true};
    FindControl<QAction>(window, "menu清空全部")->trigger();
    // Triggering the action from code does not close the pop-up. Left open, it would satisfy the
    // next visibility wait before the second right click had any effect.
    FindControl<QMenu>(window, "menuClear")->hide();
    EXPECT_EQ(Shown(), QStringList{kConfirm});
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("0"));

    // On an item, the right click selects it first: the pop-up removes that item.
    Fill(kFour);
    // Row 0 is selected first so that the right click has a selection to replace. If it merely
    // added row 2, item a would vanish along with c.
    Click(Qt::LeftButton, RowCentre(0));
    Click(Qt::RightButton, RowCentre(2));
    ASSERT_TRUE(WaitUntil([&] { return FindControl<QMenu>(window, "menuClear")->isVisible(); }));
    FindControl<QAction>(window, "menu清除选中项")->trigger();
    FindControl<QMenu>(window, "menuClear")->hide();
    EXPECT_EQ(Titles(), (QStringList{"a", "b", "d"}));
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("3"));
}

// --- browsing an item ----------------------------------------------------------------

TEST_F(ListCommandsTest, DoubleClickShowsTheSelectedArticleAndNothingWithoutSelection) {
    Fill({{"first", ""}, {"second", ""}});
    QWidget* viewport = FindControl<QTreeView>(window, "ListView1")->viewport();
    Click(Qt::LeftButton, RowCentre(1));
    // Cleared after the single click, so only a page loaded from the double click on counts.
    completed.clear();
    DoubleClick(RowCentre(1));
    ASSERT_TRUE(WaitForDocument(Key(2)));
    EXPECT_EQ(FindControl<BrowserView>(window, "WebBrowser1")->Address(), Key(2));

    // Below the last row: the first click clears the selection, the double click does nothing.
    const QPoint below =
        RowCentre(1) + QPoint(0, FindControl<QTreeView>(window, "ListView1")->visualRect(window->AnalysisList().index(1, 0)).height());
    // These two assertions secure the setup: the point, one row height under the last row's
    // centre, must lie inside the viewport and yet on no item.
    ASSERT_TRUE(viewport->rect().contains(below));
    ASSERT_FALSE(FindControl<QTreeView>(window, "ListView1")->indexAt(below).isValid());
    completed.clear();
    DoubleClick(below);
    EXPECT_FALSE(FindControl<QTreeView>(window, "ListView1")->selectionModel()->hasSelection());
    // Calls the command directly as well, so its behaviour without a selection is tested apart
    // from the mouse handling.
    window->Maintenance()->BrowseSelectedItem();
    // That nothing loads can only be seen after giving a load time to begin. IsBusy below also
    // catches one that has started but not finished.
    QTest::qWait(200);
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_FALSE(FindControl<BrowserView>(window, "WebBrowser1")->IsBusy());
    EXPECT_EQ(FindControl<BrowserView>(window, "WebBrowser1")->Address(), Key(2));
}

// --- export --------------------------------------------------------------------------

TEST_F(ListCommandsTest, ExportWritesTheListAndTellsItsSize) {
    // With an empty list there is nothing to export, so the button starts disabled; it must follow
    // the list when items are added and again when they are cleared.
    EXPECT_FALSE(FindControl<QPushButton>(window, "Command7")->isEnabled());
    // 2550 + "-【pdf】" (8 bytes) + CR LF = 2560 bytes.
    Fill({{QString(2550, QLatin1Char('x')), ""}});
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command7")->isEnabled());

    const QString path = testhome::MakeFolder(QStringLiteral("exports")) + QStringLiteral("/list.txt");
    FindControl<QPushButton>(window, "Command7")->click();  // the dialog cancelled: nothing
    EXPECT_TRUE(Prompts().messages.empty());
    EXPECT_FALSE(QFile::exists(path));

    Prompts().fileAnswers = {path};
    FindControl<QPushButton>(window, "Command7")->click();
    // The file is in GBK: a1be and a1bf are the two-byte forms of the brackets 【 and 】.
    const QByteArray expected = QByteArray(2550, 'x') + "-" + QByteArray::fromHex("a1be") + "pdf" +
                                QByteArray::fromHex("a1bf") + "\r\n";
    EXPECT_EQ(ReadBytes(path), expected);
    // 2560 bytes / 1024 = 2.5 KB, the size the message must give.
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("information:保存文件完毕：2.5KB")});
    // Two equal entries, because the cancelled click opened the dialog too.
    EXPECT_EQ(Prompts().saveDialogs, (QStringList{"*.txt|*.txt;txt", "*.txt|*.txt;txt"}));

    Prompts().yesNoAnswers = {true};
    FindControl<QAction>(window, "menu清空全部")->trigger();
    EXPECT_FALSE(FindControl<QPushButton>(window, "Command7")->isEnabled());
}

// --- citations -------------------------------------------------------------------------

TEST_F(ListCommandsTest, CitationsOfTheSelectionOrOfEveryItemAnalysedOrNot) {
    // Row 0 has no status and row 1 has succeeded; both must be exported, whatever their status.
    Fill({{QStringLiteral("Never analysed"), ""}, {QStringLiteral("Analysed"), QStringLiteral("成功")}});
    // What the result entry showed, and what the reading page said.
    ArticleMetadata shown;
    // No title is set in this metadata, so the export has to take the one from the list, "Never
    // analysed".
    shown.authors = {QStringLiteral("Anna Smith")};
    shown.publicationDate = QStringLiteral("2020");
    window->AnalysisList().SetMetadata(0, shown);
    ArticleMetadata read;
    // Differs from the list title on purpose: the expected citations show that the title in the
    // metadata goes before the one in the list.
    read.title = QStringLiteral("Analysed: the reading page's title");
    read.authors = {QStringLiteral("张伟")};
    read.journal = QStringLiteral("海洋学报");
    read.doi = QStringLiteral("10.9999/qm.1.2");
    window->AnalysisList().SetMetadata(1, read);

    const QString selected = testhome::MakeFolder(QStringLiteral("exports")) + QStringLiteral("/one.bib");
    // The folder already exists, made for the path above.
    const QString all = testhome::Root() + QStringLiteral("/exports/all.ris");
    // Used in this order: the BibTeX export takes the first path, the RIS export the second.
    Prompts().fileAnswers = {selected, all};
    Select({1});
    FindControl<QAction>(window, "menu导出引文BibTeX")->trigger();
    // Only row 1 is written, with LF line ends. The outer braces delimit the author field and the
    // inner pair keeps the name 张伟 whole.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(selected)),
              "@article{Analysed,\n"
              "  author = {{张伟}},\n"
              "  title = {Analysed: the reading page's title},\n"
              "  journal = {海洋学报},\n"
              "  doi = {10.9999/qm.1.2},\n"
              "  url = {" + Key(2) + "},\n"
              "}\n");
    // Without a selection the export covers the entire list; left selected, row 1 would be the
    // only entry again.
    FindControl<QTreeView>(window, "ListView1")->selectionModel()->clearSelection();
    FindControl<QAction>(window, "menu导出引文RIS")->trigger();
    // An item without a journal becomes GEN, one with a journal JOUR. "Anna Smith" is turned into
    // "Smith, Anna", while 张伟 stays as it is. The date 2020 gives both PY and DA, and row 1,
    // having no date, gets neither line. RIS lines end in CR LF.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(all)),
              "TY  - GEN\r\nTI  - Never analysed\r\nAU  - Smith, Anna\r\nPY  - 2020\r\nDA  - 2020///\r\n"
              "UR  - " + Key(1) + "\r\nER  - \r\n\r\n"
              "TY  - JOUR\r\nTI  - Analysed: the reading page's title\r\nAU  - 张伟\r\nT2  - 海洋学报\r\n"
              "JF  - 海洋学报\r\nDO  - 10.9999/qm.1.2\r\nUR  - " + Key(2) + "\r\nER  - \r\n\r\n");
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("information:引文导出完毕，共1条。"),
                                    QStringLiteral("information:引文导出完毕，共2条。")}));
    EXPECT_EQ(Prompts().saveDialogs, (QStringList{"BibTeX 文件|*.bib;bib", "RIS 文件|*.ris;ris"}));
}

// --- page source ---------------------------------------------------------------------

TEST_F(ListCommandsTest, PageSourceIsSavedAsGbkText) {
    const QByteArray root =
        "<html><head><meta charset=\"utf-8\"><title>页面源码</title></head>"
        "<body><p id=\"t\">中文内容：数据检索 ♫ &amp; 😀</p></body></html>";
    // The doctype is served but not expected in the saved file, which starts at the html element.
    // The handler holds its own copy of the page bytes.
    site.Server().Route(QStringLiteral("/source/chinese"),
                        [root](const HttpRequest&) { return HttpResponse::Text("<!DOCTYPE html>" + root); });
    const QString page = site.Url(QStringLiteral("/source/chinese"));
    completed.clear();
    FindControl<BrowserView>(window, "WebBrowser1")->Navigate(page);
    ASSERT_TRUE(WaitForDocument(page));

    // Created before the first trigger, so the cancelled attempt is counted too and shown to emit
    // nothing.
    QSignalSpy ended(window->Maintenance(), &ListCommands::PageSourceSaveEnded);
    FindControl<QAction>(window, "menu网页源码另存为")->trigger();  // the dialog cancelled: nothing
    EXPECT_EQ(ended.count(), 0);

    const QString path = testhome::MakeFolder(QStringLiteral("pages")) + QStringLiteral("/page.txt");
    Prompts().fileAnswers = {path};
    FindControl<QAction>(window, "menu网页源码另存为")->trigger();
    // The save ends after the action has returned, so the signal is awaited before the file is
    // read.
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }, kWaitMs));
    // The signal's first argument tells whether the save succeeded.
    EXPECT_TRUE(ended.first().first().toBool());
    // Chinese text becomes two-byte GBK, while characters outside GBK become decimal references: ♫
    // is U+266B, hence 9835, and 😀 is U+1F600, hence 128512, as one reference and not one for each
    // UTF-16 half. The existing &amp; is not escaped again, and the meta tag keeps its utf-8.
    const QByteArray expected =
        "<html><head><meta charset=\"utf-8\"><title>" + QByteArray::fromHex("d2b3c3e6d4b4c2eb") +
        "</title></head><body><p id=\"t\">" + QByteArray::fromHex("d6d0cec4c4dac8dd") +
        QByteArray::fromHex("a3ba") + QByteArray::fromHex("cafdbeddbceccbf7") +
        " &#9835; &amp; &#128512;</p></body></html>";
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("information:OK!")});
    EXPECT_EQ(Prompts().saveDialogs, (QStringList{"*.txt|*.txt;txt", "*.txt|*.txt;txt"}));
}

// Uses a bare view without the fixture, so no page has ever been loaded into it.
TEST(BrowserViewSource, NoDocumentLoadedGivesNoSource) {
    BrowserView view;
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // source. A single level could not tell "not called yet" from "no source".
    std::optional<std::optional<QString>> source;
    view.TakeDocumentSource([&](const std::optional<QString>& html) { source = html; });
    // Has to be a fatal assertion, because the lines below dereference source.
    ASSERT_TRUE(WaitUntil([&] { return source.has_value(); }, kWaitMs));
    EXPECT_FALSE(source->has_value());

    const QString path = testhome::MakeFolder(QStringLiteral("pages")) + QStringLiteral("/none.txt");
    // A missing source must make the save fail by its return value alone, leaving neither an empty
    // file nor a message.
    EXPECT_FALSE(SavePageSource(path, *source));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(Prompts().messages.empty());
}

}  // namespace
