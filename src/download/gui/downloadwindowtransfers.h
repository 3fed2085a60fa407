#pragma once
// The multi-connection transfers of the download window: the control array
// Downloader1 wired to the window's list, fields, status bar and cues. Made
// on first use as a child of the window and gone with it (its controls end
// their reads and remove their placeholders then).
#include <QObject>

#include "download/multitransfer.h"

class FileDownloadWindow;

class DownloadWindowTransfers : public QObject, public MultiTransferHost {
    Q_OBJECT
public:
    explicit DownloadWindowTransfers(FileDownloadWindow* window, QNetworkAccessManager* network = nullptr);
    ~DownloadWindowTransfers() override;

    MultiTransfer& Transfers() { return m_transfers; }

    // --- MultiTransferHost ------------------------------------------------------
    DownloadListModel& List() override;
    Clock& HostClock() override;
    std::array<DownloadItemId, 12>& SlotItems() override;
    void SetTransferBusy(bool busy) override;
    void MarkTransferEnded() override;
    DownloadOptions Options() const override;
    double MaxFileSizeMB() const override;
    void ScrollIntoView(DownloadItemId item) override;
    void ShowActivity(const QString& text) override;
    void PlayCue(Cue cue) override;
    void AutoLoginAfterWebPage() override;

private:
    FileDownloadWindow* m_window;
    MultiTransfer m_transfers;
};

// The window's multi-connection transfers, made when first asked for.
MultiTransfer& WindowMultiTransfer(FileDownloadWindow* window);
