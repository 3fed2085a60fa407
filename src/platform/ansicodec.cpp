#include "platform/ansicodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace ansi {
namespace {

QString& CurrentName() {
    static QString name = DefaultCodecName();
    return name;
}

}  // namespace

QString DefaultCodecName() {
#ifdef Q_OS_WIN
    return QStringLiteral("System");
#else
    return QStringLiteral("GBK");
#endif
}

QString CodecName() {
    return CurrentName();
}

bool SetCodecName(const QString& name) {
    QStringEncoder probe(name.toLatin1().constData());
    if (!probe.isValid()) return false;
    CurrentName() = name;
    return true;
}

QByteArray Encode(const QString& text) {
    QStringEncoder encoder(CurrentName().toLatin1().constData());
    if (!encoder.isValid()) return text.toLocal8Bit();
    return encoder.encode(text);
}

QString Decode(const QByteArray& bytes) {
    QStringDecoder decoder(CurrentName().toLatin1().constData());
    if (!decoder.isValid()) return QString::fromLocal8Bit(bytes);
    return decoder.decode(bytes);
}

int EncodedLength(char32_t codePoint) {
    if (codePoint < 0x80) return 1;
    // Names are measured a character at a time: opening a converter for each
    // one made cutting a long title slow, so the converter is kept until the
    // codec changes. Stateless, so one character never affects the next.
    thread_local QString openedName;
    thread_local QStringEncoder encoder;
    if (openedName != CurrentName() || !encoder.isValid()) {
        openedName = CurrentName();
        encoder = QStringEncoder(openedName.toLatin1().constData(), QStringConverter::Flag::Stateless);
    }
    const QString one = QString::fromUcs4(&codePoint, 1);
    const int length = encoder.isValid() ? int(QByteArray(encoder.encode(one)).size())
                                         : int(one.toLocal8Bit().size());
    return length > 0 ? length : 1;
}

QByteArray EncodeForFile(const QString& text, Unencodable fallback) {
    // Most texts hold nothing the codec lacks: one conversion and its check.
    const QByteArray whole = Encode(text);
    if (Decode(whole) == text) return whole;

    // A character counts as held when its bytes decode to it again; that also
    // catches converters that put a substitute in silently. (The converters'
    // own error flags cannot be used here: they stay set after a reset.)
    const QByteArray name = CurrentName().toLatin1();
    QStringEncoder encoder(name.constData());
    QStringDecoder decoder(name.constData());
    if (!encoder.isValid() || !decoder.isValid()) return whole;
    // Pages are mostly ASCII: copied as they are when the codec keeps them so.
    QByteArray ascii(0x7f, Qt::Uninitialized);
    for (int code = 1; code <= 0x7f; ++code) ascii[code - 1] = char(code);
    const bool asciiKept = QByteArray(encoder.encode(QString::fromLatin1(ascii))) == ascii;
    QByteArray bytes;
    bytes.reserve(whole.size() + 16);
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size;) {
        const QChar first = text.at(at);
        if (asciiKept && first.unicode() > 0 && first.unicode() < 0x80) {
            bytes += char(first.unicode());
            ++at;
            continue;
        }
        const bool pair = first.isHighSurrogate() && at + 1 < size && text.at(at + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const QStringView one = QStringView(text).mid(at, length);
        at += length;

        const QByteArray encoded = encoder.encode(one);
        if (!encoded.isEmpty() && QString(decoder.decode(encoded)) == one) {
            bytes += encoded;
            continue;
        }
        // A lone half of a surrogate pair is no character: no reference names it.
        const bool character = pair || !first.isSurrogate();
        if (fallback == Unencodable::CharacterReference && character) {
            const char32_t codePoint =
                pair ? QChar::surrogateToUcs4(first, text.at(at - 1)) : first.unicode();
            bytes += "&#" + QByteArray::number(uint(codePoint)) + ';';
        } else {
            bytes += '?';
        }
    }
    return bytes;
}

}  // namespace ansi
