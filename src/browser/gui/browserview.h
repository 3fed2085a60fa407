#pragma once
// The facade of the program's embedded browsers (the search window's
// WebBrowser1, the login panel's Web1): the one place (with browserprofile.cpp
// and the hidden page loads of hiddenpageload.cpp) that talks to Qt WebEngine.
// A view on the program's shared profile that keeps every page inside itself:
// new-window requests load in place, a page cannot close it, and with Silent
// on, script dialogs are answered without being shown. With Silent off, a page
// that opens a few script dialogs one right after the other has its further
// dialogs suppressed until another document loads (ScriptDialogLimit). Those
// who read or click in the page run their own scripts (RunIsolatedScript): the
// harvester its snapshot and its clicks, the login panel its form filling.
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>
#include <functional>
#include <optional>


class BrowserPage;

class BrowserView : public QWebEngineView {
    Q_OBJECT
public:
    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    // Navigates to the address as typed ("example.org" means http://example.org).
    void Navigate(const QString& address);
    // Back and forward; nothing happens without history.
    void GoBack();
    void GoForward();

    // Script dialogs (alert, confirm, prompt, leave-page questions) are
    // suppressed: alerts vanish, confirmations answer OK, prompts cancel.
    void SetSilent(bool silent);
    bool Silent() const;

    // The address of the document shown.
    QString Address() const;

    // A new window whose address is "about:blank" (any letter case, blanks
    // around it ignored) is dropped instead of blanking this view. Off by default.
    void SetBlankWindowsIgnored(bool ignored) { m_blankWindowsIgnored = ignored; }

    // Whether a document is loading.
    bool IsBusy() const;

    // The outer HTML of the document's root element, as the page holds it
    // now; nullopt when no document is loaded or the page does not answer
    // within the script time limit.
    void TakeDocumentSource(std::function<void(const std::optional<QString>&)> done);

    // Whether a script that gets no answer in time is reported (PageNotAnswering):
    // scripts the user waits for are, those the program runs ahead of a
    // request stay quiet.
    enum class Unanswered { Reported, Quiet };

    // Runs a script in the program's own script world of the top-level
    // document; done gets its value, or an invalid QVariant when the page does
    // not answer within the script time limit.
    void RunIsolatedScript(const QString& script, std::function<void(const QVariant&)> done,
                           Unanswered unanswered = Unanswered::Reported);

    // A page that does not answer a script of ours within this time gives no
    // answer (a page stuck in a script must not hang a harvest).
    void SetScriptTimeout(int ms) { m_scriptTimeoutMs = ms; }

Q_SIGNALS:
    // The top-level document is complete (frames inside it do not count).
    void DocumentComplete(const QString& url, bool ok);
    // The browser's status text: the address of the hovered link, "" on leave.
    void StatusTextChanged(const QString& text);
    // The page opened script dialogs in a loop; its further ones are suppressed.
    void ScriptDialogsSuppressed();
    // A script of ours (snapshot, click, source, an isolated script) got no answer from the page
    // within the script time limit: the page is stuck in a script of its own.
    void PageNotAnswering();

private:
    void LoadRequestedWindow();
    std::function<void()> NotAnswering();

    BrowserPage* m_page;
    bool m_loading = false;
    QUrl m_requestedWindow;  // a new window's address, to be loaded here
    bool m_blankWindowsIgnored = false;
    int m_scriptTimeoutMs = 10000;
};
