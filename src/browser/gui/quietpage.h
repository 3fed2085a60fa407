#pragma once
// A page of the program's shared browser profile that nobody sees (a hidden
// page load, the engine's own downloads): it shows no script dialog, opens no
// window, keeps the console to itself, loads no images and no plug-ins, and
// shows no PDF (a PDF it is given becomes a download).
#include <QWebEnginePage>
#include <QWebEngineSettings>

class QuietPage : public QWebEnginePage {
public:
    explicit QuietPage(QWebEngineProfile* profile, QObject* parent = nullptr)
        : QWebEnginePage(profile, parent) {
        QWebEngineSettings* look = settings();
        look->setAttribute(QWebEngineSettings::AutoLoadImages, false);
        look->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        look->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        look->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    }

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return true; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};
