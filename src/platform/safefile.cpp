#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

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
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (CreateNew(file,
                      folder + QStringLiteral("/.quillmere-") + RandomSuffix() + QStringLiteral(".part")))
            return true;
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
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString aside =
            info.dir().filePath(QStringLiteral(".%1.%2.old").arg(info.fileName(), RandomSuffix()));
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

}  // namespace safefile
