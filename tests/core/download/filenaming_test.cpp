/*
 * Checks how a download gets its file name, from raw header values and addresses to a path that is
 * still free on disk. Most groups are tables: a struct holds one case, a parameterized fixture
 * runs a single body over the rows, and a lambda turns the row's name into the test's name. Tests
 * that depend on the disk get a folder from testhome::MakeFolder, fill it with Touch and only then
 * call the naming function, because the answer depends on what exists at that moment. The header
 * and address groups work on text alone, apart from one test that carries their results on into
 * ChooseSavePath to show that the path stays inside the save folder.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "app/filehelpers.h"
#include "app/filenaming.h"
#include "download/listitemfiles.h"
#include "platform/safefile.h"
#include "support/testhome.h"

namespace {

// Joins the piece to itself, so the length is times multiplied by the piece's own length: "[]"
// taken 60 times is 120 characters. A count of zero or less gives an empty string.
QString Repeat(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Creates the file or empties an existing one, then writes the content; the QFile closes on
// return, so the bytes are on disk before a naming function looks. The function must return void
// because ASSERT_TRUE leaves it by a plain return. A failed open is recorded as a failure but ends
// this helper only, and the calling test runs on.
void Touch(const QString& path, const QByteArray& content = QByteArray("x")) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// ---------------------------------------------------------------------------
// ChooseSavePath: which name a new download gets when its name is taken.

struct RenameCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of letters, digits and underscores, as GoogleTest demands.
    const char* name;
    QStringList present;  // files already in the save folder
    QString itemName;
    // Written without its dot; an empty one means that the file name has no dot at all, as in the
    // "notes" row.
    QString extension;
    SameNameAction policy;
    QString expectedFile;  // file name of the returned path
    QString expectedName;  // the new name (name column)
};

// Carries no state of its own: the row is the whole input, and each row runs as a separate test
// with a new fixture object.
class RenameSavePathTest : public ::testing::TestWithParam<RenameCase> {};

TEST_P(RenameSavePathTest, ChoosesTheFreeName) {
    const RenameCase& c = GetParam();
    const QString folder = testhome::MakeFolder(QStringLiteral("save"));
    // The files must stand there before the call, since ChooseSavePath decides by what it finds in
    // the folder.
    for (const QString& file : c.present) Touch(folder + QLatin1Char('/') + file);

    // A marker that no row expects. Without it, a call that forgot to set the name could go
    // unnoticed.
    QString newName = QStringLiteral("unchanged?");
    const QString path = ChooseSavePath(folder, c.itemName, c.extension, c.policy, &newName);

    // The whole path is compared, so this also proves that exactly one separator joins folder and
    // file.
    EXPECT_EQ(path, folder + QLatin1Char('/') + c.expectedFile);
    // The reported name has no extension. It is set when nothing had to change too, as in the rows
    // for a free name and for overwriting.
    EXPECT_EQ(newName, c.expectedName);
}

const SameNameAction kRename = SameNameAction::Rename;

// A number in the last brackets is the counter's start: with "Paper[7].pdf" taken, 7 padded to
// three digits gives the free "Paper[007].pdf". Without a counter, numbering starts at 1. A start
// of 0 tries the bare name, but counting up from -1 passes through "[000]". Brackets around other
// text become corner quotes. The 255 bytes include number and extension: 246 letters, "[001]" and
// ".pdf" make 246 + 5 + 4 = 255. In the quoted row 41 pairs take 246 bytes, one more quote 3 and
// ".pdf" 4, so 253; another quote would make 256.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenameSavePathTest,
    ::testing::Values(
        RenameCase{"free_name_stays", {}, "Paper", "pdf", kRename, "Paper.pdf", "Paper"},
        RenameCase{"first_collision", {"Paper.pdf"}, "Paper", "pdf", kRename, "Paper[001].pdf", "Paper[001]"},
        RenameCase{"second_collision",
                   {"Paper.pdf", "Paper[001].pdf"},
                   "Paper",
                   "pdf",
                   kRename,
                   "Paper[002].pdf",
                   "Paper[002]"},
        RenameCase{"counts_from_trailing_number",
                   {"Paper[7].pdf"},
                   "Paper[7]",
                   "pdf",
                   kRename,
                   "Paper[007].pdf",
                   "Paper[007]"},
        RenameCase{"text_after_number_dropped",
                   {"Paper[7]final.pdf"},
                   "Paper[7]final",
                   "pdf",
                   kRename,
                   "Paper[007].pdf",
                   "Paper[007]"},
        // Cut at its bracket, such a name would leave a hidden ".pdf".
        RenameCase{"bare_bracket_name_kept", {"[0].pdf"}, "[0]", "pdf", kRename, "『0』.pdf", "『0』"},
        RenameCase{"blank_before_bracket_kept", {" [3]x.pdf"}, " [3]x", "pdf", kRename, " 『3』x.pdf", " 『3』x"},
        RenameCase{
            "counter_widens_past_999", {"P[999].pdf"}, "P[999]", "pdf", kRename, "P[1000].pdf", "P[1000]"},
        // The file system's 255 bytes hold for the final name: each bracket
        // becomes a corner quote of three bytes, and the number comes on top.
        RenameCase{"quoted_brackets_cut_to_fit",
                   {Repeat(QStringLiteral("[]"), 60) + ".pdf"},
                   Repeat(QStringLiteral("[]"), 60),
                   "pdf",
                   kRename,
                   Repeat(QStringLiteral("『』"), 41) + "『.pdf",
                   Repeat(QStringLiteral("『』"), 41) + "『"},
        RenameCase{"longest_cleaned_name_numbered",
                   {Repeat(QStringLiteral("中"), 81) + ".pdf", Repeat(QStringLiteral("中"), 81) + "[9].pdf"},
                   Repeat(QStringLiteral("中"), 81) + "[9]",
                   "pdf",
                   kRename,
                   Repeat(QStringLiteral("中"), 81) + "[009].pdf",
                   Repeat(QStringLiteral("中"), 81) + "[009]"},
        RenameCase{"long_name_numbered_within_the_limit",
                   {Repeat(QStringLiteral("x"), 250) + ".pdf"},
                   Repeat(QStringLiteral("x"), 250),
                   "pdf",
                   kRename,
                   Repeat(QStringLiteral("x"), 246) + "[001].pdf",
                   Repeat(QStringLiteral("x"), 246) + "[001]"},
        RenameCase{"bracket_text_becomes_corner_quotes",
                   {"A [x] note.pdf"},
                   "A [x] note",
                   "pdf",
                   kRename,
                   "A 『x』 note.pdf",
                   "A 『x』 note"},
        RenameCase{"quoted_name_taken_too",
                   {"A [x] note.pdf", "A 『x』 note.pdf"},
                   "A [x] note",
                   "pdf",
                   kRename,
                   "A 『x』 note[001].pdf",
                   "A 『x』 note[001]"},
        RenameCase{"earlier_brackets_quoted",
                   {"a[b]c[2].pdf"},
                   "a[b]c[2]",
                   "pdf",
                   kRename,
                   "a『b』c[002].pdf",
                   "a『b』c[002]"},
        RenameCase{"spaces_inside_brackets",
                   {"Paper[ 7 ].pdf"},
                   "Paper[ 7 ]",
                   "pdf",
                   kRename,
                   "Paper[007].pdf",
                   "Paper[007]"},
        RenameCase{"zero_counter_tries_bare_name",
                   {"Paper[0].pdf"},
                   "Paper[0]",
                   "pdf",
                   kRename,
                   "Paper.pdf",
                   "Paper"},
        RenameCase{"negative_counter_counts_up_through_zero",
                   {"P[-1].pdf", "P[-001].pdf"},
                   "P[-1]",
                   "pdf",
                   kRename,
                   "P[000].pdf",
                   "P[000]"},
        RenameCase{"fraction_rounds_half_to_even_down",
                   {"P[2.5].pdf"},
                   "P[2.5]",
                   "pdf",
                   kRename,
                   "P[002].pdf",
                   "P[002]"},
        RenameCase{"fraction_rounds_half_to_even_up",
                   {"P[3.5].pdf"},
                   "P[3.5]",
                   "pdf",
                   kRename,
                   "P[004].pdf",
                   "P[004]"},
        RenameCase{
            "exponent_is_a_number", {"P[1e3].pdf"}, "P[1e3]", "pdf", kRename, "P[1000].pdf", "P[1000]"},
        // The largest 32-bit counter still counts, and counting past it does not wrap.
        RenameCase{"int32_max_counts_on",
                   {"P[2147483647].pdf"},
                   "P[2147483647]",
                   "pdf",
                   kRename,
                   "P[2147483648].pdf",
                   "P[2147483648]"},
        // Numbers a 32-bit counter cannot hold stay part of the name.
        RenameCase{"beyond_int32_stays_text",
                   {"P[2147483648].pdf"},
                   "P[2147483648]",
                   "pdf",
                   kRename,
                   "P『2147483648』.pdf",
                   "P『2147483648』"},
        RenameCase{"below_int32_stays_text",
                   {"P[-2147483649].pdf"},
                   "P[-2147483649]",
                   "pdf",
                   kRename,
                   "P『-2147483649』.pdf",
                   "P『-2147483649』"},
        RenameCase{"large_exponent_stays_text",
                   {"P[1e10].pdf"},
                   "P[1e10]",
                   "pdf",
                   kRename,
                   "P『1e10』.pdf",
                   "P『1e10』"},
        RenameCase{"hexadecimal_stays_text",
                   {"P[0x1F].pdf"},
                   "P[0x1F]",
                   "pdf",
                   kRename,
                   "P『0x1F』.pdf",
                   "P『0x1F』"},
        RenameCase{"currency_stays_text", {"P[$5].pdf"}, "P[$5]", "pdf", kRename, "P『$5』.pdf", "P『$5』"},
        RenameCase{"grouped_digits_stay_text",
                   {"P[1,000].pdf"},
                   "P[1,000]",
                   "pdf",
                   kRename,
                   "P『1,000』.pdf",
                   "P『1,000』"},
        RenameCase{
            "infinity_stays_text", {"P[inf].pdf"}, "P[inf]", "pdf", kRename, "P『inf』.pdf", "P『inf』"},
        RenameCase{"empty_brackets_stay_text", {"P[].pdf"}, "P[]", "pdf", kRename, "P『』.pdf", "P『』"},
        RenameCase{
            "reversed_brackets_are_text", {"a]b[c.pdf"}, "a]b[c", "pdf", kRename, "a』b『c.pdf", "a』b『c"},
        RenameCase{"no_extension_no_dot", {"notes"}, "notes", "", kRename, "notes[001]", "notes[001]"},
        RenameCase{"overwrite_returns_taken_path",
                   {"Paper.pdf"},
                   "Paper",
                   "pdf",
                   SameNameAction::Overwrite,
                   "Paper.pdf",
                   "Paper"}),
    [](const auto& info) { return std::string(info.param.name); });

// The check for a taken name has to count directories as well as files, because a download cannot
// be written to a path where a folder stands.
TEST(RenameSavePath, AFolderOfThatNameCountsAsTaken) {
    const QString folder = testhome::MakeFolder(QStringLiteral("save"));
    QDir(folder).mkdir(QStringLiteral("Paper.pdf"));
    // The last argument is left out here: a caller that does not need the new name may omit it.
    EXPECT_EQ(ChooseSavePath(folder, QStringLiteral("Paper"), QStringLiteral("pdf"), kRename),
              folder + QStringLiteral("/Paper[001].pdf"));
}

// A folder whose creation failed comes as "": the file must not land at the
// root of the file system.
TEST(RenameSavePath, NoFolderGivesNoPath) {
    // Starts out null, so the check for "Paper" below fails unless the call really sets it.
    QString newName;
    // QString treats a null and an empty string as equal, so either one passes as "no path".
    EXPECT_EQ(ChooseSavePath(QString(), QStringLiteral("Paper"), QStringLiteral("pdf"), kRename, &newName),
              QString());
    // The name is still reported although there is no path, so a caller must test the path, not
    // the name, to learn that the choice failed.
    EXPECT_EQ(newName, QStringLiteral("Paper"));
}

// Nothing is created between the calls, so they see the same empty folder and their results can be
// compared directly.
TEST(RenameSavePath, FolderWithOrWithoutSeparatorGivesOnePath) {
    const QString folder = testhome::MakeFolder(QStringLiteral("save"));
    const QString withSeparator = WithTrailingSeparator(folder);
    // Equality alone would also hold if both forms were wrong in the same way; the check after
    // this one pins the actual path.
    EXPECT_EQ(ChooseSavePath(folder, QStringLiteral("a"), QStringLiteral("pdf"), kRename),
              ChooseSavePath(withSeparator, QStringLiteral("a"), QStringLiteral("pdf"), kRename));
    EXPECT_EQ(ChooseSavePath(withSeparator, QStringLiteral("a"), QStringLiteral("pdf"), kRename),
              withSeparator + QStringLiteral("a.pdf"));
}

// ---------------------------------------------------------------------------
// NeedsDownload and the option captions.

TEST(NeedsDownload, SkipMarksAnExistingFileWithItsLength) {
    const QString folder = testhome::MakeFolder(QStringLiteral("save"));
    // The length is picked so that it can be recognised in the size text below; the content itself
    // plays no part.
    Touch(folder + QStringLiteral("/Paper.pdf"), QByteArray(12345, 'p'));
    // Filled by position: folder, name, then extension without its dot.
    const NamingInput item{folder, QStringLiteral("Paper"), QStringLiteral("pdf")};

    // With Skip, an existing file settles the matter, and the decision carries what the list can
    // show in place of a transfer: the file's length in bytes as plain digits, and a status that
    // reads "already exists, skipped".
    const DownloadDecision skipped = NeedsDownload(item, SameNameAction::Skip);
    EXPECT_FALSE(skipped.needed);
    EXPECT_EQ(skipped.sizeText, QStringLiteral("12345"));
    EXPECT_EQ(skipped.statusText, QStringLiteral("已存在，跳过"));

    // The same file on disk does not stop the other two actions. Where the download then goes is
    // the business of ChooseSavePath, which numbers the name or returns the taken path.
    EXPECT_TRUE(NeedsDownload(item, SameNameAction::Rename).needed);
    EXPECT_TRUE(NeedsDownload(item, SameNameAction::Overwrite).needed);
    // Skip alone is not enough to leave an item out: with no "Other.pdf" in the folder the
    // download is still needed.
    EXPECT_TRUE(NeedsDownload({folder, QStringLiteral("Other"), QStringLiteral("pdf")}, SameNameAction::Skip)
                    .needed);
}

// An empty extension must lead to "notes" and not to "notes." with a dangling dot, or the existing
// file would be missed and fetched again.
TEST(NeedsDownload, ItemWithoutTypeLooksForTheBareName) {
    const QString folder = testhome::MakeFolder(QStringLiteral("save"));
    Touch(folder + QStringLiteral("/notes"), QByteArray(7, 'n'));
    const DownloadDecision skipped =
        NeedsDownload({folder, QStringLiteral("notes"), QString()}, SameNameAction::Skip);
    EXPECT_FALSE(skipped.needed);
    EXPECT_EQ(skipped.sizeText, QStringLiteral("7"));
    // A type given but not on disk: nothing to skip.
    EXPECT_TRUE(NeedsDownload({folder, QStringLiteral("notes"), QStringLiteral("pdf")}, SameNameAction::Skip)
                    .needed);
}

// The captions mean skip, overwrite and rename, in that order. Blanks around a caption are
// ignored. Unknown or empty text falls back to Rename, the action that picks a free name and so
// leaves an existing file as it is.
TEST(SameNameActionText, CaptionsMapToActions) {
    EXPECT_EQ(SameNameActionFromText(QStringLiteral("跳过")), SameNameAction::Skip);
    EXPECT_EQ(SameNameActionFromText(QStringLiteral(" 覆盖 ")), SameNameAction::Overwrite);
    EXPECT_EQ(SameNameActionFromText(QStringLiteral("重命名")), SameNameAction::Rename);
    EXPECT_EQ(SameNameActionFromText(QStringLiteral("garbage")), SameNameAction::Rename);
    EXPECT_EQ(SameNameActionFromText(QString()), SameNameAction::Rename);
    // Each action's caption must read back as the same action, so a caption changed in one of the
    // two functions has to be changed in the other.
    for (const SameNameAction action :
         {SameNameAction::Skip, SameNameAction::Overwrite, SameNameAction::Rename})
        EXPECT_EQ(SameNameActionFromText(SameNameActionText(action)), action);
}

// ---------------------------------------------------------------------------
// Media types.

struct TextCase {
    // This row type serves both the media type table and the Content-Disposition table; the
    // fixture decides which function reads the input.
    const char* name;
    QString input;
    // The extension without its dot, or empty when the input yields none.
    QString expected;
};

// Two tables run on this fixture. Their prefixes, Examples and Table, keep the test names apart,
// so a row name has to be unique only within its own table.
class MimeTypeToExtensionTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MimeTypeToExtensionTest, GivesExtension) {
    EXPECT_EQ(MimeTypeToExtension(GetParam().input), GetParam().expected);
}

// Case and blanks do not count, so "ms word" is looked up as "msword" and gives "doc". A subtype
// that is not known gives its leading letters: "g3fax" stops at the digit with "g",
// "force-download" at the dash with "force". A run as long as "postscript" gives nothing.
// "octet-stream" is empty by a rule of its own, since "octet" is no longer than the accepted
// "force". "video/mpeg4" gives "mp", which is not simply the subtype cut at its digit, for that
// would be "mpeg".
INSTANTIATE_TEST_SUITE_P(
    Examples, MimeTypeToExtensionTest,
    ::testing::Values(
        TextCase{"image_jpeg", "image/jpeg", "jpeg"}, TextCase{"image_tiff", "image/tiff", "tif"},
        TextCase{"image_g3fax_cut_at_digit", "image/g3fax", "g"}, TextCase{"text_plain", "text/plain", "txt"},
        TextCase{"audio_mpeg", "audio/mpeg", "mpeg"},
        TextCase{"octet_stream", "application/octet-stream", ""},
        TextCase{"x_pdf_cut_at_dash", "application/x-pdf", "x"},
        TextCase{"force_download", "application/force-download", "force"},
        TextCase{"case_and_spaces", "APPLICATION/ PDF", "pdf"}, TextCase{"no_slash", "pdf", "pdf"},
        TextCase{"three_parts_take_first", "text/html/x", "text"},
        TextCase{"powerpoint", "application/vnd.ms-powerpoint", "ppt"}, TextCase{"empty", "", ""},
        TextCase{"slash_only", "/", ""}, TextCase{"known_main_star", "image/*", ""},
        TextCase{"known_main_empty_sub", "audio/", ""},
        TextCase{"unknown_main_takes_subtype", "model/vrml", "vrml"},
        TextCase{"long_subtype_gives_nothing", "application/postscript", ""},
        TextCase{"spaces_inside_subtype", "application/ms word", "doc"},
        TextCase{"mpeg4_letters_only", "video/mpeg4", "mp"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every row of the table, one subtype each.
INSTANTIATE_TEST_SUITE_P(
    Table, MimeTypeToExtensionTest,
    ::testing::Values(
        TextCase{"swf", "application/x-shockwave-flash", "swf"},
        TextCase{"js", "application/x-javascript", "js"},
        TextCase{"rm", "application/vnd.rn-realmedia", "rm"},
        TextCase{"wpl", "application/vnd.ms-wpl", "wpl"}, TextCase{"kdh", "application/kdh", "kdh"},
        TextCase{"caj", "application/caj", "caj"}, TextCase{"pdf", "application/pdf", "pdf"},
        TextCase{"caa", "application/caa", "caa"}, TextCase{"nh", "application/nh", "nh"},
        TextCase{"wps", "application/vnd.ms-works", "wps"}, TextCase{"ppt", "application/ppt", "ppt"},
        TextCase{"msword", "application/msword", "doc"}, TextCase{"doc", "application/doc", "doc"},
        TextCase{"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
        TextCase{"docx_short", "application/docx", "docx"}, TextCase{"rtf", "application/rtf", "rtf"},
        TextCase{"xls", "application/vnd.ms-excel", "xls"}, TextCase{"x_excel", "application/x-excel", "xls"},
        TextCase{"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
        TextCase{"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
        TextCase{"pps", "application/pps", "pps"},
        TextCase{"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow", "ppsx"},
        TextCase{"dll", "application/x-msdownload", "dll"}, TextCase{"tar", "application/x-tar", "tar"},
        TextCase{"tgz", "application/x-compressed", "tgz"},
        TextCase{"zip", "application/x-zip-compressed", "zip"}, TextCase{"z", "application/x-compress", "z"},
        TextCase{"html", "text/html", "html"}, TextCase{"htm", "text/htm", "htm"},
        TextCase{"xml", "text/xml", "xml"}, TextCase{"css", "text/css", "css"},
        TextCase{"txt", "text/txt", "txt"}, TextCase{"gif", "image/gif", "gif"},
        TextCase{"png", "image/png", "png"}, TextCase{"pjpeg", "image/pjpeg", "pjpeg"},
        TextCase{"ief", "image/ief", "ief"}, TextCase{"x_png", "image/x-png", "png"},
        TextCase{"x_ms_bmp", "image/x-ms-bmp", "bmp"}, TextCase{"ico", "image/x-icon", "ico"},
        TextCase{"mpeg", "video/mpeg", "mpeg"}, TextCase{"avi", "video/x-msvideo", "avi"},
        TextCase{"asf", "video/x-ms-asf", "asf"}, TextCase{"wmv", "video/x-ms-wmv", "wmv"},
        TextCase{"mov", "video/quicktime", "mov"}, TextCase{"amr", "audio/amr", "amr"},
        TextCase{"wma", "audio/x-ms-wma", "wma"}, TextCase{"wav", "audio/x-wav", "wav"},
        TextCase{"ram", "audio/x-pn-realaudio", "ram"}, TextCase{"mid", "audio/midi", "mid"},
        TextCase{"mpegurl", "audio/x-mpegurl", "mpeg"}, TextCase{"mht", "message/rfc822", "mht"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Content-Disposition.

class DispositionExtensionTest : public ::testing::TestWithParam<TextCase> {};

// The input is the field's value alone; finding the field in a header block is tested separately
// below.
TEST_P(DispositionExtensionTest, GivesExtension) {
    EXPECT_EQ(DispositionFileExtension(GetParam().input), GetParam().expected);
}

// The value ends at the first semicolon, even inside quotes: "'a;b.pdf'" is cut to "'a", which has
// no dot. The letters right after the last dot are the extension, in their own case, so "a.mp3"
// gives "mp" and six letters are too many. In "../../etc/passwd" the last dot is followed by a
// slash, which leaves nothing. Control characters go first, or "a.p\tdf" would stop at "p". The
// "filename*" form is passed over, but a plain "filename" after it still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, DispositionExtensionTest,
    ::testing::Values(
        TextCase{"single_quotes_keep_case", "attachment; filename='report.PDF'", "PDF"},
        TextCase{"double_quotes", "attachment; filename=\"report.PDF\"", "PDF"},
        TextCase{"digits_end_the_run", "filename=a.mp3", "mp"},
        TextCase{"last_dot", "filename=archive.tar.gz", "gz"},
        TextCase{"six_letters_too_long", "filename=x.abcdef", ""},
        TextCase{"extended_parameter_ignored", "inline; filename*=UTF-8''a.pdf", ""},
        TextCase{"value_cut_at_semicolon", "filename='a;b.pdf'", ""},
        TextCase{"parameter_name_any_case", "attachment; FileName=a.Caj; size=10", "Caj"},
        TextCase{"extended_then_plain", "attachment; filename*=UTF-8''x.doc; filename=x.pdf", "pdf"},
        TextCase{"no_file_name", "attachment", ""}, TextCase{"no_dot", "attachment; filename=readme", ""},
        TextCase{"control_characters_removed", "filename=\"a.p\tdf\"", "pdf"},
        TextCase{"path_gives_only_extension", "attachment; filename=\"../../etc/x.conf\"", "conf"},
        TextCase{"dot_in_folder_only", "attachment; filename=\"../../etc/passwd\"", ""},
        TextCase{"windows_path", "attachment; filename=..\\..\\Windows\\evil.exe", "exe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DispositionHeader, FoundInTheHeaderBlock) {
    // The field sits between two others, with blanks before its name and on both sides of its
    // value, so one block checks the line search and the trimming together.
    const QString block = QStringLiteral(
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "   Content-Disposition:   attachment; filename=x.caj  \r\nContent-Length: 10\r\n");
    EXPECT_EQ(ContentDispositionOf(block), QStringLiteral("attachment; filename=x.caj"));
    // The field name matches in any case, and neither a blank after the colon nor a line break at
    // the end is needed.
    EXPECT_EQ(ContentDispositionOf(QStringLiteral("CONTENT-DISPOSITION:inline")),
              QStringLiteral("inline"));
    // A block without the field gives an empty string, which callers cannot tell apart from a
    // field with an empty value.
    EXPECT_EQ(ContentDispositionOf(QStringLiteral("Content-Type: text/html\r\n")),
              QString());
    // The field name must be followed directly by the colon.
    EXPECT_EQ(ContentDispositionOf(QStringLiteral("Content-Disposition : inline")),
              QString());
    // Only the first matching line counts.
    EXPECT_EQ(ContentDispositionOf(
                  QStringLiteral("Content-Disposition: a\r\nContent-Disposition: b")),
              QStringLiteral("a"));
    // An empty block is valid input and simply holds no field.
    EXPECT_EQ(ContentDispositionOf(QString()), QString());
}

TEST(DispositionHeader, ComposedFromReplyHeaderPairs) {
    // The pairs are raw bytes; the three escapes are one Chinese character in UTF-8. The dot after
    // them also ends the last escape: a hexadecimal digit in its place would be read as part of
    // it.
    const QList<QPair<QByteArray, QByteArray>> pairs = {
        {"Content-Type", "application/octet-stream"},
        {"Content-Disposition", "attachment; filename=\"\xE6\x96\x87.caj\""}};
    // Joins the pairs into the line form that ContentDispositionOf searches, so a reply's headers
    // and a ready-made block take the same path from here on.
    const QString block = ComposeHeaderBlock(pairs);
    // "application/octet-stream" yields no extension by itself, so "caj" can only come from the
    // composed block.
    EXPECT_EQ(ExtensionFromHeaders(QStringLiteral("application/octet-stream"), block), QStringLiteral("caj"));
}

TEST(StripControlChars, RemovesLineBreaksNulAndTabs) {
    // Control characters are removed inside the text as well as at its ends, and nothing is put in
    // their place: the line break between "a" and "b" leaves "ab".
    EXPECT_EQ(StripControlChars(QStringLiteral("\t a\r\nb") + QChar(0) + QStringLiteral("c \t")),
              QStringLiteral("abc"));
    // Ordinary blanks are trimmed at the ends only; the one between the words stays.
    EXPECT_EQ(StripControlChars(QStringLiteral("  x y  ")), QStringLiteral("x y"));
    EXPECT_EQ(StripControlChars(QString()), QString());
}

// ---------------------------------------------------------------------------
// Extension from the response headers.

struct HeaderCase {
    // The content type is handed over apart from the block, so a row can set one against the other
    // to show which source wins.
    const char* name;
    QString contentType;
    // Holds just the disposition line where a row needs it; an empty block stands for a reply that
    // names no file.
    QString headerBlock;
    QString expected;
};

class ExtensionFromHeadersTest : public ::testing::TestWithParam<HeaderCase> {};

// Runs the full chain from both headers to the extension, where the earlier groups test its parts
// one at a time.
TEST_P(ExtensionFromHeadersTest, GivesExtension) {
    EXPECT_EQ(ExtensionFromHeaders(GetParam().contentType, GetParam().headerBlock), GetParam().expected);
}

// The order is known type, then disposition, then charset. "application/pdf" stays "pdf" although
// the block says "x.caj". "application/octet-stream; charset=gbk" gives "caj" with that block and
// "htm" without it, since a charset suggests a page. Only the first parameter is read, so "name=x;
// charset=gbk" gives nothing, and neither does a charset with no value. With no content type at
// all the disposition decides, and its "PDF" keeps its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionFromHeadersTest,
    ::testing::Values(
        HeaderCase{"html_with_charset_from_table", "text/html; charset=utf-8", "", "html"},
        HeaderCase{"octet_stream_with_charset_is_page", "application/octet-stream; charset=gbk", "", "htm"},
        HeaderCase{"octet_stream_named_by_disposition", "application/octet-stream",
                   "Content-Disposition: attachment; filename=x.caj", "caj"},
        HeaderCase{"disposition_before_charset", "application/octet-stream; charset=gbk",
                   "Content-Disposition: attachment; filename=x.caj", "caj"},
        HeaderCase{"nothing_keeps_type", "application/octet-stream", "", ""},
        HeaderCase{"charset_name_any_case", "application/octet-stream; CHARSET=gbk", "", "htm"},
        HeaderCase{"only_first_parameter_read", "application/octet-stream; name=x; charset=gbk", "", ""},
        HeaderCase{"empty_charset_value", "application/octet-stream; charset=", "", ""},
        HeaderCase{"table_wins_over_disposition", "application/pdf",
                   "Content-Disposition: attachment; filename=x.caj", "pdf"},
        HeaderCase{"spaces_around", "  application/pdf ;charset=binary ", "", "pdf"},
        HeaderCase{"missing_content_type", "", "Content-Disposition: inline; filename=\"a.PDF\"", "PDF"}),
    [](const auto& info) { return std::string(info.param.name); });

// A hostile header or address never reaches outside the save folder: the
// header gives letters only, the address one segment that the cleaning empties
// of separators and dot-only names.
TEST(NamingFromOutside, NeverChoosesAFolder) {
    const QString folder = testhome::MakeFolder(QStringLiteral("save"));
    // The type gives no extension, which forces the result to come from the file name with its
    // parent folders.
    const QString extension = ExtensionFromHeaders(
        QStringLiteral("application/octet-stream"),
        QStringLiteral("Content-Disposition: attachment; filename=\"../../../tmp/evil/x.pdf\""));
    EXPECT_EQ(extension, QStringLiteral("pdf"));

    // Covers dot-only segments, separators as slashes, backslashes and percent escapes, and an
    // address that is really a relative path.
    for (const QString& address :
         {QStringLiteral("http://host/a/.."), QStringLiteral("http://host/a/../"),
          QStringLiteral("http://host/..%2F..%2Fx"), QStringLiteral("http://host/a\\..\\..\\x.pdf"),
          QStringLiteral("http://host/."), QStringLiteral("../../etc/passwd")}) {
        // Both forms are needed because dropping the extension can itself produce a special name:
        // ".." loses its last dot and becomes ".".
        for (const bool drop : {false, true}) {
            // The order matters: FileNameFromUrl may return ".." as it is, and it is
            // SanitizeFileName that has to get rid of it before the name is joined to a folder.
            const QString name = SanitizeFileName(FileNameFromUrl(address, drop));
            EXPECT_FALSE(name.contains(QLatin1Char('/'))) << address.toStdString();
            EXPECT_FALSE(name.contains(QLatin1Char('\\'))) << address.toStdString();
            EXPECT_NE(name, QStringLiteral(".."));
            EXPECT_NE(name, QStringLiteral("."));
            // An empty name is a valid outcome, for example when the address ends in a slash.
            // There is nothing to build a path from then.
            if (name.isEmpty()) continue;
            const QString path = ChooseSavePath(folder, name, extension, kRename);
            // The parent of the chosen path must be the save folder itself, not a folder below it.
            // Both sides are made absolute first, so they compare as text.
            EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath())
                << path.toStdString();
        }
    }
}

// ---------------------------------------------------------------------------
// UniqueNumberedPath.

struct UniqueCase {
    const char* name;
    QStringList present;
    // A bare file name; the test puts the folder in front of it, as it does for the expected one.
    QString asked;
    QString expected;
};

class UniqueNumberedPathTest : public ::testing::TestWithParam<UniqueCase> {};

// Unlike ChooseSavePath, this function takes one complete path and has to find the base name,
// number and extension in it by itself.
TEST_P(UniqueNumberedPathTest, FindsTheFreePath) {
    const UniqueCase& c = GetParam();
    const QString folder = testhome::MakeFolder(QStringLiteral("save"));
    for (const QString& file : c.present) Touch(folder + QLatin1Char('/') + file);
    EXPECT_EQ(UniqueNumberedPath(folder + QLatin1Char('/') + c.asked),
              folder + QLatin1Char('/') + c.expected);
}

// A free path comes back untouched. For a taken one, a number at the end of the base is dropped
// and not counted on: "x[0003].pdf" becomes "x.pdf", and if that is taken too, "x[0001].pdf".
// Numbers have four digits here, against three in ChooseSavePath, and other brackets stay as they
// are. "[5].pdf" keeps its bracket, because without it only ".pdf" would be left, and so becomes
// "[5][0001].pdf".
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueNumberedPathTest,
    ::testing::Values(
        UniqueCase{"free_path_unchanged", {}, "x.pdf", "x.pdf"},
        UniqueCase{"taken_gets_four_digits", {"x.pdf"}, "x.pdf", "x[0001].pdf"},
        UniqueCase{"counts_on", {"x.pdf", "x[0001].pdf", "x[0002].pdf"}, "x.pdf", "x[0003].pdf"},
        UniqueCase{"number_dropped_not_reused", {"x[0003].pdf"}, "x[0003].pdf", "x.pdf"},
        UniqueCase{"number_dropped_then_counted", {"x[0003].pdf", "x.pdf"}, "x[0003].pdf", "x[0001].pdf"},
        UniqueCase{"bracket_not_at_end_kept", {"x[3]y.pdf"}, "x[3]y.pdf", "x[3]y[0001].pdf"},
        UniqueCase{"no_extension", {"notes"}, "notes", "notes[0001]"},
        UniqueCase{"last_dot_splits", {"a.tar.gz"}, "a.tar.gz", "a.tar[0001].gz"},
        UniqueCase{"hidden_file_counts", {".x.pdf"}, ".x.pdf", ".x[0001].pdf"},
        UniqueCase{"bare_bracket_name_kept", {"[5].pdf"}, "[5].pdf", "[5][0001].pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UniqueNumberedPath, ReadOnlyFilesFoldersAndLinksCountAsTaken) {
    const QString folder = testhome::MakeFolder(QStringLiteral("save"));
    const QString readOnly = folder + QStringLiteral("/r.pdf");
    Touch(readOnly);
    // The file can no longer be opened for writing, so a check that tried to open it would mistake
    // it for something other than an existing file. Its presence alone must count.
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    EXPECT_EQ(UniqueNumberedPath(readOnly), folder + QStringLiteral("/r[0001].pdf"));

    QDir(folder).mkdir(QStringLiteral("d.pdf"));
    EXPECT_EQ(UniqueNumberedPath(folder + QStringLiteral("/d.pdf")), folder + QStringLiteral("/d[0001].pdf"));

    // The link's target does not exist. QFile::exists follows links and would call this path free,
    // so the link itself has to be looked at.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nowhere"), folder + QStringLiteral("/l.pdf")));
    EXPECT_EQ(UniqueNumberedPath(folder + QStringLiteral("/l.pdf")), folder + QStringLiteral("/l[0001].pdf"));
}

TEST(UniqueNumberedPath, LongBaseNameCutToHundredCharacters) {
    const QString folder = testhome::MakeFolder(QStringLiteral("save"));
    // 120 characters are well within the file system's limit with ".pdf" added, so the cut seen
    // below comes from the limit of 100 and not from the byte count.
    const QString longName = Repeat(QStringLiteral("a"), 120);
    Touch(folder + QLatin1Char('/') + longName + QStringLiteral(".pdf"));
    // No number follows, because the shortened name already differs from the taken one and is
    // free.
    EXPECT_EQ(UniqueNumberedPath(folder + QLatin1Char('/') + longName + QStringLiteral(".pdf")),
              folder + QLatin1Char('/') + Repeat(QStringLiteral("a"), 100) + QStringLiteral(".pdf"));

    // The cut never leaves half of a character outside the basic plane.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // QString counts UTF-16 units, and the emoji takes two of them, the 100th and 101st. A plain
    // cut at 100 would keep only its first half, so the whole character goes and 99 remain.
    const QString wide = Repeat(QStringLiteral("b"), 99) + emoji + QStringLiteral("c");
    Touch(folder + QLatin1Char('/') + wide + QStringLiteral(".pdf"));
    const QString cut = UniqueNumberedPath(folder + QLatin1Char('/') + wide + QStringLiteral(".pdf"));
    EXPECT_EQ(cut, folder + QLatin1Char('/') + Repeat(QStringLiteral("b"), 99) + QStringLiteral(".pdf"));
}

TEST(UniqueNumberedPath, NumberedNameFitsTheFileSystem) {
    const QString folder = testhome::MakeFolder(QStringLiteral("save"));
    // 84 characters of three bytes and ".pd" are exactly 255 bytes: the
    // numbered name keeps the number and the extension and gives up two characters.
    const QString base = Repeat(QStringLiteral("文"), 84);
    Touch(folder + QLatin1Char('/') + base + QStringLiteral(".pd"));
    // With 84 characters the base is below the limit of 100, so what shortens it here is the byte
    // limit alone.
    const QString path = UniqueNumberedPath(folder + QLatin1Char('/') + base + QStringLiteral(".pd"));
    // 82 characters make 246 bytes, "[0001]" adds 6 and ".pd" 3, which is 255 again. With 83
    // characters it would be 258.
    EXPECT_EQ(QFileInfo(path).fileName(), Repeat(QStringLiteral("文"), 82) + QStringLiteral("[0001].pd"));
    EXPECT_TRUE(FitsFileSystem(QFileInfo(path).fileName()));
}

// The choice made in a folder opened for a transfer: its entries decide.
TEST(TargetFileName, NamesAreTakenInTheOpenedFolder) {
    // The parent is needed by path as well, since the save folder is moved within it later.
    const QString parent = testhome::MakeFolder(QStringLiteral("run"));
    const QString folder = testhome::MakeFolder(QStringLiteral("run/save"));
    Touch(folder + QStringLiteral("/Paper.pdf"));
    // Must be opened before the rename: from here on the object stands for this folder and not for
    // whatever its path names later.
    const safefile::OpenedFolder opened = safefile::OpenedFolder::Open(folder);
    // Asserted, because if the move or the new folder failed, the path and the opened folder would
    // not differ and the test would prove nothing.
    ASSERT_TRUE(QDir().rename(folder, parent + QStringLiteral("/moved")));
    ASSERT_TRUE(QDir().mkdir(folder));  // empty: not the folder the transfer writes to

    QString newName;
    // Looking the name up by path would find the new, empty folder and give "Paper.pdf". The
    // number shows that the entries of the opened folder were read.
    EXPECT_EQ(TargetFileName(opened, QStringLiteral("Paper"), QStringLiteral("pdf"), kRename, &newName),
              QStringLiteral("Paper[001].pdf"));
    EXPECT_EQ(newName, QStringLiteral("Paper[001]"));
    // Overwrite returns the taken name here as well, the same rule as in ChooseSavePath.
    EXPECT_EQ(TargetFileName(opened, QStringLiteral("Paper"), QStringLiteral("pdf"),
                             SameNameAction::Overwrite, &newName),
              QStringLiteral("Paper.pdf"));
    // A free name without an extension stays as it is, with no dot added. The results are file
    // names only, since the opened folder already fixes the place.
    EXPECT_EQ(TargetFileName(opened, QStringLiteral("Note"), QString(), kRename, &newName),
              QStringLiteral("Note"));
}

TEST(UniqueNumberedPath, PathWithoutFolderUnchanged) {
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end for the tests that run after this one.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(testhome::MakeFolder(QStringLiteral("cwd")));
    // A relative path, so it lands in the folder just made current; the change of directory has to
    // come first.
    Touch(QStringLiteral("here.pdf"));
    // The file exists, yet the path comes back without a number: a path that names no folder is
    // returned as given. This is an EXPECT so that a failure does not skip the line that restores
    // the directory.
    EXPECT_EQ(UniqueNumberedPath(QStringLiteral("here.pdf")), QStringLiteral("here.pdf"));
    QDir::setCurrent(previous);
}

// ---------------------------------------------------------------------------
// SplitFileName and FileNameFromUrl.

struct SplitCase {
    const char* name;
    // May be a full path or a bare name; only the part after the last separator is split.
    QString input;
    QString base;
    // This is the function's return value, while the base comes back through the pointer.
    QString extension;
};

class SplitFileNameTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFileNameTest, Splits) {
    // The marker shows that the base is set in every case, also when it should come out empty, as
    // for "" and ".pdf".
    QString base = QStringLiteral("unchanged?");
    EXPECT_EQ(SplitFileName(GetParam().input, &base), GetParam().extension);
    EXPECT_EQ(base, GetParam().base);
}

// The extension is what follows the last dot, as long as it has no more than six characters.
// "abcdef" passes, while "longext" has seven, so it stays in the base together with its dot.
// Blanks are trimmed from both parts: " a .pdf" gives "a" and "pdf". A leading dot leaves the base
// empty, so callers must be ready for that.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitFileNameTest,
    ::testing::Values(SplitCase{"long_extension_is_none", "/data/save/file.longext", "file.longext", ""},
                      SplitCase{"six_characters_still_extension", "file.abcdef", "file", "abcdef"},
                      SplitCase{"last_dot", "/x/report.final.pdf", "report.final", "pdf"},
                      SplitCase{"trimmed", "  /x/ a .pdf  ", "a", "pdf"},
                      SplitCase{"no_dot", "/x/readme", "readme", ""},
                      SplitCase{"dot_in_folder_ignored", "/x.d/readme", "readme", ""},
                      SplitCase{"leading_dot", "/x/.pdf", "", "pdf"},
                      SplitCase{"bare_name", "Paper[0001].pdf", "Paper[0001]", "pdf"},
                      SplitCase{"empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct UrlCase {
    const char* name;
    QString address;
    // The result when the extension is kept, that is with false as the second argument.
    QString keep;
    // The result when everything from the last dot on is cut off, that is with true.
    QString drop;
};

class FileNameFromUrlTest : public ::testing::TestWithParam<UrlCase> {};

// Checks both settings on one address, so each row shows what the flag changes; without a dot the
// two results are the same.
TEST_P(FileNameFromUrlTest, TakesLastSegment) {
    EXPECT_EQ(FileNameFromUrl(GetParam().address, false), GetParam().keep);
    EXPECT_EQ(FileNameFromUrl(GetParam().address, true), GetParam().drop);
}

// Slashes and backslashes both separate, and an address ending in one gives an empty name. A query
// is not cut off: "f.pdf?v=1" is the name, and dropping from the last dot leaves "f". That cut has
// no length limit, unlike the one in SplitFileName, which would keep the seven characters
// "pdf?v=1". ".." comes through unchanged, or as "." after the cut, so the result must be cleaned
// before it is used as a file name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameFromUrlTest,
    ::testing::Values(UrlCase{"query_not_treated_apart", "a/b/f.pdf?v=1", "f.pdf?v=1", "f"},
                      UrlCase{"address", "https://host/doi/pdf/10.1002/abc.123", "abc.123", "abc"},
                      UrlCase{"trailing_slash", "https://host/dir/", "", ""},
                      UrlCase{"backslashes", "a\\b\\c.txt", "c.txt", "c"},
                      UrlCase{"no_separator", "plain.pdf", "plain.pdf", "plain"},
                      UrlCase{"segment_trimmed", "http://h/x/ name.pdf ", "name.pdf", "name"},
                      UrlCase{"no_dot", "http://h/x/report", "report", "report"},
                      UrlCase{"parent_segment", "http://h/a/..", "..", "."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
