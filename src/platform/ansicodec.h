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

// How a text file of the codec spells a character the codec cannot hold
// (emoji and many symbols in GBK).
enum class Unencodable {
    // "?" in its place, one per character, as the system's own conversion
    // writes it: the file stays plain text that every tool of the code page reads.
    QuestionMark,
    // The HTML numeric reference "&#N;" (N the decimal code point): a browser
    // shows the very character again. For saved pages.
    CharacterReference,
};

// The bytes of a text file in the codec; every character the codec holds is
// encoded as Encode() does, the others as the fallback says.
QByteArray EncodeForFile(const QString& text, Unencodable fallback);

}  // namespace ansi
