#pragma once
// One run of the web login, as a small state object driven by the event loop
// (no nested event loop: transfers and timers go on while it waits):
//   1. browse to the login address and wait until the page is complete, at
//      most browseLimitMs;
//   2. read the page; account login: fill the fields and click the submit
//      input that the rules find (loginrules.h), only on a page that may
//      receive the credentials; IP login: click the element "submitip";
//   3. after a click, wait for the answer page, at most answerLimitMs;
//   4. wait settleMs more, so that the site can finish setting its session;
//   5. finished, once.
// The run never changes the download list. Deleting it ends it silently.
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "download/loginrules.h"

class Clock;

// The login panel's browser, as the run needs it. Every callback is called
// exactly once (a page that does not answer counts as no document).
class LoginBrowser {
public:
    virtual ~LoginBrowser() = default;
    virtual void Navigate(const QString& address) = 0;
    // A document is loading.
    virtual bool IsBusy() const = 0;
    virtual void ReadLoginPage(std::function<void(const LoginPage&)> done) = 0;
    virtual void FillLoginForm(const LoginPage& page, const LoginPlan& plan,
                               const LoginCredentials& credentials,
                               std::function<void(const LoginFillResult&)> done) = 0;
    // done(true) when the element "submitip" was there and was clicked.
    virtual void ClickSubmitIp(std::function<void(bool)> done) = 0;
};

// Set before a navigation or a click that loads a page; cleared by the owner
// of the browser when the top-level document of that page is complete.
struct LoginFlags {
    bool pageLoading = false;
};

struct LoginTiming {
    qint64 browseLimitMs = 10000;
    qint64 answerLimitMs = 10000;
    qint64 settleMs = 5000;
    int pollIntervalMs = 50;
};

struct LoginRequest {
    QUrl address;
    bool ipLogin = false;
    LoginCredentials credentials;  // account login only
};

// What a run did; the panel shows nothing of it, tests read it.
struct LoginReport {
    bool pageRead = false;  // the page had a document to read
    bool refused = false;   // the page was of another origin (or a frame): nothing filled
    int filled = 0;
    bool clicked = false;
};

// Waits while a condition holds, at most limitMs after Start(); looks first
// after one poll interval, so the event queue always turns once.
class YieldingWait : public QObject {
    Q_OBJECT
public:
    YieldingWait(std::function<bool()> holds, const Clock& clock, qint64 limitMs, int pollIntervalMs,
                 QObject* parent = nullptr);
    void Start();

Q_SIGNALS:
    // conditionEnded: false when the limit ran out first.
    void finished(bool conditionEnded);

private:
    void OnPoll();

    std::function<bool()> m_holds;
    const Clock& m_clock;
    qint64 m_limitMs;
    qint64 m_startedAt = 0;
    QTimer m_poll;
};

class LoginRun : public QObject {
    Q_OBJECT
public:
    LoginRun(LoginBrowser& browser, LoginFlags& flags, const Clock& clock, LoginTiming timing,
             LoginRequest request, QObject* parent = nullptr);

    void Start();
    bool IsRunning() const { return m_running; }

Q_SIGNALS:
    // The browse step is over (the login page loaded, or its time ran out).
    void browseEnded();
    void finished(const LoginReport& report);

private:
    void OnBrowsed();
    void OnPage(const LoginPage& page);
    void OnFilled(const LoginFillResult& result, bool submitPlanned);
    void OnIpClicked(bool clicked);
    void WaitForAnswer();
    void Settle();
    void Finish();
    // Runs next once the page has loaded or limitMs have passed.
    void WaitForPage(qint64 limitMs, void (LoginRun::*next)());
    template <typename Callback>
    auto Guarded(Callback callback);

    LoginBrowser& m_browser;
    LoginFlags& m_flags;
    const Clock& m_clock;
    LoginTiming m_timing;
    LoginRequest m_request;
    LoginReport m_report;
    YieldingWait* m_wait = nullptr;
    bool m_running = false;
};
