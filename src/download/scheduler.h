#pragma once
// The download scheduler: decides when the next waiting item starts, with
// which method and in how many parallel transfers, and keeps the window's
// indicators and automatic options going. It transfers nothing itself: method
// 1 runs one ItemTransfer at a time, method 2 fills the slots of TransferSlots.
//
// The window owns the two timers and forwards them: Timer_Down to Tick(),
// Timer1 to Housekeeping(). Everything the scheduler reads or changes in the
// window goes through SchedulerHost, so the logic runs without widgets.
//
// The interval counts on a monotonic clock from the end of the last transfer
// (or the window's load). With interval 0 the next item starts as soon as a
// transfer ends, without waiting for the next tick.
#include <QObject>
#include <QPointer>
#include <functional>

#include "download/cuesounds.h"
#include "download/downloadlistmodel.h"
#include "download/downloadoptions.h"
#include "download/itemtransfer.h"
#include "download/singletransfer.h"
#include "download/transfernetwork.h"

class Clock;
class TransferSlots;

// The download window as the scheduler sees it.
class SchedulerHost {
public:
    virtual ~SchedulerHost() = default;

    // The tool bar and menu choices as they stand now.
    virtual DownloadOptions Options() const = 0;
    // Read at each transfer: the proxy and the size limit of the settings.
    virtual ProxyChoice Proxy() const = 0;
    virtual double MaxFileSizeMB() const = 0;

    // Timer_Down: the scheduler runs exactly while it is on.
    virtual bool IsTickOn() const = 0;
    virtual void SetTickOn(bool on) = 0;

    // The window fields transferBusy, lastFinishTime and slotItem.
    virtual bool TransferBusy() const = 0;
    virtual void SetTransferBusy(bool busy) = 0;
    virtual qint64 LastFinishTime() const = 0;
    virtual void SetLastFinishTime(qint64 ms) = 0;
    virtual void SetSlotItem(int slot, DownloadItemId item) = 0;

    // The menu entry "开始下载" (menu下载全部).
    virtual void SetStartEnabled(bool enabled) = 0;
    // The red indicator Shape1.
    virtual void SetIndicatorVisible(bool visible) = 0;
    // Status panels 2 (activity), 3 (connection state) and 4 (summary).
    virtual void ShowActivity(const QString& text) = 0;
    virtual void ShowConnectionState(const QString& text) = 0;
    virtual void ShowSummary(const QString& text) = 0;
    // Auto-locate: the item a transfer starts is scrolled into view.
    virtual void ScrollIntoView(DownloadItemId item) = 0;
    // Check4 and Check3 unchecked, so that no tick starts downloading again.
    virtual void ClearAutomaticOptions() = 0;
    virtual void PlayCue(Cue cue) = 0;
};

class DownloadScheduler : public QObject {
    Q_OBJECT
public:
    // Makes the transfer of one item for method 1; the scheduler owns what it returns.
    using TransferFactory = std::function<ItemTransfer*(DownloadItemId item, QObject* parent)>;

    DownloadScheduler(DownloadListModel* list, SchedulerHost* host, Clock* clock, QObject* parent = nullptr);
    ~DownloadScheduler() override;

    // The parallel transfers of method 2 (not owned; they must stay until they
    // are replaced here or the scheduler is gone); nullptr starts nothing there.
    void SetTransferSlots(TransferSlots* slots);
    TransferSlots* Slots() const { return m_slots; }
    // Method-1 transfers: SingleTransfer over the program's network unless set.
    void SetTransferFactory(TransferFactory factory);
    // The time limits of method-1 transfers (the defaults are the users').
    void SetTransferLimits(const SingleTransferLimits& limits) { m_limits = limits; }
    const SingleTransferLimits& TransferLimits() const { return m_limits; }

    // Called after a transfer whose item has a web-page type ("htm", "html",
    // "xml") has ended: the login panel runs its automatic login from here.
    std::function<void(DownloadItemId item)> onWebPageTransferEnded;

    // --- the timers ----------------------------------------------------------
    void Tick();          // Timer_Down
    void Housekeeping();  // Timer1

    // --- operations ----------------------------------------------------------
    // "停止下载" as a whole: the automatic options off, Timer_Down off, then StopTransfers().
    void Stop();
    // The transfer side of the stop: the method-1 transfer cancelled, the
    // slots unloaded, every Downloading item Failed, transferBusy cleared.
    void StopTransfers();

    // Inet下载当前文件: hands one item to method 1, or puts it back Waiting
    // with "等待重新下载" when the connection is still busy.
    void Inet下载当前文件(DownloadItemId item);

    // The method-1 connection is busy with a request whose answer has not begun.
    bool ConnectionExecuting() const;
    // A transfer of either method is at work (the window's close asks then).
    bool TransfersRunning() const;
    // The running method-1 transfer, or nullptr.
    ItemTransfer* CurrentTransfer() const { return m_single; }

private:
    void TickSingle(const DownloadOptions& options);
    void TickSlots(const DownloadOptions& options);
    // The first Waiting item that needs downloading, cleaned on the way.
    DownloadItemId ChooseNext(SameNameAction policy, bool createFolders);
    void MarkStarted(DownloadItemId item, const DownloadOptions& options);
    void OnSingleFinished(ItemTransfer* transfer);
    // With interval 0 the next start does not wait for the next tick.
    void RefillSoon();
    ItemTransfer* MakeSingleTransfer(DownloadItemId item);

    QPointer<DownloadListModel> m_list;
    SchedulerHost* m_host;
    Clock* m_clock;
    TransferSlots* m_slots = nullptr;
    TransferFactory m_factory;
    SingleTransferLimits m_limits;
    TransferNetwork* m_network;
    QPointer<ItemTransfer> m_single;
    bool m_refillPending = false;
};
