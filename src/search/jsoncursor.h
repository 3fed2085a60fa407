#pragma once
// A reader that walks one JSON text once, front to back, without building a
// tree of it: the page snapshot of a long result page is some ten million
// characters, and a document object made of it, then copied into the
// snapshot's own structures, cost more than the reading itself.
//
// The text is checked whole when the cursor is made (IsWellFormed); a cursor
// on a text that is not one well-formed JSON value reads as a single null.
// Reading is lenient in the way the snapshot needs: asking for a kind the
// value is not of skips it and gives the empty value (an empty string, the
// fallback number, false, an object or array with no members), so a decoder
// reads what it expects and lets the rest go by.
//
// The cursor holds a view of the text; the text must outlive it.
#include <QString>
#include <QStringView>

class JsonCursor {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    explicit JsonCursor(QStringView text);

    // Whether the text is exactly one JSON value with blanks around it, nested
    // at most kMaxDepth deep.
    static bool IsWellFormed(QStringView text);
    static constexpr int kMaxDepth = 1024;

    // What the value at the cursor is.
    Kind Peek() const;

    // An object: EnterObject steps into it (or, at a value of another kind,
    // skips that and returns false); NextMember then steps over the next
    // member's name and returns it, with the cursor on its value, or returns
    // false after the closing brace. Every member's value must be read or
    // skipped before the next NextMember.
    bool EnterObject();
    bool NextMember(QString& name);

    // An array, the same way: NextElement returns true with the cursor on the
    // next element, or false after the closing bracket.
    bool EnterArray();
    bool NextElement();

    // Read the value at the cursor and step over it; a value of another kind
    // is skipped and gives the empty value.
    QString ReadString();
    // A number that is a whole number within int's range; anything else gives
    // fallback.
    int ReadInt(int fallback);
    bool ReadBool();
    void Skip();

private:
    // Steps into a container of that kind, or skips a value of another kind.
    bool Enter(Kind kind);
    // Steps over the comma before the next member or element; false after
    // the container's closing bracket.
    bool StepToNext(QChar closing);
    void SkipBlanks();
    void SkipString();
    // Decodes the string starting at m_at (its opening quote) and steps over it.
    QString DecodeString();

    const QChar* m_at;
    const QChar* m_end;
};
