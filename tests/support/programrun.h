#pragma once
// The real program started as a child, offscreen, in the test's home (or
// another home given), with its data in the home's data folder and its
// settings in ~/.config/Quillmere/Quillmere.ini, resuming the lists of its
// journal without a question; killed with kill -9 (no chance to write
// anything more) when the object goes, unless it ended before. For test_app,
// which knows the program's path (QUILLMERE_PROGRAM).
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "support/testhome.h"

class ProgramRun {
public:
    // killAfter: the test hook's "<step>:<count>" (QUILLMERE_KILL_AFTER), ""
    // for none. home and dataFolder: the test's own unless given (runs at the
    // same time each have their own, browser profile included).
    explicit ProgramRun(const QString& homePage, const QString& killAfter = QString(),
                        const QString& home = testhome::Root(),
                        const QString& dataFolder = testhome::DataFolder()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!killAfter.isEmpty()) environment.insert("QUILLMERE_KILL_AFTER", killAfter);
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("XDG_CACHE_HOME", home + "/.cache");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(QUILLMERE_PROGRAM),
                        {"--data-folder", dataFolder, "--resume-lists", "--home-page", homePage});
    }
    ~ProgramRun() { Kill(); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // The settings file the program reads in the test's home.
    static QString SettingsFile() { return testhome::Root() + "/.config/Quillmere/Quillmere.ini"; }

    bool Started() { return m_process.waitForStarted(10000); }
    bool Running() const { return m_process.state() == QProcess::Running; }
    // Killed by a signal (the test hook's SIGKILL) rather than ended.
    bool Crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    void Kill() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};
