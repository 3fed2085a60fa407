// The search window with the real browser engine (offscreen) on the local
// test library.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWebEnginePage>
#include <optional>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "shell/gui/coverwindow.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "shell/gui/programsetup.h"
#include "publishersite.h"
#include "search/analysislist.h"
#include "browser/gui/browserview.h"
#include "search/gui/savefolderdialog.h"
#include "search/gui/analysisrunner.h"
#include "search/gui/searchwindow.h"
#include "search/savefolderchoice.h"
#include "support/librarysession.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/testhome.h"

namespace {

// Upper bound for one wait, not a fixed delay: WaitUntil gives up only when this time has passed
// without its condition coming true, so a quick page costs little.
constexpr int kPageWaitMs = 20000;

// Tests call Open() first. It creates the window and hooks its signals up to three records:
// completed, runEnd and harvests. The helpers start an action, then let the event loop run until
// the matching record changes, because the browser engine answers asynchronously. Server delays
// and the timing field are set before Open(), since Open() passes timing on to the window.
class SearchWindowTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, but TearDown() still runs, with window
    // null.
    void SetUp() override { ASSERT_TRUE(StartLibrarySession(site)); }
    // Several tests close the window, which destroys it later. The QPointer turns null when that
    // happens, so this deletes what is left and never deletes twice.
    void TearDown() override { delete window; }

    // Opens the window and waits for its home page.
    SearchWindow* Open() {
        window = new SearchWindow;
        // The signals are connected before the event loop runs for the first time, so the home
        // page's DocumentComplete cannot slip past the wait below.
        Watch();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a pointer. After a failed wait the test therefore goes on
        // with the window.
        EXPECT_TRUE(WaitForDocument(site.Url(QStringLiteral("/"))));
        window->SetAddAllTiming(timing);
        return window;
    }
    void Watch() {
        // The window is the context object of these connections, so they end with it. A test may
        // close one window and Open() another without double entries. The bool argument is
        // ignored, so the error page of an unreachable address is recorded as well.
        QObject::connect(FindControl<BrowserView>(window, "WebBrowser1"), &BrowserView::DocumentComplete, window,
                         [this](const QString& url, bool) { completed << url; });
        // runEnd keeps its value until the next run ends and nothing here resets it. A test that
        // starts two runs would have to clear it between them, or WaitForRunEnd() would return at
        // once.
        QObject::connect(window, &SearchWindow::AddAllFinished, window,
                         [this](AddAllEnd end) { runEnd = end; });
        QObject::connect(window, &SearchWindow::CurrentPageHarvested, window, [this] { ++harvests; });
    }
    // The leading :: is needed because this member hides the free function of the same name. The
    // list is not cleared here: an address already recorded satisfies the wait, so callers clear
    // completed before the action they wait for.
    bool WaitForDocument(const QString& url) { return ::WaitForDocument(completed, url, kPageWaitMs); }
    bool Load(const QString& url) {
        // Without this, loading an address for the second time would be satisfied by the entry of
        // the first load.
        completed.clear();
        FindControl<BrowserView>(window, "WebBrowser1")->Navigate(url);
        return WaitForDocument(url);
    }
    bool HarvestThisPage() {
        // The count is taken before the click, so the wait holds whether the harvest ends inside
        // the click or later. This works only while no save-folder dialog is asked for, since a
        // harvest waits for the dialog's answer.
        const int before = harvests;
        FindControl<QPushButton>(window, "Command9")->click();
        return WaitUntil([&] { return harvests > before; }, kPageWaitMs);
    }
    // The default is longer than kPageWaitMs because one run covers several page loads and
    // harvests.
    bool WaitForRunEnd(int ms = 60000) {
        return WaitUntil([&] { return runEnd.has_value(); }, ms);
    }
    QVariant RunScript(const QString& script) {
        // The optional tells "no answer yet" from an answer without a value. A script that ends in
        // click() yields undefined, which arrives as an invalid QVariant but still ends the wait.
        // If the page never answers, the caller gets an invalid QVariant too.
        std::optional<QVariant> result;
        FindControl<BrowserView>(window, "WebBrowser1")->page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
        WaitUntil([&] { return result.has_value(); }, kPageWaitMs);
        return result.value_or(QVariant());
    }
    // Builds the key of an article listed by its DOI: "10.9999/qmbook.ch1" gives the site's
    // address plus "/doi/10.9999/qmbook.ch1/pdf".
    QString Key(const QString& doi) const {
        return site.Url(QStringLiteral("/doi/") + doi + QStringLiteral("/pdf"));
    }
    // Keys come in row order, so comparing them with an expected list also checks the order and
    // shows duplicates.
    QStringList Keys() const {
        QStringList keys;
        const AnalysisListModel& list = window->AnalysisList();
        for (int row = 0; row < list.Count(); ++row) keys << list.Item(row).key;
        return keys;
    }
    QString Shown() const { return FindControl<BrowserView>(window, "WebBrowser1")->Address(); }

    PublisherSite site;
    QPointer<SearchWindow> window;
    // Addresses in the order their documents completed, since the last clear().
    QStringList completed;
    std::optional<AddAllEnd> runEnd;
    int harvests = 0;
    // Changing this after Open() has no effect on the window.
    AddAllTiming timing{30000, 50, 10};
};

// The six keys of result page 1 in page order. Five have the form that Key() builds. The sixth is
// a ready PDF link that keeps its query string, so it cannot be built from the DOI alone.
QStringList PageOneKeys(const SearchWindowTest* test, const PublisherSite& site) {
    Q_UNUSED(test);
    return {site.Url(QStringLiteral("/doi/10.9999/qm.1.1/pdf")),
            site.Url(QStringLiteral("/doi/10.9999/qm.1.2/pdf")),
            site.Url(QStringLiteral("/doi/10.9999/qm.1.3/pdf")),
            site.Url(QStringLiteral("/doi/10.9999/qm.1.4/pdf")),
            site.Url(QStringLiteral("/doi/10.9999/qm.1.5/pdf")),
            site.Url(QStringLiteral("/doi/pdf/10.9999/qm.1.6?src=search&rank=6"))};
}

// --- window and browser -------------------------------------------------------------

TEST_F(SearchWindowTest, LoadsWithCaptionMenusSilentBrowserAndHomePage) {
    Open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("wiley数据检索分析-Quillmere"));
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(FindControl<QCheckBox>(window, "Check2")->isChecked());
    EXPECT_TRUE(FindControl<BrowserView>(window, "WebBrowser1")->Silent());
    EXPECT_FALSE(window->Analysis()->IsAnalysing());
    // With 0, Command9 harvests without asking for a folder, which HarvestThisPage() depends on.
    EXPECT_EQ(AppSettings().PromptSaveFolderOnHarvest, 0);
    EXPECT_EQ(window->StatusPanelText(1), QStringLiteral("Korvane软件"));
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("0"));
    EXPECT_EQ(FindControl<QPushButton>(window, "Command4")->text(), QStringLiteral("加入全部到列表"));
    EXPECT_EQ(FindControl<QLineEdit>(window, "Text1")->text(), QStringLiteral("10"));
    EXPECT_FALSE(FindControl<QCheckBox>(window, "Check1")->isChecked());
    EXPECT_FALSE(FindControl<QFrame>(window, "PicPanPrograss")->isVisible());
    EXPECT_EQ(FindControl<QTreeView>(window, "ListView1")->toolTip(), QStringLiteral("双击浏览选中的文章"));
    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        if (action->isVisible()) menus << action->text();
    EXPECT_EQ(menus, (QStringList{"浏览(&B)", "清除(&C)", "工具(&T)", "帮助(&H)"}));
    QStringList browse;
    // Name and text are joined, as in "menu后退=后退", so one comparison covers the label, the order
    // and the object name by which other tests find the action.
    for (QAction* action : FindControl<QMenu>(window, "menuBrowse")->actions())
        if (!action->isSeparator()) browse << action->objectName() + QLatin1Char('=') + action->text();
    EXPECT_EQ(browse, (QStringList{"menu打开查询首页=打开wiley首页", "menu打开指定网址=打开指定网址...",
                                   "menu后退=后退", "menu前进=前进", "menu关闭本窗口=关闭本窗口"}));
    QStringList headers;
    for (int column = 0; column < FindControl<QTreeView>(window, "ListView1")->model()->columnCount(); ++column)
        headers << FindControl<QTreeView>(window, "ListView1")->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"标题", "类型", "分析状态", "保存路径", "TYPE"}));
}

TEST_F(SearchWindowTest, NewWindowRequestsLoadInPlace) {
    Open();
    const QString popup = site.Url(QStringLiteral("/popup"));
    ASSERT_TRUE(Load(popup));
    // Counted once the search window is up. The comparison at the end then shows that none of the
    // three requests left another window behind.
    const int windows = QApplication::topLevelWidgets().size();

    completed.clear();
    RunScript(QStringLiteral("document.getElementById('blank').click()"));
    ASSERT_TRUE(WaitForDocument(site.Url(QStringLiteral("/popup/target"))));
    EXPECT_TRUE(SameAddress(Shown(), site.Url(QStringLiteral("/popup/target"))));

    // The page that asked stays in the history.
    completed.clear();
    FindControl<QAction>(window, "menu后退")->trigger();
    ASSERT_TRUE(WaitForDocument(popup));

    completed.clear();
    RunScript(QStringLiteral("document.getElementById('scripted').click()"));
    ASSERT_TRUE(WaitForDocument(site.Url(QStringLiteral("/popup/opened"))));

    // A page that opens a window by itself, without any click: the window's
    // page replaces the one that asked for it.
    completed.clear();
    // Navigate() and not Load(): Load() would wait for the address with ?auto=1, while the
    // document that matters is the one the page opens in its place.
    FindControl<BrowserView>(window, "WebBrowser1")->Navigate(site.Url(QStringLiteral("/popup?auto=1")));
    ASSERT_TRUE(WaitForDocument(site.Url(QStringLiteral("/popup/opened"))));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

TEST_F(SearchWindowTest, PageCannotCloseTheBrowser) {
    Open();
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/closer"))));
    // The condition is never true, so this is a plain pause with the event loop running. The
    // page's script gets 300 ms to try to close the browser before the checks.
    WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(IsFormLoaded(QStringLiteral("fWebSearch")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(FindControl<BrowserView>(window, "WebBrowser1")->isVisible());
    EXPECT_TRUE(SameAddress(Shown(), site.Url(QStringLiteral("/closer"))));
    // A further load shows that the engine still works, not only that its widget is still on
    // screen.
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/popup"))));
}

TEST_F(SearchWindowTest, SilentFollowsCheck2) {
    Open();
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/alert"))));
    // A silent browser answers confirm() with yes by itself, and neither the alert nor the
    // question reaches the prompter.
    EXPECT_EQ(RunScript(QStringLiteral("document.title")).toString(), QStringLiteral("confirmed"));
    EXPECT_TRUE(Prompts().messages.empty());

    FindControl<QCheckBox>(window, "Check2")->click();
    EXPECT_FALSE(FindControl<BrowserView>(window, "WebBrowser1")->Silent());
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/alert?again"))));
    // No yes/no answer has been queued, and the page sees its question declined. The two recorded
    // messages are the alert and then the confirm.
    EXPECT_EQ(RunScript(QStringLiteral("document.title")).toString(), QStringLiteral("declined"));
    ASSERT_EQ(Prompts().messages.size(), 2u);
    EXPECT_EQ(Prompts().messages[0].text, QStringLiteral("脚本提示：警告"));
    EXPECT_EQ(Prompts().messages[1].look, MessageLook::Question);

    // "打开wiley首页" silences the browser again.
    FindControl<QAction>(window, "menu打开查询首页")->trigger();
    EXPECT_TRUE(FindControl<QCheckBox>(window, "Check2")->isChecked());
    EXPECT_TRUE(FindControl<BrowserView>(window, "WebBrowser1")->Silent());
}

// One address typed into the box and what must follow. The name becomes the last part of the
// test's name, so it has to be unique and made of letters, digits or underscores.
struct AddressCase {
    const char* name;
    const char* typed;  // "%1" stands for the site's host and port
    // Expected state of both Check2 and the browser's Silent() after the box is answered.
    bool silent;
    bool navigates;
};

class OpenGivenAddress : public SearchWindowTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(OpenGivenAddress, HttpsTurnsScriptPromptsOn) {
    const AddressCase& c = GetParam();
    Open();
    // Starts from the opposite of the expected state, so the test cannot pass just because nothing
    // changed. PlainHttp, for example, starts with Check2 off and must end with it on. The
    // cancelled box has to turn it on as well.
    FindControl<QCheckBox>(window, "Check2")->setChecked(!c.silent);
    const QString hostPort = site.BaseUrl().mid(7);
    const QString typed = QString::fromUtf8(c.typed).replace(QLatin1String("%1"), hostPort);
    // The answer is queued first because the box is asked for and answered inside trigger().
    Prompts().inputAnswers.push_back(typed);
    completed.clear();
    FindControl<QAction>(window, "menu打开指定网址")->trigger();
    EXPECT_EQ(Prompts().inputPrompts, QStringList{QStringLiteral("请输入需要打开的网址：")});
    // Checked before any page has completed: the choice follows from the typed text and not from
    // the page that loads.
    EXPECT_EQ(FindControl<QCheckBox>(window, "Check2")->isChecked(), c.silent);
    EXPECT_EQ(FindControl<BrowserView>(window, "WebBrowser1")->Silent(), c.silent);
    if (c.navigates) {
        // Nothing listens on port 1: the browser shows its own error page.
        EXPECT_TRUE(WaitUntil([&] { return !completed.isEmpty(); }, kPageWaitMs));
        EXPECT_TRUE(SameAddress(completed.first(), QUrl::fromUserInput(typed.trimmed()).toString()))
            << completed.first().toStdString();
        EXPECT_TRUE(Prompts().messages.empty());
    } else {
        // That nothing loads can only be shown by waiting a while.
        WaitUntil([] { return false; }, 300);
        EXPECT_TRUE(completed.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, OpenGivenAddress,
    ::testing::Values(AddressCase{"HttpsInCapitals", "HTTPS://127.0.0.1:1/", false, true},
                      AddressCase{"PlainHttp", "http://%1/popup", true, true},
                      AddressCase{"SpacesAroundHttps", "  https://127.0.0.1:1/x  ", false, true},
                      AddressCase{"WithoutScheme", "%1/popup", true, true},
                      AddressCase{"CancelledBox", "", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchWindowTest, HoveredLinkIsTheStatusText) {
    Open();
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/popup"))));
    // The script returns the middle of the link, relative to the visible page, as a list of two
    // numbers. They are used directly as widget coordinates below.
    const QVariantList box =
        RunScript(QStringLiteral("(function(){var r=document.getElementById('blank').getBoundingClientRect();"
                                 "return [r.left + r.width / 2, r.top + r.height / 2];})()"))
            .toList();
    ASSERT_EQ(box.size(), 2);
    // Mouse events go to the focus proxy, the inner widget in which the engine takes its input.
    // The view around it would not pass them to the page.
    QWidget* surface = FindControl<BrowserView>(window, "WebBrowser1")->focusProxy();
    ASSERT_NE(surface, nullptr);
    const QPoint point(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
    const QString target = site.Url(QStringLiteral("/popup/target"));
    // The engine handles the mouse in its own time and may miss a move, so the move is repeated up
    // to 20 times with 200 ms each, about four seconds at worst.
    for (int attempt = 0; attempt < 20 && window->StatusPanelText(2) != target; ++attempt) {
        // The point shifts by 0, 1, 2, 0, 1... pixels, because a move to the same spot need not
        // count as a move.
        QTest::mouseMove(surface, point + QPoint(attempt % 3, 0));
        WaitUntil([&] { return window->StatusPanelText(2) == target; }, 200);
    }
    EXPECT_EQ(window->StatusPanelText(2), target);
    // A point near the lower left corner, away from the link: leaving the link must empty the
    // status text again.
    QTest::mouseMove(surface, QPoint(2, surface->height() - 3));
    EXPECT_TRUE(WaitUntil([&] { return window->StatusPanelText(2).isEmpty(); }, 3000));
}

TEST_F(SearchWindowTest, SplitterBarLimitsAndFourFifthsReset) {
    Open();
    QWidget* client = window->centralWidget();
    const int height = client->height();
    // Half and four fifths of the height then lie at least 90 pixels apart, so the checks below
    // can tell the two places from each other.
    ASSERT_GT(height, 300);
    // Sends press, move and release straight to the bar. sendEvent() returns after the event is
    // handled, so the new layout can be read as soon as drag() returns. The bar is gripped 3
    // pixels below its top, and dy counts from that point.
    auto drag = [&](int dy) {
        QFrame* bar = FindControl<QFrame>(window, "PicBar");
        const QPoint inside(10, 3);
        QMouseEvent press(QEvent::MouseButtonPress, inside, bar->mapToGlobal(inside), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        const QPoint moved(10, 3 + dy);
        // In a move event the button is NoButton, and the held left button appears only in the
        // button state.
        QMouseEvent move(QEvent::MouseMove, moved, bar->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, moved, bar->mapToGlobal(moved), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
    };
    EXPECT_EQ(FindControl<QFrame>(window, "PicBar")->y(), height * 4 / 5);

    // The bar's top goes to where the pointer is, hence the extra 3 for the grip. With a height of
    // 1000 the bar starts at 800, dy is -303, and the pointer and the bar end at 500.
    drag(height / 2 - FindControl<QFrame>(window, "PicBar")->y() - 3);
    EXPECT_EQ(FindControl<QFrame>(window, "PicBar")->y(), height / 2);
    // QRect::bottom() is the last row inside the rectangle, so the edge of the panel is one
    // further down.
    EXPECT_EQ(FindControl<QWidget>(window, "PicPanWeb")->geometry().bottom() + 1, height / 2);
    EXPECT_EQ(FindControl<QWidget>(window, "PicPanList")->y(), height / 2 + FindControl<QFrame>(window, "PicBar")->height());
    EXPECT_LE(FindControl<BrowserView>(window, "WebBrowser1")->height(), FindControl<QWidget>(window, "PicPanWeb")->height());
    EXPECT_LE(FindControl<QTreeView>(window, "ListView1")->geometry().bottom(), FindControl<QWidget>(window, "PicPanList")->height());

    drag(height);  // below the lowest place allowed
    EXPECT_EQ(FindControl<QFrame>(window, "PicBar")->y(), height * 4 / 5);
    // Moves the bar away from four fifths first, so that the last check shows a real reset. A
    // place out of range on either side sends the bar back there instead of holding it at the
    // limit.
    drag(height / 2 - FindControl<QFrame>(window, "PicBar")->y());
    drag(-height);  // above the browser panel
    EXPECT_EQ(FindControl<QFrame>(window, "PicBar")->y(), height * 4 / 5);
}

TEST_F(SearchWindowTest, WindowKeepsItsMinimumSize) {
    Open();
    // The window opens maximized, and the minimum is to be tested on a normal window.
    window->showNormal();
    window->resize(300, 200);
    EXPECT_GE(window->width(), 600);
    EXPECT_GE(window->height(), 333);
}

// --- harvesting -------------------------------------------------------------------------

TEST_F(SearchWindowTest, AddThisPageHarvestsPageOneOnce) {
    Open();
    const QString page1 = site.ResultPageUrl(1);
    ASSERT_TRUE(Load(page1));
    ASSERT_TRUE(HarvestThisPage());
    EXPECT_EQ(Keys(), PageOneKeys(this, site));
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("6"));
    const AnalysisListModel& list = window->AnalysisList();
    EXPECT_EQ(list.Item(1).title, QStringLiteral("基于深度学习的蛋白质结构预测研究进展"));
    EXPECT_TRUE(list.Item(4).title.startsWith(QStringLiteral("A longitudinal, multi-centre")));
    // Long titles must arrive whole, without being cut.
    EXPECT_GT(list.Item(4).title.size(), 300);
    EXPECT_EQ(list.Item(3).title,
              QStringLiteral("Handbook of Soil Science / Chapter 3: Nitrogen cycling in temperate soils"));
    EXPECT_EQ(list.Item(5).title, QStringLiteral("Rare earth catalysts: synthesis & characterisation"));
    for (int row = 0; row < list.Count(); ++row) {
        // Each item remembers the result page it came from. The folder stays empty because none
        // was asked for.
        EXPECT_TRUE(SameAddress(list.Item(row).tag, page1));
        EXPECT_EQ(list.Item(row).type, QStringLiteral("pdf"));
        EXPECT_EQ(list.Item(row).folder, QString());
    }
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command9")->isEnabled());

    // Harvesting the same page again must leave six rows, not twelve: articles already listed are
    // not added a second time.
    ASSERT_TRUE(HarvestThisPage());
    EXPECT_EQ(Keys(), PageOneKeys(this, site));
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST_F(SearchWindowTest, BookPageIsHarvestedByTheBookPass) {
    Open();
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/book/qm-handbook"))));
    // The open access filter does not change the number here: the folder test below gets three
    // items from this same page without it.
    FindControl<QCheckBox>(window, "Check3")->setChecked(true);
    ASSERT_TRUE(HarvestThisPage());
    EXPECT_EQ(Keys(),
              (QStringList{Key("10.9999/qmbook.ch1"), Key("10.9999/qmbook.ch2"), Key("10.9999/qmbook.ch4")}));
}

TEST_F(SearchWindowTest, AskedFolderGoesWithTheItemsAndCancelKeepsTheStoredOne) {
    // Written before Open(), so the window starts with the setting in force.
    Store().Write(SettingKeys::PromptSaveFolderOnHarvest, QStringLiteral("1"));
    Open();
    ASSERT_EQ(AppSettings().PromptSaveFolderOnHarvest, 1);
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/book/qm-handbook"))));
    const QString folder = testhome::Root() + QStringLiteral("/论文/土壤");
    // The dialog opens without blocking, so click() returns and the test can fill it in.
    // HarvestThisPage() would wait in vain here, as the harvest starts only after the dialog is
    // answered.
    FindControl<QPushButton>(window, "Command9")->click();
    auto* dialog = qobject_cast<SaveFolderDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(FindControl<QPushButton>(window, "Command9")->isEnabled());
    FindControl<QComboBox>(dialog, "Combo1")->setEditText(folder);
    FindControl<QPushButton>(dialog, "Command2")->click();
    ASSERT_TRUE(WaitUntil([&] { return harvests == 1; }, kPageWaitMs));
    ASSERT_EQ(window->AnalysisList().Count(), 3);
    // The folder gets a trailing slash on its way into the list.
    EXPECT_EQ(window->AnalysisList().Item(0).folder, folder + QLatin1Char('/'));

    // After "取消" the harvest still runs, with the folder loaded from the settings.
    ASSERT_TRUE(Load(site.ResultPageUrl(1)));
    FindControl<QPushButton>(window, "Command9")->click();
    dialog = qobject_cast<SaveFolderDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    FindControl<QComboBox>(dialog, "Combo1")->setEditText(QStringLiteral("/somewhere/else"));
    FindControl<QPushButton>(dialog, "Command3")->click();
    ASSERT_TRUE(WaitUntil([&] { return harvests == 2; }, kPageWaitMs));
    // Three book chapters plus the six articles of page 1.
    ASSERT_EQ(window->AnalysisList().Count(), 9);
    // Row 8 is the last of the new items. Its folder is the one accepted in the first dialog, so
    // accepting stored it, and the text typed before the cancel is dropped.
    EXPECT_EQ(window->AnalysisList().Item(8).folder, folder + QLatin1Char('/'));
}

TEST_F(SearchWindowTest, AddAllHarvestsEveryPage) {
    Open();
    ASSERT_TRUE(Load(site.ResultPageUrl(1)));
    FindControl<QPushButton>(window, "Command4")->click();
    // The button and the limit box change inside the click, before any page has been harvested.
    EXPECT_EQ(FindControl<QPushButton>(window, "Command4")->text(), QStringLiteral("停止加入全部"));
    EXPECT_FALSE(FindControl<QLineEdit>(window, "Text1")->isEnabled());
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command4")->styleSheet().contains(QStringLiteral("red")));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(*runEnd, AddAllEnd::NoNextPage);
    // Page 2 repeats an article of page 1; page 3's own scripts are hostile.
    QStringList expected = PageOneKeys(this, site);
    for (const char* doi : {"qm.2.1", "qm.2.2", "qm.2.3", "qm.2.5", "qm.2.6", "qm.2.7", "qm.2.8", "qm.2.9",
                            "qm.2.10", "qm.3.1", "qm.3.2", "qm.3.3", "qm.3.4", "qm.3.5"})
        expected << Key(QStringLiteral("10.9999/") + QLatin1String(doi));
    EXPECT_EQ(Keys(), expected);
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QString::number(expected.size()));
    EXPECT_TRUE(SameAddress(window->AnalysisList().Item(expected.size() - 1).tag, site.ResultPageUrl(3)));
    // With no next page to go to, the browser stays on the last one.
    EXPECT_TRUE(SameAddress(Shown(), site.ResultPageUrl(3)));
    EXPECT_EQ(FindControl<QPushButton>(window, "Command4")->text(), QStringLiteral("加入全部到列表"));
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command4")->styleSheet().isEmpty());
    EXPECT_TRUE(FindControl<QLineEdit>(window, "Text1")->isEnabled());
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST_F(SearchWindowTest, PageLimitStopsAtThePageReached) {
    Open();
    ASSERT_TRUE(Load(site.ResultPageUrl(1)));
    FindControl<QCheckBox>(window, "Check1")->setChecked(true);
    // The limit counts as 2, not 3: the run harvests page 1, moves on to page 2 and stops there
    // before harvesting it. That is why the list holds only page 1 while the browser shows page 2.
    FindControl<QLineEdit>(window, "Text1")->setText(QStringLiteral("2.9"));
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(*runEnd, AddAllEnd::PageLimitReached);
    EXPECT_EQ(Keys(), PageOneKeys(this, site));
    EXPECT_TRUE(SameAddress(Shown(), site.ResultPageUrl(2)));
}

TEST_F(SearchWindowTest, OpenAccessFilterOverAllPages) {
    Open();
    ASSERT_TRUE(Load(site.ResultPageUrl(1)));
    FindControl<QCheckBox>(window, "Check3")->setChecked(true);
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitForRunEnd());
    // The filter keeps 13 of the 20 articles: four from page 1, five from page 2 and four from
    // page 3.
    QStringList expected;
    for (const char* doi : {"qm.1.1", "qm.1.2", "qm.1.4"})
        expected << Key(QStringLiteral("10.9999/") + QLatin1String(doi));
    expected << site.Url(QStringLiteral("/doi/pdf/10.9999/qm.1.6?src=search&rank=6"));
    // Page 3: the last two citations have no access block and are taken.
    for (const char* doi :
         {"qm.2.1", "qm.2.3", "qm.2.6", "qm.2.8", "qm.2.10", "qm.3.2", "qm.3.3", "qm.3.4", "qm.3.5"})
        expected << Key(QStringLiteral("10.9999/") + QLatin1String(doi));
    EXPECT_EQ(Keys(), expected);
}

TEST_F(SearchWindowTest, StopWhileTheNextPageLoadsEndsAtOnce) {
    // Holds page 2 back for 1.5 seconds, long enough for the stop to fall into its loading.
    site.SetResultPageDelay(2, 1500);
    Open();
    ASSERT_TRUE(Load(site.ResultPageUrl(1)));
    FindControl<QPushButton>(window, "Command4")->click();
    // Waits for both signs, a busy browser and the request for page 2 at the server. Then page 1
    // has been harvested and the run is really waiting for the next page.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return FindControl<BrowserView>(window, "WebBrowser1")->IsBusy() &&
                   std::any_of(site.Server().Requests().begin(), site.Server().Requests().end(),
                               [](const HttpRequest& r) { return r.path == QLatin1String("/page/2"); });
        },
        kPageWaitMs));
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(runEnd.has_value()) << "the stop takes effect inside the click";
    EXPECT_EQ(*runEnd, AddAllEnd::Stopped);
    EXPECT_EQ(FindControl<QPushButton>(window, "Command4")->text(), QStringLiteral("加入全部到列表"));
    EXPECT_TRUE(FindControl<QLineEdit>(window, "Text1")->isEnabled());
    // The stop ends the run but not the load: page 2 still arrives, and the unchanged keys show
    // that its arrival no longer starts a harvest.
    ASSERT_TRUE(WaitForDocument(site.ResultPageUrl(2)));
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(Keys(), PageOneKeys(this, site));
}

TEST_F(SearchWindowTest, SlowPageEndsTheRunQuietly) {
    site.SetResultPageDelay(2, 3000);
    // The limit is far below the server's 3 seconds, so the run gives up first. What it had
    // collected from page 1 stays in the list.
    timing.pageLoadLimitMs = 500;
    Open();
    ASSERT_TRUE(Load(site.ResultPageUrl(1)));
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitForRunEnd(10000));
    EXPECT_EQ(*runEnd, AddAllEnd::PageLoadTimedOut);
    EXPECT_EQ(Keys(), PageOneKeys(this, site));
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST_F(SearchWindowTest, NonNumericPageLimitIsRefused) {
    Open();
    // Check1 is still off here, so the number is checked even when the page limit is not in use.
    FindControl<QLineEdit>(window, "Text1")->setText(QStringLiteral("ten"));
    FindControl<QPushButton>(window, "Command4")->click();
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("最大页码数必须是数字！")});
    EXPECT_EQ(Prompts().messages.front().look, MessageLook::Error);
    EXPECT_EQ(FindControl<QPushButton>(window, "Command4")->text(), QStringLiteral("加入全部到列表"));
    EXPECT_TRUE(FindControl<QLineEdit>(window, "Text1")->isEnabled());
    // A run started by mistake would have time to end and set runEnd.
    WaitUntil([] { return false; }, 200);
    EXPECT_FALSE(runEnd.has_value());
}

class BadPage : public SearchWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadPage, HarvestsNothingAndSaysNothing) {
    Open();
    ASSERT_TRUE(Load(site.Url(QString::fromUtf8(GetParam()))));
    // The harvest is reported as finished even when it finds nothing, otherwise this would time
    // out.
    ASSERT_TRUE(HarvestThisPage());
    EXPECT_EQ(window->AnalysisList().Count(), 0);
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QStringLiteral("0"));
    EXPECT_TRUE(Prompts().messages.empty());
    // The run stops at once on such a page too.
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(*runEnd, AddAllEnd::NoNextPage);
    EXPECT_EQ(window->AnalysisList().Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Window, BadPage,
                         ::testing::Values("/bad/no-results", "/bad/empty-blocks", "/bad/no-href",
                                           "/bad/huge", "/bad/deep", "/bad/throwing", "/nothing-here"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "/bad/no-href" becomes "_bad_no_href". Paths that differ only in
                             // punctuation would get the same name.
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// A page stuck in a script of its own does not answer the harvest: the list
// stays as it was and the status bar says why.
TEST_F(SearchWindowTest, PageThatDoesNotAnswerIsReportedInTheStatusBar) {
    Open();
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/bad/stuck"))));
    WaitUntil([] { return false; }, 300);  // the page's loop has begun
    // Shortened after the load, so the harvest gives up after half a second. Giving up also counts
    // as a finished harvest, which is what HarvestThisPage() waits for.
    FindControl<BrowserView>(window, "WebBrowser1")->SetScriptTimeout(500);
    ASSERT_TRUE(HarvestThisPage());
    EXPECT_EQ(window->AnalysisList().Count(), 0);
    EXPECT_EQ(window->StatusPanelText(2), QStringLiteral("网页没有响应，未能读取本页内容"));
    EXPECT_TRUE(Prompts().messages.empty());
    // Once the page answers again, it is harvested as usual.
    EXPECT_EQ(RunScript(QStringLiteral("document.title")).toString(), QStringLiteral("free"));
    ASSERT_TRUE(Load(site.ResultPageUrl(1)));
    ASSERT_TRUE(HarvestThisPage());
    EXPECT_EQ(Keys(), PageOneKeys(this, site));
}

// With script prompts allowed, a page that opens them in a loop gets three;
// the rest are suppressed until another document loads.
TEST_F(SearchWindowTest, ScriptDialogsInALoopAreStoppedAfterAFew) {
    Open();
    FindControl<QCheckBox>(window, "Check2")->click();
    ASSERT_FALSE(FindControl<BrowserView>(window, "WebBrowser1")->Silent());
    // More answers than the page can use up: only one of the three prompts shown is a question.
    Prompts().yesNoAnswers = {true, true, true, true};
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/alert/loop"))));
    // The title is read again and again, because the document may complete before the loop has
    // finished.
    ASSERT_TRUE(WaitUntil(
        [&] { return RunScript(QStringLiteral("document.title")).toString().startsWith("survived"); },
        kPageWaitMs));
    // Shown: alert, confirm, alert; every later one answered as a silent browser does.
    EXPECT_EQ(Prompts().MessageTexts(),
              (QStringList{QStringLiteral("提示 0"), QStringLiteral("继续?"), QStringLiteral("提示 1")}));
    // The page's script ran to its end: suppressed prompts are answered and do not leave it
    // hanging.
    EXPECT_EQ(RunScript(QStringLiteral("document.title")).toString(), QStringLiteral("survived 12"));
    EXPECT_EQ(window->StatusPanelText(2), QStringLiteral("已阻止本页继续弹出脚本提示"));

    // A new document counts afresh.
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/alert/loop?again"))));
    // Three messages from the first document and three from this one. The pause after it would let
    // a seventh show up.
    ASSERT_TRUE(WaitUntil([&] { return Prompts().messages.size() == 6u; }, kPageWaitMs));
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(Prompts().messages.size(), 6u);
}

// --- opening and closing ----------------------------------------------------------------

TEST_F(SearchWindowTest, CoverButtonOpensTheWindow) {
    auto* cover = new CoverWindow;
    cover->show();
    // click() does nothing on a disabled button, so the test enables it itself.
    FindControl<QPushButton>(cover, "Command1")->setEnabled(true);
    FindControl<QPushButton>(cover, "Command1")->click();
    // The cover created this window, so it is looked up by name. Storing it in the fixture lets
    // TearDown() delete it. Watch() has not run for it, so the helpers that wait for signals
    // cannot be used here.
    window = qobject_cast<SearchWindow*>(FindLoadedWindow(QStringLiteral("fWebSearch")));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(cover->isVisible());
}

TEST_F(SearchWindowTest, ToolsMenuOpensTheDownloadWindowAndTheSettings) {
    Open();
    QStringList tools;
    for (QAction* action : FindControl<QMenu>(window, "menuTools")->actions())
        if (!action->isSeparator()) tools << action->objectName() + QLatin1Char('=') + action->text();
    EXPECT_EQ(tools,
              (QStringList{"menu设置=设置", "menu打开下载窗口=打开下载窗口",
                           "menu查看IE浏览器缓存=查看IE浏览器缓存", "menu清空IE浏览器缓存=清空IE浏览器缓存",
                           "menu网页源码另存为=网页源码另存为", "menu导出引文=导出引文"}));
    QStringList citations;
    // The submenu and its entry in the tools menu share one object name, and the type given to
    // FindControl picks the menu.
    for (QAction* action : FindControl<QMenu>(window, "menu导出引文")->actions())
        citations << action->objectName() + QLatin1Char('=') + action->text();
    EXPECT_EQ(citations, (QStringList{"menu导出引文RIS=RIS 格式...", "menu导出引文BibTeX=BibTeX 格式...",
                                      "menu导出引文CSLJSON=CSL JSON 格式..."}));
    FindControl<QAction>(window, "menu打开下载窗口")->trigger();
    QWidget* download = FindLoadedWindow(QStringLiteral("fFileDownload"));
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(download->isVisible());
    EXPECT_TRUE(window->isVisible());

    // The options dialog is modal: answer it by closing it.
    QString shown;
    // Set up before the trigger, which returns only when the dialog is closed. The timer fires
    // inside the dialog's own event loop. If no dialog opens, shown stays empty and the check
    // below fails.
    QTimer::singleShot(0, [&shown] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            shown = dialog->objectName();
            dialog->close();
        }
    });
    FindControl<QAction>(window, "menu设置")->trigger();
    EXPECT_EQ(shown, QStringLiteral("fOption"));
}

TEST_F(SearchWindowTest, ClosingBringsTheCoverBackUnlessTheDownloadWindowIsLoaded) {
    auto* cover = new CoverWindow;
    cover->hide();
    Open();
    FindControl<QAction>(window, "menu关闭本窗口")->trigger();
    // The window counts as unloaded as soon as it is closed, while the object itself goes a little
    // later. The wait below is for that, so the second Open() does not replace a pointer to a live
    // window.
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("fWebSearch")));
    EXPECT_TRUE(cover->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));

    cover->hide();
    // A plain widget is enough, because the window is recognised by its object name alone.
    auto* download = new QWidget;
    download->setObjectName(QStringLiteral("fFileDownload"));
    download->show();
    Open();
    window->close();
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(download->isVisible());
}

TEST_F(SearchWindowTest, ClosingDuringAddAllEndsTheRun) {
    site.SetResultPageDelay(2, 1000);
    Open();
    ASSERT_TRUE(Load(site.ResultPageUrl(1)));
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitUntil([&] { return FindControl<BrowserView>(window, "WebBrowser1")->IsBusy(); }, kPageWaitMs));
    window->close();
    // The run ends inside close(), not when the awaited page arrives or times out.
    EXPECT_TRUE(runEnd.has_value());
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    // Longer than the server's delay of one second, so the late answer for page 2 comes after the
    // window is gone. Anything still holding on to the window would fail here.
    WaitUntil([] { return false; }, 1500);
}

}  // namespace

namespace {

// QUILLMERE_SCREENSHOT=/tmp/search.png saves a picture of the window after a
// harvest, for looking at the layout without a display.
TEST_F(SearchWindowTest, PictureAfterAHarvest) {
    const QString file = qEnvironmentVariable("QUILLMERE_SCREENSHOT");
    // Skipped unless asked for, and before a window is opened, so normal test runs write no files.
    if (file.isEmpty()) GTEST_SKIP() << "set QUILLMERE_SCREENSHOT to a .png path to take the picture";
    Open();
    window->showNormal();
    window->resize(1400, 900);
    ASSERT_TRUE(Load(site.ResultPageUrl(1)));
    ASSERT_TRUE(HarvestThisPage());
    // Gives the engine time to paint, since a finished harvest does not mean a finished picture.
    WaitUntil([] { return false; }, 1500);
    ASSERT_TRUE(window->grab().save(file));

    // The save-folder dialog beside it: <name>-dialog.png.
    ShowSaveFolderDialog(window, FileNamingMode::Title, {});
    auto* dialog = qobject_cast<SaveFolderDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    WaitUntil([] { return false; }, 200);
    QString dialogFile = file;
    // Inserted before the last dot: "/tmp/search.png" becomes "/tmp/search-dialog.png".
    dialogFile.insert(dialogFile.lastIndexOf(QLatin1Char('.')), QStringLiteral("-dialog"));
    EXPECT_TRUE(dialog->grab().save(dialogFile));
    // Cancels the dialog, so it is answered before TearDown() deletes the window.
    FindControl<QPushButton>(dialog, "Command3")->click();
}

}  // namespace
