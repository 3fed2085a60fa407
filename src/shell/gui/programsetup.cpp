#include "shell/gui/programsetup.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "app/gui/windowhub.h"
#include "app/windownames.h"
#include "download/downloadarchive.h"
#include "download/downloadsession.h"
#include "download/gui/enginedownload.h"
#include "download/gui/filedownloadwindow.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/safefile.h"
#include "search/gui/searchwindow.h"
#include "shell/gui/optionsdialog.h"
#include "shell/listjournal.h"
#include "tools/gui/aboutwindow.h"
#include "tools/gui/cachewindow.h"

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

ProgramServices::ProgramServices(Journal journal)
    : m_archive(std::make_unique<DownloadArchive>(DownloadArchiveFile())),
      m_downloads(std::make_unique<DownloadSession>()) {
    m_downloads->setObjectName(QStringLiteral("DownloadSession"));
    m_downloads->SetArchive(m_archive.get());
    // Sites that let only a real browser through get the browser engine's own
    // download (the download room does not know the browser).
    m_downloads->SetEngineTransferFactory(&MakeEngineDownload);
    if (journal == Journal::None) return;
    // Read now; the journal of this run starts once they have been offered back.
    m_lastRun = std::make_unique<ListJournalAtStart>(
        OpenListJournal(ListJournalFile(), QDateTime::currentDateTime()));
}

ProgramServices::~ProgramServices() {
    StopJournal();
}

void ProgramServices::RegisterWindows() {
    RegisterWindowFactory(windownames::kSearch, [this] {
        auto* window = new SearchWindow(m_downloads.get());
        if (m_journal) m_journal->WatchAnalysisList(&window->AnalysisList());
        return window;
    });
    RegisterWindowFactory(windownames::kDownload, [this] { return new FileDownloadWindow(*m_downloads); });
    RegisterDialog(windownames::kOptions,
                   [this](QWidget* owner) { ShowOptionsDialog(owner, m_archive.get()); });
    RegisterDialog(windownames::kAbout, [](QWidget* owner) { ShowAboutWindow(owner); });
    RegisterDialog(windownames::kCache, [](QWidget* owner) { ShowCacheWindow(owner); });
    RegisterDialog(windownames::kClearCache, [](QWidget*) { ClearBrowserCache(); });
}

void ProgramServices::OfferLastLists(ListRestore restore) {
    if (!m_lastRun) return;
    const std::unique_ptr<ListJournalAtStart> last = std::move(m_lastRun);
    if (last->outcome == ListJournalAtStart::Outcome::SetAside ||
        last->outcome == ListJournalAtStart::Outcome::Unreadable)
        ShowError(DamagedJournalMessage(last->setAsidePath));

    // The last run as the disk shows it ended: placeholders gone, files that
    // were put in place counted as done.
    ListJournalContents lastRun;
    if (last->outcome == ListJournalAtStart::Outcome::Read)
        lastRun = SettleLastRun(std::move(last->contents));
    const ListJournalContents unfinished = UnfinishedPart(lastRun);
    const bool yes =
        !unfinished.IsEmpty() &&
        (restore == ListRestore::ResumeWithoutAsking ||
         AskYesNo(RestoreListsQuestion(int(unfinished.downloads.size()), int(unfinished.analyses.size()))));

    // From here on the lists are kept; declined, the journal starts over with
    // the lists as they are now.
    StartJournal(last->lastRecord);
    if (yes && !unfinished.analyses.empty()) {
        auto* search = qobject_cast<SearchWindow*>(LoadWindow(windownames::kSearch));
        if (search) {
            RestoreAnalysisItems(search->AnalysisList(), unfinished.analyses);
            BringUpWindow(search, true);
        }
    }
    if (yes && !unfinished.downloads.empty()) {
        RestoreDownloadItems(m_downloads->List(), unfinished.downloads);
        BringUpWindow(LoadWindow(windownames::kDownload), true);
    }
    // The restored lists replace the last run's journal at once (and its
    // claim log with it) before anything new is downloaded.
    m_journal->Flush();
    // Downloads that were running when the last run ended run again.
    if (yes && !unfinished.downloads.empty() &&
        (restore == ListRestore::ResumeWithoutAsking || lastRun.downloadsRunning))
        m_downloads->Start();
}

void ProgramServices::StartJournal(qint64 lastRecord) {
    m_journal = std::make_unique<ListJournal>(ListJournalFile(), SystemClock(), lastRecord);
    m_journal->WatchDownloads(m_downloads.get());
    // A search window loaded already is watched from now on; the factory
    // watches the ones loaded later.
    if (auto* search = qobject_cast<SearchWindow*>(FindLoadedWindow(windownames::kSearch)))
        m_journal->WatchAnalysisList(&search->AnalysisList());
}

void ProgramServices::StopJournal() {
    if (!m_journal) return;
    m_journal->Flush();
    m_journal->Detach();
    m_journal.reset();
}
