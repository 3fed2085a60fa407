#include "shell/gui/programsetup.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "shell/gui/optionsdialog.h"
#include "app/gui/windowhub.h"
#include "shell/listjournal.h"
#include "app/windownames.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/safefile.h"
#include "download/gui/enginedownload.h"
#include "search/gui/searchwindow.h"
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

ProgramServices::ProgramServices(Journal journal) : m_downloads(std::make_unique<DownloadSession>()) {
    m_downloads->setObjectName(QStringLiteral("DownloadSession"));
    // Sites that let only a real browser through get the browser engine's own
    // download (the download room does not know the browser).
    m_downloads->SetEngineTransferFactory(&MakeEngineDownload);
    if (journal == Journal::None) return;
    const QString path = ListJournalFile();
    m_lastRun = std::make_unique<ListJournalAtStart>(OpenListJournal(path, QDateTime::currentDateTime()));
    m_journal = std::make_unique<ListJournal>(path, SystemClock());
    m_journal->WatchDownloadList(&m_downloads->List());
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
    RegisterDialog(windownames::kOptions, [](QWidget* owner) { ShowOptionsDialog(owner); });
    RegisterDialog(windownames::kAbout, [](QWidget* owner) { ShowAboutWindow(owner); });
    RegisterDialog(windownames::kCache, [](QWidget* owner) { ShowCacheWindow(owner); });
    RegisterDialog(windownames::kClearCache, [](QWidget*) { ClearBrowserCache(); });
}

void ProgramServices::OfferLastLists(ListRestore restore) {
    if (!m_journal || !m_lastRun) return;
    const ListJournalAtStart last = *m_lastRun;
    m_lastRun.reset();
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
        safefile::WriteWhole(m_journal->Path(), EncodeListJournal({}));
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
        RestoreDownloadItems(m_downloads->List(), unfinished.downloads);
        BringUpWindow(LoadWindow(windownames::kDownload), true);
        if (restore == ListRestore::ResumeWithoutAsking) m_downloads->Start();
    }
}

void ProgramServices::StopJournal() {
    if (!m_journal) return;
    m_journal->Flush();
    m_journal->Detach();
    m_journal.reset();
}
