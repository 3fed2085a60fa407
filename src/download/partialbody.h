#pragma once
// PartialBody: where the body of one transfer lives while it arrives. The
// bytes go straight into a hidden file of their own beside the target, never
// into memory and never under the target's name, so that memory stays flat
// however large the body is, and nobody takes half a body for a finished file.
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
#include <QFile>
#include <QString>

class QByteArray;

class PartialBody {
public:
    PartialBody() = default;
    ~PartialBody();
    PartialBody(const PartialBody&) = delete;
    PartialBody& operator=(const PartialBody&) = delete;

    // Creates the body's file in the folder of target. False when the folder
    // refuses it (gone, not writable, not a folder).
    bool Begin(const QString& target);
    // Drops what has been written and starts again from the first byte (a
    // read that begins anew). False when the file could not be emptied.
    bool Restart();
    // Appends bytes to the body. False when the disk took them only in part
    // or not at all; the body is then of no use and should be discarded.
    bool Append(const QByteArray& bytes);

    // A body has begun and is neither committed nor discarded.
    bool IsOpen() const { return m_file.isOpen(); }
    // Bytes appended since Begin or the last Restart.
    qint64 Size() const { return m_size; }
    // The target named by Begin.
    QString Target() const { return m_target; }
    // Where the bytes are kept while the body is open, "" otherwise.
    QString Path() const;

    // Puts the body in the target's place. The file on disk must hold every
    // appended byte; when anything fails, the body is discarded, the target
    // stays as it was, and the result is false.
    bool Commit();
    // Removes the body's file. Does nothing when no body is open.
    void Discard();

private:
    QFile m_file;
    QString m_target;
    qint64 m_size = 0;
};
