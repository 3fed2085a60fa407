/*
 * Pins down how JsonCursor treats a text: which texts pass as JSON, how deep they may nest, and
 * what a caller gets while walking one. The walk opens a container with EnterObject or EnterArray,
 * then steps with NextMember or NextElement until that returns false, taking each value with a
 * read or Skip in between. A text that fails the grammar check looks like null from the start, so
 * the same calling code runs over bad input and finds nothing.
 */
#include "search/jsoncursor.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The checker follows the grammar of JSON (RFC 8259), which is what a
// browser's JSON.stringify writes; it is stricter than Qt's own parser, which
// lets an unknown escape, a raw line break in a string and "1." pass.
TEST(JsonCursor, ChecksTheGrammar) {
    struct Case {
        const char* name;
        const char* text;
        bool wellFormed;
    };
    // Raw literals hand their backslashes to the checker, so the unknown escape row arrives as a
    // backslash, x, 4 and 1. In ordinary literals the compiler turns \n into a real line break,
    // which is what the raw line break row needs.
    const Case cases[] = {
        {"empty object", "{}", true},
        {"empty array", " [ ] ", true},
        {"nested", R"({"a":[1,{"b":null},true,false,"x"],"c":{}})", true},
        {"blanks everywhere", "\t{ \"a\" :\r\n [ 1 , 2 ] }\n", true},
        {"numbers", "[0,-0,12,-3.5,1e3,1E+3,2.5e-3,-0.0]", true},
        {"escapes", R"(["\"\\\/\b\f\n\r\t","\u00e9\u4E2D"])", true},
        {"a string alone", " \"text\" ", true},
        {"a word alone", "null", true},
        {"nothing", "", false},
        {"unclosed object", "{\"a\":1", false},
        {"unclosed string", "[\"abc]", false},
        {"trailing comma in array", "[1,]", false},
        {"trailing comma in object", "{\"a\":1,}", false},
        {"missing colon", "{\"a\" 1}", false},
        {"name not a string", "{a:1}", false},
        {"leading zero", "[01]", false},
        {"bare minus", "[-]", false},
        {"dot without digits", "[1.]", false},
        {"exponent without digits", "[1e]", false},
        {"plus sign", "[+1]", false},
        {"unknown escape", R"(["\x41"])", false},
        {"short unicode escape", R"(["\u12"])", false},
        {"raw line break in a string", "[\"a\nb\"]", false},
        {"misspelt word", "[tru]", false},
        {"two values", "{} {}", false},
        {"text after the value", "[1] x", false},
        {"mismatched brackets", "[1}", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonCursor::IsWellFormed(QString::fromUtf8(c.text)), c.wellFormed) << c.name;
}

TEST(JsonCursor, NestingDeeperThanTheLimitIsRefused) {
    // Depth counts open brackets: nested(3) gives [[[]]], an empty array inside two others.
    const auto nested = [](int depth) {
        return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
    };
    // The limit itself is still allowed; one level more is refused.
    EXPECT_TRUE(JsonCursor::IsWellFormed(nested(JsonCursor::kMaxDepth)));
    EXPECT_FALSE(JsonCursor::IsWellFormed(nested(JsonCursor::kMaxDepth + 1)));
    // Deep enough to overflow a recursive reader's stack: refused, not a crash.
    EXPECT_FALSE(JsonCursor::IsWellFormed(nested(200000)));
}

// Reads an object's members by name, in any order, skipping what is not asked
// for, and gives empty values for values of another kind.
TEST(JsonCursor, ReadsMembersAndGivesEmptyValuesForOtherKinds) {
    const QString text =
        QStringLiteral(R"({ "s" : "a\"b\\c\/\u00e9\ud83d\ude00\n", "skip": {"x":[1,{"y":"]}"}],"z":"{"},)"
                       R"("n": -42, "big": 3000000000, "half": 2.5, "exp": 1e2, "t": true, "f": false,)"
                       R"("list": [ "x" , 7 , null , ["in"] ], "wrong": [1], "last": "end" })");
    JsonCursor cursor(text);
    ASSERT_TRUE(cursor.EnterObject());
    QString name;
    QStringList names;
    while (cursor.NextMember(name)) {
        names << name;
        if (name == QLatin1String("s")) {
            EXPECT_EQ(cursor.ReadString(), QString::fromUtf8("a\"b\\c/\u00e9\U0001F600\n"));
        } else if (name == QLatin1String("n")) {
            EXPECT_EQ(cursor.ReadInt(0), -42);
        } else if (name == QLatin1String("big") || name == QLatin1String("half")) {
            // 3000000000 is above 2147483647, the largest 32-bit int, and 2.5 is not whole. Both
            // give back the caller's fallback instead of a wrapped or rounded number.
            EXPECT_EQ(cursor.ReadInt(-1), -1) << qPrintable(name);
        } else if (name == QLatin1String("exp")) {
            // What counts is the value, not the spelling: 1e2 is whole, so it reads as 100.
            EXPECT_EQ(cursor.ReadInt(-1), 100);
        } else if (name == QLatin1String("t") || name == QLatin1String("f")) {
            EXPECT_EQ(cursor.ReadBool(), name == QLatin1String("t"));
        } else if (name == QLatin1String("list")) {
            ASSERT_TRUE(cursor.EnterArray());
            QStringList read;
            while (cursor.NextElement()) read << cursor.ReadString();
            // A failed read still uses up its element. The inner array goes as one value, so "in"
            // does not show up and the loop ends after four.
            EXPECT_EQ(read, QStringList({"x", "", "", ""}));
        } else if (name == QLatin1String("wrong")) {
            // Reading an array as a string must also step past it, or "last" would not be found
            // next.
            EXPECT_EQ(cursor.ReadString(), QString());
        } else if (name == QLatin1String("last")) {
            EXPECT_EQ(cursor.ReadString(), "end");
        } else {
            cursor.Skip();
        }
    }
    EXPECT_EQ(names,
              QStringList({"s", "skip", "n", "big", "half", "exp", "t", "f", "list", "wrong", "last"}));
    // Once the object has ended, asking again keeps returning false.
    EXPECT_FALSE(cursor.NextMember(name));
}

TEST(JsonCursor, ATextThatIsNotJsonReadsAsNull) {
    // An unclosed object, a trailing comma and a null QString: the first two begin like good JSON,
    // yet not even their opening bracket can be entered.
    for (const QString& text : {QStringLiteral("{\"a\":1"), QStringLiteral("[1,]"), QString()}) {
        JsonCursor cursor(text);
        EXPECT_EQ(cursor.Peek(), JsonCursor::Kind::Null) << qPrintable(text);
        EXPECT_FALSE(cursor.EnterObject());
        EXPECT_FALSE(cursor.EnterArray());
        EXPECT_FALSE(cursor.NextElement());
        EXPECT_EQ(cursor.ReadString(), QString());
    }
}

}  // namespace
