// Method 1 against a real HTTP server on 127.0.0.1: one row per way the
// server can answer (or misbehave), each checked on the item's texts and on
// the exact contents of the save folder afterwards.
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <functional>
#include <memory>
#include <vector>

#include "articlepages.h"
#include "download/completefile.h"
#include "download/singletransfer.h"
#include "download/transfernetwork.h"
#include "httpserver.h"
#include "platform/persistentcookiejar.h"
#include "platform/programnetwork.h"
#include "publishersite.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

using namespace transfertest;

namespace {

const QString kName = QStringLiteral("Paper");

// One transfer of one item, as the scheduler would start it. The save folder
// "papers" stands alone in a folder of its own, so that anything written
// beside it shows.
class TransferRig {
public:
    TransferRig()
        : parent(testhome::MakeFolder(QStringLiteral("run"))),
          folder(testhome::MakeFolder(QStringLiteral("run/papers"))) {
        server.Listen();
    }

    DownloadItemId Add(const QString& address, const QString& type = QStringLiteral("pdf"),
                       const QString& tag = QString(), const QString& name = kName) {
        const DownloadItemId id = list.Add(address, name, type, folder, tag);
        list.SetState(id, ItemState::Downloading);
        return id;
    }

    // Runs the transfer to its end; false when it did not end in time.
    bool Run(DownloadItemId id, const SingleTransferSettings& settings, const SingleTransferLimits& limits,
             const ProxyChoice& proxy = {}, int timeoutMs = 20000) {
        transfer = std::make_unique<SingleTransfer>(&list, id, network.ManagerFor(proxy), settings, limits);
        QObject::connect(transfer.get(), &ItemTransfer::connectionStateChanged,
                         [this](const QString& text) { states << text; });
        QObject::connect(transfer.get(), &ItemTransfer::finished, [this](const TransferResult& end) {
            ++endings;
            result = end.done;
            EXPECT_EQ(end.ending, TransferResult::Ending::Reported) << "every end of method 1 is reported";
        });
        transfer->Start();
        EXPECT_EQ(endings, 0) << "finished inside Start()";
        return WaitUntil([&] { return endings > 0; }, timeoutMs);
    }

    const DownloadItem& Item(DownloadItemId id) const { return *list.Find(id); }

    HttpServer server;
    DownloadListModel list;
    QString parent;
    QString folder;
    TransferNetwork network;
    std::unique_ptr<SingleTransfer> transfer;
    QStringList states;
    int endings = 0;
    bool result = false;
};

class FolderLocks : public ::testing::Test {
protected:
    void TearDown() override { UnlockAll(); }
};

// --- one table of server behaviours ------------------------------------------------

struct Expected {
    ItemState state;
    const char* size;  // nullptr: not looked at
    const char* received;
    const char* percent;
};

struct ServerRow {
    ServerRow(std::string rowName, std::function<void(HttpServer&)> rowRoutes, Expected rowExpected,
              QMap<QString, QByteArray> rowFiles, SameNameAction rowPolicy = SameNameAction::Rename,
              double rowMaxMB = 10, SingleTransferLimits rowLimits = {5000, 5000})
        : name(std::move(rowName)),
          routes(std::move(rowRoutes)),
          expected(rowExpected),
          files(std::move(rowFiles)),
          policy(rowPolicy),
          maxMB(rowMaxMB),
          limits(rowLimits) {}

    std::string name;
    // Routes of the server; the item's address is /file.
    std::function<void(HttpServer&)> routes;
    Expected expected;
    // The exact contents of the save folder afterwards.
    QMap<QString, QByteArray> files;
    SameNameAction policy;
    double maxMB;
    SingleTransferLimits limits;
    QString nameBefore = kName;
    QString nameAfter = kName;
    QString typeAfter = QStringLiteral("pdf");
    // The connection state shown last, when it matters.
    QString lastState;
    // Plants files in the save folder before the transfer.
    std::function<void(const QString& folder)> before;
    bool lockFolder = false;
    // The transfer must end within this time (a failure that has to wait for
    // a time limit would take longer).
    int withinMs = 4000;
};

void Serve(HttpServer& server, const QString& path, const HttpResponse& response) {
    server.Route(path, [response](const HttpRequest&) { return response; });
}

HttpResponse Pdf(qint64 size) {
    return HttpResponse::Text(PdfBody(size), "application/pdf");
}

HttpResponse Configure(HttpResponse response, const std::function<void(HttpResponse&)>& change) {
    change(response);
    return response;
}

// A body in a content coding, labelled as a PDF.
HttpResponse Coded(const QByteArray& body, const QByteArray& coding) {
    return HttpResponse::Text(body, "application/pdf").Header("Content-Encoding", coding);
}

// A chunked body written by hand, so that it can be broken.
HttpResponse RawChunked(const QByteArray& wire) {
    return Configure(HttpResponse::Text(wire, "application/pdf").Header("Transfer-Encoding", "chunked"),
                     [](HttpResponse& r) { r.sendContentLength = false; });
}

QString Repeat(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

std::function<void(HttpServer&)> At(const HttpResponse& response) {
    return [response](HttpServer& server) { Serve(server, QStringLiteral("/file"), response); };
}

std::function<void(HttpServer&)> RedirectTo(const QByteArray& location) {
    return At(
        Configure(HttpResponse::Redirect(location), [](HttpResponse& r) { r.sendContentLength = false; }));
}

void Plant(const QString& folder, const QString& name, const QByteArray& content) {
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

const QByteArray kOld = "OLD FILE";
constexpr qint64 kTenMB = 10 * 1024 * 1024;

std::vector<ServerRow> ServerRows() {
    const QByteArray pdf = PdfBody(3000);
    std::vector<ServerRow> rows;

    // --- a body that arrives whole ---
    rows.push_back({"ContentLengthWith200",
                    At(Pdf(3000)),
                    {ItemState::Done, "3000", "3000", "100%"},
                    {{"Paper.pdf", pdf}}});
    rows.push_back({"NoLengthWith200StreamedToTheEnd",
                    At(Configure(Pdf(3000), [](HttpResponse& r) { r.sendContentLength = false; })),
                    {ItemState::Done, "3000", "3000", "100%"},
                    {{"Paper.pdf", pdf}}});
    rows.push_back({"ChunkedWith200StreamedToTheEnd",
                    At(Configure(Pdf(3000), [](HttpResponse& r) { r.chunked = true; })),
                    {ItemState::Done, "3000", "3000", "100%"},
                    {{"Paper.pdf", pdf}}});
    // An empty or broken body is no download, whatever the status line said.
    {
        ServerRow row{"DeclaredZeroWithAnEmptyBody",
                      At(HttpResponse::Text("", "application/pdf")),
                      {ItemState::Failed, "下载失败", "0", ""},
                      {}};
        row.lastState = QStringLiteral("11 与主机通讯时出现了错误:200:没有收到文件内容");
        rows.push_back(row);
    }
    rows.push_back({"NoLengthAndNoBytes",
                    At(Configure(HttpResponse::Text("", "application/pdf"),
                                 [](HttpResponse& r) { r.sendContentLength = false; })),
                    {ItemState::Failed, "下载失败", "0", ""},
                    {}});
    rows.push_back(
        {"ChunkedWithNoBytes",
         At(Configure(HttpResponse::Text("", "application/pdf"), [](HttpResponse& r) { r.chunked = true; })),
         {ItemState::Failed, "下载失败", "0", ""},
         {}});
    rows.push_back({"BadChunkSize",
                    At(RawChunked("zz\r\n%PDF-1.4\r\n0\r\n\r\n")),
                    {ItemState::Failed, "下载失败", nullptr, ""},
                    {}});

    rows.push_back({"MoreBytesThanDeclaredKeepsTheDeclaredLength",
                    At(Configure(HttpResponse::Text(PdfBody(1000) + QByteArray(2000, 'x'), "application/pdf"),
                                 [](HttpResponse& r) { r.declaredLength = 1000; })),
                    {ItemState::Done, "1000", "1000", "100%"},
                    {{"Paper.pdf", PdfBody(1000)}}});
    rows.push_back({"LateAnswerWithinTheHeaderWait",
                    At(Configure(Pdf(3000), [](HttpResponse& r) { r.delayMs = 300; })),
                    {ItemState::Done, "3000", "3000", "100%"},
                    {{"Paper.pdf", pdf}},
                    SameNameAction::Rename,
                    10,
                    {2000, 5000}});

    // --- a body in a coding we did not ask for is decoded ---
    rows.push_back({"GzipWithALengthIsDecoded",
                    At(Coded(Gzip(pdf), "gzip")),
                    {ItemState::Done, "3000", "3000", "100%"},
                    {{"Paper.pdf", pdf}}});
    rows.push_back(
        {"GzipWithoutALengthIsDecoded",
         At(Configure(Coded(Gzip(pdf), "gzip"), [](HttpResponse& r) { r.sendContentLength = false; })),
         {ItemState::Done, "3000", "3000", "100%"},
         {{"Paper.pdf", pdf}}});
    rows.push_back({"GzipChunkedInSmallPiecesIsDecoded",
                    At(Configure(Coded(Gzip(pdf), "x-gzip"),
                                 [](HttpResponse& r) {
                                     r.chunked = true;
                                     r.chunkSize = 100;
                                 })),
                    {ItemState::Done, "3000", "3000", "100%"},
                    {{"Paper.pdf", pdf}}});
    rows.push_back({"DeflateIsDecoded",
                    At(Coded(ZlibDeflate(pdf), "deflate")),
                    {ItemState::Done, "3000", "3000", "100%"},
                    {{"Paper.pdf", pdf}}});
    rows.push_back({"RawDeflateIsDecoded",
                    At(Coded(RawDeflate(pdf), "deflate")),
                    {ItemState::Done, "3000", "3000", "100%"},
                    {{"Paper.pdf", pdf}}});
    {
        ServerRow row{"GzipBehindARedirectIsDecoded",
                      nullptr,
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"Paper.pdf", pdf}}};
        row.routes = [pdf](HttpServer& server) {
            RedirectTo("/real")(server);
            Serve(server, QStringLiteral("/real"), Coded(Gzip(pdf), "gzip"));
        };
        rows.push_back(row);
    }
    {
        // A few kilobytes that would inflate to 16 MB stop at the limit.
        ServerRow row{"GzipBombStopsAtTheLimit",
                      At(Coded(Gzip(QByteArray(16 * 1024 * 1024, '\0')), "gzip")),
                      {ItemState::Done, "未知", nullptr, "大文件，跳过"},
                      {}};
        row.maxMB = 1;
        rows.push_back(row);
    }
    {
        ServerRow row{"GzipCutShortFails",
                      At(Coded(Gzip(pdf).chopped(6), "gzip")),
                      {ItemState::Failed, "下载失败", nullptr, ""},
                      {}};
        row.lastState = QStringLiteral("11 与主机通讯时出现了错误:200:按内容编码 gzip 解码失败");
        rows.push_back(row);
    }
    rows.push_back(
        {"GzipThatIsNoGzipFails", At(Coded(pdf, "gzip")), {ItemState::Failed, "下载失败", "0", ""}, {}});
    {
        ServerRow row{
            "CodingThatCannotBeReadFails", At(Coded(pdf, "br")), {ItemState::Failed, "下载失败", "", ""}, {}};
        row.lastState = QStringLiteral("11 与主机通讯时出现了错误:200:无法解码的内容编码 br");
        rows.push_back(row);
    }

    // --- redirections go through the whole-body fetch ---
    {
        ServerRow row{"RedirectWithoutLengthFetchedWhole",
                      nullptr,
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"Paper.pdf", pdf}}};
        row.routes = [](HttpServer& server) {
            RedirectTo("/real")(server);
            Serve(server, QStringLiteral("/real"), Pdf(3000));
        };
        rows.push_back(row);
    }
    {
        // The notice's own length and page type are not the file's.
        ServerRow row{"RedirectWithALengthFetchedWhole",
                      nullptr,
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"Paper.pdf", pdf}}};
        row.routes = [](HttpServer& server) {
            Serve(server, QStringLiteral("/file"),
                  Configure(HttpResponse::Redirect("/real"), [](HttpResponse& r) { r.body = HtmlPage(); }));
            Serve(server, QStringLiteral("/real"), Pdf(3000));
        };
        rows.push_back(row);
    }
    {
        // Publishers send readers through several hops (resolver, site, file).
        ServerRow row{"ThreeRedirectionsFetchedWhole",
                      nullptr,
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"Paper.pdf", pdf}}};
        row.routes = [](HttpServer& server) {
            RedirectTo("/hop2")(server);
            Serve(server, QStringLiteral("/hop2"), HttpResponse::Redirect("/hop3"));
            Serve(server, QStringLiteral("/hop3"), HttpResponse::Redirect("/real"));
            Serve(server, QStringLiteral("/real"), Pdf(3000));
        };
        rows.push_back(row);
    }
    rows.push_back({"RedirectLoopFetchesNothing", RedirectTo("/file"), {ItemState::Failed, "", "", ""}, {}});
    rows.push_back({"RedirectToAFileAddressFetchesNothing",
                    RedirectTo("file:///etc/hostname"),
                    {ItemState::Failed, "", "", ""},
                    {}});
    rows.push_back({"RedirectToADataAddressFetchesNothing",
                    RedirectTo("data:application/pdf;base64,JVBERi0xLjQK"),
                    {ItemState::Failed, "", "", ""},
                    {}});
    rows.push_back({"RedirectToAnFtpAddressFetchesNothing",
                    RedirectTo("ftp://127.0.0.1/x.pdf"),
                    {ItemState::Failed, "", "", ""},
                    {}});
    {
        ServerRow row{"RedirectToAMissingFileFails", nullptr, {ItemState::Failed, "", "", ""}, {}};
        row.routes = [](HttpServer& server) { RedirectTo("/gone")(server); };
        rows.push_back(row);
    }

    // --- the size limit ---
    {
        ServerRow row{"ExactlyTheLimitIsDownloaded",
                      At(Pdf(kTenMB)),
                      {ItemState::Done, "10485760", "10485760", "100%"},
                      {{"Paper.pdf", PdfBody(kTenMB)}}};
        row.withinMs = 15000;
        rows.push_back(row);
    }
    rows.push_back(
        {"OneByteOverTheLimitIsSkipped", At(Pdf(kTenMB + 1)), {ItemState::Done, "", "", "大文件，跳过"}, {}});
    {
        ServerRow row{
            "UndeclaredBodyOverTheLimitIsRemoved",
            At(Configure(Pdf(3 * 1024 * 1024 / 2), [](HttpResponse& r) { r.sendContentLength = false; })),
            {ItemState::Done, "未知", nullptr, "大文件，跳过"},
            {}};
        row.maxMB = 1;
        rows.push_back(row);
    }
    {
        ServerRow row{"EndlessBodyIsCutAtTheLimit",
                      At(Configure(Pdf(0), [](HttpResponse& r) { r.endlessBody = true; })),
                      {ItemState::Done, "未知", nullptr, "大文件，跳过"},
                      {}};
        row.maxMB = 1;
        rows.push_back(row);
    }

    // --- time limits and broken connections ---
    {
        ServerRow row{"StallPastTheLimitDeletesThePartialFile",
                      At(Configure(Pdf(5000), [](HttpResponse& r) { r.idleAfterBodyBytes = 1000; })),
                      {ItemState::Failed, "下载失败", "1000", "20%"},
                      {}};
        row.limits = {5000, 400};
        rows.push_back(row);
    }
    {
        ServerRow row{"NoAnswerWithinTheHeaderWait",
                      At(Configure(Pdf(10), [](HttpResponse& r) { r.neverAnswer = true; })),
                      {ItemState::Failed, "", "", ""},
                      {}};
        row.limits = {400, 5000};
        rows.push_back(row);
    }
    rows.push_back({"ConnectionClosedBeforeTheDeclaredLengthFailsAtOnce",
                    At(Configure(Pdf(5000), [](HttpResponse& r) { r.cutAfterBodyBytes = 2000; })),
                    {ItemState::Failed, "下载失败", "2000", "40%"},
                    {},
                    SameNameAction::Rename,
                    10,
                    {60000, 60000}});
    rows.push_back({"ResetBeforeTheHeaders",
                    At(Configure(Pdf(10), [](HttpResponse& r) { r.resetBeforeHeaders = true; })),
                    {ItemState::Failed, "", "", ""},
                    {}});
    rows.push_back({"ResetDuringTheHeaders",
                    At(Configure(Pdf(10), [](HttpResponse& r) { r.cutAfterHeaderBytes = 12; })),
                    {ItemState::Failed, "", "", ""},
                    {}});
    rows.push_back({"ResetMidBodyWithALength",
                    At(Configure(Pdf(5000),
                                 [](HttpResponse& r) {
                                     r.cutAfterBodyBytes = 2000;
                                     r.resetOnCut = true;
                                 })),
                    {ItemState::Failed, "下载失败", "2000", "40%"},
                    {}});
    // A body that ends with its connection cannot be told from one cut by a
    // reset (the network stack reports both as the end); a chunked one can.
    rows.push_back({"ResetMidChunkedBody",
                    At(Configure(Pdf(5000),
                                 [](HttpResponse& r) {
                                     r.chunked = true;
                                     r.cutAfterBodyBytes = 2000;
                                     r.resetOnCut = true;
                                 })),
                    {ItemState::Failed, "下载失败", nullptr, ""},
                    {}});

    // --- error pages and types ---
    {
        ServerRow row{"NotFoundPageIsNoFile",
                      At(HttpResponse::Status(404, "Not Found", HtmlPage())),
                      {ItemState::Failed, "下载失败", "", ""},
                      {}};
        row.typeAfter = QStringLiteral("html");
        rows.push_back(row);
    }
    {
        ServerRow row{"ServerErrorPageWithoutALengthIsNoFile",
                      At(Configure(HttpResponse::Status(500, "Internal Server Error", HtmlPage()),
                                   [](HttpResponse& r) { r.sendContentLength = false; })),
                      {ItemState::Failed, "下载失败", "", ""},
                      {}};
        row.typeAfter = QStringLiteral("html");
        rows.push_back(row);
    }
    {
        // Sent as a PDF, a web page is no download of the PDF: nothing is
        // kept, and the item says why (the complete-file rule). Every byte
        // came, but a failed item never reads 100%.
        ServerRow row{"WebPageSentAsAPdfFailsAndKeepsNoFile",
                      At(HttpResponse::Text(HtmlPage(), "application/pdf")),
                      {ItemState::Failed, "下载失败", "82", ""},
                      {}};
        row.lastState = QStringLiteral("11 与主机通讯时出现了错误:200:") +
                        CompleteFileReason(CompleteFileVerdict::NotAPdf);
        // The page rules still see the page it was.
        row.typeAfter = QStringLiteral("htm");
        rows.push_back(row);
        ServerRow page{"WebPageSentAsAPageIsStoredAsHtm",
                       At(HttpResponse::Text(HtmlPage(), "text/html")),
                       {ItemState::Done, "82", "82", "100%"},
                       {{"Paper.htm", HtmlPage()}}};
        page.typeAfter = QStringLiteral("htm");
        rows.push_back(page);
    }
    {
        ServerRow row{"TypeFromContentType",
                      At(HttpResponse::Text("word processor bytes", "application/msword")),
                      {ItemState::Done, "20", "20", "100%"},
                      {{"Paper.doc", "word processor bytes"}}};
        row.typeAfter = QStringLiteral("doc");
        rows.push_back(row);
    }
    {
        ServerRow row{"TypeFromContentDisposition",
                      At(HttpResponse::Text("thesis bytes", "application/octet-stream")
                             .Header("Content-Disposition", "attachment; filename=\"thesis.caj\"")),
                      {ItemState::Done, "12", "12", "100%"},
                      {{"Paper.caj", "thesis bytes"}}};
        row.typeAfter = QStringLiteral("caj");
        rows.push_back(row);
    }

    // --- the file already there ---
    {
        ServerRow row{"RenameNumbersBesideTheOldFile",
                      At(Pdf(3000)),
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"Paper.pdf", kOld}, {"Paper[001].pdf", pdf}}};
        row.before = [](const QString& folder) { Plant(folder, QStringLiteral("Paper.pdf"), kOld); };
        row.nameAfter = QStringLiteral("Paper[001]");
        rows.push_back(row);
    }
    {
        ServerRow row{"OverwriteReplacesTheOldFile",
                      At(Pdf(3000)),
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"Paper.pdf", pdf}},
                      SameNameAction::Overwrite};
        row.before = [](const QString& folder) { Plant(folder, QStringLiteral("Paper.pdf"), kOld); };
        rows.push_back(row);
    }
    {
        ServerRow row{"OverwriteKeepsTheOldFileWhenTheTransferFails",
                      At(Configure(Pdf(5000), [](HttpResponse& r) { r.cutAfterBodyBytes = 2000; })),
                      {ItemState::Failed, "下载失败", "2000", "40%"},
                      {{"Paper.pdf", kOld}},
                      SameNameAction::Overwrite};
        row.before = [](const QString& folder) { Plant(folder, QStringLiteral("Paper.pdf"), kOld); };
        rows.push_back(row);
    }
    {
        ServerRow row{
            "OverwriteKeepsTheOldFileWhenTheBodyIsTooLarge",
            At(Configure(Pdf(3 * 1024 * 1024 / 2), [](HttpResponse& r) { r.sendContentLength = false; })),
            {ItemState::Done, "未知", nullptr, "大文件，跳过"},
            {{"Paper.pdf", kOld}},
            SameNameAction::Overwrite,
            1};
        row.before = [](const QString& folder) { Plant(folder, QStringLiteral("Paper.pdf"), kOld); };
        rows.push_back(row);
    }
    {
        ServerRow row{"SkipPolicyReplacesAFileOfTheNewType",
                      At(HttpResponse::Text("word processor bytes", "application/msword")),
                      {ItemState::Done, "20", "20", "100%"},
                      {{"Paper.doc", "word processor bytes"}},
                      SameNameAction::Skip};
        row.before = [](const QString& folder) { Plant(folder, QStringLiteral("Paper.doc"), kOld); };
        row.typeAfter = QStringLiteral("doc");
        rows.push_back(row);
    }
    {
        // The link is replaced by the new file; what it pointed at is untouched.
        ServerRow row{"LinkAtTheTargetIsReplacedNotWrittenThrough",
                      At(Pdf(3000)),
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"Paper.pdf", pdf}, {"victim.txt", "precious"}},
                      SameNameAction::Overwrite};
        row.before = [](const QString& folder) {
            Plant(folder, QStringLiteral("victim.txt"), "precious");
            QFile::link(folder + QStringLiteral("/victim.txt"), folder + QStringLiteral("/Paper.pdf"));
        };
        rows.push_back(row);
    }
    {
        ServerRow row{"DanglingLinkAtTheTargetIsReplaced",
                      At(Pdf(3000)),
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"Paper.pdf", pdf}},
                      SameNameAction::Overwrite};
        row.before = [](const QString& folder) {
            QFile::link(folder + QStringLiteral("/nowhere.txt"), folder + QStringLiteral("/Paper.pdf"));
        };
        rows.push_back(row);
    }
    {
        // Under rename a link counts as a taken name.
        ServerRow row{"LinkAtTheTargetUnderRenameIsLeftAlone",
                      At(Pdf(3000)),
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"Paper.pdf", LinkEntry(QString())}, {"Paper[001].pdf", pdf}}};
        row.before = [](const QString& folder) {
            QFile::link(folder + QStringLiteral("/nowhere.txt"), folder + QStringLiteral("/Paper.pdf"));
        };
        row.nameAfter = QStringLiteral("Paper[001]");
        rows.push_back(row);
    }
    {
        ServerRow row{"OldFileThatCannotBeMovedCannotBeReplaced",
                      At(Pdf(3000)),
                      {ItemState::Failed, "8", "8", "无法替换"},
                      {{"Paper.pdf", kOld}},
                      SameNameAction::Overwrite};
        row.before = [](const QString& folder) { Plant(folder, QStringLiteral("Paper.pdf"), kOld); };
        row.lockFolder = true;
        rows.push_back(row);
    }
    {
        ServerRow row{"ReadOnlySaveFolderFails", At(Pdf(3000)), {ItemState::Failed, "下载失败", "0", ""}, {}};
        row.lockFolder = true;
        rows.push_back(row);
    }
    {
        // The save folder itself is a link: it is not followed.
        ServerRow row{
            "SaveFolderThatIsALinkFails", At(Pdf(3000)), {ItemState::Failed, "下载失败", "", ""}, {}};
        row.before = [](const QString& folder) {
            const QString elsewhere = testhome::MakeFolder(QStringLiteral("elsewhere"));
            QDir(folder).removeRecursively();
            QFile::link(elsewhere, folder);
        };
        rows.push_back(row);
    }

    // --- names ---
    {
        ServerRow row{"NameThatCleansToNothingGetsAVisibleName",
                      At(Pdf(3000)),
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"未命名.pdf", pdf}}};
        row.nameBefore = QStringLiteral("..");
        row.nameAfter = QStringLiteral("未命名");
        rows.push_back(row);
    }
    {
        ServerRow row{"ControlAndBidiCharactersLeaveTheName",
                      At(Pdf(3000)),
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{"Annual reportfdp.exe.pdf", pdf}}};
        row.nameBefore = QStringLiteral("Annual\t report\u202Efdp.exe\x1b");
        row.nameAfter = QStringLiteral("Annual reportfdp.exe");
        rows.push_back(row);
    }
    {
        ServerRow row{"BracketsThatOverflowTheNameAreCut",
                      At(Pdf(3000)),
                      {ItemState::Done, "3000", "3000", "100%"},
                      {{Repeat("[]", 60) + ".pdf", kOld}, {Repeat("『』", 41) + "『.pdf", pdf}}};
        row.nameBefore = Repeat("[]", 60);
        row.before = [](const QString& folder) { Plant(folder, Repeat("[]", 60) + ".pdf", kOld); };
        row.nameAfter = Repeat("『』", 41) + "『";
        rows.push_back(row);
    }
    return rows;
}

class ServerBehaviour : public FolderLocks, public ::testing::WithParamInterface<ServerRow> {};

TEST_P(ServerBehaviour, ItemAndSaveFolderAfterwards) {
    const ServerRow& row = GetParam();
    TransferRig rig;
    row.routes(rig.server);
    if (row.before) row.before(rig.folder);
    if (row.lockFolder) {
        ASSERT_TRUE(LockFolder(rig.folder));
    }
    // Links are listed by where they point; an expected link to "" means "the
    // one that was planted".
    QMap<QString, QByteArray> expectedFiles = row.files;
    for (auto it = expectedFiles.begin(); it != expectedFiles.end(); ++it)
        if (it.value() == LinkEntry(QString())) it.value() = Listing(rig.folder).value(it.key());

    const DownloadItemId id =
        rig.Add(rig.server.Url(QStringLiteral("/file")), QStringLiteral("pdf"), QString(), row.nameBefore);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(rig.Run(id, {row.policy, row.maxMB}, row.limits));
    EXPECT_LT(clock.elapsed(), row.withinMs);

    const DownloadItem& item = rig.Item(id);
    EXPECT_EQ(item.state, row.expected.state);
    EXPECT_EQ(rig.result, row.expected.state == ItemState::Done);
    if (row.expected.size) {
        EXPECT_EQ(item.Text(DownloadColumn::Size), QString::fromUtf8(row.expected.size));
    }
    if (row.expected.received) {
        EXPECT_EQ(item.Text(DownloadColumn::Downloaded), QString::fromUtf8(row.expected.received));
    }
    if (row.expected.percent) {
        EXPECT_EQ(item.Text(DownloadColumn::Percent), QString::fromUtf8(row.expected.percent));
    }
    EXPECT_EQ(item.Name(), row.nameAfter);
    EXPECT_EQ(item.Type(), row.typeAfter);
    if (!row.lastState.isEmpty()) {
        EXPECT_EQ(rig.states.value(rig.states.size() - 1), row.lastState);
    }

    UnlockAll();
    const QMap<QString, QByteArray> listing = Listing(rig.folder);
    EXPECT_TRUE(listing == expectedFiles) << "save folder holds " << Describe(listing).toStdString()
                                          << ", expected " << Describe(expectedFiles).toStdString();
    if (!QFileInfo(rig.folder).isSymLink()) {
        EXPECT_EQ(Listing(rig.parent), (QMap<QString, QByteArray>{{"papers", "<dir>"}}))
            << "nothing beside the save folder";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerBehaviour, ::testing::ValuesIn(ServerRows()),
                         [](const auto& info) { return info.param.name; });

// --- what the list shows while the body arrives ---------------------------------------

TEST(SingleTransferProgress, UnknownLengthReadsUnknownUntilTheEndThenTheByteCount) {
    TransferRig rig;
    Serve(rig.server, QStringLiteral("/file"), Configure(Pdf(6000), [](HttpResponse& r) {
              r.sendContentLength = false;
              r.chunkSize = 1000;
              r.chunkIntervalMs = 40;
          }));
    const DownloadItemId id = rig.Add(rig.server.Url(QStringLiteral("/file")));
    QStringList seen;
    QObject::connect(&rig.list, &QAbstractItemModel::dataChanged, [&] {
        const DownloadItem& item = rig.Item(id);
        seen << item.Text(DownloadColumn::Size) + QLatin1Char('/') + item.Text(DownloadColumn::Downloaded) +
                    QLatin1Char('/') + item.Text(DownloadColumn::Percent);
    });
    ASSERT_TRUE(rig.Run(id, {}, {5000, 5000}));
    ASSERT_GE(seen.size(), 3);
    EXPECT_TRUE(seen.contains(QStringLiteral("未知/1000/"))) << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(seen.last(), QStringLiteral("6000/6000/100%"));
    // The list changes only when the file grew: no two equal snapshots in a row.
    for (int i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]);
}

TEST(SingleTransferProgress, DeclaredLengthShowsThePercentOfTheFile) {
    TransferRig rig;
    Serve(rig.server, QStringLiteral("/file"), Configure(Pdf(4000), [](HttpResponse& r) {
              r.chunkSize = 1000;
              r.chunkIntervalMs = 40;
          }));
    const DownloadItemId id = rig.Add(rig.server.Url(QStringLiteral("/file")));
    QStringList percents;
    QObject::connect(&rig.list, &QAbstractItemModel::dataChanged, [&] {
        const QString percent = rig.Item(id).Text(DownloadColumn::Percent);
        if (!percent.isEmpty() && (percents.isEmpty() || percents.last() != percent)) percents << percent;
    });
    ASSERT_TRUE(rig.Run(id, {}, {5000, 5000}));
    EXPECT_EQ(percents, (QStringList{"25%", "50%", "75%", "100%"}));
}

TEST(SingleTransferProgress, ConnectionStatesInPanelOrder) {
    TransferRig rig;
    Serve(rig.server, QStringLiteral("/file"), Pdf(3000));
    const DownloadItemId id = rig.Add(rig.server.Url(QStringLiteral("/file")));
    ASSERT_TRUE(rig.Run(id, {}, {5000, 5000}));
    EXPECT_EQ(rig.states,
              (QStringList{"3 正在与主机连接...", "6 发送请求已成功。", "7 正在接收主机的响应...",
                           "8 已成功地接收到主机的响应。", "12 该请求已经完成，并且所有数据均已接收到。"}));

    TransferRig missing;
    const DownloadItemId gone = missing.Add(missing.server.Url(QStringLiteral("/nothing")));
    ASSERT_TRUE(missing.Run(gone, {}, {5000, 5000}));
    EXPECT_EQ(missing.states.last(), QStringLiteral("11 与主机通讯时出现了错误:404:Not Found"));
}

// --- the request ------------------------------------------------------------------------

struct RefererRow {
    const char* name;
    const char* tag;
    const char* path;      // of the item's address on the server
    const char* expected;  // "@" stands for the server's base address
};

class RefererRule : public ::testing::TestWithParam<RefererRow> {};

TEST_P(RefererRule, SentWithTheRequest) {
    const RefererRow& row = GetParam();
    TransferRig rig;
    Serve(rig.server, QStringLiteral("/pdf/deep/file.pdf"), Pdf(100));
    Serve(rig.server, QStringLiteral("/"), Pdf(100));
    const DownloadItemId id = rig.Add(rig.server.BaseUrl() + QString::fromUtf8(row.path),
                                      QStringLiteral("pdf"), QString::fromUtf8(row.tag));
    ASSERT_TRUE(rig.Run(id, {}, {5000, 5000}));
    ASSERT_EQ(rig.server.Requests().size(), 1);
    EXPECT_EQ(QString::fromUtf8(rig.server.Requests()[0].Header("Referer")),
              QString::fromUtf8(row.expected).replace(QLatin1Char('@'), rig.server.BaseUrl()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefererRule,
    ::testing::Values(RefererRow{"TagIsSentAsItIs", "https://library.test/doi/10.1/x", "/pdf/deep/file.pdf",
                                 "https://library.test/doi/10.1/x"},
                      RefererRow{"NoTagSendsSchemeAndHost", "", "/pdf/deep/file.pdf", "@"},
                      RefererRow{"NoTagAndNoPathSendsTheAddress", "", "", "@"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleTransferRequest, RefererOfAnAddressWithoutAPathIsTheWholeAddress) {
    EXPECT_EQ(RefererFor(QString(), QStringLiteral("http://host.test")), QStringLiteral("http://host.test"));
    EXPECT_EQ(RefererFor(QString(), QStringLiteral("https://host.test:8443/a/b?c=/d")),
              QStringLiteral("https://host.test:8443"));
}

TEST(SingleTransferRequest, ProxyCarriesTheRequestWhenItIsOn) {
    TransferRig rig;
    // The proxy answers the absolute-address request itself: the publisher's
    // host is never looked up.
    Serve(rig.server, QStringLiteral("/pdf/article.pdf"), Pdf(2500));
    const DownloadItemId id = rig.Add(QStringLiteral("http://publisher.invalid/pdf/article.pdf"));
    ASSERT_TRUE(rig.Run(id, {}, {5000, 5000},
                        {true, QStringLiteral("127.0.0.1"), QString::number(rig.server.Port())}));
    EXPECT_EQ(rig.Item(id).state, ItemState::Done);
    ASSERT_EQ(rig.server.Requests().size(), 1);
    EXPECT_TRUE(rig.server.Requests()[0].IsProxyRequest());
    EXPECT_EQ(rig.server.Requests()[0].target, QByteArray("http://publisher.invalid/pdf/article.pdf"));
    EXPECT_EQ(Listing(rig.folder), (QMap<QString, QByteArray>{{"Paper.pdf", PdfBody(2500)}}));
}

TEST(SingleTransferRequest, UnusableProxyFailsWithoutGoingOutDirectly) {
    TransferRig rig;
    Serve(rig.server, QStringLiteral("/file"), Pdf(100));
    const DownloadItemId id = rig.Add(rig.server.Url(QStringLiteral("/file")));
    ASSERT_TRUE(rig.Run(id, {}, {5000, 5000}, {true, QString(), QStringLiteral("80")}));
    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    EXPECT_TRUE(rig.server.Requests().isEmpty());
    EXPECT_TRUE(Listing(rig.folder).isEmpty());
}

TEST(SingleTransferRequest, OnlyWebAddressesAreFetched) {
    for (const QString& address :
         {QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://127.0.0.1/a.pdf"),
          QStringLiteral("not an address")}) {
        TransferRig rig;
        const DownloadItemId id = rig.Add(address);
        ASSERT_TRUE(rig.Run(id, {}, {5000, 5000}));
        EXPECT_EQ(rig.Item(id).state, ItemState::Failed) << address.toStdString();
        EXPECT_TRUE(Listing(rig.folder).isEmpty()) << address.toStdString();
    }
}

// --- stop and the folder --------------------------------------------------------------------

TEST(SingleTransferStop, StopMidBodyCancelsAndDeletesThePartialFile) {
    TransferRig rig;
    Serve(rig.server, QStringLiteral("/file"), Configure(Pdf(50000), [](HttpResponse& r) {
              r.chunkSize = 1000;
              r.chunkIntervalMs = 30;
          }));
    const DownloadItemId id = rig.Add(rig.server.Url(QStringLiteral("/file")));
    auto transfer =
        std::make_unique<SingleTransfer>(&rig.list, id, rig.network.ManagerFor({}), SingleTransferSettings{},
                                         SingleTransferLimits{5000, 5000});
    int endings = 0;
    QObject::connect(transfer.get(), &ItemTransfer::finished, [&](const TransferResult& end) {
        ++endings;
        EXPECT_FALSE(end.done);
    });
    transfer->Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.Item(id).Text(DownloadColumn::Downloaded).toInt() >= 2000; }));
    EXPECT_FALSE(transfer->IsExecuting());
    // The name is taken, but the bytes are never under it before they are complete.
    const QMap<QString, QByteArray> during = Listing(rig.folder);
    ASSERT_EQ(during.size(), 2) << Describe(during).toStdString();
    EXPECT_EQ(during.value(QStringLiteral("Paper.pdf")), QByteArray());
    EXPECT_TRUE(during.lastKey().startsWith(QLatin1Char('.')) ||
                during.firstKey().startsWith(QLatin1Char('.')));
    transfer->cancel();
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    EXPECT_EQ(rig.Item(id).Text(DownloadColumn::Size), QStringLiteral("下载取消"));
    EXPECT_TRUE(Listing(rig.folder).isEmpty());
    transfer->cancel();
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(endings, 1);
}

TEST(SingleTransferFolder, FolderThatCannotBeMadeFailsAndKeepsItsText) {
    TransferRig rig;
    Serve(rig.server, QStringLiteral("/file"), Pdf(100));
    // The save folder would have to be made below a plain file.
    Plant(rig.folder, QStringLiteral("blocker"), "x");
    const QString folder = rig.folder + QStringLiteral("/blocker/papers/");
    const DownloadItemId id = rig.list.Add(rig.server.Url(QStringLiteral("/file")), kName,
                                           QStringLiteral("pdf"), folder, QString());
    rig.list.SetState(id, ItemState::Downloading);
    ASSERT_TRUE(rig.Run(id, {}, {5000, 5000}));
    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    EXPECT_EQ(rig.Item(id).Text(DownloadColumn::Size), QStringLiteral("下载失败"));
    EXPECT_EQ(rig.Item(id).Folder(), folder);
    EXPECT_EQ(Listing(rig.folder), (QMap<QString, QByteArray>{{"blocker", "x"}}));
}

TEST(SingleTransferFolder, FolderThatVanishesDuringTheTransferFailsIt) {
    TransferRig rig;
    Serve(rig.server, QStringLiteral("/file"), Configure(Pdf(20000), [](HttpResponse& r) {
              r.chunkSize = 2000;
              r.chunkIntervalMs = 20;
          }));
    const DownloadItemId id = rig.Add(rig.server.Url(QStringLiteral("/file")));
    auto transfer =
        std::make_unique<SingleTransfer>(&rig.list, id, rig.network.ManagerFor({}), SingleTransferSettings{},
                                         SingleTransferLimits{5000, 5000});
    bool ended = false;
    QObject::connect(transfer.get(), &ItemTransfer::finished, [&] { ended = true; });
    transfer->Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.Item(id).Text(DownloadColumn::Downloaded).toInt() >= 2000; }));
    ASSERT_TRUE(QDir(rig.folder).removeRecursively());
    ASSERT_TRUE(WaitUntil([&] { return ended; }));
    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    EXPECT_EQ(rig.Item(id).Text(DownloadColumn::Size), QStringLiteral("下载失败"));
    EXPECT_FALSE(QFileInfo::exists(rig.folder));
}

// The save folder changes while the body arrives: the file never lands
// anywhere but in the folder opened for the transfer, and the item, whose
// folder column no longer leads there, fails and takes its file back.
struct FolderTrickRow {
    const char* name;
    SameNameAction policy;
    bool oldFile;  // a "Paper.pdf" is in the folder before the transfer
    // Done to the save folder mid-transfer; returns where its files now are.
    std::function<QString(const QString& folder, const QString& parent)> trick;
    // Expected contents afterwards: of the folder the files went to, of the
    // place the save folder's path now leads to, and of the parent.
    QMap<QString, QByteArray> filesWent;
    QMap<QString, QByteArray> pathLeadsTo;
    QMap<QString, QByteArray> parent;
};

class FolderTricks : public ::testing::TestWithParam<FolderTrickRow> {};

TEST_P(FolderTricks, FileStaysInTheOpenedFolderAndTheItemFails) {
    const FolderTrickRow& row = GetParam();
    TransferRig rig;
    Serve(rig.server, QStringLiteral("/file"), Configure(Pdf(20000), [](HttpResponse& r) {
              r.chunkSize = 1000;
              r.chunkIntervalMs = 20;
          }));
    if (row.oldFile) Plant(rig.folder, QStringLiteral("Paper.pdf"), kOld);
    const DownloadItemId id = rig.Add(rig.server.Url(QStringLiteral("/file")));
    auto transfer = std::make_unique<SingleTransfer>(&rig.list, id, rig.network.ManagerFor({}),
                                                     SingleTransferSettings{row.policy, 10},
                                                     SingleTransferLimits{5000, 5000});
    bool ended = false;
    bool done = true;
    QObject::connect(transfer.get(), &ItemTransfer::finished, [&](const TransferResult& end) {
        ended = true;
        done = end.done;
    });
    transfer->Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.Item(id).Text(DownloadColumn::Downloaded).toInt() >= 2000; }));
    const QString went = row.trick(rig.folder, rig.parent);
    ASSERT_TRUE(WaitUntil([&] { return ended; }, 10000));

    EXPECT_FALSE(done);
    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    EXPECT_EQ(rig.Item(id).Text(DownloadColumn::Size), QStringLiteral("下载失败"));
    EXPECT_EQ(Listing(went), row.filesWent) << Describe(Listing(went)).toStdString();
    EXPECT_EQ(Listing(rig.folder), row.pathLeadsTo) << Describe(Listing(rig.folder)).toStdString();
    // A planted link is listed by where it points, which the row cannot know.
    QMap<QString, QByteArray> parent = row.parent;
    for (auto it = parent.begin(); it != parent.end(); ++it)
        if (it.value() == LinkEntry(QString())) it.value() = Listing(rig.parent).value(it.key());
    EXPECT_EQ(Listing(rig.parent), parent) << Describe(Listing(rig.parent)).toStdString();
}

QString RenameAway(const QString& folder, const QString& parent) {
    const QString moved = RenameFolderAway(folder, parent);
    EXPECT_FALSE(moved.isEmpty());
    return moved;
}

QString SwapForALink(const QString& folder, const QString& parent) {
    const QString moved = SwapFolderForALink(folder, parent, QStringLiteral("Paper.pdf"));
    EXPECT_FALSE(moved.isEmpty());
    return moved;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FolderTricks,
    ::testing::Values(FolderTrickRow{"RenamedFolderKeepsNoFile",
                                     SameNameAction::Rename,
                                     false,
                                     RenameAway,
                                     {},
                                     {},
                                     {{"renamed", "<dir>"}}},
                      FolderTrickRow{"RenamedFolderGetsItsOldFileBack",
                                     SameNameAction::Overwrite,
                                     true,
                                     RenameAway,
                                     {{"Paper.pdf", kOld}},
                                     {},
                                     {{"renamed", "<dir>"}}},
                      FolderTrickRow{"FolderSwappedForALinkNeverWritesThere",
                                     SameNameAction::Rename,
                                     false,
                                     SwapForALink,
                                     {},
                                     {{"Paper.pdf", "NOT YOURS"}},
                                     {{"renamed", "<dir>"}, {"papers", LinkEntry(QString())}}},
                      FolderTrickRow{"FolderSwappedForALinkOldFileBackInPlace",
                                     SameNameAction::Overwrite,
                                     true,
                                     SwapForALink,
                                     {{"Paper.pdf", kOld}},
                                     {{"Paper.pdf", "NOT YOURS"}},
                                     {{"renamed", "<dir>"}, {"papers", LinkEntry(QString())}}},
                      FolderTrickRow{"FolderRecreatedEmptyStaysEmpty",
                                     SameNameAction::Rename,
                                     false,
                                     [](const QString& folder, const QString& parent) {
                                         const QString moved = RenameAway(folder, parent);
                                         EXPECT_TRUE(QDir().mkdir(folder));
                                         return moved;
                                     },
                                     {},
                                     {},
                                     {{"renamed", "<dir>"}, {"papers", "<dir>"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleTransferFolder, MissingFolderIsMadeAndAnsweredWithTheFile) {
    TransferRig rig;
    Serve(rig.server, QStringLiteral("/file"), Pdf(100));
    const QString folder = rig.folder + QStringLiteral("/new/deeper");
    const DownloadItemId id = rig.list.Add(rig.server.Url(QStringLiteral("/file")), kName,
                                           QStringLiteral("pdf"), folder, QString());
    rig.list.SetState(id, ItemState::Downloading);
    ASSERT_TRUE(rig.Run(id, {}, {5000, 5000}));
    EXPECT_EQ(rig.Item(id).state, ItemState::Done);
    EXPECT_EQ(rig.Item(id).Folder(), folder + QLatin1Char('/'));
    EXPECT_EQ(Listing(folder), (QMap<QString, QByteArray>{{"Paper.pdf", PdfBody(100)}}));
}

// --- the session of the browser -------------------------------------------------------------

TEST(SingleTransferSession, MembersOnlyPdfComesWithTheProgramsSignIn) {
    PublisherSite site;
    ASSERT_TRUE(site.Start());
    const QString pdf = articlepages::PdfUrl(site.BaseUrl(), articlepages::MembersOnlyDoi());
    ProgramCookieJar()->Clear();

    TransferRig before;
    const DownloadItemId refused = before.Add(pdf);
    ASSERT_TRUE(before.Run(refused, {}, {5000, 5000}));
    EXPECT_EQ(before.Item(refused).state, ItemState::Failed);
    EXPECT_TRUE(Listing(before.folder).isEmpty());

    // A sign-in made anywhere in the program (the browser feeds the same jar)
    // counts for the downloads.
    QNetworkRequest login(QUrl(site.Url(QStringLiteral("/login"))));
    login.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = ProgramNetwork()->post(login, QByteArray("user=reader&password=quillmere"));
    ASSERT_TRUE(WaitUntil([&] { return reply->isFinished(); }));
    reply->deleteLater();

    TransferRig after;
    after.folder = testhome::MakeFolder(QStringLiteral("signed in"));
    const DownloadItemId allowed =
        after.list.Add(pdf, kName, QStringLiteral("pdf"), after.folder, site.Url(QStringLiteral("/")));
    after.list.SetState(allowed, ItemState::Downloading);
    ASSERT_TRUE(after.Run(allowed, {}, {5000, 5000}));
    EXPECT_EQ(after.Item(allowed).state, ItemState::Done);
    EXPECT_EQ(Listing(after.folder).value(QStringLiteral("Paper.pdf")).left(5), QByteArray("%PDF-"));
    ProgramCookieJar()->Clear();
}

// --- certificates --------------------------------------------------------------------------

const char* const kSelfSignedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUZAXeFJK83xkV4304k+3ZxDw4wWAwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNTAyNDQxNVoYDzIxMjYxMTIx
MDI0NDE1WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATW5m/aq/7qys5j4tqkn4PPcu34h8AAZgq8obl9xjS+NzFhitmsfpyz
sRF7lGKO/S1dJlsnmzfxkYeZLdQJMlOMo2QwYjAdBgNVHQ4EFgQUAt3wVJTxaL4d
DCREfE4Ho+W4I+swHwYDVR0jBBgwFoAUAt3wVJTxaL4dDCREfE4Ho+W4I+swDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IBOAJdpg+8Ypli1pT3BrKK/aijXOWXBILtmRmlVeBD7bAiEAtrw4tGhhw4HbMIAq
r3u0TceWntOLV+HJK79LcQuUaG8=
-----END CERTIFICATE-----
)";

// A test-only key for the certificate above; it protects nothing.
const char* const kSelfSignedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQghRM/Jo3QYZISMEWr
FYPWyRy7S4fcodQhZyy87szhwy6hRANCAATW5m/aq/7qys5j4tqkn4PPcu34h8AA
Zgq8obl9xjS+NzFhitmsfpyzsRF7lGKO/S1dJlsnmzfxkYeZLdQJMlOM
-----END PRIVATE KEY-----
)";

TEST(SingleTransferTls, UntrustedCertificateFailsTheTransfer) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    QSslServer tls;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(QByteArray(kSelfSignedCertificate)));
    configuration.setPrivateKey(QSslKey(QByteArray(kSelfSignedKey), QSsl::Ec));
    ASSERT_FALSE(configuration.localCertificate().isNull());
    ASSERT_FALSE(configuration.privateKey().isNull());
    tls.setSslConfiguration(configuration);
    int handshakes = 0;
    int requestsRead = 0;
    QObject::connect(&tls, &QSslServer::startedEncryptionHandshake, [&](QSslSocket*) { ++handshakes; });
    QObject::connect(&tls, &QSslServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* socket = tls.nextPendingConnection()) {
            QObject::connect(socket, &QIODevice::readyRead, [&requestsRead, socket] {
                socket->readAll();
                ++requestsRead;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\n%PDF-1.4\n");
            });
        }
    });
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost));

    TransferRig rig;
    const DownloadItemId id = rig.Add(QStringLiteral("https://127.0.0.1:%1/file.pdf").arg(tls.serverPort()));
    ASSERT_TRUE(rig.Run(id, {}, {5000, 5000}));
    EXPECT_GE(handshakes, 1);
    EXPECT_EQ(requestsRead, 0);
    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    EXPECT_TRUE(Listing(rig.folder).isEmpty());
    EXPECT_TRUE(rig.states.last().startsWith(
        QStringLiteral("11 与主机通讯时出现了错误:%1:").arg(int(QNetworkReply::SslHandshakeFailedError))))
        << rig.states.join(QLatin1Char('|')).toStdString();
}

}  // namespace
