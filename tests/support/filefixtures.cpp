/*
 * Builds cache entry files in memory and does small file jobs for tests. EntryFileBytes lays out
 * header, key, body, end record, response stream, optional key hash and a second end record;
 * WriteFixtureEntry derives the file name from the key and hands the bytes to WriteBytes. The
 * writers report no failure, and ReadBytes returns an empty array for a file that does not open.
 */
#include "support/filefixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "tools/browsercache.h"

namespace {

// The byte order is fixed whatever the host: 5 becomes 05 00 00 00.
void Put32(QByteArray& bytes, quint32 value) {
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void Put64(QByteArray& bytes, quint64 value) {
    char raw[8];
    qToLittleEndian(value, raw);
    bytes.append(raw, 8);
}

// Appends 24 bytes, an 8-byte marker and four 32-bit fields. The size is that of the stream before
// the record, not counting a key hash in between.
void PutEndRecord(QByteArray& bytes, quint32 flags, quint32 size) {
    Put64(bytes, 0xf4fa6f45970d41d8ULL);
    Put32(bytes, flags);
    Put32(bytes, 0);  // checksum, not looked at
    Put32(bytes, size);
    Put32(bytes, 0);
}

}  // namespace

QByteArray EntryFileBytes(const FixtureEntry& entry) {
    QByteArray bytes;
    Put64(bytes, 0xfcfb6d1ba7725c30ULL);
    Put32(bytes, entry.version);
    // The key has no terminator, so its length is what locates the body: at offset 24 plus the key
    // size.
    Put32(bytes, quint32(entry.key.size()));
    Put32(bytes, 0);
    Put32(bytes, 0);
    bytes += entry.key;
    bytes += entry.body;
    PutEndRecord(bytes, 1, quint32(entry.body.size()));
    // The stored response as the engine pickles it: sizes and times, then the header block.
    QByteArray stream;
    Put32(stream, 0);
    Put32(stream, 3);
    Put64(stream, 1);
    Put64(stream, 2);
    // The length leaves out the padding added below. 28 bytes come before the headers, so 49 bytes
    // of headers make 77, padded to 80.
    Put32(stream, quint32(entry.headers.size()));
    stream += entry.headers;
    while (stream.size() % 4) stream.append('\0');
    bytes += stream;
    if (entry.keyHash) bytes += QCryptographicHash::hash(entry.key, QCryptographicHash::Sha256);
    // Flag 2 goes with the key hash and must be set exactly when the hash is written: the flags
    // are 3 with it, 1 without.
    PutEndRecord(bytes, 1 | (entry.keyHash ? 2 : 0), quint32(stream.size()));
    return bytes;
}

QString WriteFixtureEntry(const QString& cacheRoot, const FixtureEntry& entry, bool withOtherStreams) {
    const QString folder = CacheEntriesFolder(cacheRoot);
    // The first 8 bytes of the SHA-1 give 16 hex digits, so writing the same key again replaces
    // the earlier file.
    const QString stem =
        folder + QLatin1Char('/') +
        QString::fromLatin1(QCryptographicHash::hash(entry.key, QCryptographicHash::Sha1).left(8).toHex());
    WriteBytes(stem + QStringLiteral("_0"), EntryFileBytes(entry));
    if (withOtherStreams) {
        WriteBytes(stem + QStringLiteral("_1"), "second stream");
        WriteBytes(stem + QStringLiteral("_s"), "sparse data");
    }
    return stem + QStringLiteral("_0");
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFileAt(const QString& path, const QByteArray& bytes, const QDateTime& modified) {
    WriteBytes(path, bytes);
    QFile file(path);
    // ReadWrite keeps the bytes just written, where WriteOnly would truncate them. The time is set
    // last because writing would change it.
    if (file.open(QIODevice::ReadWrite)) file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QStringList FileNamesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
