/*
 * Splits a written name by trying three forms in a fixed order: CJK text kept whole, then "Family,
 * Given", then "Given Family". HasCjkCharacter decides the first form and is also callable by
 * itself. The suffix and particle lists are compared exactly, letter case included. The functions
 * share no changing state, so the result depends on the text alone.
 */
#include "app/personname.h"

#include <QStringList>

namespace {

bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) ||  // radicals
           (c >= 0x3040 && c <= 0x30FF) ||  // hiragana, katakana
           (c >= 0x3100 && c <= 0x312F) ||  // bopomofo
           (c >= 0x3130 && c <= 0x318F) ||  // hangul compatibility jamo
           (c >= 0x3400 && c <= 0x4DBF) ||  // extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||  // unified ideographs
           (c >= 0xAC00 && c <= 0xD7AF) ||  // hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
           (c >= 0x20000 && c <= 0x3134F);  // extensions B to G
}

bool IsSuffix(const QString& word) {
    static const QStringList kSuffixes = {QStringLiteral("Jr."), QStringLiteral("Jr"), QStringLiteral("Sr."),
                                          QStringLiteral("Sr"),  QStringLiteral("II"), QStringLiteral("III"),
                                          QStringLiteral("IV")};
    return kSuffixes.contains(word);
}

// Only lower-case forms match, so a capitalised "Van" counts as an ordinary word.
bool IsParticle(const QString& word) {
    static const QStringList kParticles = {
        QStringLiteral("van"), QStringLiteral("von"), QStringLiteral("de"),    QStringLiteral("da"),
        QStringLiteral("das"), QStringLiteral("del"), QStringLiteral("della"), QStringLiteral("der"),
        QStringLiteral("den"), QStringLiteral("di"),  QStringLiteral("do"),    QStringLiteral("dos"),
        QStringLiteral("du"),  QStringLiteral("la"),  QStringLiteral("le"),    QStringLiteral("ten"),
        QStringLiteral("ter"), QStringLiteral("zu"),  QStringLiteral("af"),    QStringLiteral("al"),
        QStringLiteral("bin"), QStringLiteral("ibn")};
    return kParticles.contains(word);
}

}  // namespace

bool HasCjkCharacter(const QString& text) {
    // Going through UCS-4 joins surrogate pairs into one code point; without that the range above
    // 0xFFFF in IsCjk could never match.
    for (const char32_t c : text.toUcs4())
        if (IsCjk(c)) return true;
    return false;
}

PersonName SplitPersonName(const QString& written) {
    PersonName name;
    const QString text = written.simplified();
    if (text.isEmpty()) return name;
    // Tested before the comma, so a CJK name that contains a comma is still kept whole.
    if (HasCjkCharacter(text)) {
        name.family = text;
        name.whole = true;
        return name;
    }
    if (text.contains(QLatin1Char(','))) {
        const QStringList parts = text.split(QLatin1Char(','));
        name.family = parts.at(0).trimmed();
        // Three parts are needed, so in "King, Jr." the second part stays the given name. "King,
        // Martin Luther, Jr." has three: the last becomes the suffix and mid(1, 1) leaves "Martin
        // Luther".
        if (parts.size() >= 3 && IsSuffix(parts.last().trimmed())) {
            name.suffix = parts.last().trimmed();
            name.given = parts.mid(1, parts.size() - 2).join(QLatin1Char(',')).trimmed();
        } else {
            name.given = parts.mid(1).join(QLatin1Char(',')).trimmed();
        }
        if (name.family.isEmpty()) {
            // ", Given": nothing but given names; they stand as the family name.
            name.family = name.given;
            name.given.clear();
        }
        return name;
    }
    QStringList words = text.split(QLatin1Char(' '));
    // More than two words are required so that at least two remain for the given and family names;
    // "John Jr." therefore keeps "Jr." as its family name.
    if (words.size() > 2 && IsSuffix(words.last())) name.suffix = words.takeLast();
    if (words.size() == 1) {
        name.family = words.first();
        return name;
    }
    // The family name starts at the first particle after the first word, or
    // is the last word.
    qsizetype start = words.size() - 1;
    // The first word is never taken as a particle, and the last is the family name already.
    // "Ludwig van Beethoven" stops at 1, giving "van Beethoven". Stopping at the first particle
    // keeps runs together: "Maria de la Cruz" gives "de la Cruz", not "la Cruz".
    for (qsizetype i = 1; i < words.size() - 1; ++i) {
        if (IsParticle(words.at(i))) {
            start = i;
            break;
        }
    }
    name.family = words.mid(start).join(QLatin1Char(' '));
    name.given = words.mid(0, start).join(QLatin1Char(' '));
    return name;
}
