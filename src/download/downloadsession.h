#pragma once
// One download session: the download manager as the program keeps it, apart
// from any window. The program makes it at start, before any window, and ends
// it after the last; the download window views it while it is loaded, and the
// analysis hands its items to its list.
//
// It owns the download list, the options (set by the window as its controls
// change), the busy flag, the time the last transfer ended, the running
// transfers of both methods (one per slot) and the scheduler with its two
// timers. What a view shows comes out as signals, emitted from the session's
// own steps; nothing here reads a control.
//
// The session is open while its window is loaded (Open, Close): the
// housekeeping tick runs then, and closing stops every transfer and empties
// the list, which lives as long as its window, as it always has.
//
// Slots: slot 0 is the single connection; slots 1 to 6 run the parallel
// transfers. A slot is busy exactly while it holds a transfer. Both methods are
// ItemTransfers, and every transfer's end goes through one bookkeeping step
// (below), whichever method ran it.
//
// Everything runs on the user-interface thread.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "download/cuesounds.h"
#include "download/downloader.h"
#include "download/downloadlistmodel.h"
#include "download/downloadoptions.h"
#include "download/itemtransfer.h"
#include "download/scheduler.h"
#include "download/singletransfer.h"
#include "download/transferrate.h"

class Clock;
class DownloadArchive;
class HostAccess;
class QNetworkAccessManager;
class QTimer;
class TransferNetwork;

// One transfer the scheduler asks for.
struct TransferOrder {
    int slot = 0;  // 0: the single connection; 1 to 6: parallel transfers
    DownloadItemId item = 0;
    // Parallel transfers only: the address to read and the path the scheduler chose.
    QString address;
    QString targetPath;
    DownloadOptions options;
};

class DownloadSession : public QObject, private ScheduledTransfers {
    Q_OBJECT
public:
    using ScheduledTransfers::kFirstParallelSlot;
    using ScheduledTransfers::kLastParallelSlot;
    using ScheduledTransfers::kSingleSlot;
    // The speed is measured this often while transfers run, and shown no more often.
    static constexpr qint64 kRateIntervalMs = 250;

    // Makes the transfer for an order; the session owns what it returns.
    using TransferFactory = std::function<ItemTransfer*(const TransferOrder& order, QObject* parent)>;

    // clock: the program's clock when nullptr. The last-finish time starts at now.
    explicit DownloadSession(Clock* clock = nullptr, QObject* parent = nullptr);
    ~DownloadSession() override;

    DownloadListModel& List() override { return *m_list; }
    const DownloadListModel& List() const { return *m_list; }

    // --- options -------------------------------------------------------------------
    const DownloadOptions& Options() const override { return m_options; }
    // Takes new options; optionsChanged follows when they differ.
    void SetOptions(const DownloadOptions& options);

    // --- the window's lifetime ----------------------------------------------------
    // The window has loaded: the housekeeping tick on, the interval counted from now.
    void Open();
    // The window has gone: the housekeeping tick off, downloading stopped, the list emptied.
    void Close();
    bool IsOpen() const { return m_open; }

    // --- the timers ---------------------------------------------------------------
    void Tick();          // Timer_Down
    void Housekeeping();  // Timer1

    // --- operations ---------------------------------------------------------------
    // "开始下载": the scheduler on, and its first tick at once.
    void Start();
    // "停止下载" as a whole: the automatic options off, the scheduler off,
    // then StopTransfers().
    void Stop();
    // The transfer side of the stop: the single-connection transfer cancelled,
    // every parallel transfer given up, every Downloading item Failed, the busy
    // flag cleared.
    void StopTransfers();
    // Hands one item to the single connection, or puts it back Waiting with
    // "等待重新下载" when the connection is still busy.
    void StartSingleTransfer(DownloadItemId item);
    // Starts the parallel transfer of slot (1 to 6) reading address into
    // targetPath for the item; a transfer still running in that slot is given
    // up first.
    void StartParallelTransfer(int slot, DownloadItemId item, const QString& address, const QString& targetPath);

    // --- state -------------------------------------------------------------------
    // The scheduler runs (Timer_Down is on).
    bool IsSchedulerOn() const { return m_scheduler->IsOn(); }
    // transferBusy: a transfer is in progress; the list must not be reordered
    // and the single connection starts no second transfer.
    bool TransferBusy() const override { return m_transferBusy; }
    // lastFinishTime: when the last transfer ended (or the session opened), in
    // milliseconds of the session's clock; the scheduler's interval counts from here.
    qint64 LastFinishTime() const { return m_lastFinishTime; }
    // The item a slot works on, 0 when the slot is free, and its transfer.
    DownloadItemId SlotItem(int slot) const;
    ItemTransfer* SlotTransfer(int slot) const override;
    bool IsSlotBusy(int slot) const;
    // Loaded transfer controls of the parallel method counted as the window
    // counts them: the never-transferring member 0 included, so 1 when none runs.
    int CountDownloaderControls() const;
    // The single connection is busy with a request whose answer has not begun.
    bool ConnectionExecuting() const override;
    // A transfer of either method is at work.
    bool TransfersRunning() const override;
    // Downloading is under way: the scheduler runs, the busy flag is set, or a
    // transfer of either method still works (parallel transfers go on after
    // the five-error stop). Operations that rename, remove or reorder refuse then.
    bool IsDownloadingActive() const;
    // Busy as the window's close question sees it: a transfer at work, the
    // list not finished, or the scheduler on.
    bool IsBusy() const;

    // --- speed -------------------------------------------------------------------
    // Samples the bytes every transfer has received (its item's "downloaded"
    // column) and reports the total speed with the list's time left, and each
    // running item's speed in its tool tip; clears both once no transfer runs.
    // The session's own timer calls it every 250 ms while transfers run; a call
    // sooner than that after the last report only samples.
    void MeasureRate();

    // --- what tests and the program plug in -------------------------------------------
    void SetTransferFactory(TransferFactory factory);
    // The single connection's time limits (the defaults are the users').
    void SetSingleTransferLimits(const SingleTransferLimits& limits) { m_singleLimits = limits; }
    // The parallel transfers' watchdog for transfers started from now on.
    void SetWatchdog(const Downloader::Watchdog& watchdog) { m_watchdog = watchdog; }
    // The manager of parallel transfers; a manager of the session's own that
    // shares the program's cookie jar when none is set.
    void SetParallelNetwork(QNetworkAccessManager* network);
    // The record of each site's bot check and rate limit: the program's own
    // (ProgramHostAccess) unless one is set. Every answer a transfer gets
    // feeds it; Waiting items of a host that must still wait are passed over
    // by the scheduler and start by themselves once the pause is over.
    void SetHostAccess(HostAccess* hosts) { m_hosts = hosts; }
    HostAccess& Hosts() const;
    // The browser engine's own download, for hosts whose plain requests keep
    // meeting a bot check that the browser has passed (HostAccess::
    // PreferBrowser): the program plugs it in from the browser's side. An
    // item whose plain transfer meets the check then goes again at once,
    // through the engine. Without one, such items fail with the check's reason.
    using EngineTransferFactory =
        std::function<ItemTransfer*(DownloadListModel* list, DownloadItemId item, const QString& address,
                                    const QString& targetPath, double maxFileSizeMB, QObject* parent)>;
    void SetEngineTransferFactory(EngineTransferFactory factory) { m_engineFactory = std::move(factory); }
    // The download archive (not owned; none: nothing is recorded or skipped).
    // Every transfer that ends with a PDF of its own records it there
    // (FinishedPdfRow); with the option skipDownloadedBefore the scheduler
    // passes over the articles it names (SkipArchivedItem).
    void SetArchive(DownloadArchive* archive) { m_archive = archive; }
    DownloadArchive* Archive() const { return m_archive; }

Q_SIGNALS:
    // The options changed (set by a view, or by the session: "停止下载"
    // switches the automatic ones off).
    void optionsChanged(const DownloadOptions& options);
    // The scheduler went on or off (Timer_Down).
    void schedulerRunningChanged(bool running);
    // Every housekeeping tick: whether "开始下载" is offered, whether the red
    // indicator shows, and the list's status summary.
    void startEnabled(bool enabled);
    void indicatorVisible(bool visible);
    void summary(const QString& text);
    // Status panel 2: what the connection works on ("正在下载:", "完成下载:").
    void activity(const QString& text);
    // Status panel 3: the single connection's state texts.
    void connectionState(const QString& text);
    // The speed and time left of the list while transfers run ("1.2 MB/s 剩余
    // 00:35"); "" once the last transfer has ended. At most four times a second.
    void transferRate(const QString& text);
    // With "自动定位到下载项": the item a transfer starts, to be scrolled into view.
    void scrollRequested(DownloadItemId item);
    // A cue to play; "声音提示" has been tested already.
    void cueRequested(Cue cue);
    // A transfer ended with a web page (single connection: htm, html, xml;
    // parallel: htm, html): the login panel's automatic login listens.
    // Emitted once per such end, after the item has its final state.
    void webPageTransferEnded(DownloadItemId item);

private:
    // What the scheduler asks of the session.
    qint64 SinceLastFinishMs() const override;
    bool HostMustWait(const DownloadItem& item) const override;
    void SetTransferBusy(bool busy) override { m_transferBusy = busy; }
    void StartSingle(DownloadItemId item) override;
    void StartParallel(int slot, DownloadItemId item, const QString& address, const QString& targetPath) override;
    bool SkipIfDownloadedBefore(DownloadItemId item) override;
    // A finished PDF into the archive.
    void RecordInArchive(DownloadItemId item);

    // Marks an item as started: Downloading, columns 2 to 4 cleared, scrolled
    // into view with auto-locate.
    void MarkStarted(DownloadItemId item);
    ItemTransfer* MakeTransfer(const TransferOrder& order);
    // The engine's transfer when the order's host prefers the browser, else nullptr.
    ItemTransfer* MakeEngineTransfer(const TransferOrder& order);
    void Run(int slot, ItemTransfer* transfer);
    // The one end of every transfer: the slot freed, the interval restarted,
    // and for a reported end the panel, the cues and the automatic login.
    void OnTransferFinished(int slot, ItemTransfer* transfer, const TransferResult& result);
    void ReportEnd(DownloadItemId item, bool countXmlAsPage);
    // The site's answer into the host record. A rate-limited item goes back
    // to Waiting (a few times in a row at most); returns the ending to book.
    TransferResult::Ending NoteSiteAnswer(DownloadItemId item, const TransferResult& result);
    QNetworkAccessManager* ParallelNetwork();
    // Counts what the slot's transfer received since the last sample.
    void SampleSlot(int slot, qint64 nowMs);

    QPointer<DownloadListModel> m_list;
    Clock* m_clock;
    DownloadOptions m_options;
    DownloadScheduler* m_scheduler;
    TransferNetwork* m_singleNetwork;
    QPointer<QNetworkAccessManager> m_parallelNetwork;
    TransferFactory m_factory;
    SingleTransferLimits m_singleLimits;
    Downloader::Watchdog m_watchdog;
    HostAccess* m_hosts = nullptr;
    EngineTransferFactory m_engineFactory;
    DownloadArchive* m_archive = nullptr;
    // Rate limits met in a row, per item.
    QHash<DownloadItemId, int> m_rateLimited;

    bool m_open = false;
    bool m_transferBusy = false;
    qint64 m_lastFinishTime = 0;
    std::array<QPointer<ItemTransfer>, kLastParallelSlot + 1> m_slots{};

    // The speed of each slot's item, and of all transfers together.
    struct SlotRate {
        DownloadItemId item = 0;
        qint64 counted = 0;  // bytes of the item already in m_bytesReceived
        TransferRateMeter meter;
    };
    std::array<SlotRate, kLastParallelSlot + 1> m_rates{};
    TransferRateMeter m_totalRate;
    qint64 m_bytesReceived = 0;
    qint64 m_lastRateReport = 0;
    bool m_rateShown = false;
    QTimer* m_rateTimer;
};
