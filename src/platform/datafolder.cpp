/*
 * Settles where the program keeps its data. ProgramDataFolder gathers the facts from the override,
 * the disk and the platform, ChooseDataFolder decides from them alone, and the result is returned
 * with native separators. The override is held in one process-wide string, read afresh on every
 * call, so it has to be set before the first caller that should see it.
 */
#include "platform/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString& OverrideSlot() {
    static QString folder;
    return folder;
}
}  // namespace

void OverrideProgramDataFolder(const QString& folder) {
    OverrideSlot() = folder;
}

QString ChooseDataFolder(const DataFolderFacts& facts) {
    if (!facts.chosenFolder.isEmpty()) return facts.chosenFolder;
    const bool besideAllowed = facts.windows || facts.portableMarker;
    if (besideAllowed && !facts.programFolder.isEmpty() && facts.programFolderWritable)
        return facts.programFolder;
    return facts.userDataFolder;
}

void LookAtProgramFolder(const QString& programFolder, DataFolderFacts* facts) {
    facts->programFolder = programFolder;
    facts->programFolderWritable = !programFolder.isEmpty() && QFileInfo(programFolder).isWritable();
    facts->portableMarker =
        !programFolder.isEmpty() &&
        QFileInfo(QDir(programFolder).filePath(QLatin1String(kPortableMarkerName))).isFile();
}

QString ProgramDataFolder() {
    DataFolderFacts facts;
    facts.chosenFolder = OverrideSlot();
    if (facts.chosenFolder.isEmpty()) {
        LookAtProgramFolder(QCoreApplication::applicationDirPath(), &facts);
        facts.userDataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#ifdef Q_OS_WIN
        facts.windows = true;
#endif
    }
    const QString folder = ChooseDataFolder(facts);
    // With an override userDataFolder stays empty and cannot match, so only the per-user folder is
    // created here.
    if (folder == facts.userDataFolder) QDir().mkpath(folder);
    return QDir::toNativeSeparators(folder);
}
