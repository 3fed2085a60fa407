#pragma once
// The analysis part of the search window: the runs of "开始分析" (all, the
// selected, the unanalysed, the failed items), their stop, and the hand-off of
// every analysed article to the download session. The window shows the
// progress panel and asks for the save folder when the runner asks it to
// (SearchWindowFace); the runner never reaches the window's controls.
#include <QObject>
#include <QPointer>
#include <memory>

#include "search/articleanalysis.h"

class AnalysisListModel;
class BrowserView;
class DownloadSession;
class HostAccess;
class QNetworkAccessManager;
class SearchWindowFace;

class AnalysisRunner : public QObject {
    Q_OBJECT
public:
    // downloads may be nullptr (analysed articles then go nowhere); browser
    // is the window's browser, whose pages tell whether a site's bot check
    // was passed.
    AnalysisRunner(AnalysisListModel& list, DownloadSession* downloads, SearchWindowFace& window,
                   BrowserView& browser, QObject* parent);
    ~AnalysisRunner() override;

    // One analysis run; a second start while one is going is ignored.
    void StartRun(AnalysisRunKind kind);
    bool IsRunning() const { return m_running; }
    // A run is under way and has not been asked to stop: the list must not
    // be cleared under it.
    bool IsAnalysing() const { return m_running && !m_stopRequested; }
    // "停止分析" and the progress panel's "停止": the run ends after the item in hand.
    void RequestStop();

    // Tests shorten the fetch limit and use a network of their own; the
    // program's shared network (and cookie jar) otherwise.
    void SetFetchLimitMs(int ms) { m_fetchLimitMs = ms; }
    // The record of hosts' pauses and bot checks (the program's own by
    // default), which also learns what the search window's browser shows;
    // and how long a hidden browser page may take to read an article.
    void SetHostAccess(HostAccess* access);
    void SetBrowserLoadLimitMs(int ms) { m_browserLoadLimitMs = ms; }

Q_SIGNALS:
    // A run has ended: panel hidden, the download window shown.
    void RunFinished();

private:
    void AfterFirstYield(AnalysisRunKind kind);
    void WalkItems(AnalysisRunKind kind);
    void EndRun();
    void AddDownload(const ArticleDownload& download);

    AnalysisListModel& m_list;
    DownloadSession* m_downloads;
    SearchWindowFace& m_window;
    std::unique_ptr<AnalysisRun> m_run;
    int m_fetchLimitMs = kPageFetchLimitMs;
    HostAccess* m_access;
    int m_browserLoadLimitMs = kPageFetchLimitMs;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_handedOver = false;  // this run gave the download session an item
};

// When the download window is loaded, brings its list up to date and shows it
// (restoring it from minimised when restore is true); otherwise nothing.
void ShowDownloadWindow(bool restore);
