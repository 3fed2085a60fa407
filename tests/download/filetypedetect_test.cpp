/*
 * Exercises file-type detection and the two operations built on it, renaming a mistyped download
 * and inserting a base address into a saved page, then the menu commands that run over a list.
 * Detection cases feed sample bytes through DetectOnDisk, which compares the file route with the
 * in-memory route before a case checks the answer. The later fixtures make a folder in SetUp,
 * describe a file there with an ItemFileFields, call the operation and then compare both the item
 * and the disk. Command tests also read the messages recorded in the shared Prompts() object, so
 * their exact message counts need it to start empty.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <functional>

#include "download/filetypecommands.h"
#include "download/filetypedetect.h"
#include "download/sampleformats.h"
#include "platform/ansicodec.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

namespace {

// The explicit size keeps zero bytes inside a signature. Converting a plain literal to QByteArray
// stops at the first zero, so "II*\x00" would arrive as three bytes instead of four.
QByteArray Bytes(const char* text, int size) {
    return QByteArray(text, size);
}

// The detection of a file on disk, checked against the same detection of the
// content in memory: both must read exactly the same bytes.
QString DetectOnDisk(const QByteArray& content, const QString& fileName = QStringLiteral("received.bin")) {
    const QString path =
        samples::WriteFile(testhome::MakeFolder(QStringLiteral("detect")), fileName, content);
    const QString type = TypeOfFile(path);
    // A non-fatal check is needed here because GoogleTest's fatal assertions cannot be used in a
    // function that returns a value. After a disagreement the caller still receives the disk
    // answer and compares it with its own expectation.
    EXPECT_EQ(type, DetectTypeOfContent(content)) << "disk and memory disagree";
    return type;
}

// ---------------------------------------------------------------------------
// Real files of each format.

struct FormatCase {
    const char* name;
    // Held as a function so that the sample is built when its test runs, not when the table of
    // cases is set up. Plain sample functions and lambdas that bind arguments both fit.
    std::function<QByteArray()> make;
    // An empty string means that no type is recognised. QString compares null and empty as equal,
    // so it matches a null result too.
    const char* expected;
};

class RealFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RealFormatTest, DetectsType) {
    // A misleading extension makes no difference: only the bytes count.
    EXPECT_EQ(DetectOnDisk(GetParam().make(), QStringLiteral("Paper.htm")),
              QString::fromLatin1(GetParam().expected));
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// hold just ASCII letters, digits and underscores. The size cases pin strict upper limits: a page
// of 204799 bytes is "htm" and one of 204800 has no type, while marker text is "caa" at 3071 bytes
// and has no type at 3072. Marker text that also carries page tags comes out as "htm", so the page
// result takes precedence.
INSTANTIATE_TEST_SUITE_P(
    Formats, RealFormatTest,
    ::testing::Values(
        FormatCase{"pdf", samples::Pdf, "pdf"}, FormatCase{"png", samples::Png, "png"},
        FormatCase{"jpeg_jfif", samples::JpegJfif, "jpg"},
        FormatCase{"jpeg_exif_big_endian", [] { return samples::JpegExif("MM"); }, "jpg"},
        // Only the big-endian Exif layout is in the signature table.
        FormatCase{"jpeg_exif_little_endian", [] { return samples::JpegExif("II"); }, ""},
        FormatCase{"gif89a_width_4", [] { return samples::Gif("89a", 4); }, "gif"},
        FormatCase{"gif89a_other_width", [] { return samples::Gif("89a", 16); }, ""},
        FormatCase{"gif87a", [] { return samples::Gif("87a", 4); }, ""},
        FormatCase{"zip", samples::PlainZip, "zip"}, FormatCase{"docx", samples::Docx, "docx"},
        FormatCase{"xlsx_reads_as_docx", samples::Xlsx, "docx"},
        FormatCase{"zip_with_data_descriptor",
                   [] {
                       return samples::Zip({{QStringLiteral("a.txt"), QByteArray(300, 'a')}}, 8);
                   },
                   ""},
        FormatCase{"legacy_doc", samples::LegacyDoc, "doc"},
        FormatCase{"legacy_xls", samples::LegacyXls, "xls"},
        FormatCase{"legacy_ppt", samples::LegacyPpt, "ppt"},
        FormatCase{"compound_other_contents",
                   [] {
                       return samples::CompoundFile({{QStringLiteral("Contents"), QByteArray(100, 'c')}});
                   },
                   ""},
        FormatCase{"rtf", samples::Rtf, "rtf"},
        FormatCase{"mp3_id3v3", [] { return samples::Mp3(3, false); }, "mp3"},
        FormatCase{"mp3_id3v4_with_end_tag", [] { return samples::Mp3(4, true); }, "mp3"},
        FormatCase{"mp3_id3v4_without_end_tag", [] { return samples::Mp3(4, false); }, ""},
        FormatCase{"html_150k", [] { return samples::HtmlPage(150 * 1024); }, "htm"},
        FormatCase{"html_250k", [] { return samples::HtmlPage(250 * 1024); }, ""},
        FormatCase{"html_just_under_200k", [] { return samples::HtmlPage(200 * 1024 - 1); }, "htm"},
        FormatCase{"html_exactly_200k", [] { return samples::HtmlPage(200 * 1024); }, ""},
        FormatCase{"marker_text_2k", [] { return samples::MarkerText(2 * 1024, false); }, "caa"},
        FormatCase{"marker_text_with_page_tags", [] { return samples::MarkerText(2 * 1024, true); }, "htm"},
        FormatCase{"marker_text_just_under_3k", [] { return samples::MarkerText(3 * 1024 - 1, false); },
                   "caa"},
        FormatCase{"marker_text_exactly_3k", [] { return samples::MarkerText(3 * 1024, false); }, ""},
        FormatCase{"marker_text_lowercase", [] { return samples::MarkerText(2 * 1024, false).toLower(); },
                   "caa"},
        FormatCase{"marker_text_missing_one",
                   [] { return samples::MarkerText(2 * 1024, false).replace("D2=", "D3="); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The samples are what they claim: the image readers take them.
TEST(RealFormat, SamplesAreRealImages) {
    // fromData returns a null image when the bytes cannot be decoded, so these checks separate a
    // broken sample from a format that detection does not recognise.
    EXPECT_FALSE(QImage::fromData(samples::Png(), "PNG").isNull());
    EXPECT_FALSE(QImage::fromData(samples::JpegJfif(), "JPG").isNull());
    EXPECT_FALSE(QImage::fromData(samples::JpegExif("MM"), "JPG").isNull());
    const QImage gif = QImage::fromData(samples::Gif("89a", 4), "GIF");
    // Fatal, because the width of a null image would say nothing about the sample.
    ASSERT_FALSE(gif.isNull());
    // The width matters to detection as well: the table above expects "gif" for this layout at
    // width 4 and no type at width 16.
    EXPECT_EQ(gif.width(), 4);
    // This sample decodes as an image although the table expects no type for it, so the empty
    // result there comes from the signature and not from a damaged file.
    EXPECT_FALSE(QImage::fromData(samples::Gif("87a", 4), "GIF").isNull());
}

// ---------------------------------------------------------------------------
// Leading bytes of the other signatures, and the order of the tests.

struct BytesCase {
    const char* name;
    // Ready-made bytes rather than a function, as these contents are short heads, padded heads or
    // cut samples.
    QByteArray content;
    const char* expected;
};

// Two groups of cases run through this suite: complete signatures, and files cut close to the last
// offset that a test reads. For the second group, count the closing zero: "<html><title>\r\n" has
// 15 bytes, so its buffer has offsets 0 to 15 and the Exif test can read offset 15. One byte less
// leaves 14 as the last offset, and detection ends before the page test is reached.
class LeadingBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(LeadingBytesTest, DetectsType) {
    EXPECT_EQ(DetectOnDisk(GetParam().content), QString::fromLatin1(GetParam().expected));
}

// Fills the head up to size with a non-zero byte, so the padding cannot supply a zero that a
// signature expects. Padded("TAG", 128) is 3 bytes of head and 125 of filler. The default of 64
// lies well past offset 15, which keeps the signature cases clear of the short-buffer ending. The
// head must not be longer than size.
QByteArray Padded(QByteArray head, int size = 64) {
    head.append(QByteArray(size - head.size(), '\x55'));
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, LeadingBytesTest,
    ::testing::Values(
        BytesCase{"caj", Padded(Bytes("\xC8\x00\x00\x00", 4)), "caj"},
        BytesCase{"kdh_caj_zero", Padded(Bytes("CAJ\x00", 4)), "kdh"},
        BytesCase{"kdh_space", Padded("KDH "), "kdh"}, BytesCase{"nh", Padded(Bytes("HN\x00\x00", 4)), "nh"},
        BytesCase{"tif", Padded(Bytes("II*\x00", 4)), "tif"},
        BytesCase{"big_endian_tiff_unknown", Padded(Bytes("MM\x00*", 4)), ""},
        BytesCase{"exe", Padded("MZ\x90"), "exe"}, BytesCase{"rar", Padded("Rar!\x1A\x07"), "rar"},
        BytesCase{"swf_version_6", Padded("CWS\x06"), "swf"},
        BytesCase{"swf_other_version", Padded("CWS\x0A"), ""}, BytesCase{"rm", Padded(".RMF"), "rm"},
        BytesCase{"wma", Padded("\x30\x26\xB2\x75\x8E\x66\xCF\x11"), "wma"},
        BytesCase{"pdf_wins_over_page_text", Padded("%PDF-1.4\n<html><title>x</title>", 200), "pdf"},
        BytesCase{"lowercase_pdf_marker_unknown", Padded("%pdf-1.4"), ""},
        BytesCase{"unknown_binary", Padded(Bytes("\x01\x02\x03\x04", 4), 4096), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A test that needs a byte past the detection buffer ends the detection with
// no type; the buffer is the file plus one zero byte.
INSTANTIATE_TEST_SUITE_P(
    ShortBuffer, LeadingBytesTest,
    ::testing::Values(BytesCase{"empty_file", QByteArray(), ""},
                      // The rich-text test needs offset 4 before "MZ" is looked at.
                      BytesCase{"mz_and_zero_3_bytes", Bytes("MZ\x00", 3), ""},
                      BytesCase{"mz_4_bytes", Bytes("MZ\x90\x00", 4), "exe"},
                      // The Exif test needs offset 15.
                      BytesCase{"html_10_bytes", "<html>\r\n\r\n", ""},
                      BytesCase{"page_14_bytes", "<html><title>\n", ""},
                      BytesCase{"page_15_bytes", "<html><title>\r\n", "htm"},
                      BytesCase{"pdf_4_bytes", "%PDF", "pdf"}, BytesCase{"pdf_3_bytes", "%PD", ""},
                      // The buffer's closing zero completes a signature.
                      BytesCase{"caj_3_bytes", Bytes("\xC8\x00\x00", 3), "caj"},
                      BytesCase{"nh_3_bytes", Bytes("HN\x00", 3), "nh"},
                      BytesCase{"compound_header_only", samples::LegacyDoc().left(512), ""},
                      BytesCase{"compound_514_bytes", samples::LegacyDoc().left(514), ""},
                      BytesCase{"compound_515_bytes_zero_completes_doc", samples::LegacyDoc().left(515),
                                "doc"},
                      BytesCase{"compound_ppt_cut_before_its_marker", samples::LegacyPpt().left(515), ""},
                      // The end block is tested only on files longer than 128 bytes.
                      BytesCase{"tag_block_128_bytes", Padded("TAG", 128), ""},
                      BytesCase{"tag_block_after_one_byte", QByteArray("x") + Padded("TAG", 128), "mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The web-page test reads the buffer as ANSI text.

TEST(WebPageTest, ReadsTheBufferInTheAnsiCodePage) {
    // The Chinese title puts double-byte characters between the ASCII tags; decoding has to come
    // back into step after them for the closing tags to be read.
    const QByteArray gbkTitle = ansi::Encode(QStringLiteral("<html><head><title>全文下载</title></head>"));
    EXPECT_EQ(DetectOnDisk(gbkTitle + QByteArray(100, ' ')), QStringLiteral("htm"));

    // 81 68 is one GBK character: the "h" after 81 does not start "html>".
    const QByteArray trail =
        QByteArray("<title>x</title>") + Bytes("\x81", 1) + "html>" + QByteArray(100, ' ');
    // Here 81 takes the "h" with it and leaves "tml>", so the text has a title but no "html>", and
    // the title alone is not enough.
    EXPECT_EQ(DetectOnDisk(trail), QString());
    // In this code page every byte is one character, so the same bytes now contain a separate
    // "html>". The switch must succeed, or the next check would repeat the previous one with the
    // opposite expectation.
    ASSERT_TRUE(ansi::SetCodecName(QStringLiteral("ISO-8859-1")));
    EXPECT_EQ(DetectOnDisk(trail), QStringLiteral("htm"));
}

// A code page that does not keep ASCII bytes as they are is still read as text.
TEST(WebPageTest, CodecWithoutAsciiBytesIsDecoded) {
    ASSERT_TRUE(ansi::SetCodecName(QStringLiteral("UTF-16LE")));
    const QString page = QStringLiteral("<html><head><title>全文</title></head><body></body></html>");
    // The length is given in bytes, two per UTF-16 unit, because the zero high byte of the first
    // ASCII character would end a plain string. utf16() yields the machine's own byte order, which
    // matches the codec on a little-endian machine.
    QByteArray bytes(reinterpret_cast<const char*>(page.utf16()), page.size() * 2);
    // With a zero byte between the letters, a search of the raw bytes for "<html>" would fail; the
    // page is found just when the buffer is decoded first.
    EXPECT_EQ(DetectOnDisk(bytes), QStringLiteral("htm"));
}

TEST(WebPageTest, OnlyTheFirst10240BytesAreRead) {
    // Both replacements swap equal lengths, so the page stays at 20480 bytes and the tag positions
    // are exact. "<html>" is within reach in both checks, which leaves the place of "<title>" to
    // decide the result.
    QByteArray page(20 * 1024, ' ');
    page.replace(0, 6, "<html>");
    // The tag starts at offset 10240, the first byte that is not read.
    page.replace(kDetectionHeadBytes, 7, "<title>");
    EXPECT_EQ(DetectOnDisk(page), QString());
    // Moved back by its own length, the tag fills offsets 10233 to 10239 and ends on the last byte
    // that is read. The copy left at 10240 has no effect.
    page.replace(kDetectionHeadBytes - 7, 7, "<title>");
    EXPECT_EQ(DetectOnDisk(page), QStringLiteral("htm"));
}

// These paths go straight to TypeOfFile because DetectOnDisk would first create a file. An absent
// file, a folder and an empty path all give the same empty answer as unknown content.
TEST(Detection, MissingFileOrFolderGivesNothing) {
    const QString folder = testhome::MakeFolder(QStringLiteral("detect"));
    EXPECT_EQ(TypeOfFile(folder + QStringLiteral("/absent.pdf")), QString());
    EXPECT_EQ(TypeOfFile(folder), QString());
    EXPECT_EQ(TypeOfFile(QString()), QString());
}

// ---------------------------------------------------------------------------
// CorrectFileType.

class CorrectFileTypeTest : public ::testing::Test {
protected:
    // The folder ends in a slash because the tests join it directly with a file name.
    void SetUp() override { folder = testhome::MakeFolder(QStringLiteral("save")) + QLatin1Char('/'); }
    // The name carries no extension and the type no dot; the file on disk is name, dot and type,
    // or the bare name when the type is empty. The last two fields, a flag and an address, matter
    // to InsertBaseHref and stay empty here.
    ItemFileFields Item(const QString& name, const QString& type) { return {folder, name, type, {}, {}}; }
    QString folder;
};

TEST_F(CorrectFileTypeTest, PageNamedPdfBecomesPdf) {
    const QByteArray pdf = samples::Pdf();
    samples::WriteFile(folder, QStringLiteral("Paper.htm"), pdf);
    ItemFileFields item = Item(QStringLiteral("Paper"), QStringLiteral("htm"));

    // The item is passed by reference and must change together with the disk: after success its
    // name and type describe the new file, and the old path is gone because the file was renamed,
    // not copied.
    ASSERT_TRUE(CorrectFileType(item));
    EXPECT_EQ(item.type, QStringLiteral("pdf"));
    EXPECT_EQ(item.name, QStringLiteral("Paper"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("Paper.htm")));
    EXPECT_EQ(samples::ReadFile(folder + QStringLiteral("Paper.pdf")), pdf);
}

TEST_F(CorrectFileTypeTest, TakenNameGetsNumbered) {
    // Its content differs from the new file's, so the checks at the end can tell which of the two
    // PDFs sits under which name.
    const QByteArray older("%PDF-1.4 an earlier download");
    samples::WriteFile(folder, QStringLiteral("Paper.pdf"), older);
    const QByteArray pdf = samples::Pdf();
    samples::WriteFile(folder, QStringLiteral("Paper.htm"), pdf);
    ItemFileFields item = Item(QStringLiteral("Paper"), QStringLiteral("htm"));

    ASSERT_TRUE(CorrectFileType(item));
    // The number goes into the item's name and not into its type, so name and type still add up to
    // the real file, "Paper[0001].pdf".
    EXPECT_EQ(item.name, QStringLiteral("Paper[0001]"));
    EXPECT_EQ(item.type, QStringLiteral("pdf"));
    EXPECT_EQ(samples::ReadFile(folder + QStringLiteral("Paper[0001].pdf")), pdf);
    // The file that held the name first keeps both its name and its content.
    EXPECT_EQ(samples::ReadFile(folder + QStringLiteral("Paper.pdf")), older);
}

TEST_F(CorrectFileTypeTest, ItemWithoutTypeGetsOne) {
    samples::WriteFile(folder, QStringLiteral("Figure"), samples::Png());
    // With an empty type the item stands for "Figure" without a dot, and that is the path which
    // has to be found before ".png" can be added.
    ItemFileFields item = Item(QStringLiteral("Figure"), QString());
    ASSERT_TRUE(CorrectFileType(item));
    EXPECT_EQ(item.type, QStringLiteral("png"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("Figure.png")));
}

TEST_F(CorrectFileTypeTest, LeavesRightOrUnknownFilesAlone) {
    // The detected type is the lowercase "pdf". The comparison with the item's type must ignore
    // case, or this file would be renamed merely to change its letters.
    samples::WriteFile(folder, QStringLiteral("Paper.PDF"), samples::Pdf());
    ItemFileFields upper = Item(QStringLiteral("Paper"), QStringLiteral("PDF"));
    EXPECT_FALSE(CorrectFileType(upper));
    EXPECT_EQ(upper.type, QStringLiteral("PDF"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("Paper.PDF")));

    // Nine repeats make 279 bytes, more than the 128 that the end-block test requires, so the
    // content stays unknown even with that test included. An unknown type must not replace the one
    // the item has.
    samples::WriteFile(folder, QStringLiteral("Notes.pdf"),
                       QByteArray("plain words, nothing to tell by").repeated(9));
    ItemFileFields unknown = Item(QStringLiteral("Notes"), QStringLiteral("pdf"));
    EXPECT_FALSE(CorrectFileType(unknown));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("Notes.pdf")));

    // No such file was written. False therefore covers three outcomes: the type is already right,
    // it is unknown, or the file could not be read.
    ItemFileFields missing = Item(QStringLiteral("Absent"), QStringLiteral("htm"));
    EXPECT_FALSE(CorrectFileType(missing));
    EXPECT_EQ(missing.name, QStringLiteral("Absent"));
}

TEST_F(CorrectFileTypeTest, FailedRenameLeavesItemUnchanged) {
    // The longest name the file system takes: with ".pdf" after it the new
    // name is too long, so the rename cannot take effect.
    const QString longName(255, QLatin1Char('n'));
    samples::WriteFile(folder, longName, samples::Pdf());
    ItemFileFields item = Item(longName, QString());
    // The content is recognised as PDF, but the new name would have 255 + 4 = 259 characters. Name
    // and type may be updated just after the rename has worked; otherwise the item would point to
    // a file that does not exist.
    EXPECT_FALSE(CorrectFileType(item));
    EXPECT_EQ(item.name, longName);
    EXPECT_EQ(item.type, QString());
    EXPECT_TRUE(QFileInfo::exists(folder + longName));
}

// ---------------------------------------------------------------------------
// InsertBaseHref.

class InsertBaseHrefTest : public ::testing::Test {
protected:
    void SetUp() override { folder = testhome::MakeFolder(QStringLiteral("pages")) + QLatin1Char('/'); }
    // The flag and the address are the two inputs that vary here, besides the type; the name is
    // fixed, so every test in this fixture works on some "Index" file.
    ItemFileFields Page(const QString& type, const QString& flag, const QString& address) {
        return {folder, QStringLiteral("Index"), type, flag, address};
    }
    QString folder;
};

TEST_F(InsertBaseHrefTest, InsertsBeforeLowercaseHeadEndKeepingEveryOtherByte) {
    // GBK text, bytes GBK cannot decode (a lone lead byte, 80, FF) and a NUL.
    const QByteArray before = QByteArray("<html><head><title>") + ansi::Encode(QStringLiteral("登录")) +
                              Bytes("\x81\x20\x80\xFF\x00", 5) + QByteArray("</title>\r\n");
    // The tail begins at the head end where the tag belongs and contains a second "</head>", so
    // the expected result also shows that just the first one is used.
    const QByteArray after = QByteArray("</head><body>") + Bytes("\xFE\xFE\xA1", 3) + "</head></body></html>";
    const QString path = samples::WriteFile(folder, QStringLiteral("Index.html"), before + after);

    ASSERT_TRUE(InsertBaseHref(
        Page(QStringLiteral("html"), QStringLiteral("Y"), QStringLiteral("https://host/a/b.pdf"))));
    // Compared byte for byte: decoding the page and encoding it again would not preserve the
    // undecodable bytes placed on both sides of the insertion point.
    EXPECT_EQ(samples::ReadFile(path), before + "<Base href='https://host/a/b.pdf'>" + after);
}

// The item's own file is the one changed (its type as written), and every run
// inserts another tag.
TEST_F(InsertBaseHrefTest, ChangesTheItemsFileOnEveryRun) {
    const QByteArray page("<HTML><HEAD></HEAD></HTML>");
    // Two separate files result from these names just on a file system that distinguishes case;
    // elsewhere the second write would replace the first.
    const QString other = samples::WriteFile(folder, QStringLiteral("Index.htm"), page);
    const QString own = samples::WriteFile(folder, QStringLiteral("Index.HTM"), page);
    const ItemFileFields item = Page(QStringLiteral("HTM"), QStringLiteral("Y"), QStringLiteral("http://h/"));
    ASSERT_TRUE(InsertBaseHref(item));
    // The tag from the first run does not prevent another, so a caller that wants one tag must
    // call this once per page.
    ASSERT_TRUE(InsertBaseHref(item));
    EXPECT_EQ(samples::ReadFile(own),
              QByteArray("<HTML><HEAD><Base href='http://h/'><Base href='http://h/'></HEAD></HTML>"));
    EXPECT_EQ(samples::ReadFile(other), page);
}

TEST_F(InsertBaseHrefTest, OnlyFlaggedPagesWithAHeadEnd) {
    // The page is suitable in itself, so each refusal below comes from the item: an empty flag, a
    // lowercase "y" where "Y" is required, or a type that is not a page. "Index.htm" is the
    // reverse, a suitable item whose content has no head end.
    const QByteArray page("<html><head></head></html>");
    samples::WriteFile(folder, QStringLiteral("Index.html"), page);
    samples::WriteFile(folder, QStringLiteral("Index.pdf"), page);
    samples::WriteFile(folder, QStringLiteral("Index.htm"), "<html><body>no head end</body></html>");

    EXPECT_FALSE(InsertBaseHref(Page(QStringLiteral("html"), QString(), QStringLiteral("http://h/"))));
    EXPECT_FALSE(
        InsertBaseHref(Page(QStringLiteral("html"), QStringLiteral("y"), QStringLiteral("http://h/"))));
    EXPECT_FALSE(
        InsertBaseHref(Page(QStringLiteral("pdf"), QStringLiteral("Y"), QStringLiteral("http://h/"))));
    EXPECT_FALSE(
        InsertBaseHref(Page(QStringLiteral("htm"), QStringLiteral("Y"), QStringLiteral("http://h/"))));
    EXPECT_FALSE(
        InsertBaseHref(Page(QStringLiteral("xml"), QStringLiteral("Y"), QStringLiteral("http://h/"))));
    // Returning false is not enough; the files must also be unchanged, which rules out a write
    // made before the refusal.
    EXPECT_EQ(samples::ReadFile(folder + QStringLiteral("Index.html")), page);
    EXPECT_EQ(samples::ReadFile(folder + QStringLiteral("Index.pdf")), page);
    EXPECT_EQ(samples::ReadFile(folder + QStringLiteral("Index.htm")),
              QByteArray("<html><body>no head end</body></html>"));

    // Flag and type are acceptable here, so the missing file is the sole reason for the refusal.
    ItemFileFields absent = Page(QStringLiteral("html"), QStringLiteral("Y"), QStringLiteral("http://h/"));
    absent.name = QStringLiteral("Absent");
    EXPECT_FALSE(InsertBaseHref(absent));
}

// The address comes from outside: it cannot end the attribute or the tag.
TEST_F(InsertBaseHrefTest, AddressCannotBreakOutOfTheTag) {
    samples::WriteFile(folder, QStringLiteral("Index.html"), "<head></head>");
    ASSERT_TRUE(InsertBaseHref(Page(QStringLiteral("html"), QStringLiteral("Y"),
                                    QStringLiteral("http://h/a'><script>x()</script>?q=1&r=\"2\" 文"))));
    // The attribute is enclosed in single quotes, so a quote in the address must become "&#39;" to
    // stay inside it; angle brackets, ampersands and double quotes become entities as well. The
    // space turns into "%20", and the Chinese character into its three UTF-8 bytes, "%E6%96%87",
    // whatever code page the page itself uses.
    EXPECT_EQ(
        samples::ReadFile(folder + QStringLiteral("Index.html")),
        QByteArray(
            "<head><Base href='http://h/a&#39;&gt;&lt;script&gt;x()&lt;/script&gt;?q=1&amp;r=&quot;2&quot;"
            "%20%E6%96%87'></head>"));
}

// ---------------------------------------------------------------------------
// The Tools-menu commands, over a plain list.

class VectorList : public ItemFileList {
public:
    std::vector<ItemFileFields> items;
    // Stays empty until a status is first set, so a test must size it before reading rows that may
    // not have been marked.
    std::vector<QString> status;
    int ItemCount() const override { return int(items.size()); }
    // Returns a copy. A command that corrects the copy has to hand the result back through
    // SetNameAndType, or the list would keep the old type while the file has a new name.
    ItemFileFields Fields(int row) const override { return items.at(size_t(row)); }
    void SetNameAndType(int row, const QString& name, const QString& type) override {
        items.at(size_t(row)).name = name;
        items.at(size_t(row)).type = type;
    }
    void SetStatusText(int row, const QString& text) override {
        // Grows the vector to one entry per item before the write; at() would throw on a row
        // beyond its end. Rows not yet marked become null strings.
        status.resize(items.size());
        status.at(size_t(row)) = text;
    }
};

class ToolsCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testhome::MakeFolder(QStringLiteral("save")) + QLatin1Char('/');
        // Five items, two of them mistyped: a PDF saved as a page and a PNG saved as a PDF.
        Add(QStringLiteral("A"), QStringLiteral("pdf"), samples::Pdf());
        Add(QStringLiteral("B"), QStringLiteral("htm"), samples::Pdf());
        Add(QStringLiteral("C"), QStringLiteral("htm"), samples::HtmlPage(4096));
        Add(QStringLiteral("D"), QStringLiteral("pdf"), samples::Png());
        // 150 bytes without a known signature: a row that must be neither corrected nor counted,
        // although its type cannot be confirmed.
        Add(QStringLiteral("E"), QStringLiteral("pdf"), QByteArray("nothing to tell").repeated(10));
    }
    // Writes the file and appends its row together, so list and disk agree at the start. The order
    // of the calls sets the row numbers that the tests use: A is 0 and E is 4.
    void Add(const QString& name, const QString& type, const QByteArray& content) {
        samples::WriteFile(folder, name + QLatin1Char('.') + type, content);
        list.items.push_back({folder, name, type, {}, {}});
    }
    QString folder;
    VectorList list;
};

TEST_F(ToolsCommandsTest, CheckAndCorrectReportsTheCount) {
    // Rows 1 and 3 are the two that change. The count is of corrected items, not of items
    // examined.
    EXPECT_EQ(CheckAndCorrectFileTypes(list, false), 2);
    // One message sums up the whole pass. The check is fatal because the next lines read element
    // 0.
    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].text, QStringLiteral("纠正文件类型：2个."));
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Information);
    EXPECT_EQ(list.items[1].type, QStringLiteral("pdf"));
    EXPECT_EQ(list.items[3].type, QStringLiteral("png"));
    EXPECT_EQ(list.items[0].type, QStringLiteral("pdf"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("B.pdf")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("D.png")));

    // A second pass finds nothing left to correct.
    EXPECT_EQ(CheckAndCorrectFileTypes(list, false), 0);
    // A pass over a list with items reports even a count of zero.
    EXPECT_EQ(Prompts().messages.back().text, QStringLiteral("纠正文件类型：0个."));
}

TEST_F(ToolsCommandsTest, CheckAndCorrectRefusedWhileDownloading) {
    // The second argument says that a download is running. The result -1 keeps this refusal apart
    // from 0, which means that nothing needed correcting.
    EXPECT_EQ(CheckAndCorrectFileTypes(list, true), -1);
    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].text, QStringLiteral("停止下载以后，才能执行此操作！"));
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Information);
    // The refusal comes before any work: the mistyped row and its file are both as SetUp left
    // them.
    EXPECT_EQ(list.items[1].type, QStringLiteral("htm"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("B.htm")));
}

TEST_F(ToolsCommandsTest, CheckAndCorrectOnEmptyListSaysNothing) {
    VectorList empty;
    // The count is 0 as in a pass that finds nothing, but with no items there is no message
    // either.
    EXPECT_EQ(CheckAndCorrectFileTypes(empty, false), 0);
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST_F(ToolsCommandsTest, OpenFileShowsItsType) {
    // One answer is used per call, in this order; the empty string stands for a cancelled choice.
    // "B.htm" holds PDF bytes, so the reported type must come from the content and not from the
    // name.
    Prompts().fileAnswers = {folder + QStringLiteral("B.htm"), folder + QStringLiteral("E.pdf"), QString()};
    ShowTypeOfChosenFile();
    ShowTypeOfChosenFile();
    ShowTypeOfChosenFile();  // cancelled
    // Three calls leave two messages: an unknown type is still reported to the user, while a
    // cancelled choice shows nothing.
    EXPECT_EQ(Prompts().MessageTexts(),
              QStringList({QStringLiteral("文件类型为：pdf"), QStringLiteral("目前还无法判断。")}));
    for (const ShownMessage& message : Prompts().messages) EXPECT_EQ(message.look, MessageLook::Information);
}

TEST_F(ToolsCommandsTest, CheckFilesMarksOnlyTheMissing) {
    QFile::remove(folder + QStringLiteral("C.htm"));
    EXPECT_EQ(MarkMissingFiles(list), 1);
    // Makes every row readable below even if no status had been set.
    list.status.resize(list.items.size());
    EXPECT_EQ(list.status[2], QStringLiteral("不存在"));
    // Files that exist get no text at all, so a status here marks an absence and not merely a
    // completed check.
    for (const size_t row : {0u, 1u, 3u, 4u}) EXPECT_EQ(list.status[row], QString());
    // Unlike the correcting command, this one reports through the rows and its return value,
    // without a message.
    EXPECT_TRUE(Prompts().messages.empty());

    VectorList empty;
    EXPECT_EQ(MarkMissingFiles(empty), 0);
}

}  // namespace
