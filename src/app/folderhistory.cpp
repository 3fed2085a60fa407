/*
 * Reads and writes a plain list of folders, one encoded line each. Loading tells a file that does
 * not exist from one that is empty or cannot be opened, and filters what it reads; saving writes
 * the items as given.
 */
#include "app/folderhistory.h"

#include <QFile>

#include "platform/ansicodec.h"
#include "platform/datafolder.h"
#include "platform/safefile.h"

QString FolderHistoryFile() {
    return ProgramDataFolder() + QStringLiteral("/SaveList.dat");
}

std::optional<QStringList> LoadFolderHistory(const QString& path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    QStringList items;
    if (!file.open(QIODevice::ReadOnly)) return items;
    int counted = 0;
    while (!file.atEnd()) {
        QByteArray raw = file.readLine(64 * 1024);
        while (raw.endsWith('\n') || raw.endsWith('\r')) raw.chop(1);
        const QString line = ansi::Decode(raw).trimmed();
        if (line.isEmpty()) continue;
        // Lines are counted before the repeat test, so repeats use up the limit too: 100 lines
        // with 30 repeats among them give 70 items.
        if (++counted > kFolderHistoryLimit) break;
        if (!items.contains(line, Qt::CaseInsensitive)) items.append(line);
    }
    return items;
}

void SaveFolderHistory(const QString& path, const QStringList& items) {
    QByteArray bytes;
    if (items.isEmpty()) bytes = "\r\n";
    for (const QString& item : items) bytes += ansi::Encode(item) + "\r\n";
    // Whole or not at all, and never through a link planted at the name.
    safefile::WriteWhole(path, bytes);
}
