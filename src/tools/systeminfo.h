#pragma once
// The system's own system-information program, behind the About window's
// "系统信息(&S)..." button. Known programs are looked for by name on PATH, in
// order, and started with their argument list (never through a shell).
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

struct SystemInfoProgram {
    QString program;  // a name to look for on PATH, or once found, its full path
    QStringList arguments;
};

// The programs tried, in order.
const QVector<SystemInfoProgram>& SystemInfoCandidates();

// The first candidate found on PATH, with its full path; nullopt when none is.
std::optional<SystemInfoProgram> FindSystemInfoProgram();

// Starts the program found, detached from this one; false when none is
// installed or it cannot be started.
bool StartSystemInfoProgram();
