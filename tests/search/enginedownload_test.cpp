// The browser engine's own download on its own, with the real engine
// (offscreen) against a local server: what the item shows and what the save
// folder holds, also while the file arrives.
#include <gtest/gtest.h>
#include <QDir>

#include "download/downloadlistmodel.h"
#include "httpserver.h"
#include "download/gui/enginedownload.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::Describe;
using transfertest::Listing;
using transfertest::PdfBody;

// One server answer and what must be seen once the download has ended. The strings are UTF-8 and
// are decoded only when compared.
struct EngineRow {
    const char* name;
    HttpResponse answer;
    ItemState state;
    const char* reason;
    // "" demands an empty percent column; a null pointer would leave the column unchecked.
    const char* percent;
    bool fileKept;  // "paper.pdf" holds the body afterwards
};

// GoogleTest finds this by argument-dependent lookup, so a failing row is reported by its name and
// not as a dump of the struct's bytes.
void PrintTo(const EngineRow& row, std::ostream* out) {
    *out << row.name;
}

// A function-local static is built on the first call, so kRows can use it while it is itself being
// initialized. The served bytes and the expected bytes are then the same array.
const QByteArray& Body() {
    static const QByteArray body = PdfBody(40000);
    return body;
}

const EngineRow kRows[] = {
    {"PdfArrivesWhole", HttpResponse::Text(Body(), "application/pdf"), ItemState::Done, "", "100%", true},
    {"PageInsteadOfAFile",
     HttpResponse::Text("<html><head><title>Sign in</title></head><body>no</body></html>"), ItemState::Failed,
     "浏览器打开的是网页，不是文件", "", false},
    {"ErrorPage",
     HttpResponse::Status(404, "Not Found", "<html><head><title>Not found</title></head></html>")
         .Header("Content-Type", "text/html"),
     ItemState::Failed, "浏览器打开的是网页，不是文件", "", false},
    {"RefusalSavedAsAFile",
     HttpResponse::Text("<html><head><title>Access Denied</title></head><body>no</body></html>",
                        "application/octet-stream"),
     // Every byte came, but a failed item never reads 100%.
     ItemState::Failed, "拒绝访问", "", false},
};

class EngineDownloadRows : public ::testing::TestWithParam<EngineRow> {};

TEST_P(EngineDownloadRows, ItemAndSaveFolder) {
    const EngineRow& row = GetParam();
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    const HttpResponse answer = row.answer;
    server.Route(QStringLiteral("/file"), [answer](const HttpRequest&) { return answer; });
    // The save folder lies inside a folder of the test's own, so that a file left beside it, and
    // not only one left in it, shows up at the end.
    const QString parent = testhome::MakeFolder(QStringLiteral("run"));
    const QString folder = testhome::MakeFolder(QStringLiteral("run/papers"));
    DownloadListModel list;
    const DownloadItemId id = list.Add(server.Url(QStringLiteral("/file")), QStringLiteral("paper"),
                                       QStringLiteral("pdf"), folder + QLatin1Char('/'), QString());
    list.SetState(id, ItemState::Downloading);
    EngineDownload download(&list, id, server.Url(QStringLiteral("/file")),
                            folder + QStringLiteral("/paper.pdf"), EngineDownload::Settings{10, 20000});
    std::optional<TransferResult> end;
    // Connected before Start(), so that no early signal is missed.
    QObject::connect(&download, &ItemTransfer::finished, [&](const TransferResult& result) { end = result; });
    download.Start();
    // The end has to come through the event loop: code that calls Start() and then goes on setting
    // up must not find the transfer already over.
    EXPECT_FALSE(end.has_value()) << "finished inside Start()";
    // An ASSERT, since the lines below read `end`, which is empty if the wait runs out.
    ASSERT_TRUE(WaitUntil([&] { return end.has_value(); }, 30000));

    const DownloadItem& item = *list.Find(id);
    EXPECT_EQ(item.state, row.state);
    EXPECT_EQ(end->done, row.state == ItemState::Done);
    EXPECT_EQ(item.reason, QString::fromUtf8(row.reason));
    if (row.percent) {
        EXPECT_EQ(item.Text(DownloadColumn::Percent), QString::fromUtf8(row.percent));
    }
    // A failed row expects an empty folder: neither the placeholder nor part of the answer may
    // stay behind.
    const QMap<QString, QByteArray> expected =
        row.fileKept ? QMap<QString, QByteArray>{{"paper.pdf", Body()}} : QMap<QString, QByteArray>{};
    EXPECT_EQ(Listing(folder), expected) << Describe(Listing(folder)).toStdString();
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(Listing(parent), (QMap<QString, QByteArray>{{"papers", "<dir>"}}));
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineDownloadRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Sends the file slowly and looks at the folder on each poll. With 2000 bytes per chunk, a body of
// 40000 bytes takes 20 chunks, 30 ms apart, so about 0.6 s in which to catch it half arrived.
TEST(EngineDownload, NothingButThePlaceholderUnderTheNameUntilTheFileIsWhole) {
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route(QStringLiteral("/slow"), [](const HttpRequest&) {
        HttpResponse r = HttpResponse::Text(Body(), "application/pdf");
        r.chunkSize = 2000;
        r.chunkIntervalMs = 30;
        return r;
    });
    const QString folder = testhome::MakeFolder(QStringLiteral("papers"));
    DownloadListModel list;
    const DownloadItemId id = list.Add(server.Url(QStringLiteral("/slow")), QStringLiteral("paper"),
                                       QStringLiteral("pdf"), folder + QLatin1Char('/'), QString());
    EngineDownload download(&list, id, server.Url(QStringLiteral("/slow")),
                            folder + QStringLiteral("/paper.pdf"), EngineDownload::Settings{10, 20000});
    bool ended = false;
    QObject::connect(&download, &ItemTransfer::finished, [&] { ended = true; });
    download.Start();
    bool seenWhileArriving = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Text that is no number, such as a blank column, converts to 0, and the check below
            // then passes over that poll.
            const int received = list.Find(id)->Text(DownloadColumn::Downloaded).toInt();
            if (!ended && received > 0 && received < Body().size()) {
                seenWhileArriving = true;
                // The length is given because the second byte is zero: without it the array would
                // end after the first byte.
                EXPECT_EQ(Listing(folder),
                          (QMap<QString, QByteArray>{{"paper.pdf", QByteArray("\x01\x00", 2)}}));
            }
            return ended;
        },
        30000));
    // Without this the test would also pass if no poll had fallen between the first byte and the
    // last, and the folder had not been looked at.
    EXPECT_TRUE(seenWhileArriving);
    EXPECT_EQ(list.Find(id)->state, ItemState::Done);
    EXPECT_EQ(Listing(folder), (QMap<QString, QByteArray>{{"paper.pdf", Body()}}));
}

}  // namespace
