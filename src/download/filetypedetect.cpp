#include "download/filetypedetect.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <initializer_list>

#include "app/filehelpers.h"
#include "download/downloaditem.h"
#include "app/filenaming.h"
#include "platform/ansicodec.h"
#include "platform/safefile.h"

namespace {

// Some bytes expected at an offset of the detection buffer.
struct Probe {
    int offset;
    QByteArrayView bytes;
};

struct Signature {
    std::initializer_list<Probe> probes;
    const char* type;
};

enum class Outcome { Match, NoMatch, OutOfBuffer };

// A test that needs a byte past the end of the buffer does not just fail: it
// ends the whole detection with no type (a file too short to tell).
Outcome Compare(QByteArrayView buffer, std::initializer_list<Probe> probes) {
    qsizetype needed = 0;
    for (const Probe& probe : probes) needed = std::max(needed, probe.offset + probe.bytes.size());
    if (needed > buffer.size()) return Outcome::OutOfBuffer;
    for (const Probe& probe : probes) {
        if (buffer.sliced(probe.offset, probe.bytes.size()) != probe.bytes) return Outcome::NoMatch;
    }
    return Outcome::Match;
}

constexpr QByteArrayView operator""_b(const char* text, size_t size) {
    return QByteArrayView(text, qsizetype(size));
}

// In the order they run; the first match gives the type.
const Signature kSignatures[] = {
    {{{0, "%PDF"_b}}, "pdf"},
    {{{0, "\xC8\x00\x00\x00"_b}}, "caj"},
    {{{0, "CAJ\x00"_b}}, "kdh"},
    {{{0, "KDH "_b}}, "kdh"},
    {{{0, "HN\x00\x00"_b}}, "nh"},
    {{{0, "II*\x00"_b}}, "tif"},
    {{{0, "{\\rtf"_b}}, "rtf"},
    {{{0, "MZ"_b}}, "exe"},
    {{{0, "Rar!"_b}}, "rar"},
    {{{0, "PK\x03\x04\x14\x00\x00\x00\x08"_b}}, "zip"},
    {{{0, "PK\x03\x04\x14\x00\x06\x00\x08\x00"_b}}, "docx"},
    {{{0, "CWS\x06"_b}}, "swf"},
    {{{0, ".RMF"_b}}, "rm"},
    {{{0, "\x30\x26\xB2\x75\x8E"_b}}, "wma"},
    {{{0, "ID3\x03"_b}}, "mp3"},
    {{{0, "\x89PNG\r\n\x1A\n"_b}}, "png"},
    {{{0, "GIF89a\x04"_b}}, "gif"},
    {{{0, "\xFF\xD8\xFF\xE1"_b}, {6, "Exif"_b}, {12, "MM\x00\x2A"_b}}, "jpg"},
    {{{0, "\xFF\xD8\xFF\xE0\x00\x10JFIF"_b}}, "jpg"},
};

// The compound-document test: its header, then what its first sector holds.
const Signature kCompoundHeader = {{{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"_b}}, ""};
const Signature kCompoundContents[] = {
    {{{512, "\xEC\xA5\xC1\x00"_b}}, "doc"},
    {{{512, "\x09\x08\x10\x00"_b}}, "xls"},
    {{{515, "\xF0"_b}}, "ppt"},
};

// The web-page test wants one of each group; the marker text wants all ten.
const QStringList kPageParts = {QStringLiteral("<title>"), QStringLiteral("<head>"),
                                QStringLiteral("<body>")};
const QStringList kPageRoots = {QStringLiteral("<html "), QStringLiteral("html>")};
const QStringList kMarkers = {QStringLiteral("A1="),     QStringLiteral("[TARGET]"), QStringLiteral("A2="),
                              QStringLiteral("B1="),     QStringLiteral("B2="),      QStringLiteral("C1="),
                              QStringLiteral("C2="),     QStringLiteral("D1="),      QStringLiteral("D2="),
                              QStringLiteral("DOCTYPE=")};

bool ContainsAny(const QString& text, const QStringList& words) {
    for (const QString& word : words)
        if (text.contains(word, Qt::CaseInsensitive)) return true;
    return false;
}

bool ContainsAll(const QString& text, const QStringList& words) {
    for (const QString& word : words)
        if (!text.contains(word, Qt::CaseInsensitive)) return false;
    return true;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The web-page words as lowercase bytes.
const QList<QByteArray> kPagePartBytes = {"<title>", "<head>", "<body>"};
const QList<QByteArray> kPageRootBytes = {"<html ", "html>"};

// Code pages in which every byte below 80 outside a double-byte character is
// the ASCII character it reads as, and the first byte of every double-byte
// character is 80 or above: the ANSI code pages of Windows, UTF-8 and the
// ISO-8859 family. Any other codec (UTF-16, the ISO-2022 forms) is decoded.
bool CodecKeepsAscii(const QString& codecName) {
    static const QStringList kNames = {
        QStringLiteral("system"),      QStringLiteral("gbk"),         QStringLiteral("gb2312"),
        QStringLiteral("gb18030"),     QStringLiteral("cp932"),       QStringLiteral("cp936"),
        QStringLiteral("cp949"),       QStringLiteral("cp950"),       QStringLiteral("windows-31j"),
        QStringLiteral("windows-936"), QStringLiteral("windows-949"), QStringLiteral("windows-950"),
        QStringLiteral("big5"),        QStringLiteral("big5-hkscs"),  QStringLiteral("shift_jis"),
        QStringLiteral("euc-kr"),      QStringLiteral("euc-jp"),      QStringLiteral("utf-8")};
    static const QStringList kPrefixes = {QStringLiteral("windows-125"), QStringLiteral("cp125"),
                                          QStringLiteral("iso-8859-")};
    const QString name = codecName.toLower();
    if (kNames.contains(name)) return true;
    for (const QString& prefix : kPrefixes)
        if (name.startsWith(prefix)) return true;
    return false;
}

enum class RawMatch { None, Unsure, Certain };

// Whether one of the words stands among the raw bytes, in any letter case. In
// a code page that keeps ASCII, no raw match means no match in the decoded
// text either. A raw match is a real one when it cannot begin inside a
// double-byte character: it starts with "<" (below every second byte), at the
// start of the buffer, or after a byte below 80 (never a first byte). Only a
// letter right after a byte of 80 or above leaves it open.
// Every word holds a character without letter case, "<" or ">": a word can
// only stand where that character does, and the search jumps from one of
// them to the next instead of comparing at every byte (a 10 KiB buffer of a
// binary file holds some forty of each).
RawMatch FindRaw(QByteArrayView bytes, const QList<QByteArray>& words) {
    RawMatch found = RawMatch::None;
    for (const QByteArray& word : words) {
        const qsizetype anchor = word.contains('<') ? word.indexOf('<') : word.indexOf('>');
        const char mark = word.at(anchor);
        for (qsizetype at = bytes.indexOf(mark, anchor); at >= 0; at = bytes.indexOf(mark, at + 1)) {
            const qsizetype i = at - anchor;
            if (i + word.size() > bytes.size()) break;
            qsizetype k = 0;
            while (k < word.size() && AsciiLower(bytes[i + k]) == word[k]) ++k;
            if (k < word.size()) continue;
            if (word[0] == '<' || i == 0 || uchar(bytes[i - 1]) < 0x80) return RawMatch::Certain;
            found = RawMatch::Unsure;
        }
    }
    return found;
}

// The buffer read as ANSI text holds one of "<title>", "<head>", "<body>" and
// one of "<html ", "html>". Decoding 10 KiB is most of the cost of detecting a
// page, so it is done only when the raw bytes cannot settle the question.
bool LooksLikeWebPage(QByteArrayView detectionBuffer) {
    if (CodecKeepsAscii(ansi::CodecName())) {
        const RawMatch part = FindRaw(detectionBuffer, kPagePartBytes);
        if (part == RawMatch::None) return false;
        const RawMatch root = FindRaw(detectionBuffer, kPageRootBytes);
        if (root == RawMatch::None) return false;
        if (part == RawMatch::Certain && root == RawMatch::Certain) return true;
    }
    const QString text = ansi::Decode(detectionBuffer.toByteArray());
    return ContainsAny(text, kPageParts) && ContainsAny(text, kPageRoots);
}

bool IsMarkerText(QByteArrayView content) {
    const QString text = ansi::Decode(content.toByteArray());
    return ContainsAll(text, kMarkers);
}

}  // namespace

QString DetectFileType(QByteArrayView detectionBuffer, qint64 fileSize, QByteArrayView endBlock) {
    for (const Signature& signature : kSignatures) {
        switch (Compare(detectionBuffer, signature.probes)) {
            case Outcome::Match:
                return QString::fromLatin1(signature.type);
            case Outcome::OutOfBuffer:
                return {};
            case Outcome::NoMatch:
                break;
        }
    }
    switch (Compare(detectionBuffer, kCompoundHeader.probes)) {
        case Outcome::OutOfBuffer:
            return {};
        case Outcome::Match:
            for (const Signature& contents : kCompoundContents) {
                const Outcome outcome = Compare(detectionBuffer, contents.probes);
                if (outcome == Outcome::Match) return QString::fromLatin1(contents.type);
                if (outcome == Outcome::OutOfBuffer) return {};
            }
            break;
        case Outcome::NoMatch:
            break;
    }

    if (fileSize > kEndTagBlockBytes && endBlock.size() >= 3 && endBlock.first(3) == "TAG"_b)
        return QStringLiteral("mp3");
    if (fileSize < kWebPageSizeLimit && LooksLikeWebPage(detectionBuffer)) return QStringLiteral("htm");
    if (fileSize < kMarkerTextSizeLimit) {
        // The whole file is in the buffer, before its closing zero byte.
        const qsizetype contentSize = std::min<qsizetype>(qsizetype(fileSize), detectionBuffer.size() - 1);
        if (contentSize > 0 && IsMarkerText(detectionBuffer.first(contentSize))) return QStringLiteral("caa");
    }
    return {};
}

QString DetectTypeOfContent(QByteArrayView content) {
    const qsizetype headSize = std::min<qsizetype>(content.size(), kDetectionHeadBytes);
    QByteArray buffer(headSize + 1, '\0');
    std::copy_n(content.data(), headSize, buffer.data());
    const QByteArrayView endBlock =
        content.size() > kEndTagBlockBytes ? content.last(kEndTagBlockBytes) : QByteArrayView();
    return DetectFileType(buffer, content.size(), endBlock);
}

QString TypeOfFile(const QString& path) {
    if (!FileExists(path)) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 size = file.size();
    const qint64 headSize = std::min<qint64>(size, kDetectionHeadBytes);
    QByteArray buffer(qsizetype(headSize) + 1, '\0');
    if (file.read(buffer.data(), headSize) != headSize) return {};
    QByteArray endBlock;
    if (size > kEndTagBlockBytes) {
        if (!file.seek(size - kEndTagBlockBytes)) return {};
        endBlock = file.read(kEndTagBlockBytes);
        if (endBlock.size() != kEndTagBlockBytes) return {};
    }
    return DetectFileType(buffer, size, endBlock);
}

QString ItemFileFieldsPath(const ItemFileFields& item) {
    return ItemFilePath(item.folder, item.name, item.type);
}

bool CorrectFileType(ItemFileFields& item) {
    const QString oldPath = ItemFileFieldsPath(item);
    if (!FileExists(oldPath)) return false;
    const QString detected = TypeOfFile(oldPath);
    if (detected.isEmpty() || detected.compare(item.type, Qt::CaseInsensitive) == 0) return false;
    const QString newPath = UniqueNumberedPath(ItemFilePath(item.folder, item.name, detected));
    // QFile::rename never replaces an existing file, so a name taken in the
    // meantime makes the rename fail instead of destroying that file.
    if (!QFile::rename(oldPath, newPath) || !FileExists(newPath)) return false;
    QString newName;
    SplitFileName(newPath, &newName);
    item.type = detected;
    item.name = newName;
    return true;
}

namespace {

// The address as it stands in a single-quoted attribute of a page in any ANSI
// code page: the characters that could end the attribute or the tag become
// entities, and bytes outside printable ASCII are percent-encoded (UTF-8), as
// a browser sends them anyway.
QByteArray AttributeAddress(const QString& address) {
    QByteArray out;
    for (const char raw : address.toUtf8()) {
        const uchar c = uchar(raw);
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '\'':
                out += "&#39;";
                continue;
            case '"':
                out += "&quot;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            default:
                break;
        }
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        } else {
            out += char(c);
        }
    }
    return out;
}

// The first "</head>" in any letter case. Its bytes are ASCII and lie below
// every trail byte of the double-byte ANSI code pages, so a match in the raw
// bytes is a match in the decoded page, and the page never has to go through
// a decode and encode that would change bytes the code page cannot hold.
qsizetype FindHeadEnd(const QByteArray& page) {
    static const QByteArray kHeadEnd = QByteArrayLiteral("</head>");
    qsizetype from = 0;
    while (true) {
        const qsizetype at = page.indexOf("</", from);
        if (at < 0 || at + kHeadEnd.size() > page.size()) return -1;
        if (QByteArrayView(page).sliced(at, kHeadEnd.size()).compare(kHeadEnd, Qt::CaseInsensitive) == 0)
            return at;
        from = at + 1;
    }
}

}  // namespace

bool InsertBaseHref(const ItemFileFields& item) {
    if (item.flag != QLatin1String("Y")) return false;
    const QString type = item.type.toLower();
    if (type != QLatin1String("htm") && type != QLatin1String("html")) return false;
    const QString path = ItemFileFieldsPath(item);
    if (!FileExists(path)) return false;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray page = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    file.close();

    const qsizetype at = FindHeadEnd(page);
    if (at < 0) return false;
    page.insert(at, QByteArrayLiteral("<Base href='") + AttributeAddress(item.firstAddress) +
                        QByteArrayLiteral("'>"));

    // Written beside the page and put in its place in one step: a failed write
    // leaves the old page, never a truncated one.
    return safefile::WriteWhole(path, page);
}
