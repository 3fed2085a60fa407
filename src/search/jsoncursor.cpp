/*
 * Reads JSON in two stages: a full grammar check, then a forward walk over the same characters.
 * The constructor runs the check and, when it fails, starts at the end of the text, so the reading
 * methods can lean on the grammar and keep little more than bounds tests. Each value is read with
 * the cursor on its first character and left behind it and the blanks that follow, which lets Peek
 * decide from a single character. Containers are walked by entering them and then asking for the
 * next member or element until the answer is false.
 */
#include "search/jsoncursor.h"

#include <cmath>
#include <limits>

namespace {

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Gives 0 to 15, or -1 for anything that is not a hex digit; the checker refuses an escape on that
// -1, so the decoder can add the values up untested.
int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The checker: a recursive descent over the grammar that stops at the first
// fault, so the cursor may take the text as well formed afterwards.
class Checker {
public:
    Checker(const QChar* at, const QChar* end) : m_at(at), m_end(end) {}

    // The last comparison refuses anything left behind the value: "1 2" stops on the 2 and fails.
    // An empty or blank text fails in Value.
    bool Text() {
        Blanks();
        if (!Value(0)) return false;
        Blanks();
        return m_at == m_end;
    }

private:
    void Blanks() {
        while (m_at < m_end && IsBlank(*m_at)) ++m_at;
    }

    bool Take(char c) {
        if (m_at < m_end && *m_at == QLatin1Char(c)) {
            ++m_at;
            return true;
        }
        return false;
    }

    // A mismatch leaves m_at in the middle of the word, which does no harm because a false ends
    // the whole check. Letters after the word, as in "truex", are refused by the caller, which
    // expects a comma, a closing bracket or the end there.
    bool Word(const char* word) {
        for (; *word; ++word)
            if (!Take(*word)) return false;
        return true;
    }

    // depth counts the containers already open around this value. The test comes before the
    // recursion and so bounds the stack: with kMaxDepth at 1024, the 1024th nested bracket is
    // entered with depth 1023 and passes, the 1025th is refused.
    bool Value(int depth) {
        if (m_at == m_end) return false;
        switch (m_at->unicode()) {
            case '{':
                return depth < JsonCursor::kMaxDepth && Object(depth + 1);
            case '[':
                return depth < JsonCursor::kMaxDepth && Array(depth + 1);
            case '"':
                return String();
            case 't':
                return Word("true");
            case 'f':
                return Word("false");
            case 'n':
                return Word("null");
            default:
                return Number();
        }
    }

    bool Object(int depth) {
        ++m_at;
        Blanks();
        if (Take('}')) return true;
        // The empty object is accepted only before this loop. After a comma the loop insists on
        // another name, so {"a":1,} fails at the brace.
        for (;;) {
            Blanks();
            if (m_at == m_end || *m_at != QLatin1Char('"') || !String()) return false;
            Blanks();
            if (!Take(':')) return false;
            Blanks();
            if (!Value(depth)) return false;
            Blanks();
            if (Take('}')) return true;
            if (!Take(',')) return false;
        }
    }

    bool Array(int depth) {
        ++m_at;
        Blanks();
        if (Take(']')) return true;
        for (;;) {
            Blanks();
            // After a comma a closing bracket is no value: it falls through to Number, which finds
            // no digit, so [1,] is refused.
            if (!Value(depth)) return false;
            Blanks();
            if (Take(']')) return true;
            if (!Take(',')) return false;
        }
    }

    bool String() {
        ++m_at;
        while (m_at < m_end) {
            const char16_t c = m_at->unicode();
            ++m_at;
            if (c == '"') return true;
            // JSON allows control characters in a string only as escapes, so a raw line break or
            // tab is a fault.
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (m_at == m_end) return false;
            const char16_t escaped = m_at->unicode();
            ++m_at;
            if (escaped == 'u') {
                for (int i = 0; i < 4; ++i, ++m_at)
                    if (m_at == m_end || HexValue(*m_at) < 0) return false;
            } else if (escaped != '"' && escaped != '\\' && escaped != '/' && escaped != 'b' &&
                       escaped != 'f' && escaped != 'n' && escaped != 'r' && escaped != 't') {
                return false;
            }
        }
        return false;
    }

    bool Digits() {
        const QChar* start = m_at;
        while (m_at < m_end && IsDigit(*m_at)) ++m_at;
        return m_at > start;
    }

    bool Number() {
        // The sign is optional, hence the ignored result. A leading zero ends the whole part: "01"
        // returns true with m_at on the 1, and the caller then refuses that digit as no delimiter.
        Take('-');
        if (Take('0')) {
            // no further digits of the whole part after a leading zero
        } else if (!Digits()) {
            return false;
        }
        if (Take('.') && !Digits()) return false;
        if (Take('e') || Take('E')) {
            // Takes one sign at most; "1e+-5" fails because Digits finds the minus.
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        return true;
    }

    const QChar* m_at;
    const QChar* m_end;
};

}  // namespace

bool JsonCursor::IsWellFormed(QStringView text) {
    return Checker(text.data(), text.data() + text.size()).Text();
}

JsonCursor::JsonCursor(QStringView text) : m_at(text.data()), m_end(text.data() + text.size()) {
    // A refused text leaves no error flag: the cursor merely looks used up. A caller that must
    // tell a broken text from a plain null has to ask IsWellFormed, at the price of a second pass
    // over the text.
    if (!IsWellFormed(text)) m_at = m_end;
    SkipBlanks();
}

void JsonCursor::SkipBlanks() {
    while (m_at < m_end && IsBlank(*m_at)) ++m_at;
}

// Means something only at the start of a value. The end of the text also reads as Null, and the
// default takes whatever is left, a minus or a digit in a checked text.
JsonCursor::Kind JsonCursor::Peek() const {
    if (m_at == m_end) return Kind::Null;
    switch (m_at->unicode()) {
        case '{':
            return Kind::Object;
        case '[':
            return Kind::Array;
        case '"':
            return Kind::String;
        case 't':
        case 'f':
            return Kind::Boolean;
        case 'n':
            return Kind::Null;
        default:
            return Kind::Number;
    }
}

bool JsonCursor::Enter(Kind kind) {
    if (Peek() != kind) {
        Skip();
        return false;
    }
    // Peek gives Null at the end and kind is a container here, so there is a bracket to step over.
    // Blanks behind it are left to StepToNext.
    ++m_at;
    return true;
}

// The comma is optional because the first element has none. In [1, 2] the first call finds the 1,
// the second steps over the comma and blank to the 2, and the third steps past the bracket and
// returns false. From then on the cursor belongs to the enclosing container, so a further call
// would advance that one.
bool JsonCursor::StepToNext(QChar closing) {
    // The text is well formed: a comma can only stand between two members
    // or elements.
    SkipBlanks();
    if (m_at < m_end && *m_at == QLatin1Char(',')) ++m_at;
    SkipBlanks();
    if (m_at == m_end) return false;
    if (*m_at == closing) {
        ++m_at;
        SkipBlanks();
        return false;
    }
    return true;
}

bool JsonCursor::EnterObject() {
    return Enter(Kind::Object);
}

bool JsonCursor::NextMember(QString& name) {
    if (!StepToNext(QLatin1Char('}'))) return false;
    // Relies on the previous value having been consumed; otherwise the cursor still stands on that
    // value and it would be decoded as the name.
    name = DecodeString();
    SkipBlanks();
    ++m_at;  // the colon
    SkipBlanks();
    return true;
}

bool JsonCursor::EnterArray() {
    return Enter(Kind::Array);
}

bool JsonCursor::NextElement() {
    return StepToNext(QLatin1Char(']'));
}

void JsonCursor::SkipString() {
    ++m_at;
    while (m_at < m_end) {
        const QChar c = *m_at++;
        if (c == QLatin1Char('"')) return;
        if (c == QLatin1Char('\\') && m_at < m_end) ++m_at;
    }
}

// Copies whole runs between escapes instead of single characters; a string without a backslash is
// done after the first run. The result owns its characters and does not depend on the viewed text.
QString JsonCursor::DecodeString() {
    ++m_at;
    const QChar* start = m_at;
    while (m_at < m_end && *m_at != QLatin1Char('"') && *m_at != QLatin1Char('\\')) ++m_at;
    QString text(start, m_at - start);
    while (m_at < m_end && *m_at != QLatin1Char('"')) {
        // At a backslash: an escape, then plain characters up to the next one.
        ++m_at;
        if (m_at == m_end) break;
        const char16_t escaped = m_at->unicode();
        ++m_at;
        switch (escaped) {
            case 'b':
                text += QChar(u'\b');
                break;
            case 'f':
                text += QChar(u'\f');
                break;
            case 'n':
                text += QChar(u'\n');
                break;
            case 'r':
                text += QChar(u'\r');
                break;
            case 't':
                text += QChar(u'\t');
                break;
            case 'u': {
                char16_t unit = 0;
                // Builds one UTF-16 unit: 00e9 gives 0, 0, 14, then 14 * 16 + 9 = 233. A surrogate
                // pair written as two escapes is appended as two units and so forms its character
                // without extra work.
                for (int i = 0; i < 4 && m_at < m_end; ++i, ++m_at)
                    unit = char16_t(unit * 16 + HexValue(*m_at));
                text += QChar(unit);
                break;
            }
            default:
                text += QChar(escaped);
                break;  // '"', '\\' and '/'
        }
        start = m_at;
        while (m_at < m_end && *m_at != QLatin1Char('"') && *m_at != QLatin1Char('\\')) ++m_at;
        text.append(start, m_at - start);
    }
    if (m_at < m_end) ++m_at;  // the closing quote
    return text;
}

void JsonCursor::Skip() {
    if (m_at == m_end) return;
    switch (m_at->unicode()) {
        case '"':
            SkipString();
            break;
        case '{':
        case '[': {
            // Brackets inside strings do not count; the text is well formed, so
            // the brackets of either kind pair up.
            int depth = 0;
            // Counts brackets instead of recursing. For [{"a":"]"}] the depth goes 1, 2, then the
            // string is passed whole, then 1 and 0. m_at moves before the test, so the break
            // leaves it behind the closing bracket.
            while (m_at < m_end) {
                const char16_t c = m_at->unicode();
                if (c == '"') {
                    SkipString();
                    continue;
                }
                ++m_at;
                if (c == '{' || c == '[') ++depth;
                if ((c == '}' || c == ']') && --depth == 0) break;
            }
            break;
        }
        default:
            // A number or a word: up to the next delimiter.
            while (m_at < m_end && !IsBlank(*m_at) && *m_at != QLatin1Char(',') &&
                   *m_at != QLatin1Char('}') && *m_at != QLatin1Char(']'))
                ++m_at;
            break;
    }
    SkipBlanks();
}

QString JsonCursor::ReadString() {
    if (Peek() != Kind::String) {
        Skip();
        return QString();
    }
    QString text = DecodeString();
    SkipBlanks();
    return text;
}

int JsonCursor::ReadInt(int fallback) {
    if (Peek() != Kind::Number) {
        Skip();
        return fallback;
    }
    // Skip finds the end of the number but also passes the blanks behind it, so end is walked
    // back: "42 ," yields just "42".
    const QChar* start = m_at;
    Skip();
    const QChar* end = m_at;
    while (end > start && IsBlank(end[-1])) --end;
    // Most numbers are small whole numbers: read those without a conversion.
    const QChar* digits = start + (*start == QLatin1Char('-') ? 1 : 0);
    // Nine digits reach 999999999 at most, which fits an int with either sign. A point or exponent
    // stops the loop before end and sends the number to the conversion below.
    if (end - digits <= 9) {
        qint64 value = 0;
        const QChar* p = digits;
        while (p < end && IsDigit(*p)) value = value * 10 + (p++->unicode() - '0');
        if (p == end && p > digits) return int(*start == QLatin1Char('-') ? -value : value);
    }
    bool ok = false;
    // A double holds each int exactly, so the limits are compared without rounding. 1e3 gives 1000
    // and 2.0 gives 2, while 1.5 and 3000000000 give the fallback. The range test must precede the
    // cast, which is undefined for values outside int.
    const double value = QStringView(start, end - start).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value != std::trunc(value) ||
        value < double(std::numeric_limits<int>::min()) || value > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(value);
}

bool JsonCursor::ReadBool() {
    // Among well-formed values only true starts with a t. The test has to come before Skip moves
    // the cursor away.
    const bool value = m_at < m_end && *m_at == QLatin1Char('t');
    Skip();
    return value;
}
