#pragma once
// An author's name as the page wrote it, split into the parts citations and
// file names need: the family name, the given names and a generational
// suffix. Plain text rules, shared by the citation writers and the naming
// template.
//
// The rules, in order:
//   - a name holding Chinese, Japanese or Korean characters is kept whole as
//     its family name ("张伟", "山田 太郎"): the text does not show which part
//     is which, and such names are cited whole;
//   - "Family, Given" (a comma) is taken as written: the text before the
//     first comma is the family name, the rest the given names; a suffix
//     after a second comma ("King, Martin Luther, Jr.") is kept apart;
//   - otherwise the words are "Given Family": a trailing "Jr.", "Sr.", "II",
//     "III" or "IV" is the suffix, the family name is the last word with the
//     lower-case particles before it ("van", "von", "de", "da", "del", "der",
//     "di", "du", "la", "le", "dos", "ten", "ter"...), the given names the
//     words before. A single word is a family name.
// Blanks are simplified first; an empty text gives an empty name.
#include <QString>

struct PersonName {
    QString family;
    QString given;
    QString suffix;
    // Kept whole (no given names to tell apart); family holds the name.
    bool whole = false;

    bool IsEmpty() const { return family.isEmpty() && given.isEmpty(); }
    friend bool operator==(const PersonName& a, const PersonName& b) {
        return a.family == b.family && a.given == b.given && a.suffix == b.suffix && a.whole == b.whole;
    }
};

PersonName SplitPersonName(const QString& written);

// Whether the text holds a Chinese, Japanese or Korean character.
bool HasCjkCharacter(const QString& text);
