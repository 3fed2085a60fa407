#include "download/scheduler.h"

#include <QTimer>

#include "app/filehelpers.h"
#include "download/downloadsession.h"
#include "download/listitemfiles.h"
#include "download/redownload.h"
#include "platform/clock.h"

namespace {

constexpr int kErrorsBeforeStop = 5;

int SlotCount(const DownloadOptions& options) {
    return qBound(DownloadSession::kFirstParallelSlot, options.connectionCount,
                  DownloadSession::kLastParallelSlot);
}

}  // namespace

DownloadScheduler::DownloadScheduler(DownloadSession& session) : QObject(&session), m_session(session) {}

// --- scheduler tick -------------------------------------------------------------

void DownloadScheduler::Tick() {
    // An empty list has nothing to start: the scheduler goes off.
    if (m_session.List().IsEmpty()) {
        m_session.SetSchedulerOn(false);
        return;
    }
    // The interval is measured on a monotonic clock, so it cannot be fooled
    // by midnight or by the wall clock being set.
    const DownloadOptions options = m_session.Options();
    if (options.intervalSeconds > 0) {
        const qint64 elapsed = m_session.SessionClock().NowMs() - m_session.LastFinishTime();
        if (elapsed <= qint64(options.intervalSeconds) * 1000) return;
    }
    if (options.method == 1)
        TickSingle(options);
    else
        TickSlots(options);
}

DownloadItemId DownloadScheduler::ChooseNext(SameNameAction policy, bool createFolders) {
    DownloadListModel& list = m_session.List();
    for (const DownloadItemId id : list.Ids()) {
        const DownloadItem* item = list.Find(id);
        if (!item || item->state != ItemState::Waiting) continue;
        // Its site asked us to wait (a rate limit, a bot check): later.
        if (m_session.HostPaused(*item)) continue;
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
        if (确定是需要下载(list, id, policy)) return id;
    }
    return 0;
}

void DownloadScheduler::TickSingle(const DownloadOptions& options) {
    // One transfer at a time.
    if (m_session.TransferBusy()) return;
    const DownloadItemId chosen = ChooseNext(SameNameActionFromText(options.sameNamePolicy), false);
    if (!chosen) return;
    m_session.MarkStarted(chosen, options);
    m_session.Inet下载当前文件(chosen);
}

void DownloadScheduler::TickSlots(const DownloadOptions& options) {
    const SameNameAction policy = SameNameActionFromText(options.sameNamePolicy);
    DownloadListModel& list = m_session.List();
    const int count = SlotCount(options);
    for (int slot = DownloadSession::kFirstParallelSlot; slot <= count; ++slot) {
        if (m_session.IsSlotBusy(slot)) continue;
        // When nothing is left for this slot, every later slot would find
        // nothing either.
        const DownloadItemId chosen = ChooseNext(policy, true);
        if (!chosen) break;
        // The transfer makes its file at once, so the next slot's name
        // counts this one as taken.
        const DownloadItem* item = list.Find(chosen);
        QString name;
        const QString target = 重命名保存路径(item->Folder(), item->Name(), item->Type(), policy, &name);
        list.SetText(chosen, DownloadColumn::Name, name);
        m_session.多线程下载(slot, chosen, 选择url(list.Find(chosen)->key), target);
    }
}

void DownloadScheduler::TransferEnded() {
    if (m_refillPending || !m_session.IsSchedulerOn() || m_session.Options().intervalSeconds != 0) return;
    m_refillPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refillPending = false;
        if (m_session.IsSchedulerOn()) Tick();
    });
}

// --- housekeeping tick ---------------------------------------------------------------

void DownloadScheduler::Housekeeping() {
    DownloadListModel& list = m_session.List();
    DownloadSessionView& view = m_session.View();
    const DownloadOptions options = m_session.Options();

    // A finished list stops the scheduler, with the finish cue; "开始下载" is
    // offered whenever the scheduler is off.
    if (list.检测是否下载列表完毕()) {
        view.SetStartEnabled(true);
        if (m_session.IsSchedulerOn()) {
            m_session.SetSchedulerOn(false);
            if (options.soundCues) view.PlayCue(Cue::Finish);
        }
    } else {
        view.SetStartEnabled(!m_session.IsSchedulerOn());
    }
    view.SetIndicatorVisible(m_session.IsSchedulerOn());

    // The busy flag follows what really runs. In method 1 it also goes when
    // no transfer of either method is left: parallel transfers that ran on
    // after a switch to method 1 would otherwise hold it for good, and the
    // single connection would never start.
    if (options.method == 1) {
        const bool nothingRuns =
            !m_session.IsSlotBusy(DownloadSession::kSingleSlot) && !m_session.TransfersRunning();
        if ((!m_session.ConnectionExecuting() && !m_session.IsSchedulerOn()) || nothingRuns)
            m_session.SetTransferBusy(false);
    } else {
        for (int slot = DownloadSession::kFirstParallelSlot; slot <= SlotCount(options); ++slot)
            if (m_session.IsSlotBusy(slot)) m_session.SetTransferBusy(true);
        if (!m_session.IsSchedulerOn()) m_session.SetTransferBusy(false);
    }
    // A method-1 transfer that is past its request ends, cancelled, once its
    // busy flag is gone (the five-error stop leaves it so).
    ItemTransfer* single = m_session.SlotTransfer(DownloadSession::kSingleSlot);
    if (single && !single->IsExecuting() && !m_session.TransferBusy()) single->cancel();

    view.ShowSummary(list.StatusSummary());

    // Auto-start.
    if (options.autoStart && list.统计未下载项数目() >= 1) m_session.SetSchedulerOn(true);

    // Automatic re-download. The scheduler restarts only when something is
    // waiting again: a finished list would otherwise be started and finished
    // (with the finish cue) every second.
    // What a cut transfer kept stays, so that the retry resumes it.
    if (options.autoRedownload && !m_session.IsSchedulerOn()) {
        switch (options.redownloadChoice) {
            case 1:
                RedownloadWebPageItems(list, KeptBodies::Keep);
                break;
            case 2:
                RedownloadFailedItems(list, KeptBodies::Keep);
                RedownloadWebPageItems(list, KeptBodies::Keep);
                break;
            default:
                RedownloadFailedItems(list, KeptBodies::Keep);
                break;
        }
        if (!list.检测是否下载列表完毕()) m_session.SetSchedulerOn(true);
    }

    // The five-error stop.
    if (options.stopAfterFiveErrors && list.CountFailedOrPageItems() >= kErrorsBeforeStop &&
        m_session.IsSchedulerOn()) {
        m_session.SetSchedulerOn(false);
        if (options.soundCues) view.PlayCue(Cue::Finish);
    }
}
