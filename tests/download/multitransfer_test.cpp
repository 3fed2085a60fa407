// The multi-connection method against a real local server: the transfer
// control Downloader on its own, and the window's control array with its
// handlers writing into the real download list of a real download window.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/appsettings.h"
#include "download/downloader.h"
#include "download/filenaming.h"
#include "download/gui/downloadschedulerhost.h"
#include "download/gui/downloadwindowtransfers.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/statuspanelbar.h"
#include "download/multitransfer.h"
#include "httpserver.h"
#include "platform/clock.h"
#include "platform/persistentcookiejar.h"
#include "platform/programnetwork.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

namespace {

// A body that type detection takes for a PDF, the rest random.
QByteArray PdfBody(int size) {
    // The bytes need no initial value because the loop below writes each one.
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) body[i] = char(QRandomGenerator::global()->bounded(256));
    const QByteArray head("%PDF-1.4\n");
    // The head is cut to the body's size so that the replacement never changes the length. A body
    // of 5 bytes becomes "%PDF-", and size 0 stays empty, which the empty-body case relies on.
    body.replace(0, qMin(size, int(head.size())), head.left(size));
    return body;
}

// A file that can't be opened reads as empty, so a missing file and an empty one look alike here.
// Tests that care about absence check the folder's entries or the file's existence instead.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure, so a caller that asserts on the result knows the whole content
// is on disk before the transfer starts.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of a folder, hidden ones included, sorted.
QStringList Entries(const QString& folder) {
    // Hidden and system entries are included so that a leftover part file or a dangling link can't
    // escape a check. A folder that doesn't exist gives an empty list, the same as an empty
    // folder.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Stands in for sound output: each cue that the window plays is noted by its bare file name, so
// expectations don't depend on where the sound files lie. The list belongs to the caller and must
// outlive the player.
class RecordingCuePlayer : public CuePlayer {
public:
    explicit RecordingCuePlayer(QStringList* played) : m_played(played) {}
    void PlayFile(const QString& path) override { *m_played << QFileInfo(path).fileName(); }

private:
    QStringList* m_played;
};

// A download window on a clock of the test's, its transfers, a local server
// and a save folder.
class Rig {
public:
    // With manualClock the window runs on the rig's clock, which moves only when a test advances
    // it. Without it the window gets a null clock and runs on real time.
    explicit Rig(bool manualClock = true) {
        EXPECT_TRUE(server.Listen());
        // The settings are shared by the whole process, so each rig sets the limit again. A test
        // that wants another limit has to set it after building its rig.
        AppSettings().MaxFileSizeMB = 10;
        window = new FileDownloadWindow(manualClock ? static_cast<Clock*>(&clock) : nullptr);
        window->SetCuePlayer(std::make_unique<RecordingCuePlayer>(&cues));
        transfers = &WindowMultiTransfer(window);
        // The second number is the inactivity limit in milliseconds, here 300 seconds of the
        // window's clock. With the manual clock it can't run out unless a test advances the time.
        transfers->SetWatchdog({5, 300 * 1000});
        // The scheduler listens too; it only acts while Timer_Down runs.
        transfers->onSlotFreed = [this, scheduler = transfers->onSlotFreed](int slot) {
            // The slot is noted before the scheduler hears of it, so the record keeps the order of
            // the frees even if the scheduler refills the slot at once.
            freed.push_back(slot);
            if (scheduler) scheduler(slot);
        };
        // The trailing slash belongs to the folder text, and tests append file names to it
        // directly.
        folder = testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/');
    }
    // The window goes first, while the clock, the server and the cue list that it uses still
    // exist. If a test has already deleted it, the QPointer is null and the delete does nothing.
    ~Rig() { delete window.data(); }

    DownloadListModel& List() { return *window->List(); }
    // An id that is no longer in the list gives a shared default item instead of a null pointer,
    // so an expectation on a vanished item fails rather than crashes.
    const DownloadItem& Item(DownloadItemId id) {
        static const DownloadItem gone;
        const DownloadItem* item = List().Find(id);
        return item ? *item : gone;
    }

    // Each item is of type pdf and carries a referring page. The referring page is there so that a
    // test can show it is not sent with the read.
    DownloadItemId Add(const QString& name, const QString& pathAndQuery,
                       const QString& itemFolder = QString()) {
        return List().Add(server.Url(pathAndQuery), name, QStringLiteral("pdf"),
                          itemFolder.isEmpty() ? folder : itemFolder,
                          QStringLiteral("http://referrer.test/a"));
    }

    // What the scheduler does for a slot: the target path by the same-name
    // policy, the new name into column 0, the slot's item, then 多线程下载.
    QString Start(int slot, DownloadItemId id, SameNameAction policy = SameNameAction::Rename) {
        // A copy, because the list entry changes below when the name is set, while the folder,
        // type and key must stay those the target path was built from.
        const DownloadItem item = Item(id);
        QString name;
        const QString target = 重命名保存路径(item.Folder(), item.Name(), item.Type(), policy, &name);
        // The name may have been numbered to avoid an existing file. Writing it back keeps the
        // path computed from the item equal to the path the transfer writes to.
        List().SetText(id, DownloadColumn::Name, name);
        // The slot must point at its item before the transfer starts, since the window's handlers
        // get only a slot number and find the item through this entry.
        window->slotItem[size_t(slot)] = id;
        transfers->多线程下载(slot, id, 选择url(item.key), target);
        return target;
    }

    bool WaitFree(int slot, int timeoutMs = 10000) {
        // The wait ends as soon as the slot is free and returns false on a timeout, so callers
        // assert on it before they look at the results.
        return WaitUntil([&] { return !transfers->IsSlotBusy(slot); }, timeoutMs);
    }

    ManualClock clock;
    HttpServer server;
    // Becomes null by itself when a test deletes the window, which keeps the destructor from
    // deleting it twice.
    QPointer<FileDownloadWindow> window;
    MultiTransfer* transfers = nullptr;
    QString folder;
    QStringList cues;
    // Slot numbers in the order in which they were reported free. It stays empty when transfers
    // are ended by unloading.
    std::vector<int> freed;
};

// --- outcomes of one transfer, by server behaviour --------------------------

struct OutcomeCase {
    const char* name;
    // Also the number that "#" stands for in the expected columns.
    int bodySize;
    // One MB counts as 1048576 bytes: a body of exactly that size passes a limit of 1, and one
    // byte more is skipped.
    double maxFileSizeMB;
    // Turns the body into the server's answer.
    std::function<HttpResponse(const QByteArray& body)> answer;
    const char* path;  // requested path ("/file" always answers with the body)
    ItemState state;
    // Expected columns 2, 3, 4; "#" stands for the body's size, nullptr for any text.
    const char* size;
    const char* downloaded;
    const char* percent;
    // When false the save folder must be completely empty afterwards, even where the item's state
    // is Done because the file was skipped as too large.
    bool fileKept;
    int requests;  // -1: not counted
    // Whether the control sent any progress event. The cases without a declared total expect none,
    // even though bytes arrive.
    bool progressSeen;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is reported by its name
// and not as a dump of the struct's bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

// The ordinary answer, from which the other cases are made by changing one property. It declares
// its length unless a case turns that off.
HttpResponse Plain(const QByteArray& body) {
    HttpResponse response;
    response.body = body;
    response.Header("Content-Type", "application/pdf");
    return response;
}

// Each row pairs one server behaviour with the full visible result. Done doesn't imply a saved
// file: an oversized file ends as Done with its skip text and no file. A second request appears
// where a redirect is followed or where the fallback fetches the address again, as after a body
// without a total or an empty one.
const OutcomeCase kOutcomes[] = {
    {"TotalKnown", 300000, 10, Plain, "/file", ItemState::Done, "#", "#", "100%", true, 1, true},
    {"TotalUnknownChunkedRefetchedByTheFallback", 200000, 10,
     [](const QByteArray& body) {
         // A chunked answer carries no Content-Length, so the first read never learns a total. Two
         // requests are expected: that read and the fallback's own fetch, which gets the same body
         // and fills the columns.
         HttpResponse r = Plain(body);
         r.chunked = true;
         return r;
     },
     "/file", ItemState::Done, "#", "#", "100%", true, 2, false},
    {"TotalUnknownEndedByTheConnection", 50000, 10,
     [](const QByteArray& body) {
         HttpResponse r = Plain(body);
         // With neither a length nor chunks, only the closing of the connection marks the end of
         // the body. This too leads to the second request by the fallback.
         r.sendContentLength = false;
         return r;
     },
     "/file", ItemState::Done, "#", "#", "100%", true, 2, false},
    {"CutShortAt990Of1000", 1000, 10,
     [](const QByteArray& body) {
         HttpResponse r = Plain(body);
         // The declared length is still 1000, so the early close shows as a gap of 10 bytes. 990
         // of 1000 gives 99%, the item fails, its last figures stay in the columns, and the
         // fallback is not tried.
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
         // The body has 1118576 bytes against a limit of 1048576, but no header says so. The size
         // is noticed only from the bytes received, so the size column reads 未知 and no second
         // request follows.
         r.chunked = true;
         return r;
     },
     "/file", ItemState::Done, "未知", nullptr, "大文件，跳过", false, 1, false},
    {"NotFoundPage", 300, 10,
     [](const QByteArray&) { return HttpResponse::Status(404, "Not Found", "<html><body>no</body></html>"); },
     "/file", ItemState::Failed, "", "", "", false, 1, false},
    {"ServerErrorPage", 300, 10,
     [](const QByteArray&) {
         // The error page has a body, yet nothing of it may be saved or counted: all three columns
         // stay empty.
         return HttpResponse::Status(500, "Internal Server Error", "<html>oops</html>");
     },
     "/file", ItemState::Failed, "", "", "", false, 1, false},
    {"RedirectedToTheFile", 4000, 10, Plain, "/moved", ItemState::Done, "#", "#", "100%", true, 2, true},
    {"RedirectedToFtpIsRefused", 4000, 10, Plain, "/to-ftp", ItemState::Failed, "", "", "", false, 1, false},
    {"ResetBeforeAnyHeaderAlsoInTheFallback", 4000, 10,
     [](const QByteArray& body) {
         HttpResponse r = Plain(body);
         // No status line is ever received, so there is no size to show and the fallback meets the
         // same reset.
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
    // Has to come after the rig is built, because its constructor sets the limit to 10.
    AppSettings().MaxFileSizeMB = c.maxFileSizeMB;
    const QByteArray body = PdfBody(c.bodySize);
    rig.server.Route(QStringLiteral("/file"), [&](const HttpRequest&) { return c.answer(body); });
    rig.server.Route(QStringLiteral("/moved"),
                     [](const HttpRequest&) { return HttpResponse::Redirect("/file"); });
    // A redirect that leaves the web schemes must not be followed. The single expected request is
    // the one answered with the redirect.
    rig.server.Route(QStringLiteral("/to-ftp"),
                     [](const HttpRequest&) { return HttpResponse::Redirect("ftp://127.0.0.1/file"); });

    const DownloadItemId id = rig.Add(QStringLiteral("paper"), QString::fromLatin1(c.path));
    const QString target = rig.Start(3, id);
    // Nothing has run the event loop yet, so the state and the busy flag must have been set inside
    // the start call itself.
    EXPECT_EQ(rig.Item(id).state, ItemState::Downloading);
    EXPECT_TRUE(rig.window->transferBusy);
    bool progressSeen = false;
    // Connected after the start because the control of a slot is loaded only then. No event is
    // missed, since network data is not delivered before the wait below runs the event loop.
    QObject::connect(rig.transfers->Downloader1(3), &Downloader::DownloadProgress,
                     [&](qint64, qint64, const QString&) { progressSeen = true; });

    ASSERT_TRUE(rig.WaitFree(3));
    const DownloadItem& item = rig.Item(id);
    EXPECT_EQ(item.state, c.state);
    const auto expect = [&](int column, const char* text) {
        // A null text marks a column whose value depends on how much had arrived when the transfer
        // was stopped.
        if (!text) return;
        // For the 300000-byte case "#" turns into "300000", while other texts such as "99%" are
        // compared as they stand.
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

    // Nothing but the finished file: no placeholder, no part file.
    if (c.fileKept) {
        EXPECT_EQ(Entries(rig.folder), QStringList{QStringLiteral("paper.pdf")});
        EXPECT_EQ(ReadAll(target), body);
    } else {
        EXPECT_EQ(Entries(rig.folder), QStringList());
    }
    // The one remaining control is member 0, which stays loaded for the life of the array. The
    // control of slot 3 has to be gone.
    EXPECT_EQ(rig.transfers->CountDownloaderControls(), 1);
    // Zero means that the slot has no item.
    EXPECT_EQ(rig.window->slotItem[3], 0u);
    // The report of the freed slot may come a little after the slot stops being busy, so it is
    // waited for. The comparison that follows also proves that it came just once.
    ASSERT_TRUE(WaitUntil([&] { return !rig.freed.empty(); }, 2000));
    EXPECT_EQ(rig.freed, std::vector<int>{3});
}

// The case name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores. A new row therefore needs a unique name without spaces.
INSTANTIATE_TEST_SUITE_P(ServerBehaviours, MultiTransferOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the transfer while it runs -----------------------------------------------

TEST(MultiTransfer, PlaceholderAtOnceProgressWhileRunningAndTheReadAsSpecified) {
    Rig rig;
    const QByteArray body = PdfBody(400000);
    rig.server.Route(QStringLiteral("/slow"), [&](const HttpRequest&) {
        HttpResponse r = Plain(body);
        // 400000 bytes in chunks of 20000 make 20 chunks, 30 ms apart. The transfer lasts about
        // 600 ms, long enough to catch a percentage between 0 and 100.
        r.chunkSize = 20000;
        r.chunkIntervalMs = 30;
        return r;
    });
    // The cookie goes into the jar shared by the whole program, not into the window, so its
    // arrival at the server shows that the transfer uses that jar.
    ProgramCookieJar()->insertCookie([] {
        QNetworkCookie cookie("session", "abc123");
        cookie.setDomain(QStringLiteral("127.0.0.1"));
        cookie.setPath(QStringLiteral("/"));
        return cookie;
    }());
    // The address holds the HTML entity for "&" in two letter cases, as it might be copied out of
    // a page. Both must be plain "&" by the time the request is sent.
    const DownloadItemId id = rig.Add(QStringLiteral("slow"), QStringLiteral("/slow?a=1&amp;b=2&AMP;c=3"));
    const QString target = rig.Start(1, id);

    // The name is taken before a byte has come.
    EXPECT_EQ(ReadAll(target), QByteArray("\x01\x00", 2));
    ASSERT_TRUE(WaitUntil([&] {
        const QString percent = rig.Item(id).Text(DownloadColumn::Percent);
        // The last character is dropped before the conversion, so "5%" gives 5. A text that is no
        // number gives 0 and keeps the wait going.
        const int value = percent.left(percent.size() - 1).toInt();
        return percent.endsWith(QLatin1Char('%')) && value > 0 && value < 100;
    }));
    EXPECT_EQ(rig.Item(id).Text(DownloadColumn::Size), QStringLiteral("400000"));
    // The length is passed because the second byte is zero and would otherwise end the text after
    // one byte.
    EXPECT_EQ(ReadAll(target), QByteArray("\x01\x00", 2));  // the body stays in memory until the end
    ASSERT_TRUE(rig.WaitFree(1));
    EXPECT_EQ(rig.Item(id).state, ItemState::Done);
    EXPECT_EQ(ReadAll(target), body);

    ASSERT_EQ(rig.server.Requests().size(), 1);
    const HttpRequest& request = rig.server.Requests().first();
    // If the entity had been left in place, the server would see a parameter called "amp;b" and
    // none called "b".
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
    // Sizes and contents all differ, so a body that landed in another slot's file would be
    // noticed.
    for (int n = 0; n < 6; ++n) bodies << PdfBody(150000 + n * 1000);
    rig.server.SetFallback([&](const HttpRequest& request) {
        // "/f/3" without its first three characters is "3", the index of the body to send.
        HttpResponse r = Plain(bodies.value(request.path.mid(3).toInt()));
        // Each body takes at least 15 chunks at 10 ms intervals, which keeps all six connections
        // open together long enough to be counted.
        r.chunkSize = 10000;
        r.chunkIntervalMs = 10;
        return r;
    });
    std::vector<DownloadItemId> ids;
    for (int n = 0; n < 6; ++n)
        ids.push_back(rig.Add(QStringLiteral("p%1").arg(n), QStringLiteral("/f/%1").arg(n)));
    for (int slot = 1; slot <= 6; ++slot) rig.Start(slot, ids[size_t(slot - 1)]);
    // Six loaded slots and the permanent member 0 make 7.
    EXPECT_EQ(rig.transfers->CountDownloaderControls(), 7);
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 6; }));  // side by side
    ASSERT_TRUE(WaitUntil([&] { return rig.transfers->CountDownloaderControls() == 1; }, 15000));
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
    // The placeholder of the first transfer is on disk when this call returns. The second start,
    // before any byte has arrived, therefore already finds the name taken and picks another.
    const QString targetA = rig.Start(1, a);
    const QString targetB = rig.Start(2, b);
    EXPECT_NE(targetA, targetB);
    EXPECT_EQ(rig.Item(a).Name(), QStringLiteral("same"));
    EXPECT_NE(rig.Item(b).Name(), QStringLiteral("same"));
    ASSERT_TRUE(rig.WaitFree(1) && rig.WaitFree(2));
    EXPECT_EQ(ReadAll(targetA), first);
    EXPECT_EQ(ReadAll(targetB), second);
    // The changed name in the list must lead to the file really written, since other code finds
    // the file through the item.
    EXPECT_EQ(targetB, ItemFilePath(rig.Item(b)));
}

TEST(MultiTransfer, InactivityPastTheWatchdogLimitFailsAndRemovesThePlaceholder) {
    Rig rig;
    const QByteArray body = PdfBody(5000);
    rig.server.Route(QStringLiteral("/stall"), [&](const HttpRequest&) {
        HttpResponse r = Plain(body);
        // The server sends 1000 of the 5000 declared bytes and then keeps the connection open in
        // silence, so neither an end nor an error comes from the network.
        r.idleAfterBodyBytes = 1000;
        return r;
    });
    const DownloadItemId id = rig.Add(QStringLiteral("stall"), QStringLiteral("/stall"));
    rig.Start(2, id);
    ASSERT_TRUE(
        WaitUntil([&] { return rig.Item(id).Text(DownloadColumn::Downloaded) == QLatin1String("1000"); }));
    WaitUntil([] { return false; }, 60);  // the watchdog sees the last bytes
    // One second short of the 300-second limit, so the item must still be downloading after the
    // event loop has had 60 ms to run the watchdog.
    rig.clock.Advance(299 * 1000);
    WaitUntil([] { return false; }, 60);
    EXPECT_EQ(rig.Item(id).state, ItemState::Downloading);
    // Computed before the clock moves on. The finish time must be the moment at which the limit
    // was reached.
    const qint64 endsAt = rig.clock.NowMs() + 1000;
    rig.clock.Advance(1000);
    ASSERT_TRUE(rig.WaitFree(2, 2000));
    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    EXPECT_EQ(rig.Item(id).Text(DownloadColumn::Percent), QStringLiteral("20%"));  // no text of its own
    EXPECT_EQ(rig.window->lastFinishTime, endsAt);
    EXPECT_EQ(Entries(rig.folder), QStringList());
    // The failed transfer must also let go of its connection, which the server would have kept
    // open.
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
}

TEST(MultiTransfer, BodyStillArrivingWithoutATotalIsNeverTakenForAStall) {
    Rig rig(false);  // real time: a short limit that the whole body outlasts
    // The body comes in 12 chunks at 50 ms intervals, about 600 ms in all. That is twice the limit
    // of 300 ms, while each single pause stays far below it.
    rig.transfers->SetWatchdog({20, 300});
    const QByteArray body = PdfBody(1200);
    rig.server.Route(QStringLiteral("/trickle"), [&](const HttpRequest&) {
        HttpResponse r = Plain(body);
        // Without a total no progress events are sent, so the watchdog has to count arriving bytes
        // by itself. If it relied on those events, it would end this transfer after 300 ms.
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
        r.endlessBody = true;
        r.chunkSize = 4096;
        r.chunkIntervalMs = 20;
        return r;
    });
    // The two addresses differ only in the query, and both are answered by the one route for the
    // path.
    const DownloadItemId kept = rig.Add(QStringLiteral("old"), QStringLiteral("/endless?1"));
    const DownloadItemId fresh = rig.Add(QStringLiteral("new"), QStringLiteral("/endless?2"));
    // The file exists before the start, so this transfer has no placeholder of its own to remove.
    // The second item gets a new name and does have one.
    ASSERT_TRUE(WriteFile(rig.folder + QStringLiteral("old.pdf"), "OLD CONTENT"));
    rig.Start(1, kept, SameNameAction::Overwrite);
    rig.Start(2, fresh);
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("old.pdf")), QByteArray("OLD CONTENT"));
    ASSERT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 2; }));

    // Both reads are still running. Their controls are gone when the call returns, while the
    // server may notice the closed connections a little later.
    rig.transfers->UnloadAll();
    EXPECT_EQ(rig.transfers->CountDownloaderControls(), 1);
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
    EXPECT_EQ(Entries(rig.folder), QStringList{QStringLiteral("old.pdf")});
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("old.pdf")), QByteArray("OLD CONTENT"));
    EXPECT_TRUE(rig.freed.empty());  // a stop is no reason to refill

    // The window going away ends a running read the same way.
    const DownloadItemId third = rig.Add(QStringLiteral("third"), QStringLiteral("/endless?3"));
    rig.Start(5, third);
    ASSERT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 1; }));
    // The rig's pointer becomes null here, so its destructor has nothing left to delete.
    delete rig.window.data();
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
    EXPECT_EQ(Entries(rig.folder), QStringList{QStringLiteral("old.pdf")});
}

TEST(MultiTransfer, OverwriteKeepsTheOldFileUntilTheNewOneIsCompleteAndNeverWritesThroughALink) {
    Rig rig;
    const QByteArray body = PdfBody(30000);
    rig.server.Route(QStringLiteral("/ok"), [&](const HttpRequest&) { return Plain(body); });
    // The file lies outside the save folder and is reached only through the link made below. Its
    // content shows whether anything was written through that link.
    const QString outside = testhome::MakeFolder(QStringLiteral("elsewhere")) + QStringLiteral("/secret");
    ASSERT_TRUE(WriteFile(outside, "KEEP"));
    ASSERT_TRUE(WriteFile(rig.folder + QStringLiteral("old.pdf"), "OLD CONTENT"));
    ASSERT_TRUE(QFile::link(outside, rig.folder + QStringLiteral("link.pdf")));

    const DownloadItemId failing = rig.Add(QStringLiteral("old"), QStringLiteral("/missing"));
    rig.Start(1, failing, SameNameAction::Overwrite);
    ASSERT_TRUE(rig.WaitFree(1));
    EXPECT_EQ(rig.Item(failing).state, ItemState::Failed);
    // Overwrite allows the old file to be replaced, not to be lost: after a failed transfer its
    // content must be untouched.
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("old.pdf")), QByteArray("OLD CONTENT"));

    const DownloadItemId replacing = rig.Add(QStringLiteral("old"), QStringLiteral("/ok"));
    const DownloadItemId linked = rig.Add(QStringLiteral("link"), QStringLiteral("/ok?2"));
    rig.Start(1, replacing, SameNameAction::Overwrite);
    rig.Start(2, linked, SameNameAction::Overwrite);
    ASSERT_TRUE(rig.WaitFree(1) && rig.WaitFree(2));
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("old.pdf")), body);
    // The link itself is replaced by a regular file with the new content. Writing to the opened
    // path instead would have changed the file outside.
    EXPECT_FALSE(QFileInfo(rig.folder + QStringLiteral("link.pdf")).isSymLink());
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("link.pdf")), body);
    EXPECT_EQ(ReadAll(outside), QByteArray("KEEP"));
    EXPECT_EQ(Entries(rig.folder), (QStringList{QStringLiteral("link.pdf"), QStringLiteral("old.pdf")}));
}

TEST(MultiTransfer, AFolderThatCannotTakeTheFileFailsWithoutFetching) {
    Rig rig;
    // The address would answer properly, so only the folder can be the cause of the failure.
    rig.server.Route(QStringLiteral("/ok"), [](const HttpRequest&) { return Plain("%PDF-1.4 data"); });
    const DownloadItemId id = rig.Add(QStringLiteral("lost"), QStringLiteral("/ok"),
                                      testhome::Root() + QStringLiteral("/vanished/"));
    rig.Start(6, id);
    ASSERT_TRUE(rig.WaitFree(6));
    EXPECT_EQ(rig.Item(id).state, ItemState::Failed);
    EXPECT_TRUE(rig.server.Requests().isEmpty());
    // The missing folder must not be created on the way either.
    EXPECT_FALSE(QFileInfo::exists(testhome::Root() + QStringLiteral("/vanished")));
}

// --- the window's handlers --------------------------------------------------------

TEST(MultiTransferHandlers, EventsOfSlotZeroOrOfAFreeSlotChangeNothing) {
    Rig rig;
    const DownloadItemId id = rig.Add(QStringLiteral("idle"), QStringLiteral("/x"));
    // Both slots point at a real item although neither has a transfer. A handler that trusted this
    // entry alone would change the item.
    rig.window->slotItem[0] = id;
    rig.window->slotItem[4] = id;
    const qint64 lastFinish = rig.window->lastFinishTime;
    // Moves the clock away from the noted finish time, so a handler that wrote the current time
    // would be caught.
    rig.clock.Advance(5000);
    for (int slot : {0, 4}) {
        rig.transfers->Downloader1_DownloadProgress(slot, 10, 20, QString());
        // A total of 20 MB is above the rig's limit of 10 MB, so this event would take the path
        // for oversized files if the slot counted as busy.
        rig.transfers->Downloader1_DownloadProgress(slot, 20, 20 * 1024 * 1024, QString());
        rig.transfers->Downloader1_DownloadComplete(slot, 20, 20, QString());
        rig.transfers->Downloader1_DownloadError(slot, Downloader::TimeoutCode(), QString());
        rig.transfers->Downloader1_DownloadTooLarge(slot, 99, QString());
    }
    const DownloadItem& item = rig.Item(id);
    EXPECT_EQ(item.state, ItemState::Waiting);
    EXPECT_TRUE(item.NotStarted());
    EXPECT_EQ(rig.window->lastFinishTime, lastFinish);
    EXPECT_EQ(rig.transfers->CountDownloaderControls(), 1);
    ASSERT_NE(rig.transfers->Downloader1(0), nullptr);  // member 0 is always there
    EXPECT_FALSE(rig.transfers->IsSlotBusy(0));

    rig.transfers->多线程下载(0, id, rig.server.Url(QStringLiteral("/x")),
                              rig.folder + QStringLiteral("idle.pdf"));
    EXPECT_EQ(rig.Item(id).state, ItemState::Waiting);  // slot 0 never transfers
    EXPECT_EQ(rig.transfers->CountDownloaderControls(), 1);
}

TEST(MultiTransferHandlers, CompletionCorrectsTheTypeShowsThePanelPlaysTheCuesAndNotesTheTime) {
    Rig rig;
    // Cues are played only while this box is checked. The last part of the test unchecks it and
    // expects silence.
    rig.window->Check6->setChecked(true);
    rig.server.Route(QStringLiteral("/page"), [](const HttpRequest&) {
        // The item was added as a pdf, but the server answers with a web page. The type is to
        // follow the content received, and the saved file's name with it.
        return HttpResponse::Text("<html><head><title>Sign in</title></head><body>login</body></html>");
    });
    rig.server.Route(QStringLiteral("/cut"), [](const HttpRequest&) {
        HttpResponse r = Plain(QByteArray(1000, 'x'));
        r.cutAfterBodyBytes = 500;
        return r;
    });

    const DownloadItemId page = rig.Add(QStringLiteral("article"), QStringLiteral("/page"));
    rig.Start(1, page);
    // Seven seconds pass between start and end, so the finish time can't be mistaken for the start
    // time. It is far too short for the watchdog.
    rig.clock.Advance(7000);
    ASSERT_TRUE(rig.WaitFree(1));
    const DownloadItem& item = rig.Item(page);
    EXPECT_EQ(item.state, ItemState::Done);
    EXPECT_TRUE(IsWebPageType(item.Type())) << item.Type().toStdString();
    EXPECT_TRUE(QFileInfo::exists(ItemFilePath(item)));
    EXPECT_FALSE(QFileInfo::exists(rig.folder + QStringLiteral("article.pdf")));
    EXPECT_EQ(rig.window->StatusBar1->PanelText(2), QStringLiteral("完成下载:article"));
    EXPECT_EQ(rig.cues, QStringList{QStringLiteral("101.wav")});
    EXPECT_EQ(rig.window->lastFinishTime, rig.clock.NowMs());

    rig.cues.clear();
    const DownloadItemId cut = rig.Add(QStringLiteral("cut"), QStringLiteral("/cut"));
    rig.Start(2, cut);
    ASSERT_TRUE(rig.WaitFree(2));
    EXPECT_EQ(rig.Item(cut).state, ItemState::Failed);
    EXPECT_EQ(rig.Item(cut).Text(DownloadColumn::Percent), QStringLiteral("50%"));
    // A failure has its own cue, 103 instead of 101, though the panel text in the next line has
    // the same form as after a success.
    EXPECT_EQ(rig.cues, QStringList{QStringLiteral("103.wav")});
    EXPECT_EQ(rig.window->StatusBar1->PanelText(2), QStringLiteral("完成下载:cut"));

    rig.window->Check6->setChecked(false);
    rig.cues.clear();
    const DownloadItemId quiet = rig.Add(QStringLiteral("quiet"), QStringLiteral("/cut?q"));
    rig.Start(2, quiet);
    ASSERT_TRUE(rig.WaitFree(2));
    EXPECT_TRUE(rig.cues.isEmpty());
}

TEST(MultiTransferHandlers, ACompletionForAnItemThatLeftTheListStillFreesTheSlot) {
    Rig rig;
    rig.server.Route(QStringLiteral("/f"), [](const HttpRequest&) { return Plain("%PDF-1.4 tiny"); });
    const DownloadItemId id = rig.Add(QStringLiteral("gone"), QStringLiteral("/f"));
    rig.Start(3, id);
    // Removed before the event loop has run, so the completion is certain to arrive for an id that
    // the list no longer knows. The slot must not stay occupied because of it.
    rig.List().Remove(id);
    ASSERT_TRUE(rig.WaitFree(3));
    EXPECT_EQ(rig.transfers->CountDownloaderControls(), 1);
}

// --- through the scheduler of the window ----------------------------------------------

// Method 2 with n connections; Timer_Down is slowed down so that only the
// start and the refills of freed slots can start anything.
void UseConnections(Rig& rig, int connections) {
    // The helper relies on method 2 being set already and doesn't set it. A failed assertion
    // leaves only this function, not the calling test.
    ASSERT_EQ(AppSettings().DownloadMethod, 2);
    // The number must be one of the box's entries: findText gives -1 for any other, and the box
    // would then have no selection.
    rig.window->Combo1->setCurrentIndex(rig.window->Combo1->findText(QString::number(connections)));
    rig.window->Timer_Down->setInterval(3600 * 1000);
}

TEST(MultiTransferInWindow, StopWithSixRunningLeavesNoSlotLoadedAndEveryDownloadingItemFailed) {
    Rig rig;
    UseConnections(rig, 6);
    rig.server.SetFallback([](const HttpRequest&) {
        // 2000000 bytes in chunks of 8192 are 245 chunks at 50 ms intervals, about 12 seconds, so
        // all six transfers are still running when the stop comes.
        HttpResponse r = Plain(QByteArray(2000000, 'x'));
        r.chunkSize = 8192;
        r.chunkIntervalMs = 50;
        return r;
    });
    std::vector<DownloadItemId> ids;
    // Eight items for six slots leave two waiting, which shows that the stop fails only items that
    // were downloading.
    for (int n = 0; n < 8; ++n)
        ids.push_back(rig.Add(QStringLiteral("s%1").arg(n), QStringLiteral("/s/%1").arg(n)));
    rig.window->Command4->click();
    SchedulerOf(rig.window)->Tick();  // one tick fills all six slots
    EXPECT_EQ(rig.transfers->CountDownloaderControls(), 7);
    ASSERT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 6; }));
    EXPECT_EQ(rig.List().CountStates().downloading, 6);
    EXPECT_EQ(Entries(rig.folder).size(), 6);  // six placeholders

    rig.window->Command31->click();
    // Checked right after the click without waiting: the stop must have unloaded the slots before
    // it returns.
    EXPECT_EQ(rig.transfers->CountDownloaderControls(), 1);
    EXPECT_FALSE(rig.window->Timer_Down->isActive());
    for (int n = 0; n < 6; ++n) EXPECT_EQ(rig.Item(ids[size_t(n)]).state, ItemState::Failed) << n;
    for (int n = 6; n < 8; ++n) EXPECT_EQ(rig.Item(ids[size_t(n)]).state, ItemState::Waiting) << n;
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
    // Gives late events 100 ms in which they could start a waiting item or leave a file behind.
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(Entries(rig.folder), QStringList());
    EXPECT_EQ(rig.List().CountStates().downloading, 0);  // nothing was started again
    EXPECT_FALSE(rig.window->transferBusy);
}

TEST(MultiTransferInWindow, FreedSlotsAreRefilledAtOnceWithIntervalZero) {
    Rig rig;
    UseConnections(rig, 3);
    rig.server.SetFallback([](const HttpRequest& request) {
        // The body names the requested path, so each saved file proves which request filled it.
        HttpResponse r = Plain("%PDF-1.4 " + request.path.toUtf8());
        r.delayMs = 20;
        return r;
    });
    std::vector<DownloadItemId> ids;
    for (int n = 0; n < 10; ++n)
        ids.push_back(rig.Add(QStringLiteral("r%1").arg(n), QStringLiteral("/r/%1").arg(n)));
    rig.window->Command4->click();
    // Only this tick is made by hand and the timer is an hour away. The other seven items can
    // start only because freed slots are refilled.
    SchedulerOf(rig.window)->Tick();
    EXPECT_EQ(rig.List().CountStates().downloading, 3);
    int most = 0;
    ASSERT_TRUE(WaitUntil([&] {
        // Sampled at each poll, without the permanent member 0. The final comparison with 3 asks
        // that the full count was reached as well as never exceeded.
        most = qMax(most, rig.transfers->CountDownloaderControls() - 1);
        return rig.List().CountStates().done == 10;
    }));
    EXPECT_EQ(most, 3);  // never more than the chosen count
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("r%1.pdf").arg(n)),
                  "%PDF-1.4 /r/" + QByteArray::number(n));
}

TEST(MultiTransferInWindow, AFailedTransferLeavesNothingThatALaterSkipTakesForItsFile) {
    Rig rig;
    UseConnections(rig, 2);
    // Read by the route at each request, so the same address can fail at first and succeed later.
    bool serve = false;
    rig.server.Route(QStringLiteral("/late"), [&](const HttpRequest&) {
        return serve ? Plain("%PDF-1.4 at last") : HttpResponse::Status(503, "Service Unavailable");
    });
    const DownloadItemId id = rig.Add(QStringLiteral("late"), QStringLiteral("/late"));
    rig.window->Option1->setChecked(true);  // 跳过
    rig.window->Command4->click();
    SchedulerOf(rig.window)->Tick();
    ASSERT_TRUE(WaitUntil([&] { return rig.Item(id).state == ItemState::Failed; }));
    // A placeholder left here would make the second attempt under the skip policy take the name
    // for a finished file and fetch nothing.
    EXPECT_EQ(Entries(rig.folder), QStringList());

    serve = true;
    // Back in the waiting state, the item is picked up by the next tick as if it were new.
    rig.List().Modify(id, [](DownloadItem& item) { item.state = ItemState::Waiting; });
    SchedulerOf(rig.window)->Tick();
    ASSERT_TRUE(WaitUntil([&] { return rig.Item(id).state == ItemState::Done; }));
    EXPECT_EQ(rig.Item(id).Text(DownloadColumn::Percent), QStringLiteral("100%"));
    // The content proves that the file was really fetched, which a Done state and 100% alone would
    // not.
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("late.pdf")), QByteArray("%PDF-1.4 at last"));
}

TEST(MultiTransferInWindow, ClosingTheWindowWhileTransfersRunAsksAndThenEndsThem) {
    Rig rig;
    UseConnections(rig, 2);
    rig.server.SetFallback([](const HttpRequest&) {
        HttpResponse r;
        r.endlessBody = true;
        r.chunkIntervalMs = 20;
        return r;
    });
    rig.Add(QStringLiteral("a"), QStringLiteral("/a"));
    rig.Add(QStringLiteral("b"), QStringLiteral("/b"));
    rig.window->Command4->click();
    SchedulerOf(rig.window)->Tick();
    ASSERT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 2; }));
    // The answer has to be queued first, because the question is asked and answered inside the
    // close call.
    Prompts().yesNoAnswers.push_back(true);
    EXPECT_TRUE(rig.window->close());
    EXPECT_EQ(Prompts().MessageTexts(),
              QStringList{QStringLiteral("正在下载文件或者下载没有完成，要强制关闭窗口吗？")});
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
    // Closing removes the placeholders of both unfinished transfers, as a stop does.
    EXPECT_EQ(Entries(rig.folder), QStringList());
}

// --- the control on its own --------------------------------------------------------

struct ControlEvents {
    QStringList log;
    // The connected functions keep a pointer to this object, so it must stay where it is while the
    // control can still send events.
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
    // An empty log or a last entry such as "progress 10/20" means the transfer is still going.
    // Completion, error and too large each count as an end.
    bool Ended() const { return !log.isEmpty() && !log.last().startsWith(QLatin1String("progress")); }
};

TEST(DownloaderControl, AnAddressThatIsNoWebAddressFailsAfterBeginDownloadReturned) {
    ManualClock clock;
    QNetworkAccessManager network;
    Downloader control(1, &network, clock);
    ControlEvents events;
    events.Attach(control);
    const QString target = testhome::MakeFolder(QStringLiteral("d")) + QStringLiteral("/x.pdf");
    control.BeginDownload(QStringLiteral("  file:///etc/passwd  "), target, QString());
    // The refusal is reported later through the event loop, so a caller can finish its own
    // bookkeeping before any handler runs. The surrounding spaces are already gone from the
    // address by then.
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
    control.SetWatchdog({5, 1000});
    ControlEvents events;
    events.Attach(control);
    const QString target = testhome::MakeFolder(QStringLiteral("d")) + QStringLiteral("/endless.bin");
    control.BeginDownload(server.Url(QStringLiteral("/endless")), target, QString());
    ASSERT_TRUE(WaitUntil([&] { return server.OpenConnections() == 1; }));
    // Cancelling closes the connection but sends no event of its own. The slot's owner hears of
    // the end only through the watchdog.
    control.CancelAsyncRead();
    EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; }));
    WaitUntil([] { return false; }, 50);
    EXPECT_TRUE(events.log.isEmpty());
    // The clock reaches the limit of 1000 ms set above, and the silent read is then reported as a
    // time-out.
    clock.Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return events.Ended(); }, 2000));
    EXPECT_EQ(events.log, QStringList{QStringLiteral("error 超时")});
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(DownloaderControl, CleanAddressReplacesTheEntityInAnyLetterCase) {
    // Blanks and tabs at both ends are trimmed, and each spelling of the entity becomes one "&".
    EXPECT_EQ(Downloader::CleanAddress(QStringLiteral(" http://h/p?a=1&amp;b=2&AMP;c=3&Amp;d \t")),
              QStringLiteral("http://h/p?a=1&b=2&c=3&d"));
    // Only one pass is made: "&amp;amp;" becomes "&amp;", and the result is not searched again.
    EXPECT_EQ(Downloader::CleanAddress(QStringLiteral("http://h/p?a&amp;amp;b")),
              QStringLiteral("http://h/p?a&amp;b"));
}

}  // namespace
