/*
 * Drives one login as a chain of callbacks on the event loop, so no step blocks. Start navigates,
 * WaitForPage polls until the page has loaded or time is up, and OnBrowsed has the page read.
 * OnPage then picks the IP click, the form fill or nothing, and every path ends in Settle and then
 * Finish. Page loads are tracked by the browser's busy state together with the shared pageLoading
 * flag, which must be set before the action that loads a page.
 */
#include "download/loginrun.h"

#include <QPointer>

#include "platform/clock.h"

YieldingWait::YieldingWait(std::function<bool()> holds, const Clock& clock, qint64 limitMs,
                           int pollIntervalMs, QObject* parent)
    : QObject(parent), m_holds(std::move(holds)), m_clock(clock), m_limitMs(limitMs) {
    m_poll.setInterval(qMax(1, pollIntervalMs));
    connect(&m_poll, &QTimer::timeout, this, &YieldingWait::OnPoll);
}

void YieldingWait::Start() {
    m_startedAt = m_clock.NowMs();
    m_poll.start();
}

// The limit itself still counts as waiting: with limit 10000 and polls every 50 ms, a poll at
// 10000 goes on and the next one ends the wait. The timer stops before the signal, so finished
// comes once per Start.
void YieldingWait::OnPoll() {
    const bool holds = m_holds();
    if (holds && m_clock.NowMs() - m_startedAt <= m_limitMs) return;
    m_poll.stop();
    Q_EMIT finished(!holds);
}

LoginRun::LoginRun(LoginBrowser& browser, LoginFlags& flags, const Clock& clock, LoginTiming timing,
                   LoginRequest request, QObject* parent)
    : QObject(parent),
      m_browser(browser),
      m_flags(flags),
      m_clock(clock),
      m_timing(timing),
      m_request(std::move(request)) {}

// Browser answers may arrive after the run ended or was deleted: dropped then.
template <typename Callback>
auto LoginRun::Guarded(Callback callback) {
    // The callbacks hold a raw this, so the QPointer has to be tested before they are entered.
    return [self = QPointer<LoginRun>(this), callback](auto&&... args) {
        if (self && self->m_running) callback(std::forward<decltype(args)>(args)...);
    };
}

void LoginRun::Start() {
    if (m_running) return;
    m_running = true;
    // Set before Navigate, so that the wait holds even if the browser does not report itself busy
    // yet.
    m_flags.pageLoading = true;
    m_browser.Navigate(m_request.address.toString(QUrl::FullyEncoded));
    WaitForPage(m_timing.browseLimitMs, &LoginRun::OnBrowsed);
}

void LoginRun::WaitForPage(qint64 limitMs, void (LoginRun::*next)()) {
    // Deferred deletion, because this can run inside the old wait's own finished signal.
    if (m_wait) m_wait->deleteLater();
    const auto loading = [this] { return m_browser.IsBusy() || m_flags.pageLoading; };
    m_wait = new YieldingWait(loading, m_clock, limitMs, m_timing.pollIntervalMs, this);
    connect(m_wait, &YieldingWait::finished, this, [this, next] {
        if (m_running) (this->*next)();
    });
    m_wait->Start();
}

// Reached on a timeout too: the page is then read in whatever state it is.
void LoginRun::OnBrowsed() {
    Q_EMIT browseEnded();
    if (!m_running) return;
    m_browser.ReadLoginPage(Guarded([this](const LoginPage& page) { OnPage(page); }));
}

void LoginRun::OnPage(const LoginPage& page) {
    m_report.pageRead = page.hasDocument;
    if (!page.hasDocument) return Settle();
    // IP login sends no account or password, so it skips the origin check that PlanLoginFor makes.
    if (m_request.ipLogin) {
        m_flags.pageLoading = true;
        m_browser.ClickSubmitIp(Guarded([this](bool clicked) { OnIpClicked(clicked); }));
        return;
    }
    const LoginPlan plan = PlanLoginFor(page, m_request.address);
    m_report.refused = plan.refused;
    if (plan.IsEmpty()) return Settle();
    const bool submitPlanned = plan.submit >= 0;
    // Raised ahead of the fill, since the answer page may start loading before the result comes
    // back. OnFilled lowers it again if nothing was clicked; left up, it would claim a load that
    // never started.
    if (submitPlanned) m_flags.pageLoading = true;
    m_browser.FillLoginForm(
        page, plan, m_request.credentials,
        Guarded([this, submitPlanned](const LoginFillResult& result) { OnFilled(result, submitPlanned); }));
}

void LoginRun::OnFilled(const LoginFillResult& result, bool submitPlanned) {
    m_report.filled = result.filled;
    m_report.clicked = result.clicked;
    if (result.clicked) return WaitForAnswer();
    // Nothing was clicked: nothing is loading on our account.
    if (submitPlanned) m_flags.pageLoading = false;
    Settle();
}

void LoginRun::OnIpClicked(bool clicked) {
    m_report.clicked = clicked;
    if (clicked) return WaitForAnswer();
    m_flags.pageLoading = false;
    Settle();
}

void LoginRun::WaitForAnswer() {
    WaitForPage(m_timing.answerLimitMs, &LoginRun::Settle);
}

void LoginRun::Settle() {
    if (m_wait) m_wait->deleteLater();
    // The condition never ends, so only the settleMs limit finishes this wait.
    m_wait = new YieldingWait([] { return true; }, m_clock, m_timing.settleMs, m_timing.pollIntervalMs, this);
    connect(m_wait, &YieldingWait::finished, this, [this] { Finish(); });
    m_wait->Start();
}

void LoginRun::Finish() {
    if (!m_running) return;
    // Cleared before the signal, so a handler sees the run as ended and late browser answers are
    // dropped.
    m_running = false;
    Q_EMIT finished(m_report);
}
