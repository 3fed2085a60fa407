/*
 * Turns free text and native paths into names and folders the file system accepts, and takes paths
 * apart again. SanitizeFileName is the centre: CreateFolderPath runs each folder level through it,
 * and CleanFileName adds a fallback for names that come out blank. The length limits share one
 * cutter, TruncateByCost, which is handed a different price per character for ANSI bytes, UTF-8
 * bytes or the file system's own unit. The splitting functions work on the text alone, while the
 * folder functions also query the disk.
 */
#include "app/filehelpers.h"

#include <QDir>
#include <QFileInfo>

#include "platform/ansicodec.h"
#include "platform/prompt.h"

namespace {

const QString kForbiddenNameChars = QStringLiteral("\\/:*?\"<>|");

// Control characters (C0, DEL and C1) and the bidirectional formatting
// characters: the marks (ALM, LRM, RLM), embeddings and overrides, isolates.
bool IsControlOrBidiFormatting(char16_t u) {
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return true;
    if (u == 0x061C || u == 0x200E || u == 0x200F) return true;
    if (u >= 0x202A && u <= 0x202E) return true;
    return u >= 0x2066 && u <= 0x2069;
}

// Room the file system must keep after a cleaned name: a numbering suffix such
// as "[0001]" and a dot with a five-letter extension.
constexpr int kFileSystemNameBytes = 255;
constexpr int kSuffixAndExtensionBytes = 6 + 6;

QString RootPath() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    return QStringLiteral("/");
#endif
}

}  // namespace

QString PathSeparator() {
    return QString(QDir::separator());
}

QString WithTrailingSeparator(const QString& path) {
    return path.endsWith(QDir::separator()) ? path : path + QDir::separator();
}

bool FileExists(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // QFileInfo follows links, so a link whose target is gone counts as no file here.
    return info.exists() && !info.isDir();
}

bool FolderExists(const QString& path) {
    if (path.isEmpty()) return false;
    return QFileInfo(path).isDir();
}

QString CreateFolderPath(const QString& path) {
    const QChar sep = QDir::separator();
    const QStringList parts = path.split(sep);
    QString built;
    int firstLevel = 1;
#ifdef Q_OS_WIN
    // "\\server\share\a" splits into "", "", "server", "share", "a": the server is part 2 and
    // cannot be created, so the walk starts at part 3.
    if (path.startsWith(QStringLiteral("\\\\"))) {
        const QString server = parts.value(2);
        if (server.isEmpty()) {
            ShowError(QStringLiteral("文件夹名称有误！不能创建文件夹！"));
            return {};
        }
        built = QStringLiteral("\\\\") + server;
        firstLevel = 3;
    } else {
        // The drive ("C:") is taken uncleaned, because SanitizeFileName would strip its colon.
        built = parts.value(0);
    }
#else
    // On Linux an absolute path starts at "/" (an empty first part). A relative
    // path has no base to stand on, so its first part is a level like the rest.
    if (!parts.value(0).isEmpty()) firstLevel = 0;
#endif
    for (int i = firstLevel; i < parts.size(); ++i) {
        // A trailing or doubled separator gives an empty part and ends the walk, so "/a//b" yields
        // "/a".
        if (parts[i].isEmpty()) break;
        const QString level = SanitizeFileName(parts[i]);
        // A level of "." or ".." also lands here, since cleaning strips its dots.
        if (level.isEmpty()) {
            ShowError(QStringLiteral("文件夹名称有误！不能创建文件夹！"));
            break;
        }
        built += (i == 0 ? QString() : QString(sep)) + level;
        // The result of mkdir is not looked at: it makes one level only, so after a failure the
        // deeper ones fail too and the check after the loop returns "".
        if (!FolderExists(built)) QDir().mkdir(built);
    }
    if (!built.isEmpty() && FolderExists(built)) return built;
    return {};
}

namespace {

// The text cut where the summed cost of its characters would pass maxBytes;
// surrogate pairs are one character.
template <typename CostOf>
QString TruncateByCost(const QString& text, int maxBytes, CostOf costOf) {
    int used = 0;
    int end = 0;
    while (end < text.size()) {
        const bool pair =
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(text[end], text[end + 1]) : text[end].unicode();
        const int cost = costOf(codePoint);
        // Stops at the first character that does not fit, even if a cheaper one follows, so the
        // result is always a prefix of the text.
        if (used + cost > maxBytes) break;
        used += cost;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

int Utf8Length(char32_t codePoint) {
    if (codePoint < 0x80) return 1;
    if (codePoint < 0x800) return 2;
    if (codePoint < 0x10000) return 3;
    return 4;
}

}  // namespace

QString TruncateAnsiBytes(const QString& text, int maxBytes) {
    return TruncateByCost(text, maxBytes, ansi::EncodedLength);
}

QString TruncateUtf8Bytes(const QString& text, int maxBytes) {
    return TruncateByCost(text, maxBytes, Utf8Length);
}

QString SanitizeFileName(const QString& text) {
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        if (kForbiddenNameChars.contains(c) || IsControlOrBidiFormatting(c.unicode())) continue;
        name.append(c);
    }
    while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    while (name.endsWith(QLatin1Char('.'))) name.chop(1);
    name = TruncateAnsiBytes(name, 200);
#ifndef Q_OS_WIN
    // The ANSI limit does not imply this one: 100 Chinese characters at two ANSI bytes each pass
    // it, yet need 300 bytes in UTF-8, and are cut here to 81 (243 bytes).
    name = TruncateUtf8Bytes(name, kFileSystemNameBytes - kSuffixAndExtensionBytes);
#endif
    return name;
}

QString FallbackFileName() {
    return QStringLiteral("未命名");
}

QString CleanFileName(const QString& text) {
    const QString name = SanitizeFileName(text);
    return name.trimmed().isEmpty() ? FallbackFileName() : name;
}

namespace {

#ifdef Q_OS_WIN
int NameCost(char32_t codePoint) {
    // Windows counts UTF-16 units, and a character above U+FFFF takes two.
    return codePoint > 0xFFFF ? 2 : 1;
}
#else
int NameCost(char32_t codePoint) {
    return Utf8Length(codePoint);
}
#endif

int NameLength(const QString& text) {
    int length = 0;
    for (const char32_t codePoint : text.toUcs4()) length += NameCost(codePoint);
    return length;
}

}  // namespace

bool FitsFileSystem(const QString& fileName) {
    return NameLength(fileName) <= kFileSystemNameBytes;
}

QString FitFileNameStem(const QString& stem, const QString& suffix, const QString& extension) {
    // With "[0001]" and "pdf" this is 6 + 1 + 3 = 10, leaving 245 for the stem. Only the stem is
    // returned; the caller appends the rest.
    const int fixed = NameLength(suffix) + (extension.isEmpty() ? 0 : 1 + NameLength(extension));
    return TruncateByCost(stem, qMax(0, kFileSystemNameBytes - fixed), NameCost);
}

PathParts SplitPathParts(const QString& path) {
    PathParts parts;
    const QString trimmed = path.trimmed();
    const int lastSep = trimmed.lastIndexOf(QDir::separator());
    QString name = trimmed;
    if (lastSep >= 0) {
        parts.folder = trimmed.left(lastSep + 1);
        name = trimmed.mid(lastSep + 1);
    }
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // More than six characters after the last dot are no extension: "report.20210312" stays whole.
    if (dot >= 0 && name.size() - dot - 1 <= 6) {
        parts.baseName = name.left(dot);
        parts.extension = name.mid(dot + 1);
    } else {
        parts.baseName = name;
    }
    parts.baseName = parts.baseName.trimmed();
    parts.extension = parts.extension.trimmed();
    // A name such as ".pdf" would have no base, so the whole of it becomes the base name.
    if (parts.baseName.isEmpty()) {
        parts.baseName = name;
        parts.extension.clear();
    }
    return parts;
}

bool IsNumericText(const QString& text) {
    bool ok = false;
    // Accepts signs, fractions and exponents, and also "inf" and "nan"; a caller that needs a
    // finite value must check for itself.
    text.trimmed().toDouble(&ok);
    return ok;
}

NumberSuffix SplitNumberSuffix(const QString& baseName) {
    const int open = baseName.lastIndexOf(QLatin1Char('['));
    const int close = baseName.lastIndexOf(QLatin1Char(']'));
    // "paper[0003]" gives "paper" and "0003", while "[12]" stays whole for want of a stem. For
    // empty text both sides of the first test are -1, and open >= 0 rejects it.
    if (close == baseName.size() - 1 && open >= 0 && open < close) {
        const QString number = baseName.mid(open + 1, close - open - 1).trimmed();
        const QString stem = baseName.left(open);
        if (IsNumericText(number) && !stem.isEmpty()) return {stem, number};
    }
    return {baseName, QString()};
}

QString BrowseStartFolder(const QString& startPath) {
    QString folder = startPath;
    if (folder.trimmed().isEmpty()) return RootPath();
    // The last character is left out of the search so that a trailing separator is not taken for
    // the parent's: "/home/user/" and "/home/user" both give "/home/".
    const int lastSep = folder.left(folder.size() - 1).lastIndexOf(QDir::separator());
    if (lastSep >= 0) folder = folder.left(lastSep + 1);
    if (!FolderExists(folder)) return RootPath();
    return folder;
}
