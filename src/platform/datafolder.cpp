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

QString ProgramDataFolder() {
    if (!OverrideSlot().isEmpty()) return OverrideSlot();
    const QString beside = QCoreApplication::applicationDirPath();
    if (!beside.isEmpty() && QFileInfo(beside).isWritable()) return QDir::toNativeSeparators(beside);
    QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(perUser);
    return QDir::toNativeSeparators(perUser);
}
