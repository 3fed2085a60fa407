#include "browser/gui/browserview.h"

#include <QPointer>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <memory>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "browser/gui/browserprofile.h"
#include "browser/scriptdialoglimit.h"

class BrowserPage : public QWebEnginePage {
public:
    BrowserPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

    bool silent = false;
    // A page that opens script dialogs one right after the other has the
    // rest suppressed; onSuppressed runs when that begins.
    ScriptDialogLimit dialogs{SystemClock()};
    std::function<void()> onSuppressed;

protected:
    // No second browser window: returning none turns the request into
    // newWindowRequested, which the view answers by loading in place.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    // Suppressed dialogs answer as a silent browser does: alerts vanish,
    // confirmations answer OK (leave-page questions must not stall),
    // prompts cancel.
    void javaScriptAlert(const QUrl&, const QString& message) override {
        if (!Shows()) return;
        Prompt().Message(message, MessageLook::Plain);
        dialogs.Closed();
    }
    bool javaScriptConfirm(const QUrl&, const QString& message) override {
        if (!Shows()) return true;
        const bool yes = Prompt().Message(message, MessageLook::Question);
        dialogs.Closed();
        return yes;
    }
    bool javaScriptPrompt(const QUrl&, const QString& message, const QString& defaultValue,
                          QString* result) override {
        if (!Shows()) return false;
        const QString answer = Prompt().Input(message, QString(), defaultValue);
        dialogs.Closed();
        if (answer.isEmpty()) return false;
        if (result) *result = answer;
        return true;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        // Script errors of a silent browser go nowhere, as the user asked.
        if (!silent) QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

private:
    // Whether the dialog asked for now is shown.
    bool Shows() {
        if (silent) return false;
        const bool wasSuppressing = dialogs.Suppressing();
        if (dialogs.Allow()) return true;
        if (!wasSuppressing && onSuppressed) onSuppressed();
        return false;
    }
};

BrowserView::BrowserView(QWidget* parent) : QWebEngineView(parent) {
    m_page = new BrowserPage(SharedBrowserProfile(), this);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    setPage(m_page);

    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // Loaded as a plain navigation of this view, so "back" returns to the
        // page that asked for the window. A page that opens a window while it
        // is still loading would swallow that navigation: it waits for the
        // page to complete.
        const QUrl requested = request.requestedUrl();
        if (m_blankWindowsIgnored &&
            requested.toString().trimmed().compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
            return;
        m_requestedWindow = requested;
        if (!m_loading) QTimer::singleShot(0, this, [this] { LoadRequestedWindow(); });
    });
    // A page's window.close() is refused: the request is simply not acted on.
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, [] {});
    connect(m_page, &QWebEnginePage::linkHovered, this, &BrowserView::StatusTextChanged);
    m_page->onSuppressed = [this] { Q_EMIT ScriptDialogsSuppressed(); };
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        m_loading = true;
        m_page->dialogs.Reset();
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_loading = false;
        Q_EMIT DocumentComplete(m_page->url().toString(), ok);
        if (!m_requestedWindow.isEmpty()) QTimer::singleShot(0, this, [this] { LoadRequestedWindow(); });
    });
}

BrowserView::~BrowserView() = default;

void BrowserView::LoadRequestedWindow() {
    const QUrl url = m_requestedWindow;
    m_requestedWindow.clear();
    if (url.isValid() && !url.isEmpty()) m_page->load(url);
}

void BrowserView::Navigate(const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    if (url.isValid()) m_page->load(url);
}

void BrowserView::GoBack() {
    m_page->triggerAction(QWebEnginePage::Back);
}

void BrowserView::GoForward() {
    m_page->triggerAction(QWebEnginePage::Forward);
}

void BrowserView::SetSilent(bool silent) {
    m_page->silent = silent;
}

bool BrowserView::Silent() const {
    return m_page->silent;
}

QString BrowserView::Address() const {
    return m_page->url().toString();
}

bool BrowserView::IsBusy() const {
    return m_loading;
}

namespace {
// Makes sure a callback runs once: with the script's answer or, when the page
// does not answer in time, with the fallback (after timedOut).
template <typename Result>
std::function<void(Result)> OnceWithTimeout(QObject* context, int timeoutMs, Result fallback,
                                            std::function<void(Result)> done,
                                            std::function<void()> timedOut) {
    auto pending = std::make_shared<std::function<void(Result)>>(std::move(done));
    QTimer::singleShot(timeoutMs, context, [pending, fallback, timedOut = std::move(timedOut)] {
        if (!*pending) return;
        auto callback = std::move(*pending);
        *pending = nullptr;
        if (timedOut) timedOut();
        callback(fallback);
    });
    return [pending](Result result) {
        if (!*pending) return;
        auto callback = std::move(*pending);
        *pending = nullptr;
        callback(result);
    };
}
}  // namespace

std::function<void()> BrowserView::NotAnswering() {
    // Run by the time-out timer, which the view owns.
    return [this] { Q_EMIT PageNotAnswering(); };
}

void BrowserView::RunIsolatedScript(const QString& script, std::function<void(const QVariant&)> done,
                                    Unanswered unanswered) {
    auto once = OnceWithTimeout<QVariant>(
        this, m_scriptTimeoutMs, QVariant(), std::move(done),
        unanswered == Unanswered::Reported ? NotAnswering() : std::function<void()>());
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [once](const QVariant& result) { once(result); });
}

void BrowserView::TakeDocumentSource(std::function<void(const std::optional<QString>&)> done) {
    using Source = std::optional<QString>;
    if (m_page->url().isEmpty()) {
        done(std::nullopt);
        return;
    }
    auto once = OnceWithTimeout<Source>(
        this, m_scriptTimeoutMs, std::nullopt, [done](const Source& source) { done(source); },
        NotAnswering());
    m_page->runJavaScript(QStringLiteral("(function () { var root = document.documentElement;"
                                         " return root ? root.outerHTML : null; })()"),
                          QWebEngineScript::ApplicationWorld, [once](const QVariant& result) {
                              if (result.typeId() == QMetaType::QString) {
                                  once(result.toString());
                              } else {
                                  once(std::nullopt);
                              }
                          });
}
