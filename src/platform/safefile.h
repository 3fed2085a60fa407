#pragma once
// The few ways the program puts files on disk, written once. Files are never
// written through whatever already stands at a name (a planted link is
// replaced, not followed), a file being replaced stays whole until its
// successor is complete, and nothing half-written is ever left under a name
// that the user or a later run would take for a finished file.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

class QFile;

namespace safefile {

// An entry of any kind at the path; a link counts even when it leads nowhere.
bool EntryExists(const QString& path);

// Creates the file and opens it for writing, only where nothing is yet.
// False when the name is taken (by anything, a link included) or the folder
// refuses it.
bool CreateNew(QFile& file, const QString& path);

// Creates and opens a hidden file of its own in the folder of target, for a
// body that is to take target's place later. The file's name is file.fileName().
bool CreateTemporaryBeside(QFile& file, const QString& target);

// Renames an entry itself (a link is moved as a link, never followed).
bool Move(const QString& from, const QString& to);

// Removes a file or a link (not what the link points to).
bool Remove(const QString& path);

// Moves what stands at target to a hidden name beside it, so that a new file
// can be made there; returns that name, or "" when it could not be moved.
// Folders are never moved.
QString MoveAside(const QString& target);

// Puts the file at from in place of target in one step: whatever stood at
// target (a file or a link) is gone only once from is there.
bool Replace(const QString& from, const QString& target);

// Writes bytes as the whole new content of path: into a file beside it first,
// then put in place in one step. A failure leaves the old file as it was and
// no temporary file behind. With permissions, the new file has exactly those
// from its first byte on (a file of secrets is never readable by others).
// failure, when given, receives the system's description of what went wrong.
bool WriteWhole(const QString& path, const QByteArray& bytes,
                std::optional<QFileDevice::Permissions> permissions = std::nullopt,
                QString* failure = nullptr);

}  // namespace safefile
