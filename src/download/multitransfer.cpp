/*
 * Runs up to six transfers at once, one Downloader control per slot, and turns their signals into
 * list changes. 多线程下载 loads a control, records its item in the host's SlotItems and starts it; the
 * signals come back through the handlers, which look the item up by slot. Each ending goes through
 * FreeSlot, which unloads the control and queues the notice to the scheduler. Since unloading
 * clears the slot's item, a handler must fetch the item before it frees the slot.
 */
#include "download/multitransfer.h"

#include <QNetworkAccessManager>

#include "download/listitemfiles.h"
#include "platform/programnetwork.h"

namespace {

constexpr double kBytesPerMB = 1024.0 * 1024.0;

}  // namespace

// A manager passed in stays the caller's; otherwise one is created with this object as parent.
MultiTransfer::MultiTransfer(MultiTransferHost& host, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_host(host), m_network(network ? network : NewProgramNetworkManager(this)) {
    // Member 0 of the control array: always there, never transfers.
    m_controls[0] = new Downloader(0, m_network, m_host.HostClock(), this);
    m_controls[0]->setObjectName(QStringLiteral("Downloader1"));
}

MultiTransfer::~MultiTransfer() {
    // Unload writes to the host's SlotItems, so the host must outlive this object. Control 0 is
    // not touched here and goes as a child object.
    UnloadAll();
}

bool MultiTransfer::IsSlotBusy(int slot) const {
    // Busy means loaded, not necessarily running. The range test comes first because it guards the
    // array index; slot 0 is never reported busy.
    return slot >= kFirstSlot && slot <= kLastSlot && m_controls[size_t(slot)];
}

// Control 0 is counted as well, so the result is 1 when idle and 7 with all slots loaded.
int MultiTransfer::CountDownloaderControls() const {
    int loaded = 0;
    for (const QPointer<Downloader>& control : m_controls)
        if (control) ++loaded;
    return loaded;
}

Downloader* MultiTransfer::Downloader1(int slot) const {
    if (slot < 0 || slot > kLastSlot) return nullptr;
    return m_controls[size_t(slot)];
}

// Does not check the slot itself: callers must pass 1 to 6. A control already loaded is returned
// as it is, without a second set of connections and with the watchdog it was given earlier.
Downloader* MultiTransfer::Load(int slot) {
    if (Downloader* loaded = m_controls[size_t(slot)]) return loaded;
    auto* control = new Downloader(slot, m_network, m_host.HostClock(), this);
    control->setObjectName(QStringLiteral("Downloader1"));
    control->SetWatchdog(m_watchdog);
    m_controls[size_t(slot)] = control;
    // Every event reaches the window with the slot number in front; an event
    // of a control that is no longer the slot's own is dropped.
    const auto own = [this, slot, control] { return m_controls[size_t(slot)] == control; };
    connect(control, &Downloader::DownloadProgress, this,
            [this, slot, own](qint64 cur, qint64 max, const QString& file) {
                if (own()) Downloader1_DownloadProgress(slot, cur, max, file);
            });
    connect(control, &Downloader::DownloadComplete, this,
            [this, slot, own](qint64 cur, qint64 max, const QString& file) {
                if (own()) Downloader1_DownloadComplete(slot, cur, max, file);
            });
    connect(control, &Downloader::DownloadError, this,
            [this, slot, own](const QString& code, const QString& file) {
                if (own()) Downloader1_DownloadError(slot, code, file);
            });
    connect(control, &Downloader::DownloadTooLarge, this, [this, slot, own](qint64 cur, const QString& file) {
        if (own()) Downloader1_DownloadTooLarge(slot, cur, file);
    });
    return control;
}

void MultiTransfer::Unload(int slot) {
    if (slot < kFirstSlot || slot > kLastSlot) return;
    Downloader* control = m_controls[size_t(slot)];
    if (!control) return;
    // Emptied before Release, so that anything the control still signals fails the own() test in
    // Load and cannot reach a handler.
    m_controls[size_t(slot)] = nullptr;
    m_host.SlotItems()[size_t(slot)] = 0;
    // Ends the read and removes the placeholder now; the object goes once the
    // event that may be running in it has returned.
    control->Release();
    control->deleteLater();
}

void MultiTransfer::UnloadAll() {
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) Unload(slot);
}

// The setting in bytes, for bodies whose length is not declared: 1.5 MB gives 1572864. Zero,
// negative and NaN settings all give 0, because the test is written as a negated greater-than. The
// upper cut at 8388608 MB also keeps the conversion to qint64 from overflowing.
qint64 MultiTransfer::BodyLimitBytes() const {
    const double megabytes = m_host.MaxFileSizeMB();
    // The limit compares size / 1024 / 1024 with the setting by greater-than,
    // so a body of exactly the limit is still taken.
    if (!(megabytes > 0)) return 0;
    if (megabytes >= 8.0 * 1024 * 1024) return -1;  // beyond any real file
    return qint64(megabytes * kBytesPerMB);
}

void MultiTransfer::多线程下载(int slot, DownloadItemId item, const QString& address,
                               const QString& targetPath) {
    if (slot < kFirstSlot || slot > kLastSlot) return;
    DownloadListModel& list = m_host.List();
    // A slot runs one transfer: one still running there is given up.
    if (IsSlotBusy(slot) && Downloader1(slot)->IsRunning()) {
        const DownloadItemId previous = m_host.SlotItems()[size_t(slot)];
        Unload(slot);
        // When the same item is restarted it is not marked failed, as it goes straight back to
        // Downloading below.
        if (previous != item) {
            const DownloadItem* old = list.Find(previous);
            if (old && old->state == ItemState::Downloading) list.SetState(previous, ItemState::Failed);
        }
    }
    Downloader* control = Load(slot);
    m_host.SetTransferBusy(true);
    // Must be in place before BeginDownload, because the handlers find the item through this
    // entry.
    m_host.SlotItems()[size_t(slot)] = item;
    // Clearing Percent matters beyond display: the completion handler judges success by that text,
    // and a value left from an earlier attempt could pass for this one's.
    list.Modify(item, [](DownloadItem& changed) {
        changed.state = ItemState::Downloading;
        changed.Text(DownloadColumn::Size).clear();
        changed.Text(DownloadColumn::Downloaded).clear();
        changed.Text(DownloadColumn::Percent).clear();
    });
    if (m_host.Options().autoLocate) m_host.ScrollIntoView(item);
    // The item may no longer be in the list; the transfer then starts with an empty tag.
    const DownloadItem* found = list.Find(item);
    control->SetBodyLimit(BodyLimitBytes());
    control->BeginDownload(address, targetPath, found ? found->tag : QString());
}

// Returns 0 also when the slot is busy but its item has been removed from the list, so callers
// need only one test before changing a row.
DownloadItemId MultiTransfer::ItemOfSlot(int slot) const {
    if (!IsSlotBusy(slot)) return 0;
    const DownloadItemId item = m_host.SlotItems()[size_t(slot)];
    return m_host.List().Find(item) ? item : 0;
}

QString MultiTransfer::PercentText(qint64 curBytes, qint64 maxBytes) {
    if (maxBytes <= 0) return QString();
    // Multiplied first, since curBytes / maxBytes in integers would stay 0 until the end. The
    // division cuts off: 1999 of 2000 is still "99%", so 100 appears only when every byte is
    // there.
    return QString::number(curBytes * 100 / maxBytes) + QLatin1Char('%');
}

void MultiTransfer::ShowProgress(DownloadItemId item, qint64 curBytes, qint64 maxBytes) {
    m_host.List().Modify(item, [&](DownloadItem& changed) {
        changed.Text(DownloadColumn::Size) = QString::number(maxBytes);
        changed.Text(DownloadColumn::Downloaded) = QString::number(curBytes);
        changed.Text(DownloadColumn::Percent) = PercentText(curBytes, maxBytes);
    });
}

// The item counts as Done, not Failed. Its Percent text replaces the figure that ShowProgress may
// just have written, while Size and Downloaded stay visible.
void MultiTransfer::SkipTooLarge(int slot, DownloadItemId item) {
    m_host.List().Modify(item, [](DownloadItem& changed) {
        changed.state = ItemState::Done;
        changed.Text(DownloadColumn::Percent) = ItemText::TooLargeSkipped();
    });
    m_host.MarkTransferEnded();
    FreeSlot(slot);
}

void MultiTransfer::FreeSlot(int slot) {
    Unload(slot);
    // The scheduler hears of it once this event is over, so that it never
    // starts a transfer from inside another one's event.
    QMetaObject::invokeMethod(
        this,
        [this, slot] {
            // Checked again because the slot may have been refilled between queuing and this call.
            // With this object as context, the call is dropped if the object is destroyed first.
            if (onSlotFreed && !IsSlotBusy(slot)) onSlotFreed(slot);
        },
        Qt::QueuedConnection);
}

void MultiTransfer::Downloader1_DownloadProgress(int slot, qint64 curBytes, qint64 maxBytes,
                                                 const QString& saveFile) {
    Q_UNUSED(saveFile);
    const DownloadItemId item = ItemOfSlot(slot);
    // Without a usable total there is neither a percentage nor a size to compare, so the event is
    // ignored.
    if (!item || !(maxBytes > 0 && curBytes <= maxBytes)) return;
    ShowProgress(item, curBytes, maxBytes);
    // Uses the declared total, so an oversized file is given up at its first usable progress event
    // rather than after reaching the limit. With a limit of 10, a total of 10485760 bytes goes on
    // and 10485761 is skipped.
    if (double(maxBytes) / kBytesPerMB > m_host.MaxFileSizeMB()) SkipTooLarge(slot, item);
}

// Ends a transfer in a fixed order: final figures, state, slot, then work on the saved file. The
// item id is kept in a local because FreeSlot clears the slot's entry.
void MultiTransfer::Downloader1_DownloadComplete(int slot, qint64 curBytes, qint64 maxBytes,
                                                 const QString& saveFile) {
    Q_UNUSED(saveFile);
    if (!IsSlotBusy(slot)) return;
    DownloadListModel& list = m_host.List();
    const DownloadItemId item = ItemOfSlot(slot);
    if (item) {
        if (maxBytes > 0 && curBytes <= maxBytes) ShowProgress(item, curBytes, maxBytes);
        list.Modify(item, [](DownloadItem& changed) {
            // The signal alone does not make the item Done: the Percent column must hold the
            // complete text. Without a usable total that column keeps what the last progress
            // wrote, or stays empty, and is judged as it stands.
            changed.state = changed.Text(DownloadColumn::Percent) == ItemText::Complete() ? ItemState::Done
                                                                                          : ItemState::Failed;
        });
    }
    // The slot is freed even when its item has gone from the list meanwhile;
    // otherwise it would stay busy for good.
    FreeSlot(slot);
    if (item) {
        // Runs after the slot is freed, but the scheduler's notice is only queued, so it is
        // handled after this work.
        CorrectFileType(list, item);
        InsertBaseHref(list, item);
        // Looked up afresh after the two file steps, so name, type and state are the current ones;
        // an item that is gone gets no message, cue or login.
        if (const DownloadItem* ended = list.Find(item)) {
            m_host.ShowActivity(QStringLiteral("完成下载:") + ended->Name());
            const bool webPage = IsWebPageType(ended->Type());
            const bool failed = ended->state == ItemState::Failed;
            // The two cues are independent: a web page that failed plays both. The automatic login
            // below follows any web page, with or without sound and whatever its state.
            if (m_host.Options().soundCues) {
                if (webPage) m_host.PlayCue(Cue::Page);
                if (failed) m_host.PlayCue(Cue::Failure);
            }
            if (webPage) m_host.AutoLoginAfterWebPage();
        }
    }
    m_host.MarkTransferEnded();
}

void MultiTransfer::Downloader1_DownloadError(int slot, const QString& missCode, const QString& saveFile) {
    Q_UNUSED(missCode);
    Q_UNUSED(saveFile);
    if (!IsSlotBusy(slot)) return;
    // Only the state changes; the columns keep the last progress shown. If the item is gone, the
    // slot is still freed.
    if (const DownloadItemId item = ItemOfSlot(slot)) m_host.List().SetState(item, ItemState::Failed);
    FreeSlot(slot);
    m_host.MarkTransferEnded();
}

void MultiTransfer::Downloader1_DownloadTooLarge(int slot, qint64 curBytes, const QString& saveFile) {
    Q_UNUSED(saveFile);
    if (!IsSlotBusy(slot)) return;
    const DownloadItemId item = ItemOfSlot(slot);
    // SkipTooLarge would free the slot and mark the end, but it needs an item; without one both
    // are done here.
    if (!item) {
        FreeSlot(slot);
        m_host.MarkTransferEnded();
        return;
    }
    // As the single-connection method shows a body of undeclared length that
    // outgrew the limit.
    m_host.List().Modify(item, [&](DownloadItem& changed) {
        changed.Text(DownloadColumn::Size) = ItemText::SizeUnknown();
        changed.Text(DownloadColumn::Downloaded) = QString::number(curBytes);
    });
    SkipTooLarge(slot, item);
}
