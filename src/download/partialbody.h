#pragma once
// PartialBody: where the body of one transfer lives while it arrives. The
// bytes go straight into a hidden file of their own beside the target, never
// into memory and never under the target's name, so that memory stays flat
// however large the body is, and nobody takes half a body for a finished file.
//
// The body's file is made, put in place and removed relative to the folder
// as it was opened when the body began (safefile::OpenedFolder), never by
// path: a folder renamed or swapped for a link meanwhile never receives the
// body elsewhere, and Commit refuses to put a body in place in a folder that
// is no longer where its path leads.
//
// Commit puts the complete body in the target's place in one step: whatever
// stood at the target (a placeholder, an old file, a link) stays as it is
// until then, and a link there is replaced, never written through. Discard
// takes the body away again. A body that is neither committed nor discarded
// is discarded when the object goes, so an abandoned transfer leaves nothing.
//
// One object serves one transfer at a time; Begin starts a new one (an
// unfinished previous body is discarded first). Everything on the calling
// thread; no signals.
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include "platform/safefile.h"

class PartialBody {
public:
    PartialBody() = default;
    ~PartialBody();
    PartialBody(const PartialBody&) = delete;
    PartialBody& operator=(const PartialBody&) = delete;

    // Creates the body's file in the opened folder, for the target of the
    // given name there. False when the folder refuses it (gone, not writable,
    // not open) or the name is not a single file name.
    bool Begin(const safefile::OpenedFolder& folder, const QString& targetName);
    // The same for a target path: its folder is opened now.
    bool Begin(const QString& target);
    // Drops what has been written and starts again from the first byte (a
    // read that begins anew). False when the file could not be emptied.
    bool Restart();
    // Appends bytes to the body. False when the disk took them only in part
    // or not at all; the body is then of no use and should be discarded.
    bool Append(QByteArrayView bytes);

    // A body has begun and is neither committed nor discarded.
    bool IsOpen() const { return m_file.isOpen(); }
    // Bytes appended since Begin or the last Restart.
    qint64 Size() const { return m_size; }
    // The target's path, as named by Begin (for messages and the item).
    QString Target() const { return m_folder.PathOf(m_targetName); }
    // Where the bytes are kept while the body is open, "" otherwise.
    QString Path() const;

    // Puts the body in the target's place. The file on disk must hold every
    // appended byte and the folder must still be at its path; when anything
    // fails, the body is discarded, the target stays as it was, and the
    // result is false.
    bool Commit();
    // Removes the body's file. Does nothing when no body is open.
    void Discard();

private:
    QFile m_file;
    safefile::OpenedFolder m_folder;
    QString m_targetName;
    QString m_partName;  // the body's file within m_folder
    qint64 m_size = 0;
};
