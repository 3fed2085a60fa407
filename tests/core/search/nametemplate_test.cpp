// The naming template from the article to the file on disk: the analysis
// names the download item after the template (falling back to the title when
// a field is not known), the name is cleaned, and the download's path is
// capped and numbered like every other name. One table; each row a reading
// page, the metadata the result entry showed, the files already in the
// folder, and the file the article ends up as.
#include <gtest/gtest.h>
#include <QDir>

#include "app/filehelpers.h"
#include "app/filenaming.h"
#include "app/nametemplate.h"
#include "search/articleanalysis.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

const QString kArticle = QStringLiteral("https://lib.example/doi/pdf/10.1002/abc.123");
const QString kPage = QStringLiteral(
    "<html><body><iframe id=\"pdfDocument\" width=\"100%\" src=\"https://lib.example/files/f123.pdf\">"
    "</iframe></body></html>");

struct TemplateRow {
    const char* name;
    const char* pattern;
    const char* title;
    QStringList authors;
    const char* date;
    const char* journal;
    const char* doi;
    QStringList existing;  // files already in the folder
    // The file the article gets; "" for the rows checked by length below.
    const char* file;
};

void PrintTo(const TemplateRow& row, std::ostream* out) {
    *out << row.name;
}

const QString kLongTitle = QString(150, QChar(0x6D77));  // "海" 150 times: 450 bytes of UTF-8

const TemplateRow kRows[] = {
    // Fields.
    {"YearAuthorTitle",
     "{year} {author} - {title}",
     "Ocean acidification",
     {"José Müller", "Wei Zhang"},
     "12 March 2021",
     "",
     "",
     {},
     "2021 Müller - Ocean acidification.pdf"},
    {"AuthorsUpToThree",
     "{authors} {year}",
     "T",
     {"A. Smith", "B. Jones"},
     "2020",
     "",
     "",
     {},
     "Smith, Jones 2020.pdf"},
    {"MoreThanThreeAuthors",
     "{authors}",
     "T",
     {"A. Smith", "B. Jones", "C. Brown", "D. White"},
     "",
     "",
     "",
     {},
     "Smith, Jones, Brown等.pdf"},
    {"JournalAndDoiWithoutSlashes",
     "{journal} {doi}",
     "T",
     {},
     "",
     "Nature Physics",
     "10.1038/nphys.123",
     {},
     "Nature Physics 10.1038_nphys.123.pdf"},
    {"ChineseNamesWhole",
     "{author}{year}{title}",
     "海洋酸化",
     {"张伟", "李娜"},
     "2020年5月",
     "",
     "",
     {},
     "张伟2020海洋酸化.pdf"},
    {"CommaFormAuthor", "{author}_{year}", "T", {"Müller, José"}, "2019", "", "", {}, "Müller_2019.pdf"},
    {"TextBetweenFieldsKept",
     "[{year}] {title} ({journal})",
     "Waves",
     {},
     "1999",
     "Optics",
     "",
     {},
     "[1999] Waves (Optics).pdf"},
    // Fallbacks: a field the article lacks names it after the title.
    {"NoYearFallsBackToTheTitle",
     "{year} {author} - {title}",
     "Ocean acidification",
     {"José Müller"},
     "",
     "",
     "",
     {},
     "Ocean acidification.pdf"},
    {"NoAuthorFallsBackToTheTitle",
     "{author} {title}",
     "Ocean acidification",
     {},
     "2021",
     "",
     "",
     {},
     "Ocean acidification.pdf"},
    {"NoDoiFallsBackToTheTitle", "{doi}", "Waves", {}, "2021", "", "", {}, "Waves.pdf"},
    {"UnknownFieldFallsBackToTheTitle", "{year} {isbn}", "Waves", {}, "2021", "", "", {}, "Waves.pdf"},
    {"NoFieldFallsBackToTheTitle", "name", "Waves", {}, "2021", "", "", {}, "Waves.pdf"},
    // Cleaning: what no file name may hold goes.
    {"ForbiddenCharactersCleaned",
     "{journal}: {title}?",
     "a/b \"c\" <d>|e*",
     {},
     "",
     "J\\K",
     "",
     {},
     "JK ab c de.pdf"},
    {"ControlAndBidiCleaned", "{title}", "x\u202Egpj.exe\tz", {}, "", "", "", {}, "xgpj.exe z.pdf"},
    {"LeadingDotsCleaned", "{title}", "...hidden", {}, "", "", "", {}, "hidden.pdf"},
    {"EverythingCleanedAwayFallsBackToTheTitle", "{journal}", "Waves", {}, "", "???", "", {}, "Waves.pdf"},
    // Collisions: numbered like every other name.
    {"TakenNameNumbered",
     "{year} {author}",
     "T",
     {"Lee"},
     "2001",
     "",
     "",
     {"2001 Lee.pdf"},
     "2001 Lee[001].pdf"},
    {"SecondCollision",
     "{year} {author}",
     "T",
     {"Lee"},
     "2001",
     "",
     "",
     {"2001 Lee.pdf", "2001 Lee[001].pdf"},
     "2001 Lee[002].pdf"},
    // The cap: a name of 150 Chinese characters and more stays within 255 bytes, number included.
    {"LongNameCapped", "{author} {title}", "", {"张伟"}, "", "", "", {}, ""},
    {"LongNameCappedAndNumbered", "{author} {title}", "", {"张伟"}, "", "", "", {"*"}, ""},
};

class NameTemplateTable : public ::testing::TestWithParam<TemplateRow> {};

TEST_P(NameTemplateTable, FileOnDisk) {
    const TemplateRow& row = GetParam();
    const QString folder = testhome::MakeFolder("papers") + "/";
    const QString title = QString::fromUtf8(row.title).isEmpty() ? kLongTitle : QString::fromUtf8(row.title);

    AnalysisItem item{kArticle, title, "pdf", "", folder, "", "https://lib.example/search"};
    item.metadata.title = title;
    item.metadata.authors = row.authors;
    item.metadata.publicationDate = QString::fromUtf8(row.date);
    item.metadata.journal = QString::fromUtf8(row.journal);
    item.metadata.doi = QString::fromUtf8(row.doi);
    // A DOI is otherwise read from the article's address.
    if (item.metadata.doi.isEmpty()) item.key = "https://lib.example/article/123";
    const AnalysisNaming naming{FileNamingMode::Template, folder, QString::fromUtf8(row.pattern)};
    const std::optional<ArticleDownload> download = DownloadFromArticlePage(kPage, item, naming);
    ASSERT_TRUE(download.has_value());

    // The long rows' first download takes the plain name; the numbered one
    // finds it taken.
    QStringList existing = row.existing;
    if (existing == QStringList{"*"}) existing = {download->name + ".pdf"};
    for (const QString& name : existing)
        ASSERT_TRUE(transfertest::WriteFile(folder + name, "x")) << name.toStdString();

    QString newName;
    const QString path =
        ChooseSavePath(folder, download->name, download->type, SameNameAction::Rename, &newName);
    const QString file = QFileInfo(path).fileName();
    EXPECT_EQ(file, newName + ".pdf");
    EXPECT_LE(file.toUtf8().size(), 255) << file.toStdString();
    if (*row.file) {
        EXPECT_EQ(file, QString::fromUtf8(row.file));
    } else {
        // Cut, never inside a character, and still the template's text.
        EXPECT_TRUE(file.startsWith(QStringLiteral("张伟 海海"))) << file.toStdString();
        EXPECT_GT(file.toUtf8().size(), 200);
        EXPECT_EQ(file.endsWith("[001].pdf"), !existing.isEmpty()) << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, NameTemplateTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the dialog's check -------------------------------------------------------------------

struct ProblemRow {
    const char* name;
    const char* pattern;
    const char* problem;
};

void PrintTo(const ProblemRow& row, std::ostream* out) {
    *out << row.name;
}

const ProblemRow kProblems[] = {
    {"Default", "{year} {author} - {title}", ""},
    {"EveryField", "{title}{author}{authors}{year}{journal}{doi}", ""},
    {"Empty", "  ", "请输入命名模板！"},
    {"NoField", "plain name", "命名模板中没有字段！"},
    {"UnknownField", "{year} {Title}", "命名模板中有不认识的字段：{Title}"},
    {"EmptyBraces", "{year} {}", "命名模板中有不认识的字段：{}"},
};

class NameTemplateProblems : public ::testing::TestWithParam<ProblemRow> {};

TEST_P(NameTemplateProblems, Said) {
    EXPECT_EQ(NameTemplateProblem(QString::fromUtf8(GetParam().pattern)),
              QString::fromUtf8(GetParam().problem));
}

INSTANTIATE_TEST_SUITE_P(Rows, NameTemplateProblems, ::testing::ValuesIn(kProblems),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
