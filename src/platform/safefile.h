#pragma once
// The few ways the program puts files on disk, written once. Files are never
// written through whatever already stands at a name (a planted link is
// replaced, not followed), a file being replaced stays whole until its
// successor is complete, and nothing half-written is ever left under a name
// that the user or a later run would take for a finished file.
#include <QByteArray>
#include <QFileDevice>
#include <QIODevice>
#include <QString>
#include <memory>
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

// A folder opened once, and the files of one piece of work (a transfer)
// created, renamed and removed relative to that opening instead of by path.
// A folder that is renamed, removed or swapped for a link (or for another
// folder) after it was opened never receives a file elsewhere: files go on
// landing in the folder that was opened, wherever it now is, and StillAtPath()
// tells whether that is still the folder the path names.
//
// Names given to the operations are single file names (no separator, not "."
// or ".."); anything else fails. Copies share the one opening, which closes
// with the last copy, so the opener can hand the folder to the work that
// writes into it. Nothing is followed through a link at the name: links are
// created over nothing, renamed and removed as links.
//
// On POSIX systems the folder is held by a descriptor (openat, renameat,
// unlinkat). Windows has no such form for these calls; there the operations
// go by path and the folder's identity (volume serial and file index of a
// handle kept open without delete sharing) is to be checked before each step.
class OpenedFolder {
public:
    // Not open: every operation fails.
    OpenedFolder() = default;

    // Opens the folder at path. The path's last step must be the folder
    // itself: a link there is refused, so a folder swapped for a link before
    // the work began is not followed either. Not open on failure.
    static OpenedFolder Open(const QString& path);

    bool IsOpen() const { return m_handle != nullptr; }
    // The path it was opened at, without a trailing separator.
    QString Path() const { return m_path; }
    // Path() and the name joined, for the item's columns and for messages;
    // the operations below never go through it.
    QString PathOf(const QString& name) const;
    // Whether the path still leads to this very folder: not renamed away,
    // removed, or replaced by a link or another folder since it was opened.
    bool StillAtPath() const;

    // An entry of any kind under the name, a link included.
    bool EntryExists(const QString& name) const;
    // The size of the plain file under the name; -1 for anything else (a
    // link, a folder, nothing).
    qint64 FileSize(const QString& name) const;
    // Creates the file and opens it for writing, only where nothing is yet.
    bool CreateNew(QFile& file, const QString& name) const;
    // Opens the plain file under the name, for reading (ReadOnly) or for
    // adding to its end (WriteOnly | Append). A link, a folder or anything
    // else that is no plain file is refused, never followed.
    bool OpenExisting(QFile& file, const QString& name, QIODevice::OpenMode mode) const;
    // Creates and opens a hidden file of its own; *name receives its name.
    bool CreateTemporary(QFile& file, QString* name) const;
    // Renames an entry within the folder, replacing what stands at `to` in
    // one step. Folders are neither moved nor replaced.
    bool Move(const QString& from, const QString& to) const;
    // Removes a file or a link (never a folder).
    bool Remove(const QString& name) const;
    // Moves what stands under the name to a hidden name of its own, so that
    // a new file can be made there; returns that name, or "" when it could
    // not be moved. Folders are never moved.
    QString MoveAside(const QString& name) const;

private:
    struct Handle;
    std::shared_ptr<const Handle> m_handle;
    QString m_path;
};

}  // namespace safefile
