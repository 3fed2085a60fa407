#include "download/downloadsession.h"

#include <QTimer>
#include <QUrl>

#include "app/filehelpers.h"
#include "app/filenaming.h"
#include "download/downloadarchive.h"
#include "download/paralleltransfer.h"
#include "download/transfernetwork.h"
#include "download/transferreasons.h"
#include "platform/clock.h"
#include "platform/hostaccess.h"
#include "platform/programnetwork.h"

namespace {

// An item whose turn comes again: waiting, no progress, with the reason it
// shows meanwhile ("" for none).
void BackToWaiting(DownloadListModel& list, DownloadItemId id, const QString& reason) {
    list.Modify(id, [&reason](DownloadItem& item) {
        item.state = ItemState::Waiting;
        item.ClearProgress();
        item.reason = reason;
    });
}

// An item refused for asking too often goes back to the queue this many times
// in a row; a site that asks for a longer wait than this fails it at once.
constexpr int kRateLimitedTries = 6;
constexpr qint64 kLongestRateLimitWaitMs = 5 * 60 * 1000;

// The types whose end counts as a web page: method 1 counts xml too.
bool IsPageTypeOfEnd(const QString& type, bool countXml) {
    return IsWebPageType(type) || (countXml && type.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0);
}

}  // namespace

DownloadSession::DownloadSession(Clock* clock, QObject* parent)
    : QObject(parent),
      m_list(new DownloadListModel(this)),
      m_clock(clock ? clock : &SystemClock()),
      m_scheduler(new DownloadScheduler(*this, this)),
      m_singleNetwork(new TransferNetwork(nullptr, this)),
      m_rateTimer(new QTimer(this)) {
    m_list->setObjectName(QStringLiteral("DownloadList"));
    m_rateTimer->setInterval(int(kRateIntervalMs));
    m_rateTimer->setTimerType(Qt::PreciseTimer);
    connect(m_rateTimer, &QTimer::timeout, this, &DownloadSession::MeasureRate);
    connect(m_scheduler, &DownloadScheduler::runningChanged, this, &DownloadSession::schedulerRunningChanged);
    connect(m_scheduler, &DownloadScheduler::startEnabled, this, &DownloadSession::startEnabled);
    connect(m_scheduler, &DownloadScheduler::indicatorVisible, this, &DownloadSession::indicatorVisible);
    connect(m_scheduler, &DownloadScheduler::summary, this, &DownloadSession::summary);
    connect(m_scheduler, &DownloadScheduler::cueRequested, this, &DownloadSession::cueRequested);
    // The first transfer waits the interval from now.
    m_lastFinishTime = m_clock->NowMs();
}

DownloadSession::~DownloadSession() {
    // The transfers end (reads stopped, placeholders removed, partial bodies
    // kept for a resume or removed) while the list they write into still
    // exists, and tell nobody.
    for (QPointer<ItemTransfer>& transfer : m_slots) {
        if (!transfer) continue;
        disconnect(transfer, nullptr, this, nullptr);
        delete transfer.data();
    }
}

void DownloadSession::SetOptions(const DownloadOptions& options) {
    if (options == m_options) return;
    m_options = options;
    Q_EMIT optionsChanged(m_options);
}

// --- the window's lifetime and the timers ----------------------------------------------

void DownloadSession::Open() {
    if (m_open) return;
    m_open = true;
    // The first transfer waits the interval from the window's load.
    m_lastFinishTime = m_clock->NowMs();
    m_scheduler->SetHousekeepingOn(true);
}

void DownloadSession::Close() {
    m_scheduler->SetHousekeepingOn(false);
    Stop();
    m_list->Clear();
    m_rateLimited.clear();
    m_open = false;
}

void DownloadSession::Tick() {
    m_scheduler->Tick();
}

void DownloadSession::Housekeeping() {
    m_scheduler->Housekeeping();
}

void DownloadSession::Start() {
    m_scheduler->SetOn(true);
    // The first tick runs at the click: the user who asks for the downloads
    // gets the first ones started now, not a second later. The timer goes on
    // ticking every second from here.
    m_scheduler->Tick();
}

void DownloadSession::Stop() {
    // The automatic options go first, so that no tick starts the scheduler again.
    DownloadOptions options = m_options;
    options.autoStart = false;
    options.autoRedownload = false;
    SetOptions(options);
    m_scheduler->SetOn(false);
    StopTransfers();
}

void DownloadSession::StopTransfers() {
    // The method-1 transfer sees its end at once and writes "下载取消".
    if (ItemTransfer* single = m_slots[kSingleSlot]) single->cancel();
    m_transferBusy = false;
    for (int slot = kFirstParallelSlot; slot <= kLastParallelSlot; ++slot)
        if (ItemTransfer* transfer = m_slots[size_t(slot)]) transfer->cancel();
    m_list->ModifyEach([](DownloadItem& item) {
        if (item.state != ItemState::Downloading) return false;
        MarkFailed(item);
        return true;
    });
    m_transferBusy = false;
}

// --- slots ----------------------------------------------------------------------------

ItemTransfer* DownloadSession::SlotTransfer(int slot) const {
    if (slot < kSingleSlot || slot > kLastParallelSlot) return nullptr;
    return m_slots[size_t(slot)];
}

DownloadItemId DownloadSession::SlotItem(int slot) const {
    const ItemTransfer* transfer = SlotTransfer(slot);
    return transfer ? transfer->Item() : 0;
}

bool DownloadSession::IsSlotBusy(int slot) const {
    return SlotTransfer(slot) != nullptr;
}

int DownloadSession::CountDownloaderControls() const {
    int loaded = 1;
    for (int slot = kFirstParallelSlot; slot <= kLastParallelSlot; ++slot)
        if (IsSlotBusy(slot)) ++loaded;
    return loaded;
}

bool DownloadSession::ConnectionExecuting() const {
    const ItemTransfer* single = m_slots[kSingleSlot];
    return single && single->IsExecuting();
}

bool DownloadSession::TransfersRunning() const {
    return ConnectionExecuting() || CountDownloaderControls() > 1;
}

bool DownloadSession::IsDownloadingActive() const {
    return IsSchedulerOn() || m_transferBusy || IsSlotBusy(kSingleSlot) || TransfersRunning();
}

bool DownloadSession::IsBusy() const {
    return TransfersRunning() || !m_list->IsListFinished() || IsSchedulerOn();
}

// --- starting transfers ---------------------------------------------------------------

qint64 DownloadSession::SinceLastFinishMs() const {
    return m_clock->NowMs() - m_lastFinishTime;
}

void DownloadSession::MarkStarted(DownloadItemId item) {
    m_list->Modify(item, [](DownloadItem& changed) {
        changed.state = ItemState::Downloading;
        changed.reason.clear();
        changed.ClearProgress();
    });
    if (m_options.autoLocate) Q_EMIT scrollRequested(item);
}

void DownloadSession::StartSingle(DownloadItemId item) {
    MarkStarted(item);
    StartSingleTransfer(item);
}

void DownloadSession::StartParallel(int slot, DownloadItemId item, const QString& address,
                                    const QString& targetPath) {
    StartParallelTransfer(slot, item, address, targetPath);
}

void DownloadSession::StartSingleTransfer(DownloadItemId item) {
    if (ConnectionExecuting() || m_transferBusy) {
        m_list->Modify(item, [](DownloadItem& changed) {
            changed.state = ItemState::Waiting;
            changed.Text(DownloadColumn::Size) = ItemText::WaitingForRetry();
        });
        return;
    }
    const DownloadItem* found = m_list->Find(item);
    if (!found) return;
    m_transferBusy = true;
    Q_EMIT activity(QStringLiteral("正在下载:") + found->Name());
    TransferOrder order;
    order.slot = kSingleSlot;
    order.item = item;
    order.options = m_options;
    Run(kSingleSlot, MakeTransfer(order));
}

void DownloadSession::StartParallelTransfer(int slot, DownloadItemId item, const QString& address,
                                            const QString& targetPath) {
    if (slot < kFirstParallelSlot || slot > kLastParallelSlot) return;
    // A slot runs one transfer: one still running there is given up.
    if (ItemTransfer* previous = m_slots[size_t(slot)]) {
        const DownloadItemId previousItem = previous->Item();
        previous->cancel();
        const DownloadItem* old = m_list->Find(previousItem);
        if (previousItem != item && old && old->state == ItemState::Downloading)
            m_list->Modify(previousItem, MarkFailed);
    }
    TransferOrder order;
    order.slot = slot;
    order.item = item;
    order.address = address;
    order.targetPath = targetPath;
    order.options = m_options;
    m_transferBusy = true;
    MarkStarted(item);
    Run(slot, MakeTransfer(order));
}

ItemTransfer* DownloadSession::MakeTransfer(const TransferOrder& order) {
    if (m_factory) return m_factory(order, this);
    if (ItemTransfer* engine = MakeEngineTransfer(order)) return engine;
    if (order.slot == kSingleSlot) {
        SingleTransferSettings settings;
        settings.policy = order.options.sameNamePolicy;
        settings.maxFileSizeMB = order.options.maxFileSizeMB;
        // The proxy is read for every transfer: a change in the settings
        // dialog applies from the next one.
        return new SingleTransfer(m_list, order.item, m_singleNetwork->ManagerFor(order.options.proxy),
                                  settings, m_singleLimits, this);
    }
    ParallelTransfer::Settings settings;
    settings.maxFileSizeMB = order.options.maxFileSizeMB;
    settings.watchdog = m_watchdog;
    return new ParallelTransfer(m_list, order.item, order.slot, order.address, order.targetPath,
                                ParallelNetwork(), *m_clock, settings, this);
}

ItemTransfer* DownloadSession::MakeEngineTransfer(const TransferOrder& order) {
    const DownloadItem* item = m_list->Find(order.item);
    if (!m_engineFactory || !item) return nullptr;
    const bool single = order.slot == kSingleSlot;
    const QString address = single ? ChooseAddress(item->key).trimmed() : order.address;
    if (!Hosts().PreferBrowser(QUrl(address))) return nullptr;
    QString target = order.targetPath;
    if (single) {
        // Method 1 names its file once the answer is in; the engine's file is
        // named now, by the same rules.
        const QString created = CreateFolderPath(item->Folder());
        const QString folder = created.isEmpty() ? item->Folder() : WithTrailingSeparator(created);
        QString name;
        target = ChooseSavePath(folder, CleanFileName(item->Name()), item->Type(),
                                order.options.sameNamePolicy, &name);
        m_list->Modify(order.item, [&](DownloadItem& changed) {
            changed.Text(DownloadColumn::Name) = name;
            changed.Text(DownloadColumn::Folder) = folder;
        });
    }
    return m_engineFactory(m_list, order.item, address, target, order.options.maxFileSizeMB, this);
}

void DownloadSession::Run(int slot, ItemTransfer* transfer) {
    m_slots[size_t(slot)] = transfer;
    if (!m_rateTimer->isActive()) {
        // A first sample at the start, so the first report has a span to measure.
        m_lastRateReport = m_clock->NowMs();
        m_rateTimer->start();
    }
    SampleSlot(slot, m_clock->NowMs());
    connect(transfer, &ItemTransfer::connectionStateChanged, this, &DownloadSession::connectionState);
    connect(transfer, &ItemTransfer::finished, this, [this, slot, transfer](const TransferResult& result) {
        OnTransferFinished(slot, transfer, result);
    });
    transfer->Start();
}

// --- the end of every transfer ------------------------------------------------------

void DownloadSession::OnTransferFinished(int slot, ItemTransfer* transfer, const TransferResult& result) {
    if (m_slots[size_t(slot)] == transfer) {
        // The last bytes count towards the speed; the item's own speed goes.
        SampleSlot(slot, m_clock->NowMs());
        m_list->SetRateText(transfer->Item(), QString());
        m_rates[size_t(slot)] = SlotRate{};
        m_slots[size_t(slot)] = nullptr;
    }
    // Deleted once the event that ended it has returned.
    transfer->deleteLater();
    const TransferResult::Ending ending = NoteSiteAnswer(transfer->Item(), result);
    if (ending != TransferResult::Ending::Abandoned) m_lastFinishTime = m_clock->NowMs();
    if (result.done) RecordInArchive(transfer->Item());
    if (ending == TransferResult::Ending::Reported) ReportEnd(transfer->Item(), slot == kSingleSlot);
    if (slot == kSingleSlot) m_transferBusy = false;
    if (ending != TransferResult::Ending::Abandoned) m_scheduler->TransferEnded();
}

TransferResult::Ending DownloadSession::NoteSiteAnswer(DownloadItemId id, const TransferResult& result) {
    if (result.ending == TransferResult::Ending::Abandoned || !result.answered) return result.ending;
    const QUrl url(result.address);
    if (result.verdict.refusal == SiteRefusal::None) {
        Hosts().NoteOrdinaryAnswer(url);
        m_rateLimited.remove(id);
        return result.ending;
    }
    const qint64 pause = Hosts().NoteRefusal(url, result.verdict);
    if (result.verdict.refusal == SiteRefusal::Challenge && m_engineFactory && Hosts().PreferBrowser(url)) {
        // The browser gets through where our request did not: the item goes
        // again at once, through the browser engine.
        BackToWaiting(*m_list, id, QString());
        return TransferResult::Ending::Quiet;
    }
    if (result.verdict.refusal != SiteRefusal::RateLimited) return result.ending;
    // A rate limit is no failure of the item: it waits its turn again, as
    // long as the site lets it be asked again within reason.
    const int tries = ++m_rateLimited[id];
    if (tries > kRateLimitedTries || pause > kLongestRateLimitWaitMs) {
        m_rateLimited.remove(id);
        return result.ending;
    }
    BackToWaiting(*m_list, id, TransferReason::RateLimitedWaiting());
    return TransferResult::Ending::Quiet;
}

HostAccess& DownloadSession::Hosts() const {
    return m_hosts ? *m_hosts : ProgramHostAccess();
}

bool DownloadSession::HostMustWait(const DownloadItem& item) const {
    const QUrl url(ChooseAddress(item.key).trimmed());
    if (Hosts().RemainingPauseMs(url) > 0) return true;
    // A host held to fewer transfers after a rate limit.
    const int limit = Hosts().TransferLimit(url);
    if (limit <= 0) return false;
    const QString host = HostAccess::HostKey(url);
    int running = 0;
    for (const QPointer<ItemTransfer>& transfer : m_slots) {
        const DownloadItem* busy = transfer ? m_list->Find(transfer->Item()) : nullptr;
        if (busy && HostAccess::HostKey(QUrl(ChooseAddress(busy->key).trimmed())) == host) ++running;
    }
    return running >= limit;
}

void DownloadSession::ReportEnd(DownloadItemId id, bool countXmlAsPage) {
    const DownloadItem* item = m_list->Find(id);
    Q_EMIT activity(QStringLiteral("完成下载:") + (item ? item->Name() : QString()));
    const bool page = item && IsPageTypeOfEnd(item->Type(), countXmlAsPage);
    const bool failed = item && item->state == ItemState::Failed;
    if (m_options.soundCues) {
        // A failed web page plays both, the page cue first.
        if (page) Q_EMIT cueRequested(Cue::Page);
        if (failed) Q_EMIT cueRequested(Cue::Failure);
    }
    if (page) Q_EMIT webPageTransferEnded(id);
}

// --- the download archive ------------------------------------------------------------

bool DownloadSession::SkipIfDownloadedBefore(DownloadItemId item) {
    return m_archive && m_options.skipDownloadedBefore && SkipArchivedItem(*m_list, item, *m_archive);
}

void DownloadSession::RecordInArchive(DownloadItemId item) {
    const DownloadItem* found = m_list->Find(item);
    if (!m_archive || !found) return;
    // A row that cannot be written stays in memory; the download itself stands.
    if (const std::optional<ArchiveRow> row = FinishedPdfRow(*found, QDateTime::currentDateTimeUtc()))
        m_archive->Record(*row);
}

// --- speed ------------------------------------------------------------------------

void DownloadSession::SampleSlot(int slot, qint64 nowMs) {
    SlotRate& rate = m_rates[size_t(slot)];
    const DownloadItemId item = SlotItem(slot);
    if (item != rate.item) rate = SlotRate{item, 0, {}};
    if (item == 0) return;
    const DownloadItem* found = m_list->Find(item);
    bool numeric = false;
    const qint64 bytes = found ? found->Text(DownloadColumn::Downloaded).toLongLong(&numeric) : 0;
    const qint64 received = numeric && bytes > 0 ? bytes : 0;
    // A transfer that began again counts anew from its first byte.
    if (received < rate.counted) rate.counted = 0;
    m_bytesReceived += received - rate.counted;
    rate.counted = received;
    rate.meter.Record(nowMs, received);
}

void DownloadSession::MeasureRate() {
    const qint64 now = m_clock->NowMs();
    bool running = false;
    for (int slot = kSingleSlot; slot <= kLastParallelSlot; ++slot) {
        SampleSlot(slot, now);
        running = running || IsSlotBusy(slot);
    }
    m_totalRate.Record(now, m_bytesReceived);
    if (!running) {
        m_rateTimer->stop();
        m_totalRate.Reset();
        if (m_rateShown) Q_EMIT transferRate(QString());
        m_rateShown = false;
        return;
    }
    if (now - m_lastRateReport < kRateIntervalMs) return;
    m_lastRateReport = now;
    m_rateShown = true;
    const double total = m_totalRate.BytesPerSecond();
    const std::optional<qint64> remaining = EstimateRemainingBytes(*m_list);
    Q_EMIT transferRate(ListRateText(total, remaining ? SecondsLeft(*remaining, total) : std::nullopt));
    for (const SlotRate& rate : m_rates)
        if (rate.item) m_list->SetRateText(rate.item, RateText(rate.meter.BytesPerSecond()));
}

// --- configuration -----------------------------------------------------------------

void DownloadSession::SetTransferFactory(TransferFactory factory) {
    m_factory = std::move(factory);
}

void DownloadSession::SetParallelNetwork(QNetworkAccessManager* network) {
    m_parallelNetwork = network;
}

QNetworkAccessManager* DownloadSession::ParallelNetwork() {
    // A manager of its own keeps the six connections apart from the page
    // fetches; it shares the program's cookie jar.
    if (!m_parallelNetwork) m_parallelNetwork = NewProgramNetworkManager(this);
    return m_parallelNetwork;
}
