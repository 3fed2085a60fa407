// The multi-connection method against a real local server: the transfer
// control Downloader on its own, and the parallel transfers of a download
// session writing into its real download list, reported to a recording view.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "download/downloader.h"
#include "download/downloadsession.h"
#include "app/filenaming.h"
#include "download/paralleltransfer.h"
#include "download/redownload.h"
#include "httpserver.h"
#include "platform/clock.h"
#include "platform/persistentcookiejar.h"
#include "platform/programnetwork.h"
#include "support/filefailures.h"
#include "support/sessionrecorder.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::ReadAll;
using transfertest::WriteFile;

// A body that type detection takes for a PDF, the rest random, ending with
// the end-of-file marker when there is room for it.
QByteArray PdfBody(int size) {
    // Left uninitialized because the loop writes each byte. The start and the end are then
    // replaced by pieces of equal length, so the size stays as asked: 300 gives 9 bytes of header,
    // 284 random ones and 7 of marker.
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) body[i] = char(QRandomGenerator::global()->bounded(256));
    const QByteArray head("%PDF-1.4\n");
    // The header is cut to the size, so a body of 0 stays empty and one of 4 is "%PDF".
    body.replace(0, qMin(size, int(head.size())), head.left(size));
    const QByteArray end("\n%%EOF\n");
    if (size >= 2 * int(end.size())) body.replace(size - int(end.size()), int(end.size()), end);
    return body;
}

// Every entry of a folder, hidden ones included, sorted.
QStringList Entries(const QString& folder) {
    // Hidden entries matter because a body in progress gathers in a file whose name starts with a
    // dot; without them a partial file left behind would go unseen. Sorting by name puts that file
    // before the target.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A download session in method 2 on a clock of the test's, a local server
// and a save folder.
class Rig {
public:
    // With false the session gets no clock from here and runs on real time; moving the rig's clock
    // then has no effect on it.
    explicit Rig(bool manualClock = true) : session(manualClock ? &clock : nullptr) {
        EXPECT_TRUE(server.Listen());
        SetOption(session, &DownloadOptions::method, DownloadMethod::Parallel);
        SetOption(session, &DownloadOptions::maxFileSizeMB, 10);
        // The second number is the inactivity limit, 300 s on the session's clock. With the manual
        // clock a transfer times out only when the test moves the clock that far.
        session.SetWatchdog({5, 300 * 1000});
        folder = testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/');
    }

    DownloadListModel& List() { return session.List(); }
    // A reference to the listed item, not a snapshot; copy it to keep a state. An item that has
    // left the list gives a shared empty one, so the reference is valid in that case too.
    const DownloadItem& Item(DownloadItemId id) {
        static const DownloadItem gone;
        const DownloadItem* item = List().Find(id);
        return item ? *item : gone;
    }

    // The type is pdf whatever the server will answer. A referring page is set so that a request
    // which sent it on would show it.
    DownloadItemId Add(const QString& name, const QString& pathAndQuery,
                       const QString& itemFolder = QString()) {
        return List().Add(server.Url(pathAndQuery), name, QStringLiteral("pdf"),
                          itemFolder.isEmpty() ? folder : itemFolder,
                          QStringLiteral("http://referrer.test/a"));
    }

    // What the scheduler does for a slot: the target path by the same-name
    // policy, the new name into column 0, then StartParallelTransfer.
    QString Start(int slot, DownloadItemId id, SameNameAction policy = SameNameAction::Rename) {
        // A copy, because SetText below changes the listed item while its key is still needed.
        const DownloadItem item = Item(id);
        QString name;
        // Looked up right before the transfer starts, when the placeholders of running transfers
        // are already on disk and count as names taken.
        const QString target = ChooseSavePath(item.Folder(), item.Name(), item.Type(), policy, &name);
        List().SetText(id, DownloadColumn::Name, name);
        session.StartParallelTransfer(slot, id, ChooseAddress(item.key), target);
        return target;
    }

    // The transfer control of a busy slot.
    Downloader* Control(int slot) const {
        // Null for a free slot or a transfer of another kind, so it is for use between Start and
        // the end of the transfer.
        auto* transfer = qobject_cast<ParallelTransfer*>(session.SlotTransfer(slot));
        return transfer ? transfer->Control() : nullptr;
    }

    // Waits in real time while events are processed. The manual clock stands still meanwhile, so a
    // stalled transfer is not timed out here unless the test moved the clock first.
    bool WaitFree(int slot, int timeoutMs = 10000) {
        return WaitUntil([&] { return !session.IsSlotBusy(slot); }, timeoutMs);
    }

    // The clock and the server stand before the session, so they are destroyed after it; the
    // session has a pointer to the clock. The view comes after the session it records.
    ManualClock clock;
    HttpServer server;
    DownloadSession session;
    SessionRecorder view{session};
    QString folder;
};

// --- outcomes of one transfer, by server behaviour --------------------------

struct OutcomeCase {
    const char* name;
    int bodySize;
    // In units of 1048576 bytes: with 1, a body of 1048576 is kept and one of 1048577 is skipped.
    double maxFileSizeMB;
    // Turns the body into the server's answer.
    std::function<HttpResponse(const QByteArray& body)> answer;
    const char* path;  // requested path ("/file" always answers with the body)
    ItemState state;
    // Expected columns 2, 3, 4; "#" stands for the body's size, nullptr for any text.
    const char* size;
    const char* downloaded;
    const char* percent;
    bool fileKept;
    int requests;  // -1: not counted
    // Whether DownloadProgress came at least once. The rows without a declared total expect false
    // even when the file arrives whole.
    bool progressSeen;
};

// gtest prints a failing case through this; without it the struct would appear as raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

HttpResponse Plain(const QByteArray& body) {
    HttpResponse response;
    response.body = body;
    response.Header("Content-Type", "application/pdf");
    return response;
}

// The number of requests shows which way a transfer went. 1 is the control's own read; 2 for a
// direct address means that the body had no declared total, or was empty, and the fallback fetched
// it again. Redirections count too: /moved3 leads to /moved2, /moved and /file, which makes 4. An
// error status, a refused redirection, a cut body or a limit reached brings no second try.
const OutcomeCase kOutcomes[] = {
    {"TotalKnown", 300000, 10, Plain, "/file", ItemState::Done, "#", "#", "100%", true, 1, true},
    {"TotalUnknownChunkedRefetchedByTheFallback", 200000, 10,
     [](const QByteArray& body) {
         HttpResponse r = Plain(body);
         // A chunked body declares no total, so no progress is reported and the fallback fetches
         // the file again.
         r.chunked = true;
         return r;
     },
     "/file", ItemState::Done, "#", "#", "100%", true, 2, false},
    {"TotalUnknownEndedByTheConnection", 50000, 10,
     [](const QByteArray& body) {
         HttpResponse r = Plain(body);
         // With neither a length nor chunks the body ends where the connection closes, which by
         // itself looks the same as a body cut short.
         r.sendContentLength = false;
         return r;
     },
     "/file", ItemState::Done, "#", "#", "100%", true, 2, false},
    {"CutShortAt990Of1000", 1000, 10,
     [](const QByteArray& body) {
         HttpResponse r = Plain(body);
         // The header still declares 1000, so 990 bytes are known to be too few: the percentage
         // stops at 99 and the partial file has to go.
         r.cutAfterBodyBytes = 990;
         return r;
     },
     "/file", ItemState::Failed, "1000", "990", "99%", false, 1, true},
    {"DeclaredAboveTheLimitOnTheFirstProgress", 1048577, 1, Plain, "/file", ItemState::Done, "1048577",
     nullptr, "大文件，跳过", false, 1, true},
    {"DeclaredExactlyAtTheLimit", 1048576, 1, Plain, "/file", ItemState::Done, "#", "#", "100%", true, 1,
     true},
    {"UndeclaredGrowingPastTheLimit", 1048576 + 70000, 1,
     [](const QByteArray& body) {
         HttpResponse r = Plain(body);
         // 1118576 bytes against a limit of 1048576. With no total to judge by, the limit can
         // strike only while bytes come in, hence the size "未知"; the fallback is not tried
         // afterwards.
         r.chunked = true;
         return r;
     },
     "/file", ItemState::Done, "未知", nullptr, "大文件，跳过", false, 1, false},
    {"NotFoundPage", 300, 10,
     [](const QByteArray&) { return HttpResponse::Status(404, "Not Found", "<html><body>no</body></html>"); },
     "/file", ItemState::Failed, "", "", "", false, 1, false},
    {"ServerErrorPage", 300, 10,
     [](const QByteArray&) {
         // An error page has a body of its own, yet it must not land in the folder under the
         // item's name, and the columns stay blank.
         return HttpResponse::Status(500, "Internal Server Error", "<html>oops</html>");
     },
     "/file", ItemState::Failed, "", "", "", false, 1, false},
    {"RedirectedToTheFile", 4000, 10, Plain, "/moved", ItemState::Done, "#", "#", "100%", true, 2, true},
    {"ThreeRedirectionsToTheFile", 4000, 10, Plain, "/moved3", ItemState::Done, "#", "#", "100%", true, 4,
     true},
    {"RedirectedToFtpIsRefused", 4000, 10, Plain, "/to-ftp", ItemState::Failed, "", "", "", false, 1, false},
    {"ResetBeforeAnyHeaderAlsoInTheFallback", 4000, 10,
     [](const QByteArray& body) {
         HttpResponse r = Plain(body);
         r.resetBeforeHeaders = true;
         return r;
     },
     // The network stack itself sends a request again when the connection
     // drops before any answer: the number of requests is its business.
     "/file", ItemState::Failed, "", "", "", false, -1, false},
    {"EmptyBodyAlsoInTheFallback", 0, 10, Plain, "/file", ItemState::Failed, "", "", "", false, 2, false},
};

class MultiTransferOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(MultiTransferOutcome, ItemStateColumnsAndFolder) {
    const OutcomeCase& c = GetParam();
    Rig rig;
    SetOption(rig.session, &DownloadOptions::maxFileSizeMB, c.maxFileSizeMB);
    const QByteArray body = PdfBody(c.bodySize);
    rig.server.Route(QStringLiteral("/file"), [&](const HttpRequest&) { return c.answer(body); });
    rig.server.Route(QStringLiteral("/moved"),
                     [](const HttpRequest&) { return HttpResponse::Redirect("/file"); });
    rig.server.Route(QStringLiteral("/moved2"),
                     [](const HttpRequest&) { return HttpResponse::Redirect("/moved"); });
    rig.server.Route(QStringLiteral("/moved3"),
                     [](const HttpRequest&) { return HttpResponse::Redirect("/moved2"); });
    rig.server.Route(QStringLiteral("/to-ftp"),
                     [](const HttpRequest&) { return HttpResponse::Redirect("ftp://127.0.0.1/file"); });

    const DownloadItemId id = rig.Add(QStringLiteral("paper"), QString::fromLatin1(c.path));
    const QString target = rig.Start(3, id);
    EXPECT_EQ(rig.Item(id).state, ItemState::Downloading);
    EXPECT_TRUE(rig.session.TransferBusy());
    EXPECT_EQ(rig.session.SlotItem(3), id);
    bool progressSeen = false;
    // Connecting after Start loses nothing, since the signals come from the event loop, which
    // turns only in WaitFree.
    QObject::connect(rig.Control(3), &Downloader::DownloadProgress,
                     [&](qint64, qint64, const QString&) { progressSeen = true; });

    // Moves the clock between start and end, so that the check of LastFinishTime below can tell
    // the end of the transfer from its start.
    rig.clock.Advance(1000);
    ASSERT_TRUE(rig.WaitFree(3));
    const DownloadItem& item = rig.Item(id);
    EXPECT_EQ(item.state, c.state);
    const auto expect = [&](int column, const char* text) {
        if (!text) return;
        const QString wanted = QString::fromUtf8(text) == QLatin1String("#") ? QString::number(c.bodySize)
                                                                             : QString::fromUtf8(text);
        EXPECT_EQ(item.Text(column), wanted) << "column " << column;
    };
    expect(DownloadColumn::Size, c.size);
    expect(DownloadColumn::Downloaded, c.downloaded);
    expect(DownloadColumn::Percent, c.percent);
    EXPECT_EQ(progressSeen, c.progressSeen);
    if (c.requests >= 0) {
        EXPECT_EQ(rig.server.Requests().size(), c.requests);
    }

    // Nothing but the finished file: no placeholder, and no hidden file with a
    // partial body (the listing counts hidden entries).
    if (c.fileKept) {
        EXPECT_EQ(Entries(rig.folder), QStringList{QStringLiteral("paper.pdf")});
        EXPECT_EQ(ReadAll(target), body);
    } else {
        EXPECT_EQ(Entries(rig.folder), QStringList());
    }
    // The session has one control even when idle, so 1 means that the slot's own control is gone;
    // six running transfers make 7.
    EXPECT_EQ(rig.session.CountDownloaderControls(), 1);
    EXPECT_EQ(rig.session.SlotItem(3), 0u);
    // The end was booked: the interval counts from it.
    EXPECT_EQ(rig.session.LastFinishTime(), rig.clock.NowMs());
}

INSTANTIATE_TEST_SUITE_P(ServerBehaviours, MultiTransferOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- bodies that are empty, broken or in a coding we did not ask for ------------

// The save folder "papers" stands alone in a folder of its own, so that
// anything written beside it shows.
struct BodyRow {
    const char* name;
    HttpResponse answer;  // at /file
    ItemState state;
    // Columns 2, 3 and 4; nullptr: not looked at.
    const char* size;
    const char* downloaded;
    const char* percent;
    // The exact contents of the save folder afterwards ("paper.pdf" holds the
    // decoded file).
    QMap<QString, QByteArray> files;
    const char* reason = "";
    double maxFileSizeMB = 10;
};

void PrintTo(const BodyRow& row, std::ostream* out) {
    *out << row.name;
}

// One body serves both sides of a row: its coded form is sent and the plain form expected on disk.
// Its 3000 bytes are the "3000" of the columns, which therefore count decoded bytes and not those
// sent.
const QByteArray& FixedPdf() {
    static const QByteArray pdf = transfertest::PdfBody(3000);
    return pdf;
}

// Only puts the label on; coding the body is the caller's part. That lets a row send a plain PDF
// labelled gzip or br.
HttpResponse Coded(const QByteArray& body, const QByteArray& coding) {
    return Plain(body).Header("Content-Encoding", coding);
}

// Takes the answer by value and hands back the changed copy, so that a table row can be written as
// one expression.
HttpResponse Changed(HttpResponse response, const std::function<void(HttpResponse&)>& change) {
    change(response);
    return response;
}

void NoLength(HttpResponse& r) {
    r.sendContentLength = false;
}

std::vector<BodyRow> BodyRows() {
    using transfertest::Gzip;
    const QByteArray pdf = FixedPdf();
    const QMap<QString, QByteArray> thePdf{{"paper.pdf", pdf}};
    // Bodies without a byte fail with the same reason however their length is declared. Coded
    // bodies are decoded, both forms of deflate included. Those that cannot be decoded fail with
    // the coding's name in the reason and leave no file. Chopping 6 bytes off a gzip body hits
    // only its 8-byte trailer of checksum and length: the data itself is whole, and the missing
    // end must still be noticed.
    return {
        {"DeclaredZeroWithAnEmptyBody", Plain(""), ItemState::Failed, "", "", "", {}, "没有收到文件内容"},
        {"NoLengthAndNoBytes",
         Changed(Plain(""), NoLength),
         ItemState::Failed,
         "",
         "",
         "",
         {},
         "没有收到文件内容"},
        {"ChunkedWithNoBytes",
         Changed(Plain(""), [](HttpResponse& r) { r.chunked = true; }),
         ItemState::Failed,
         "",
         "",
         "",
         {},
         "没有收到文件内容"},
        {"BadChunkSize",
         Changed(Plain("zz\r\n%PDF-1.4\r\n0\r\n\r\n").Header("Transfer-Encoding", "chunked"), NoLength),
         // The network stack reads a broken chunk as the end of an empty body.
         ItemState::Failed,
         "",
         "",
         "",
         {},
         "没有收到文件内容"},
        {"GzipWithALengthIsDecoded", Coded(Gzip(pdf), "gzip"), ItemState::Done, "3000", "3000", "100%",
         thePdf},
        {"GzipWithoutALengthIsDecoded", Changed(Coded(Gzip(pdf), "gzip"), NoLength), ItemState::Done, "3000",
         "3000", "100%", thePdf},
        {"GzipChunkedInSmallPiecesIsDecoded",
         Changed(Coded(Gzip(pdf), "x-gzip"),
                 [](HttpResponse& r) {
                     r.chunked = true;
                     // Small pieces split the coded stream at places that mean nothing to it, so
                     // the decoder has to keep its state from one piece to the next.
                     r.chunkSize = 100;
                 }),
         ItemState::Done, "3000", "3000", "100%", thePdf},
        {"DeflateIsDecoded", Coded(transfertest::ZlibDeflate(pdf), "deflate"), ItemState::Done, "3000",
         "3000", "100%", thePdf},
        {"RawDeflateIsDecoded", Coded(transfertest::RawDeflate(pdf), "deflate"), ItemState::Done, "3000",
         "3000", "100%", thePdf},
        // A few kilobytes that would inflate to 16 MB stop at the limit.
        {"GzipBombStopsAtTheLimit",
         Coded(Gzip(QByteArray(16 * 1024 * 1024, '\0')), "gzip"),
         ItemState::Done,
         "未知",
         nullptr,
         "大文件，跳过",
         {},
         "",
         1},
        {"GzipCutShortFails",
         Coded(Gzip(pdf).chopped(6), "gzip"),
         ItemState::Failed,
         "",
         "",
         "",
         {},
         "按内容编码 gzip 解码失败"},
        {"GzipThatIsNoGzipFails",
         Coded(pdf, "gzip"),
         ItemState::Failed,
         "",
         "",
         "",
         {},
         "按内容编码 gzip 解码失败"},
        {"CodingThatCannotBeReadFails",
         Coded(pdf, "br"),
         ItemState::Failed,
         "",
         "",
         "",
         {},
         "无法解码的内容编码 br"},
    };
}

class MultiTransferBody : public ::testing::TestWithParam<BodyRow> {};

TEST_P(MultiTransferBody, ItemStateColumnsAndFolders) {
    const BodyRow& row = GetParam();
    Rig rig;
    SetOption(rig.session, &DownloadOptions::maxFileSizeMB, row.maxFileSizeMB);
    const QString parent = testhome::MakeFolder(QStringLiteral("run"));
    rig.folder = testhome::MakeFolder(QStringLiteral("run/papers")) + QLatin1Char('/');
    const HttpResponse answer = row.answer;
    rig.server.Route(QStringLiteral("/file"), [answer](const HttpRequest&) { return answer; });

    const DownloadItemId id = rig.Add(QStringLiteral("paper"), QStringLiteral("/file"));
    rig.Start(2, id);
    rig.clock.Advance(1000);
    ASSERT_TRUE(rig.WaitFree(2));

    const DownloadItem& item = rig.Item(id);
    EXPECT_EQ(item.state, row.state);
    const auto expect = [&](int column, const char* text) {
        if (text) {
            EXPECT_EQ(item.Text(column), QString::fromUtf8(text)) << "column " << column;
        }
    };
    expect(DownloadColumn::Size, row.size);
    expect(DownloadColumn::Downloaded, row.downloaded);
    expect(DownloadColumn::Percent, row.percent);
    EXPECT_EQ(item.Name(), QStringLiteral("paper"));
    EXPECT_EQ(item.Type(), QStringLiteral("pdf"));
    EXPECT_EQ(item.reason, QString::fromUtf8(row.reason));
    // The listing gives the contents for each name, so one comparison finds leftovers, missing
    // files and wrong bytes.
    const QMap<QString, QByteArray> listing = transfertest::Listing(rig.folder);
    EXPECT_EQ(listing, row.files) << transfertest::Describe(listing).toStdString();
    EXPECT_EQ(transfertest::Listing(parent), (QMap<QString, QByteArray>{{"papers", "<dir>"}}));
}

INSTANTIATE_TEST_SUITE_P(Rows, MultiTransferBody, ::testing::ValuesIn(BodyRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// The save folder changes while the body arrives: no file lands anywhere but
// in the folder opened for the transfer, where neither the placeholder nor
// the partial body stays, and the item, whose folder column no longer leads
// there, fails. An old file of the same name ("覆盖") stays whole.
struct MultiFolderTrickRow {
    const char* name;
    bool oldFile;  // "paper.pdf" is in the save folder before the transfer
    // Done to the save folder mid-transfer; returns where its files now are.
    std::function<QString(const QString& folder, const QString& parent)> trick;
    // Expected contents afterwards: of the folder the files went to, of the
    // place the save folder's path now leads to, and of the parent.
    QMap<QString, QByteArray> filesWent;
    // Empty both for a path that no longer exists and for an empty folder; the listing of the
    // parent tells the two apart.
    QMap<QString, QByteArray> pathLeadsTo;
    QMap<QString, QByteArray> parent;
};

class MultiTransferFolderTricks : public ::testing::TestWithParam<MultiFolderTrickRow> {};

TEST_P(MultiTransferFolderTricks, NoFileElsewhereAndNoPlaceholderLeft) {
    const MultiFolderTrickRow& row = GetParam();
    Rig rig;
    const QString parent = testhome::MakeFolder(QStringLiteral("run"));
    const QString folder = testhome::MakeFolder(QStringLiteral("run/papers"));
    rig.folder = folder + QLatin1Char('/');
    const QByteArray body = PdfBody(40000);
    rig.server.Route(QStringLiteral("/slow"), [&](const HttpRequest&) {
        HttpResponse r = Plain(body);
        // 40 pieces of 1000 bytes, 20 ms apart, take about 0.8 s, which leaves time to change the
        // folder after the first 2000 bytes.
        r.chunkSize = 1000;
        r.chunkIntervalMs = 20;
        return r;
    });
    if (row.oldFile) {
        ASSERT_TRUE(WriteFile(rig.folder + QStringLiteral("paper.pdf"), "OLD FILE"));
    }
    const DownloadItemId id = rig.Add(QStringLiteral("paper"), QStringLiteral("/slow"));
    rig.Start(1, id, row.oldFile ? SameNameAction::Overwrite : SameNameAction::Rename);
    // Waits until bytes have come in; a trick played earlier would test the start of a transfer
    // and not one under way.
    ASSERT_TRUE(WaitUntil([&] { return rig.Item(id).Text(DownloadColumn::Downloaded).toInt() >= 2000; }));
    // went is where the opened folder now lies, while folder is still the old path. They are
    // checked separately, because after the trick they are different places.
    const QString went = row.trick(folder, parent);
    ASSERT_TRUE(rig.WaitFree(1, 10000));

    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    using transfertest::Describe;
    using transfertest::Listing;
    EXPECT_EQ(Listing(went), row.filesWent) << Describe(Listing(went)).toStdString();
    EXPECT_EQ(Listing(folder), row.pathLeadsTo) << Describe(Listing(folder)).toStdString();
    QMap<QString, QByteArray> expectedParent = row.parent;
    // A row cannot know the link's target in advance. For an entry written as a link without a
    // target the expected value is taken from the actual listing, so only the presence of the name
    // is checked. If the name is missing from the parent, the maps still differ.
    for (auto it = expectedParent.begin(); it != expectedParent.end(); ++it)
        if (it.value() == transfertest::LinkEntry(QString())) it.value() = Listing(parent).value(it.key());
    EXPECT_EQ(Listing(parent), expectedParent) << Describe(Listing(parent)).toStdString();
}

// An empty path from the helper means that the renaming failed; without this check the test would
// go on to look into the wrong folder.
QString RenameAway(const QString& folder, const QString& parent) {
    const QString moved = transfertest::RenameFolderAway(folder, parent);
    EXPECT_FALSE(moved.isEmpty());
    return moved;
}

QString SwapForALink(const QString& folder, const QString& parent) {
    // With this name the link's target gets a paper.pdf of its own, the very name the transfer is
    // to write. The rows expect it to read "NOT YOURS" afterwards.
    const QString moved = transfertest::SwapFolderForALink(folder, parent, QStringLiteral("paper.pdf"));
    EXPECT_FALSE(moved.isEmpty());
    return moved;
}

// In each row the transfer cleans up in the folder it opened, now called "renamed": nothing is
// left there without an old file, and "OLD FILE" with one. Whatever the old path leads to gets
// nothing from the transfer.
INSTANTIATE_TEST_SUITE_P(
    Rows, MultiTransferFolderTricks,
    ::testing::Values(
        MultiFolderTrickRow{
            "RenamedFolderKeepsNoPlaceholder", false, RenameAway, {}, {}, {{"renamed", "<dir>"}}},
        MultiFolderTrickRow{"RenamedFolderKeepsItsOldFileWhole",
                            true,
                            RenameAway,
                            {{"paper.pdf", "OLD FILE"}},
                            {},
                            {{"renamed", "<dir>"}}},
        MultiFolderTrickRow{"FolderSwappedForALinkNeverWritesThere",
                            false,
                            SwapForALink,
                            {},
                            {{"paper.pdf", "NOT YOURS"}},
                            {{"renamed", "<dir>"}, {"papers", transfertest::LinkEntry(QString())}}},
        MultiFolderTrickRow{"FolderSwappedForALinkOldFileStaysWhole",
                            true,
                            SwapForALink,
                            {{"paper.pdf", "OLD FILE"}},
                            {{"paper.pdf", "NOT YOURS"}},
                            {{"renamed", "<dir>"}, {"papers", transfertest::LinkEntry(QString())}}},
        MultiFolderTrickRow{"FolderRecreatedEmptyStaysEmpty",
                            false,
                            [](const QString& folder, const QString& parent) {
                                const QString moved = RenameAway(folder, parent);
                                // The same path now leads to another, empty folder. A check that
                                // the path exists would find nothing wrong, yet the transfer has
                                // to fail.
                                EXPECT_TRUE(QDir().mkdir(folder));
                                return moved;
                            },
                            {},
                            {},
                            {{"renamed", "<dir>"}, {"papers", "<dir>"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the transfer while it runs -----------------------------------------------

TEST(MultiTransfer, PlaceholderAtOnceProgressWhileRunningAndTheBoundedRead) {
    Rig rig;
    const QByteArray body = PdfBody(400000);
    rig.server.Route(QStringLiteral("/slow"), [&](const HttpRequest&) {
        HttpResponse r = Plain(body);
        r.chunkSize = 20000;
        // 20 pieces of 20000 bytes, 30 ms apart: each adds 5%, so the percentage spends about 0.4
        // s in the range waited for below.
        r.chunkIntervalMs = 30;
        return r;
    });
    // The jar belongs to the whole program and not to this rig, so the cookie reaches the request
    // without being handed to the session. Domain and path are set because cookies are matched
    // against the address by them.
    ProgramCookieJar()->insertCookie([] {
        QNetworkCookie cookie("session", "abc123");
        cookie.setDomain(QStringLiteral("127.0.0.1"));
        cookie.setPath(QStringLiteral("/"));
        return cookie;
    }());
    // The address has to be cleaned before the request, or the server would see parameters named
    // "amp;b" and "AMP;c".
    const DownloadItemId id = rig.Add(QStringLiteral("slow"), QStringLiteral("/slow?a=1&amp;b=2&AMP;c=3"));
    const QString target = rig.Start(1, id);

    // The name is taken before a byte has come.
    EXPECT_EQ(ReadAll(target), QByteArray("\x01\x00", 2));
    // The body gathers on disk, in a hidden file of its own beside the target.
    QString part;
    // Waits for one moment that shows it all: a percentage between 25 and 100, two entries in the
    // folder and bytes in the first of them. The first entry is the partial file, since the dot
    // sorts before a letter.
    ASSERT_TRUE(WaitUntil([&] {
        const QString percent = rig.Item(id).Text(DownloadColumn::Percent);
        const int value = percent.left(percent.size() - 1).toInt();
        const QStringList entries = Entries(rig.folder);
        part = entries.value(0);
        return percent.endsWith(QLatin1Char('%')) && value > 25 && value < 100 && entries.size() == 2 &&
               QFileInfo(rig.folder + part).size() > 0;
    })) << Entries(rig.folder).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(part.startsWith(QLatin1Char('.'))) << part.toStdString();
    EXPECT_EQ(Entries(rig.folder).value(1), QStringLiteral("slow.pdf"));
    EXPECT_EQ(rig.Item(id).Text(DownloadColumn::Size), QStringLiteral("400000"));
    EXPECT_EQ(ReadAll(target), QByteArray("\x01\x00", 2));  // the target only at the end
    // How much has been written by now is not fixed, so the file is compared with as much of the
    // body as it holds.
    EXPECT_EQ(ReadAll(rig.folder + part), body.left(ReadAll(rig.folder + part).size()));
    ASSERT_TRUE(rig.WaitFree(1));
    EXPECT_EQ(rig.Item(id).state, ItemState::Done);
    EXPECT_EQ(ReadAll(target), body);
    EXPECT_EQ(Entries(rig.folder), QStringList{QStringLiteral("slow.pdf")});

    ASSERT_EQ(rig.server.Requests().size(), 1);
    const HttpRequest& request = rig.server.Requests().first();
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("c")), QStringLiteral("3"));
    EXPECT_FALSE(request.target.contains("amp"));
    EXPECT_EQ(request.Header("Cookie"), QByteArray("session=abc123"));  // the program's cookie jar
    EXPECT_EQ(request.Header("Cache-Control"), QByteArray("no-cache"));
    EXPECT_TRUE(request.Header("Referer").isEmpty());  // the read sends no referring page
}

TEST(MultiTransfer, SixAtOnceEachWithItsOwnFile) {
    Rig rig;
    QList<QByteArray> bodies;
    // Different lengths as well as different bytes, so a file that got another transfer's body
    // cannot pass.
    for (int n = 0; n < 6; ++n) bodies << PdfBody(150000 + n * 1000);
    rig.server.SetFallback([&](const HttpRequest& request) {
        // mid(3) cuts "/f/" off: "/f/4" gives 4 and so the fifth body.
        HttpResponse r = Plain(bodies.value(request.path.mid(3).toInt()));
        r.chunkSize = 10000;
        r.chunkIntervalMs = 10;
        return r;
    });
    std::vector<DownloadItemId> ids;
    for (int n = 0; n < 6; ++n)
        ids.push_back(rig.Add(QStringLiteral("p%1").arg(n), QStringLiteral("/f/%1").arg(n)));
    for (int slot = 1; slot <= 6; ++slot) rig.Start(slot, ids[size_t(slot - 1)]);
    EXPECT_EQ(rig.session.CountDownloaderControls(), 7);
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 6; }));  // side by side
    ASSERT_TRUE(WaitUntil([&] { return rig.session.CountDownloaderControls() == 1; }, 15000));
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(rig.Item(ids[size_t(n)]).state, ItemState::Done);
        EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("p%1.pdf").arg(n)), bodies[n]) << n;
    }
}

TEST(MultiTransfer, SameNameTwiceUnderRenameTheSecondIsNumberedBecauseOfThePlaceholder) {
    Rig rig;
    const QByteArray first = PdfBody(90000);
    const QByteArray second = PdfBody(80000);
    rig.server.Route(QStringLiteral("/a"), [&](const HttpRequest&) { return Plain(first); });
    rig.server.Route(QStringLiteral("/b"), [&](const HttpRequest&) { return Plain(second); });
    const DownloadItemId a = rig.Add(QStringLiteral("same"), QStringLiteral("/a"));
    const DownloadItemId b = rig.Add(QStringLiteral("same"), QStringLiteral("/b"));
    const QString targetA = rig.Start(1, a);
    // The event loop does not turn between the two starts, so no byte of the first file has come.
    // Its placeholder alone makes ChooseSavePath give the second another name.
    const QString targetB = rig.Start(2, b);
    EXPECT_NE(targetA, targetB);
    EXPECT_EQ(rig.Item(a).Name(), QStringLiteral("same"));
    EXPECT_NE(rig.Item(b).Name(), QStringLiteral("same"));
    ASSERT_TRUE(rig.WaitFree(1) && rig.WaitFree(2));
    EXPECT_EQ(ReadAll(targetA), first);
    EXPECT_EQ(ReadAll(targetB), second);
    // The new name went into the list as well, so the path built from the item leads to the file.
    EXPECT_EQ(targetB, ItemFilePath(rig.Item(b)));
}

TEST(MultiTransfer, InactivityPastTheWatchdogLimitFailsAndRemovesThePlaceholder) {
    Rig rig;
    const QByteArray body = PdfBody(5000);
    rig.server.Route(QStringLiteral("/stall"), [&](const HttpRequest&) {
        HttpResponse r = Plain(body);
        // The server goes quiet after 1000 of 5000 bytes with the connection open, so the network
        // reports neither an end nor an error. 1000 of 5000 is the 20% expected below.
        r.idleAfterBodyBytes = 1000;
        return r;
    });
    const DownloadItemId id = rig.Add(QStringLiteral("stall"), QStringLiteral("/stall"));
    rig.Start(2, id);
    ASSERT_TRUE(
        WaitUntil([&] { return rig.Item(id).Text(DownloadColumn::Downloaded) == QLatin1String("1000"); }));
    WaitUntil([] { return false; }, 60);  // the watchdog sees the last bytes
    // One second short of the limit; the item must still be downloading after the watchdog has had
    // real time to look.
    rig.clock.Advance(299 * 1000);
    WaitUntil([] { return false; }, 60);
    EXPECT_EQ(rig.Item(id).state, ItemState::Downloading);
    // Worked out before the clock moves. 299 s and this one second make exactly the 300 s of the
    // limit, which is enough, and the end must be noted at that time.
    const qint64 endsAt = rig.clock.NowMs() + 1000;
    rig.clock.Advance(1000);
    ASSERT_TRUE(rig.WaitFree(2, 2000));
    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    EXPECT_EQ(rig.Item(id).Text(DownloadColumn::Percent), QStringLiteral("20%"));  // no text of its own
    EXPECT_EQ(rig.session.LastFinishTime(), endsAt);
    EXPECT_EQ(Entries(rig.folder), QStringList());
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
}

TEST(MultiTransfer, BodyStillArrivingWithoutATotalIsNeverTakenForAStall) {
    Rig rig(false);  // real time: a short limit that the whole body outlasts
    // 12 pieces of 100 bytes, 50 ms apart, take about 600 ms, twice the limit of 300, while each
    // gap stays far below it. A watchdog that measured the whole transfer, or relied on progress
    // signals, which do not come without a total, would end it wrongly.
    rig.session.SetWatchdog({20, 300});
    const QByteArray body = PdfBody(1200);
    rig.server.Route(QStringLiteral("/trickle"), [&](const HttpRequest&) {
        HttpResponse r = Plain(body);
        r.chunked = true;
        r.chunkSize = 100;
        r.chunkIntervalMs = 50;
        return r;
    });
    const DownloadItemId id = rig.Add(QStringLiteral("trickle"), QStringLiteral("/trickle"));
    const QString target = rig.Start(4, id);
    ASSERT_TRUE(rig.WaitFree(4));
    EXPECT_EQ(rig.Item(id).state, ItemState::Done);
    EXPECT_EQ(ReadAll(target), body);
}

// --- ends by the window ---------------------------------------------------------

TEST(MultiTransfer, UnloadingEndsTheReadAndRemovesOnlyOurPlaceholder) {
    Rig rig;
    rig.server.Route(QStringLiteral("/endless"), [](const HttpRequest&) {
        HttpResponse r;
        // A body without end, so the transfers cannot finish by themselves and stopping is what
        // ends them.
        r.endlessBody = true;
        r.chunkSize = 4096;
        r.chunkIntervalMs = 20;
        return r;
    });
    const DownloadItemId kept = rig.Add(QStringLiteral("old"), QStringLiteral("/endless?1"));
    const DownloadItemId fresh = rig.Add(QStringLiteral("new"), QStringLiteral("/endless?2"));
    ASSERT_TRUE(WriteFile(rig.folder + QStringLiteral("old.pdf"), "OLD CONTENT"));
    rig.Start(1, kept, SameNameAction::Overwrite);
    rig.Start(2, fresh);
    // Under Overwrite the old file is not replaced by a placeholder at the start, so a stopped
    // transfer has nothing to restore.
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("old.pdf")), QByteArray("OLD CONTENT"));
    ASSERT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 2; }));

    const qint64 lastFinish = rig.session.LastFinishTime();
    // The clock moves first, so that an end booked by mistake would differ from lastFinish.
    rig.clock.Advance(1000);
    rig.session.StopTransfers();
    EXPECT_EQ(rig.session.CountDownloaderControls(), 1);
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
    EXPECT_EQ(Entries(rig.folder), QStringList{QStringLiteral("old.pdf")});
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("old.pdf")), QByteArray("OLD CONTENT"));
    // A stop books no end: the interval still counts from the last real one.
    EXPECT_EQ(rig.session.LastFinishTime(), lastFinish);

    // The session going away (with its window) ends a running read the same way.
    auto* another = new DownloadSession(&rig.clock);
    const DownloadItemId third =
        another->List().Add(rig.server.Url(QStringLiteral("/endless?3")), QStringLiteral("third"),
                            QStringLiteral("pdf"), rig.folder, QString());
    another->StartParallelTransfer(5, third, rig.server.Url(QStringLiteral("/endless?3")),
                        rig.folder + QStringLiteral("third.pdf"));
    ASSERT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 1; }));
    // Nothing is stopped beforehand: the deletion alone has to close the connection and remove
    // third.pdf and its partial file.
    delete another;
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
    EXPECT_EQ(Entries(rig.folder), QStringList{QStringLiteral("old.pdf")});
}

TEST(MultiTransfer, OverwriteKeepsTheOldFileUntilTheNewOneIsCompleteAndNeverWritesThroughALink) {
    Rig rig;
    const QByteArray body = PdfBody(30000);
    rig.server.Route(QStringLiteral("/ok"), [&](const HttpRequest&) { return Plain(body); });
    const QString outside = testhome::MakeFolder(QStringLiteral("elsewhere")) + QStringLiteral("/secret");
    ASSERT_TRUE(WriteFile(outside, "KEEP"));
    ASSERT_TRUE(WriteFile(rig.folder + QStringLiteral("old.pdf"), "OLD CONTENT"));
    // A link inside the save folder that leads to a file outside it; writing through it would
    // destroy that file.
    ASSERT_TRUE(QFile::link(outside, rig.folder + QStringLiteral("link.pdf")));

    // No route is set for /missing, so this overwrite fails, and the old file must be there as
    // before.
    const DownloadItemId failing = rig.Add(QStringLiteral("old"), QStringLiteral("/missing"));
    rig.Start(1, failing, SameNameAction::Overwrite);
    ASSERT_TRUE(rig.WaitFree(1));
    EXPECT_EQ(rig.Item(failing).state, ItemState::Failed);
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("old.pdf")), QByteArray("OLD CONTENT"));

    const DownloadItemId replacing = rig.Add(QStringLiteral("old"), QStringLiteral("/ok"));
    const DownloadItemId linked = rig.Add(QStringLiteral("link"), QStringLiteral("/ok?2"));
    rig.Start(1, replacing, SameNameAction::Overwrite);
    rig.Start(2, linked, SameNameAction::Overwrite);
    ASSERT_TRUE(rig.WaitFree(1) && rig.WaitFree(2));
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("old.pdf")), body);
    // The link itself is replaced by a regular file, so the new content stands in the folder while
    // the file outside still reads KEEP.
    EXPECT_FALSE(QFileInfo(rig.folder + QStringLiteral("link.pdf")).isSymLink());
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("link.pdf")), body);
    EXPECT_EQ(ReadAll(outside), QByteArray("KEEP"));
    EXPECT_EQ(Entries(rig.folder), (QStringList{QStringLiteral("link.pdf"), QStringLiteral("old.pdf")}));
}

TEST(MultiTransfer, AFolderThatCannotTakeTheFileFailsWithoutFetching) {
    Rig rig;
    rig.server.Route(QStringLiteral("/ok"), [](const HttpRequest&) { return Plain("%PDF-1.4 data\n%%EOF"); });
    // The item's folder does not exist, so neither a placeholder nor a partial file can be made.
    // The transfer must give up before it asks the server.
    const DownloadItemId id = rig.Add(QStringLiteral("lost"), QStringLiteral("/ok"),
                                      testhome::Root() + QStringLiteral("/vanished/"));
    rig.Start(6, id);
    ASSERT_TRUE(rig.WaitFree(6));
    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    EXPECT_TRUE(rig.server.Requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(testhome::Root() + QStringLiteral("/vanished")));
}

// A disk that fills up under the body, and a folder that takes no new file:
// the transfer fails as "无法下载" without a trace, and the old file of the
// same name (policy "覆盖") stays whole.
TEST(MultiTransfer, ADiskThatRefusesTheBodyFailsAndLeavesTheOldFileWhole) {
    Rig rig;
    const QByteArray body = PdfBody(300000);
    rig.server.Route(QStringLiteral("/big"), [&](const HttpRequest&) { return Plain(body); });
    const QString old = rig.folder + QStringLiteral("old.pdf");
    ASSERT_TRUE(WriteFile(old, "OLD CONTENT"));
    QStringList codes;

    const DownloadItemId full = rig.Add(QStringLiteral("old"), QStringLiteral("/big"));
    {
        // A limit of 100000 bytes lets the transfer start and breaks it off in the middle of its
        // 300000. The block keeps the limit in force until the slot is free and no longer.
        FileSizeLimitScope diskFull(100000);
        rig.Start(2, full, SameNameAction::Overwrite);
        QObject::connect(rig.Control(2), &Downloader::DownloadError,
                         [&](const QString& code, const QString&) { codes << code; });
        ASSERT_TRUE(rig.WaitFree(2));
    }
    EXPECT_EQ(rig.Item(full).state, ItemState::Failed);
    EXPECT_EQ(codes, QStringList{Downloader::CannotLoadCode()});
    EXPECT_EQ(Entries(rig.folder), QStringList{QStringLiteral("old.pdf")});
    EXPECT_EQ(ReadAll(old), QByteArray("OLD CONTENT"));

    const DownloadItemId refused = rig.Add(QStringLiteral("old"), QStringLiteral("/big?again"));
    {
        // Here no new file can be made at all. The control is still there after Start and reports
        // through the same signal, so codes grows to 2.
        ReadOnlyFolderScope readOnly(rig.folder);
        rig.Start(3, refused, SameNameAction::Overwrite);
        QObject::connect(rig.Control(3), &Downloader::DownloadError,
                         [&](const QString& code, const QString&) { codes << code; });
        ASSERT_TRUE(rig.WaitFree(3));
    }
    EXPECT_EQ(rig.Item(refused).state, ItemState::Failed);
    EXPECT_EQ(codes.size(), 2);
    EXPECT_EQ(rig.server.Requests().size(), 1);  // nothing fetched for a body with nowhere to go
    EXPECT_EQ(Entries(rig.folder), QStringList{QStringLiteral("old.pdf")});
    EXPECT_EQ(ReadAll(old), QByteArray("OLD CONTENT"));
}

// --- the window's handlers --------------------------------------------------------

TEST(MultiTransferHandlers, EventsOfAGivenUpControlOrOfSlotZeroChangeNothing) {
    Rig rig;
    rig.server.Route(QStringLiteral("/x"), [](const HttpRequest&) {
        HttpResponse r;
        r.endlessBody = true;
        r.chunkIntervalMs = 20;
        return r;
    });
    const DownloadItemId id = rig.Add(QStringLiteral("idle"), QStringLiteral("/x"));
    rig.Start(4, id);
    // Becomes null when the control is deleted, which a plain pointer could not show.
    const QPointer<Downloader> control = rig.Control(4);
    ASSERT_NE(control, nullptr);
    // Frees the slot at once, but the control lives on until the event loop turns. Signals sent in
    // between are what the lines below play through.
    rig.session.SlotTransfer(4)->cancel();
    EXPECT_FALSE(rig.session.IsSlotBusy(4));
    const DownloadItem before = rig.Item(id);
    const qint64 lastFinish = rig.session.LastFinishTime();
    rig.clock.Advance(5000);
    ASSERT_FALSE(control.isNull());  // deleted only once the event loop turns
    Q_EMIT control->DownloadProgress(10, 20, QString());
    // Declares 20 MB against the rig's limit of 10, which for a live control would end the item as
    // a skipped large file.
    Q_EMIT control->DownloadProgress(20, 20 * 1024 * 1024, QString());
    Q_EMIT control->DownloadComplete(20, 20, QString());
    Q_EMIT control->DownloadError(Downloader::TimeoutCode(), QString());
    Q_EMIT control->DownloadTooLarge(99, QString());
    const DownloadItem& item = rig.Item(id);
    EXPECT_EQ(item.state, before.state);
    EXPECT_EQ(item.texts, before.texts);
    EXPECT_EQ(rig.session.LastFinishTime(), lastFinish);
    EXPECT_EQ(rig.session.CountDownloaderControls(), 1);
    EXPECT_TRUE(rig.view.activity.isEmpty());

    // Slot 0 is the single connection's: no parallel transfer ever runs there.
    const DownloadItemId other = rig.Add(QStringLiteral("other"), QStringLiteral("/x?2"));
    rig.session.StartParallelTransfer(0, other, rig.server.Url(QStringLiteral("/x?2")),
                           rig.folder + QStringLiteral("other.pdf"));
    EXPECT_EQ(rig.Item(other).state, ItemState::Waiting);
    EXPECT_FALSE(rig.session.IsSlotBusy(0));
    EXPECT_EQ(rig.session.CountDownloaderControls(), 1);
    EXPECT_TRUE(WaitUntil([&] { return control.isNull() && rig.server.OpenConnections() == 0; }));
}

TEST(MultiTransferHandlers, CompletionCorrectsTheTypeShowsThePanelPlaysTheCuesAndNotesTheTime) {
    Rig rig;
    SetOption(rig.session, &DownloadOptions::soundCues, true);
    rig.server.Route(QStringLiteral("/page"), [](const HttpRequest&) {
        // A web page for an item listed as pdf, sent with a success status: the transfer is done,
        // and the type has to follow the content.
        return HttpResponse::Text("<html><head><title>Sign in</title></head><body>login</body></html>");
    });
    rig.server.Route(QStringLiteral("/cut"), [](const HttpRequest&) {
        HttpResponse r = Plain(QByteArray(1000, 'x'));
        r.cutAfterBodyBytes = 500;
        return r;
    });

    const DownloadItemId page = rig.Add(QStringLiteral("article"), QStringLiteral("/page"));
    rig.Start(1, page);
    rig.clock.Advance(7000);
    ASSERT_TRUE(rig.WaitFree(1));
    const DownloadItem& item = rig.Item(page);
    EXPECT_EQ(item.state, ItemState::Done);
    EXPECT_TRUE(IsWebPageType(item.Type())) << item.Type().toStdString();
    // The path is built from the corrected type, so the file must have been saved under that type
    // and not as article.pdf.
    EXPECT_TRUE(QFileInfo::exists(ItemFilePath(item)));
    EXPECT_FALSE(QFileInfo::exists(rig.folder + QStringLiteral("article.pdf")));
    EXPECT_EQ(rig.view.activity.last(), QStringLiteral("完成下载:article"));
    EXPECT_EQ(rig.view.cues, std::vector<Cue>{Cue::Page});
    EXPECT_EQ(rig.session.LastFinishTime(), rig.clock.NowMs());

    rig.view.cues.clear();
    const DownloadItemId cut = rig.Add(QStringLiteral("cut"), QStringLiteral("/cut"));
    rig.Start(2, cut);
    ASSERT_TRUE(rig.WaitFree(2));
    EXPECT_EQ(rig.Item(cut).state, ItemState::Failed);
    EXPECT_EQ(rig.Item(cut).Text(DownloadColumn::Percent), QStringLiteral("50%"));
    EXPECT_EQ(rig.view.cues, std::vector<Cue>{Cue::Failure});
    // The panel says "完成下载" for a failed transfer too; the state and the cue are what differ.
    EXPECT_EQ(rig.view.activity.last(), QStringLiteral("完成下载:cut"));

    SetOption(rig.session, &DownloadOptions::soundCues, false);
    rig.view.cues.clear();
    const DownloadItemId quiet = rig.Add(QStringLiteral("quiet"), QStringLiteral("/cut?q"));
    rig.Start(2, quiet);
    ASSERT_TRUE(rig.WaitFree(2));
    EXPECT_TRUE(rig.view.cues.empty());
}

TEST(MultiTransferHandlers, ACompletionForAnItemThatLeftTheListStillFreesTheSlot) {
    Rig rig;
    rig.server.Route(QStringLiteral("/f"), [](const HttpRequest&) { return Plain("%PDF-1.4 tiny\n%%EOF"); });
    const DownloadItemId id = rig.Add(QStringLiteral("gone"), QStringLiteral("/f"));
    rig.Start(3, id);
    // Removed while its transfer runs, so the completion finds no item for its id. The slot and
    // the control must be freed all the same, or the slot would stay busy for good.
    rig.List().Remove(id);
    ASSERT_TRUE(rig.WaitFree(3));
    EXPECT_EQ(rig.session.CountDownloaderControls(), 1);
}

// --- both methods through the session ------------------------------------------------

// The session of either method, ticked by the test the way the window's two
// timers tick it: the scheduler only while it is on.
class SessionRun : public ::testing::TestWithParam<int> {
protected:
    // Real time, because here the transfers and the scheduler run on by themselves while the test
    // only ticks.
    SessionRun() : rig(false) {
        SetOption(rig.session, &DownloadOptions::method, DownloadMethodFromNumber(GetParam()));
        // Has an effect with method 2; method 1 runs one transfer at a time, as the 1 against 3 in
        // the stop test shows.
        SetOption(rig.session, &DownloadOptions::connectionCount, 3);
        rig.session.SetSingleTransferLimits({5000, 5000});
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // timerOn is what the session told its view, so a scheduler that has stopped is no
            // longer ticked, while the housekeeping goes on.
            if (rig.view.timerOn) rig.session.Tick();
            rig.session.Housekeeping();
        });
    }
    // Both timers every periodMs.
    void TickEvery(int periodMs) { timer.start(periodMs); }
    std::vector<DownloadItemId> AddItems(int count, const QString& pathPrefix) {
        std::vector<DownloadItemId> ids;
        for (int n = 0; n < count; ++n)
            ids.push_back(rig.Add(QStringLiteral("p%1").arg(n), pathPrefix + QString::number(n)));
        return ids;
    }

    Rig rig;
    // Declared after rig, so it is destroyed first and cannot tick a session that is gone.
    QTimer timer;
};

TEST_P(SessionRun, StartDownloadsTheWholeListAndTheFinishedListStopsTheScheduler) {
    SetOption(rig.session, &DownloadOptions::soundCues, true);
    // Each body carries its own path, so a file saved under another item's name would show.
    rig.server.SetFallback(
        [](const HttpRequest& request) { return Plain("%PDF-1.4 " + request.path.toUtf8() + "\n%%EOF"); });
    const std::vector<DownloadItemId> ids = AddItems(5, QStringLiteral("/f/"));
    rig.session.Start();
    EXPECT_TRUE(rig.view.timerOn);
    TickEvery(20);
    // The scheduler has to switch itself off once nothing is left; the test does not call Stop.
    ASSERT_TRUE(WaitUntil([&] { return !rig.session.IsSchedulerOn(); }, 20000));
    for (size_t n = 0; n < ids.size(); ++n) {
        EXPECT_EQ(rig.Item(ids[n]).state, ItemState::Done) << n;
        EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("p%1.pdf").arg(n)),
                  "%PDF-1.4 /f/" + QByteArray::number(int(n)) + "\n%%EOF");
    }
    EXPECT_FALSE(rig.view.timerOn);
    EXPECT_EQ(rig.view.cues, std::vector<Cue>{Cue::Finish});
    EXPECT_EQ(rig.view.summary, QStringLiteral("总数:5 正在下载:0 等待:0 已完成:5 失败:0"));
    EXPECT_FALSE(rig.session.TransfersRunning());
}

TEST_P(SessionRun, WithIntervalZeroAnEndingTransferStartsTheNextWithoutATick) {
    rig.server.SetFallback([](const HttpRequest& request) {
        HttpResponse r = Plain("%PDF-1.4 " + request.path.toUtf8() + "\n%%EOF");
        r.delayMs = 20;
        return r;
    });
    // Seven items are more than 1 or 3 connections can take at once, and TickEvery is not called,
    // so the rest can start only from the ends of earlier transfers.
    const std::vector<DownloadItemId> ids = AddItems(7, QStringLiteral("/r/"));
    rig.session.Start();  // its own first tick is the only one
    ASSERT_TRUE(WaitUntil([&] { return rig.List().CountStates().done == 7; }, 20000));
    EXPECT_EQ(rig.server.Requests().size(), 7);
}

TEST_P(SessionRun, StopEndsTheRunningTransfersAndStartsNothingMore) {
    // Set here so that the check below shows Stop clearing it.
    SetOption(rig.session, &DownloadOptions::autoStart, true);
    rig.server.SetFallback([](const HttpRequest&) {
        HttpResponse r = Plain(QByteArray(2000000, 'x'));
        // 2000000 bytes make 245 pieces of at most 8192, 50 ms apart: about 12 s, so no transfer
        // ends by itself before Stop.
        r.chunkSize = 8192;
        r.chunkIntervalMs = 50;
        return r;
    });
    const std::vector<DownloadItemId> ids = AddItems(5, QStringLiteral("/s/"));
    rig.session.Start();
    TickEvery(20);
    const int running = GetParam() == 1 ? 1 : 3;
    ASSERT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == running; }));
    rig.session.Stop();
    EXPECT_FALSE(rig.session.IsSchedulerOn());
    EXPECT_FALSE(rig.session.Options().autoStart);
    EXPECT_FALSE(rig.session.TransfersRunning());
    EXPECT_EQ(rig.List().CountStates().failed, running);
    EXPECT_EQ(rig.List().CountStates().downloading, 0);
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
    // The ticks go on for another 200 ms, so anything started after the stop would show in the
    // counts below.
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(rig.List().CountStates().failed, running);
    EXPECT_EQ(rig.server.Requests().size(), running);
    EXPECT_EQ(Entries(rig.folder), QStringList());
}

TEST_P(SessionRun, FiveFailuresStopTheScheduler) {
    // One connection under either method, so the failures come one after another and not side by
    // side.
    SetOption(rig.session, &DownloadOptions::connectionCount, 1);
    SetOption(rig.session, &DownloadOptions::stopAfterFiveErrors, true);
    SetOption(rig.session, &DownloadOptions::soundCues, true);
    rig.server.SetFallback([](const HttpRequest&) {
        HttpResponse r = HttpResponse::Status(404, "Not Found", "<html>gone</html>");
        r.delayMs = 60;
        return r;
    });
    AddItems(12, QStringLiteral("/missing/"));
    rig.session.Start();
    TickEvery(5);
    ASSERT_TRUE(WaitUntil([&] { return !rig.session.IsSchedulerOn(); }, 20000));
    WaitUntil([] { return false; }, 300);
    // At least five and not exactly five: a transfer already begun when the fifth failure is
    // counted may fail as well.
    EXPECT_GE(rig.List().CountFailedOrPageItems(), 5);
    EXPECT_GT(rig.List().CountStates().waiting, 0) << "the stop came before the list ran out";
    EXPECT_EQ(std::count(rig.view.cues.begin(), rig.view.cues.end(), Cue::Finish), 1);
}

TEST_P(SessionRun, AForbiddenPageCountsAsAWebPage) {
    SetOption(rig.session, &DownloadOptions::soundCues, true);
    rig.server.Route(QStringLiteral("/paywall"), [](const HttpRequest&) {
        HttpResponse r = HttpResponse::Status(
            403, "Forbidden", "<html><head><title>Sign in</title></head><body>members only</body></html>");
        // Unlike the sign-in page with a success status, this one ends as failed and keeps no
        // file, but it must still be marked as a web page.
        r.Header("Content-Type", "text/html; charset=utf-8");
        return r;
    });
    std::vector<DownloadItemId> pages;
    QObject::connect(&rig.session, &DownloadSession::webPageTransferEnded,
                     [&](DownloadItemId id) { pages.push_back(id); });
    const DownloadItemId id = rig.Add(QStringLiteral("paper"), QStringLiteral("/paywall"));
    rig.session.Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.Item(id).state == ItemState::Failed; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !pages.empty(); }));
    EXPECT_EQ(rig.Item(id).Type(), QStringLiteral("html"));
    // Failed and a web page at once, the item still counts once.
    EXPECT_EQ(rig.List().CountFailedOrPageItems(), 1);
    EXPECT_EQ(rig.view.cues, (std::vector<Cue>{Cue::Page, Cue::Failure}));
    EXPECT_EQ(pages, std::vector<DownloadItemId>{id});
    EXPECT_EQ(Entries(rig.folder), QStringList());
    // The web-page family of re-downloads takes it back.
    EXPECT_EQ(RedownloadWebPageItems(rig.List()), 1);
}

INSTANTIATE_TEST_SUITE_P(Methods, SessionRun, ::testing::Values(1, 2), [](const auto& info) {
    return QStringLiteral("Method%1").arg(info.param).toStdString();
});

// --- the control on its own --------------------------------------------------------

struct ControlEvents {
    // The four signals go into one log, so their order and number can be checked and not only that
    // they came.
    QStringList log;
    void Attach(Downloader& control) {
        QObject::connect(&control, &Downloader::DownloadProgress,
                         [this](qint64 cur, qint64 max, const QString&) {
                             log << QStringLiteral("progress %1/%2").arg(cur).arg(max);
                         });
        QObject::connect(&control, &Downloader::DownloadComplete,
                         [this](qint64 cur, qint64 max, const QString&) {
                             log << QStringLiteral("complete %1/%2").arg(cur).arg(max);
                         });
        QObject::connect(&control, &Downloader::DownloadError, [this](const QString& code, const QString&) {
            log << QStringLiteral("error ") + code;
        });
        QObject::connect(&control, &Downloader::DownloadTooLarge, [this](qint64 cur, const QString&) {
            log << QStringLiteral("too large %1").arg(cur);
        });
    }
    // "complete", "error" and "too large" end a transfer; an empty log or a progress line as the
    // last entry means that it still runs.
    bool Ended() const { return !log.isEmpty() && !log.last().startsWith(QLatin1String("progress")); }
};

TEST(DownloaderControl, AnAddressThatIsNoWebAddressFailsAfterBeginDownloadReturned) {
    ManualClock clock;
    QNetworkAccessManager network;
    Downloader control(1, &network, clock);
    ControlEvents events;
    events.Attach(control);
    const QString target = testhome::MakeFolder(QStringLiteral("d")) + QStringLiteral("/x.pdf");
    // The blanks around the address are cut off, as Address() shows below; the scheme is what gets
    // it refused.
    control.BeginDownload(QStringLiteral("  file:///etc/passwd  "), target, QString());
    // The refusal is reported later, from the event loop, so a caller can finish its own set-up
    // after the call. Connecting to a control after Start in the tests above depends on this.
    EXPECT_TRUE(events.log.isEmpty());
    EXPECT_EQ(control.Address(), QStringLiteral("file:///etc/passwd"));
    ASSERT_TRUE(WaitUntil([&] { return events.Ended(); }));
    EXPECT_EQ(events.log, QStringList{QStringLiteral("error 无法下载")});
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(DownloaderControl, CancelledReadEndsWithTheTimeOutOfItsWatchdog) {
    ManualClock clock;
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route(QStringLiteral("/endless"), [](const HttpRequest&) {
        HttpResponse r;
        r.endlessBody = true;
        r.chunkIntervalMs = 20;
        return r;
    });
    QNetworkAccessManager network;
    Downloader control(2, &network, clock);
    // The limit of 1000 ms counts on the manual clock, so it cannot run out during the real waits
    // below.
    control.SetWatchdog({5, 1000});
    ControlEvents events;
    events.Attach(control);
    const QString target = testhome::MakeFolder(QStringLiteral("d")) + QStringLiteral("/endless.bin");
    control.BeginDownload(server.Url(QStringLiteral("/endless")), target, QString());
    ASSERT_TRUE(WaitUntil([&] { return server.OpenConnections() == 1; }));
    // Cancelling closes the connection but reports no end. The control stays in its transfer until
    // the watchdog times it out, so the one signal that comes is the time-out.
    control.CancelAsyncRead();
    EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; }));
    // The watchdog gets 50 real milliseconds to look and must stay quiet, as its clock has not
    // moved.
    WaitUntil([] { return false; }, 50);
    EXPECT_TRUE(events.log.isEmpty());
    clock.Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return events.Ended(); }, 2000));
    EXPECT_EQ(events.log, QStringList{QStringLiteral("error 超时")});
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(DownloaderControl, CleanAddressReplacesTheEntityInAnyLetterCase) {
    EXPECT_EQ(Downloader::CleanAddress(QStringLiteral(" http://h/p?a=1&amp;b=2&AMP;c=3&Amp;d \t")),
              QStringLiteral("http://h/p?a=1&b=2&c=3&d"));
    // One pass only: "&amp;amp;b" becomes "&amp;b" and is not cleaned a second time.
    EXPECT_EQ(Downloader::CleanAddress(QStringLiteral("http://h/p?a&amp;amp;b")),
              QStringLiteral("http://h/p?a&amp;b"));
}

}  // namespace
