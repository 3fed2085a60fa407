// The whole road, with the real browser engine (offscreen) on the local test
// library: the cover, the search window, "加入全部到列表", "分析全部", the
// download window, "开始下载" in method 1, and in method 2 with three and with
// six connections, and the files in the chosen folder.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <map>
#include <set>

#include "app/appinfo.h"
#include "app/filehelpers.h"
#include "shell/gui/coverwindow.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "articlepages.h"
#include "download/downloadsession.h"
#include "download/completefile.h"
#include "app/filenaming.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/indicatorlamp.h"
#include "download/gui/statuspanelbar.h"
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
#include "support/transfersupport.h"

using namespace transfertest;

namespace {

// Longest time in milliseconds for one wait on pages, dialogs or downloads. It limits a single
// wait, not a test: a test goes through many of them, so its total time may be longer.
constexpr int kWaitMs = 60000;

// The helpers build on one another: OpenFromTheCover sets search and connects the signals,
// SearchAndAddAll fills the analysis list, AnalyseAll turns that list into downloads, and
// CheckTheFolder compares the outcome with names worked out from the same analysis list. They
// return void because the ASSERT macros need that, so results travel through the members.
class RoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartLibrarySession(site));
    }
    void TearDown() override {
        // The download and search windows are looked up by name, and either may be absent when a
        // test stopped early or closed it, hence the null test. The download window goes first,
        // then the search window, and the cover last.
        for (const char* name : {"fFileDownload", "fWebSearch"}) {
            if (QWidget* window = FindLoadedWindow(QString::fromLatin1(name))) {
                MarkWindowUnloaded(window);
                delete window;
            }
        }
        // A cover that is already gone leaves null in the QPointer, and deleting null does
        // nothing.
        delete cover.data();
    }

    // The cover's "资料检索下载" opens the search window on the library's home page.
    void OpenFromTheCover() {
        cover = new CoverWindow;
        cover->Start();
        // A click on a disabled button has no effect, so the test waits for the button before it
        // presses it.
        ASSERT_TRUE(WaitUntil([&] { return FindControl<QPushButton>(cover, "Command1")->isEnabled(); }, 5000));
        FindControl<QPushButton>(cover, "Command1")->click();
        search = qobject_cast<SearchWindow*>(FindLoadedWindow(QStringLiteral("fWebSearch")));
        ASSERT_NE(search, nullptr);
        EXPECT_TRUE(search->isVisible());
        EXPECT_FALSE(cover->isVisible());
        // Just the path is kept, without host and query, so the waits can compare with "/" or
        // "/page/1". With search as the context object, the connection ends when that window is
        // destroyed.
        QObject::connect(FindControl<BrowserView>(search, "WebBrowser1"), &BrowserView::DocumentComplete, search,
                         [this](const QString& url, bool) { completed << QUrl(url).path(); });
        QObject::connect(search, &SearchWindow::AddAllFinished, search,
                         [this](AddAllEnd) { addAllEnded = true; });
        // This is a counter and not a flag because a test analyses twice; AnalyseAll waits for the
        // number to rise above the value it saw before its click.
        QObject::connect(search->Analysis(), &AnalysisRunner::RunFinished, search,
                         [this] { ++runsFinished; });
        search->SetAddAllTiming(AddAllTiming{30000, 50, 10});
        search->Analysis()->SetFetchLimitMs(10000);
        ASSERT_TRUE(WaitUntil([&] { return completed.contains(QStringLiteral("/")); }, kWaitMs));
    }

    // A search on the library, then every result page into the analysis list.
    void SearchAndAddAll() {
        // Paths from earlier loads are dropped first; otherwise an old "/page/1" would end the
        // wait below before the new results are there.
        completed.clear();
        FindControl<BrowserView>(search, "WebBrowser1")->Navigate(site.Url(QStringLiteral("/search?query=protein")));
        // The address asked for is /search, but the result page reports its completion as /page/1,
        // so that is the path to wait for.
        ASSERT_TRUE(WaitUntil([&] { return completed.contains(QStringLiteral("/page/1")); }, kWaitMs));
        // The flag is cleared before the click, so that the wait can end only by a signal that
        // comes after this point.
        addAllEnded = false;
        FindControl<QPushButton>(search, "Command4")->click();
        ASSERT_TRUE(WaitUntil([&] { return addAllEnded; }, kWaitMs));
        ASSERT_GT(search->AnalysisList().Count(), 0);
    }

    // "分析全部" (nothing selected), answering the save-folder dialog.
    void AnalyseAll(const QString& folder, bool useUrlFileName) {
        // Taken before the click, so a finish that follows quickly still counts. In a second call
        // before is 1 and the wait ends at 2.
        const int before = runsFinished;
        FindControl<QPushButton>(search, "Command2")->click();
        SaveFolderDialog* dialog = nullptr;
        // The click has to return while the dialog is still open, since the test itself answers it
        // afterwards. The condition also stores the dialog; the cast gives null for no modal
        // window or one of another class, and the wait goes on.
        ASSERT_TRUE(WaitUntil(
            [&] { return (dialog = qobject_cast<SaveFolderDialog*>(QApplication::activeModalWidget())); },
            kWaitMs));
        // Folder and naming mode must both be set before Command2 is pressed. Option1 stands for
        // names from the address and Option2 for names from the title, the same meaning that
        // useUrlFileName has in ExpectedNames.
        FindControl<QComboBox>(dialog, "Combo1")->setEditText(folder);
        (useUrlFileName ? FindControl<QRadioButton>(dialog, "Option1") : FindControl<QRadioButton>(dialog, "Option2"))->setChecked(true);
        FindControl<QPushButton>(dialog, "Command2")->click();
        ASSERT_TRUE(WaitUntil([&] { return runsFinished > before; }, kWaitMs));
    }

    // Gives null when no such window is loaded or it has another class, so the tests assert on the
    // result before they use it.
    FileDownloadWindow* Downloads() const {
        return qobject_cast<FileDownloadWindow*>(FindLoadedWindow(QStringLiteral("fFileDownload")));
    }

    // "开始下载" in method 1, with the ticks shortened, until the list is done.
    void DownloadAllInMethodOne(FileDownloadWindow* downloads) {
        // Command26 is pressed only if the label shows another method, and the label is then read
        // again. The helper therefore works from either method, as a newly opened window may start
        // in one or the other.
        if (FindControl<QLabel>(downloads, "Label7")->text() != QStringLiteral("下载方式：1")) FindControl<QPushButton>(downloads, "Command26")->click();
        ASSERT_EQ(FindControl<QLabel>(downloads, "Label7")->text(), QStringLiteral("下载方式：1"));
        // The timers are looked up on the download session and not on the window. They are
        // shortened before Command4 starts the downloads, so the run uses the short ticks from its
        // beginning.
        FindControl<QTimer>(&TestDownloads(), "Timer_Down")->setInterval(20);
        FindControl<QTimer>(&TestDownloads(), "Timer1")->setInterval(20);
        TestDownloads().SetSingleTransferLimits({5000, 5000});
        FindControl<QPushButton>(downloads, "Command4")->click();
        // A finished list does not by itself mean that the session is at rest. The timer must also
        // have stopped and the lamp be hidden before CheckTheFolder reads the status bar and the
        // folder.
        ASSERT_TRUE(WaitUntil([&] { return TestDownloads().List().IsListFinished(); }, kWaitMs));
        ASSERT_TRUE(WaitUntil([&] { return !FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive(); }, kWaitMs));
        ASSERT_TRUE(WaitUntil([&] { return FindControl<IndicatorLamp>(downloads, "Shape1")->isHidden(); }, kWaitMs));
    }

    // "开始下载" in method 2 with the given number of connections, ticks
    // shortened, until the list is done.
    void DownloadAllInMethodTwo(FileDownloadWindow* downloads, int connections) {
        if (FindControl<QLabel>(downloads, "Label7")->text() != QStringLiteral("下载方式：2")) FindControl<QPushButton>(downloads, "Command26")->click();
        ASSERT_EQ(FindControl<QLabel>(downloads, "Label7")->text(), QStringLiteral("下载方式：2"));
        // findText returns -1 for a number that is not on offer, and index -1 clears the
        // selection. The assertion after it then stops the run before it starts with a wrong
        // number of connections.
        FindControl<QComboBox>(downloads, "Combo1")->setCurrentIndex(FindControl<QComboBox>(downloads, "Combo1")->findText(QString::number(connections)));
        ASSERT_EQ(TestDownloads().Options().connectionCount, connections);
        FindControl<QTimer>(&TestDownloads(), "Timer_Down")->setInterval(20);
        FindControl<QTimer>(&TestDownloads(), "Timer1")->setInterval(20);
        FindControl<QPushButton>(downloads, "Command4")->click();
        ASSERT_TRUE(WaitUntil([&] { return TestDownloads().List().IsListFinished(); }, kWaitMs));
        ASSERT_TRUE(WaitUntil([&] { return !FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive(); }, kWaitMs));
        ASSERT_TRUE(WaitUntil([&] { return FindControl<IndicatorLamp>(downloads, "Shape1")->isHidden(); }, kWaitMs));
    }

    // Every article that was analysed into a download item, with the name its
    // file gets in the chosen naming mode.
    std::map<QString, QString> ExpectedNames(bool useUrlFileName) const {
        // The DOI is the key, so an article that stands in the analysis list twice is expected
        // once. CheckTheFolder relies on this when it compares the number of names with the number
        // of download items.
        std::map<QString, QString> names;  // doi -> base name
        const AnalysisListModel& list = search->AnalysisList();
        for (int row = 0; row < list.Count(); ++row) {
            const AnalysisItem& item = list.Item(row);
            const QString path = QUrl(item.key).path();
            // A key under /doi/pdf/ loses those nine characters, so "/doi/pdf/10.1/a" gives
            // "10.1/a". Other paths lose five characters in front and four behind, and must be at
            // least nine long for that.
            const QString doi =
                path.startsWith(QLatin1String("/doi/pdf/")) ? path.mid(9) : path.mid(5).chopped(4);
            // Articles without a PDF address and those for members only are left out, as they must
            // not appear in the download list; the count check in CheckTheFolder would fail if
            // they did.
            const QString pdf = articlepages::PdfUrl(site.BaseUrl(), doi);
            if (pdf.isEmpty() || articlepages::VariantOf(doi) == articlepages::FrameVariant::MembersOnly)
                continue;
            // Both naming modes go through SanitizeFileName, so a title with characters unfit for
            // a file name is expected in its cleaned form.
            names[doi] = SanitizeFileName(useUrlFileName ? FileNameFromUrl(pdf, true) : item.title.trimmed());
        }
        return names;
    }

    // What the save folder must hold, and the summary the list must show.
    // renamed: articles whose file got another name than the usual one
    // (doi -> base name).
    void CheckTheFolder(FileDownloadWindow* downloads, const QString& folder, bool useUrlFileName,
                        int method = 1, const std::map<QString, QString>& renamed = {}) {
        // Names in renamed replace the computed ones, or add to them, before anything is compared.
        std::map<QString, QString> names = ExpectedNames(useUrlFileName);
        for (const auto& [doi, name] : renamed) names[doi] = name;
        // With too few names the loop below would pass while checking next to nothing.
        ASSERT_GE(names.size(), 10u);
        QMap<QString, QByteArray> expected;
        int done = 0;
        int failed = 0;
        std::set<articlepages::DownloadBehaviour> met;
        const DownloadListModel& list = TestDownloads().List();
        for (const auto& [doi, name] : names) {
            met.insert(articlepages::DownloadOf(doi));
            // The PDF address is not the item's key itself; FindKey translates it first.
            const DownloadItem* item = list.Find(list.FindKey(articlepages::PdfUrl(site.BaseUrl(), doi)));
            ASSERT_NE(item, nullptr) << doi.toStdString();
            EXPECT_EQ(item->Name(), name) << doi.toStdString();
            switch (articlepages::DownloadOf(doi)) {
                case articlepages::DownloadBehaviour::Pdf:
                    ++done;
                    EXPECT_EQ(item->state, ItemState::Done) << doi.toStdString();
                    EXPECT_EQ(item->Type(), QStringLiteral("pdf"));
                    EXPECT_EQ(item->Text(DownloadColumn::Percent), QStringLiteral("100%"));
                    // The expected bytes contain the article's DOI, so content that ended up in
                    // another article's file is noticed. This is the one case that expects a file
                    // in the folder.
                    expected.insert(
                        name + QStringLiteral(".pdf"),
                        articlepages::MakePdf(QStringLiteral("Quillmere test library - doi:") + doi));
                    break;
                case articlepages::DownloadBehaviour::WebPage:
                    // Declared a PDF; the bytes say web page: no download,
                    // but the page rules still see the page it was.
                    ++failed;
                    EXPECT_EQ(item->state, ItemState::Failed) << doi.toStdString();
                    EXPECT_EQ(item->Type(), QStringLiteral("htm"));
                    EXPECT_EQ(item->reason, CompleteFileReason(CompleteFileVerdict::NotAPdf));
                    break;
                // A skipped large file counts as done in the summary, yet nothing is added to
                // expected, so no file may be left for it.
                case articlepages::DownloadBehaviour::TooLarge:
                    ++done;
                    EXPECT_EQ(item->state, ItemState::Done) << doi.toStdString();
                    EXPECT_EQ(item->Text(DownloadColumn::Percent), QStringLiteral("大文件，跳过"));
                    break;
                case articlepages::DownloadBehaviour::Missing:
                    ++failed;
                    EXPECT_EQ(item->state, ItemState::Failed) << doi.toStdString();
                    // Method 2 writes no text for a failed read.
                    EXPECT_EQ(item->Text(DownloadColumn::Size),
                              method == 1 ? QStringLiteral("下载失败") : QString());
                    break;
            }
        }
        const QMap<QString, QByteArray> listing = Listing(folder);
        // The maps must be equal, so a leftover partial file or placeholder fails the test just as
        // a missing PDF does. The comparison is wrapped in EXPECT_TRUE to print the short
        // descriptions and not the raw file contents.
        EXPECT_TRUE(listing == expected) << "folder holds " << Describe(listing).toStdString()
                                         << "\nexpected " << Describe(expected).toStdString();
        // Nothing may be running or waiting any more. For 12 items of which 3 failed, the text
        // ends in 0, 0, 9 and 3 after the total of 12.
        EXPECT_EQ(FindControl<StatusPanelBar>(downloads, "StatusBar1")->PanelText(4),
                  QStringLiteral("总数:%1 正在下载:0 等待:0 已完成:%2 失败:%3")
                      .arg(list.Count())
                      .arg(done)
                      .arg(failed));
        EXPECT_EQ(list.Count(), int(names.size()));
        // Only the first five characters are compared, which is the label with its colon; what
        // follows it is left open.
        EXPECT_EQ(FindControl<StatusPanelBar>(downloads, "StatusBar1")->PanelText(2).left(5), QStringLiteral("完成下载:"));
        // The road must have met every kind of outcome the library serves.
        EXPECT_EQ(met.size(), 4u) << "PDF, web page, too large and missing";
    }

    PublisherSite site;
    // QPointer turns null when Qt deletes the window, so TearDown can delete the cover without
    // knowing whether it still exists.
    QPointer<CoverWindow> cover;
    QPointer<SearchWindow> search;
    QStringList completed;
    bool addAllEnded = false;
    int runsFinished = 0;
};

// One search serves both runs: the analysis list stays filled and is analysed again into another
// folder, with the other naming mode.
TEST_F(RoadTest, FromTheCoverToThePdfsOnDiskNamedByTitleThenByAddress) {
    OpenFromTheCover();
    SearchAndAddAll();

    // By title.
    const QString byTitle = testhome::MakeFolder(QStringLiteral("by title"));
    AnalyseAll(byTitle, false);
    QPointer<FileDownloadWindow> downloads = Downloads();
    ASSERT_NE(downloads, nullptr);
    EXPECT_TRUE(downloads->isVisible());
    DownloadAllInMethodOne(downloads);
    CheckTheFolder(downloads, byTitle, false);

    // By address: a new download list, a new folder.
    ASSERT_TRUE(downloads->close());
    // Closing a window may delete it only later, from the event loop. The wait makes sure that
    // Downloads() below cannot hand back the old window.
    ASSERT_TRUE(WaitUntil([&] { return downloads.isNull(); }, kWaitMs));
    const QString byAddress = testhome::MakeFolder(QStringLiteral("by address"));
    AnalyseAll(byAddress, true);
    downloads = Downloads();
    ASSERT_NE(downloads, nullptr);
    EXPECT_TRUE(downloads->isVisible());
    DownloadAllInMethodOne(downloads);
    CheckTheFolder(downloads, byAddress, true);
    // The first folder is as the first run left it.
    EXPECT_EQ(Listing(byTitle).size(), Listing(byAddress).size());
}

// Method 2 with three and with six connections. In the run by title two
// articles of the same title start together under "重命名": the second gets
// a numbered name, because the first one's placeholder holds the name.
class RoadTestMethodTwo : public RoadTest, public ::testing::WithParamInterface<int> {};

TEST_P(RoadTestMethodTwo, FromTheCoverToThePdfsOnDiskWithParallelTransfers) {
    const int connections = GetParam();
    OpenFromTheCover();
    SearchAndAddAll();

    const QString byTitle = testhome::MakeFolder(QStringLiteral("by title"));
    AnalyseAll(byTitle, false);
    QPointer<FileDownloadWindow> downloads = Downloads();
    ASSERT_NE(downloads, nullptr);
    EXPECT_TRUE(downloads->isVisible());
    // The numbered name checked below depends on this choice, so the test confirms that it is the
    // preset one.
    ASSERT_TRUE(FindControl<QRadioButton>(downloads, "Option3")->isChecked());  // 重命名

    // The first two PDFs of the list, both among the first items started
    // together, get the same title.
    DownloadListModel& list = TestDownloads().List();
    // Ids are kept and not item pointers, and the items are looked up again at each use.
    std::vector<std::pair<DownloadItemId, QString>> pdfs;  // item, doi
    // Only as many rows as there are connections are searched, rows 0 to 2 with three of them,
    // because later items need not start together with the first.
    for (int row = 0; row < connections && pdfs.size() < 2; ++row) {
        const DownloadItem* item = list.At(row);
        const QString doi = QUrl(item->key).path().mid(QStringLiteral("/pdfdirect/").size()).chopped(4);
        if (articlepages::DownloadOf(doi) == articlepages::DownloadBehaviour::Pdf)
            pdfs.emplace_back(item->id, doi);
    }
    ASSERT_EQ(pdfs.size(), 2u) << "two PDFs among the first " << connections << " items";
    // The title is shared before the start, so both transfers ask for the same file name.
    const QString sharedName = list.Find(pdfs[0].first)->Name();
    list.SetText(pdfs[1].first, DownloadColumn::Name, sharedName);
    bool together = false;
    // Both states are checked at each change of the list, because after the run they would show
    // just the end result. Once set, together stays true.
    QObject::connect(&list, &QAbstractItemModel::dataChanged, downloads, [&] {
        const DownloadItem* first = list.Find(pdfs[0].first);
        const DownloadItem* second = list.Find(pdfs[1].first);
        if (first && second && first->state == ItemState::Downloading &&
            second->state == ItemState::Downloading)
            together = true;
    });

    DownloadAllInMethodTwo(downloads, connections);
    EXPECT_TRUE(together);
    EXPECT_EQ(list.Find(pdfs[0].first)->Name(), sharedName);
    const QString numbered = list.Find(pdfs[1].first)->Name();
    EXPECT_NE(numbered, sharedName);
    EXPECT_TRUE(numbered.startsWith(sharedName)) << numbered.toStdString();
    // ExpectedNames would still give the second article its own title, so the numbered name is
    // passed in for its DOI.
    CheckTheFolder(downloads, byTitle, false, 2, {{pdfs[1].second, numbered}});

    // By address: a new download list, a new folder.
    ASSERT_TRUE(downloads->close());
    ASSERT_TRUE(WaitUntil([&] { return downloads.isNull(); }, kWaitMs));
    const QString byAddress = testhome::MakeFolder(QStringLiteral("by address"));
    AnalyseAll(byAddress, true);
    downloads = Downloads();
    ASSERT_NE(downloads, nullptr);
    DownloadAllInMethodTwo(downloads, connections);
    CheckTheFolder(downloads, byAddress, true, 2);
}

// The number in front of the suffix gives the two runs distinct names, 3Connections and
// 6Connections.
INSTANTIATE_TEST_SUITE_P(Connections, RoadTestMethodTwo, ::testing::Values(3, 6),
                         [](const auto& info) { return std::to_string(info.param) + "Connections"; });

}  // namespace
