#include "search/addallrun.h"

#include <QPointer>

#include "platform/clock.h"
#include "search/analysislist.h"
#include "search/harvestrules.h"

AddAllRun::AddAllRun(ResultPageSource& page, AnalysisListModel& list, HarvestFlags& flags, const Clock& clock,
                     AddAllTiming timing, AddAllOptions options, QObject* parent)
    : QObject(parent),
      m_page(page),
      m_list(list),
      m_flags(flags),
      m_clock(clock),
      m_timing(timing),
      m_options(std::move(options)) {
    m_poll.setInterval(m_timing.pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &AddAllRun::OnPoll);
}

// Browser answers may arrive after the run ended or was deleted: drop them then.
template <typename Callback>
auto AddAllRun::Guarded(Callback callback) {
    return [self = QPointer<AddAllRun>(this), callback](auto&&... args) {
        if (self && self->m_running) callback(std::forward<decltype(args)>(args)...);
    };
}

void AddAllRun::Start() {
    if (m_running) return;
    m_running = true;
    m_flags.addAllStop = false;
    QTimer::singleShot(0, this, [this] {
        if (m_running) Turn();
    });
}

void AddAllRun::Stop() {
    m_flags.addAllStop = true;
    if (m_running) Finish(AddAllEnd::Stopped);
}

bool AddAllRun::StopRequested() const {
    return m_flags.addAllStop;
}

void AddAllRun::Turn() {
    if (StopRequested()) return Finish(AddAllEnd::Stopped);
    NextPage();
}

void AddAllRun::NextPage() {
    m_phase = Phase::Harvesting;
    m_page.TakeSnapshot(Guarded([this](const PageSnapshot& page) { OnSnapshot(page); }));
}

void AddAllRun::OnSnapshot(const PageSnapshot& page) {
    if (StopRequested()) return Finish(AddAllEnd::Stopped);
    const QString saveFolder = m_options.saveFolder ? m_options.saveFolder() : QString();
    const bool openAccessOnly = m_options.openAccessOnly && m_options.openAccessOnly();
    HarvestCurrentPage(page, m_list, saveFolder, openAccessOnly);
    Q_EMIT PageHarvested(page.url);
    if (!m_running) return;  // a listener stopped the run

    const auto next = NextPageLink(page);
    if (!next) return AfterNextPage(false, AddAllEnd::NoNextPage);
    m_phase = Phase::Clicking;
    m_clickedAt = m_clock.NowMs();
    m_flags.pageLoading = true;
    m_page.ClickPageLink(*next, Guarded([this](bool clicked) { OnClicked(clicked); }));
}

void AddAllRun::OnClicked(bool clicked) {
    if (!clicked) {
        // The link went away under us: nothing is loading on our account.
        m_flags.pageLoading = false;
        return AfterNextPage(false, AddAllEnd::NoNextPage);
    }
    m_phase = Phase::WaitingForPage;
    m_poll.start();
}

void AddAllRun::OnPoll() {
    if (!m_running) return m_poll.stop();
    if (StopRequested()) return Finish(AddAllEnd::Stopped);
    const qint64 now = m_clock.NowMs();
    if (m_phase == Phase::WaitingForPage) {
        if (m_page.IsBusy() || m_flags.pageLoading) {
            if (now - m_clickedAt > m_timing.pageLoadLimitMs)
                AfterNextPage(false, AddAllEnd::PageLoadTimedOut);
            return;
        }
        m_phase = Phase::Settling;
        m_loadedAt = now;
    }
    if (m_phase == Phase::Settling && now - m_loadedAt >= m_timing.settleMs)
        AfterNextPage(true, AddAllEnd::NoNextPage);
}

void AddAllRun::AfterNextPage(bool moved, AddAllEnd endIfNotMoved) {
    m_poll.stop();
    if (!moved) return Finish(endIfNotMoved);
    if (StopRequested()) return Finish(AddAllEnd::Stopped);
    const std::optional<int> limit = m_options.pageLimit ? m_options.pageLimit() : std::nullopt;
    if (limit) {
        m_phase = Phase::CheckingLimit;
        const int pageLimit = *limit;
        m_page.TakeSnapshot(
            Guarded([this, pageLimit](const PageSnapshot& page) { OnLimitSnapshot(page, pageLimit); }));
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (m_running) Turn();
    });
}

void AddAllRun::OnLimitSnapshot(const PageSnapshot& page, int limit) {
    // The page reached when the limit fires stays on screen, not harvested.
    if (CurrentPageNumber(page) >= limit) return Finish(AddAllEnd::PageLimitReached);
    QTimer::singleShot(0, this, [this] {
        if (m_running) Turn();
    });
}

void AddAllRun::Finish(AddAllEnd end) {
    if (!m_running) return;
    m_running = false;
    m_phase = Phase::Idle;
    m_poll.stop();
    Q_EMIT Finished(end);
}
