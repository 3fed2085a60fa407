/*
 * Connects a download scheduler to the download window. The host answers the scheduler's questions
 * from the window and the application settings, and turns its requests into changes of the
 * window's timer, controls and status panels. In the other direction, AttachDownloadScheduler
 * gives the window hooks that call the scheduler. The busy flag, last finish time and slot items
 * are kept in the window, not in the host.
 */
#include "download/gui/downloadschedulerhost.h"

#include <QAction>
#include <QCheckBox>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "app/appsettings.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/indicatorlamp.h"
#include "download/gui/statuspanelbar.h"

namespace {

const char* const kSchedulerName = "DownloadScheduler";

// The scheduler with its host, as one child of the window.
class WindowScheduler : public DownloadScheduler {
public:
    // The base class is built before m_host, so it receives the raw pointer while the parameter
    // still owns the host; only then does ownership move to the member. On destruction m_host goes
    // first, so the base destructor has no host left to call.
    WindowScheduler(FileDownloadWindow* window, std::unique_ptr<DownloadSchedulerHost> host)
        : DownloadScheduler(window->List(), host.get(), &window->WindowClock(), window),
          m_host(std::move(host)) {}

private:
    std::unique_ptr<DownloadSchedulerHost> m_host;
};

}  // namespace

DownloadOptions DownloadSchedulerHost::Options() const {
    return m_window->Options();
}

ProxyChoice DownloadSchedulerHost::Proxy() const {
    const AppSettingsRecord& settings = AppSettings();
    // Only the exact value 1 turns the proxy on; any other number reads as off.
    return {settings.ProxyEnabled == 1, settings.ProxyAddress, settings.ProxyPort};
}

double DownloadSchedulerHost::MaxFileSizeMB() const {
    return AppSettings().MaxFileSizeMB;
}

bool DownloadSchedulerHost::IsTickOn() const {
    return m_window->Timer_Down->isActive();
}

void DownloadSchedulerHost::SetTickOn(bool on) {
    // Starting a QTimer that is already running restarts its interval, so without this check
    // repeated requests to switch it on would keep pushing the next tick back.
    if (on == m_window->Timer_Down->isActive()) return;
    if (on)
        m_window->Timer_Down->start();
    else
        m_window->Timer_Down->stop();
}

bool DownloadSchedulerHost::TransferBusy() const {
    return m_window->transferBusy;
}

void DownloadSchedulerHost::SetTransferBusy(bool busy) {
    m_window->transferBusy = busy;
}

qint64 DownloadSchedulerHost::LastFinishTime() const {
    return m_window->lastFinishTime;
}

void DownloadSchedulerHost::SetLastFinishTime(qint64 ms) {
    m_window->lastFinishTime = ms;
}

void DownloadSchedulerHost::SetSlotItem(int slot, DownloadItemId item) {
    // A slot outside the window's array is ignored; with 3 entries, slots 0 to 2 are stored and -1
    // or 3 do nothing.
    if (slot >= 0 && slot < int(m_window->slotItem.size())) m_window->slotItem[size_t(slot)] = item;
}

void DownloadSchedulerHost::SetStartEnabled(bool enabled) {
    m_window->menu下载全部->setEnabled(enabled);
}

void DownloadSchedulerHost::SetIndicatorVisible(bool visible) {
    m_window->Shape1->setVisible(visible);
}

void DownloadSchedulerHost::ShowActivity(const QString& text) {
    m_window->StatusBar1->SetPanelText(2, text);
}

void DownloadSchedulerHost::ShowConnectionState(const QString& text) {
    m_window->StatusBar1->SetPanelText(3, text);
}

void DownloadSchedulerHost::ShowSummary(const QString& text) {
    m_window->StatusBar1->SetPanelText(4, text);
}

void DownloadSchedulerHost::ScrollIntoView(DownloadItemId item) {
    const QModelIndex index = m_window->List()->IndexOf(item);
    if (index.isValid()) m_window->ListView3->scrollTo(index);
}

void DownloadSchedulerHost::ClearAutomaticOptions() {
    m_window->Check4->setChecked(false);
    m_window->Check3->setChecked(false);
}

void DownloadSchedulerHost::PlayCue(Cue cue) {
    m_window->PlayCueSound(cue);
}

DownloadScheduler* AttachDownloadScheduler(FileDownloadWindow* window) {
    // A second call returns the scheduler already attached and leaves the window's hooks alone.
    if (DownloadScheduler* existing = SchedulerOf(window)) return existing;
    auto* scheduler = new WindowScheduler(window, std::make_unique<DownloadSchedulerHost>(window));
    // SchedulerOf finds the scheduler by this name, so it must be set for the check above to work
    // on a later call.
    scheduler->setObjectName(QString::fromUtf8(kSchedulerName));
    FileDownloadWindow::SchedulerHooks hooks;
    // The hooks hold a plain pointer, so they may be called only while the scheduler exists.
    hooks.housekeepingTick = [scheduler] { scheduler->Housekeeping(); };
    hooks.stop = [scheduler] { scheduler->StopTransfers(); };
    hooks.transfersRunning = [scheduler] { return scheduler->TransfersRunning(); };
    hooks.schedulerTick = [scheduler] { scheduler->Tick(); };
    window->AttachScheduler(std::move(hooks));
    return scheduler;
}

DownloadScheduler* SchedulerOf(const FileDownloadWindow* window) {
    // Searches direct children only, so a scheduler nested deeper in the window is not found; a
    // null window gives null.
    return window ? window->findChild<DownloadScheduler*>(QString::fromUtf8(kSchedulerName),
                                                          Qt::FindDirectChildrenOnly)
                  : nullptr;
}
