/*
 * Lists and removes files and folders without being led elsewhere by symbolic links. Paths to be
 * removed or checked are first split into their parts below a root, and a path that is not
 * strictly inside it is refused. On Unix a removal then opens the folders one level at a time and
 * acts on the last name relative to the open parent, so the path is not resolved again from the
 * top. Elsewhere the work goes through Qt's path-based calls. Failures come back as false or an
 * empty list, without a reason.
 */
#include "platform/folderwalk.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The parts of path below root ("a/b/c" for root/a/b/c); nullopt when path
// does not lie inside root, names root itself or steps back with "..".
std::optional<QStringList> PartsBelow(const QString& root, const QString& path) {
    const QString cleanRoot = QDir::cleanPath(QDir::fromNativeSeparators(root));
    // The path is not cleaned as the root is, since cleaning would fold ".." away before the check
    // below could refuse it.
    const QString given = QDir::fromNativeSeparators(path);
    // The closing slash keeps root /a/b from matching /a/bc; a root of "/" already has it, and a
    // second one would match nothing.
    const QString prefix = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
    if (cleanRoot.isEmpty() || !given.startsWith(prefix)) return std::nullopt;
    QStringList parts = given.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return std::nullopt;
    for (const QString& part : parts)
        if (part == QLatin1String(".") || part == QLatin1String("..")) return std::nullopt;
    return parts;
}

#ifdef Q_OS_UNIX
// Sole owner of a file descriptor, closed on destruction; a negative value means none is held.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept {
        // The old descriptor moves into the other object and is closed when that one is destroyed.
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The folder holding the last of parts, opened from root one level at a time
// without following links; -1 on any failure.
Fd OpenParentBelow(const QString& root, const QStringList& parts) {
    // Only the root may itself be a link; O_NOFOLLOW applies to the levels below it.
    Fd folder(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Stops before the last part: for a/b/c it opens a, then b. With a single part the root itself
    // is the parent.
    for (int i = 0; folder.get() >= 0 && i + 1 < parts.size(); ++i) {
        folder = Fd(::openat(folder.get(), QFile::encodeName(parts[i]).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

bool RemoveBelow(const QString& root, const QString& path, bool folder) {
    const std::optional<QStringList> parts = PartsBelow(root, path);
    if (!parts) return false;
    const Fd parent = OpenParentBelow(root, *parts);
    if (parent.get() < 0) return false;
    const QByteArray name = QFile::encodeName(parts->last());
    struct stat info {};
    // A link is examined itself, not its target, so it never counts as a folder, and removing it
    // as a file leaves the target alone.
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (folder != S_ISDIR(info.st_mode)) return false;
    // With AT_REMOVEDIR the call fails on a folder that still has entries, so nothing is removed
    // recursively.
    return ::unlinkat(parent.get(), name.constData(), folder ? AT_REMOVEDIR : 0) == 0;
}
#endif

}  // namespace

QList<FolderEntry> FolderEntriesNoFollow(const QString& folder) {
    QList<FolderEntry> entries;
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return entries;
    // On success the stream owns the descriptor and closedir releases it; only after a failure
    // must it be closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Links, pipes, sockets and devices are left out.
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
        entries.append({prefix + QFile::decodeName(name), S_ISDIR(info.st_mode),
                        S_ISREG(info.st_mode) ? qint64(info.st_size) : 0});
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
#else
    const QFileInfo self(folder);
    if (self.isSymLink() || !self.isDir()) return entries;
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos) {
        if (info.isSymLink() || (!info.isDir() && !info.isFile())) continue;
        entries.append(
            {QDir::toNativeSeparators(info.filePath()), info.isDir(), info.isFile() ? info.size() : 0});
    }
#endif
    return entries;
}

bool IsPlainFolderBelow(const QString& base, const QString& path) {
    const std::optional<QStringList> parts = PartsBelow(base, path);
    if (!parts) return false;
    QString walked = QDir::cleanPath(QDir::fromNativeSeparators(base));
    for (const QString& part : *parts) {
        walked += QLatin1Char('/') + part;
        // Each level is checked, not just the last: for a/b below the base, first a, then a/b. The
        // base itself is not examined.
        const QFileInfo info(walked);
        if (info.isSymLink() || !info.isDir()) return false;
    }
    return true;
}

bool RemoveFileBelow(const QString& root, const QString& path) {
#ifdef Q_OS_UNIX
    return RemoveBelow(root, path, false);
#else
    if (!PartsBelow(root, path) || QFileInfo(path).isSymLink()) return false;
    return QFile::remove(path);
#endif
}

bool RemoveEmptyFolderBelow(const QString& root, const QString& path) {
#ifdef Q_OS_UNIX
    return RemoveBelow(root, path, true);
#else
    if (!PartsBelow(root, path) || QFileInfo(path).isSymLink()) return false;
    return QDir().rmdir(path);
#endif
}
