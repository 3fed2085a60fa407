/*
 * Builds bodies and folder states for the transfer tests and reports what a folder holds. The
 * three coders share one zlib routine and differ in the window bits they pass. Listing() turns a
 * folder into a sorted map that a test compares whole, and Describe() prints such a map for a
 * failure message. LockFolder() records each folder it locks in a static list, which UnlockAll()
 * walks and empties, so a locked folder stays unwritable until that call.
 */
#include "support/transfersupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/testhome.h"

namespace transfertest {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

namespace {

QStringList& Locked() {
    static QStringList folders;
    return folders;
}

// The flags are read first and written back with one bit changed, so the folder keeps its other
// attributes. Setting the bit fails on file systems that lack it, which the result reports.
bool SetImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

QByteArray PdfBody(qint64 size) {
    QByteArray body("%PDF-1.4\n");
    body.reserve(size);
    while (body.size() < size) body.append(char('a' + body.size() % 26));
    // Cuts the header for sizes below its 9 bytes, so the length is still exact.
    body.truncate(size);
    // A PDF ends with its end-of-file marker, when there is room for one.
    const QByteArray end("\n%%EOF\n");
    // The marker overwrites the last 7 bytes rather than being added. It needs a size of at least
    // 14; a body of 100 bytes gets it at offset 93.
    if (size >= 2 * end.size()) body.replace(int(size - end.size()), int(end.size()), end);
    return body;
}

namespace {

// zlib picks the wrapping from windowBits: 15 gives the zlib header, 16 more gives gzip, and a
// negative value gives no wrapping.
QByteArray Deflated(const QByteArray& bytes, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // One call gets the whole input and a buffer sized by deflateBound(), so it can finish the
    // stream. Any other outcome gives an empty array, not a partial stream.
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.truncate(int(stream.total_out));
    deflateEnd(&stream);
    return done ? out : QByteArray();
}

}  // namespace

QByteArray Gzip(const QByteArray& bytes) {
    return Deflated(bytes, 15 + 16);
}

QByteArray ZlibDeflate(const QByteArray& bytes) {
    return Deflated(bytes, 15);
}

QByteArray RawDeflate(const QByteArray& bytes) {
    return Deflated(bytes, -15);
}

QByteArray HtmlPage() {
    return "<html><head><title>Sign in</title></head><body>Please sign in first.</body></html>";
}

QMap<QString, QByteArray> Listing(const QString& folder) {
    QMap<QString, QByteArray> entries;
    const QDir dir(folder);
    // The System filter also brings in links whose target does not exist.
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos) {
        // Links are tested first, because isDir() follows a link and would report one to a folder
        // as "<dir>".
        if (info.isSymLink()) {
            entries.insert(info.fileName(), LinkEntry(info.symLinkTarget()));
        } else if (info.isDir()) {
            entries.insert(info.fileName(), "<dir>");
        } else {
            QFile file(info.filePath());
            entries.insert(info.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
        }
    }
    return entries;
}

QByteArray LinkEntry(const QString& target) {
    return "-> " + QFile::encodeName(target);
}

QString Describe(const QMap<QString, QByteArray>& listing) {
    QStringList lines;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
        const QByteArray& content = it.value();
        // Content of 40 bytes is still shown as text; 41 bytes gives "41 bytes".
        const QString shown =
            content.size() > 40 ? QStringLiteral("%1 bytes").arg(content.size()) : QString::fromUtf8(content);
        lines << it.key() + QStringLiteral(": ") + shown;
    }
    return QStringLiteral("{") + lines.join(QStringLiteral("; ")) + QStringLiteral("}");
}

bool LockFolder(const QString& folder) {
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    // The permissions are set before this, since an immutable folder refuses a change of mode.
    if (::geteuid() == 0 && !SetImmutable(folder, true)) return false;
    Locked() << folder;
    return true;
}

void UnlockAll() {
    for (const QString& folder : Locked()) {
        // The attribute has to go first, or the permission change after it would be refused.
        if (::geteuid() == 0) SetImmutable(folder, false);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Locked().clear();
}

QString RenameFolderAway(const QString& folder, const QString& parent) {
    const QString moved = parent + QStringLiteral("/renamed");
    return QDir().rename(folder, moved) ? moved : QString();
}

QString SwapFolderForALink(const QString& folder, const QString& parent, const QString& plantedName) {
    const QString moved = RenameFolderAway(folder, parent);
    const QString elsewhere = testhome::MakeFolder(QStringLiteral("elsewhere"));
    const bool planted = WriteFile(elsewhere + QLatin1Char('/') + plantedName, "NOT YOURS");
    // The link is made only once the folder has moved and the planted file is written, because its
    // name must be free by then.
    return !moved.isEmpty() && planted && QFile::link(elsewhere, folder) ? moved : QString();
}

}  // namespace transfertest
