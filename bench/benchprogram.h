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
