// libFuzzer target: the extension a whole response suggests, from its status
// line and raw header pairs as a network reply hands them over. The input is
// the status code and reason (first line) and one "Name: value" header per
// further line. It checks: the extension is at most five Latin letters; only
// the Content-Type and Content-Disposition headers choose it (no other header
// and no reason phrase can smuggle in a Content-Disposition line); a
// Content-Disposition extension is one the header really names; and the
// header block lists one line per header.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

#include "app/filenaming.h"
#include "fuzzcheck.h"

using fuzzcheck::Require;

namespace {

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

bool IsExtension(const QString& text) {
    if (text.size() > 5) return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))) return false;
    }
    return true;
}

bool Names(const QByteArray& name, const char* field) {
    return QString::fromLatin1(name).trimmed().compare(QLatin1String(field), Qt::CaseInsensitive) == 0;
}

bool ChoosesType(const QByteArray& name) {
    return Names(name, "Content-Type") || Names(name, "Content-Disposition");
}

// What a Content-Disposition value names, without the characters the picker
// leaves out.
QString CleanedDisposition(const QString& value) {
    QString cleaned;
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\'' || u == '\r' || u == '\n' || u == '\t' || u == 0) continue;
        cleaned.append(c);
    }
    return cleaned;
}

// Whether a dot of the text is followed (blanks aside) by the extension.
bool NamesExtension(const QString& text, const QString& extension) {
    for (qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0;
         dot = text.indexOf(QLatin1Char('.'), dot + 1))
        if (text.mid(dot + 1).trimmed().startsWith(extension)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> lines =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    const QByteArray first = lines.value(0);
    qsizetype digits = 0;
    while (digits < first.size() && digits < 4 && first.at(digits) >= '0' && first.at(digits) <= '9')
        ++digits;
    const int status = first.left(digits).toInt();
    const QString reason = QString::fromLatin1(first.mid(digits).trimmed());
    const QString statusLine = StatusLineOf(status, reason);
    Require(statusLine.startsWith(QStringLiteral("HTTP/1.1 %1 ").arg(status)), "status line", statusLine);

    // A network reply never hands over CR or LF inside a name or a value.
    HeaderPairs headers;
    HeaderPairs choosing;
    bool clean = !reason.contains(QLatin1Char('\r'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon < 0 ? line : line.left(colon);
        const QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
        if (name.contains('\r') || value.contains('\r')) clean = false;
        headers.append({name, value});
        if (ChoosesType(name)) choosing.append({name, value});
    }

    const QString extension = ExtensionFromResponse(statusLine, headers);
    Require(IsExtension(extension), "an extension is a few Latin letters", extension);
    if (!clean) return 0;

    Require(ExtensionFromResponse(statusLine, choosing) == extension,
            "only Content-Type and Content-Disposition choose the extension", extension);
    Require(ExtensionFromResponse(StatusLineOf(200, QStringLiteral("OK")), headers) == extension,
            "the reason phrase chooses nothing", reason);

    const QString block = ComposeHeaderBlock(headers);
    Require(
        headers.isEmpty() ? block.isEmpty() : block.split(QStringLiteral("\r\n")).size() == headers.size(),
        "one line per header", block);

    const QString disposition = ContentDispositionOf(block);
    if (!disposition.isEmpty()) {
        bool named = false;
        for (const auto& header : choosing)
            if (Names(header.first, "Content-Disposition") &&
                QString::fromLatin1(header.second).trimmed() == disposition)
                named = true;
        Require(named, "the disposition is a Content-Disposition header's value", disposition);
        const QString fromName = DispositionFileExtension(disposition);
        Require(IsExtension(fromName), "a disposition gives Latin letters", fromName);
        if (!fromName.isEmpty())
            Require(NamesExtension(CleanedDisposition(disposition), fromName),
                    "the extension is the one the header names", disposition);
    }
    return 0;
}
