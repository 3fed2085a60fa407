// The scheduler in the download window with real transfers against a local
// server: the tool bar starts and stops it, the timers drive it, the status
// panels, the indicator and the cues follow it.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <memory>
#include <vector>

#include "app/appsettings.h"
#include "app/settingsstore.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/indicatorlamp.h"
#include "download/gui/statuspanelbar.h"
#include "httpserver.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/testhome.h"
#include "support/testprogram.h"
#include "support/transfersupport.h"

using namespace transfertest;

namespace {

// Runs download lists in a real window against a local HTTP server and checks what the window, the
// session and the disk show afterwards. The fixture shortens the session's timers and transfer
// limits, a test adds items and clicks Command4, and waiting helpers poll until the scheduler has
// stopped. Timers, list and limits belong to the session behind TestDownloads(), while buttons,
// panels and lamp are looked up in the window by object name. Cue file names go into a list the
// fixture owns, so their order can be compared as plain strings.
class RecordingCuePlayer : public CuePlayer {
public:
    explicit RecordingCuePlayer(QStringList* played) : m_played(played) {}
    // Keeps the part after the last slash, so "/some/folder/103.wav" is recorded as "103.wav" and
    // the expectation does not depend on where the sounds lie.
    void PlayFile(const QString& path) override { *m_played << path.section(QLatin1Char('/'), -1); }

private:
    // Not owned: it points at the fixture's cues list, which has to outlive the window holding
    // this player.
    QStringList* m_played;
};

// A download window in method 1 whose ticks come every 20 ms instead of every
// second, and whose transfers give up after a few seconds instead of minutes.
class WindowRig : public ::testing::Test {
protected:
    // The server listens first because Add() builds its addresses from it, and the method is
    // stored before the window is constructed so that the window starts with it.
    void SetUp() override {
        server.Listen();
        Store().Write(SettingKeys::DownloadMethod, QStringLiteral("1"));
        window = new FileDownloadWindow(TestDownloads());
        FindControl<QTimer>(&TestDownloads(), "Timer_Down")->setInterval(20);
        FindControl<QTimer>(&TestDownloads(), "Timer1")->setInterval(20);
        window->SetCuePlayer(std::make_unique<RecordingCuePlayer>(&cues));
        session = &TestDownloads();
        session->SetSingleTransferLimits({3000, 3000});
        folder = testhome::MakeFolder(QStringLiteral("papers"));
    }
    // Folders are unlocked even when a test ended early. The window is already null if the test
    // closed it; otherwise a "yes" is queued in case closing asks about unfinished downloads.
    void TearDown() override {
        UnlockAll();
        if (window) {
            Prompts().yesNoAnswers.push_back(true);
            window->close();
        }
    }

    DownloadItemId Add(const QString& name, const QString& path, const QString& itemFolder = QString()) {
        return TestDownloads().List().Add(server.Url(path), name, QStringLiteral("pdf"),
                                   itemFolder.isEmpty() ? folder : itemFolder, QString());
    }
    // The result of Find is dereferenced unchecked, so the id must still be in the list.
    const DownloadItem& Item(DownloadItemId id) const { return *TestDownloads().List().Find(id); }
    // A stopped timer alone is not enough, since a request can outlive it; the lamp has to be
    // hidden too. The default of 10 s leaves room for the 3 s transfer limits to expire first.
    bool WaitForTheSchedulerToStop(int timeoutMs = 10000) {
        return WaitUntil([&] { return !FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive() && FindControl<IndicatorLamp>(window, "Shape1")->isHidden(); },
                         timeoutMs);
    }

    HttpServer server;
    QPointer<FileDownloadWindow> window;
    DownloadSession* session = nullptr;
    QString folder;
    QStringList cues;
};

// The response is captured by value, so the caller's object may go away and each request to the
// path gets the same answer.
void Serve(HttpServer& server, const QString& path, const HttpResponse& response) {
    server.Route(path, [response](const HttpRequest&) { return response; });
}

TEST_F(WindowRig, StartRunsTheListInOrderAndAFailingFolderDoesNotEndTheRun) {
    Serve(server, QStringLiteral("/a.pdf"), HttpResponse::Text(PdfBody(4000), "application/pdf"));
    Serve(server, QStringLiteral("/c.pdf"), HttpResponse::Text(PdfBody(5000), "application/pdf"));
    const QString locked = testhome::MakeFolder(QStringLiteral("locked"));
    // The second item is meant to fail because of its folder alone. If the lock does not take
    // hold, the rest of the test would prove nothing.
    ASSERT_TRUE(LockFolder(locked));
    const DownloadItemId a = Add(QStringLiteral("First"), QStringLiteral("/a.pdf"));
    const DownloadItemId b = Add(QStringLiteral("Second"), QStringLiteral("/a.pdf?again"), locked);
    const DownloadItemId c = Add(QStringLiteral("Third"), QStringLiteral("/c.pdf"));
    FindControl<QCheckBox>(window, "Check6")->setChecked(true);

    FindControl<QPushButton>(window, "Command4")->click();
    EXPECT_TRUE(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive());
    // The lamp may be lit too briefly for the polling to catch it, so a finished last item is
    // accepted as proof that the run took place.
    ASSERT_TRUE(WaitUntil([&] { return FindControl<IndicatorLamp>(window, "Shape1")->isVisible() || Item(c).state == ItemState::Done; }));
    ASSERT_TRUE(WaitForTheSchedulerToStop());

    EXPECT_EQ(Item(a).state, ItemState::Done);
    EXPECT_EQ(Item(b).state, ItemState::Failed);
    EXPECT_EQ(Item(b).Text(DownloadColumn::Size), QStringLiteral("下载失败"));
    EXPECT_EQ(Item(c).state, ItemState::Done);
    EXPECT_EQ(Item(c).Text(DownloadColumn::Percent), QStringLiteral("100%"));
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(2), QStringLiteral("完成下载:Third"));
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(3),
              QStringLiteral("12 该请求已经完成，并且所有数据均已接收到。"));
    // The counts have to add up: 3 in total are 0 running, 0 waiting, 2 done and 1 failed.
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(4), QStringLiteral("总数:3 正在下载:0 等待:0 已完成:2 失败:1"));
    EXPECT_TRUE(FindControl<QAction>(window, "menu下载全部")->isEnabled());
    EXPECT_FALSE(session->TransferBusy());
    EXPECT_EQ(cues, (QStringList{"103.wav", "102.wav"}));
    // The lock is lifted before the folders are listed, so that an empty listing of the locked one
    // means no file and not an unreadable folder.
    UnlockAll();
    EXPECT_EQ(Listing(folder),
              (QMap<QString, QByteArray>{{"First.pdf", PdfBody(4000)}, {"Third.pdf", PdfBody(5000)}}));
    EXPECT_TRUE(Listing(locked).isEmpty());
}

TEST_F(WindowRig, StopButtonCancelsTheRunningTransferAndLeavesNoFile) {
    // 200000 bytes in chunks of 2000 make 100 chunks, 20 ms apart, so the transfer lasts about two
    // seconds and is still running when the stop button is clicked.
    HttpResponse slow = HttpResponse::Text(PdfBody(200000), "application/pdf");
    slow.chunkSize = 2000;
    slow.chunkIntervalMs = 20;
    Serve(server, QStringLiteral("/slow.pdf"), slow);
    const DownloadItemId id = Add(QStringLiteral("Slow"), QStringLiteral("/slow.pdf"));
    const DownloadItemId next = Add(QStringLiteral("Next"), QStringLiteral("/slow.pdf?2"));
    FindControl<QCheckBox>(window, "Check4")->setChecked(true);
    FindControl<QCheckBox>(window, "Check3")->setChecked(true);
    FindControl<QPushButton>(window, "Command4")->click();
    // Text that is not a number converts to 0, so the wait holds until more than two chunks' worth
    // of bytes have been counted.
    ASSERT_TRUE(WaitUntil([&] { return Item(id).Text(DownloadColumn::Downloaded).toInt() > 4000; }));
    EXPECT_TRUE(session->TransferBusy());
    EXPECT_EQ(FindControl<StatusPanelBar>(window, "StatusBar1")->PanelText(2), QStringLiteral("正在下载:Slow"));

    FindControl<QPushButton>(window, "Command31")->click();
    // There is no wait after the click: the stop has to finish cancelling before the click
    // returns. A cancelled item shares the Failed state with real failures and differs by the text
    // in its size column.
    EXPECT_EQ(Item(id).state, ItemState::Failed);
    EXPECT_EQ(Item(id).Text(DownloadColumn::Size), QStringLiteral("下载取消"));
    EXPECT_FALSE(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive());
    EXPECT_FALSE(session->TransferBusy());
    EXPECT_FALSE(FindControl<QCheckBox>(window, "Check4")->isChecked());
    EXPECT_FALSE(FindControl<QCheckBox>(window, "Check3")->isChecked());
    EXPECT_TRUE(Listing(folder).isEmpty());
    // Nothing starts again by itself.
    WaitUntil([] { return false; }, 200);
    // The 200 ms just waited are ten tick intervals, enough for a scheduler that was still alive
    // to pick up this item.
    EXPECT_EQ(Item(next).state, ItemState::Waiting);
    EXPECT_TRUE(FindControl<IndicatorLamp>(window, "Shape1")->isHidden());
}

TEST_F(WindowRig, ClosingWhileARequestAwaitsItsAnswerAsksFirst) {
    HttpResponse silent;
    silent.neverAnswer = true;
    Serve(server, QStringLiteral("/silent.pdf"), silent);
    const DownloadItemId id = Add(QStringLiteral("Silent"), QStringLiteral("/silent.pdf"));
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitUntil([&] { return session->ConnectionExecuting(); }));
    FindControl<QPushButton>(window, "Command31")->click();  // the list is finished now; only the request is left
    EXPECT_FALSE(session->ConnectionExecuting());
    EXPECT_EQ(Item(id).state, ItemState::Failed);

    const DownloadItemId again = Add(QStringLiteral("Again"), QStringLiteral("/silent.pdf?2"));
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitUntil([&] { return session->ConnectionExecuting(); }));
    // With the timer stopped by hand, the unanswered request is what remains to make the window
    // ask before closing.
    FindControl<QTimer>(&TestDownloads(), "Timer_Down")->stop();
    // Answers are queued before close() because the question is asked inside that call. "No" makes
    // close() return false and keeps the window.
    Prompts().yesNoAnswers.push_back(false);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(Prompts().MessageTexts(),
              QStringList{QStringLiteral("正在下载文件或者下载没有完成，要强制关闭窗口吗？")});
    Prompts().yesNoAnswers.push_back(true);
    EXPECT_TRUE(window->close());
    // The window is destroyed some time after close() returns, so the guarded pointer is polled.
    // TearDown then finds null and closes nothing.
    EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }));
    (void)again;
}

TEST_F(WindowRig, TheHeaderWaitEndsASilentRequestAndTheRunGoesOn) {
    HttpResponse silent;
    silent.neverAnswer = true;
    Serve(server, QStringLiteral("/silent.pdf"), silent);
    Serve(server, QStringLiteral("/ok.pdf"), HttpResponse::Text(PdfBody(1000), "application/pdf"));
    // Replaces the fixture's limits before the start: the wait for the header drops to 200 ms,
    // while the second limit stays at 3 s.
    session->SetSingleTransferLimits({200, 3000});
    const DownloadItemId silentItem = Add(QStringLiteral("Silent"), QStringLiteral("/silent.pdf"));
    const DownloadItemId ok = Add(QStringLiteral("Ok"), QStringLiteral("/ok.pdf"));
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitForTheSchedulerToStop());
    EXPECT_EQ(Item(silentItem).state, ItemState::Failed);
    // An item whose request ended before any answer is Failed and still counts as not started.
    EXPECT_TRUE(Item(silentItem).NotStarted());
    EXPECT_EQ(Item(ok).state, ItemState::Done);
}

TEST_F(WindowRig, ProxySettingIsReadForEachTransfer) {
    Serve(server, QStringLiteral("/paper.pdf"), HttpResponse::Text(PdfBody(1000), "application/pdf"));
    const DownloadItemId direct =
        TestDownloads().List().Add(server.Url(QStringLiteral("/paper.pdf")), QStringLiteral("Direct"),
                            QStringLiteral("pdf"), folder, {});
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitForTheSchedulerToStop());
    ASSERT_EQ(Item(direct).state, ItemState::Done);
    EXPECT_FALSE(server.Requests().last().IsProxyRequest());

    // The same local server now plays the proxy. Window and session are kept from the first
    // transfer, so a proxy choice remembered from it would show up here.
    AppSettings().ProxyEnabled = 1;
    AppSettings().ProxyAddress = QStringLiteral("127.0.0.1");
    AppSettings().ProxyPort = QString::number(server.Port());
    // As the options dialog's OK announces it.
    Q_EMIT SettingsEvents().transferSettingsChanged();
    // Names under .invalid do not resolve, so this item can finish only if the request goes to the
    // proxy.
    const DownloadItemId proxied =
        TestDownloads().List().Add(QStringLiteral("http://publisher.invalid/paper.pdf"), QStringLiteral("Proxied"),
                            QStringLiteral("pdf"), folder, {});
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitForTheSchedulerToStop());
    EXPECT_EQ(Item(proxied).state, ItemState::Done);
    EXPECT_TRUE(server.Requests().last().IsProxyRequest());
}

TEST_F(WindowRig, AutoLocateScrollsTheStartedItemIntoView) {
    Serve(server, QStringLiteral("/p.pdf"), HttpResponse::Text(PdfBody(100), "application/pdf"));
    window->resize(800, 300);
    window->show();
    std::vector<DownloadItemId> ids;
    for (int i = 0; i < 60; ++i)
        ids.push_back(Add(QStringLiteral("P%1").arg(i), QStringLiteral("/p.pdf?%1").arg(i)));
    // Items 0 to 58 are marked done, which leaves P59 at the bottom as the one to start. Sixty
    // rows do not fit into a window 300 pixels high, so it is out of view until the list scrolls.
    for (int i = 0; i < 59; ++i) TestDownloads().List().SetState(ids[size_t(i)], ItemState::Done);
    FindControl<QAction>(window, "menu自动定位到下载项")->trigger();
    FindControl<QPushButton>(window, "Command4")->click();
    ASSERT_TRUE(WaitForTheSchedulerToStop());
    const QRect row = FindControl<QTreeView>(window, "ListView3")->visualRect(TestDownloads().List().IndexOf(ids.back()));
    // visualRect is in viewport coordinates, so a row scrolled out of view lies outside the
    // viewport's rectangle. A partly visible row is enough.
    EXPECT_TRUE(FindControl<QTreeView>(window, "ListView3")->viewport()->rect().intersects(row));
}

}  // namespace
