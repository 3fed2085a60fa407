#pragma once
// One download session: everything the download manager keeps while its window
// is loaded, apart from the window's controls. It owns the download list, the
// busy flag, the time the last transfer ended, the running transfers of both
// methods (one per slot) and the scheduler that starts them. The window shows
// what the session reports through the narrow DownloadSessionView and forwards
// its two timers here; the analysis hands its items to the session's list.
//
// Slots: slot 0 is the single connection of method 1; slots 1 to 6 run the
// parallel transfers of method 2. A slot is busy exactly while it holds a
// transfer. Both methods are ItemTransfers, and every transfer's end goes
// through one bookkeeping step (below), whichever method ran it.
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
#include "download/singletransfer.h"
#include "download/transferrate.h"

class Clock;
class HostAccess;
class DownloadScheduler;
class QNetworkAccessManager;
class QTimer;
class TransferNetwork;

// What the session needs of whoever shows it: the download window, or a
// recording view in tests. Every call comes from the session's own steps.
class DownloadSessionView {
public:
    virtual ~DownloadSessionView() = default;
    // The tool-bar, menu and settings choices as they stand now.
    virtual DownloadOptions Options() const = 0;
    // "停止下载" unchecks auto-start and automatic re-download, so that no
    // housekeeping tick starts the scheduler again.
    virtual void ClearAutomaticOptions() = 0;
    // The scheduler's timer Timer_Down: the scheduler runs exactly while it is on.
    virtual void SetSchedulerTimerOn(bool on) = 0;
    // The red indicator Shape1, and the menu entry "开始下载".
    virtual void SetIndicatorVisible(bool visible) = 0;
    virtual void SetStartEnabled(bool enabled) = 0;
    // Status panels 2 (activity), 3 (connection state) and 4 (summary).
    virtual void ShowActivity(const QString& text) = 0;
    virtual void ShowConnectionState(const QString& text) = 0;
    virtual void ShowSummary(const QString& text) = 0;
    // Status panel 3's speed and time left of the list while transfers run
    // ("1.2 MB/s 剩余 00:35"), shown after the panel's own text; "" when the
    // last transfer has ended. At most four times a second.
    virtual void ShowTransferRate(const QString& text) { Q_UNUSED(text) }
    // Auto-locate: the item a transfer starts is scrolled into view.
    virtual void ScrollIntoView(DownloadItemId item) = 0;
    // Plays a cue; the session has already tested "声音提示".
    virtual void PlayCue(Cue cue) = 0;
};

// One transfer the scheduler asks for.
struct TransferOrder {
    int slot = 0;  // 0: method 1; 1 to 6: method 2
    DownloadItemId item = 0;
    // Method 2 only: the address to read and the path the scheduler chose.
    QString address;
    QString targetPath;
    DownloadOptions options;
};

class DownloadSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kSingleSlot = 0;
    static constexpr int kFirstParallelSlot = 1;
    static constexpr int kLastParallelSlot = 6;
    // The speed is measured this often while transfers run, and shown no more often.
    static constexpr qint64 kRateIntervalMs = 250;

    // Makes the transfer for an order; the session owns what it returns.
    using TransferFactory = std::function<ItemTransfer*(const TransferOrder& order, QObject* parent)>;

    // view: nullptr shows nothing (and reads the default options). clock: the
    // program's clock when nullptr. The last-finish time starts at now.
    explicit DownloadSession(DownloadSessionView* view = nullptr, Clock* clock = nullptr,
                             QObject* parent = nullptr);
    ~DownloadSession() override;

    DownloadListModel& List() { return *m_list; }
    const DownloadListModel& List() const { return *m_list; }
    DownloadOptions Options() const;
    DownloadSessionView& View() const { return *m_view; }
    Clock& SessionClock() const { return *m_clock; }

    // --- the timers ------------------------------------------------------------
    void Tick();          // Timer_Down
    void Housekeeping();  // Timer1

    // --- operations ------------------------------------------------------------
    // "开始下载": the scheduler on, and its first tick at once.
    void Start();
    // "停止下载" as a whole: the automatic options off, the scheduler off,
    // then StopTransfers().
    void Stop();
    // The transfer side of the stop: the method-1 transfer cancelled, every
    // parallel transfer given up, every Downloading item Failed, the busy flag
    // cleared.
    void StopTransfers();

    // The scheduler runs (Timer_Down is on).
    bool IsSchedulerOn() const { return m_schedulerOn; }
    void SetSchedulerOn(bool on);

    // transferBusy: a transfer is in progress; the list must not be reordered
    // and method 1 starts no second transfer.
    bool TransferBusy() const { return m_transferBusy; }
    void SetTransferBusy(bool busy) { m_transferBusy = busy; }
    // lastFinishTime: when the last transfer ended (or the session began), in
    // milliseconds of SessionClock(); the scheduler's interval counts from here.
    qint64 LastFinishTime() const { return m_lastFinishTime; }

    // The item a slot works on, 0 when the slot is free.
    DownloadItemId SlotItem(int slot) const;
    bool IsSlotBusy(int slot) const;
    // The transfer of a slot, or nullptr.
    ItemTransfer* SlotTransfer(int slot) const;
    // Loaded transfer controls of method 2 counted as the window counts them:
    // the never-transferring member 0 included, so 1 when none runs.
    int CountDownloaderControls() const;
    // The method-1 connection is busy with a request whose answer has not begun.
    bool ConnectionExecuting() const;
    // A transfer of either method is at work.
    bool TransfersRunning() const;
    // Downloading is under way: the scheduler runs, the busy flag is set, or a
    // transfer of either method still works (parallel transfers go on after
    // the five-error stop). Operations that rename, remove or reorder refuse then.
    bool IsDownloadingActive() const;
    // Busy as the window's close question sees it: a transfer at work, the
    // list not finished, or the scheduler on.
    bool IsBusy() const;

    // Marks an item as started: Downloading, columns 2 to 4 cleared, scrolled
    // into view with auto-locate.
    void MarkStarted(DownloadItemId item, const DownloadOptions& options);
    // Inet下载当前文件: hands one item to method 1, or puts it back Waiting with
    // "等待重新下载" when the connection is still busy.
    void Inet下载当前文件(DownloadItemId item);
    // 多线程下载: starts the parallel transfer of slot (1 to 6) reading address
    // into targetPath for the item; a transfer still running in that slot is
    // given up first.
    void 多线程下载(int slot, DownloadItemId item, const QString& address, const QString& targetPath);

    // --- speed -------------------------------------------------------------------
    // Samples the bytes every transfer has received (its item's "downloaded"
    // column) and shows the total speed with the list's time left in panel 3
    // and each running item's speed in its tool tip; clears both once no
    // transfer runs. The session's own timer calls it every 250 ms while
    // transfers run; a call sooner than that after the last report only samples.
    void MeasureRate();

    // --- what tests and the program plug in ---------------------------------------
    void SetTransferFactory(TransferFactory factory);
    // Method 1's time limits (the defaults are the users').
    void SetSingleTransferLimits(const SingleTransferLimits& limits) { m_singleLimits = limits; }
    // Method 2's watchdog for transfers started from now on.
    void SetWatchdog(const Downloader::Watchdog& watchdog) { m_watchdog = watchdog; }
    // The manager of method-2 transfers; a manager of the session's own that
    // shares the program's cookie jar when none is set.
    void SetParallelNetwork(QNetworkAccessManager* network);
    // The record of each site's bot check and rate limit: the program's own
    // (ProgramHostAccess) unless one is set. Every answer a transfer gets
    // feeds it; Waiting items of a host that must still wait are passed over
    // by the scheduler and start by themselves once the pause is over.
    void SetHostAccess(HostAccess* hosts) { m_hosts = hosts; }
    HostAccess& Hosts() const;
    // Whether the item's address belongs to a host that must still wait.
    bool HostPaused(const DownloadItem& item) const;
    // The browser engine's own download, for hosts whose plain requests keep
    // meeting a bot check that the browser has passed (HostAccess::
    // PreferBrowser): the program plugs it in from the browser's side. An
    // item whose plain transfer meets the check then goes again at once,
    // through the engine. Without one, such items fail with the check's reason.
    using EngineTransferFactory =
        std::function<ItemTransfer*(DownloadListModel* list, DownloadItemId item, const QString& address,
                                    const QString& targetPath, double maxFileSizeMB, QObject* parent)>;
    void SetEngineTransferFactory(EngineTransferFactory factory) { m_engineFactory = std::move(factory); }

Q_SIGNALS:
    // A transfer ended with a web page (method 1: htm, html, xml; method 2:
    // htm, html): the login panel's automatic login listens. Emitted once per
    // such end, after the item has its final state.
    void webPageTransferEnded(DownloadItemId item);

private:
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
    std::unique_ptr<DownloadSessionView> m_ownView;  // the silent view when none is given
    DownloadSessionView* m_view;
    Clock* m_clock;
    DownloadScheduler* m_scheduler;
    TransferNetwork* m_singleNetwork;
    QPointer<QNetworkAccessManager> m_parallelNetwork;
    TransferFactory m_factory;
    SingleTransferLimits m_singleLimits;
    Downloader::Watchdog m_watchdog;
    HostAccess* m_hosts = nullptr;
    EngineTransferFactory m_engineFactory;
    // Rate limits met in a row, per item.
    QHash<DownloadItemId, int> m_rateLimited;

    bool m_schedulerOn = false;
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
