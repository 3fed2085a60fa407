#pragma once
// Files written whole or not at all. The bytes go to a temporary file beside
// the target, which takes the target's place in one step once all of them are
// on disk. When anything fails on the way (the folder is gone or cannot be
// written, the disk is full, the write is cut short) the temporary file is
// removed and whatever stood under the name before is left as it was: no
// half-written file is ever seen under the chosen name. The folder is not
// created.
#include <QByteArray>
#include <QString>

// Writes the bytes as the whole content of the file at path, replacing a file
// of that name. Returns whether the file now holds exactly these bytes.
bool WriteFileWhole(const QString& path, const QByteArray& bytes);
