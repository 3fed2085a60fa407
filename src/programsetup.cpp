#include "programsetup.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "app/gui/windowhub.h"
#include "app/listjournal.h"
#include "app/windownames.h"
#include "download/gui/filedownloadwindow.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/safefile.h"
#include "search/gui/enginedownload.h"
#include "search/gui/searchwindow.h"

namespace {

// The program's journal; none in tests that build windows without the program.
std::unique_ptr<ListJournal>& JournalSlot() {
    static std::unique_ptr<ListJournal> journal;
    return journal;
}

// A new download window: sites that let only a real browser through get the
// browser engine's own download (the download room does not know the
// browser), and the journal watches its list.
FileDownloadWindow* NewDownloadWindow() {
    auto* window = new FileDownloadWindow;
    window->Session().SetEngineTransferFactory(&MakeEngineDownload);
    if (JournalSlot()) JournalSlot()->WatchDownloadList(window->List());
    return window;
}

// The download window, loaded through its factory when it is not loaded yet.
FileDownloadWindow* LoadedDownloadWindow() {
    if (auto* window = qobject_cast<FileDownloadWindow*>(LoadWindow(windownames::kDownload))) return window;
    return LoadDownloadWindow();
}

}  // namespace

void InitProgramResources() {
    Q_INIT_RESOURCE(resources);
}

void PrepareBrowserEngineEnvironment() {
    // Chromium refuses to start as root without its sandbox switched off.
#ifdef Q_OS_UNIX
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void RegisterProgramWindows() {
    RegisterWindowFactory(windownames::kSearch, [] {
        auto* window = new SearchWindow(&OpenDownloadSession);
        if (JournalSlot()) JournalSlot()->WatchAnalysisList(&window->AnalysisList());
        return window;
    });
    RegisterWindowFactory(windownames::kDownload, [] { return NewDownloadWindow(); });
}

DownloadSession* OpenDownloadSession() {
    return &LoadedDownloadWindow()->Session();
}

void CloseAllWindows() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) MarkWindowUnloaded(window);
    // Menus and combo-box pop-ups are top-level widgets too, but their owner
    // deletes them: only windows without a parent are deleted here.
    QList<QPointer<QWidget>> owners;
    for (QWidget* window : windows)
        if (!window->parentWidget()) owners << window;
    for (const QPointer<QWidget>& window : owners) delete window.data();
}

void StartListJournal(ListRestore restore) {
    if (JournalSlot()) return;
    const QString path = ListJournalFile();
    ListJournalAtStart last = OpenListJournal(path, QDateTime::currentDateTime());
    JournalSlot() = std::make_unique<ListJournal>(path, SystemClock());
    if (last.outcome == ListJournalAtStart::Outcome::SetAside ||
        last.outcome == ListJournalAtStart::Outcome::Unreadable)
        ShowError(DamagedJournalMessage(last.setAsidePath));
    if (last.outcome != ListJournalAtStart::Outcome::Read) return;

    RemoveLeftPlaceholders(last.contents);
    const ListJournalContents unfinished = UnfinishedPart(last.contents);
    if (unfinished.IsEmpty()) return;
    const bool yes =
        restore == ListRestore::ResumeWithoutAsking ||
        AskYesNo(RestoreListsQuestion(int(unfinished.downloads.size()), int(unfinished.analyses.size())));
    if (!yes) {
        // Declined: the journal starts over with the lists as they are now.
        safefile::WriteWhole(path, EncodeListJournal({}));
        return;
    }
    if (!unfinished.analyses.empty()) {
        auto* search = qobject_cast<SearchWindow*>(LoadWindow(windownames::kSearch));
        if (search) {
            RestoreAnalysisItems(search->AnalysisList(), unfinished.analyses);
            BringUpWindow(search, true);
        }
    }
    if (!unfinished.downloads.empty()) {
        FileDownloadWindow* download = LoadedDownloadWindow();
        RestoreDownloadItems(*download->List(), unfinished.downloads);
        download->RefreshCountLabel();
        download->RefreshStatusSummary();
        BringUpWindow(download, true);
        if (restore == ListRestore::ResumeWithoutAsking) download->StartDownloads();
    }
}

void StopListJournal() {
    if (!JournalSlot()) return;
    JournalSlot()->Flush();
    JournalSlot()->Detach();
    JournalSlot().reset();
}
