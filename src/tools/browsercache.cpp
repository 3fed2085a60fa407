/*
 * Reads cache entry files directly from disk, lists and removes them, and copies their bodies out.
 * ReadCacheEntry() checks the layout from both ends of a file and yields a CacheEntry holding the
 * address, the place of the body and the stored headers; listing, cookie checks and extraction are
 * built on it. The naming, coding and tool tip functions work from the headers in that CacheEntry
 * without opening the file again. ExtractCacheBody() rereads the entry first, then streams the
 * body through a decoder into a temporary file that replaces the target at the end.
 */
#include "tools/browsercache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QtEndian>

#include "app/filehelpers.h"
#include "app/filenaming.h"
#include "platform/bodydecoder.h"
#include "platform/folderwalk.h"
#include "platform/safefile.h"

namespace {

constexpr quint64 kEntryMagic = 0xfcfb6d1ba7725c30ULL;
constexpr quint64 kEndMagic = 0xf4fa6f45970d41d8ULL;
constexpr quint32 kEntryVersion = 5;
constexpr int kRecordSize = 24;  // the entry's header and each end record
constexpr int kKeyHashSize = 32;
constexpr quint32 kKeyHashPresent = 2;
// A stored header block is a few kilobytes; an address a few thousand characters.
constexpr qint64 kLongestHeaderStream = 1 << 20;
constexpr qint64 kLongestKey = 1 << 20;

// The record that closes a stream; streamSize is the length in bytes of the stream stored before
// it, which is what lets the file be read backwards.
struct EndRecord {
    quint32 flags = 0;
    quint32 streamSize = 0;
};

// A short read counts as a failure, so callers can index into the result up to size without
// checking its length again.
std::optional<QByteArray> ReadAt(QFile& file, qint64 offset, qint64 size) {
    if (offset < 0 || size < 0 || !file.seek(offset)) return std::nullopt;
    QByteArray bytes = file.read(size);
    if (bytes.size() != size) return std::nullopt;
    return bytes;
}

// Fields are little-endian: the magic at byte 0, the flags at 8 and the stream size at 16. The
// four bytes at 12 are not looked at.
std::optional<EndRecord> ReadEndRecord(QFile& file, qint64 offset) {
    const std::optional<QByteArray> bytes = ReadAt(file, offset, kRecordSize);
    if (!bytes || qFromLittleEndian<quint64>(bytes->constData()) != kEndMagic) return std::nullopt;
    return EndRecord{qFromLittleEndian<quint32>(bytes->constData() + 8),
                     qFromLittleEndian<quint32>(bytes->constData() + 16)};
}

// The status line and headers of the stored response: the NUL-separated
// header block that starts with "HTTP/" and ends with an empty line.
void ReadStoredHeaders(const QByteArray& stream, CacheEntry& entry) {
    // Whatever precedes the status line in the stream is skipped by searching for its first
    // characters; without them the entry keeps an empty status line and no headers.
    const qsizetype start = stream.indexOf("HTTP/");
    if (start < 0) return;
    // The explicit length 2 is needed: taken as a C string, the literal would end at its first NUL
    // and be empty.
    const qsizetype end = stream.indexOf(QByteArray("\0\0", 2), start);
    if (end < 0) return;
    const QList<QByteArray> lines = stream.mid(start, end - start).split('\0');
    entry.statusLine = lines.value(0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            entry.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
}

bool IsEntryFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{16}_0$"));
    return pattern.match(name).hasMatch();
}

}  // namespace

QString CacheEntriesFolder(const QString& cacheRoot) {
    return QDir(cacheRoot).filePath(QStringLiteral("Cache/Cache_Data"));
}

QByteArray CacheEntry::Header(const QByteArray& name) const {
    for (const auto& [headerName, value] : headers)
        if (headerName.compare(name, Qt::CaseInsensitive) == 0) return value;
    return QByteArray();
}

std::optional<CacheEntry> ReadCacheEntry(const QString& entryFile) {
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 fileSize = file.size();
    // The smallest layout has the header and two end records, 72 bytes, before any key or stream
    // is counted.
    if (fileSize < 3 * kRecordSize) return std::nullopt;

    const std::optional<QByteArray> header = ReadAt(file, 0, kRecordSize);
    if (!header || qFromLittleEndian<quint64>(header->constData()) != kEntryMagic ||
        qFromLittleEndian<quint32>(header->constData() + 8) != kEntryVersion)
        return std::nullopt;
    // The sizes are 32-bit unsigned in the file; holding them in 64 bits keeps the sums and
    // differences below from wrapping round.
    const qint64 keyLength = qFromLittleEndian<quint32>(header->constData() + 12);
    // The key has to leave room for both end records after it. This also bounds the memory that
    // reading the key takes.
    if (keyLength == 0 || keyLength > kLongestKey || kRecordSize + keyLength > fileSize - 2 * kRecordSize)
        return std::nullopt;

    // From the end: the headers' end record, the key's hash when present, the
    // headers, the body's end record, the body.
    const std::optional<EndRecord> headersEnd = ReadEndRecord(file, fileSize - kRecordSize);
    if (!headersEnd) return std::nullopt;
    const qint64 hashSize = (headersEnd->flags & kKeyHashPresent) ? kKeyHashSize : 0;
    // Worked example: a 30-byte key, 100-byte body, 200 bytes of headers and a hash make
    // 24+30+100+24+200+32+24 = 434 bytes. The headers start at 434-24-32-200 = 178, the body's end
    // record at 178-24 = 154 and the body at 24+30 = 54.
    const qint64 headersStart = fileSize - kRecordSize - hashSize - headersEnd->streamSize;
    const qint64 bodyStart = kRecordSize + keyLength;
    // A header size too large for the file would put the body's end record inside the key or
    // before the file's start; such a file is refused here.
    if (headersStart - kRecordSize < bodyStart) return std::nullopt;
    const std::optional<EndRecord> bodyEnd = ReadEndRecord(file, headersStart - kRecordSize);
    // The body has to fill the gap between key and end record exactly (54+100 = 154 in the example
    // above), so the two ends of the file confirm each other.
    if (!bodyEnd || bodyStart + qint64(bodyEnd->streamSize) != headersStart - kRecordSize)
        return std::nullopt;

    const std::optional<QByteArray> key = ReadAt(file, kRecordSize, keyLength);
    if (!key) return std::nullopt;
    CacheEntry entry;
    entry.address = AddressFromCacheKey(QString::fromUtf8(*key));
    if (entry.address.isEmpty()) return std::nullopt;
    entry.entryFile = entryFile;
    entry.bodyOffset = bodyStart;
    entry.bodySize = bodyEnd->streamSize;
    // An oversized or unreadable header block does not reject the entry; it is returned with an
    // empty status line and no headers.
    if (headersEnd->streamSize <= kLongestHeaderStream) {
        if (const std::optional<QByteArray> stream = ReadAt(file, headersStart, headersEnd->streamSize))
            ReadStoredHeaders(*stream, entry);
    }
    return entry;
}

QString AddressFromCacheKey(const QString& key) {
    static const QRegularExpression prefix(QStringLiteral("^\\d+/\\d+/"));
    QString address = key;
    address.remove(prefix);
    if (address.startsWith(QLatin1Char('_'))) {
        const int blank = int(address.lastIndexOf(QLatin1Char(' ')));
        address = blank >= 0 ? address.mid(blank + 1) : QString();
    }
    return address.trimmed();
}

QList<CacheEntry> ListCacheEntries(const QString& entriesFolder, bool* readable) {
    QList<CacheEntry> entries;
    const QFileInfo folder(entriesFolder);
    // A missing folder counts as readable, so a caller can tell "no cache yet" from a folder it is
    // not allowed to read.
    if (readable) *readable = !folder.exists() || (folder.isDir() && folder.isReadable());
    QStringList names;
    for (const FolderEntry& found : FolderEntriesNoFollow(entriesFolder)) {
        const QString name = QFileInfo(found.path).fileName();
        if (!found.isFolder && IsEntryFileName(name)) names << found.path;
    }
    // Sorting the paths makes the order of the result independent of the order in which the folder
    // is walked.
    names.sort();
    for (const QString& path : names)
        if (std::optional<CacheEntry> entry = ReadCacheEntry(path)) entries.append(*entry);
    return entries;
}

bool IsCookieAddress(const QString& address) {
    return address.contains(QLatin1String("Cookie"), Qt::CaseInsensitive);
}

bool IsCookieEntryFile(const QString& path) {
    static const QRegularExpression streamFile(QStringLiteral("^[0-9a-f]{16}_[01s]$"));
    if (!streamFile.match(QFileInfo(path).fileName()).hasMatch()) return false;
    // The address is stored in the "_0" file, so the last character of the path is swapped: a path
    // ending in "_s" or "_1" is judged by the "_0" file beside it.
    const std::optional<CacheEntry> entry = ReadCacheEntry(path.chopped(1) + QLatin1Char('0'));
    return entry && IsCookieAddress(entry->address);
}

bool RemoveCacheEntry(const QString& entriesFolder, const QString& entryFile) {
    const QFileInfo info(entryFile);
    if (!IsEntryFileName(info.fileName())) return false;
    const QString stem = entryFile.left(entryFile.size() - 2);
    // The side files go first: listing finds an entry by its "_0" file, so an entry left half
    // removed can still be listed and removed again. Their results are not checked; the return
    // value depends on the "_0" file alone.
    for (const char* suffix : {"_1", "_s"}) RemoveFileBelow(entriesFolder, stem + QLatin1String(suffix));
    RemoveFileBelow(entriesFolder, entryFile);
    return !QFileInfo::exists(entryFile);
}

QString CacheBodyFileName(const CacheEntry& entry) {
    const QUrl url(entry.address);
    QString name = SanitizeFileName(url.fileName(QUrl::FullyDecoded));
    if (name.isEmpty()) name = QStringLiteral("index");
    if (SplitPathParts(name).extension.isEmpty()) {
        const QString mediaType =
            QString::fromLatin1(entry.Header("Content-Type")).section(QLatin1Char(';'), 0, 0);
        const QString extension = MimeTypeToExtension(mediaType);
        if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
    }
    return name;
}

// The values keep the order of the stored headers, so two headers "gzip" and "br" give "gzip, br";
// blank values are left out.
QByteArray CacheBodyCoding(const CacheEntry& entry) {
    QList<QByteArray> codings;
    for (const auto& [name, value] : entry.headers)
        if (name.compare("Content-Encoding", Qt::CaseInsensitive) == 0 && !value.trimmed().isEmpty())
            codings << value.trimmed();
    return codings.join(", ");
}

bool CacheBodyIsStoredFile(const CacheEntry& entry) {
    const QByteArray coding = CacheBodyCoding(entry).toLower();
    // The whole joined text is compared, so a chain such as "gzip, gzip" does not qualify and goes
    // to the decoder.
    if (coding != "gzip" && coding != "x-gzip") return false;
    const QString extension = SplitPathParts(CacheBodyFileName(entry)).extension.toLower();
    return extension == QLatin1String("gz") || extension == QLatin1String("tgz");
}

CacheBodyOutcome ExtractCacheBody(const CacheEntry& entry, const QString& target) {
    // The entry is read again: the engine may have replaced it since it was listed.
    const std::optional<CacheEntry> now = ReadCacheEntry(entry.entryFile);
    // The offset and size from the listing are used for the copy below, so any difference from the
    // file as it is now ends the copy before bytes are taken from the wrong place.
    if (!now || now->address != entry.address || now->bodyOffset != entry.bodyOffset ||
        now->bodySize != entry.bodySize)
        return CacheBodyOutcome::Unreadable;
    // An empty body is empty in every coding.
    const bool asStored = now->bodySize == 0 || CacheBodyIsStoredFile(*now);
    BodyDecoder decoder(asStored ? QByteArray() : CacheBodyCoding(*now));
    if (!decoder.IsSupported()) return CacheBodyOutcome::UnknownCoding;
    QFile source(entry.entryFile);
    if (!source.open(QIODevice::ReadOnly) || !source.seek(entry.bodyOffset))
        return CacheBodyOutcome::Unreadable;
    QFile part;
    if (!safefile::CreateTemporaryBeside(part, target)) return CacheBodyOutcome::Unreadable;
    bool written = true;
    bool corrupt = false;
    // The sink records a short write in written, which also ends the reading loop; returning it
    // tells the decoder whether the piece was taken.
    const BodyDecoder::Sink write = [&](QByteArrayView piece) {
        written = part.write(piece.data(), piece.size()) == piece.size();
        return written;
    };
    // The body is read in chunks of at most 1 MiB, so memory for the stored bytes does not grow
    // with the body. Counting down from bodySize stops the reading before the end record.
    for (qint64 left = entry.bodySize; written && !corrupt && left > 0;) {
        const QByteArray chunk = source.read(qMin<qint64>(left, 1 << 20));
        // Running out of bytes while some are still due is a read failure, reported as Unreadable
        // rather than Corrupt.
        if (chunk.isEmpty()) {
            written = false;
            break;
        }
        left -= chunk.size();
        corrupt = decoder.Feed(chunk, write) == BodyDecoder::Result::Corrupt;
    }
    // Completeness is asked for only when reading and writing went well; otherwise a full disk
    // would leave the decoder unfinished and be reported as corrupt data.
    corrupt = corrupt || (written && !decoder.IsComplete());
    written = written && !corrupt && part.flush();
    part.close();
    // The error is looked at after close(), so that a failure while closing also keeps the old
    // target in place.
    if (written && part.error() == QFileDevice::NoError && safefile::Replace(part.fileName(), target))
        return CacheBodyOutcome::Written;
    safefile::Remove(part.fileName());
    return corrupt ? CacheBodyOutcome::Corrupt : CacheBodyOutcome::Unreadable;
}

QString UndecodedCacheBodiesMessage(const QList<UndecodedCacheBody>& bodies) {
    if (bodies.isEmpty()) return QString();
    constexpr int kShownLines = 10;
    QStringList lines{QStringLiteral("以下缓存文件无法解压，未复制：")};
    for (int i = 0; i < bodies.size() && i < kShownLines; ++i) {
        const UndecodedCacheBody& body = bodies[i];
        const QString coding = QString::fromLatin1(body.coding);
        // Both values go into one arg() call, which replaces the markers in a single pass; with
        // chained calls, a "%2" inside a percent-encoded address would be taken for a marker.
        lines << (body.outcome == CacheBodyOutcome::Corrupt
                      ? QStringLiteral("%1（%2 压缩数据不完整或已损坏）").arg(body.address, coding)
                      : QStringLiteral("%1（压缩格式 %2 无法解压）").arg(body.address, coding));
    }
    // With 12 bodies the message has the heading, ten lines and this one with the number 2.
    if (bodies.size() > kShownLines) lines << QStringLiteral("……另有 %1 个").arg(bodies.size() - kShownLines);
    return lines.join(QLatin1Char('\n'));
}

QString CacheBodySizeToolTip(const CacheEntry& entry) {
    const BodyDecoder decoder(CacheBodyCoding(entry));
    // A body copied as stored gets no tip, since its listed size is also the size of the copy.
    if (decoder.IsIdentity() || CacheBodyIsStoredFile(entry)) return QString();
    return decoder.IsSupported()
               ? QStringLiteral("%1 压缩后的大小，复制时解压").arg(decoder.CodingName())
               : QStringLiteral("%1 压缩后的大小，本程序无法解压，不能复制").arg(decoder.CodingName());
}

QString TypeFromAddress(const QString& text) {
    QString name = text;
    const QLatin1String scheme("://");
    const int first = int(name.indexOf(scheme));
    if (first >= 0) {
        const int second = int(name.indexOf(scheme, first + scheme.size()));
        name = second >= 0 ? name.mid(first + scheme.size(), second - first - scheme.size())
                           : name.mid(first + scheme.size());
    }
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    static const QString cuts = QStringLiteral("#\b\t\n\r:*<>|\"'=?");
    // Cutting at the first occurrence of each mark in turn leaves the text before the earliest of
    // them, whatever order the marks are tried in.
    for (const QChar mark : cuts) {
        const int at = int(name.indexOf(mark));
        if (at >= 0) name.truncate(at);
    }
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot < 0) return QString();
    const QString type = name.mid(dot + 1).trimmed();
    return type.size() < 7 ? type : QString();
}
