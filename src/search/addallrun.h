#pragma once
// The multi-page run behind "加入全部到列表": harvest the page on screen, click
// its next-page link, wait for the new page to load and settle, repeat, until
// there is no next page, a page takes too long, the page limit is reached or
// the stop flag is set. One small state object per run, driven by the event
// loop: the window stays usable and a stop ends the run at once.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "search/domsnapshot.h"

class AnalysisListModel;
class Clock;

// The page shown in the search window's browser, as the run needs it.
class ResultPageSource {
public:
    virtual ~ResultPageSource() = default;
    // Calls done exactly once with a snapshot of the page shown (an empty one
    // when the page could not be read).
    virtual void TakeSnapshot(std::function<void(const PageSnapshot&)> done) = 0;
    // Clicks the link; done(true) when it was found and clicked.
    virtual void ClickPageLink(const PageLinkLocation& link, std::function<void(bool)> done) = 0;
    // Whether the browser is loading a document.
    virtual bool IsBusy() const = 0;
};

// The search window's harvest state.
struct HarvestFlags {
    // Asks a running add-all run to end; set by the stop button and by closing the window.
    bool addAllStop = false;
    // From the click on a next-page link until the browser reports the
    // top-level document complete.
    bool pageLoading = false;
};

struct AddAllTiming {
    qint64 pageLoadLimitMs = 30000;  // give up on a next page after this long
    qint64 settleMs = 3000;          // pause after each page load
    int pollIntervalMs = 20;         // how often the wait looks at the page
};

// Read afresh for every page, as the window's controls may change during a run.
struct AddAllOptions {
    std::function<QString()> saveFolder;
    std::function<bool()> openAccessOnly;
    // The page limit when "加入到最大页码数：" is checked, nullopt otherwise.
    std::function<std::optional<int>()> pageLimit;
};

enum class AddAllEnd { NoNextPage, PageLoadTimedOut, PageLimitReached, Stopped };

class AddAllRun : public QObject {
    Q_OBJECT
public:
    AddAllRun(ResultPageSource& page, AnalysisListModel& list, HarvestFlags& flags, const Clock& clock,
              AddAllTiming timing, AddAllOptions options, QObject* parent = nullptr);

    // Clears the stop flag and starts with the page on screen.
    void Start();
    // Sets the stop flag and ends the run now; nothing more is harvested.
    void Stop();
    bool IsRunning() const { return m_running; }

Q_SIGNALS:
    void PageHarvested(const QString& pageUrl);
    void Finished(AddAllEnd end);

private:
    enum class Phase { Idle, Harvesting, Clicking, WaitingForPage, Settling, CheckingLimit };

    void Turn();
    void NextPage();
    void OnSnapshot(const PageSnapshot& page);
    void OnClicked(bool clicked);
    void OnPoll();
    void AfterNextPage(bool moved, AddAllEnd endIfNotMoved);
    void OnLimitSnapshot(const PageSnapshot& page, int limit);
    void Finish(AddAllEnd end);
    bool StopRequested() const;
    template <typename Callback>
    auto Guarded(Callback callback);

    ResultPageSource& m_page;
    AnalysisListModel& m_list;
    HarvestFlags& m_flags;
    const Clock& m_clock;
    AddAllTiming m_timing;
    AddAllOptions m_options;
    QTimer m_poll;
    Phase m_phase = Phase::Idle;
    bool m_running = false;
    qint64 m_clickedAt = 0;
    qint64 m_loadedAt = 0;
};
