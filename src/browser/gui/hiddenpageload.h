#pragma once
// Loading one address in a page of the program's shared browser profile that
// is never shown: with the browser's cookies, identity and script engine, for
// sites that let only a real browser through (a bot check our plain requests
// keep meeting although the user passed it in the search window). It belongs to
// the browser facade: with the rest of browser/gui the only code that talks to
// Qt WebEngine.
//
// A bot check's page that passes by its own script reloads into the real one:
// the load waits for that as long as its time limit allows. Finished is
// emitted exactly once, never from inside Start(), with the document as the
// browser holds it and its title (the last page reached when the time ran
// out; "" when nothing loaded). Script dialogs are answered without being
// shown, pages cannot open windows, and images are not loaded.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "browser/browserpagetext.h"

class QWebEnginePage;

class HiddenPageLoad : public QObject {
    Q_OBJECT
public:
    explicit HiddenPageLoad(QObject* parent = nullptr);
    ~HiddenPageLoad() override;

    void Start(const QString& address, int limitMs);

Q_SIGNALS:
    void Finished(const BrowserPageText& page);

private:
    void OnLoadFinished(bool ok);
    void End();

    QWebEnginePage* m_page = nullptr;
    QTimer m_limit;
    BrowserPageText m_last;
    bool m_running = false;
};

// Starts a load and calls done once with what the page showed; the load
// deletes itself afterwards. Nothing is called when context goes first.
void LoadInHiddenPage(const QString& address, int limitMs, QObject* context,
                      std::function<void(const BrowserPageText&)> done);
