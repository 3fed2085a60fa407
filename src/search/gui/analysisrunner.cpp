#include "search/gui/analysisrunner.h"

#include <QTimer>
#include <QUrl>

#include "app/appsettings.h"
#include "app/gui/windowhub.h"
#include "app/windownames.h"
#include "download/downloadsession.h"
#include "platform/hostaccess.h"
#include "platform/programnetwork.h"
#include "search/analysislist.h"
#include "browser/gui/browserview.h"
#include "browser/gui/hiddenpageload.h"
#include "search/gui/searchwindowface.h"

void ShowDownloadWindow(bool restore) {
    BringUpWindow(FindLoadedWindow(windownames::kDownload), restore);
}

AnalysisRunner::AnalysisRunner(AnalysisListModel& list, DownloadSession* downloads, SearchWindowFace& window,
                               BrowserView& browser, QObject* parent)
    : QObject(parent), m_list(list), m_downloads(downloads), m_window(window), m_access(&ProgramHostAccess()) {
    setObjectName(QStringLiteral("AnalysisRunner"));
    // What the user's browser shows tells whether a site's bot check was
    // passed there (the clearance then holds for the analysis too).
    connect(&browser, &BrowserView::DocumentComplete, this, [this, &browser](const QString& url, bool) {
        m_access->NoteBrowserPage(QUrl(url), browser.title());
    });
}

AnalysisRunner::~AnalysisRunner() = default;

void AnalysisRunner::SetHostAccess(HostAccess* access) {
    m_access = access ? access : &ProgramHostAccess();
}

void AnalysisRunner::RequestStop() {
    m_stopRequested = true;
    if (m_run) m_run->Stop();
}

void AnalysisRunner::StartRun(AnalysisRunKind kind) {
    // One run at a time: a second one over the same list would fetch every
    // article twice and race the first for the statuses.
    if (m_running) return;
    m_running = true;
    m_stopRequested = false;
    m_window.ShowAnalysisProgress(true);
    QTimer::singleShot(0, this, [this, kind] { AfterFirstYield(kind); });
}

void AnalysisRunner::AfterFirstYield(AnalysisRunKind kind) {
    if (m_list.Count() == 0) {
        EndRun();
        return;
    }
    if (AppSettings().PromptSaveFolderOnHarvest == 1) {
        // The folders were chosen when the items were harvested.
        WalkItems(kind);
        return;
    }
    QPointer<AnalysisRunner> self(this);
    m_window.AskSaveFolder([self, kind](bool cancelled) {
        if (!self) return;
        if (cancelled) {
            self->EndRun();
        } else {
            self->WalkItems(kind);
        }
    });
}

void AnalysisRunner::WalkItems(AnalysisRunKind kind) {
    AnalysisRun::Hooks hooks;
    hooks.isSelected = [this](int row) { return m_window.IsRowSelected(row); };
    hooks.naming = [this] {
        return AnalysisNaming{m_window.Naming(), AppSettings().SaveFolder, AppSettings().NameTemplate};
    };
    hooks.addDownload = [this](const ArticleDownload& download) { AddDownload(download); };
    hooks.stopRequested = [this] { return m_stopRequested; };
    hooks.loadInBrowser = [this](const QString& address, std::function<void(const BrowserPageText&)> done) {
        LoadInHiddenPage(address, m_browserLoadLimitMs, this, std::move(done));
    };
    m_run = std::make_unique<AnalysisRun>(&m_list, ProgramNetwork(), kind, hooks);
    m_run->SetFetchLimitMs(m_fetchLimitMs);
    m_run->SetHostAccess(m_access);
    connect(m_run.get(), &AnalysisRun::Finished, this, [this] {
        // Deleted after its own signal has returned.
        m_run.release()->deleteLater();
        EndRun();
    });
    m_run->Start();
}

void AnalysisRunner::EndRun() {
    m_window.ShowAnalysisProgress(false);
    m_stopRequested = false;
    m_running = false;
    // The download window comes up with what the run handed over (loaded
    // first when this run was the first to use its list).
    if (m_handedOver) LoadWindow(windownames::kDownload);
    m_handedOver = false;
    ShowDownloadWindow(false);
    Q_EMIT RunFinished();
}

void AnalysisRunner::AddDownload(const ArticleDownload& download) {
    // The items go to the download session; the run shows its window at its end.
    if (!m_downloads) return;
    m_handedOver = true;
    m_downloads->List().Add(
        {download.key, download.name, download.type, download.folder, download.tag, download.metadata});
}
