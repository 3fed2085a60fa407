#pragma once
// PartialBody: where the body of one transfer lives while it arrives. The
// bytes go straight into a hidden file of their own beside the target, never
// into memory and never under the target's name, so that memory stays flat
// however large the body is, and nobody takes half a body for a finished file.
//
// Commit puts the complete body in the target's place in one step: whatever
// stood at the target (a placeholder, an old file, a link) stays as it is
// until then, and a link there is replaced, never written through. Seal
// ends the writing first, so that the receive pipeline can read both ends of
// the body for the complete-file rule before it commits (or discards) it.
//
// A body begun for an address can be resumed: its file is named after the
// address (".quillmere-<digest of the address>.part"), and a small record
// beside it (the same name ending in ".resume") holds the address and the
// validator of the answer the bytes came from (its strong ETag, else its
// Last-Modified date; written once the body passes 256 KiB, and whenever it
// is kept). A transfer that ends without a complete file keeps
// such a body (Keep, and the destructor does the same), so that the next
// attempt at the same address finds the bytes, asks for the rest with Range
// and If-Range and appends them. A body without a validator (none was sent,
// or the answer came in a content coding) cannot be resumed and is removed
// instead, as is every body begun without an address. Discard removes the
// body and its record whatever they are.
//
// Files are made, opened, renamed and removed relative to the folder opened
// for the transfer, never by path and never through a link: a folder renamed
// or swapped for a link meanwhile never receives the body elsewhere, and
// Commit refuses to put a body in place in a folder that is no longer where
// its path leads.
//
// One object serves one transfer at a time; Begin starts a new one (an
// unfinished previous body is kept or removed as Keep does). Everything on
// the calling thread; no signals.
#include <QByteArray>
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

    // A body that nobody resumes, in a hidden file of its own in the folder
    // of target. False when the folder refuses it (gone, not writable, not a
    // folder).
    bool Begin(const QString& target);
    // The body of address for target: what an earlier attempt at the same
    // address kept in that folder is taken up again (Size(), Validator()).
    bool Begin(const QString& target, const QString& address);
    // The same within a folder opened already; name is the target's name in it.
    bool Begin(const safefile::OpenedFolder& folder, const QString& name, const QString& address = QString());

    // Drops what has been written, and its validator, and starts again from
    // the first byte (a read that begins anew). False when the file could not
    // be emptied.
    bool Restart();
    // The validator of the answer that delivers the following bytes ("" when
    // the body cannot be resumed). Given before the answer's first byte.
    void SetValidator(const QByteArray& validator);
    // Appends bytes to the body. False when the disk took them only in part
    // or not at all; the body is then of no use and should be discarded.
    bool Append(QByteArrayView bytes);

    // A body has begun and takes bytes: neither sealed, committed nor discarded.
    bool IsOpen() const { return m_file.isOpen(); }
    // Bytes in the body: kept from an earlier attempt and appended since.
    qint64 Size() const { return m_size; }
    // The validator of the answer the bytes came from.
    QByteArray Validator() const { return m_validator; }
    // Bytes are there with a validator: the rest can be asked for.
    bool CanResume() const;
    // The target named by Begin.
    QString Target() const;
    // Where the bytes are kept while the body is open, "" otherwise.
    QString Path() const;

    // Ends the writing of a complete body: true when the file on disk holds
    // every appended byte, in a folder still where its path leads. On false
    // the body is discarded. Nothing more can be appended afterwards.
    bool Seal();
    // Up to length bytes of a sealed body from offset on ("" when there are none).
    QByteArray Read(qint64 offset, qint64 length) const;
    // Puts the body in the target's place (sealing it first when it is not
    // sealed yet). When anything fails, the body is discarded, the target
    // stays as it was, and the result is false.
    bool Commit();
    // Removes the body's file and its record. Does nothing when no body is open.
    void Discard();
    // Ends the body without a file: a body that can be resumed stays where it
    // is for the next attempt, any other is discarded.
    void Keep();

    // What an earlier attempt at address kept in the folder at folderPath:
    // its size and validator, {0, ""} when nothing can be resumed.
    struct Kept {
        qint64 size = 0;
        QByteArray validator;
    };
    static Kept Peek(const QString& folderPath, const QString& address);
    // Removes what was kept for address in the folder at folderPath.
    static void RemoveKept(const QString& folderPath, const QString& address);
    // Whether the body of address is in the folder at folderPath, whatever
    // its size: still arriving, or kept for a resume. A body that has been put
    // in place is no longer there.
    static bool BodyExists(const QString& folderPath, const QString& address);

private:
    bool OpenKept();
    QByteArray ReadRecord() const;
    void WriteRecord();
    void RemoveRecord();

    safefile::OpenedFolder m_folder;
    QString m_name;        // the target, within m_folder
    QString m_bodyName;    // the bytes, within m_folder
    QString m_recordName;  // the resume record; "" for a body nobody resumes
    QString m_address;
    QByteArray m_validator;
    bool m_recordWritten = false;  // the record on disk holds m_validator
    QFile m_file;
    qint64 m_size = 0;
    bool m_sealed = false;  // written whole and closed, not yet committed or discarded
};
