// The analysis in the search window, with the real browser engine (offscreen)
// on the local test library: harvested articles become download items in the
// download window; the runs, the stop, the progress panel, the save-folder
// dialog, and a sign-in made in the browser.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QUrl>
#include <QWebEnginePage>
#include <optional>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "app/filehelpers.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "articlepages.h"
#include "download/downloadsession.h"
#include "download/downloadlistmodel.h"
#include "download/gui/filedownloadwindow.h"
#include "shell/gui/programsetup.h"
#include "publishersite.h"
#include "search/analysislist.h"
#include "search/gui/analysisrunner.h"
#include "browser/gui/browserview.h"
#include "search/gui/savefolderdialog.h"
#include "search/gui/searchwindow.h"
#include "search/savefolderchoice.h"
#include "support/librarysession.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/testhome.h"
#include "support/testprogram.h"

namespace {

// Drives the search window through harvest and analysis on a local publisher site and checks the
// download items that come out. A test calls Open(), harvests one or all result pages into the
// analysis list, starts a run and answers its save-folder dialog; the run fetches reading pages
// and turns the PDF frames it finds into waiting downloads. Signals from the window feed the
// fixture's completed list, addAllEnded flag and runsFinished counter, which the helpers poll.
// Flags and counts therefore have to be reset or noted before the action that changes them.
constexpr int kWaitMs = 30000;

// What the test library's result pages list, with the reading page each
// harvested article gets as its key.
struct Article {
    QString doi;
    QString title;
    QString key;
};

// Open() is left to the tests and is not part of SetUp, because some need a setting stored before
// the search window exists and one needs no search window at all.
class AnalysisWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartLibrarySession(site));
        folder = testhome::MakeFolder(QStringLiteral("pdfs"));
    }
    // The search window goes first. The download window is then taken off the list of loaded
    // windows before it is deleted, so that a later lookup by name cannot return a dead pointer.
    void TearDown() override {
        delete window.data();
        if (QWidget* downloads = FindLoadedWindow(QStringLiteral("fFileDownload"))) {
            MarkWindowUnloaded(downloads);
            delete downloads;
        }
    }

    // The signals are connected before the start page is awaited, so its completion is recorded.
    // The window is the context object of each connection, which ends them when it is destroyed.
    void Open() {
        window = new SearchWindow(&TestDownloads());
        QObject::connect(FindControl<BrowserView>(window, "WebBrowser1"), &BrowserView::DocumentComplete, window,
                         [this](const QString& url, bool) { completed << url; });
        QObject::connect(window, &SearchWindow::AddAllFinished, window,
                         [this](AddAllEnd) { addAllEnded = true; });
        QObject::connect(window->Analysis(), &AnalysisRunner::RunFinished, window,
                         [this] { ++runsFinished; });
        window->SetAddAllTiming(AddAllTiming{30000, 50, 10});
        // Ten seconds for a fetch lie well below the 30 s of kWaitMs, so a hanging fetch ends
        // before the test stops waiting for it.
        window->Analysis()->SetFetchLimitMs(10000);
        ASSERT_TRUE(WaitForDocument(site.Url(QStringLiteral("/"))));
    }
    // The leading colons pick the free function of the same name, which this member would
    // otherwise hide.
    bool WaitForDocument(const QString& url) { return ::WaitForDocument(completed, url, kWaitMs); }
    bool Load(const QString& url) {
        // An earlier visit to the same address would satisfy the wait at once, so the record is
        // emptied before navigating.
        completed.clear();
        FindControl<BrowserView>(window, "WebBrowser1")->Navigate(url);
        return WaitForDocument(url);
    }
    // "加入全部到列表" from result page 1 over every page.
    void HarvestAllPages() {
        ASSERT_TRUE(Load(site.ResultPageUrl(1)));
        // Reset before the click; a flag left over from an earlier harvest would end the wait
        // immediately.
        addAllEnded = false;
        FindControl<QPushButton>(window, "Command4")->click();
        ASSERT_TRUE(WaitUntil([&] { return addAllEnded; }, 60000));
        ASSERT_GT(window->AnalysisList().Count(), 0);
    }
    void HarvestThisPage(int page) {
        ASSERT_TRUE(Load(site.ResultPageUrl(page)));
        // Growth is measured against the count before the click, so the helper also works on a
        // filled list. A page that adds no new article makes it fail.
        const int before = window->AnalysisList().Count();
        FindControl<QPushButton>(window, "Command9")->click();
        ASSERT_TRUE(WaitUntil([&] { return window->AnalysisList().Count() > before; }, kWaitMs));
    }

    // Answers the save-folder dialog a run shows: OK with the test's folder
    // and the naming mode, or cancel.
    bool AnswerSaveFolderDialog(bool useUrlFileName, bool cancel = false) {
        // The run shows its dialog without blocking the caller: the entry is triggered first and
        // the dialog is looked for afterwards. Returns false if none appears in time.
        SaveFolderDialog* dialog = nullptr;
        if (!WaitUntil(
                [&] { return (dialog = qobject_cast<SaveFolderDialog*>(QApplication::activeModalWidget())); },
                kWaitMs))
            return false;
        if (cancel) {
            FindControl<QPushButton>(dialog, "Command3")->click();
            return true;
        }
        // Folder and naming mode have to be set before OK is clicked. Option1 names files after
        // the PDF address, Option2 after the article title.
        FindControl<QComboBox>(dialog, "Combo1")->setEditText(folder);
        (useUrlFileName ? FindControl<QRadioButton>(dialog, "Option1") : FindControl<QRadioButton>(dialog, "Option2"))->setChecked(true);
        FindControl<QPushButton>(dialog, "Command2")->click();
        return true;
    }

    // Starts a run from its menu entry, answers the dialog, waits for its end.
    void Run(QAction* entry, bool useUrlFileName = false) {
        // Noted before the trigger, so that several runs in one test can be told apart.
        const int before = runsFinished;
        entry->trigger();
        ASSERT_TRUE(AnswerSaveFolderDialog(useUrlFileName));
        ASSERT_TRUE(WaitUntil([&] { return runsFinished > before; }, 60000));
    }

    // Lists the articles in row order, so an index into the result is also the row in the analysis
    // list.
    std::vector<Article> Harvested() const {
        std::vector<Article> articles;
        const AnalysisListModel& list = window->AnalysisList();
        for (int row = 0; row < list.Count(); ++row) {
            const QString key = list.Item(row).key;
            QString path = QUrl(key).path();
            // The DOI is cut out of the reading page's path. "/doi/pdf/" has 9 characters, so
            // "/doi/pdf/10.9999/qm.1.1" gives "10.9999/qm.1.1". Other paths lose 5 characters in
            // front and 4 at the end, as "/xxx/10.9999/qm.1.2.pdf" would give "10.9999/qm.1.2".
            QString doi = path.startsWith(QLatin1String("/doi/pdf/")) ? path.mid(9) : path.mid(5).chopped(4);
            articles.push_back({doi, list.Item(row).title, key});
        }
        return articles;
    }
    QString StatusOf(const QString& doi) const {
        for (const Article& article : Harvested())
            if (article.doi == doi)
                return window->AnalysisList().Item(window->AnalysisList().RowOfKey(article.key)).status;
        // An article no run has reached has an empty status, so a missing one needs a text of its
        // own to be told apart.
        return QStringLiteral("<not harvested>");
    }
    FileDownloadWindow* Downloads() const {
        return qobject_cast<FileDownloadWindow*>(FindLoadedWindow(QStringLiteral("fFileDownload")));
    }
    // The expected outcome for an article: without a frame it fails in any case, a members-only
    // one needs the sign-in, and the rest can be read by anyone.
    bool Readable(const QString& doi, bool signedIn) const {
        const auto variant = articlepages::VariantOf(doi);
        if (variant == articlepages::FrameVariant::NoFrame) return false;
        return signedIn || variant != articlepages::FrameVariant::MembersOnly;
    }
    // Download items store their folder with the separator at the end, while the dialog is given
    // the plain path.
    QString SaveFolderWithSeparator() const { return WithTrailingSeparator(folder); }

    PublisherSite site;
    // Turns null when the window destroys itself after closing, which the closing test waits for
    // and TearDown relies on.
    QPointer<SearchWindow> window;
    QStringList completed;
    bool addAllEnded = false;
    int runsFinished = 0;
    QString folder;
};

TEST_F(AnalysisWindowTest, AnalyseAllTurnsEveryArticleWithAFrameIntoAWaitingDownload) {
    Open();
    HarvestAllPages();
    // Harvesting alone does not load the download window; the run below does.
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("fFileDownload")));
    FindControl<QPushButton>(window, "Command2")->click();  // nothing selected: "分析全部"
    ASSERT_TRUE(AnswerSaveFolderDialog(false));
    ASSERT_TRUE(WaitUntil([&] { return runsFinished == 1; }, 60000));

    FileDownloadWindow* downloads = Downloads();
    ASSERT_NE(downloads, nullptr);
    EXPECT_TRUE(downloads->isVisible());
    EXPECT_FALSE(FindControl<QFrame>(window, "PicPanPrograss")->isVisible());
    EXPECT_FALSE(window->Analysis()->IsAnalysing());
    const DownloadListModel& list = TestDownloads().List();
    int readable = 0;
    for (const Article& article : Harvested()) {
        const bool expectItem = Readable(article.doi, false);
        EXPECT_EQ(StatusOf(article.doi), expectItem ? QStringLiteral("成功") : QStringLiteral("失败"))
            << article.doi.toStdString();
        // An unreadable article has no download item, so the lookup below applies to the others
        // alone.
        if (!expectItem) continue;
        ++readable;
        const QString pdf = articlepages::PdfUrl(site.BaseUrl(), article.doi);
        // The download list is searched by the PDF address, while the address of the reading page
        // is kept in the item's tag.
        const DownloadItem* item = list.Find(list.FindKey(pdf));
        ASSERT_NE(item, nullptr) << article.doi.toStdString();
        EXPECT_EQ(item->state, ItemState::Waiting);
        EXPECT_EQ(item->Name(), SanitizeFileName(article.title.trimmed()));
        EXPECT_EQ(item->Type(), QStringLiteral("pdf"));
        EXPECT_EQ(item->Folder(), SaveFolderWithSeparator());
        EXPECT_EQ(item->tag, article.key);
        EXPECT_TRUE(item->NotStarted());
    }
    // Each readable article was found above, so an equal count rules out duplicates and items for
    // unreadable ones.
    EXPECT_EQ(list.Count(), readable);
    // Guards against a harvest so small that the loop would check next to nothing.
    EXPECT_GE(readable, 15);
    EXPECT_EQ(StatusOf(articlepages::MembersOnlyDoi()), QStringLiteral("失败"));
    EXPECT_EQ(StatusOf(QStringLiteral("10.9999/qm.2.5")), QStringLiteral("失败"));  // no frame at all

    // Analysing again adds nothing and still reads "成功".
    Run(FindControl<QAction>(window, "menu全部加入"));
    // The PDF addresses are in the list already. The second run leaves the count alone and still
    // reports success.
    EXPECT_EQ(list.Count(), readable);
    EXPECT_EQ(StatusOf(QStringLiteral("10.9999/qm.1.1")), QStringLiteral("成功"));
}

TEST_F(AnalysisWindowTest, UrlNamingNamesItemsAfterThePdfAddress) {
    Open();
    HarvestThisPage(1);
    Run(FindControl<QAction>(window, "menu全部加入"), true);
    const DownloadListModel& list = TestDownloads().List();
    for (const Article& article : Harvested()) {
        const DownloadItem* item = list.Find(list.FindKey(articlepages::PdfUrl(site.BaseUrl(), article.doi)));
        // Holds for each harvested article, so result page 1 must list readable ones only.
        ASSERT_NE(item, nullptr) << article.doi.toStdString();
        // ".../pdfdirect/10.9999/qm.1.2.pdf?download=true&origin=search" gives "qm.1.2".
        EXPECT_EQ(item->Name(), article.doi.section(QLatin1Char('/'), -1));
    }
    EXPECT_TRUE(window->UseUrlFileName());
}

TEST_F(AnalysisWindowTest, MembersOnlyArticleSucceedsAfterSigningInThroughTheBrowser) {
    Open();
    HarvestThisPage(2);
    Run(FindControl<QAction>(window, "menu分析未分析项"));
    EXPECT_EQ(StatusOf(articlepages::MembersOnlyDoi()), QStringLiteral("失败"));
    // Taken after the first run, so the difference at the end is what the sign-in made possible.
    const int before = TestDownloads().List().Count();

    // The user signs in inside the search window's browser; nothing else.
    ASSERT_TRUE(Load(site.Url(QStringLiteral("/login"))));
    // The form posts back to the address it was loaded from. Without clearing, the completion of
    // the form page would pass for that of the sign-in.
    completed.clear();
    FindControl<BrowserView>(window, "WebBrowser1")->page()->runJavaScript(
        QStringLiteral("document.querySelector('[name=user]').value='reader';"
                       "document.querySelector('[name=password]').value='quillmere';"
                       "document.getElementById('signin').click();"));
    ASSERT_TRUE(WaitForDocument(site.Url(QStringLiteral("/login"))));

    // Repeats the failed articles. The members-only one now succeeds, the one without a frame
    // fails again, and so the list grows by exactly one.
    Run(FindControl<QAction>(window, "menu加入分析失败项"));
    EXPECT_EQ(StatusOf(articlepages::MembersOnlyDoi()), QStringLiteral("成功"));
    EXPECT_EQ(StatusOf(QStringLiteral("10.9999/qm.2.5")), QStringLiteral("失败"));
    const DownloadListModel& list = TestDownloads().List();
    EXPECT_EQ(list.Count(), before + 1);
    // FindKey answers 0 for an address that is not in the list.
    EXPECT_NE(list.FindKey(articlepages::PdfUrl(site.BaseUrl(), articlepages::MembersOnlyDoi())), 0u);
}

TEST_F(AnalysisWindowTest, StopMidRunLeavesUnreachedItemsUnchanged) {
    Open();
    HarvestThisPage(1);
    // The third article's reading page takes its time.
    const Article third = Harvested().at(2);
    // Set after the harvest and before the run. The 400 ms delay keeps the article in its "正在分析"
    // state long enough to be seen, and the frame in the answer still lets it succeed.
    site.Server().Route(QUrl(third.key).path(), [](const HttpRequest&) {
        HttpResponse response = HttpResponse::Text("<iframe id=\"pdfDocument\" src=\"/pdfdirect/slow.pdf\">");
        response.delayMs = 400;
        return response;
    });
    FindControl<QAction>(window, "menu全部加入")->trigger();
    ASSERT_TRUE(AnswerSaveFolderDialog(false));
    ASSERT_TRUE(WaitUntil([&] { return StatusOf(third.doi) == QStringLiteral("正在分析"); }, kWaitMs));
    EXPECT_TRUE(FindControl<QFrame>(window, "PicPanPrograss")->isVisible());
    EXPECT_EQ(FindControl<QLabel>(window, "Label11")->text(), QStringLiteral("正在分析,请稍候..."));
    EXPECT_TRUE(window->Analysis()->IsAnalysing());
    // Clicked while the third article is being fetched. The stop takes effect between articles:
    // the third is completed and the fourth is not begun.
    FindControl<QPushButton>(window, "Command5")->click();
    ASSERT_TRUE(WaitUntil([&] { return runsFinished == 1; }, kWaitMs));

    const std::vector<Article> articles = Harvested();
    EXPECT_EQ(StatusOf(articles[0].doi), QStringLiteral("成功"));
    EXPECT_EQ(StatusOf(articles[1].doi), QStringLiteral("成功"));
    EXPECT_EQ(StatusOf(third.doi), QStringLiteral("成功"));  // the item in hand was finished
    for (size_t i = 3; i < articles.size(); ++i) EXPECT_EQ(StatusOf(articles[i].doi), QString());
    EXPECT_FALSE(FindControl<QFrame>(window, "PicPanPrograss")->isVisible());
    EXPECT_FALSE(window->Analysis()->IsAnalysing());
}

TEST_F(AnalysisWindowTest, CancellingTheDialogAnalysesNothingButShowsTheLoadedDownloadWindow) {
    Open();
    HarvestThisPage(1);
    // Loading creates the window without showing it, so its visibility at the end is the work of
    // the cancelled run.
    QWidget* downloads = LoadWindow(QStringLiteral("fFileDownload"));
    ASSERT_NE(downloads, nullptr);
    EXPECT_FALSE(downloads->isVisible());
    FindControl<QAction>(window, "menu全部加入")->trigger();
    ASSERT_TRUE(AnswerSaveFolderDialog(false, true));
    // A cancelled dialog still reports the run as finished, so code waiting for the end is
    // released.
    ASSERT_TRUE(WaitUntil([&] { return runsFinished == 1; }, kWaitMs));
    for (const Article& article : Harvested()) EXPECT_EQ(StatusOf(article.doi), QString());
    EXPECT_TRUE(downloads->isVisible());
    EXPECT_EQ(TestDownloads().List().Count(), 0);
    EXPECT_FALSE(FindControl<QFrame>(window, "PicPanPrograss")->isVisible());
}

TEST_F(AnalysisWindowTest, FoldersChosenAtHarvestTimeNeedNoDialog) {
    // Written before Open(), and the assertion after it checks that the value has reached the
    // program's settings.
    Store().Write(SettingKeys::PromptSaveFolderOnHarvest, QStringLiteral("1"));
    Open();
    ASSERT_EQ(AppSettings().PromptSaveFolderOnHarvest, 1);
    ASSERT_TRUE(Load(site.ResultPageUrl(3)));
    // HarvestThisPage() cannot be used here: the dialog comes between the click and the first new
    // row, and it has to be answered for the harvest to go on.
    FindControl<QPushButton>(window, "Command9")->click();  // asks for the folder of the harvest
    ASSERT_TRUE(AnswerSaveFolderDialog(false));
    ASSERT_TRUE(WaitUntil([&] { return window->AnalysisList().Count() > 0; }, kWaitMs));
    const QString harvestFolder = SaveFolderWithSeparator();
    // The save folder changes after the harvest; the items keep theirs.
    AppSettings().SaveFolder = QStringLiteral("/elsewhere/");
    FindControl<QAction>(window, "menu全部加入")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return runsFinished == 1; }, 60000));
    // Nobody answers a dialog in this run, so one that had been shown would still be open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const DownloadListModel& list = TestDownloads().List();
    // Without this check an empty list would pass the loop below.
    ASSERT_GT(list.Count(), 0);
    for (int row = 0; row < list.Count(); ++row) EXPECT_EQ(list.At(row)->Folder(), harvestFolder);
}

TEST_F(AnalysisWindowTest, StartButtonAsksForAHarvestFirstAndOffersTheRunsForASelection) {
    Open();
    FindControl<QPushButton>(window, "Command2")->click();
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("请先检索，添加到列表！")});
    EXPECT_EQ(Prompts().messages.back().look, MessageLook::Information);
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command2")->isEnabled());
    EXPECT_EQ(runsFinished, 0);

    HarvestThisPage(1);
    QMenu* menu = FindControl<QMenu>(window, "menu加入");
    EXPECT_EQ(menu->objectName(), QStringLiteral("menu加入"));
    QStringList captions;
    // Joins object name and caption, so one comparison covers the order, the names and the visible
    // texts.
    for (QAction* action : menu->actions())
        captions << action->objectName() + QLatin1Char('=') + action->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("menu分析未分析项=分析未分析项"),
                                     QStringLiteral("menu加入分析失败项=分析失败项"),
                                     QStringLiteral("menu选中加入=分析选中项"),
                                     QStringLiteral("menu全部加入=分析全部")}));
    // Hidden from the menu bar.
    for (QAction* action : window->menuBar()->actions()) EXPECT_NE(action->menu(), menu);

    // Selects row 1 in full. With a selection the button opens the menu, whereas with none it
    // starts the run over everything.
    FindControl<QTreeView>(window, "ListView1")->selectionModel()->select(FindControl<QTreeView>(window, "ListView1")->model()->index(1, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    FindControl<QPushButton>(window, "Command2")->click();
    EXPECT_TRUE(menu->isVisible());
    // The button is disabled while its menu is open and comes back when the menu hides, even if no
    // entry was chosen.
    EXPECT_FALSE(FindControl<QPushButton>(window, "Command2")->isEnabled());
    menu->hide();
    EXPECT_TRUE(FindControl<QPushButton>(window, "Command2")->isEnabled());
    EXPECT_EQ(runsFinished, 0);

    Run(FindControl<QAction>(window, "menu选中加入"));
    const std::vector<Article> articles = Harvested();
    for (size_t i = 0; i < articles.size(); ++i)
        EXPECT_EQ(StatusOf(articles[i].doi), i == 1 ? QStringLiteral("成功") : QString());
}

TEST_F(AnalysisWindowTest, ProgressPanelCanBeDraggedWithinTheWindow) {
    Open();
    QFrame* panel = FindControl<QFrame>(window, "PicPanPrograss");
    panel->show();
    const QPoint start = panel->pos();
    // Points are local to the panel. The global position is worked out at each call because the
    // panel moves between them, and a move event names no button of its own but carries those held
    // down.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(panel->mapToGlobal(local)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(panel, &event);
    };
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    // Gripped at (10, 10) and moved to (30, 25), the panel shifts by the difference, 20 to the
    // right and 15 down.
    send(QEvent::MouseMove, {30, 25}, Qt::LeftButton);
    EXPECT_EQ(panel->pos(), start + QPoint(20, 15));
    // A mouse position beyond the window's width leaves the panel where it is.
    const QPoint before = panel->pos();
    // mapFromParent turns a point given in the parent's coordinates into a local one. Here x lies
    // 5 pixels beyond the right edge; the next move uses y = -3, above the top edge.
    send(QEvent::MouseMove, panel->mapFromParent(QPoint(window->width() + 5, 40)), Qt::LeftButton);
    EXPECT_EQ(panel->pos(), before);
    send(QEvent::MouseMove, panel->mapFromParent(QPoint(40, -3)), Qt::LeftButton);
    EXPECT_EQ(panel->pos(), before);
    // Without the left button held nothing moves.
    send(QEvent::MouseButtonRelease, {30, 25}, Qt::NoButton);
    // A drag still in progress would shift the panel by 40 both ways, from the grip at (10, 10) to
    // (50, 50).
    send(QEvent::MouseMove, {50, 50}, Qt::NoButton);
    EXPECT_EQ(panel->pos(), before);
}

TEST_F(AnalysisWindowTest, ClosingTheWindowDuringARunEndsIt) {
    Open();
    HarvestThisPage(1);
    // The first article's page answers after 300 ms, so the window is closed while that request is
    // still open.
    site.Server().Route(QUrl(Harvested().at(0).key).path(), [](const HttpRequest&) {
        HttpResponse response = HttpResponse::Text("<iframe id=\"pdfDocument\" src=\"/pdfdirect/slow.pdf\">");
        response.delayMs = 300;
        return response;
    });
    FindControl<QAction>(window, "menu全部加入")->trigger();
    ASSERT_TRUE(AnswerSaveFolderDialog(false));
    ASSERT_TRUE(
        WaitUntil([&] { return window->AnalysisList().Item(0).status == QStringLiteral("正在分析"); }));
    window->close();
    EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }, kWaitMs));
    // The 500 ms exceed the 300 ms delay, so the late answer falls within this wait.
    WaitUntil([] { return false; }, 500);  // nothing of the run is left to call back
}

TEST_F(AnalysisWindowTest, ShowDownloadWindowActsOnlyOnALoadedWindow) {
    // With no window loaded the call does nothing; in particular it does not load one.
    ShowDownloadWindow(false);
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("fFileDownload")));
    QWidget* downloads = LoadWindow(QStringLiteral("fFileDownload"));
    ASSERT_NE(downloads, nullptr);
    ShowDownloadWindow(false);
    EXPECT_TRUE(downloads->isVisible());
    downloads->showMinimized();
    // The argument decides about a minimised window: false leaves it minimised, true restores it.
    ShowDownloadWindow(false);
    EXPECT_TRUE(downloads->isMinimized());
    ShowDownloadWindow(true);
    EXPECT_FALSE(downloads->isMinimized());
}

}  // namespace
