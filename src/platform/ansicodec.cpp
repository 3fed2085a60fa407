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
    const QString one = QString::fromUcs4(&codePoint, 1);
    const int length = int(Encode(one).size());
    return length > 0 ? length : 1;
}

}  // namespace ansi
