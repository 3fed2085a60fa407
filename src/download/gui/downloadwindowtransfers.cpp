/*
 * Joins the multi-connection transfers to the download window: what they ask of their host is
 * answered from the window's list, clock, slot fields, options, status bar and cues. The busy
 * flag, finish time and slot items stay in the window's own fields, so the transfers and the
 * window work on one copy of that state. WindowMultiTransfer is the way in; it finds the adapter
 * among the window's children or makes it.
 */
#include "download/gui/downloadwindowtransfers.h"

#include <QTreeView>

#include "app/appsettings.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/statuspanelbar.h"
#include "platform/clock.h"

// m_transfers receives *this as its host during construction; m_window is declared before it and
// is therefore already set.
DownloadWindowTransfers::DownloadWindowTransfers(FileDownloadWindow* window, QNetworkAccessManager* network)
    : QObject(window), m_window(window), m_transfers(*this, network, this) {
    // WindowMultiTransfer searches by this name. If the two differed, each call would build
    // another set of transfers.
    setObjectName(QStringLiteral("DownloadWindowTransfers"));
}

DownloadWindowTransfers::~DownloadWindowTransfers() {
    // The controls end while the window's fields still exist.
    m_transfers.UnloadAll();
}

DownloadListModel& DownloadWindowTransfers::List() {
    return *m_window->List();
}

Clock& DownloadWindowTransfers::HostClock() {
    return m_window->WindowClock();
}

std::array<DownloadItemId, 12>& DownloadWindowTransfers::SlotItems() {
    return m_window->slotItem;
}

void DownloadWindowTransfers::SetTransferBusy(bool busy) {
    m_window->transferBusy = busy;
}

void DownloadWindowTransfers::MarkTransferEnded() {
    m_window->lastFinishTime = m_window->WindowClock().NowMs();
}

DownloadOptions DownloadWindowTransfers::Options() const {
    return m_window->Options();
}

double DownloadWindowTransfers::MaxFileSizeMB() const {
    // Read afresh at each call, so a changed limit counts from the next question on.
    return AppSettings().MaxFileSizeMB;
}

void DownloadWindowTransfers::ScrollIntoView(DownloadItemId item) {
    const QModelIndex index = m_window->List()->IndexOf(item);
    if (index.isValid()) m_window->ListView3->scrollTo(index);
}

void DownloadWindowTransfers::ShowActivity(const QString& text) {
    m_window->StatusBar1->SetPanelText(2, text);
}

void DownloadWindowTransfers::PlayCue(Cue cue) {
    m_window->PlayCueSound(cue);
}

void DownloadWindowTransfers::AutoLoginAfterWebPage() {
    // The login panel ("自动登录", WebLoginFill) is not part of the window yet.
}

MultiTransfer& WindowMultiTransfer(FileDownloadWindow* window) {
    auto* transfers = window->findChild<DownloadWindowTransfers*>(QStringLiteral("DownloadWindowTransfers"),
                                                                  Qt::FindDirectChildrenOnly);
    if (!transfers) transfers = new DownloadWindowTransfers(window);
    return transfers->Transfers();
}
