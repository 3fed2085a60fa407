#pragma once
// The download window as the scheduler's host: the scheduler reads the tool
// bar and the settings, switches Timer_Down and shows its texts through this.
#include "download/scheduler.h"

class FileDownloadWindow;

class DownloadSchedulerHost : public SchedulerHost {
public:
    explicit DownloadSchedulerHost(FileDownloadWindow* window) : m_window(window) {}

    DownloadOptions Options() const override;
    ProxyChoice Proxy() const override;
    double MaxFileSizeMB() const override;
    bool IsTickOn() const override;
    void SetTickOn(bool on) override;
    bool TransferBusy() const override;
    void SetTransferBusy(bool busy) override;
    qint64 LastFinishTime() const override;
    void SetLastFinishTime(qint64 ms) override;
    void SetSlotItem(int slot, DownloadItemId item) override;
    void SetStartEnabled(bool enabled) override;
    void SetIndicatorVisible(bool visible) override;
    void ShowActivity(const QString& text) override;
    void ShowConnectionState(const QString& text) override;
    void ShowSummary(const QString& text) override;
    void ScrollIntoView(DownloadItemId item) override;
    void ClearAutomaticOptions() override;
    void PlayCue(Cue cue) override;

private:
    FileDownloadWindow* m_window;
};

// Gives the window its scheduler: Timer_Down and Timer1 tick it, "停止下载"
// stops its transfers, and the close question asks it whether a transfer is
// at work. Called once by the window while it loads.
DownloadScheduler* AttachDownloadScheduler(FileDownloadWindow* window);

// The window's scheduler (for plugging in the parallel transfers, the login
// panel's automatic login, and for tests), or nullptr.
DownloadScheduler* SchedulerOf(const FileDownloadWindow* window);
