#include "download/scheduler.h"

#include <QTimer>

#include "app/filehelpers.h"
#include "download/listitemfiles.h"
#include "download/redownload.h"
#include "download/transferslots.h"
#include "platform/clock.h"

namespace {

constexpr int kFirstSlot = 1;
constexpr int kLastSlot = 6;
constexpr int kErrorsBeforeStop = 5;

bool IsPageOrXmlType(const QString& type) {
    const QString lower = type.toLower();
    return lower == QLatin1String("htm") || lower == QLatin1String("html") || lower == QLatin1String("xml");
}

int SlotCount(const DownloadOptions& options) {
    return qBound(kFirstSlot, options.connectionCount, kLastSlot);
}

}  // namespace

DownloadScheduler::DownloadScheduler(DownloadListModel* list, SchedulerHost* host, Clock* clock,
                                     QObject* parent)
    : QObject(parent),
      m_list(list),
      m_host(host),
      m_clock(clock ? clock : &SystemClock()),
      m_network(new TransferNetwork(nullptr, this)) {}

// The slots may go first: their callback holds the scheduler only weakly.
DownloadScheduler::~DownloadScheduler() = default;

void DownloadScheduler::SetTransferSlots(TransferSlots* slots) {
    if (m_slots) m_slots->onSlotFreed = nullptr;
    m_slots = slots;
    if (m_slots) {
        m_slots->onSlotFreed = [guard = QPointer<DownloadScheduler>(this)](int) {
            if (guard) guard->RefillSoon();
        };
    }
}

void DownloadScheduler::SetTransferFactory(TransferFactory factory) {
    m_factory = std::move(factory);
}

// --- scheduler tick -------------------------------------------------------------

void DownloadScheduler::Tick() {
    if (!m_list) return;
    // 1.
    if (m_list->IsEmpty()) {
        m_host->SetTickOn(false);
        return;
    }
    // 2. A monotonic clock: the interval cannot be fooled by midnight or by
    // the wall clock being set.
    const DownloadOptions options = m_host->Options();
    if (options.intervalSeconds > 0) {
        const qint64 elapsed = m_clock->NowMs() - m_host->LastFinishTime();
        if (elapsed <= qint64(options.intervalSeconds) * 1000) return;
    }
    if (options.method == 1)
        TickSingle(options);
    else
        TickSlots(options);
}

DownloadItemId DownloadScheduler::ChooseNext(SameNameAction policy, bool createFolders) {
    for (const DownloadItemId id : m_list->Ids()) {
        const DownloadItem* item = m_list->Find(id);
        if (!item || item->state != ItemState::Waiting) continue;
        QString folder = item->Folder();
        if (createFolders) {
            // A folder that cannot be made keeps its text: an empty column
            // would send the file to the root.
            const QString created = CreateFolderPath(folder);
            if (!created.isEmpty()) folder = created;
        }
        if (!folder.isEmpty()) folder = WithTrailingSeparator(folder);
        const QString name = SanitizeFileName(item->Name());
        m_list->Modify(id, [&](DownloadItem& changed) {
            changed.Text(DownloadColumn::Name) = name;
            changed.Text(DownloadColumn::Folder) = folder;
        });
        if (确定是需要下载(*m_list, id, policy)) return id;
    }
    return 0;
}

void DownloadScheduler::MarkStarted(DownloadItemId item, const DownloadOptions& options) {
    m_list->Modify(item, [](DownloadItem& changed) {
        changed.state = ItemState::Downloading;
        changed.Text(DownloadColumn::Size).clear();
        changed.Text(DownloadColumn::Downloaded).clear();
        changed.Text(DownloadColumn::Percent).clear();
    });
    if (options.autoLocate) m_host->ScrollIntoView(item);
}

void DownloadScheduler::TickSingle(const DownloadOptions& options) {
    // 3.1
    if (m_host->TransferBusy()) return;
    // 3.2
    const DownloadItemId chosen = ChooseNext(SameNameActionFromText(options.sameNamePolicy), false);
    if (!chosen) return;
    // 3.3
    MarkStarted(chosen, options);
    // 3.4
    Inet下载当前文件(chosen);
}

void DownloadScheduler::TickSlots(const DownloadOptions& options) {
    if (!m_slots) return;
    const SameNameAction policy = SameNameActionFromText(options.sameNamePolicy);
    const int count = SlotCount(options);
    for (int slot = kFirstSlot; slot <= count; ++slot) {
        // 4.1
        if (m_slots->IsSlotBusy(slot)) continue;
        // 4.2 Every later slot would find nothing either.
        const DownloadItemId chosen = ChooseNext(policy, true);
        if (!chosen) break;
        // 4.3
        MarkStarted(chosen, options);
        // 4.4 The transfer makes its file at once, so the next slot's name
        // counts this one as taken.
        const DownloadItem* item = m_list->Find(chosen);
        QString name;
        const QString target = 重命名保存路径(item->Folder(), item->Name(), item->Type(), policy, &name);
        m_list->SetText(chosen, DownloadColumn::Name, name);
        // 4.5
        m_host->SetSlotItem(slot, chosen);
        // 4.6
        m_slots->多线程下载(slot, chosen, 选择url(m_list->Find(chosen)->key), target);
    }
}

// --- method 1 --------------------------------------------------------------------

ItemTransfer* DownloadScheduler::MakeSingleTransfer(DownloadItemId item) {
    if (m_factory) return m_factory(item, this);
    SingleTransferSettings settings;
    settings.policy = SameNameActionFromText(m_host->Options().sameNamePolicy);
    settings.maxFileSizeMB = m_host->MaxFileSizeMB();
    // The proxy is read for every transfer: a change in the settings dialog
    // applies from the next one.
    return new SingleTransfer(m_list, item, m_network->ManagerFor(m_host->Proxy()), settings, m_limits, this);
}

void DownloadScheduler::Inet下载当前文件(DownloadItemId item) {
    if (!m_list) return;
    if (ConnectionExecuting() || m_host->TransferBusy()) {
        m_list->Modify(item, [](DownloadItem& changed) {
            changed.state = ItemState::Waiting;
            changed.Text(DownloadColumn::Size) = ItemText::WaitingForRetry();
        });
        return;
    }
    const DownloadItem* found = m_list->Find(item);
    if (!found) return;
    m_host->SetTransferBusy(true);
    m_host->ShowActivity(QStringLiteral("正在下载:") + found->Name());
    ItemTransfer* transfer = MakeSingleTransfer(item);
    m_single = transfer;
    connect(transfer, &ItemTransfer::connectionStateChanged, this,
            [this](const QString& text) { m_host->ShowConnectionState(text); });
    connect(transfer, &ItemTransfer::finished, this, [this, transfer] { OnSingleFinished(transfer); });
    transfer->Start();
}

void DownloadScheduler::OnSingleFinished(ItemTransfer* transfer) {
    // The common end of every transfer.
    const DownloadItemId id = transfer->Item();
    const DownloadItem* item = m_list ? m_list->Find(id) : nullptr;
    m_host->ShowActivity(QStringLiteral("完成下载:") + (item ? item->Name() : QString()));
    m_host->SetLastFinishTime(m_clock->NowMs());
    const bool page = item && IsPageOrXmlType(item->Type());
    const bool failed = item && item->state == ItemState::Failed;
    if (m_host->Options().soundCues) {
        if (page) m_host->PlayCue(Cue::Page);
        if (failed) m_host->PlayCue(Cue::Failure);
    }
    if (page && onWebPageTransferEnded) onWebPageTransferEnded(id);
    if (m_single == transfer) m_single = nullptr;
    transfer->deleteLater();
    m_host->SetTransferBusy(false);
    RefillSoon();
}

void DownloadScheduler::RefillSoon() {
    if (m_refillPending || !m_host->IsTickOn() || m_host->Options().intervalSeconds != 0) return;
    m_refillPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refillPending = false;
        if (m_host->IsTickOn()) Tick();
    });
}

// --- housekeeping tick ---------------------------------------------------------------

void DownloadScheduler::Housekeeping() {
    if (!m_list) return;
    const DownloadOptions options = m_host->Options();
    // 1.
    if (m_list->检测是否下载列表完毕()) {
        m_host->SetStartEnabled(true);
        if (m_host->IsTickOn()) {
            m_host->SetTickOn(false);
            if (options.soundCues) m_host->PlayCue(Cue::Finish);
        }
    } else {
        m_host->SetStartEnabled(!m_host->IsTickOn());
    }
    // 2.
    m_host->SetIndicatorVisible(m_host->IsTickOn());
    // 3.
    if (options.method == 1) {
        if (!ConnectionExecuting() && !m_host->IsTickOn()) m_host->SetTransferBusy(false);
    } else {
        for (int slot = kFirstSlot; m_slots && slot <= SlotCount(options); ++slot)
            if (m_slots->IsSlotBusy(slot)) m_host->SetTransferBusy(true);
        if (!m_host->IsTickOn()) m_host->SetTransferBusy(false);
    }
    // A method-1 transfer that is past its request ends, cancelled, once its
    // busy flag is gone (the five-error stop leaves it so).
    if (m_single && !m_single->IsExecuting() && !m_host->TransferBusy()) m_single->cancel();
    // 4.
    m_host->ShowSummary(m_list->StatusSummary());
    // 5.
    if (options.autoStart && m_list->统计未下载项数目() >= 1) m_host->SetTickOn(true);
    // 6. The scheduler restarts only when something is waiting again: a
    // finished list would otherwise be started and finished (with the finish
    // cue) every second.
    if (options.autoRedownload && !m_host->IsTickOn()) {
        switch (options.redownloadChoice) {
            case 1:
                RedownloadWebPageItems(*m_list);
                break;
            case 2:
                RedownloadFailedItems(*m_list);
                RedownloadWebPageItems(*m_list);
                break;
            default:
                RedownloadFailedItems(*m_list);
                break;
        }
        if (!m_list->检测是否下载列表完毕()) m_host->SetTickOn(true);
    }
    // 7.
    if (options.stopAfterFiveErrors && m_list->CountFailedOrPageItems() >= kErrorsBeforeStop &&
        m_host->IsTickOn()) {
        m_host->SetTickOn(false);
        if (options.soundCues) m_host->PlayCue(Cue::Finish);
    }
}

// --- stop ---------------------------------------------------------------------------

void DownloadScheduler::Stop() {
    // 1.
    m_host->ClearAutomaticOptions();
    // 2.
    m_host->SetTickOn(false);
    StopTransfers();
}

void DownloadScheduler::StopTransfers() {
    // 2. The running transfer sees its end at once and writes "下载取消".
    if (m_single) m_single->cancel();
    m_host->SetTransferBusy(false);
    // 3.
    if (m_slots) m_slots->UnloadAll();
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) m_host->SetSlotItem(slot, 0);
    // 4.
    if (m_list) {
        m_list->ModifyEach([](DownloadItem& item) {
            if (item.state != ItemState::Downloading) return false;
            item.state = ItemState::Failed;
            return true;
        });
    }
    m_host->SetTransferBusy(false);
}

bool DownloadScheduler::ConnectionExecuting() const {
    return m_single && m_single->IsExecuting();
}

bool DownloadScheduler::TransfersRunning() const {
    return ConnectionExecuting() || (m_slots && m_slots->CountDownloaderControls() > 1);
}
