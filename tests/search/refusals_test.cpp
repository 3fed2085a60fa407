// The analysis run against sites that refuse it: today's library behind its
// rate limit and its bot check, and servers that deny, limit for long or for
// ever. The run gives way, tells the reason and never reports success without
// a PDF address.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <memory>

#include "httpserver.h"
#include "platform/clock.h"
#include "platform/hostaccess.h"
#include "publishersite.h"
#include "search/analysislist.h"
#include "search/articleanalysis.h"
#include "support/testhome.h"

namespace {

// Runs whole analyses against local servers that refuse requests, then checks the row statuses,
// the downloads handed over and the number and timing of the requests. A test fills the shared
// list, MakeRun ties it to the network and the host access, and RunToEnd starts the run and waits
// until Finished has raised the counter. The host access carries pauses and what the browser has
// met, so tests feed it before a run or question it after one. The browser road exists only if a
// test sets its function before MakeRun.
const QString kChallengeText = QStringLiteral("失败：需人机验证");
const QString kRateLimitedText = QStringLiteral("失败：请求过频");
const QString kDeniedText = QStringLiteral("失败：拒绝访问");

// The run points to the list, the network and the host access held here. Tests keep it in a local
// variable, so it is gone before these members are.
class RefusalRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.Start()); }

    // The first n of today's articles in a section, as the harvest keys them.
    void List(const QString& prefix, int n) {
        const auto articles = TodaySite::Articles();
        // Ends early when the site has fewer than n articles, which is why the test with thirty
        // checks the count first.
        for (int i = 0; i < n && i < articles.size(); ++i)
            list.AddHarvested(articles[i].title, site.Url(TodaySite::ArticleKeyPath(prefix, articles[i].doi)),
                         site.Url(TodaySite::ResultPagePath(prefix, 1)), "pdf", "", "");
    }
    // Row i gets an address ending in "/i" below "/doi/pdf/", so one route serves the rows and a
    // test can single out one of them by its ending.
    void ListAt(HttpServer& server, int n) {
        for (int i = 0; i < n; ++i)
            list.AddHarvested(QStringLiteral("Article %1").arg(i),
                         server.Url(QStringLiteral("/doi/pdf/10.1/%1").arg(i)), server.Url("/results"), "pdf",
                         "", "");
    }

    std::unique_ptr<AnalysisRun> MakeRun(AnalysisRunKind kind = AnalysisRunKind::All) {
        AnalysisRun::Hooks hooks;
        hooks.naming = [] { return AnalysisNaming{FileNamingMode::Title, "/saves/"}; };
        hooks.addDownload = [this](const ArticleDownload& download) { added.push_back(download); };
        // The function is copied here, so setting the browser member later does not reach a run
        // already made.
        if (browser) hooks.loadInBrowser = browser;
        auto run = std::make_unique<AnalysisRun>(&list, &network, kind, hooks);
        run->SetHostAccess(&access);
        QObject::connect(run.get(), &AnalysisRun::Finished, [this] { ++finished; });
        return run;
    }
    // The counter is not set back, so this serves one run per test; for a second run it would
    // return true at once.
    bool RunToEnd(AnalysisRun& run, int timeoutMs = 60000) {
        run.Start();
        return WaitUntil([&] { return finished > 0; }, timeoutMs);
    }
    QStringList Statuses() const {
        QStringList statuses;
        for (int row = 0; row < list.Count(); ++row) statuses << list.Item(row).status;
        return statuses;
    }
    int VisitsUnder(const QString& prefix) {
        int count = 0;
        for (const auto& visit : site.Today().Visits()) count += visit.path.startsWith(prefix) ? 1 : 0;
        return count;
    }

    PublisherSite site;
    QNetworkAccessManager network;
    AnalysisListModel list;
    HostAccess access{SystemClock()};
    std::function<void(const QString&, std::function<void(const BrowserPageText&)>)> browser;
    std::vector<ArticleDownload> added;
    int finished = 0;
};

TEST_F(RefusalRun, UnderTheRateLimitThirtyArticlesSucceedWaitingAsAsked) {
    List(QStringLiteral("/limited/"), 30);
    ASSERT_EQ(list.Count(), 30);
    auto run = MakeRun();
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(RunToEnd(*run, 120000));
    EXPECT_EQ(Statuses(), QStringList(30, QStringLiteral("成功")));
    // Checked before the loop, which reads added by index. The loop also shows that the downloads
    // come in the order of the list.
    ASSERT_EQ(added.size(), 30u);
    const auto articles = TodaySite::Articles();
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(added[size_t(i)].key, TodaySite::PdfUrl(site.BaseUrl(), "/limited/", articles[i].doi));

    // The site did refuse, and after each refusal the next request came only
    // once its Retry-After of one second had passed.
    const auto& visits = site.Today().Visits();
    int refusals = 0;
    // Each visit is compared with the one after it, so the last one, with no follower, is left
    // out.
    for (int i = 0; i + 1 < visits.size(); ++i) {
        if (visits[i].status != 429) continue;
        ++refusals;
        EXPECT_GE(visits[i + 1].atMs - visits[i].atMs, 1000) << "after request " << i;
    }
    // With k requests allowed per second, thirty articles need at least 30 / k such portions, and
    // a refusal stands between one portion and the next. With k = 5 that would be 6 portions and
    // at least 5 refusals.
    EXPECT_GE(refusals, 30 / TodaySite::kRequestsPerSecond - 1);
    EXPECT_GE(elapsed.elapsed(), qint64(refusals) * 1000);
}

TEST_F(RefusalRun, BotCheckEndsItemsWithItsReasonAndIsNotAskedAgain) {
    List(QStringLiteral("/gated/"), 5);
    auto run = MakeRun();
    ASSERT_TRUE(RunToEnd(*run));
    EXPECT_EQ(Statuses(), QStringList(5, kChallengeText));
    EXPECT_TRUE(added.empty());
    // One request met the check; the others gave way to the pause.
    EXPECT_EQ(VisitsUnder("/gated/"), 1);
    // The pause outlasts the run and keeps its kind, so later work on this host can tell a bot
    // check from a rate limit.
    EXPECT_EQ(access.PauseKind(QUrl(list.Item(0).key)), HostPauseKind::BotCheck);
    // "分析失败项" takes them up again.
    EXPECT_TRUE(PassesRunFilter(AnalysisRunKind::Failed, list.Item(0).status, false));
}

TEST_F(RefusalRun, OncePassedInTheBrowserTheBrowserRoadTakesOver) {
    List(QStringLiteral("/strict/"), 4);
    // The search window's browser met the check and got past it.
    const QUrl host(list.Item(0).key);
    // The order matters: first the check's title, then an ordinary title from the same host.
    // Together they tell that the browser got through.
    access.NoteBrowserPage(host, "Just a moment...");
    access.NoteBrowserPage(host, "Search results - page 1");
    QStringList loaded;
    const QString base = site.BaseUrl();
    browser = [&](const QString& address, std::function<void(const BrowserPageText&)> done) {
        loaded << address;
        // Cuts the section and "/doi/pdf/" off the path, so "/strict/doi/pdf/10.1/a" leaves
        // "10.1/a" for the page's citation address.
        const QString doi = QUrl(address).path().mid(int(QStringLiteral("/strict/doi/pdf/").size()));
        const QString meta =
            QStringLiteral("<meta name=\"citation_pdf_url\" content=\"%1/strict/doi/pdf/%2\">")
                .arg(base, doi);
        // Answers after the call has returned, as a real page load does. The callback and the text
        // are captured by value because the locals are gone by then.
        QTimer::singleShot(5, [done, meta] {
            done({QStringLiteral("<html><head>") + meta + "</head></html>", "Article"});
        });
    };
    auto run = MakeRun();
    ASSERT_TRUE(RunToEnd(*run));
    EXPECT_EQ(Statuses(), QStringList(4, QStringLiteral("成功")));
    // One plain request met the check; every article was then read through the browser.
    EXPECT_EQ(VisitsUnder("/strict/"), 1);
    ASSERT_EQ(loaded.size(), 4);
    // The item whose plain request met the check is itself read again in the browser, so four
    // items give four loads.
    EXPECT_EQ(loaded[0], list.Item(0).key);
    ASSERT_EQ(added.size(), 4u);
    // The page names an address under "/doi/pdf/", but the download must carry the
    // "/doi/pdfdirect/" form.
    EXPECT_EQ(added[0].key, base + "/strict/doi/pdfdirect/" + TodaySite::Articles()[0].doi);
}

TEST_F(RefusalRun, BrowserStillShowingTheCheckEndsTheItemWithItsReason) {
    List(QStringLiteral("/strict/"), 2);
    const QUrl host(list.Item(0).key);
    access.NoteBrowserPage(host, "Just a moment...");
    access.NoteBrowserPage(host, "Results");
    browser = [](const QString&, std::function<void(const BrowserPageText&)> done) {
        // The page text is empty, so the title alone has to give the check away.
        QTimer::singleShot(5, [done] { done({QString(), QStringLiteral("Just a moment...")}); });
    };
    auto run = MakeRun();
    ASSERT_TRUE(RunToEnd(*run));
    EXPECT_EQ(Statuses(), QStringList(2, kChallengeText));
    // Meeting the check again takes back the pass noted before the run.
    EXPECT_FALSE(access.BrowserPassedCheck(host));
    EXPECT_TRUE(added.empty());
}

// Adds a bare server beside the publisher site, so a test can set its own answers under
// "/doi/pdf/".
class RefusingServer : public RefusalRun {
protected:
    void SetUp() override {
        RefusalRun::SetUp();
        ASSERT_TRUE(server.Listen());
    }
    // Every reading page answers "too many requests", asking for that wait.
    void RateLimitEverything(const QByteArray& retryAfter) {
        // The route is called long after this method has returned, so the header's value is
        // captured by copy.
        server.Route("/doi/pdf/", [retryAfter](const HttpRequest&) {
            HttpResponse response = HttpResponse::Status(429, "Too Many Requests", "slow down");
            response.Header("Retry-After", retryAfter);
            return response;
        });
    }
    HttpServer server;
};

TEST_F(RefusingServer, DenialEndsTheItemAndPausesNothing) {
    server.Route("/doi/pdf/", [](const HttpRequest& request) {
        // Denies the middle row alone, so the row after it shows whether the run goes on.
        if (request.path.endsWith("/1"))
            return HttpResponse::Status(403, "Forbidden", "<html><title>Access Denied</title></html>");
        return HttpResponse::Text(
            ("<iframe id=\"pdfDocument\" src=\"/files" + request.path + ".pdf\">").toUtf8());
    });
    ListAt(server, 3);
    auto run = MakeRun();
    ASSERT_TRUE(RunToEnd(*run));
    EXPECT_EQ(Statuses(), (QStringList{"成功", kDeniedText, "成功"}));
    // One request per row: the 403 is not tried again and the last row is still asked for.
    EXPECT_EQ(server.Requests().size(), 3);
}

TEST_F(RefusingServer, EndlessRateLimitGivesUpAfterAFewRequests) {
    RateLimitEverything("0");
    ListAt(server, 1);
    auto run = MakeRun();
    // The wait asked for is zero, so time never ends this run; the four requests expected below
    // match the first value here.
    run->SetPatience(RefusalPatience{4, 300000, 20});
    ASSERT_TRUE(RunToEnd(*run));
    EXPECT_EQ(Statuses(), QStringList{kRateLimitedText});
    EXPECT_EQ(server.Requests().size(), 4);
}

TEST_F(RefusingServer, PauseLongerThanThePatienceFailsAtOnceWithoutAsking) {
    RateLimitEverything("86400");
    ListAt(server, 3);
    auto run = MakeRun();
    // Retry-After counts in seconds, so 86400 is a whole day. The first answer must fail its own
    // row and the two behind it, with no further request, well within these ten seconds.
    ASSERT_TRUE(RunToEnd(*run, 10000));
    EXPECT_EQ(Statuses(), QStringList(3, kRateLimitedText));
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST_F(RefusingServer, StopEndsAWaitAtOnceAndLeavesTheRestAlone) {
    RateLimitEverything("30");
    ListAt(server, 3);
    auto run = MakeRun();
    run->Start();
    // Stopping only once the row shows the waiting status makes sure that Stop falls into the wait
    // and not into the request.
    ASSERT_TRUE(WaitUntil([&] { return list.Item(0).status == kStatusWaiting; }, 10000));
    QElapsedTimer stopped;
    stopped.start();
    run->Stop();
    ASSERT_TRUE(WaitUntil([&] { return finished > 0; }, 5000));
    // The wait asked for is 30 seconds, so ending in under two shows that Stop cut it short.
    EXPECT_LT(stopped.elapsed(), 2000);
    // The row caught in the wait gets its reason; the two not yet begun keep their empty status.
    EXPECT_EQ(Statuses(), (QStringList{kRateLimitedText, "", ""}));
    EXPECT_EQ(server.Requests().size(), 1);
}

}  // namespace
