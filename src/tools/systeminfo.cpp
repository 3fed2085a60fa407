/*
 * Finds an installed system-information program by asking PATH for each name of a fixed list in
 * turn, and starts the first hit as a process of its own. Starting always repeats the search, so
 * nothing found earlier is remembered.
 */
#include "tools/systeminfo.h"

#include <QProcess>
#include <QStandardPaths>

const QVector<SystemInfoProgram>& SystemInfoCandidates() {
    static const QVector<SystemInfoProgram> candidates{
        {QStringLiteral("hardinfo2"), {}},
        {QStringLiteral("hardinfo"), {}},
        {QStringLiteral("kinfocenter"), {}},
        {QStringLiteral("xfce4-about"), {}},
        {QStringLiteral("gnome-control-center"), {QStringLiteral("info-overview")}},
    };
    return candidates;
}

std::optional<SystemInfoProgram> FindSystemInfoProgram() {
    for (const SystemInfoProgram& candidate : SystemInfoCandidates()) {
        const QString path = QStandardPaths::findExecutable(candidate.program);
        // The name gives way to the full path, while the arguments stay those of the list entry.
        if (!path.isEmpty()) return SystemInfoProgram{path, candidate.arguments};
    }
    return std::nullopt;
}

bool StartSystemInfoProgram() {
    const std::optional<SystemInfoProgram> found = FindSystemInfoProgram();
    return found && QProcess::startDetached(found->program, found->arguments);
}
