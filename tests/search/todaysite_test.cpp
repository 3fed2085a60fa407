// Today's library in the search window, with the real browser engine
// (offscreen): every page harvested through the pagination button, every
// article analysed through what its reading page names; the bot check that
// only the user's browser can pass, and the identity that lets the program's
// own requests in afterwards.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

#include "app/appsettings.h"
#include "app/gui/windowhub.h"
#include "articlepages.h"
#include "download/downloadsession.h"
#include "download/downloadlistmodel.h"
#include "download/gui/filedownloadwindow.h"
#include "download/redownload.h"
#include "platform/clock.h"
#include "platform/hostaccess.h"
#include "platform/programidentity.h"
#include "platform/programnetwork.h"
#include "shell/gui/programsetup.h"
#include "publishersite.h"
#include "search/analysislist.h"
#include "search/gui/analysisrunner.h"
#include "browser/gui/browserview.h"
#include "search/gui/savefolderdialog.h"
#include "search/gui/searchwindow.h"
#include "support/librarysession.h"
#include "support/findcontrol.h"
#include "support/testhome.h"
#include "support/testprogram.h"

namespace {

constexpr int kWaitMs = 30000;

class TodaySiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartLibrarySession(site));
        folder = testhome::MakeFolder(QStringLiteral("pdfs"));
        window = new SearchWindow(&TestDownloads());
        QObject::connect(FindControl<BrowserView>(window, "WebBrowser1"), &BrowserView::DocumentComplete, window,
                         [this](const QString& url, bool) {
                             completed << url;
                             // A bot check's page completes under the address of the page it guards.
                             if (!FindControl<BrowserView>(window, "WebBrowser1")->title().startsWith(QLatin1String("Just a moment")))
                                 shown << url;
                         });
        QObject::connect(window, &SearchWindow::AddAllFinished, window,
                         [this](AddAllEnd end) { addAllEnd = end; });
        QObject::connect(window->Analysis(), &AnalysisRunner::RunFinished, window,
                         [this] { ++runsFinished; });
        window->SetAddAllTiming(AddAllTiming{30000, 50, 10});
        window->Analysis()->SetFetchLimitMs(10000);
        window->Analysis()->SetBrowserLoadLimitMs(20000);
        window->Analysis()->SetHostAccess(&access);
        ASSERT_TRUE(WaitForDocument(completed, site.Url(QStringLiteral("/")), kWaitMs));
    }
    void TearDown() override {
        delete window.data();
        if (QWidget* downloads = FindLoadedWindow(QStringLiteral("fFileDownload"))) {
            MarkWindowUnloaded(downloads);
            delete downloads;
        }
    }

    QString Url(const QString& path) const { return site.Url(path); }
    // Loads a page and waits until the browser shows it (past a bot check's
    // page, whose script passes by itself).
    bool Show(const QString& url) {
        shown.clear();
        FindControl<BrowserView>(window, "WebBrowser1")->Navigate(url);
        return WaitForDocument(shown, url, kWaitMs);
    }
    void HarvestAll() {
        addAllEnd.reset();
        FindControl<QPushButton>(window, "Command4")->click();
        ASSERT_TRUE(WaitUntil([&] { return addAllEnd.has_value(); }, 60000));
    }
    void Analyse(QAction* entry) {
        const int before = runsFinished;
        entry->trigger();
        SaveFolderDialog* dialog = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] { return (dialog = qobject_cast<SaveFolderDialog*>(QApplication::activeModalWidget())); },
            kWaitMs));
        FindControl<QComboBox>(dialog, "Combo1")->setEditText(folder);
        FindControl<QPushButton>(dialog, "Command2")->click();
        ASSERT_TRUE(WaitUntil([&] { return runsFinished > before; }, 120000));
    }
    QStringList Keys() const {
        QStringList keys;
        for (int row = 0; row < window->AnalysisList().Count(); ++row)
            keys << window->AnalysisList().Item(row).key;
        return keys;
    }
    QStringList Statuses() const {
        QStringList statuses;
        for (int row = 0; row < window->AnalysisList().Count(); ++row)
            statuses << window->AnalysisList().Item(row).status;
        return statuses;
    }
    QStringList ExpectedKeys(const QString& prefix) const {
        QStringList keys;
        for (const auto& article : TodaySite::Articles())
            keys << Url(TodaySite::ArticleKeyPath(prefix, article.doi));
        return keys;
    }
    const DownloadListModel* Downloads() const {
        auto* downloads =
            qobject_cast<FileDownloadWindow*>(FindLoadedWindow(QStringLiteral("fFileDownload")));
        return downloads ? &TestDownloads().List() : nullptr;
    }
    // Every article of the list is a waiting download of the PDF its reading page names.
    void ExpectEveryPdfListed(const QString& prefix) {
        const DownloadListModel* downloads = Downloads();
        ASSERT_NE(downloads, nullptr);
        EXPECT_EQ(downloads->Count(), window->AnalysisList().Count());
        for (const auto& article : TodaySite::Articles()) {
            if (!window->AnalysisList().ContainsKey(Url(TodaySite::ArticleKeyPath(prefix, article.doi))))
                continue;
            const DownloadItem* item =
                downloads->Find(downloads->FindKey(TodaySite::PdfUrl(site.BaseUrl(), prefix, article.doi)));
            ASSERT_NE(item, nullptr) << article.doi.toStdString();
            EXPECT_EQ(item->tag, Url(TodaySite::ArticleKeyPath(prefix, article.doi)));
        }
    }
    // The program's download session, on the test's host record, viewed by
    // the download window (loaded when it is not), whose options it takes.
    DownloadSession& Downloading() {
        LoadDownloadWindow();
        DownloadSession& session = TestDownloads();
        session.SetHostAccess(&access);
        return session;
    }
    // Downloads in the given method until every item is in a final state.
    void DownloadAll(int method) {
        SetDownloadMethod(method);
        DownloadSession& session = Downloading();
        session.Start();
        ASSERT_TRUE(
            WaitUntil([&] { return !session.IsSchedulerOn() && !session.TransfersRunning(); }, 120000))
            << session.List().StatusSummary().toStdString();
    }
    const DownloadItem* DownloadOf(const QString& prefix, const QString& doi) {
        const DownloadListModel& list = Downloading().List();
        return list.Find(list.FindKey(TodaySite::PdfUrl(site.BaseUrl(), prefix, doi)));
    }
    static QByteArray PdfOf(const QString& doi) {
        return articlepages::MakePdf(QStringLiteral("Quillmere test library - doi:") + doi);
    }
    // Every entry of the save folder, hidden ones included.
    QStringList SavedFiles() const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QVector<TodaySite::Visit> VisitsUnder(const QString& path) {
        QVector<TodaySite::Visit> visits;
        for (const auto& visit : site.Today().Visits())
            if (visit.path.startsWith(path)) visits << visit;
        return visits;
    }
    QVector<TodaySite::Visit> ReadingPageVisits(const QString& prefix) {
        QVector<TodaySite::Visit> visits;
        for (const auto& visit : site.Today().Visits())
            if (visit.path.startsWith(prefix + QStringLiteral("doi/pdf/"))) visits << visit;
        return visits;
    }
    int Status(QNetworkAccessManager& network, const QString& url, const QByteArray& userAgent) {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("User-Agent", userAgent);
        QNetworkReply* reply = network.get(request);
        WaitUntil([&] { return reply->isFinished(); }, kWaitMs);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    PublisherSite site;
    HostAccess access{SystemClock()};
    QPointer<SearchWindow> window;
    QStringList completed;
    QStringList shown;  // completed documents that were not a bot check's page
    std::optional<AddAllEnd> addAllEnd;
    int runsFinished = 0;
    QString folder;
};

TEST_F(TodaySiteTest, EveryPageHarvestedAndEveryArticleAnalysedThroughItsReadingPage) {
    ASSERT_TRUE(Show(Url(TodaySite::ResultPagePath("/today/", 1))));
    HarvestAll();
    EXPECT_EQ(*addAllEnd, AddAllEnd::NoNextPage);
    EXPECT_TRUE(SameAddress(FindControl<BrowserView>(window, "WebBrowser1")->Address(), Url(TodaySite::ResultPagePath("/today/", 3))));
    // Every article once, in the order of the pages; the one without full text is not listed.
    EXPECT_EQ(Keys(), ExpectedKeys("/today/"));
    EXPECT_EQ(window->AnalysisList().Item(0).title, TodaySite::Articles()[0].title);
    EXPECT_EQ(window->AnalysisList().Item(0).tag, Url(TodaySite::ResultPagePath("/today/", 1)));
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QString::number(TodaySite::Articles().size()));

    Analyse(FindControl<QAction>(window, "menu全部加入"));
    EXPECT_EQ(Statuses(), QStringList(Keys().size(), QStringLiteral("成功")));
    ExpectEveryPdfListed("/today/");
}

TEST_F(TodaySiteTest, OpenAccessFilterAndPageLimitWorkOnTodaysPages) {
    ASSERT_TRUE(Show(Url(TodaySite::ResultPagePath("/today/", 1))));
    FindControl<QCheckBox>(window, "Check3")->setChecked(true);
    FindControl<QCheckBox>(window, "Check1")->setChecked(true);
    FindControl<QLineEdit>(window, "Text1")->setText(QStringLiteral("2"));
    HarvestAll();
    EXPECT_EQ(*addAllEnd, AddAllEnd::PageLimitReached);
    // Page 2 was reached and left on screen, not harvested.
    EXPECT_TRUE(SameAddress(FindControl<BrowserView>(window, "WebBrowser1")->Address(), Url(TodaySite::ResultPagePath("/today/", 2))));
    QStringList expected;
    for (const auto& article : TodaySite::ResultPage(1))
        if (!article.openAccessMark.isEmpty())
            expected << Url(TodaySite::ArticleKeyPath("/today/", article.doi));
    EXPECT_EQ(Keys(), expected);
    EXPECT_EQ(expected.size(), 6);
}

TEST_F(TodaySiteTest, BotCheckPassedOnceInTheBrowserLetsTheAnalysisIn) {
    const QString prefix = QStringLiteral("/gated/");
    const auto articles = TodaySite::Articles();
    for (int i = 0; i < 5; ++i)
        window->AnalysisList().AddHarvested(articles[i].title,
                                       Url(TodaySite::ArticleKeyPath(prefix, articles[i].doi)),
                                       Url(TodaySite::ResultPagePath(prefix, 1)), "pdf", "", "");

    // Before the user passed the check: its reason, and no download.
    Analyse(FindControl<QAction>(window, "menu全部加入"));
    EXPECT_EQ(Statuses(), QStringList(5, QStringLiteral("失败：需人机验证")));
    const DownloadListModel* downloads = Downloads();
    EXPECT_TRUE(!downloads || downloads->Count() == 0);
    EXPECT_EQ(ReadingPageVisits(prefix).size(), 1);

    // The user opens the site in the search window; the page's own script
    // passes the check and the results appear.
    ASSERT_TRUE(Show(Url(TodaySite::ResultPagePath(prefix, 1))));
    EXPECT_TRUE(FindControl<BrowserView>(window, "WebBrowser1")->title().startsWith(QLatin1String("Search results")));
    HarvestAll();
    EXPECT_EQ(Keys().size(), articles.size());

    site.Today().ClearVisits();
    Analyse(FindControl<QAction>(window, "menu全部加入"));
    EXPECT_EQ(Statuses(), QStringList(articles.size(), QStringLiteral("成功")));
    ExpectEveryPdfListed(prefix);
    // Our own requests, with the browser's identity, not the browser's.
    const QByteArray userAgent = CurrentProgramIdentity().userAgent;
    EXPECT_TRUE(userAgent.contains("QtWebEngine"));
    const auto visits = ReadingPageVisits(prefix);
    EXPECT_EQ(visits.size(), articles.size());
    for (const auto& visit : visits) {
        EXPECT_EQ(visit.status, 200);
        EXPECT_FALSE(visit.navigation);
        EXPECT_EQ(visit.userAgent, userAgent);
    }

    // The same cookies under another name are sent back to the check.
    QNetworkAccessManager network;
    UseProgramCookies(&network);
    const QString page = Url(TodaySite::ArticleKeyPath(prefix, articles[0].doi));
    EXPECT_EQ(Status(network, page, userAgent), 200);
    EXPECT_EQ(Status(network, page, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Firefox/120.0"), 403);
}

TEST_F(TodaySiteTest, CheckThatOnlyABrowserPassesIsReadThroughAHiddenPage) {
    const QString prefix = QStringLiteral("/strict/");
    ASSERT_TRUE(Show(Url(TodaySite::ResultPagePath(prefix, 1))));
    FindControl<QPushButton>(window, "Command9")->click();
    ASSERT_TRUE(
        WaitUntil([&] { return window->AnalysisList().Count() == TodaySite::EntriesPerPage(); }, kWaitMs));

    site.Today().ClearVisits();
    Analyse(FindControl<QAction>(window, "menu全部加入"));
    EXPECT_EQ(Statuses(), QStringList(TodaySite::EntriesPerPage(), QStringLiteral("成功")));
    ExpectEveryPdfListed(prefix);
    // The first plain request met the check; every article was then loaded as
    // the browser loads pages.
    const auto visits = ReadingPageVisits(prefix);
    ASSERT_FALSE(visits.isEmpty());
    EXPECT_EQ(visits.first().status, 503);
    EXPECT_FALSE(visits.first().navigation);
    int loadedByTheBrowser = 0;
    for (const auto& visit : visits) loadedByTheBrowser += visit.navigation && visit.status == 200 ? 1 : 0;
    EXPECT_EQ(loadedByTheBrowser, TodaySite::EntriesPerPage());
}

// --- the search page's entries, alone and mixed with the table of contents' ----------

class TodayLayouts : public TodaySiteTest, public ::testing::WithParamInterface<TodaySite::Layout> {
protected:
    QString PagePath(int page) const {
        return TodaySite::ResultPagePath("/today/", page, QStringLiteral("protein"), GetParam());
    }
};

TEST_P(TodayLayouts, AddAllTakesEveryEntryOnceOverThreePages) {
    ASSERT_TRUE(Show(Url(PagePath(1))));
    HarvestAll();
    EXPECT_EQ(*addAllEnd, AddAllEnd::NoNextPage);
    EXPECT_TRUE(SameAddress(FindControl<BrowserView>(window, "WebBrowser1")->Address(), Url(PagePath(3))));
    // Every article once, in the order of the pages: the one listed twice
    // once, the one without full text not at all.
    EXPECT_EQ(Keys(), ExpectedKeys("/today/")) << Keys().join(QLatin1Char('\n')).toStdString();
    QStringList titles;
    for (const auto& article : TodaySite::Articles()) titles << article.title;
    QStringList listed;
    for (int row = 0; row < window->AnalysisList().Count(); ++row)
        listed << window->AnalysisList().Item(row).title;
    EXPECT_EQ(listed, titles) << listed.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->AnalysisList().Item(0).tag, Url(PagePath(1)));
    EXPECT_EQ(FindControl<QLabel>(window, "Label1")->text(), QString::number(TodaySite::Articles().size()));
}

TEST_P(TodayLayouts, OpenAccessFilterTakesOnlyTheOpenOnes) {
    ASSERT_TRUE(Show(Url(PagePath(1))));
    FindControl<QCheckBox>(window, "Check3")->setChecked(true);
    HarvestAll();
    EXPECT_EQ(*addAllEnd, AddAllEnd::NoNextPage);
    QStringList expected;
    for (int page = 1; page <= TodaySite::ResultPageCount(); ++page) {
        for (const auto& article : TodaySite::ResultPage(page)) {
            const QString key = Url(TodaySite::ArticleKeyPath("/today/", article.doi));
            if (!article.openAccessMark.isEmpty() && article.route != TodaySite::PdfRoute::None &&
                !expected.contains(key))
                expected << key;
        }
    }
    EXPECT_EQ(Keys(), expected) << Keys().join(QLatin1Char('\n')).toStdString();
    // Six a page, but on page 2 a subscription article of page 1 stands in
    // for one of them.
    EXPECT_EQ(expected.size(), 17);
}

TEST_P(TodayLayouts, PageLimitStopsOnThePageItNames) {
    ASSERT_TRUE(Show(Url(PagePath(1))));
    FindControl<QCheckBox>(window, "Check1")->setChecked(true);
    FindControl<QLineEdit>(window, "Text1")->setText(QStringLiteral("2"));
    HarvestAll();
    EXPECT_EQ(*addAllEnd, AddAllEnd::PageLimitReached);
    // Page 1 harvested; page 2 reached and left on screen, not harvested.
    EXPECT_TRUE(SameAddress(FindControl<BrowserView>(window, "WebBrowser1")->Address(), Url(PagePath(2))));
    QStringList expected;
    for (const auto& article : TodaySite::ResultPage(1))
        expected << Url(TodaySite::ArticleKeyPath("/today/", article.doi));
    EXPECT_EQ(Keys(), expected) << Keys().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(expected.size(), TodaySite::EntriesPerPage());
}

INSTANTIATE_TEST_SUITE_P(Layouts, TodayLayouts,
                         ::testing::Values(TodaySite::Layout::Mixed, TodaySite::Layout::Bodies),
                         [](const auto& info) {
                             return info.param == TodaySite::Layout::Mixed ? "Mixed" : "SearchPage";
                         });

// What the article's reading page says, each gap filled from what its entry
// on the search page showed.
ArticleMetadata ExpectedMetadata(const TodaySite::Article& article, const QString& baseUrl,
                                 bool shownAsBody) {
    const auto said = [&article](const char* name) {
        return !article.omittedCitations.contains(QLatin1String(name));
    };
    ArticleMetadata m;
    m.title = article.title;
    m.authors = said("citation_author") || shownAsBody ? article.authors : QStringList();
    m.publicationDate = said("citation_publication_date") ? article.citationDate
                        : shownAsBody                     ? article.epubDate
                                                          : QString();
    m.journal = article.journal;
    m.volume = article.volume;
    m.issue = said("citation_issue") ? article.issue : QString();
    m.firstPage = article.firstPage;
    m.lastPage = article.lastPage;
    m.doi = article.doi;
    m.publisher = article.publisher;
    if (article.reading == TodaySite::Reading::CitationMeta)
        m.pdfUrl = baseUrl + QStringLiteral("/today/doi/pdf/") + article.doi;
    return m;
}

TEST_F(TodaySiteTest, AnalysedArticlesCarryTheirMetadataIntoTheDownloadList) {
    const auto layout = TodaySite::Layout::Mixed;
    ASSERT_TRUE(Show(Url(TodaySite::ResultPagePath("/today/", 1, QStringLiteral("protein"), layout))));
    HarvestAll();
    Analyse(FindControl<QAction>(window, "menu全部加入"));
    ExpectEveryPdfListed("/today/");

    const DownloadListModel* downloads = Downloads();
    ASSERT_NE(downloads, nullptr);
    int checked = 0;
    bool sawNonAscii = false;
    bool sawMissingField = false;
    bool sawEntryFallback = false;
    for (int page = 1; page <= TodaySite::ResultPageCount(); ++page) {
        const auto articles = TodaySite::ResultPage(page);
        for (int i = 0; i < articles.size(); ++i) {
            const auto& article = articles.at(i);
            const QString key = Url(TodaySite::ArticleKeyPath("/today/", article.doi));
            const int row = window->AnalysisList().RowOfKey(key);
            // Articles listed twice count where they were first harvested.
            if (row < 0 ||
                window->AnalysisList().Item(row).tag !=
                    Url(TodaySite::ResultPagePath("/today/", page, QStringLiteral("protein"), layout)))
                continue;
            const ArticleMetadata expected =
                ExpectedMetadata(article, site.BaseUrl(), TodaySite::WrittenAsBody(layout, i + 1));
            const DownloadItem* item = downloads->Find(
                downloads->FindKey(TodaySite::PdfUrl(site.BaseUrl(), "/today/", article.doi)));
            ASSERT_NE(item, nullptr) << article.doi.toStdString();
            EXPECT_EQ(item->metadata, expected) << article.doi.toStdString();
            EXPECT_EQ(window->AnalysisList().Item(row).metadata, expected) << article.doi.toStdString();
            // Nothing of it in the columns.
            EXPECT_EQ(item->Type(), QStringLiteral("pdf"));
            EXPECT_TRUE(item->NotStarted());
            ++checked;
            for (const QString& author : expected.authors)
                sawNonAscii |=
                    std::any_of(author.begin(), author.end(), [](QChar c) { return c.unicode() > 127; });
            sawMissingField |= expected.issue.isEmpty();
            sawEntryFallback |= expected.publicationDate == article.epubDate;
        }
    }
    EXPECT_EQ(checked, TodaySite::Articles().size());
    EXPECT_TRUE(sawNonAscii && sawMissingField && sawEntryFallback);

    // One article read back field by field: names beyond ASCII as written,
    // the issue its reading page leaves out still missing.
    const auto article = TodaySite::ResultPage(1).at(4);
    ASSERT_TRUE(article.omittedCitations.contains(QStringLiteral("citation_issue")));
    const DownloadItem* item =
        downloads->Find(downloads->FindKey(TodaySite::PdfUrl(site.BaseUrl(), "/today/", article.doi)));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->metadata.authors,
              (QStringList{QStringLiteral("Zoë Brontë-Łukasiewicz"), QStringLiteral("Q. Author"),
                           QStringLiteral("Søren Ødegaard")}));
    EXPECT_EQ(item->metadata.issue, QString());
    EXPECT_EQ(item->metadata.publicationDate, QStringLiteral("2020/02/05"));
    EXPECT_EQ(item->metadata.Year(), 2020);
    EXPECT_EQ(item->metadata.doi, QStringLiteral("10.9999/qt.1.5"));
}

// --- the downloads, in both methods --------------------------------------------------

class TodaySiteDownloads : public TodaySiteTest, public ::testing::WithParamInterface<int> {};

TEST_P(TodaySiteDownloads, WholeRoadEndsWithEveryPdfOnDisk) {
    ASSERT_TRUE(Show(Url(TodaySite::ResultPagePath("/today/", 1))));
    HarvestAll();
    Analyse(FindControl<QAction>(window, "menu全部加入"));
    ExpectEveryPdfListed("/today/");
    const int count = window->AnalysisList().Count();

    DownloadAll(GetParam());
    const DownloadListModel& list = Downloading().List();
    EXPECT_EQ(list.CountStates().done, count) << list.StatusSummary().toStdString();
    EXPECT_EQ(SavedFiles().size(), count) << SavedFiles().join(QLatin1Char(' ')).toStdString();
    for (const auto& article : TodaySite::Articles()) {
        if (article.route == TodaySite::PdfRoute::None) continue;
        const DownloadItem* item = DownloadOf("/today/", article.doi);
        ASSERT_NE(item, nullptr) << article.doi.toStdString();
        EXPECT_EQ(item->Type(), QStringLiteral("pdf"));
        QFile file(ItemFilePath(*item));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_EQ(file.readAll(), PdfOf(article.doi)) << article.doi.toStdString();
    }
}

TEST_P(TodaySiteDownloads, GatedPdfsShowTheCheckUntilItIsPassedInTheBrowserThenArrive) {
    const QString prefix = QStringLiteral("/gated/");
    const auto articles = TodaySite::Articles();
    DownloadSession& session = Downloading();
    for (int i = 0; i < 5; ++i)
        session.List().Add(TodaySite::PdfUrl(site.BaseUrl(), prefix, articles[i].doi),
                           QStringLiteral("gated%1").arg(i), QStringLiteral("pdf"), folder + QLatin1Char('/'),
                           Url(TodaySite::ArticleKeyPath(prefix, articles[i].doi)));
    SetDownloadMethod(GetParam());
    session.Start();

    // Before the user passed the check: the first download shows its reason,
    // the others of the site wait without asking, and no file is written.
    const DownloadItemId first = session.List().Ids().front();
    ASSERT_TRUE(WaitUntil([&] { return session.List().Find(first)->state == ItemState::Failed; }, kWaitMs));
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(session.List().Find(first)->reason, QStringLiteral("需人机验证"));
    EXPECT_EQ(session.List().CountStates().waiting, 4);
    EXPECT_EQ(VisitsUnder(prefix + QStringLiteral("doi/pdfdirect/")).size(), 1);
    EXPECT_EQ(SavedFiles(), QStringList());

    // The user opens the site in the search window; the page's own script
    // passes the check, and the waiting downloads go on by themselves.
    ASSERT_TRUE(Show(Url(TodaySite::ResultPagePath(prefix, 1))));
    site.Today().ClearVisits();
    ASSERT_TRUE(WaitUntil([&] { return session.List().CountStates().done == 4; }, 60000))
        << session.List().StatusSummary().toStdString();
    // The one that met the check is downloaded again as any failed item.
    ASSERT_TRUE(WaitUntil([&] { return !session.TransfersRunning(); }, kWaitMs));
    EXPECT_EQ(RedownloadFailedItems(session.List()), 1);
    session.Start();
    ASSERT_TRUE(WaitUntil([&] { return session.List().CountStates().done == 5; }, 60000));
    for (int i = 0; i < 5; ++i) {
        const DownloadItem* item = DownloadOf(prefix, articles[i].doi);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->reason, QString());
        QFile file(ItemFilePath(*item));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_EQ(file.readAll(), PdfOf(articles[i].doi));
    }
    EXPECT_EQ(SavedFiles().size(), 5);
    // Our own requests with the browser's identity (and its clearance), not the browser's.
    for (const auto& visit : VisitsUnder(prefix + QStringLiteral("doi/pdfdirect/"))) {
        EXPECT_EQ(visit.status, 200);
        EXPECT_FALSE(visit.navigation);
        EXPECT_EQ(visit.userAgent, CurrentProgramIdentity().userAgent);
    }
}

TEST_P(TodaySiteDownloads, CheckThatOnlyABrowserPassesIsDownloadedByTheBrowserEngine) {
    const QString prefix = QStringLiteral("/strict/");
    const auto articles = TodaySite::Articles();
    // The user has passed the check in the search window.
    ASSERT_TRUE(Show(Url(TodaySite::ResultPagePath(prefix, 1))));
    DownloadSession& session = Downloading();
    for (int i = 0; i < 4; ++i)
        session.List().Add(TodaySite::PdfUrl(site.BaseUrl(), prefix, articles[i].doi),
                           QStringLiteral("strict%1").arg(i), QStringLiteral("pdf"),
                           folder + QLatin1Char('/'),
                           Url(TodaySite::ArticleKeyPath(prefix, articles[i].doi)));
    site.Today().ClearVisits();
    SetDownloadMethod(GetParam());
    session.Start();
    const auto describe = [&] {
        QStringList lines{session.List().StatusSummary()};
        for (const DownloadItemId id : session.List().Ids()) lines << session.List().Find(id)->reason;
        for (const auto& visit : site.Today().Visits())
            lines << QStringLiteral("%1 %2 %3").arg(visit.path).arg(visit.status).arg(visit.navigation);
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    ASSERT_TRUE(WaitUntil([&] { return session.List().CountStates().done == 4; }, 60000)) << describe();
    for (int i = 0; i < 4; ++i) {
        const DownloadItem* item = DownloadOf(prefix, articles[i].doi);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Text(DownloadColumn::Percent), QStringLiteral("100%"));
        QFile file(ItemFilePath(*item));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_EQ(file.readAll(), PdfOf(articles[i].doi));
    }
    // Only the finished files: nothing staged or half-written in the folder.
    EXPECT_EQ(SavedFiles().size(), 4) << SavedFiles().join(QLatin1Char(' ')).toStdString();
    // Our plain request met the check once; every file then came through the
    // engine, as the browser's own navigations.
    const auto visits = VisitsUnder(prefix + QStringLiteral("doi/pdfdirect/"));
    ASSERT_FALSE(visits.isEmpty());
    EXPECT_EQ(visits.first().status, 503);
    EXPECT_FALSE(visits.first().navigation);
    int byTheEngine = 0;
    for (const auto& visit : visits) byTheEngine += visit.navigation && visit.status == 200 ? 1 : 0;
    EXPECT_EQ(byTheEngine, 4);
}

INSTANTIATE_TEST_SUITE_P(Methods, TodaySiteDownloads, ::testing::Values(1, 2),
                         [](const auto& info) { return "Method" + std::to_string(info.param); });

}  // namespace
