#pragma once
// The browser engine's disk cache as it lies on disk, read and emptied without
// the engine's help (the engine offers no listing of its cache). One entry is
// one file "<16 hex digits>_0" in the entries folder, holding the entry's key
// (the address), the body as the server sent it (still content-coded), the
// stored response headers and end records that give the sizes; "_1" and "_s"
// files beside it hold further streams.
//
// The engine may be writing while these run: an entry file that is cut short,
// still being written, of an unknown version or otherwise not as expected is
// passed over, never misread.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// Where the entries lie below the engine's cache folder.
QString CacheEntriesFolder(const QString& cacheRoot);

struct CacheEntry {
    QString address;    // the source address
    QString entryFile;  // the entry's "_0" file
    qint64 bodyOffset = 0;
    qint64 bodySize = 0;
    QByteArray statusLine;  // "HTTP/1.1 200 OK", when the stored headers can be read
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray Header(const QByteArray& name) const;  // first value, name compared without case
};

// The entry in that file; nullopt for anything that is not a complete entry.
std::optional<CacheEntry> ReadCacheEntry(const QString& entryFile);

// The source address of a cache key: "1/0/https://a/b" gives "https://a/b";
// a key naming the sites it was fetched for ("_dk_https://a https://a
// https://a/b") gives the address after its last blank.
QString AddressFromCacheKey(const QString& key);

// Every complete entry of the folder, in file-name order. *readable (if given)
// is false when the folder exists but cannot be read; a folder that does not
// exist (no cache yet) holds no entries.
QList<CacheEntry> ListCacheEntries(const QString& entriesFolder, bool* readable = nullptr);

// Whether an address is one the viewer never deletes: one that contains
// "Cookie" (letter case ignored).
bool IsCookieAddress(const QString& address);

// Whether the file is one of the files ("_0", "_1", "_s") of a complete cache
// entry whose address IsCookieAddress.
bool IsCookieEntryFile(const QString& path);

// Removes the files of the entry whose "_0" file is given ("_0", "_1", "_s"),
// inside the entries folder only; true when its "_0" file is gone afterwards.
bool RemoveCacheEntry(const QString& entriesFolder, const QString& entryFile);

// A file name for the entry's body: the last segment of its address, cleaned
// to be a file name, "index" for an address without one, with the extension
// its Content-Type suggests when the segment has none.
QString CacheBodyFileName(const CacheEntry& entry);

// The content coding the body is stored in: every Content-Encoding value of
// the stored headers, joined by ", "; "" when the server sent the body as it is.
QByteArray CacheBodyCoding(const CacheEntry& entry);

// Whether the body is copied out as it is stored although it has a coding: a
// gzip file ("name.gz", "name.tgz") sent with the coding gzip is that file
// itself, as browsers keep it when they save it.
bool CacheBodyIsStoredFile(const CacheEntry& entry);

enum class CacheBodyOutcome {
    Written,        // target holds the body, decoded from its coding
    Unreadable,     // the entry has changed or cannot be read, or target cannot be written
    UnknownCoding,  // a coding (or chain of codings) that cannot be decoded: nothing written
    Corrupt,        // the bytes are not valid in their coding, or end early: nothing written
};

// Writes the entry's body to target through a temporary file, decoded from
// gzip or deflate as the engine stored it (CacheBodyIsStoredFile excepted).
// Whatever the outcome, target is replaced only by a complete body.
CacheBodyOutcome ExtractCacheBody(const CacheEntry& entry, const QString& target);

// A body that could not be copied out because of its coding.
struct UndecodedCacheBody {
    QString address;
    QByteArray coding;
    CacheBodyOutcome outcome = CacheBodyOutcome::UnknownCoding;  // or Corrupt
};
// What the copy tells about them before it goes on with the others: a line
// per body (the first ten, then how many more), "" when there are none.
QString UndecodedCacheBodiesMessage(const QList<UndecodedCacheBody>& bodies);

// The tool tip of a listed entry's size: the size is the body as stored, and
// for a coded body, in which coding and whether a copy is decoded; "" for a
// body stored as it is.
QString CacheBodySizeToolTip(const CacheEntry& entry);

// The type of a file named by an address or path: the text after the last dot
// of its last segment, once query, fragment and other marks are cut off; ""
// without a dot or when that text is 7 characters or longer.
QString TypeFromAddress(const QString& text);
