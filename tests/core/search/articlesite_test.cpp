// The test library's reading pages and PDFs, analysed by the program's own
// analysis run into a real download list (no browser): every frame variant of
// the site ends as the download item it should.
#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

#include "articlepages.h"
#include "download/downloadlistmodel.h"
#include "publishersite.h"
#include "search/analysislist.h"
#include "search/articleanalysis.h"
#include "support/testhome.h"

namespace {

// Blocks until the reply is finished, so a test can read the body as a plain return value. Pass
// contentType only when the header matters; with null it is not read.
QByteArray Get(QNetworkAccessManager& network, const QString& url, QByteArray* contentType = nullptr) {
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    WaitUntil([&] { return reply->isFinished(); }, 10000);
    if (contentType) *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

class ArticleSite : public ::testing::Test {
protected:
    // StatusOf finds a row again by the reading page address used here as its key, so both must
    // build it the same way. An ASSERT that fails in SetUp keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(site.Start());
        articlepages::AddArticlePages(site.Server());
        for (const QString& doi : articlepages::ArticleDois())
            list.AddHarvested(doi, site.Url(articlepages::ReadingPagePath(doi)), site.ResultPageUrl(1), "pdf", "",
                         "");
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the checks after the
    // call still run, against a half-finished list.
    void AnalyseAll() {
        AnalysisRun::Hooks hooks;
        hooks.naming = [] { return AnalysisNaming{FileNamingMode::AddressFileName, "/saves/"}; };
        hooks.addDownload = [this](const ArticleDownload& d) {
            downloads.Add(d.key, d.name, d.type, d.folder, d.tag);
        };
        AnalysisRun run(&list, &network, AnalysisRunKind::All, hooks);
        bool finished = false;
        // Connected before Run, so a run that finishes at once is still noticed.
        QObject::connect(&run, &AnalysisRun::Finished, [&] { finished = true; });
        run.Start();
        ASSERT_TRUE(WaitUntil([&] { return finished; }, 30000));
    }

    QString StatusOf(const QString& doi) const {
        return list.Item(list.RowOfKey(site.Url(articlepages::ReadingPagePath(doi)))).status;
    }

    // Members are destroyed in reverse order, so the server outlives the network manager and both
    // lists.
    PublisherSite site;
    QNetworkAccessManager network;
    AnalysisListModel list;
    DownloadListModel downloads;
};

TEST_F(ArticleSite, EveryFrameVariantEndsAsItShould) {
    AnalyseAll();
    int expectedItems = 0;
    for (const QString& doi : articlepages::ArticleDois()) {
        const QString pdf = articlepages::PdfUrl(site.BaseUrl(), doi);
        // Nobody has logged in here, as the fixture is built anew for each test. That is why the
        // members-only article counts as unreadable although it has a PDF address.
        const bool readable =
            !pdf.isEmpty() && articlepages::VariantOf(doi) != articlepages::FrameVariant::MembersOnly;
        EXPECT_EQ(StatusOf(doi), readable ? QStringLiteral("成功") : QStringLiteral("失败"))
            << doi.toStdString();
        if (!readable) continue;
        ++expectedItems;
        const DownloadItem* item = downloads.Find(downloads.FindKey(pdf));
        ASSERT_NE(item, nullptr) << doi.toStdString();
        EXPECT_EQ(item->state, ItemState::Waiting);
        EXPECT_EQ(item->tag, site.Url(articlepages::ReadingPagePath(doi)));
        EXPECT_EQ(item->Folder(), "/saves/");
        EXPECT_EQ(item->Type(), "pdf");
        // Named after the address: the file name without ".pdf" and the query.
        EXPECT_EQ(item->Name(), doi.section('/', -1));
    }
    // Unreadable articles were skipped without being counted, so this also proves that they left
    // no item behind.
    EXPECT_EQ(downloads.Count(), expectedItems);
}

TEST_F(ArticleSite, PdfsBehindTheFramesArePdfs) {
    for (const QString& doi : {QStringLiteral("10.9999/qm.1.1"), QStringLiteral("10.9999/qm.1.2")}) {
        QByteArray type;
        const QByteArray body = Get(network, articlepages::PdfUrl(site.BaseUrl(), doi), &type);
        EXPECT_TRUE(body.startsWith("%PDF-1.4")) << doi.toStdString();
        // Trimmed first, because white space may follow the end marker.
        EXPECT_TRUE(body.trimmed().endsWith("%%EOF"));
        EXPECT_EQ(type, "application/pdf");
    }
}

// The same PDF address is fetched before and after the login. One network manager does the
// fetches, the login and the analysis, so cookies it receives go along with the later requests.
TEST_F(ArticleSite, MembersOnlyArticleNeedsTheSession) {
    const QString doi = articlepages::MembersOnlyDoi();
    const QString pdf = articlepages::PdfUrl(site.BaseUrl(), doi);
    EXPECT_FALSE(Get(network, pdf).startsWith("%PDF"));

    QNetworkRequest request(QUrl(site.Url("/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = network.post(request, QByteArray("user=reader&password=quillmere"));
    ASSERT_TRUE(WaitUntil([&] { return reply->isFinished(); }));
    reply->deleteLater();

    EXPECT_TRUE(Get(network, pdf).startsWith("%PDF"));
    AnalyseAll();
    EXPECT_EQ(StatusOf(doi), QStringLiteral("成功"));
    // Zero is the id that stands for no item.
    EXPECT_NE(downloads.FindKey(pdf), DownloadItemId(0));
}

}  // namespace
