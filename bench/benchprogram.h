#pragma once
// The program around a benchmark that shows windows: the browser engine is
// prepared as the program prepares it (the download window's login panel
// holds a browser page), and settings, data and the browser profile go to a
// throwaway folder, never to the user's own.
//
//   BenchProgram::PrepareEngine();      // before the QApplication
//   QApplication app(argc, argv);
//   BenchProgram program;               // after it; windows die before it does
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "app/settingsstore.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "platform/datafolder.h"
#include "shell/gui/programsetup.h"
#include "browser/gui/browserprofile.h"

class BenchProgram {
public:
    static void PrepareEngine() {
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext.debug=false;qt.qpa.*=false");
        PrepareBrowserEngineEnvironment();
    }

    BenchProgram() {
        InitProgramResources();
        UseSettingsFile(m_home.filePath(QStringLiteral("settings.ini")));
        OverrideProgramDataFolder(m_home.path());
        SetBrowserProfileFolder(m_home.filePath(QStringLiteral("browser")));
    }
    ~BenchProgram() { ReleaseBrowserProfile(); }
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    QString Path(const QString& name) const { return m_home.filePath(name); }

private:
    QTemporaryDir m_home;
};

// A download window with the session it views, as the program pairs them:
// the session outlives its window. Controls are found by their object names.
class BenchDownloadWindow {
public:
    BenchDownloadWindow() : window(new FileDownloadWindow(session)) {}
    ~BenchDownloadWindow() { delete window; }
    BenchDownloadWindow(const BenchDownloadWindow&) = delete;
    BenchDownloadWindow& operator=(const BenchDownloadWindow&) = delete;

    DownloadListModel* List() { return &session.List(); }
    template <typename T>
    T* Control(const char* name) const {
        return window->findChild<T*>(QLatin1String(name));
    }

    DownloadSession session;
    FileDownloadWindow* window;
};
