// Article analysis on page texts: where the PDF viewer frame points, what the
// download item is called and where it goes, and the runs over the list.
#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <functional>
#include <memory>
#include <set>

#include "httpserver.h"
#include "search/analysislist.h"
#include "search/articleanalysis.h"
#include "search/readingpage.h"
#include "support/testhome.h"

namespace {

const QString kArticle = QStringLiteral("https://lib.example/doi/pdf/10.1002/abc.123");

struct FrameCase {
    const char* name;
    QString page;
    QString expected;  // the download address, "" when the item fails
};

class FrameVariants : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameVariants, DownloadAddress) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(ResolvePdfAddress(FindPdfFrameSource(c.page), kArticle), c.expected);
}

QString Frame(const QString& rest) {
    return QStringLiteral("<html><body><div><iframe id=\"pdfDocument\" ") + rest +
           QStringLiteral("</div></body></html>");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameVariants,
    ::testing::Values(
        FrameCase{"Plain", Frame("src=\"https://lib.example/pdfdirect/abc.pdf\"></iframe>"),
                  "https://lib.example/pdfdirect/abc.pdf"},
        FrameCase{"AmpersandEntity", Frame("src=\"https://lib.example/pdf?doi=1&amp;download=true\">"),
                  "https://lib.example/pdf?doi=1&download=true"},
        FrameCase{"CapitalTag", "<IFRAME ID=\"PDFDOCUMENT\" SRC=\"https://lib.example/A.pdf\"></IFRAME>",
                  "https://lib.example/A.pdf"},
        FrameCase{"NoSrcOnTheFrameButALaterOne",
                  Frame("width=\"100%\"></iframe><script src=\"https://lib.example/later.pdf\"></script>"),
                  "https://lib.example/later.pdf"},
        FrameCase{"NoFrame", "<html><iframe id=\"viewer\" src=\"https://lib.example/x.pdf\"></html>", ""},
        FrameCase{"SrcBeforeTheFrameOnly",
                  "<img src=\"https://lib.example/x.pdf\"><iframe id=\"pdfDocument\"></iframe>", ""},
        FrameCase{"NoClosingQuote", Frame("src=\"https://lib.example/x.pdf>"), ""},
        FrameCase{"SingleQuotesDoNotCount", Frame("src='https://lib.example/x.pdf'>"), ""},
        FrameCase{"EmptySrc", Frame("src=\"\">"), ""}, FrameCase{"BlankSrc", Frame("src=\"   \">"), ""},
        FrameCase{"Trimmed", Frame("src=\"  https://lib.example/x.pdf \t\">"), "https://lib.example/x.pdf"},
        FrameCase{"EntitiesInOrderAndAnyCase",
                  Frame("src=\"https://lib.example/a?x=&LT;1&gt;&QUOT;&Nbsp;&AMP;amp;&amp;lt;\">"),
                  "https://lib.example/a?x=<1>\" &amp;<"},
        FrameCase{"FrameAtTheVeryEnd", "<p>text</p><iframe id=\"pdfDocument\"", ""},
        FrameCase{"RelativeToTheSite", Frame("src=\"/pdfdirect/10.1002/abc.123.pdf\">"),
                  "https://lib.example/pdfdirect/10.1002/abc.123.pdf"},
        FrameCase{"RelativeToThePage", Frame("src=\"abc.123.pdf\">"),
                  "https://lib.example/doi/pdf/10.1002/abc.123.pdf"},
        FrameCase{"SchemeRelative", Frame("src=\"//cdn.example/abc.pdf\">"), "https://cdn.example/abc.pdf"},
        FrameCase{"PlainHttpKept", Frame("src=\"http://other.example/abc.pdf\">"),
                  "http://other.example/abc.pdf"},
        FrameCase{"LocalFileRefused", Frame("src=\"file:///etc/passwd\">"), ""},
        FrameCase{"ScriptRefused", Frame("src=\"javascript:alert(1)\">"), ""},
        FrameCase{"CapitalScriptRefused", Frame("src=\" JavaScript:alert(1)\">"), ""},
        FrameCase{"DataRefused", Frame("src=\"data:application/pdf;base64,JVBERi0=\">"), ""},
        FrameCase{"OtherSchemeRefused", Frame("src=\"ftp://lib.example/abc.pdf\">"), ""},
        FrameCase{"NoHostRefused", Frame("src=\"https:///abc.pdf\">"), ""},
        FrameCase{"BarCannotAddACandidate", Frame("src=\"https://lib.example/a.pdf|file:///etc/passwd\">"),
                  "https://lib.example/a.pdf%7Cfile:///etc/passwd"},
        FrameCase{"SpacesAndQuotesKept", Frame("src=\"https://lib.example/a b/&quot;q&quot;.pdf\">"),
                  "https://lib.example/a b/\"q\".pdf"}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(FrameSearch, HugeAndBrokenPagesEndOneWayOrTheOther) {
    // A frame source of 100 KB.
    const QString longAddress = "https://lib.example/" + QString(100 * 1024, QLatin1Char('a')) + ".pdf";
    EXPECT_EQ(ResolvePdfAddress(FindPdfFrameSource(Frame("src=\"" + longAddress + "\">")), kArticle),
              longAddress);
    // 20 MB of page before the frame.
    const QString big =
        QString(20 * 1024 * 1024, QLatin1Char('x')) + Frame("src=\"https://lib.example/z.pdf\">");
    EXPECT_EQ(FindPdfFrameSource(big), "https://lib.example/z.pdf");
    // Invalid UTF-8 decoded as replacement characters, binary noise, NULs.
    QByteArray noise;
    for (int i = 0; i < 200000; ++i) noise.append(char((i * 131) & 0xFF));
    const QString decoded = BytesToText(noise, "utf-8");
    EXPECT_EQ(FindPdfFrameSource(decoded), QString());
    EXPECT_EQ(FindPdfFrameSource(decoded + Frame("src=\"https://lib.example/n.pdf\">") + decoded),
              "https://lib.example/n.pdf");
}

// ---- the download item ----------------------------------------------------------

struct ItemCase {
    const char* name;
    AnalysisItem item;
    AnalysisNaming naming;
    QString page;
    ArticleDownload expected;
};

class ItemFromPage : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemFromPage, DownloadItem) {
    const ItemCase& c = GetParam();
    const std::optional<ArticleDownload> download = DownloadFromArticlePage(c.page, c.item, c.naming);
    ASSERT_TRUE(download.has_value());
    EXPECT_EQ(download->key, c.expected.key);
    EXPECT_EQ(download->name, c.expected.name);
    EXPECT_EQ(download->type, c.expected.type);
    EXPECT_EQ(download->folder, c.expected.folder);
    EXPECT_EQ(download->tag, c.expected.tag);
}

AnalysisItem Item(const QString& title, const QString& folder = QString()) {
    return AnalysisItem{kArticle, title, "pdf", "", folder, "", "https://lib.example/action/doSearch?q=x"};
}

const QString kAbcPage = Frame("src=\"https://lib.example/pdfdirect/10.1002/abc.pdf?download=true\">");

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemFromPage,
    ::testing::Values(ItemCase{"TitleModeCleansTheTitle",
                               Item(" Quantum\r\nComputing: a/b survey? "),
                               {FileNamingMode::Title, "/saves/"},
                               kAbcPage,
                               {"https://lib.example/pdfdirect/10.1002/abc.pdf?download=true",
                                "QuantumComputing ab survey", "pdf", "/saves/", kArticle}},
                      ItemCase{"UrlModeNamesAfterTheAddress",
                               Item("Some title"),
                               {FileNamingMode::AddressFileName, "/saves/"},
                               Frame("src=\"https://lib.example/files/abc.pdf\">"),
                               {"https://lib.example/files/abc.pdf", "abc", "pdf", "/saves/", kArticle}},
                      ItemCase{"UrlModeKeepsTheQueryBehindTheDot",
                               Item("Some title"),
                               {FileNamingMode::AddressFileName, "/saves/"},
                               kAbcPage,
                               {"https://lib.example/pdfdirect/10.1002/abc.pdf?download=true", "abc", "pdf",
                                "/saves/", kArticle}},
                      ItemCase{"HarvestedFolderWins",
                               Item("T", "/harvest/folder/"),
                               {FileNamingMode::Title, "/later/"},
                               Frame("src=\"https://lib.example/t.pdf\">"),
                               {"https://lib.example/t.pdf", "T", "pdf", "/harvest/folder/", kArticle}},
                      ItemCase{"ChineseTitle",
                               Item(QStringLiteral("量子计算：综述")),
                               {FileNamingMode::Title, "/s/"},
                               Frame("src=\"https://lib.example/t.pdf\">"),
                               {"https://lib.example/t.pdf", QStringLiteral("量子计算：综述"), "pdf", "/s/",
                                kArticle}},
                      ItemCase{"AddressWithoutAFileNameFallsBackToTheTitle",
                               Item("Title Here"),
                               {FileNamingMode::AddressFileName, "/s/"},
                               Frame("src=\"https://lib.example/pdf/\">"),
                               {"https://lib.example/pdf/", "Title Here", "pdf", "/s/", kArticle}},
                      ItemCase{"TitleCleanedToNothingFallsBackToTheAddress",
                               Item("???"),
                               {FileNamingMode::Title, "/s/"},
                               Frame("src=\"https://lib.example/files/x1.pdf\">"),
                               {"https://lib.example/files/x1.pdf", "x1", "pdf", "/s/", kArticle}}),
    [](const ::testing::TestParamInfo<ItemCase>& info) { return std::string(info.param.name); });

TEST(ItemFromPageFailure, PagesWithoutAUsableFrameGiveNoItem) {
    for (const QString& page : {QString(), QStringLiteral("<html>no frame</html>"),
                                Frame("src=\"file:///etc/passwd\">"), Frame(">")}) {
        EXPECT_FALSE(DownloadFromArticlePage(page, Item("T"), {FileNamingMode::Title, "/s/"}).has_value())
            << page.toStdString();
    }
}

// Runs "分析全部" over the list to its end, collecting the download items;
// false when it did not end within waitMs.
bool AnalyseAll(AnalysisListModel& list, QNetworkAccessManager& network, bool useUrlFileName, int waitMs,
                std::vector<ArticleDownload>* added, int fetchLimitMs = kPageFetchLimitMs) {
    AnalysisRun::Hooks hooks;
    hooks.naming = [useUrlFileName] {
        return AnalysisNaming{useUrlFileName ? FileNamingMode::AddressFileName : FileNamingMode::Title,
                              "/s/"};
    };
    hooks.addDownload = [added](const ArticleDownload& d) { added->push_back(d); };
    AnalysisRun run(&list, &network, AnalysisRunKind::All, hooks);
    bool finished = false;
    QObject::connect(&run, &AnalysisRun::Finished, [&] { finished = true; });
    run.SetFetchLimitMs(fetchLimitMs);
    run.Start();
    return WaitUntil([&] { return finished; }, waitMs);
}

// ---- pages from the internet ------------------------------------------------------

// Article pages on a public address: the test server stands in as the proxy
// the requests go through, so nothing leaves this machine.
struct PublicPageCase {
    const char* name;
    std::function<HttpResponse(const QString& localBase)> answer;  // the reading page's answer
    QString expectedStatus;
    QString expectedKey;  // of the download item, "" when none
};

const QString kPublicArticle = QStringLiteral("http://93.184.216.34/doi/pdf/10.1002/x");

class PublicPages : public ::testing::TestWithParam<PublicPageCase> {};

TEST_P(PublicPages, FrameAddressesIntoTheLocalNetworkAreRefused) {
    const PublicPageCase& c = GetParam();
    HttpServer proxy;
    ASSERT_TRUE(proxy.Listen());
    proxy.SetFallback([&](const HttpRequest& request) {
        if (request.target == kPublicArticle.toUtf8()) return c.answer(proxy.BaseUrl());
        if (request.target.startsWith("http://93.184.216.34/moved/"))
            return HttpResponse::Text("<iframe id=\"pdfDocument\" src=\"x.pdf\">");
        return HttpResponse::Status(404, "Not Found");
    });
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.Port()));
    AnalysisListModel list;
    list.AddHarvested("Title", kPublicArticle, "http://93.184.216.34/results", "pdf", "", "");
    std::vector<ArticleDownload> added;
    ASSERT_TRUE(AnalyseAll(list, network, false, 10000, &added));
    EXPECT_EQ(list.Item(0).status, c.expectedStatus);
    ASSERT_EQ(added.size(), c.expectedKey.isEmpty() ? 0u : 1u);
    if (!added.empty()) {
        EXPECT_EQ(added[0].key, c.expectedKey);
    }
    for (const HttpRequest& request : proxy.Requests())
        EXPECT_TRUE(request.IsProxyRequest() && request.target.startsWith("http://93.184.216.34/"))
            << request.target.toStdString();
}

std::function<HttpResponse(const QString&)> FrameTo(const QString& src) {
    return [src](const QString&) {
        return HttpResponse::Text(("<iframe id=\"pdfDocument\" src=\"" + src + "\">").toUtf8());
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PublicPages,
    ::testing::Values(
        PublicPageCase{"Loopback", FrameTo("http://127.0.0.1:631/x.pdf"), kStatusFailed, ""},
        PublicPageCase{"LoopbackName", FrameTo("http://localhost:8080/x.pdf"), kStatusFailed, ""},
        PublicPageCase{"Ipv6Loopback", FrameTo("http://[::1]/x.pdf"), kStatusFailed, ""},
        PublicPageCase{"PrivateNetwork", FrameTo("https://192.168.1.1/x.pdf"), kStatusFailed, ""},
        PublicPageCase{"LinkLocal", FrameTo("http://169.254.169.254/latest/meta-data"), kStatusFailed, ""},
        PublicPageCase{"LinkName", FrameTo("http://nas.local/x.pdf"), kStatusFailed, ""},
        PublicPageCase{"AnotherPublicAddress", FrameTo("http://93.184.216.35/files/x.pdf"), kStatusSucceeded,
                       "http://93.184.216.35/files/x.pdf"},
        PublicPageCase{"RelativeToThePage", FrameTo("/files/x.pdf"), kStatusSucceeded,
                       "http://93.184.216.34/files/x.pdf"},
        // A relative frame address is relative to where the page really is.
        PublicPageCase{"RelativeAfterARedirection",
                       [](const QString&) { return HttpResponse::Redirect("/moved/article/x/"); },
                       kStatusSucceeded, "http://93.184.216.34/moved/article/x/x.pdf"},
        // A redirection into the local network is not followed at all.
        PublicPageCase{"RedirectedIntoTheLocalNetwork",
                       [](const QString& localBase) {
                           return HttpResponse::Redirect((localBase + "/doi/pdf/local").toUtf8());
                       },
                       kStatusFailed, ""}),
    [](const ::testing::TestParamInfo<PublicPageCase>& info) { return std::string(info.param.name); });

// ---- runs over the list -----------------------------------------------------------

struct RunCase {
    const char* name;
    AnalysisRunKind kind;
    std::set<int> selected;
    std::vector<QString> expectedStatuses;
};

// Five articles with the statuses "", 失败, 成功, "", 失败; article 3 (row 3)
// has no frame on its reading page.
class AnalysisRuns : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listen());
        server.Route("/doi/pdf/", [](const HttpRequest& request) {
            if (request.path.endsWith("/3")) return HttpResponse::Text("<html>sign in to read</html>");
            return HttpResponse::Text(
                ("<iframe id=\"pdfDocument\" src=\"/files" + request.path + ".pdf\">").toUtf8());
        });
        const QStringList statuses = {"", kStatusFailed, kStatusSucceeded, "", kStatusFailed};
        for (int i = 0; i < statuses.size(); ++i) {
            list.AddHarvested(QStringLiteral("Article %1").arg(i),
                         server.Url(QStringLiteral("/doi/pdf/%1").arg(i)), server.Url("/results?page=1"),
                         "pdf", "", "");
            list.SetStatus(i, statuses[i]);
        }
    }

    std::unique_ptr<AnalysisRun> MakeRun(AnalysisRunKind kind, const std::set<int>& selected = {}) {
        AnalysisRun::Hooks hooks;
        hooks.isSelected = [selected](int row) { return selected.count(row) > 0; };
        hooks.naming = [] { return AnalysisNaming{FileNamingMode::Title, "/saves/"}; };
        hooks.addDownload = [this](const ArticleDownload& download) { added.push_back(download); };
        auto run = std::make_unique<AnalysisRun>(&list, &network, kind, hooks);
        QObject::connect(run.get(), &AnalysisRun::Finished, [this] { ++finished; });
        return run;
    }

    std::vector<QString> Statuses() const {
        std::vector<QString> statuses;
        for (int i = 0; i < list.Count(); ++i) statuses.push_back(list.Item(i).status);
        return statuses;
    }

    HttpServer server;
    QNetworkAccessManager network;
    AnalysisListModel list;
    std::vector<ArticleDownload> added;
    int finished = 0;
};

TEST_P(AnalysisRuns, FilterChoosesTheItems) {
    const RunCase& c = GetParam();
    auto run = MakeRun(c.kind, c.selected);
    run->Start();
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }, 20000));
    EXPECT_FALSE(run->IsRunning());
    EXPECT_EQ(Statuses(), c.expectedStatuses);
    // Every fetched reading page had the result page as its Referer.
    for (const HttpRequest& request : server.Requests())
        EXPECT_EQ(request.Header("Referer"), server.Url("/results?page=1").toUtf8());
}

const QString S = kStatusSucceeded;
const QString F = kStatusFailed;

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisRuns,
    ::testing::Values(RunCase{"Unanalysed", AnalysisRunKind::Unanalysed, {}, {S, F, S, F, F}},
                      RunCase{"FailedOnes", AnalysisRunKind::Failed, {}, {"", S, S, "", S}},
                      RunCase{"Selected", AnalysisRunKind::Selected, {2, 3}, {"", F, S, F, F}},
                      RunCase{"SelectedNone", AnalysisRunKind::Selected, {}, {"", F, S, "", F}},
                      RunCase{"All", AnalysisRunKind::All, {}, {S, S, S, F, S}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST_F(AnalysisRuns, DownloadItemsCarryTheArticleAsTag) {
    auto run = MakeRun(AnalysisRunKind::All);
    run->Start();
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }, 20000));
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added[0].key, server.Url("/files/doi/pdf/0.pdf"));
    EXPECT_EQ(added[0].tag, server.Url("/doi/pdf/0"));
    EXPECT_EQ(added[0].name, "Article 0");
    EXPECT_EQ(added[0].folder, "/saves/");
}

TEST_F(AnalysisRuns, StopEndsTheRunAfterTheItemInHand) {
    server.Route("/doi/pdf/", [](const HttpRequest& request) {
        HttpResponse response = HttpResponse::Text(
            ("<iframe id=\"pdfDocument\" src=\"/files" + request.path + ".pdf\">").toUtf8());
        response.delayMs = 200;
        return response;
    });
    auto run = MakeRun(AnalysisRunKind::All);
    run->Start();
    ASSERT_TRUE(WaitUntil([&] { return list.Item(0).status == kStatusAnalysing; }));
    run->Stop();
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }, 10000));
    // The fetch in progress was finished, nothing after it was touched.
    EXPECT_EQ(Statuses(), (std::vector<QString>{S, F, S, "", F}));
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST_F(AnalysisRuns, UnreachableServerFailsTheItemsAndTheRunGoesOn) {
    server.Route("/doi/pdf/", [](const HttpRequest&) {
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    });
    auto run = MakeRun(AnalysisRunKind::Unanalysed);
    run->SetFetchLimitMs(200);
    run->Start();
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }, 10000));
    EXPECT_EQ(Statuses(), (std::vector<QString>{F, F, S, F, F}));
    EXPECT_TRUE(added.empty());
}

TEST_F(AnalysisRuns, ItemsAddedDuringARunWaitForTheNext) {
    auto run = MakeRun(AnalysisRunKind::All);
    run->Start();
    list.AddHarvested("Late", server.Url("/doi/pdf/9"), server.Url("/results?page=2"), "pdf", "", "");
    ASSERT_TRUE(WaitUntil([&] { return finished == 1; }, 20000));
    EXPECT_EQ(list.Item(5).status, "");
}

TEST_F(AnalysisRuns, DestroyingARunMidFetchIsSafe) {
    server.Route("/doi/pdf/", [](const HttpRequest&) {
        HttpResponse response = HttpResponse::Text("<iframe id=\"pdfDocument\" src=\"/x.pdf\">");
        response.delayMs = 300;
        return response;
    });
    auto run = MakeRun(AnalysisRunKind::All);
    run->Start();
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    run.reset();
    WaitUntil([] { return false; }, 500);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(finished, 0);
}

}  // namespace

namespace {

// Outside input at its worst: the item ends "成功" or "失败", never a crash.
struct BadPageCase {
    const char* name;
    std::function<HttpResponse()> page;
    QString articlePath;  // the analysis item's key on the server
    QString expectedStatus;
};

class BadPages : public ::testing::TestWithParam<BadPageCase> {};

TEST_P(BadPages, ItemEndsSucceededOrFailed) {
    const BadPageCase& c = GetParam();
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.SetFallback([&](const HttpRequest&) { return c.page(); });
    QNetworkAccessManager network;
    AnalysisListModel list;
    list.AddHarvested("Title", server.Url(c.articlePath), server.Url("/results"), "pdf", "", "");
    std::vector<ArticleDownload> added;
    ASSERT_TRUE(AnalyseAll(list, network, true, 40000, &added, 30000));
    EXPECT_EQ(list.Item(0).status, c.expectedStatus);
    EXPECT_EQ(added.size(), c.expectedStatus == kStatusSucceeded ? 1u : 0u);
    for (const ArticleDownload& d : added) {
        EXPECT_TRUE(d.key.startsWith(QLatin1String("http")));
        EXPECT_LE(d.name.toUtf8().size(), 255);
    }
}

QByteArray FramePage(const QByteArray& src) {
    return "<html><body><iframe id=\"pdfDocument\" src=\"" + src + "\"></iframe></body></html>";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPages,
    ::testing::Values(
        BadPageCase{"TwentyMegabytePage",
                    [] {
                        return HttpResponse::Text(QByteArray(20 * 1024 * 1024, 'x') +
                                                  FramePage("/files/big.pdf"));
                    },
                    "/doi/pdf/1", kStatusSucceeded},
        BadPageCase{"BinaryBody",
                    [] {
                        QByteArray bytes;
                        for (int i = 0; i < 500000; ++i) bytes.append(char((i * 2654435761u) >> 24));
                        return HttpResponse::Text(bytes, "application/octet-stream");
                    },
                    "/doi/pdf/1", kStatusFailed},
        BadPageCase{
            "InvalidUtf8AroundTheFrame",
            [] { return HttpResponse::Text("\xC3\x28\xFF\xFE" + FramePage("/f/x.pdf") + "\xE2\x82"); },
            "/doi/pdf/1", kStatusSucceeded},
        BadPageCase{
            "FrameSourceOf100KB",
            [] { return HttpResponse::Text(FramePage("/f/" + QByteArray(100 * 1024, 'a') + ".pdf")); },
            "/doi/pdf/1", kStatusSucceeded},
        BadPageCase{"SpacesAndQuotesInTheFrameSource",
                    [] { return HttpResponse::Text(FramePage("/my files/&quot;best&quot; paper.pdf")); },
                    "/doi/pdf/1", kStatusSucceeded},
        BadPageCase{"SpacesAndQuotesInTheArticleAddress",
                    [] { return HttpResponse::Text(FramePage("x.pdf")); }, "/doi/pdf/a b\"c'd",
                    kStatusSucceeded},
        BadPageCase{"LocalFileInTheFrame", [] { return HttpResponse::Text(FramePage("file:///etc/passwd")); },
                    "/doi/pdf/1", kStatusFailed},
        BadPageCase{"NotFoundPageWithoutFrame",
                    [] { return HttpResponse::Status(404, "Not Found", "<html>gone</html>"); }, "/doi/pdf/1",
                    kStatusFailed},
        BadPageCase{"ConnectionReset",
                    [] {
                        HttpResponse r;
                        r.resetBeforeHeaders = true;
                        return r;
                    },
                    "/doi/pdf/1", kStatusFailed}),
    [](const ::testing::TestParamInfo<BadPageCase>& info) { return std::string(info.param.name); });

}  // namespace
