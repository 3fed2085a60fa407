#include "download/cuesounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/datafolder.h"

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
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return QString();
    if (out.write(data) != data.size() || !out.commit()) return QString();
    return path;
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
