#include "search/gui/analysisrunner.h"

#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include "app/appsettings.h"
#include "app/gui/windowhub.h"
#include "app/windownames.h"
#include "download/downloadsession.h"
#include "platform/hostaccess.h"
#include "platform/programnetwork.h"
#include "platform/prompt.h"
#include "search/gui/browserview.h"
#include "search/gui/hiddenpageload.h"
#include "search/gui/searchwindow.h"

namespace {

QAction* AddRunAction(QMenu* menu, const QString& name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

}  // namespace

void 显示下载窗口(bool restore) {
    BringUpWindow(FindLoadedWindow(windownames::kDownload), restore);
}

AnalysisRunner::AnalysisRunner(SearchWindow* window)
    : QObject(window), m_window(window), m_access(&ProgramHostAccess()) {
    setObjectName(QStringLiteral("AnalysisRunner"));
    // What the user's browser shows tells whether a site's bot check was
    // passed there (the clearance then holds for the analysis too).
    connect(window->WebBrowser1, &BrowserView::DocumentComplete, this, [this](const QString& url, bool) {
        m_access->NoteBrowserPage(QUrl(url), m_window->WebBrowser1->title());
    });
    BuildMenu();
    connect(window->Command2, &QPushButton::clicked, this, &AnalysisRunner::OnCommand2);
    connect(window->Command3, &QPushButton::clicked, this, &AnalysisRunner::RequestStop);
    connect(window->Command5, &QPushButton::clicked, this, &AnalysisRunner::RequestStop);
    window->Command2->setEnabled(true);
    window->Command3->setEnabled(true);
    m_panel = window->PicPanPrograss;
    m_panel->installEventFilter(this);
}

AnalysisRunner::~AnalysisRunner() = default;

void AnalysisRunner::SetHostAccess(HostAccess* access) {
    m_access = access ? access : &ProgramHostAccess();
}

void AnalysisRunner::BuildMenu() {
    menu加入 = new QMenu(QStringLiteral("加入"), m_window);
    menu加入->setObjectName(QStringLiteral("menu加入"));
    menu分析未分析项 =
        AddRunAction(menu加入, QStringLiteral("menu分析未分析项"), QStringLiteral("分析未分析项"));
    menu加入分析失败项 =
        AddRunAction(menu加入, QStringLiteral("menu加入分析失败项"), QStringLiteral("分析失败项"));
    menu选中加入 = AddRunAction(menu加入, QStringLiteral("menu选中加入"), QStringLiteral("分析选中项"));
    menu全部加入 = AddRunAction(menu加入, QStringLiteral("menu全部加入"), QStringLiteral("分析全部"));
    connect(menu分析未分析项, &QAction::triggered, this, [this] { StartRun(AnalysisRunKind::Unanalysed); });
    connect(menu加入分析失败项, &QAction::triggered, this, [this] { StartRun(AnalysisRunKind::Failed); });
    connect(menu选中加入, &QAction::triggered, this, [this] { StartRun(AnalysisRunKind::Selected); });
    connect(menu全部加入, &QAction::triggered, this, [this] { StartRun(AnalysisRunKind::All); });
    // The button stays disabled while its menu is open.
    connect(menu加入, &QMenu::aboutToHide, this, [this] { m_window->Command2->setEnabled(true); });
}

void AnalysisRunner::OnCommand2() {
    QPushButton* button = m_window->Command2;
    button->setEnabled(false);
    if (m_window->AnalysisList().Count() == 0) {
        ShowInformation(QStringLiteral("请先检索，添加到列表！"));
    } else if (!m_window->ListView1->selectionModel() ||
               !m_window->ListView1->selectionModel()->hasSelection()) {
        StartRun(AnalysisRunKind::All);
    } else {
        menu加入->popup(QCursor::pos());
        if (menu加入->isVisible()) return;  // enabled again when the menu closes
    }
    button->setEnabled(true);
}

void AnalysisRunner::RequestStop() {
    m_window->AnalysisStopFlag() = true;
    if (m_run) m_run->Stop();
}

void AnalysisRunner::StartRun(AnalysisRunKind kind) {
    // One run at a time: a second one over the same list would fetch every
    // article twice and race the first for the statuses.
    if (m_running) return;
    m_running = true;
    m_window->Label11->setText(QStringLiteral("正在分析,请稍候..."));
    m_window->PicPanPrograss->show();
    m_window->PicPanPrograss->raise();
    m_window->AnalysisStopFlag() = false;
    QTimer::singleShot(0, this, [this, kind] { AfterFirstYield(kind); });
}

void AnalysisRunner::AfterFirstYield(AnalysisRunKind kind) {
    if (m_window->AnalysisList().Count() == 0) {
        EndRun();
        return;
    }
    if (AppSettings().PromptSaveFolderOnHarvest == 1) {
        // The folders were chosen when the items were harvested.
        WalkItems(kind);
        return;
    }
    QPointer<AnalysisRunner> self(this);
    m_window->AskSaveFolder([self, kind](bool cancelled) {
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
    hooks.isSelected = [this](int row) {
        QItemSelectionModel* selection = m_window->ListView1->selectionModel();
        return selection && selection->isRowSelected(row, QModelIndex());
    };
    hooks.naming = [this] { return AnalysisNaming{m_window->UseUrlFileName(), AppSettings().SaveFolder}; };
    hooks.addDownload = [this](const ArticleDownload& download) { AddDownload(download); };
    hooks.stopRequested = [this] { return m_window->AnalysisStopFlag(); };
    hooks.loadInBrowser = [this](const QString& address, std::function<void(const BrowserPageText&)> done) {
        LoadInHiddenPage(address, m_browserLoadLimitMs, this, std::move(done));
    };
    QNetworkAccessManager* network = m_network ? m_network.data() : ProgramNetwork();
    m_run = std::make_unique<AnalysisRun>(&m_window->AnalysisList(), network, kind, hooks);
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
    m_window->PicPanPrograss->hide();
    m_window->AnalysisStopFlag() = true;
    m_running = false;
    显示下载窗口(false);
    Q_EMIT RunFinished();
}

void AnalysisRunner::AddDownload(const ArticleDownload& download) {
    // The first item loads the download window (without showing it); the run
    // shows it at its end.
    DownloadSession* downloads = m_window->DownloadsForHandOff();
    if (!downloads) return;
    downloads->List().Add(
        {download.key, download.name, download.type, download.folder, download.tag, download.metadata});
}

bool AnalysisRunner::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: events still arrive while the window is being
    // destroyed, when its own members must not be touched any more.
    if (watched == m_panel && HandlePanelMouse(event)) return true;
    return QObject::eventFilter(watched, event);
}

bool AnalysisRunner::HandlePanelMouse(QEvent* event) {
    QFrame* panel = m_panel;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // Positions in the list panel's coordinates.
            const QPoint at = panel->mapToParent(mouse->position().toPoint());
            m_dragOffset = panel->pos() - at;
            m_dragging = true;
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!m_dragging || !(mouse->buttons() & Qt::LeftButton)) return false;
            const QPoint at = panel->mapToParent(mouse->position().toPoint());
            const bool inside =
                at.x() >= 0 && at.x() < m_window->width() && at.y() >= 0 && at.y() <= m_window->height();
            if (inside) panel->move(at + m_dragOffset);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) m_dragging = false;
            return false;
        }
        default:
            return false;
    }
}
