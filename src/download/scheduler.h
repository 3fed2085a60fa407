#pragma once
// The download scheduler: decides when the next waiting item starts, with
// which method and in how many parallel transfers, and keeps the indicators
// and the automatic options going. It transfers nothing itself; it asks the
// transfers it schedules (the download session, through the narrow interface
// below) to run the single-connection method one item at a time or to fill
// the slots of the parallel method.
//
// It owns the session's two timers: the scheduler tick Timer_Down (1000 ms),
// which runs exactly while the scheduler is on, and the housekeeping tick
// Timer1 (1000 ms), which runs while the session is open. The interval counts
// on a monotonic clock from the end of the last transfer (or the session's
// opening). With interval 0 the next item starts as soon as a transfer ends,
// without waiting for the next tick.
//
// What it has to show goes out as signals, emitted from its own ticks.
#include <QObject>

#include "download/cuesounds.h"
#include "download/downloaditem.h"
#include "download/downloadoptions.h"

class DownloadListModel;
class ItemTransfer;
class QTimer;

// What the scheduler asks of the transfers it schedules. The download session
// implements it privately: these steps belong to the scheduler alone.
class ScheduledTransfers {
public:
    static constexpr int kSingleSlot = 0;
    static constexpr int kFirstParallelSlot = 1;
    static constexpr int kLastParallelSlot = 6;

    virtual DownloadListModel& List() = 0;
    virtual const DownloadOptions& Options() const = 0;
    // Milliseconds since the last transfer ended (or the session opened).
    virtual qint64 SinceLastFinishMs() const = 0;
    // The item's site asked us to wait (a rate limit, a bot check), or takes
    // no more transfers at once than run already.
    virtual bool HostMustWait(const DownloadItem& item) const = 0;
    // The transfer of a slot, nullptr when the slot is free.
    virtual ItemTransfer* SlotTransfer(int slot) const = 0;
    // The single connection waits for an answer (or fetches a whole body).
    virtual bool ConnectionExecuting() const = 0;
    // A transfer of either method is at work.
    virtual bool TransfersRunning() const = 0;
    // The busy flag: a transfer is in progress, the list must not be reordered.
    virtual bool TransferBusy() const = 0;
    virtual void SetTransferBusy(bool busy) = 0;
    // Marks the item started and hands it to the single-connection method.
    virtual void StartSingle(DownloadItemId item) = 0;
    // Starts the parallel transfer of a slot (1 to 6).
    virtual void StartParallel(int slot, DownloadItemId item, const QString& address,
                               const QString& targetPath) = 0;
    // With "跳过以前下载过的文章": an item whose article was downloaded
    // before, and one of whose files is still there, is finished without a
    // transfer (SkipArchivedItem); true then, and the scheduler looks further.
    virtual bool SkipIfDownloadedBefore(DownloadItemId item) = 0;

protected:
    ~ScheduledTransfers() = default;
};

class DownloadScheduler : public QObject {
    Q_OBJECT
public:
    explicit DownloadScheduler(ScheduledTransfers& transfers, QObject* parent = nullptr);

    // The scheduler runs exactly while Timer_Down is on.
    bool IsOn() const;
    void SetOn(bool on);
    // Timer1 runs while the session is open.
    void SetHousekeepingOn(bool on);

    void Tick();          // Timer_Down
    void Housekeeping();  // Timer1

    // A transfer has ended and its slot is free: with interval 0 the next one
    // starts once the ending event is over, never from inside it.
    void TransferEnded();

Q_SIGNALS:
    // Timer_Down went on or off.
    void runningChanged(bool running);
    // Every housekeeping tick: whether "开始下载" is offered, whether the red
    // indicator shows, and the list's status summary.
    void startEnabled(bool enabled);
    void indicatorVisible(bool visible);
    void summary(const QString& text);
    // A cue to play; "声音提示" has been tested already.
    void cueRequested(Cue cue);

private:
    void TickSingle();
    void TickSlots();
    // The first Waiting item that needs downloading, cleaned on the way.
    DownloadItemId ChooseNext(bool createFolders);
    int SlotCount() const;

    ScheduledTransfers& m_transfers;
    QTimer* m_tick;          // Timer_Down
    QTimer* m_housekeeping;  // Timer1
    bool m_refillPending = false;
};
