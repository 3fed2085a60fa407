/*
 * Keeps one record per host and port and answers from it how long requests must wait, how many may
 * run at once and whether they belong in the browser. The Note methods write the record and create
 * it on first use; the queries go through Find and create nothing. A pause is stored as an instant
 * on the clock, so it runs out without a call to end it.
 */
#include "platform/hostaccess.h"

#include "platform/clock.h"

HostAccess::HostAccess(const Clock& clock, HostAccessTiming timing) : m_clock(clock), m_timing(timing) {}

QString HostAccess::HostKey(const QUrl& url) {
    const QString host = url.host().toLower();
    if (host.isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return host + QLatin1Char(':') + QString::number(port);
}

const HostAccess::Host* HostAccess::Find(const QUrl& url) const {
    const auto it = m_hosts.constFind(HostKey(url));
    return it == m_hosts.constEnd() ? nullptr : &it.value();
}

// The pointer leads into the hash and may dangle once another record is inserted, so use it before
// the next call of Record.
HostAccess::Host* HostAccess::Record(const QUrl& url) {
    const QString key = HostKey(url);
    if (key.isEmpty()) return nullptr;
    return &m_hosts[key];
}

qint64 HostAccess::RemainingPauseMs(const QUrl& url) const {
    const Host* host = Find(url);
    return host ? qMax<qint64>(0, host->pauseUntilMs - m_clock.NowMs()) : 0;
}

HostPauseKind HostAccess::PauseKind(const QUrl& url) const {
    const Host* host = Find(url);
    // host is not null when the pause is above 0: an unknown host has a pause of 0.
    return RemainingPauseMs(url) > 0 ? host->pauseKind : HostPauseKind::None;
}

qint64 HostAccess::BackOff(qint64 first, qint64 max, int refusalsInRow) const {
    qint64 wait = first;
    // With 2000 and 120000 the waits are 2000, 4000, 8000 and so on; the seventh would be 128000
    // and is held to 120000. Stopping at max also keeps a long row of refusals from overflowing.
    for (int i = 1; i < refusalsInRow && wait < max; ++i) wait *= 2;
    return qMin(wait, max);
}

void HostAccess::Pause(Host& host, HostPauseKind kind, qint64 ms) {
    const qint64 until = m_clock.NowMs() + ms;
    if (until < host.pauseUntilMs) return;  // a longer pause is already in force
    host.pauseUntilMs = until;
    host.pauseKind = kind;
}

bool HostAccess::InBurst(const Host& host, HostPauseKind kind) const {
    return host.pauseKind == kind && host.pauseUntilMs > m_clock.NowMs();
}

int HostAccess::TransferLimit(const QUrl& url) const {
    const Host* host = Find(url);
    return host ? host->transferLimit : 0;
}

void HostAccess::NoteOrdinaryAnswer(const QUrl& url) {
    Host* host = Record(url);
    if (!host) return;
    host->refusalsInRow = 0;
    // A limit of 1 climbs with each ordinary answer; with a full count of 6, the fifth answer
    // reaches 6 and turns it into 0, no limit.
    if (host->transferLimit > 0 && ++host->transferLimit >= m_timing.fullTransferCount) host->transferLimit = 0;
}

qint64 HostAccess::NoteRefusal(const QUrl& url, const SiteVerdict& verdict) {
    Host* host = Record(url);
    if (!host) return 0;
    switch (verdict.refusal) {
        case SiteRefusal::RateLimited: {
            // Ask before Pause below, which would make every refusal look like part of a burst.
            if (!InBurst(*host, HostPauseKind::RateLimit)) ++host->refusalsInRow;
            host->transferLimit = 1;
            const qint64 wait = verdict.retryAfterMs ? qMin(*verdict.retryAfterMs, m_timing.maxRetryAfterMs)
                                                     : BackOff(m_timing.firstBackOffMs, m_timing.maxBackOffMs,
                                                               host->refusalsInRow);
            Pause(*host, HostPauseKind::RateLimit, wait);
            break;
        }
        case SiteRefusal::Challenge:
            if (host->check == CheckState::Passed) {
                // The browser gets through where we do not: no reason to wait.
                host->preferBrowser = true;
                break;
            }
            host->check = CheckState::Met;
            if (!InBurst(*host, HostPauseKind::BotCheck)) ++host->refusalsInRow;
            Pause(*host, HostPauseKind::BotCheck,
                  BackOff(m_timing.firstCheckPauseMs, m_timing.maxCheckPauseMs, host->refusalsInRow));
            break;
        case SiteRefusal::AccessDenied:
        case SiteRefusal::None:
            break;
    }
    // This can be longer than the wait worked out above, when an earlier pause ends later.
    return RemainingPauseMs(url);
}

void HostAccess::NoteBrowserPage(const QUrl& url, const QString& title) {
    Host* host = Record(url);
    if (!host) return;
    if (IsChallengeTitle(title)) {
        host->check = CheckState::Met;
        host->preferBrowser = false;
        return;
    }
    // An ordinary page proves a pass only where a check was met before.
    if (host->check != CheckState::Met) return;
    host->check = CheckState::Passed;
    // A rate-limit pause stays in force: passing the check does not lift it.
    if (host->pauseKind == HostPauseKind::BotCheck) {
        host->pauseUntilMs = 0;
        host->pauseKind = HostPauseKind::None;
        host->refusalsInRow = 0;
    }
}

bool HostAccess::BrowserPassedCheck(const QUrl& url) const {
    const Host* host = Find(url);
    return host && host->check == CheckState::Passed;
}

bool HostAccess::PreferBrowser(const QUrl& url) const {
    const Host* host = Find(url);
    return host && host->check == CheckState::Passed && host->preferBrowser;
}

HostAccess& ProgramHostAccess() {
    static HostAccess access(SystemClock());
    return access;
}
