#include "download/cuesounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/datafolder.h"
#include "platform/safefile.h"

QString BuiltInCueResource(Cue cue) {
    return QStringLiteral(":/sounds/%1.wav").arg(int(cue));
}

QString EnsureCueFile(Cue cue, const QString& folder) {
    if (folder.isEmpty()) return QString();
    const QString path = QDir(folder).filePath(QStringLiteral("%1.wav").arg(int(cue)));
    if (QFileInfo(path).isFile()) return path;

    QFile builtIn(BuiltInCueResource(cue));
    if (!builtIn.open(QIODevice::ReadOnly)) return QString();
    const QByteArray data = builtIn.readAll();
    // Written whole or not at all: a half-written file would be kept for good.
    QDir().mkpath(folder);
    return safefile::WriteWhole(path, data) ? path : QString();
}

bool PlayCueSound(Cue cue, CuePlayer& player, const QString& folder) {
    const QString path = EnsureCueFile(cue, folder);
    if (path.isEmpty()) return false;
    player.PlayFile(path);
    return true;
}

bool PlayCueSound(Cue cue, CuePlayer& player) {
    return PlayCueSound(cue, player, ProgramDataFolder());
}
