#pragma once
// The analysis side of the search window: "开始分析" (Command2) with its
// pop-up menu menu加入 of four runs, "停止分析" (Command3), the red progress
// panel PicPanPrograss with Label11 and "停止" (Command5), and the hand-off of
// every analysed article to the download window's list.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <memory>

#include "search/articleanalysis.h"

class HostAccess;
class QAction;
class QMenu;
class QNetworkAccessManager;
class QFrame;
class SearchWindow;

class AnalysisRunner : public QObject {
    Q_OBJECT
public:
    // Wires itself into the window's controls; a child of the window.
    explicit AnalysisRunner(SearchWindow* window);
    ~AnalysisRunner() override;

    // Not on the menu bar: the pop-up menu of "开始分析", a child of the window.
    QMenu* menu加入;
    QAction* menu分析未分析项;
    QAction* menu加入分析失败项;
    QAction* menu选中加入;
    QAction* menu全部加入;

    // One analysis run; a second start while one is going is ignored.
    void StartRun(AnalysisRunKind kind);
    bool IsRunning() const { return m_running; }
    // Command3 and Command5: the run ends after the item in hand.
    void RequestStop();
    // Command2: the message on an empty list, "分析全部" without a selection,
    // the run menu at the mouse with one.
    void OnCommand2();

    // Tests shorten the fetch limit and use a network of their own; the
    // program's shared network (and cookie jar) otherwise.
    void SetFetchLimitMs(int ms) { m_fetchLimitMs = ms; }
    void SetNetwork(QNetworkAccessManager* network) { m_network = network; }
    // The record of hosts' pauses and bot checks (the program's own by
    // default), which also learns what the search window's browser shows;
    // and how long a hidden browser page may take to read an article.
    void SetHostAccess(HostAccess* access);
    void SetBrowserLoadLimitMs(int ms) { m_browserLoadLimitMs = ms; }

Q_SIGNALS:
    // A run has ended: panel hidden, stop flag set, download window shown.
    void RunFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void AfterFirstYield(AnalysisRunKind kind);
    void WalkItems(AnalysisRunKind kind);
    void EndRun();
    void AddDownload(const ArticleDownload& download);
    bool HandlePanelMouse(QEvent* event);

    SearchWindow* m_window;
    QFrame* m_panel = nullptr;  // the window's PicPanPrograss
    QPointer<QNetworkAccessManager> m_network;
    std::unique_ptr<AnalysisRun> m_run;
    int m_fetchLimitMs = kPageFetchLimitMs;
    HostAccess* m_access;
    int m_browserLoadLimitMs = kPageFetchLimitMs;
    bool m_running = false;
    bool m_handedOver = false;  // this run gave the download session an item
    QPoint m_dragOffset;
    bool m_dragging = false;
};

// When the download window is loaded, brings its list up to date and shows it
// (restoring it from minimised when restore is true); otherwise nothing.
void ShowDownloadWindow(bool restore);
