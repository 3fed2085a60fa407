#pragma once
// The "ANSI code page" of the program's text files and byte limits. On Windows
// this is the active code page; elsewhere it is GBK unless configured otherwise.
#include <QByteArray>
#include <QString>

namespace ansi {

// Name of the codec in use ("GBK" by default on Linux).
QString CodecName();
// The codec a fresh start uses.
QString DefaultCodecName();
// Switches the codec; an unknown name is refused and the old one kept.
bool SetCodecName(const QString& name);

QByteArray Encode(const QString& text);
QString Decode(const QByteArray& bytes);

// Bytes one character (code point) takes in the codec.
int EncodedLength(char32_t codePoint);

}  // namespace ansi
