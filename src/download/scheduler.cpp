#include "download/scheduler.h"

#include <QTimer>

#include "app/filehelpers.h"
#include "download/downloadlistmodel.h"
#include "download/itemtransfer.h"
#include "download/listitemfiles.h"
#include "download/redownload.h"

namespace {

constexpr int kErrorsBeforeStop = 5;
constexpr int kTickMs = 1000;

QTimer* NamedTimer(QObject* parent, const char* name) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(kTickMs);
    return timer;
}

}  // namespace

DownloadScheduler::DownloadScheduler(ScheduledTransfers& transfers, QObject* parent)
    : QObject(parent),
      m_transfers(transfers),
      m_tick(NamedTimer(this, "Timer_Down")),
      m_housekeeping(NamedTimer(this, "Timer1")) {
    connect(m_tick, &QTimer::timeout, this, &DownloadScheduler::Tick);
    connect(m_housekeeping, &QTimer::timeout, this, &DownloadScheduler::Housekeeping);
}

bool DownloadScheduler::IsOn() const {
    return m_tick->isActive();
}

void DownloadScheduler::SetOn(bool on) {
    if (on == IsOn()) return;
    if (on)
        m_tick->start();
    else
        m_tick->stop();
    Q_EMIT runningChanged(on);
}

void DownloadScheduler::SetHousekeepingOn(bool on) {
    if (on)
        m_housekeeping->start();
    else
        m_housekeeping->stop();
}

int DownloadScheduler::SlotCount() const {
    return qBound(ScheduledTransfers::kFirstParallelSlot, m_transfers.Options().connectionCount,
                  ScheduledTransfers::kLastParallelSlot);
}

// --- scheduler tick -------------------------------------------------------------

void DownloadScheduler::Tick() {
    // An empty list has nothing to start: the scheduler goes off.
    if (m_transfers.List().IsEmpty()) {
        SetOn(false);
        return;
    }
    // The interval is measured on a monotonic clock, so it cannot be fooled
    // by midnight or by the wall clock being set.
    const DownloadOptions& options = m_transfers.Options();
    if (options.intervalSeconds > 0 && m_transfers.SinceLastFinishMs() <= qint64(options.intervalSeconds) * 1000)
        return;
    if (options.method == DownloadMethod::Single)
        TickSingle();
    else
        TickSlots();
}

DownloadItemId DownloadScheduler::ChooseNext(bool createFolders) {
    DownloadListModel& list = m_transfers.List();
    const SameNameAction policy = m_transfers.Options().sameNamePolicy;
    for (const DownloadItemId id : list.Ids()) {
        const DownloadItem* item = list.Find(id);
        if (!item || item->state != ItemState::Waiting) continue;
        if (m_transfers.SkipIfDownloadedBefore(id)) continue;
        // Its site asked us to wait (a rate limit, a bot check), or takes no
        // more transfers at once: later.
        if (m_transfers.HostMustWait(*item)) continue;
        QString folder = item->Folder();
        if (createFolders) {
            // A folder that cannot be made keeps its text: an empty column
            // would send the file to the root.
            const QString created = CreateFolderPath(folder);
            if (!created.isEmpty()) folder = created;
        }
        if (!folder.isEmpty()) folder = WithTrailingSeparator(folder);
        const QString name = CleanFileName(item->Name());
        list.Modify(id, [&](DownloadItem& changed) {
            changed.Text(DownloadColumn::Name) = name;
            changed.Text(DownloadColumn::Folder) = folder;
        });
        if (NeedsDownload(list, id, policy)) return id;
    }
    return 0;
}

void DownloadScheduler::TickSingle() {
    // One transfer at a time.
    if (m_transfers.TransferBusy()) return;
    if (const DownloadItemId chosen = ChooseNext(false)) m_transfers.StartSingle(chosen);
}

void DownloadScheduler::TickSlots() {
    DownloadListModel& list = m_transfers.List();
    const SameNameAction policy = m_transfers.Options().sameNamePolicy;
    const int count = SlotCount();
    for (int slot = ScheduledTransfers::kFirstParallelSlot; slot <= count; ++slot) {
        if (m_transfers.SlotTransfer(slot)) continue;
        // When nothing is left for this slot, every later slot would find
        // nothing either.
        const DownloadItemId chosen = ChooseNext(true);
        if (!chosen) break;
        // The transfer makes its file at once, so the next slot's name
        // counts this one as taken.
        const DownloadItem* item = list.Find(chosen);
        QString name;
        const QString target = ChooseSavePath(item->Folder(), item->Name(), item->Type(), policy, &name);
        list.SetText(chosen, DownloadColumn::Name, name);
        m_transfers.StartParallel(slot, chosen, ChooseAddress(list.Find(chosen)->key), target);
    }
}

void DownloadScheduler::TransferEnded() {
    if (m_refillPending || !IsOn() || m_transfers.Options().intervalSeconds != 0) return;
    m_refillPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refillPending = false;
        if (IsOn()) Tick();
    });
}

// --- housekeeping tick ---------------------------------------------------------------

void DownloadScheduler::Housekeeping() {
    DownloadListModel& list = m_transfers.List();
    const DownloadOptions options = m_transfers.Options();

    // A finished list stops the scheduler, with the finish cue; "开始下载" is
    // offered whenever the scheduler is off.
    if (list.IsListFinished()) {
        Q_EMIT startEnabled(true);
        if (IsOn()) {
            SetOn(false);
            if (options.soundCues) Q_EMIT cueRequested(Cue::Finish);
        }
    } else {
        Q_EMIT startEnabled(!IsOn());
    }
    Q_EMIT indicatorVisible(IsOn());

    // The busy flag follows what really runs. In the single-connection method
    // it also goes when no transfer of either method is left: parallel
    // transfers that ran on after a switch of the method would otherwise hold
    // it for good, and the single connection would never start.
    if (options.method == DownloadMethod::Single) {
        const bool nothingRuns =
            !m_transfers.SlotTransfer(ScheduledTransfers::kSingleSlot) && !m_transfers.TransfersRunning();
        if ((!m_transfers.ConnectionExecuting() && !IsOn()) || nothingRuns) m_transfers.SetTransferBusy(false);
    } else {
        for (int slot = ScheduledTransfers::kFirstParallelSlot; slot <= SlotCount(); ++slot)
            if (m_transfers.SlotTransfer(slot)) m_transfers.SetTransferBusy(true);
        if (!IsOn()) m_transfers.SetTransferBusy(false);
    }
    // A single-connection transfer that is past its request ends, cancelled,
    // once its busy flag is gone (the five-error stop leaves it so).
    ItemTransfer* single = m_transfers.SlotTransfer(ScheduledTransfers::kSingleSlot);
    if (single && !single->IsExecuting() && !m_transfers.TransferBusy()) single->cancel();

    Q_EMIT summary(list.StatusSummary());

    // Auto-start.
    if (options.autoStart && list.CountNotDownloaded() >= 1) SetOn(true);

    // Automatic re-download. The scheduler restarts only when something is
    // waiting again: a finished list would otherwise be started and finished
    // (with the finish cue) every second. What a cut transfer kept stays, so
    // that the retry resumes it.
    if (options.autoRedownload && !IsOn()) {
        if (options.redownloadChoice != RedownloadChoice::WebPages)
            RedownloadFailedItems(list, KeptBodies::Keep);
        if (options.redownloadChoice != RedownloadChoice::Failed) RedownloadWebPageItems(list, KeptBodies::Keep);
        if (!list.IsListFinished()) SetOn(true);
    }

    // The five-error stop.
    if (options.stopAfterFiveErrors && list.CountFailedOrPageItems() >= kErrorsBeforeStop && IsOn()) {
        SetOn(false);
        if (options.soundCues) Q_EMIT cueRequested(Cue::Finish);
    }
}
