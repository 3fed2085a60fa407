// Citations for reference managers: how authors are split, dates read, keys
// made and BibTeX text escaped (tables), each format's record for one full
// article and for one without metadata, and the export written whole or not
// at all through the prompt layer. That the files read back in other
// programs' parsers is shown by tests/citations/readback.py.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/citationexport.h"
#include "app/personname.h"
#include "support/filefailures.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::ReadAll;
using transfertest::WriteFile;

// --- names ------------------------------------------------------------------------------

struct NameRow {
    const char* name;
    const char* written;
    // The expected parts. A name that is not split is expected in the family part, with the last
    // flag set.
    PersonName split;
};

// GoogleTest finds this function through the namespace of the row type and uses it to show the
// parameter. Without it, a row would be printed as raw bytes. It must therefore stay in the same
// namespace as the struct.
void PrintTo(const NameRow& row, std::ostream* out) {
    *out << row.name;
}

// The four values fill PersonName by position, so their order here must match the order of its
// fields.
PersonName Name(const char* family, const char* given = "", const char* suffix = "", bool whole = false) {
    return {QString::fromUtf8(family), QString::fromUtf8(given), QString::fromUtf8(suffix), whole};
}

// A lower-case particle opens the family name: in "Anna Maria  de Souza Lima" everything from "de"
// on is family, and the double blank before it leaves no trace. Names in Chinese, Japanese or
// Korean script stay whole even with a blank inside, because the order of their parts differs from
// the Western one. Blank input gives empty parts.
const NameRow kNames[] = {
    {"GivenFamily", "José Müller", Name("Müller", "José")},
    {"MiddleNames", "Anna Maria  de Souza Lima", Name("de Souza Lima", "Anna Maria")},
    {"Particle", "Ludwig van Beethoven", Name("van Beethoven", "Ludwig")},
    {"HyphenAndApostrophe", "Zoë O'Brien-Łukasiewicz", Name("O'Brien-Łukasiewicz", "Zoë")},
    {"Suffix", "Martin Luther King Jr.", Name("King", "Martin Luther", "Jr.")},
    {"CommaForm", "Müller, José", Name("Müller", "José")},
    {"CommaFormWithSuffix", "King, Martin Luther, Jr.", Name("King", "Martin Luther", "Jr.")},
    {"OneWord", "Plato", Name("Plato")},
    {"Chinese", "张伟", Name("张伟", "", "", true)},
    {"ChineseWithBlank", "欧阳 修", Name("欧阳 修", "", "", true)},
    {"Japanese", "山田 太郎", Name("山田 太郎", "", "", true)},
    {"Korean", "김민준", Name("김민준", "", "", true)},
    {"Empty", "   ", Name("")},
};

class PersonNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(PersonNames, Split) {
    const PersonName split = SplitPersonName(QString::fromUtf8(GetParam().written));
    EXPECT_EQ(split.family, GetParam().split.family);
    EXPECT_EQ(split.given, GetParam().split.given);
    EXPECT_EQ(split.suffix, GetParam().split.suffix);
    // This flag is what tells 张伟 from Plato, as both have an empty given name. The formats depend
    // on it: a whole name gets its own braces in BibTeX and becomes a "literal" in CSL JSON.
    EXPECT_EQ(split.whole, GetParam().split.whole);
}

INSTANTIATE_TEST_SUITE_P(Rows, PersonNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

// --- dates ------------------------------------------------------------------------------

struct DateRow {
    const char* name;
    const char* written;
    // Zero marks a part that is unknown. A row without a month has no day either, since a day
    // alone says nothing.
    int year, month, day;
};

void PrintTo(const DateRow& row, std::ostream* out) {
    *out << row.name;
}

// Doubtful parts are dropped and the sure ones kept. "12/03/2021" could be 12 March or 3 December,
// so just the year stays. "2021-02-40" keeps its month and loses the day, while "2021-13-01" loses
// both, as its day hangs on a bad month. "Marble" begins like "Mar" but is no month name, whereas
// "Sept." with four letters and a dot is one.
const DateRow kDates[] = {
    {"Iso", "2021-03-12", 2021, 3, 12},
    {"Slashes", "2021/3/5", 2021, 3, 5},
    {"YearAndMonth", "2021.03", 2021, 3, 0},
    {"DayMonthYear", "12 March 2021", 2021, 3, 12},
    {"AbbreviatedMonth", "5 Sept. 2019", 2019, 9, 5},
    {"MonthDayYear", "March 12, 2021", 2021, 3, 12},
    {"MonthYear", "Mar 2021", 2021, 3, 0},
    {"Chinese", "2021年3月12日", 2021, 3, 12},
    {"YearAlone", "2021", 2021, 0, 0},
    {"AmbiguousNumbers", "12/03/2021", 2021, 0, 0},
    {"NotAMonth", "Marble 2021", 2021, 0, 0},
    {"MonthOutOfRange", "2021-13-01", 2021, 0, 0},
    {"DayOutOfRange", "2021-02-40", 2021, 2, 0},
    {"NoYear", "spring", 0, 0, 0},
    {"Empty", "", 0, 0, 0},
};

class CitationDates : public ::testing::TestWithParam<DateRow> {};

// The parser takes the whole metadata object, but nothing except the publication date is filled in
// here, so the result can come from that text alone.
TEST_P(CitationDates, Read) {
    ArticleMetadata metadata;
    metadata.publicationDate = QString::fromUtf8(GetParam().written);
    const CitationDate date = ParseCitationDate(metadata);
    EXPECT_EQ(date.year, GetParam().year);
    EXPECT_EQ(date.month, GetParam().month);
    EXPECT_EQ(date.day, GetParam().day);
}

INSTANTIATE_TEST_SUITE_P(Rows, CitationDates, ::testing::ValuesIn(kDates),
                         [](const auto& info) { return std::string(info.param.name); });

// --- BibTeX escaping -----------------------------------------------------------------------

struct EscapeRow {
    const char* name;
    const char* text;
    // Backslashes are doubled for C++: "\\%" here is \% in the BibTeX file.
    const char* escaped;
};

void PrintTo(const EscapeRow& row, std::ostream* out) {
    *out << row.name;
}

// BibTeX counts braces even behind a backslash. Braces that pair up can thus be written as \{ and
// \}, but a lone one would upset the braces around the field and is written as a command instead.
// "} and {" has one of each, yet the first closes before anything was opened, so both become
// commands. The {} after a command ends its name, so the "x" behind \textasciitilde{} is not read
// as part of it. The backslashes and braces that escaping adds are not escaped again.
const EscapeRow kEscapes[] = {
    {"Plain", "Ocean acidification", "Ocean acidification"},
    {"Specials", "50% & $5 #1 a_b", "50\\% \\& \\$5 \\#1 a\\_b"},
    {"PairedBraces", "The {n} problem", "The \\{n\\} problem"},
    {"LoneBrace", "a } b", "a \\textbraceright{} b"},
    {"BracesInTheWrongOrder", "} and {", "\\textbraceright{} and \\textbraceleft{}"},
    {"TildeCaretBackslash", "~x^2\\y", "\\textasciitilde{}x\\textasciicircum{}2\\textbackslash{}y"},
    {"NonAscii", "Über 中文", "Über 中文"},
    {"LineBreaks", "a\nb\tc", "a b c"},
};

class BibTeXEscapes : public ::testing::TestWithParam<EscapeRow> {};

TEST_P(BibTeXEscapes, Escaped) {
    EXPECT_EQ(BibTeXEscaped(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().escaped));
}

INSTANTIATE_TEST_SUITE_P(Rows, BibTeXEscapes, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- keys ----------------------------------------------------------------------------------

CitationRecord Record(const QString& title, const QStringList& authors = {}, const QString& date = {}) {
    // The other metadata, the address and the file stay at their defaults, so a record built from
    // a title alone has no journal and comes out as the general type, with TY  - GEN in RIS.
    CitationRecord record;
    record.metadata.title = title;
    record.metadata.authors = authors;
    record.metadata.publicationDate = date;
    return record;
}

// A key is the first author's family name, the year and the first title word with a capital, all
// reduced to ASCII: "Müller" becomes "Muller", and "van Beethoven" loses its blank. The dash
// before "the 3rd way" is no word and is passed over. A part without ASCII letters simply drops
// out: 张伟 with 中文标题 leaves "2020", and with no author or year either the key falls back to "ref".
TEST(CitationKeys, FirstAuthorYearAndFirstTitleWordInAscii) {
    const std::vector<QString> keys = CitationKeys(
        {Record("ocean acidification", {"José Müller", "B. Other"}, "2021-03-12"),
         Record("— the 3rd way", {"Ludwig van Beethoven"}, "1801"), Record("中文标题", {"张伟"}, "2020"),
         Record("中文标题", {}, {}), Record("Über alles", {}, "1999")});
    EXPECT_EQ(keys,
              (std::vector<QString>{"Muller2021Ocean", "vanBeethoven1801The", "2020", "ref", "1999Uber"}));
}

// The first use of a base stays bare, and repeats get a, b, c in turn. The fourth record's own
// base, "Smith2020Oceana", has already gone to the second record, so it gets a letter of its own
// and becomes "Smith2020Oceanaa". Checking for repeats of the base alone would miss this clash.
TEST(CitationKeys, RepeatsGetLettersAndAreTheSameEveryTime) {
    const std::vector<CitationRecord> records = {
        Record("Ocean", {"Smith"}, "2020"), Record("Ocean", {"Smith"}, "2020"),
        Record("Ocean", {"Smith"}, "2020"),
        // Its own base is what the second one's key would be.
        Record("Oceana", {"Smith"}, "2020"), Record("Ocean", {"Smith"}, "2020")};
    const std::vector<QString> keys = CitationKeys(records);
    EXPECT_EQ(keys, (std::vector<QString>{"Smith2020Ocean", "Smith2020Oceana", "Smith2020Oceanb",
                                          "Smith2020Oceanaa", "Smith2020Oceanc"}));
    // Keys depend on the list alone and not on earlier calls. Otherwise a second export would
    // break citations that use the first one's keys.
    EXPECT_EQ(CitationKeys(records), keys);
}

TEST(CitationKeys, UniqueOverManyRepeats) {
    // One bare key, 26 single letters and 676 pairs make 703 keys, so 800 equal records also need
    // suffixes of three letters.
    std::vector<CitationRecord> records(800, Record("Same", {"Lee"}, "2001"));
    const std::vector<QString> keys = CitationKeys(records);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 800);
    // Index 0 has no letter, so index 26 gets the 26th letter and index 27 is the first with two.
    EXPECT_EQ(keys[26], "Lee2001Samez");
    EXPECT_EQ(keys[27], "Lee2001Sameaa");
}

// --- one article in each format ------------------------------------------------------------------

CitationRecord FullRecord() {
    // Holds characters that the formats treat differently: the ampersand, braces and percent sign
    // in the title, the underscore in the DOI, the colon and semicolon in the path. The three
    // authors cover a split name, a whole one and one with a suffix.
    CitationRecord record;
    ArticleMetadata& m = record.metadata;
    m.title = "Ocean acidification & {coral} reefs: 50% less";
    m.authors = {"José Müller", "张伟", "Martin Luther King Jr."};
    m.publicationDate = "12 March 2021";
    m.journal = "Journal of Ü & Co";
    m.volume = "12";
    m.issue = "3";
    m.firstPage = "101";
    m.lastPage = "120";
    m.doi = "10.1002/abc_1.23";
    m.publisher = "Wiley";
    record.address = "https://library.test/doi/10.1002/abc_1.23";
    record.file = "/home/reader/papers/Ocean: a;b.pdf";
    return record;
}

// RIS knows no escaping, so the title's & and {coral} stay as they are. Lines end in CR LF, and
// the blank after "ER  -" is part of the tag. The date is padded to two digits and keeps a last
// slash, behind which RIS allows a free text that is empty here.
TEST(CitationFormats, RisRecord) {
    EXPECT_EQ(RisText({FullRecord()}),
              "TY  - JOUR\r\n"
              "TI  - Ocean acidification & {coral} reefs: 50% less\r\n"
              "AU  - Müller, José\r\n"
              "AU  - 张伟\r\n"
              "AU  - King, Martin Luther, Jr.\r\n"
              "PY  - 2021\r\n"
              "DA  - 2021/03/12/\r\n"
              "T2  - Journal of Ü & Co\r\n"
              "JF  - Journal of Ü & Co\r\n"
              "VL  - 12\r\n"
              "IS  - 3\r\n"
              "SP  - 101\r\n"
              "EP  - 120\r\n"
              "DO  - 10.1002/abc_1.23\r\n"
              "PB  - Wiley\r\n"
              "UR  - https://library.test/doi/10.1002/abc_1.23\r\n"
              "L1  - /home/reader/papers/Ocean: a;b.pdf\r\n"
              "ER  - \r\n\r\n");
}

// The suffix stands between family and given name, as BibTeX wants it, while RIS puts it last. The
// extra braces around 张伟 keep BibTeX from splitting the name. The month is the bare macro mar,
// without braces. DOI and address keep their underscore unescaped, unlike running text. In the
// file entry, colons and semicolons separate parts, so those inside the path get a backslash.
TEST(CitationFormats, BibTeXRecord) {
    EXPECT_EQ(BibTeXText({FullRecord()}),
              "@article{Muller2021Ocean,\n"
              "  author = {Müller, José and {张伟} and King, Jr., Martin Luther},\n"
              "  title = {Ocean acidification \\& \\{coral\\} reefs: 50\\% less},\n"
              "  journal = {Journal of Ü \\& Co},\n"
              "  year = {2021},\n"
              "  month = mar,\n"
              "  day = {12},\n"
              "  volume = {12},\n"
              "  number = {3},\n"
              "  pages = {101--120},\n"
              "  doi = {10.1002/abc_1.23},\n"
              "  publisher = {Wiley},\n"
              "  url = {https://library.test/doi/10.1002/abc_1.23},\n"
              "  file = {:/home/reader/papers/Ocean\\: a\\;b.pdf:PDF},\n"
              "}\n");
}

TEST(CitationFormats, CslJsonRecord) {
    // Text that does not parse gives an empty array here, so the size check below also catches
    // broken JSON.
    const QJsonArray items = QJsonDocument::fromJson(CslJsonBytes({FullRecord()})).array();
    ASSERT_EQ(items.size(), 1);
    // Parsed objects are compared, so the order of keys and the spacing do not matter, but an
    // extra key or a number in place of a string fails. The volume is the string "12", while the
    // date parts are numbers.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "id": "Muller2021Ocean", "type": "article-journal",
        "title": "Ocean acidification & {coral} reefs: 50% less",
        "author": [{"family": "Müller", "given": "José"}, {"literal": "张伟"},
                   {"family": "King", "given": "Martin Luther", "suffix": "Jr."}],
        "issued": {"date-parts": [[2021, 3, 12]]},
        "container-title": "Journal of Ü & Co", "volume": "12", "issue": "3", "page": "101-120",
        "DOI": "10.1002/abc_1.23", "publisher": "Wiley",
        "URL": "https://library.test/doi/10.1002/abc_1.23",
        "custom": {"file": "/home/reader/papers/Ocean: a;b.pdf"}})")
                                     .object();
    EXPECT_EQ(items[0].toObject(), expected);
}

// Fields without a value are left out rather than written empty; the exact comparisons would show
// a stray author or date line. Without a journal the type falls back to GEN, misc or article, and
// a title without ASCII letters gives the key "ref".
TEST(CitationFormats, WithoutMetadataTitleAndAddressStill) {
    CitationRecord bare;
    bare.metadata.title = "只有标题";
    bare.address = "https://library.test/x";
    EXPECT_EQ(RisText({bare}),
              "TY  - GEN\r\nTI  - 只有标题\r\nUR  - https://library.test/x\r\nER  - \r\n\r\n");
    EXPECT_EQ(BibTeXText({bare}),
              "@misc{ref,\n  title = {只有标题},\n  url = {https://library.test/x},\n}\n");
    const QJsonObject item = QJsonDocument::fromJson(CslJsonBytes({bare})).array().at(0).toObject();
    EXPECT_EQ(
        item,
        (QJsonObject{
            {"id", "ref"}, {"type", "article"}, {"title", "只有标题"}, {"URL", "https://library.test/x"}}));
}

// A lone closing brace in the path would end the BibTeX field early, even behind a backslash, so
// the whole file line is dropped there. RIS gives braces no meaning and writes the path as it is.
// Braces that pair up are escaped and kept.
TEST(CitationFormats, FileWhoseBracesDoNotPairUpIsLeftOutOfBibTeXOnly) {
    CitationRecord record = Record("T");
    record.file = "/p/a}b.pdf";
    EXPECT_FALSE(BibTeXText({record}).contains("file"));
    EXPECT_TRUE(RisText({record}).contains("L1  - /p/a}b.pdf\r\n"));
    record.file = "/p/{a}.pdf";
    EXPECT_TRUE(BibTeXText({record}).contains("file = {:/p/\\{a\\}.pdf:PDF}"));
}

TEST(CitationFormats, LineBreaksNeverEndARisRecordEarly) {
    // CR and LF turn into one blank each, hence the two blanks after "two". The "ER  - " from the
    // title then stands inside a line, where it is not read as a tag.
    CitationRecord record = Record("two\r\nER  - lines");
    EXPECT_EQ(RisText({record}), "TY  - GEN\r\nTI  - two  ER  - lines\r\nER  - \r\n\r\n");
}

// --- the export ---------------------------------------------------------------------------------

TEST(CitationExport, WritesTheChosenFileWholeAndSaysHowMany) {
    const QString path = testhome::MakeFolder("out") + "/refs.bib";
    // The scripted prompter gives this path as the answer to the file dialog.
    Prompts().fileAnswers = {path};
    ASSERT_TRUE(ExportCitations({FullRecord(), Record("Second")}, CitationFormat::BibTeX));
    // Comparing bytes shows that the file holds just the formatted text in UTF-8, with no byte
    // order mark before it.
    EXPECT_EQ(ReadAll(path), BibTeXText({FullRecord(), Record("Second")}).toUtf8());
    // Stops the test here if there is no message, because the lines below read the first one.
    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].text, "引文导出完毕，共2条。");
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Information);
}

TEST(CitationExport, NothingForNoRecordsOrACancelledDialog) {
    EXPECT_FALSE(ExportCitations({}, CitationFormat::Ris));
    EXPECT_TRUE(Prompts().messages.empty());
    // An empty path stands for a cancelled dialog. That is the user's choice and not an error, so
    // no message follows.
    Prompts().fileAnswers = {QString()};
    EXPECT_FALSE(ExportCitations({FullRecord()}, CitationFormat::Ris));
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST(CitationExport, AFailureLeavesTheOldFileAndSaysWhy) {
    const QString folder = testhome::MakeFolder("out");
    const QString path = folder + "/refs.json";
    ASSERT_TRUE(WriteFile(path, "old"));
    Prompts().fileAnswers = {path};
    // Starts as true, so the check below passes only if the export itself reports the failure.
    bool written = true;
    {
        // The inner block ends this scope before the checks look into the folder.
        ReadOnlyFolderScope readOnly(folder);
        written = ExportCitations({FullRecord()}, CitationFormat::CslJson);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(path), "old");
    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Error);
    // Hidden entries are listed too, so a temporary file left behind by the failed export would
    // show up here.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"refs.json"});
}

}  // namespace
