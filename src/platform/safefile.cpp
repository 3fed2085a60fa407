#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#endif

namespace safefile {

namespace {

std::filesystem::path NativePath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString RandomSuffix() {
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// A hidden name of the program's own, short whatever the file it stands in
// for is called: ".quillmere-<16 hex digits>.<kind>".
QString HiddenName(QLatin1String kind) {
    return QStringLiteral(".quillmere-") + RandomSuffix() + QLatin1Char('.') + kind;
}

constexpr int kNameAttempts = 8;

// The largest piece handed to one write: one huge write makes some kernels
// build the file's cache from large blocks, which costs more than the copy.
constexpr qint64 kWritePiece = 64 * 1024;

std::error_code Rename(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(NativePath(from), NativePath(to), error);
    return error;
}

std::error_code ReplaceEntry(const QString& from, const QString& target) {
    const QFileInfo existing(target);
    if (existing.isDir() && !existing.isSymLink()) return std::make_error_code(std::errc::is_a_directory);
    // rename() replaces the entry at the target atomically, a link included.
    return Rename(from, target);
}

}  // namespace

bool EntryExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool CreateNew(QFile& file, const QString& path) {
    if (file.isOpen()) file.close();
    file.setFileName(path);
    // NewOnly fails on any existing entry, a dangling link included, so the
    // file is created here and now and never opened through a link.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool CreateTemporaryBeside(QFile& file, const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (CreateNew(file, folder + QLatin1Char('/') + HiddenName(QLatin1String("part")))) return true;
        if (!QFileInfo(folder).isDir()) return false;
    }
    return false;
}

bool Move(const QString& from, const QString& to) {
    return !Rename(from, to);
}

bool Remove(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) return false;
    std::error_code error;
    return std::filesystem::remove(NativePath(path), error) && !error;
}

QString MoveAside(const QString& target) {
    const QFileInfo info(target);
    if (info.isDir() && !info.isSymLink()) return QString();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Not derived from the file's own name, which may leave no room.
        const QString aside = info.dir().filePath(HiddenName(QLatin1String("old")));
        if (EntryExists(aside)) continue;
        return Move(target, aside) ? aside : QString();
    }
    return QString();
}

bool Replace(const QString& from, const QString& target) {
    return !ReplaceEntry(from, target);
}

bool WriteWhole(const QString& path, const QByteArray& bytes,
                std::optional<QFileDevice::Permissions> permissions, QString* failure) {
    const auto fail = [failure](const QString& description) {
        if (failure) *failure = description;
        return false;
    };
    if (path.isEmpty())
        return fail(QString::fromStdString(std::make_error_code(std::errc::invalid_argument).message()));
    QFile part;
    if (!CreateTemporaryBeside(part, path)) return fail(part.errorString());
    bool written = !permissions || part.setPermissions(*permissions);
    for (qsizetype offset = 0; written && offset < bytes.size(); offset += kWritePiece) {
        const qint64 piece = qMin<qint64>(kWritePiece, bytes.size() - offset);
        written = part.write(bytes.constData() + offset, piece) == piece;
    }
    written = written && part.flush();
    part.close();
    written = written && part.error() == QFileDevice::NoError;
    if (!written) {
        const QString description = part.errorString();
        Remove(part.fileName());
        return fail(description);
    }
    const std::error_code replaced = ReplaceEntry(part.fileName(), path);
    if (!replaced) return true;
    Remove(part.fileName());
    return fail(QString::fromStdString(replaced.message()));
}

// --- a folder opened once ------------------------------------------------------

namespace {

// One file name, never a way out of the folder.
bool IsSingleName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0))) return false;
#ifdef Q_OS_WIN
    if (name.contains(QLatin1Char('\\'))) return false;
#endif
    return true;
}

// The path without trailing separators (a root, "/" or "D:/", stays whole):
// with one, the system would follow a link at the last step after all.
QString WithoutTrailingSeparators(const QString& path) {
    QString trimmed = QDir::fromNativeSeparators(path);
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')) && !trimmed.endsWith(QLatin1String(":/")))
        trimmed.chop(1);
    return QDir::toNativeSeparators(trimmed);
}

}  // namespace

#ifdef Q_OS_UNIX

struct OpenedFolder::Handle {
    explicit Handle(int descriptor) : fd(descriptor) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const int fd;
};

namespace {

QByteArray Encoded(const QString& name) {
    return QFile::encodeName(name);
}

// The entry under the name itself, a link not followed; false when there is none.
bool StatAt(int fd, const QString& name, struct stat* info) {
    return ::fstatat(fd, Encoded(name).constData(), info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

OpenedFolder OpenedFolder::Open(const QString& path) {
    OpenedFolder folder;
    if (path.isEmpty()) return folder;
    const QString trimmed = WithoutTrailingSeparators(path);
    const int fd = ::open(Encoded(trimmed).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return folder;
    folder.m_handle = std::make_shared<const Handle>(fd);
    folder.m_path = trimmed;
    return folder;
}

bool OpenedFolder::StillAtPath() const {
    if (!m_handle) return false;
    struct stat opened {};
    struct stat atPath {};
    if (::fstat(m_handle->fd, &opened) != 0) return false;
    if (::lstat(Encoded(m_path).constData(), &atPath) != 0) return false;
    return S_ISDIR(atPath.st_mode) && atPath.st_dev == opened.st_dev && atPath.st_ino == opened.st_ino;
}

bool OpenedFolder::EntryExists(const QString& name) const {
    struct stat info {};
    return m_handle && IsSingleName(name) && StatAt(m_handle->fd, name, &info);
}

qint64 OpenedFolder::FileSize(const QString& name) const {
    struct stat info {};
    if (!m_handle || !IsSingleName(name) || !StatAt(m_handle->fd, name, &info)) return -1;
    return S_ISREG(info.st_mode) ? qint64(info.st_size) : -1;
}

bool OpenedFolder::CreateNew(QFile& file, const QString& name) const {
    if (file.isOpen()) file.close();
    if (!m_handle || !IsSingleName(name)) return false;
    // O_EXCL with O_NOFOLLOW fails on any entry at the name, a dangling link
    // included: the file is made here and now, never opened through a link.
    const int fd = ::openat(m_handle->fd, Encoded(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) return true;
    ::unlinkat(m_handle->fd, Encoded(name).constData(), 0);
    ::close(fd);
    return false;
}

bool OpenedFolder::OpenExisting(QFile& file, const QString& name, QIODevice::OpenMode mode) const {
    if (file.isOpen()) file.close();
    if (!m_handle || !IsSingleName(name)) return false;
    const bool append = mode.testFlag(QIODevice::WriteOnly);
    // O_NONBLOCK: a pipe planted at the name must not hold the open up; the
    // plain file it must be is not affected by it.
    const int flags = (append ? O_WRONLY | O_APPEND : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::openat(m_handle->fd, Encoded(name).constData(), flags);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::ReadOnly,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool OpenedFolder::Move(const QString& from, const QString& to) const {
    if (!m_handle || !IsSingleName(from) || !IsSingleName(to)) return false;
    struct stat entry {};
    if (!StatAt(m_handle->fd, from, &entry) || S_ISDIR(entry.st_mode)) return false;
    const bool replaces = StatAt(m_handle->fd, to, &entry);
    if (replaces && S_ISDIR(entry.st_mode)) return false;
    const QByteArray fromName = Encoded(from);
    const QByteArray toName = Encoded(to);
#if defined(Q_OS_LINUX) && defined(RENAME_EXCHANGE)
    // Renaming over an existing file makes ext4 (and btrfs) start writing
    // the whole renamed file out inside the call: for a large download that
    // held the user-interface thread for tens of milliseconds and cost as
    // much processor time as writing the file had. Exchanging the two names
    // puts the file in place in the same one step without that; what stood
    // at the target is then under the old name and goes. Where the file
    // system cannot exchange names, the plain rename does it.
    if (replaces && fromName != toName &&
        ::renameat2(m_handle->fd, fromName.constData(), m_handle->fd, toName.constData(), RENAME_EXCHANGE) ==
            0) {
        ::unlinkat(m_handle->fd, fromName.constData(), 0);
        return true;
    }
#endif
    return ::renameat(m_handle->fd, fromName.constData(), m_handle->fd, toName.constData()) == 0;
}

bool OpenedFolder::Remove(const QString& name) const {
    struct stat info {};
    if (!m_handle || !IsSingleName(name) || !StatAt(m_handle->fd, name, &info)) return false;
    if (S_ISDIR(info.st_mode)) return false;
    return ::unlinkat(m_handle->fd, Encoded(name).constData(), 0) == 0;
}

#else

// Windows: by path for now (see the header for the identity check that
// belongs before each step).
struct OpenedFolder::Handle {};

OpenedFolder OpenedFolder::Open(const QString& path) {
    OpenedFolder folder;
    const QString trimmed = WithoutTrailingSeparators(path);
    const QFileInfo info(trimmed);
    if (trimmed.isEmpty() || !info.isDir() || info.isSymLink()) return folder;
    folder.m_handle = std::make_shared<const Handle>();
    folder.m_path = trimmed;
    return folder;
}

bool OpenedFolder::StillAtPath() const {
    const QFileInfo info(m_path);
    return m_handle && info.isDir() && !info.isSymLink();
}

bool OpenedFolder::EntryExists(const QString& name) const {
    return m_handle && IsSingleName(name) && safefile::EntryExists(PathOf(name));
}

qint64 OpenedFolder::FileSize(const QString& name) const {
    if (!m_handle || !IsSingleName(name)) return -1;
    const QFileInfo info(PathOf(name));
    return info.isFile() && !info.isSymLink() ? info.size() : -1;
}

bool OpenedFolder::CreateNew(QFile& file, const QString& name) const {
    if (file.isOpen()) file.close();
    return m_handle && IsSingleName(name) && StillAtPath() && safefile::CreateNew(file, PathOf(name));
}

bool OpenedFolder::OpenExisting(QFile& file, const QString& name, QIODevice::OpenMode mode) const {
    if (file.isOpen()) file.close();
    if (!m_handle || !IsSingleName(name) || !StillAtPath()) return false;
    const QFileInfo info(PathOf(name));
    if (info.isSymLink() || !info.isFile()) return false;
    file.setFileName(PathOf(name));
    const bool append = mode.testFlag(QIODevice::WriteOnly);
    return file.open(append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::ReadOnly);
}

bool OpenedFolder::Move(const QString& from, const QString& to) const {
    if (!m_handle || !IsSingleName(from) || !IsSingleName(to) || !StillAtPath()) return false;
    const QFileInfo entry(PathOf(from));
    if (entry.isDir() && !entry.isSymLink()) return false;
    return safefile::Replace(PathOf(from), PathOf(to));
}

bool OpenedFolder::Remove(const QString& name) const {
    return m_handle && IsSingleName(name) && StillAtPath() && safefile::Remove(PathOf(name));
}

#endif

QString OpenedFolder::PathOf(const QString& name) const {
    return m_path.endsWith(QDir::separator()) ? m_path + name : m_path + QDir::separator() + name;
}

bool OpenedFolder::CreateTemporary(QFile& file, QString* name) const {
    for (int attempt = 0; attempt < kNameAttempts && m_handle; ++attempt) {
        const QString candidate = HiddenName(QLatin1String("part"));
        if (CreateNew(file, candidate)) {
            if (name) *name = candidate;
            return true;
        }
    }
    return false;
}

QString OpenedFolder::MoveAside(const QString& name) const {
    if (!EntryExists(name)) return QString();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString aside = HiddenName(QLatin1String("old"));
        if (EntryExists(aside)) continue;
        return Move(name, aside) ? aside : QString();
    }
    return QString();
}

}  // namespace safefile
