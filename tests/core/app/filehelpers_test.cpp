/*
 * Checks the functions that turn free text into usable file names and folder paths and take paths
 * apart again. Cleaning drops forbidden and invisible characters and outer dots, then shortens the
 * name twice: to 200 bytes in the ANSI encoding, and to what leaves room for a suffix and an
 * extension in UTF-8. CreateFolderPath cleans level by level and stops at the first one that comes
 * to nothing, which it reports through the scripted prompter. The text rules run as tables of
 * cases, while the folder tests create real folders below the test home.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>

#include "app/filehelpers.h"
#include "platform/ansicodec.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

namespace {

const QString kBadFolderMessage = QStringLiteral("文件夹名称有误！不能创建文件夹！");

QString Repeat(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct SanitizeCase {
    const char* name;
    // A QString and not a char pointer, because one row has a NUL in the middle, where a plain C
    // string would end.
    QString input;
    QString expected;
};

class SanitizeFileNameTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeFileNameTest, CleansToOneName) {
    EXPECT_EQ(SanitizeFileName(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeFileNameTest,
    ::testing::Values(
        SanitizeCase{"dots", QStringLiteral("..Report.."), QStringLiteral("Report")},
        SanitizeCase{"forbidden", QStringLiteral("a/b:c*d?e"), QStringLiteral("abcde")},
        SanitizeCase{"all_nine", QStringLiteral("x\\/:*?\"<>|y"), QStringLiteral("xy")},
        SanitizeCase{"only_dots", QStringLiteral("...."), QString()},
        SanitizeCase{"line_breaks_and_nul", QStringLiteral("a\r\nb") + QChar(0) + QStringLiteral("c"),
                     QStringLiteral("abc")},
        SanitizeCase{"parent_reference", QStringLiteral(".."), QString()},
        SanitizeCase{"keeps_blanks_drops_tabs", QStringLiteral(" a\tb "), QStringLiteral(" ab ")},
        // Control characters never reach a file name: escape sequences would
        // reach terminals, C1 controls are invisible.
        SanitizeCase{"escape_sequence", QStringLiteral("Report\x1b[31m red\x1b[0m"),
                     QStringLiteral("Report[31m red[0m")},
        SanitizeCase{"c0_del_and_c1",
                     QStringLiteral("a\x01"
                                    "b\x7f") +
                         QChar(0x85) + QChar(0x9f) + QStringLiteral("c"),
                     QStringLiteral("abc")},
        // Bidirectional formatting would make "...exe" read as "...pdf".
        SanitizeCase{"right_to_left_override", QStringLiteral("Annual report\u202Efdp.exe"),
                     QStringLiteral("Annual reportfdp.exe")},
        SanitizeCase{
            "every_bidi_format",
            QStringLiteral("\u061Ca\u200Eb\u200Fc\u202Ad\u202Be\u202Cf\u202Dg\u2066h\u2067i\u2068j\u2069"),
            QStringLiteral("abcdefghij")},
        SanitizeCase{"dots_behind_controls", QStringLiteral("\t..\u202Ehidden"), QStringLiteral("hidden")},
        SanitizeCase{"other_unicode_stays", QStringLiteral("Zürich – 東京 \u00A0x"),
                     QStringLiteral("Zürich – 東京 \u00A0x")},
        SanitizeCase{"inner_dots_stay", QStringLiteral("a..b"), QStringLiteral("a..b")},
        // 100 Chinese characters pass the 200-byte GBK cut; the file
        // system then keeps 243 UTF-8 bytes of them (81 characters).
        SanitizeCase{"chinese_150", Repeat(QStringLiteral("中"), 150), Repeat(QStringLiteral("中"), 81)},
        SanitizeCase{"ascii_300_keeps_200", Repeat(QStringLiteral("a"), 300),
                     Repeat(QStringLiteral("a"), 200)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SanitizeFileName, FitsTheFileSystemWithRoomForSuffixAndExtension) {
    // 198 GBK bytes pass the ANSI cut, but their 264 UTF-8 bytes leave no room
    // for a numbering suffix and an extension within 255 bytes.
    const QString mixed = Repeat(QStringLiteral("中a"), 66);
    const QString cleaned = SanitizeFileName(mixed);
    // The suffix and extension used here take 6 bytes each, and 255 less 12 leaves 243 for the
    // name. This is where the 81 Chinese characters in the table above come from: 81 times 3 bytes
    // is 243.
    EXPECT_LE(cleaned.toUtf8().size() + QStringLiteral("[0001].abcde").size(), 255);
    // The name may just be shortened at its end, not altered.
    EXPECT_TRUE(mixed.startsWith(cleaned));
    EXPECT_LE(ansi::Encode(cleaned).size(), 200);
}

TEST(SanitizeFileName, HugeNameIsCutOnACharacterBoundary) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one surrogate pair
    const QString cleaned = SanitizeFileName(Repeat(emoji + QStringLiteral("x"), 10000));
    // Must stop the test when it fails, since back() needs at least one character.
    ASSERT_FALSE(cleaned.isEmpty());
    // A cut between the two halves of an emoji would leave a high surrogate at the end, which has
    // no valid UTF-8 form.
    EXPECT_FALSE(cleaned.back().isHighSurrogate());
    EXPECT_LE(ansi::Encode(cleaned).size(), 200);
}

// Adds a fallback to SanitizeFileName. The case " \t " shows that blanks alone count as nothing as
// well: sanitizing drops the tab but keeps the blanks, which would make an invisible name.
TEST(CleanFileName, ANameThatCleansToNothingGetsAVisibleName) {
    for (const QString& text : {QString(), QStringLiteral(".."), QStringLiteral("???"),
                                QStringLiteral(" \t "), QStringLiteral("\u202E.")})
        EXPECT_EQ(CleanFileName(text), QStringLiteral("未命名")) << text.toStdString();
    EXPECT_EQ(FallbackFileName(), QStringLiteral("未命名"));
    EXPECT_EQ(CleanFileName(QStringLiteral("..Report..")), QStringLiteral("Report"));
    // The fallback must not move into SanitizeFileName: with it, a ".." level in a path would turn
    // into a real folder instead of being refused.
    EXPECT_EQ(SanitizeFileName(QStringLiteral("..")), QString()) << "folder levels still see nothing";
}

// The stem gets what the suffix and extension leave over. "[001]" and ".pdf" take 9 of 255 bytes,
// so 246 remain, which is 82 characters of three bytes.
TEST(FitFileNameStem, TheWholeNameFitsTheFileSystem) {
    const QString wide = Repeat(QStringLiteral("『"), 200);  // three UTF-8 bytes each
    const QString stem = FitFileNameStem(wide, QStringLiteral("[001]"), QStringLiteral("pdf"));
    EXPECT_TRUE(wide.startsWith(stem));
    EXPECT_TRUE(FitsFileSystem(stem + QStringLiteral("[001].pdf")));
    // One more character would make 258 bytes, so the stem is not cut shorter than needed.
    EXPECT_FALSE(FitsFileSystem(stem + QStringLiteral("『[001].pdf")));
    EXPECT_EQ(FitFileNameStem(QStringLiteral("short"), QStringLiteral("[001]"), QStringLiteral("pdf")),
              QStringLiteral("short"));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString cut = FitFileNameStem(Repeat(emoji, 100), QString(), QStringLiteral("pdf"));
    EXPECT_FALSE(cut.back().isHighSurrogate());
    // ".pdf" leaves 251 bytes. 62 emoji of four bytes make 248, and a 63rd would need 252, so
    // three bytes stay unused rather than splitting one.
    EXPECT_EQ(cut.toUtf8().size(), 248);
}

// A character that does not fit whole is left out. In "a中b" the 中 takes bytes two and three, so a
// limit of 2 falls inside it and keeps "a", while 3 keeps "a中". A limit of 0 gives an empty text.
TEST(TruncateAnsiBytes, NeverSplitsADoubleByteCharacter) {
    EXPECT_EQ(TruncateAnsiBytes(Repeat(QStringLiteral("中"), 150), 200), Repeat(QStringLiteral("中"), 100));
    EXPECT_EQ(TruncateAnsiBytes(QStringLiteral("a中b"), 2), QStringLiteral("a"));
    EXPECT_EQ(TruncateAnsiBytes(QStringLiteral("a中b"), 3), QStringLiteral("a中"));
    EXPECT_EQ(TruncateAnsiBytes(QStringLiteral("abc"), 0), QString());
}

struct SplitPathCase {
    const char* name;
    // The folder keeps its closing slash and the extension comes without its dot, so "/x/a.txt"
    // gives "/x/", "a" and "txt".
    QString path, folder, base, extension;
};

class SplitPathPartsTest : public ::testing::TestWithParam<SplitPathCase> {};

// Just the last dot can start an extension, and not in all cases: "backup2020" is too long for one
// and stays in the base name, and in ".pdf" nothing would be left before the dot. Blanks around
// the whole path are dropped first.
TEST_P(SplitPathPartsTest, Splits) {
    const PathParts parts = SplitPathParts(GetParam().path);
    EXPECT_EQ(parts.folder, GetParam().folder);
    EXPECT_EQ(parts.baseName, GetParam().base);
    EXPECT_EQ(parts.extension, GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitPathPartsTest,
    ::testing::Values(SplitPathCase{"two_dots", "/x/report.final.pdf", "/x/", "report.final", "pdf"},
                      SplitPathCase{"long_extension", "/x/data.backup2020", "/x/", "data.backup2020", ""},
                      SplitPathCase{"no_folder", "readme", "", "readme", ""},
                      SplitPathCase{"dot_only_name", "/x/.pdf", "/x/", ".pdf", ""},
                      SplitPathCase{"trimmed", "  /x/a.txt  ", "/x/", "a", "txt"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberSuffixCase {
    const char* name;
    // The number stays text, so the leading zeros of "003" survive and the width of the numbering
    // can be kept.
    QString base, stem, number;
};

class SplitNumberSuffixTest : public ::testing::TestWithParam<NumberSuffixCase> {};

// A suffix needs digits in brackets at the very end and a stem before them. If any of this is
// missing, as in "[5]" or "paper[2]x", the whole base comes back as the stem with an empty number.
TEST_P(SplitNumberSuffixTest, Splits) {
    const NumberSuffix split = SplitNumberSuffix(GetParam().base);
    EXPECT_EQ(split.stem, GetParam().stem);
    EXPECT_EQ(split.number, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitNumberSuffixTest,
                         ::testing::Values(NumberSuffixCase{"number", "paper[003]", "paper", "003"},
                                           NumberSuffixCase{"letters", "paper[a]", "paper[a]", ""},
                                           NumberSuffixCase{"empty_stem", "[5]", "[5]", ""},
                                           NumberSuffixCase{"not_last", "paper[2]x", "paper[2]x", ""},
                                           NumberSuffixCase{"blanks_trimmed", "p[ 7 ]", "p", "7"},
                                           NumberSuffixCase{"reversed", "p]3[", "p]3[", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The path comes back without the closing slash it was given, and success is silent.
TEST(CreateFolderPath, CreatesEveryLevel) {
    const QString root = testhome::Root();
    const QString result = CreateFolderPath(root + QStringLiteral("/new/sub/"));
    EXPECT_EQ(result, root + QStringLiteral("/new/sub"));
    EXPECT_TRUE(QFileInfo(result).isDir());
    EXPECT_TRUE(Prompts().messages.empty());
}

// The folder made can differ from the one asked for, so a caller has to go on with the returned
// path.
TEST(CreateFolderPath, CleansEachLevel) {
    const QString root = testhome::Root();
    EXPECT_EQ(CreateFolderPath(root + QStringLiteral("/a*b/c")), root + QStringLiteral("/ab/c"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/ab/c")).isDir());
}

// "*?|" consists of forbidden characters and cleans to nothing. Work stops there: the level before
// it stays and is returned, and "lost" is not created one level too high.
TEST(CreateFolderPath, UnusableLevelStopsWithTheMessageAndKeepsWhatWasBuilt) {
    const QString root = testhome::Root();
    EXPECT_EQ(CreateFolderPath(root + QStringLiteral("/keep/*?|/lost")), root + QStringLiteral("/keep"));
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{kBadFolderMessage});
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/keep/lost")));
}

// ".." also cleans to nothing, so it ends the path like any unusable level instead of climbing to
// the parent.
TEST(CreateFolderPath, NeverLeavesTheFolderGiven) {
    const QString root = testhome::Root();
    const QString result = CreateFolderPath(root + QStringLiteral("/inside/../escape"));
    EXPECT_EQ(result, root + QStringLiteral("/inside"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/escape")));
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{kBadFolderMessage});
}

// With no usable level at all there is no folder to name, so the result is empty and not the
// current folder or the root.
TEST(CreateFolderPath, RelativeAndEmptyInput) {
    EXPECT_EQ(CreateFolderPath(QString()), QString());
    EXPECT_EQ(CreateFolderPath(QStringLiteral("..")), QString());
    EXPECT_EQ(CreateFolderPath(QStringLiteral("//")), QString());
}

TEST(CreateFolderPath, HugeLevelNameIsCutNotRefused) {
    const QString root = testhome::Root();
    const QString result = CreateFolderPath(root + QLatin1Char('/') + Repeat(QStringLiteral("x"), 10000));
    ASSERT_FALSE(result.isEmpty());
    EXPECT_TRUE(QFileInfo(result).isDir());
    // The long name became one folder directly below the root, and was not spread over several
    // levels.
    EXPECT_EQ(QFileInfo(result).absolutePath(), root);
}

TEST(FileAndFolderExists, TellFilesFromFolders) {
    const QString folder = testhome::MakeFolder(QStringLiteral("f"));
    QFile file(folder + QStringLiteral("/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(FileExists(file.fileName()));
    EXPECT_FALSE(FolderExists(file.fileName()));
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_FALSE(FileExists(folder));
    // A pattern is taken literally, so it does not match the a.txt that lies in this folder.
    EXPECT_FALSE(FileExists(folder + QStringLiteral("/*.txt")));
    EXPECT_FALSE(FileExists(QString()));
}

// The closing slash makes no difference: both spellings of 2020 open on "papers". Blank input, a
// missing parent and the root itself, which has no parent, all lead to "/".
TEST(BrowseStartFolder, OpensOnTheParentOfTheGivenFolder) {
    const QString root = testhome::Root();
    testhome::MakeFolder(QStringLiteral("papers/2020"));
    EXPECT_EQ(BrowseStartFolder(root + QStringLiteral("/papers/2020/")), root + QStringLiteral("/papers/"));
    EXPECT_EQ(BrowseStartFolder(root + QStringLiteral("/papers/2020")), root + QStringLiteral("/papers/"));
    EXPECT_EQ(BrowseStartFolder(QStringLiteral("   ")), QStringLiteral("/"));
    EXPECT_EQ(BrowseStartFolder(root + QStringLiteral("/missing/x/")), QStringLiteral("/"));
    EXPECT_EQ(BrowseStartFolder(QStringLiteral("/")), QStringLiteral("/"));
}

}  // namespace
