// libFuzzer target: the header pickers, the media-type rule, the naming of
// target files and the type detection, on arbitrary bytes. Besides "no crash
// and no read outside a buffer" (AddressSanitizer), it checks the promises the
// rest of the program builds on: an extension is a few Latin letters, a name
// from an address holds no separator, a target path stays in its folder, a
// file name composed from a title or an address (cleaned, numbered after a
// collision) is never empty, never hidden, never over 255 bytes and holds no
// control or bidirectional formatting character, and the detection of a file
// on disk equals the detection of the same bytes in memory.
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/filehelpers.h"
#include "app/filenaming.h"
#include "download/filetypedetect.h"
#include "platform/ansicodec.h"

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "broken promise: %s [%s]\n", what, detail.toUtf8().constData());
    std::abort();
}

void Require(bool condition, const char* what, const QString& detail = QString()) {
    if (!condition) Fail(what, detail);
}

// Up to five Latin letters; lowercase only when asked.
bool IsExtension(const QString& text, bool lowercaseOnly) {
    if (text.size() > 5) return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool lower = u >= 'a' && u <= 'z';
        const bool upper = u >= 'A' && u <= 'Z';
        if (!(lower || (upper && !lowercaseOnly))) return false;
    }
    return true;
}

const QSet<QString>& KnownTypes() {
    static const QSet<QString> types = {QString(),
                                        QStringLiteral("pdf"),
                                        QStringLiteral("caj"),
                                        QStringLiteral("kdh"),
                                        QStringLiteral("nh"),
                                        QStringLiteral("tif"),
                                        QStringLiteral("rtf"),
                                        QStringLiteral("exe"),
                                        QStringLiteral("rar"),
                                        QStringLiteral("zip"),
                                        QStringLiteral("docx"),
                                        QStringLiteral("swf"),
                                        QStringLiteral("rm"),
                                        QStringLiteral("wma"),
                                        QStringLiteral("mp3"),
                                        QStringLiteral("png"),
                                        QStringLiteral("gif"),
                                        QStringLiteral("jpg"),
                                        QStringLiteral("doc"),
                                        QStringLiteral("xls"),
                                        QStringLiteral("ppt"),
                                        QStringLiteral("htm"),
                                        QStringLiteral("caa")};
    return types;
}

// Characters no composed file name may hold: C0, DEL, C1, and the
// bidirectional formatting characters.
bool IsControlOrBidi(ushort u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x061C || u == 0x200E || u == 0x200F ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// A file name the program composed and is about to create.
void RequireSoundFileName(const QString& fileName, const char* what) {
    Require(!fileName.isEmpty(), what, fileName);
    Require(!fileName.startsWith(QLatin1Char('.')), what, fileName);
    Require(fileName.toUtf8().size() <= 255, what, fileName);
    for (const QChar c : fileName) Require(!IsControlOrBidi(c.unicode()), what, fileName);
}

QTemporaryDir* g_folder = nullptr;

QString Folder() {
    return g_folder->path();
}

void CheckDetection(const uint8_t* data, size_t size) {
    // The detection buffer exactly as large as the rule says, so that any read
    // past it is a heap overflow AddressSanitizer reports.
    const size_t head = std::min<size_t>(size, kDetectionHeadBytes);
    std::unique_ptr<char[]> buffer(new char[head + 1]);
    if (head > 0) std::memcpy(buffer.get(), data, head);
    buffer[head] = '\0';
    const QByteArrayView endBlock = size > size_t(kEndTagBlockBytes)
                                        ? QByteArrayView(data + size - kEndTagBlockBytes, kEndTagBlockBytes)
                                        : QByteArrayView();
    const QByteArrayView detectionBuffer(buffer.get(), qsizetype(head + 1));
    const QString type = DetectFileType(detectionBuffer, qint64(size), endBlock);
    Require(KnownTypes().contains(type), "detection gives a known type", type);
    Require(DetectTypeOfContent(QByteArrayView(data, qsizetype(size))) == type, "memory detection agrees",
            type);

    // Arguments that break the contract (a size that does not match the
    // buffer, no closing zero, any end block) must not make it read astray.
    if (size >= 8) {
        qint64 claimed = 0;
        std::memcpy(&claimed, data, sizeof claimed);
        const QString odd = DetectFileType(detectionBuffer, claimed,
                                           QByteArrayView(data, qsizetype(std::min<size_t>(size, 3))));
        Require(KnownTypes().contains(odd), "detection with odd size gives a known type", odd);
        std::unique_ptr<char[]> bare(new char[head]);
        std::memcpy(bare.get(), data, head);
        DetectFileType(QByteArrayView(bare.get(), qsizetype(head)), claimed, QByteArrayView());
    }

    // Now and then the same bytes through a real file.
    if (size > 0 && (data[0] & 7) == 0) {
        const QString path = Folder() + QStringLiteral("/received.bin");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(reinterpret_cast<const char*>(data), qint64(size));
            file.close();
            Require(TypeOfFile(path) == type, "disk detection agrees", type);
        }
    }
}

// The web-page test decides from the raw bytes when it can; that must be the
// same verdict as reading the buffer as text. A leading 01 byte keeps every
// signature test from matching, and a claimed size of 5000 bytes leaves out
// the end-tag and marker-text tests.
void CheckWebPageShortcut(const uint8_t* data, size_t size) {
    static const char* const kCodecs[] = {"GBK", "Shift_JIS", "Big5", "UTF-8", "windows-1252"};
    const char* codec = kCodecs[size % 5];
    ansi::SetCodecName(QString::fromLatin1(codec));
    const size_t body = std::min<size_t>(size, kDetectionHeadBytes - 16);
    const size_t length = 16 + body + 1;
    std::unique_ptr<char[]> buffer(new char[length]);
    std::memset(buffer.get(), 0x01, 16);
    if (body > 0) std::memcpy(buffer.get() + 16, data, body);
    buffer[length - 1] = '\0';
    const QByteArrayView view(buffer.get(), qsizetype(length));
    const QString text = ansi::Decode(view.toByteArray());
    auto any = [&](std::initializer_list<const char*> words) {
        for (const char* word : words)
            if (text.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
        return false;
    };
    const bool page = any({"<title>", "<head>", "<body>"}) && any({"<html ", "html>"});
    const QString type = DetectFileType(view, 5000, QByteArrayView());
    Require(type == (page ? QStringLiteral("htm") : QString()), "web-page test reads the text",
            QString::fromLatin1(codec));
    ansi::SetCodecName(QStringLiteral("GBK"));
}

// The names a download really gets: the title (the whole text) or the
// address's last segment, cleaned with its fallback, then numbered when the
// name is taken, its brackets turned into corner quotes.
void CheckComposedNames(const QString& text, const QString& extension) {
    for (const QString& raw : {text, FileNameFromUrl(text, true)}) {
        const QString name = CleanFileName(raw);
        const QString plain =
            QFileInfo(ChooseSavePath(Folder(), name, extension, SameNameAction::Rename)).fileName();
        RequireSoundFileName(plain, "composed name is sound");
        // Taken: the numbered name must be sound as well.
        QFile taken(Folder() + QLatin1Char('/') + plain);
        if (!taken.open(QIODevice::WriteOnly)) Fail("collision file", plain);
        taken.close();
        QString newName;
        const QString numbered =
            QFileInfo(ChooseSavePath(Folder(), name, extension, SameNameAction::Rename, &newName)).fileName();
        RequireSoundFileName(numbered, "numbered name is sound");
        Require(numbered != plain, "numbered name differs", numbered);
        Require(!newName.isEmpty(), "new name is not empty", newName);
        taken.remove();
    }
}

void CheckTextRules(const QString& text) {
    Require(IsExtension(MimeTypeToExtension(text), true), "media type gives lowercase letters", text);

    const QString disposition = ContentDispositionOf(text);
    Require(!disposition.contains(QStringLiteral("\r\n")), "disposition is one line", disposition);
    Require(IsExtension(DispositionFileExtension(text), false), "disposition gives letters",
            text);
    Require(IsExtension(DispositionFileExtension(disposition), false),
            "disposition gives letters", disposition);

    const QString stripped = StripControlChars(text);
    for (const QChar c : stripped) {
        const ushort u = c.unicode();
        Require(u != '\r' && u != '\n' && u != '\t' && u != 0, "control characters stripped", stripped);
    }

    // First line as the Content-Type, the rest as the header block.
    const int lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString contentType = lineEnd < 0 ? text : text.left(lineEnd);
    const QString headerBlock = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
    const QString extension = ExtensionFromHeaders(contentType, headerBlock);
    Require(IsExtension(extension, false), "headers give letters", extension);

    for (const bool drop : {false, true}) {
        const QString segment = FileNameFromUrl(text, drop);
        Require(!segment.contains(QLatin1Char('/')) && !segment.contains(QLatin1Char('\\')),
                "address gives one segment", segment);
    }
    QString base;
    const QString splitExtension = SplitFileName(text, &base);
    Require(splitExtension.size() <= 6 && !splitExtension.contains(QDir::separator()), "split extension",
            splitExtension);
    Require(!base.contains(QDir::separator()), "split base name", base);

    // A name and an extension from outside never leave the save folder.
    const QString name = SanitizeFileName(FileNameFromUrl(text, true));
    const QString taken =
        Folder() + QLatin1Char('/') + name + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    const bool makeCollision = !text.isEmpty() && (text.at(0).unicode() & 1) != 0;
    bool created = false;
    if (makeCollision && !name.isEmpty()) {
        QFile file(taken);
        created = file.open(QIODevice::WriteOnly);
    }
    QString newName;
    const QString path = ChooseSavePath(Folder(), name, extension, SameNameAction::Rename, &newName);
    const QFileInfo target(path);
    Require(target.path() == Folder() && !target.fileName().isEmpty(), "target stays in the folder", path);
    Require(!newName.contains(QDir::separator()), "new name is one name", newName);
    const QString unique = UniqueNumberedPath(taken);
    Require(QFileInfo(unique).path() == Folder(), "numbered path stays in the folder", unique);
    Require(QFileInfo(unique).fileName().toUtf8().size() <= 255, "numbered path fits the file system",
            unique);
    if (created) QFile::remove(taken);

    CheckComposedNames(text, extension);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = new QTemporaryDir();
    if (!g_folder->isValid()) Fail("temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckDetection(data, size);
    CheckWebPageShortcut(data, size);
    // Header texts are short; the text rules see at most the first 4 KiB.
    const qsizetype textSize = qsizetype(std::min<size_t>(size, 4096));
    const char* chars = reinterpret_cast<const char*>(data);
    CheckTextRules(QString::fromUtf8(chars, textSize));
    CheckTextRules(QString::fromLatin1(chars, textSize));
    return 0;
}
