// The parallel transfers of the download window: started by its scheduler,
// stopped by its button, ended by its close, against a real local server.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include "app/appsettings.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "httpserver.h"
#include "platform/clock.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/testhome.h"
#include "support/testprogram.h"
#include "support/transfersupport.h"

namespace {

using transfertest::ReadAll;
using transfertest::WriteFile;

HttpResponse Plain(const QByteArray& body) {
    HttpResponse response;
    response.body = body;
    response.Header("Content-Type", "application/pdf");
    return response;
}

// Every entry of a folder, hidden ones included, sorted.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A download window on a clock of the test's, a local server and a save folder.
class Rig {
public:
    // The folder ends in a slash because the tests build file paths by appending the name
    // directly, as in folder + "late.pdf".
    Rig() {
        EXPECT_TRUE(server.Listen());
        AppSettings().MaxFileSizeMB = 10;
        window = new FileDownloadWindow(session);
        folder = testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/');
    }
    // The window works on the session, so it is deleted here, before the members are destroyed.
    // QPointer becomes null if the window has already been destroyed, and deleting null does
    // nothing.
    ~Rig() { delete window.data(); }

    DownloadListModel& List() { return session.List(); }
    // An id that is no longer in the list yields a default item, so a check on it fails or a wait
    // runs out instead of dereferencing null.
    const DownloadItem& Item(DownloadItemId id) {
        static const DownloadItem gone;
        const DownloadItem* item = List().Find(id);
        return item ? *item : gone;
    }
    DownloadItemId Add(const QString& name, const QString& pathAndQuery) {
        return List().Add(server.Url(pathAndQuery), name, QStringLiteral("pdf"), folder,
                          QStringLiteral("http://referrer.test/a"));
    }

    // The clock comes before the session, which takes its address. Members are destroyed in
    // reverse order, so the clock outlives the session.
    ManualClock clock;
    HttpServer server;
    DownloadSession session{&clock};
    QPointer<FileDownloadWindow> window;
    QString folder;
};

// Method 2 with n connections; Timer_Down is slowed down so that only the
// click's own tick and the refills of freed slots can start anything.
void UseConnections(Rig& rig, int connections) {
    // A fatal assertion in a helper leaves only the helper; the calling test carries on.
    ASSERT_EQ(AppSettings().DownloadMethod, 2);
    // The count must be one of the combo's entries: findText gives -1 for any other text, and that
    // index would clear the selection.
    FindControl<QComboBox>(rig.window, "Combo1")->setCurrentIndex(FindControl<QComboBox>(rig.window, "Combo1")->findText(QString::number(connections)));
    // One hour, 3,600,000 ms, is far longer than a test runs.
    FindControl<QTimer>(&rig.session, "Timer_Down")->setInterval(3600 * 1000);
}

TEST(MultiTransferInWindow, StopWithSixRunningLeavesNoSlotLoadedAndEveryDownloadingItemFailed) {
    Rig rig;
    UseConnections(rig, 6);
    // 2,000,000 bytes in pieces of 8192 make 245 chunks; at 50 ms apart a transfer takes about 12
    // seconds, so all six are still running when the stop button is clicked.
    rig.server.SetFallback([](const HttpRequest&) {
        HttpResponse r = Plain(QByteArray(2000000, 'x'));
        r.chunkSize = 8192;
        r.chunkIntervalMs = 50;
        return r;
    });
    // Eight items for six slots leave two waiting, which shows that stopping does not touch items
    // that never started.
    std::vector<DownloadItemId> ids;
    for (int n = 0; n < 8; ++n)
        ids.push_back(rig.Add(QStringLiteral("s%1").arg(n), QStringLiteral("/s/%1").arg(n)));
    FindControl<QPushButton>(rig.window, "Command4")->click();  // its own tick fills all six slots at once
    // Six controls for the transfers plus one that stays when nothing runs; after the stop the
    // count is back to 1.
    EXPECT_EQ(rig.session.CountDownloaderControls(), 7);
    ASSERT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 6; }));
    EXPECT_EQ(rig.List().CountStates().downloading, 6);
    // Six placeholders, each with its body gathering in a hidden file beside it.
    const QStringList running = Entries(rig.folder);
    // Six items with two files each make 12 entries, and half of them start with a dot.
    EXPECT_EQ(running.size(), 12);
    EXPECT_EQ(running.filter(QRegularExpression(QStringLiteral("^\\."))).size(), 6);

    FindControl<QPushButton>(rig.window, "Command31")->click();
    EXPECT_EQ(rig.session.CountDownloaderControls(), 1);
    EXPECT_FALSE(FindControl<QTimer>(&rig.session, "Timer_Down")->isActive());
    for (int n = 0; n < 6; ++n) EXPECT_EQ(rig.Item(ids[size_t(n)]).state, ItemState::Failed) << n;
    for (int n = 6; n < 8; ++n) EXPECT_EQ(rig.Item(ids[size_t(n)]).state, ItemState::Waiting) << n;
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
    // The condition is never true, so this just lets 100 ms pass for any late restart or leftover
    // file to show up in the checks below.
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(Entries(rig.folder), QStringList());
    EXPECT_EQ(rig.List().CountStates().downloading, 0);  // nothing was started again
    EXPECT_FALSE(rig.session.TransferBusy());
}

// With the timer out of play, ten items get through three slots only if the end of one transfer
// starts the next. Without that refill the list would stall after the first three and the wait
// would fail.
TEST(MultiTransferInWindow, FreedSlotsAreRefilledAtOnceWithIntervalZero) {
    Rig rig;
    UseConnections(rig, 3);
    // The body repeats the request path, so content written to the wrong item's file is caught by
    // the final comparison.
    rig.server.SetFallback([](const HttpRequest& request) {
        HttpResponse r = Plain("%PDF-1.4 " + request.path.toUtf8() + "\n%%EOF");
        r.delayMs = 20;
        return r;
    });
    std::vector<DownloadItemId> ids;
    for (int n = 0; n < 10; ++n)
        ids.push_back(rig.Add(QStringLiteral("r%1").arg(n), QStringLiteral("/r/%1").arg(n)));
    FindControl<QPushButton>(rig.window, "Command4")->click();
    EXPECT_EQ(rig.List().CountStates().downloading, 3);
    int most = 0;
    ASSERT_TRUE(WaitUntil([&] {
        // The peak is sampled each time the condition is polled; the 1 taken off is the control
        // that exists without any transfer.
        most = qMax(most, rig.session.CountDownloaderControls() - 1);
        return rig.List().CountStates().done == 10;
    }));
    EXPECT_EQ(most, 3);  // never more than the chosen count
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("r%1.pdf").arg(n)),
                  "%PDF-1.4 /r/" + QByteArray::number(n) + "\n%%EOF");
}

TEST(MultiTransferInWindow, AFailedTransferLeavesNothingThatALaterSkipTakesForItsFile) {
    Rig rig;
    UseConnections(rig, 2);
    // The handler captures this flag by reference, so setting it later turns the same address from
    // a 503 into a good answer.
    bool serve = false;
    rig.server.Route(QStringLiteral("/late"), [&](const HttpRequest&) {
        return serve ? Plain("%PDF-1.4 at last\n%%EOF") : HttpResponse::Status(503, "Service Unavailable");
    });
    const DownloadItemId id = rig.Add(QStringLiteral("late"), QStringLiteral("/late"));
    FindControl<QRadioButton>(rig.window, "Option1")->setChecked(true);  // 跳过
    FindControl<QPushButton>(rig.window, "Command4")->click();
    ASSERT_TRUE(WaitUntil([&] { return rig.Item(id).state == ItemState::Failed; }));
    // A placeholder left under late.pdf would count as an existing file on the second attempt, and
    // skipping would then pass over the download.
    EXPECT_EQ(Entries(rig.folder), QStringList());

    serve = true;
    // The failed item is put back to waiting and the tick is called by hand, since the slowed
    // timer would not come round in time.
    rig.List().Modify(id, [](DownloadItem& item) { item.state = ItemState::Waiting; });
    rig.session.Tick();
    ASSERT_TRUE(WaitUntil([&] { return rig.Item(id).state == ItemState::Done; }));
    EXPECT_EQ(rig.Item(id).Text(DownloadColumn::Percent), QStringLiteral("100%"));
    // The content proves that the second attempt really downloaded the file and did not skip it.
    EXPECT_EQ(ReadAll(rig.folder + QStringLiteral("late.pdf")), QByteArray("%PDF-1.4 at last\n%%EOF"));
}

TEST(MultiTransferInWindow, ClosingTheWindowWhileTransfersRunAsksAndThenEndsThem) {
    Rig rig;
    UseConnections(rig, 2);
    // The body never ends, so the connections cannot close because a transfer finished; only
    // closing the window brings them to zero.
    rig.server.SetFallback([](const HttpRequest&) {
        HttpResponse r;
        r.endlessBody = true;
        r.chunkIntervalMs = 20;
        return r;
    });
    rig.Add(QStringLiteral("a"), QStringLiteral("/a"));
    rig.Add(QStringLiteral("b"), QStringLiteral("/b"));
    FindControl<QPushButton>(rig.window, "Command4")->click();
    ASSERT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 2; }));
    // The answer is queued first because the question is asked inside close(), which returns true
    // only if the window accepts the close.
    Prompts().yesNoAnswers.push_back(true);
    EXPECT_TRUE(rig.window->close());
    EXPECT_EQ(Prompts().MessageTexts(),
              QStringList{QStringLiteral("正在下载文件或者下载没有完成，要强制关闭窗口吗？")});
    EXPECT_TRUE(WaitUntil([&] { return rig.server.OpenConnections() == 0; }));
    EXPECT_EQ(Entries(rig.folder), QStringList());
}

}  // namespace
