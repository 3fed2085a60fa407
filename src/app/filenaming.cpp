#include "app/filenaming.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cmath>
#include <functional>
#include <limits>

#include "app/filehelpers.h"
#include "platform/safefile.h"

namespace {

constexpr int kMaxExtensionLetters = 5;
constexpr int kMaxUniqueBaseLength = 100;

// Whether anything at all sits at the path: a file of any attribute, a folder,
// or a link (even a dangling one). A new file cannot be put where any of these is.
bool EntryExists(const QString& path) {
    return !path.isEmpty() && safefile::EntryExists(path);
}

bool IsLatinLetter(QChar c) {
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The leading run of Latin letters; a run longer than five letters is no
// extension at all.
QString LeadingLetters(const QString& text) {
    int end = 0;
    while (end < text.size() && IsLatinLetter(text[end])) ++end;
    if (end > kMaxExtensionLetters) return {};
    return text.left(end);
}

// Zero-padded to at least `digits` digits, the sign in front ("-005").
QString FormatCounter(qint64 value, int digits) {
    const QString magnitude = QStringLiteral("%1").arg(
        value < 0 ? -static_cast<quint64>(value) : static_cast<quint64>(value), digits, 10, QLatin1Char('0'));
    return value < 0 ? QStringLiteral("-") + magnitude : magnitude;
}

// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfToEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5) return lower + 1;
    if (fraction < 0.5) return lower;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

// A bracketed text as the starting counter of a numbered name. It must read as
// a number (IsNumericText: signed decimals, with a fraction or an exponent);
// the value is rounded halves to even and must then fit a 32-bit signed
// integer. Hexadecimal, currency and grouped forms are not numbers, and
// infinities, NaN and values out of range are not counters: such a bracket
// stays part of the name, so a long number such as an identifier is kept
// whole instead of being wrapped or clamped into a different one.
bool ParseStartCounter(const QString& text, qint64* counter) {
    if (!IsNumericText(text)) return false;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return false;
    const double rounded = RoundHalfToEven(value);
    if (rounded < double(std::numeric_limits<qint32>::min()) ||
        rounded > double(std::numeric_limits<qint32>::max()))
        return false;
    *counter = static_cast<qint64>(rounded);
    return true;
}

QString WithExtension(const QString& base, const QString& extension) {
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

struct MimeRow {
    const char* main;
    std::initializer_list<const char*> subtypes;
    const char* extension;  // nullptr: the subtype itself
};

// The first row of the main type whose subtype matches gives the extension.
const MimeRow kMimeRows[] = {
    {"application", {"octet-stream"}, ""},
    {"application", {"x-shockwave-flash"}, "swf"},
    {"application", {"x-javascript"}, "js"},
    {"application", {"vnd.rn-realmedia"}, "rm"},
    {"application", {"vnd.ms-wpl"}, "wpl"},
    {"application", {"kdh", "caj", "pdf", "caa", "nh"}, nullptr},
    {"application", {"vnd.ms-works"}, "wps"},
    {"application", {"ppt", "vnd.ms-powerpoint"}, "ppt"},
    {"application", {"doc", "msword"}, "doc"},
    {"application", {"docx", "vnd.openxmlformats-officedocument.wordprocessingml.document"}, "docx"},
    {"application", {"rtf"}, "rtf"},
    {"application", {"xls", "vnd.ms-excel", "x-excel"}, "xls"},
    {"application", {"xlsx", "vnd.openxmlformats-officedocument.spreadsheetml.sheet"}, "xlsx"},
    {"application", {"pptx", "vnd.openxmlformats-officedocument.presentationml.presentation"}, "pptx"},
    {"application", {"pps"}, "pps"},
    {"application", {"ppsx", "vnd.openxmlformats-officedocument.presentationml.slideshow"}, "ppsx"},
    {"application", {"dll", "x-msdownload"}, "dll"},
    {"application", {"tar", "x-tar"}, "tar"},
    {"application", {"tgz", "x-compressed"}, "tgz"},
    {"application", {"zip", "x-zip-compressed"}, "zip"},
    {"application", {"z", "x-compress"}, "z"},
    {"text", {"html", "txt", "htm", "xml", "css"}, nullptr},
    {"text", {"plain"}, "txt"},
    {"image", {"jpg", "jpeg", "gif", "png", "bmp", "tif", "pjpeg", "g3fax", "ief"}, nullptr},
    {"image", {"tiff"}, "tif"},
    {"image", {"x-png"}, "png"},
    {"image", {"x-ms-bmp"}, "bmp"},
    {"image", {"x-icon"}, "ico"},
    {"video", {"mpeg"}, "mpeg"},
    {"video", {"mpeg4"}, "mp4"},
    {"video", {"x-msvideo"}, "avi"},
    {"video", {"x-ms-asf"}, "asf"},
    {"video", {"x-ms-wmv"}, "wmv"},
    {"video", {"quicktime"}, "mov"},
    {"audio", {"amr"}, "amr"},
    {"audio", {"x-ms-wma"}, "wma"},
    {"audio", {"x-wav"}, "wav"},
    {"audio", {"x-pn-realaudio"}, "ram"},
    {"audio", {"midi"}, "mid"},
    {"audio", {"x-mpegurl"}, "mpeg"},
    {"message", {"rfc822"}, "mht"},
};

const char* const kKnownMainTypes[] = {"application", "text", "image", "video", "audio", "message"};

QString TableCandidate(const QString& mainType, const QString& subtype) {
    for (const MimeRow& row : kMimeRows) {
        if (mainType != QLatin1String(row.main)) continue;
        for (const char* listed : row.subtypes) {
            if (subtype == QLatin1String(listed))
                return row.extension ? QString::fromLatin1(row.extension) : subtype;
        }
    }
    for (const char* known : kKnownMainTypes) {
        if (mainType == QLatin1String(known)) {
            if (subtype.isEmpty() || subtype == QLatin1String("*")) return {};
            return subtype;
        }
    }
    return subtype;
}

}  // namespace

SameNameAction SameNameActionFromText(const QString& caption) {
    const QString trimmed = caption.trimmed();
    if (trimmed == QStringLiteral("跳过")) return SameNameAction::Skip;
    if (trimmed == QStringLiteral("覆盖")) return SameNameAction::Overwrite;
    return SameNameAction::Rename;
}

QString SameNameActionText(SameNameAction action) {
    switch (action) {
        case SameNameAction::Skip:
            return QStringLiteral("跳过");
        case SameNameAction::Overwrite:
            return QStringLiteral("覆盖");
        case SameNameAction::Rename:
            break;
    }
    return QStringLiteral("重命名");
}

namespace {

// The file name of a target under the policy, given the test for a taken name:
// the name itself, or with the policy rename and the name taken, the first
// free numbered one. Every candidate is cut to fit the file system, number,
// replaced brackets and extension included.
QString ChooseFileName(const QString& name, const QString& extension, SameNameAction policy,
                       const std::function<bool(const QString& fileName)>& taken, QString* newName) {
    QString candidateName = FitFileNameStem(name, QString(), extension);
    QString fileName = WithExtension(candidateName, extension);
    if (policy != SameNameAction::Overwrite && taken(fileName)) {
        QString stem = name;
        qint64 counter = 0;
        const int open = stem.lastIndexOf(QLatin1Char('['));
        const int close = stem.lastIndexOf(QLatin1Char(']'));
        // A name that is nothing but a number in brackets keeps it as text:
        // cut there, it would leave a file named by its extension alone, hidden.
        if (open >= 0 && close > open && !stem.left(open).trimmed().isEmpty()) {
            const QString inner = stem.mid(open + 1, close - open - 1).trimmed();
            if (ParseStartCounter(inner, &counter)) stem = stem.left(open);
        }
        stem.replace(QLatin1Char('['), QStringLiteral("『"));
        stem.replace(QLatin1Char(']'), QStringLiteral("』"));

        const auto numbered = [&](bool withNumber) {
            const QString suffix =
                withNumber ? QLatin1Char('[') + FormatCounter(counter, 3) + QLatin1Char(']') : QString();
            candidateName = FitFileNameStem(stem, suffix, extension) + suffix;
            fileName = WithExtension(candidateName, extension);
        };
        numbered(counter != 0);
        while (taken(fileName)) {
            ++counter;
            numbered(true);
        }
    }
    if (newName) *newName = candidateName;
    return fileName;
}

}  // namespace

QString ChooseSavePath(const QString& folder, const QString& name, const QString& extension,
                       SameNameAction policy, QString* newName) {
    if (newName) *newName = name;
    // No folder (its creation failed): no path, rather than one at the root of
    // the file system.
    if (folder.isEmpty()) return {};
    const QString base = WithTrailingSeparator(folder);
    return base + ChooseFileName(
                      name, extension, policy,
                      [&base](const QString& fileName) { return EntryExists(base + fileName); }, newName);
}

QString TargetFileName(const safefile::OpenedFolder& folder, const QString& name, const QString& extension,
                       SameNameAction policy, QString* newName) {
    return ChooseFileName(
        name, extension, policy, [&folder](const QString& fileName) { return folder.EntryExists(fileName); },
        newName);
}

QString MimeTypeToExtension(const QString& mediaType) {
    const QStringList parts = mediaType.split(QLatin1Char('/'));
    QString candidate;
    if (parts.size() == 2) {
        const QString mainType = parts[0].trimmed().toLower();
        QString subtype = parts[1].trimmed();
        subtype.remove(QLatin1Char(' '));
        candidate = TableCandidate(mainType, subtype.toLower());
    } else {
        candidate = parts[0].trimmed().toLower();
    }
    return LeadingLetters(candidate);
}

QString ContentDispositionOf(const QString& headerBlock) {
    static const QString kField = QStringLiteral("content-disposition:");
    const QStringList lines = headerBlock.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.left(kField.size()).toLower() == kField) return trimmed.mid(kField.size()).trimmed();
    }
    return {};
}

QString StripControlChars(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\r' || u == '\n' || u == 0 || u == '\t') continue;
        cleaned.append(c);
    }
    return cleaned.trimmed();
}

QString DispositionFileExtension(const QString& contentDisposition) {
    static const QString kParameter = QStringLiteral("filename=");
    const QString value = contentDisposition.trimmed();
    const int at = value.indexOf(kParameter, 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    QString fileName = value.mid(at + kParameter.size()).trimmed();
    const int semicolon = fileName.indexOf(QLatin1Char(';'));
    if (semicolon >= 0) fileName = fileName.left(semicolon).trimmed();
    fileName.remove(QLatin1Char('"'));
    fileName.remove(QLatin1Char('\''));
    fileName = StripControlChars(fileName);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    return LeadingLetters(fileName.mid(dot + 1).trimmed());
}

QString ExtensionFromHeaders(const QString& contentType, const QString& headerBlock) {
    static const QString kCharset = QStringLiteral("charset=");
    const QStringList parts = contentType.trimmed().split(QLatin1Char(';'));
    QString charset;
    if (parts.size() >= 2) {
        const QString parameter = parts[1].trimmed();
        if (parameter.left(kCharset.size()).toLower() == kCharset) charset = parameter.mid(kCharset.size());
    }
    QString extension = MimeTypeToExtension(parts[0].trimmed());
    if (extension.isEmpty())
        extension =
            DispositionFileExtension(ContentDispositionOf(headerBlock));
    if (extension.isEmpty() && !charset.isEmpty()) extension = QStringLiteral("htm");
    return extension;
}

QString ComposeHeaderBlock(const QList<QPair<QByteArray, QByteArray>>& headers) {
    QStringList lines;
    lines.reserve(headers.size());
    for (const auto& header : headers)
        lines.append(QString::fromLatin1(header.first) + QStringLiteral(": ") +
                     QString::fromLatin1(header.second));
    return lines.join(QStringLiteral("\r\n"));
}

QString StatusLineOf(int status, const QString& reason) {
    return QStringLiteral("HTTP/1.1 %1 %2").arg(status).arg(reason);
}

QString ExtensionFromResponse(const QString& statusLine,
                              const QList<QPair<QByteArray, QByteArray>>& headers) {
    QString contentType;
    for (const auto& header : headers)
        if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            contentType = QString::fromLatin1(header.second);
    return ExtensionFromHeaders(contentType,
                                statusLine + QStringLiteral("\r\n") + ComposeHeaderBlock(headers));
}

QString UniqueNumberedPath(const QString& path) {
    if (!EntryExists(path)) return path;
    const int lastSeparator = path.lastIndexOf(QDir::separator());
    if (lastSeparator < 0) return path;
    const QString folder = path.left(lastSeparator + 1);
    const QString fileName = path.mid(lastSeparator + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    if (base.size() > kMaxUniqueBaseLength) {
        // Never leave half of a surrogate pair at the cut.
        const bool splitsPair = base[kMaxUniqueBaseLength - 1].isHighSurrogate();
        base.truncate(kMaxUniqueBaseLength - (splitsPair ? 1 : 0));
    }
    const NumberSuffix suffix = SplitNumberSuffix(base);
    if (!suffix.number.isEmpty()) base = suffix.stem;

    QString candidate = folder + WithExtension(FitFileNameStem(base, QString(), extension), extension);
    qint64 counter = 0;
    while (EntryExists(candidate)) {
        ++counter;
        const QString suffix = QLatin1Char('[') + FormatCounter(counter, 4) + QLatin1Char(']');
        candidate = folder + WithExtension(FitFileNameStem(base, suffix, extension) + suffix, extension);
    }
    return candidate;
}

QString SplitFileName(const QString& path, QString* baseName) {
    QString fileName = path.trimmed();
    const int lastSeparator = fileName.lastIndexOf(QDir::separator());
    if (lastSeparator >= 0) fileName = fileName.mid(lastSeparator + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString base = fileName;
    QString extension;
    if (dot >= 0 && fileName.size() - dot - 1 <= 6) {
        base = fileName.left(dot);
        extension = fileName.mid(dot + 1);
    }
    if (baseName) *baseName = base.trimmed();
    return extension.trimmed();
}

QString FileNameFromUrl(const QString& address, bool dropExtension) {
    QString text = address;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const int lastSeparator = text.lastIndexOf(QLatin1Char('\\'));
    if (lastSeparator >= 0) text = text.mid(lastSeparator + 1).trimmed();
    if (!dropExtension) return text;
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? text.left(dot).trimmed() : text;
}

QString ItemFilePath(const QString& folder, const QString& name, const QString& type) {
    if (folder.isEmpty()) return QString();
    QString path = WithTrailingSeparator(folder) + name;
    if (!type.isEmpty()) path += QLatin1Char('.') + type;
    return path;
}
