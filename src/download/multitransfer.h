#pragma once
// The multi-connection method: the control array Downloader1 of the download
// window (member 0 exists and never transfers, members 1 to 6 are loaded for
// one transfer each), 多线程下载 that the scheduler calls for a free slot, and
// the window's three handlers that turn the controls' events into the item's
// columns and state.
//
// A slot is busy exactly while its control is loaded. The handlers unload the
// control at the end of its transfer, then tell the scheduler (onSlotFreed)
// so that it can refill the slot at once.
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>

#include "download/cuesounds.h"
#include "download/downloader.h"
#include "download/downloadlistmodel.h"
#include "download/downloadoptions.h"
#include "download/transferslots.h"

class Clock;

// What the handlers need of the download window.
class MultiTransferHost {
public:
    virtual ~MultiTransferHost() = default;
    virtual DownloadListModel& List() = 0;
    // The window's clock: the controls' watchdogs run on it.
    virtual Clock& HostClock() = 0;
    // slotItem: the item each slot works on.
    virtual std::array<DownloadItemId, 12>& SlotItems() = 0;
    virtual void SetTransferBusy(bool busy) = 0;
    // lastFinishTime := now.
    virtual void MarkTransferEnded() = 0;
    // Check6 "声音提示" and the auto-locate mark are read from here.
    virtual DownloadOptions Options() const = 0;
    // MaxFileSizeMB of the settings.
    virtual double MaxFileSizeMB() const = 0;
    virtual void ScrollIntoView(DownloadItemId item) = 0;
    // Status panel 2.
    virtual void ShowActivity(const QString& text) = 0;
    virtual void PlayCue(Cue cue) = 0;
    // WebLoginFill(false) when "自动登录" is checked.
    virtual void AutoLoginAfterWebPage() = 0;
};

class MultiTransfer : public QObject, public TransferSlots {
    Q_OBJECT
public:
    static constexpr int kFirstSlot = 1;
    static constexpr int kLastSlot = 6;

    // network: the manager of the transfers; without one, a manager of its own
    // that shares the program's cookie jar (and keeps its six connections
    // apart from the page fetches).
    explicit MultiTransfer(MultiTransferHost& host, QNetworkAccessManager* network = nullptr,
                           QObject* parent = nullptr);
    ~MultiTransfer() override;

    // --- TransferSlots --------------------------------------------------------
    bool IsSlotBusy(int slot) const override;
    void 多线程下载(int slot, DownloadItemId item, const QString& address,
                    const QString& targetPath) override;
    void UnloadAll() override;
    int CountDownloaderControls() const override;

    // The loaded control of a slot (member 0 always), or nullptr.
    Downloader* Downloader1(int slot) const;
    // Ends a slot's transfer and frees the slot (no event, no change to the item).
    void Unload(int slot);
    // The watchdog of controls loaded from now on. Tests shorten it.
    void SetWatchdog(const Downloader::Watchdog& watchdog) { m_watchdog = watchdog; }
    QNetworkAccessManager* Network() const { return m_network; }

    // --- the window's handlers (events of slot 0 and of free slots change nothing)
    void Downloader1_DownloadProgress(int slot, qint64 curBytes, qint64 maxBytes, const QString& saveFile);
    void Downloader1_DownloadComplete(int slot, qint64 curBytes, qint64 maxBytes, const QString& saveFile);
    void Downloader1_DownloadError(int slot, const QString& missCode, const QString& saveFile);
    // A body of undeclared length grew past the size limit: skipped as too large.
    void Downloader1_DownloadTooLarge(int slot, qint64 curBytes, const QString& saveFile);

    // The percent text of a progress: the integer part of cur / max x 100
    // followed by "%" ("99%" for 990 of 1000).
    static QString PercentText(qint64 curBytes, qint64 maxBytes);

private:
    Downloader* Load(int slot);
    // The item of a slot whose control is loaded, or 0.
    DownloadItemId ItemOfSlot(int slot) const;
    // Columns 2 to 4 from a progress with a usable total.
    void ShowProgress(DownloadItemId item, qint64 curBytes, qint64 maxBytes);
    // Skipped as too large: Done, "大文件，跳过", the slot unloaded.
    void SkipTooLarge(int slot, DownloadItemId item);
    // Unloads the slot after its transfer ended and lets the scheduler know.
    void FreeSlot(int slot);
    qint64 BodyLimitBytes() const;

    MultiTransferHost& m_host;
    QPointer<QNetworkAccessManager> m_network;
    Downloader::Watchdog m_watchdog;
    std::array<QPointer<Downloader>, kLastSlot + 1> m_controls{};
};
