#pragma once
// What the program knows about each web site's bot check and rate limit, so
// that its own requests give way instead of hammering a site that refused
// them. One record per host (host and port):
//
// - a pause: after a rate limit the host's requests wait as long as the site
//   asked (Retry-After) or, without that, a back-off that doubles with every
//   refusal in a row; after a bot check they wait a back-off of their own.
//   Refusals that arrive while the pause they caused is still in force belong
//   to the same burst (the requests were on their way together) and count
//   once. A pause ends by itself when its time has passed; an ordinary answer
//   starts the back-off over.
// - how many transfers may run at once: after a rate limit one at a time,
//   until an answer succeeds; every ordinary answer then lets one more run,
//   until the host is back to as many as the transfers like.
// - the bot check as the search window's browser saw it: met (the browser or
//   a request of ours was shown the check) and passed (the browser then showed
//   an ordinary page of that host). Passing lifts a bot-check pause at once.
// - whether our plain requests keep meeting the check although the browser
//   passed it; those requests then go through the browser instead.
//
// Time comes from the injected Clock; nothing here runs a timer.
#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>

#include "platform/siterefusal.h"

class Clock;

struct HostAccessTiming {
    qint64 firstBackOffMs = 2000;      // first wait after a rate limit without Retry-After
    qint64 maxBackOffMs = 120000;      // the doubling stops here
    qint64 firstCheckPauseMs = 30000;  // first wait after a bot check
    qint64 maxCheckPauseMs = 600000;
    qint64 maxRetryAfterMs = 3600000;  // a longer Retry-After is held to this
    int fullTransferCount = 6;         // at this many at once a host has no limit any more
};

enum class HostPauseKind { None, RateLimit, BotCheck };

class HostAccess {
public:
    explicit HostAccess(const Clock& clock, HostAccessTiming timing = {});

    // The record a URL belongs to: "host:port", lower case; "" for a URL
    // without a host.
    static QString HostKey(const QUrl& url);

    // How long requests to the URL's host must still wait (0: none), and why.
    qint64 RemainingPauseMs(const QUrl& url) const;
    HostPauseKind PauseKind(const QUrl& url) const;

    // How many transfers to the URL's host may run at once (0: no limit).
    int TransferLimit(const QUrl& url) const;

    // An answer that was not refused: the back-off starts over, and a host
    // held to fewer transfers gets one more.
    void NoteOrdinaryAnswer(const QUrl& url);
    // A refusal of a request of ours. Rate limits and bot checks pause the
    // host; a refusal of one address (access denied) pauses nothing. Returns
    // the pause now in force for the host.
    qint64 NoteRefusal(const QUrl& url, const SiteVerdict& verdict);

    // A page the search window's browser finished showing, with its title.
    void NoteBrowserPage(const QUrl& url, const QString& title);
    // Whether the browser got past the host's bot check after it was met.
    bool BrowserPassedCheck(const QUrl& url) const;
    // Whether requests to the host go through the browser: our plain requests
    // met the check although the browser had passed it.
    bool PreferBrowser(const QUrl& url) const;

    void Forget() { m_hosts.clear(); }

private:
    enum class CheckState { Unknown, Met, Passed };
    struct Host {
        qint64 pauseUntilMs = 0;
        HostPauseKind pauseKind = HostPauseKind::None;
        int refusalsInRow = 0;
        int transferLimit = 0;  // 0: no limit
        CheckState check = CheckState::Unknown;
        bool preferBrowser = false;
    };

    const Host* Find(const QUrl& url) const;
    Host* Record(const QUrl& url);
    qint64 BackOff(qint64 first, qint64 max, int refusalsInRow) const;
    void Pause(Host& host, HostPauseKind kind, qint64 ms);
    // A refusal of this kind that belongs to a burst already counted.
    bool InBurst(const Host& host, HostPauseKind kind) const;

    const Clock& m_clock;
    HostAccessTiming m_timing;
    QHash<QString, Host> m_hosts;
};

// The program's record, on the system clock; lives as long as the process.
HostAccess& ProgramHostAccess();
