// The article's metadata as plain data: when it is empty, its year, its
// equality, the merge of the reading page with the result entry, and the DOI
// read from texts and addresses.
#include <gtest/gtest.h>

#include "app/articlemetadata.h"

namespace {

// Sets each of the eleven fields that the cases below name, so a merge with this object on the
// page side has no gap for the entry to fill and must come back unchanged.
ArticleMetadata Full() {
    ArticleMetadata metadata;
    metadata.title = "Reading page title";
    metadata.authors = QStringList{"José Álvarez-Müller", "王小明"};
    metadata.publicationDate = "2021/03/12";
    metadata.journal = "Journal of Tests";
    metadata.volume = "41";
    metadata.issue = "2";
    metadata.firstPage = "101";
    metadata.lastPage = "112";
    metadata.doi = "10.1002/abc.123";
    metadata.publisher = "Test Publishing";
    metadata.pdfUrl = "https://lib.example/doi/pdf/10.1002/abc.123";
    return metadata;
}

// Each field alone, so a rule that forgets one of them is caught.
struct FieldCase {
    const char* name;
    // A lambda that captures nothing converts to this plain function pointer, so a row can carry
    // its own setter. A new field needs its own row here, or none of the checks below look at it.
    void (*set)(ArticleMetadata&);
};

class EachField : public ::testing::TestWithParam<FieldCase> {};

// Runs once per row with exactly one field set. The merge is tried three ways: the field on the
// entry side, on the page side, and on the entry side against a page that already has a value.
TEST_P(EachField, CountsForEmptinessEqualityAndTheMerge) {
    ArticleMetadata one;
    GetParam().set(one);
    EXPECT_FALSE(one.IsEmpty());
    // The merge checks below compare with the same equality, so this line has to hold first. If
    // equality skipped a field, a merge that lost this field would still compare as equal.
    EXPECT_NE(one, ArticleMetadata());
    EXPECT_EQ(MergedMetadata(ArticleMetadata(), one), one);  // a gap filled from the entry
    EXPECT_EQ(MergedMetadata(one, ArticleMetadata()), one);  // what the page says stays
    ArticleMetadata full = Full();
    EXPECT_EQ(MergedMetadata(full, one), full);  // the page wins
}

// The last argument turns the row's name into the test's name. GoogleTest accepts letters, digits
// and underscores there and wants the names to be unique, hence names such as FirstPage without a
// blank.
INSTANTIATE_TEST_SUITE_P(
    Fields, EachField,
    ::testing::Values(FieldCase{"Title", [](ArticleMetadata& m) { m.title = "t"; }},
                      FieldCase{"Authors", [](ArticleMetadata& m) { m.authors = QStringList{"a"}; }},
                      FieldCase{"Date", [](ArticleMetadata& m) { m.publicationDate = "2020"; }},
                      FieldCase{"Journal", [](ArticleMetadata& m) { m.journal = "j"; }},
                      FieldCase{"Volume", [](ArticleMetadata& m) { m.volume = "1"; }},
                      FieldCase{"Issue", [](ArticleMetadata& m) { m.issue = "2"; }},
                      FieldCase{"FirstPage", [](ArticleMetadata& m) { m.firstPage = "3"; }},
                      FieldCase{"LastPage", [](ArticleMetadata& m) { m.lastPage = "4"; }},
                      FieldCase{"Doi", [](ArticleMetadata& m) { m.doi = "10.1/x"; }},
                      FieldCase{"Publisher", [](ArticleMetadata& m) { m.publisher = "p"; }},
                      FieldCase{"PdfUrl", [](ArticleMetadata& m) { m.pdfUrl = "https://h/x.pdf"; }}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(ArticleMetadata, NothingKnownIsEmpty) {
    EXPECT_TRUE(ArticleMetadata().IsEmpty());
    EXPECT_EQ(ArticleMetadata(), ArticleMetadata());
    // An author list holding one empty name is still a list.
    ArticleMetadata listed;
    listed.authors = QStringList{QString()};
    EXPECT_FALSE(listed.IsEmpty());
}

// The merge decides field by field, but a list counts as one field. The page's one author stands
// against the entry's two, and the result has one name, not two or three. The date, which the page
// lacks, still comes from the entry.
TEST(ArticleMetadata, TheAuthorListIsTakenWholeFromOneSide) {
    ArticleMetadata page;
    page.authors = QStringList{"Page Author"};
    ArticleMetadata entry;
    entry.authors = QStringList{"Entry One", "Entry Two"};
    entry.publicationDate = "12 March 2021";
    const ArticleMetadata merged = MergedMetadata(page, entry);
    EXPECT_EQ(merged.authors, QStringList{"Page Author"});
    EXPECT_EQ(merged.publicationDate, "12 March 2021");
    // With no authors on the page, both names of the entry come over in their order.
    EXPECT_EQ(MergedMetadata(ArticleMetadata(), entry).authors, entry.authors);
    // Order is part of the list.
    ArticleMetadata reversed = entry;
    reversed.authors = QStringList{"Entry Two", "Entry One"};
    EXPECT_NE(reversed, entry);
}

struct YearCase {
    const char* name;
    const char* date;
    // Zero stands for a date in which no year was found.
    int year;
};

class Year : public ::testing::TestWithParam<YearCase> {};

// A group counts when it is exactly four digits long and in a plausible range. In "12 345 1987"
// the groups of two and three digits are passed over and 1987 is taken. "20210312" is one group of
// eight digits, so it gives 0 and not 2021. "0999 and 3021" has two groups of the right length,
// both out of range, and gives 0 too.
TEST_P(Year, IsTheFirstFourDigitGroup) {
    ArticleMetadata metadata;
    metadata.publicationDate = QString::fromUtf8(GetParam().date);
    EXPECT_EQ(metadata.Year(), GetParam().year);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, Year,
    ::testing::Values(YearCase{"Slashes", "2021/03/12", 2021}, YearCase{"Dashes", "2021-03-12", 2021},
                      YearCase{"Words", "12 March 2021", 2021}, YearCase{"YearAlone", "1998", 1998},
                      YearCase{"DayFirstNumbers", "12/03/2021", 2021},
                      YearCase{"WithLabel", "First published: 1 May 2019", 2019},
                      YearCase{"Chinese", "2020年5月1日", 2020},
                      YearCase{"LongerNumberIsNoYear", "20210312", 0},
                      YearCase{"OutOfRange", "0999 and 3021", 0},
                      YearCase{"LaterGroupCounts", "12 345 1987", 1987}, YearCase{"Empty", "", 0},
                      YearCase{"NoDigits", "spring", 0}),
    [](const ::testing::TestParamInfo<YearCase>& info) { return std::string(info.param.name); });

struct DoiCase {
    const char* name;
    const char* text;
    // An empty value means that the text must yield no DOI.
    const char* doi;
};

class Doi : public ::testing::TestWithParam<DoiCase> {};

// The text as a whole has to be a DOI once outer blanks and a known prefix or resolver address are
// taken off. Nothing is picked out of the middle: "10.1002/a b" gives an empty result, not
// "10.1002/a". Letters keep their case, so "DOI:10.1002/X" gives "10.1002/X".
TEST_P(Doi, IsTheBareDoi) {
    EXPECT_EQ(BareDoi(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().doi));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Doi,
    ::testing::Values(DoiCase{"Bare", "10.1002/abc.123", "10.1002/abc.123"},
                      DoiCase{"Blanks", "  10.1002/abc.123 \n", "10.1002/abc.123"},
                      DoiCase{"DoiPrefix", "doi: 10.1111/j.1365-2478.2009.00812.x",
                              "10.1111/j.1365-2478.2009.00812.x"},
                      DoiCase{"CapitalPrefix", "DOI:10.1002/X", "10.1002/X"},
                      DoiCase{"Resolver", "https://doi.org/10.1002/anie.202100001", "10.1002/anie.202100001"},
                      DoiCase{"OldResolver", "http://dx.doi.org/10.1002/a", "10.1002/a"},
                      DoiCase{"DottedRegistrant", "10.1000.10/123", "10.1000.10/123"},
                      DoiCase{"SlashesInSuffix", "10.1002/(SICI)1097-0258/x", "10.1002/(SICI)1097-0258/x"},
                      DoiCase{"NoSuffix", "10.1002/", ""}, DoiCase{"BlankInside", "10.1002/a b", ""},
                      DoiCase{"NotTen", "11.1002/abc", ""}, DoiCase{"LettersInRegistrant", "10.ab/x", ""},
                      DoiCase{"OtherAddress", "https://example.org/10.1002/a", ""}, DoiCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<DoiCase>& info) { return std::string(info.param.name); });

class DoiOfAddress : public ::testing::TestWithParam<DoiCase> {};

// The path must have a "doi" part; "/pdf/10.1002/abc.123" without one gives nothing. A view name
// may stand before the DOI (pdf, epdf, pdfdirect, abs) or after it (pdf, abstract). The one after
// it must be taken off by name, since a suffix may itself contain slashes. Query and fragment are
// dropped and percent escapes decoded, so "%28SICI%29x" becomes "(SICI)x".
TEST_P(DoiOfAddress, IsTheDoiTheRouteNames) {
    EXPECT_EQ(DoiInArticleAddress(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().doi));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DoiOfAddress,
    ::testing::Values(
        DoiCase{"PdfRoute", "https://lib.example/doi/pdf/10.1002/abc.123", "10.1002/abc.123"},
        DoiCase{"ReaderRoute", "https://lib.example/doi/epdf/10.1002/abc.123?x=1", "10.1002/abc.123"},
        DoiCase{"DirectRoute", "https://lib.example/doi/pdfdirect/10.1002/abc.123#page=2", "10.1002/abc.123"},
        DoiCase{"Landing", "https://lib.example/doi/10.1002/abc.123", "10.1002/abc.123"},
        DoiCase{"Abstract", "https://lib.example/doi/abs/10.1002/abc.123", "10.1002/abc.123"},
        DoiCase{"OlderViewAfterIt", "http://lib.example/doi/10.1002/abc.123/pdf", "10.1002/abc.123"},
        DoiCase{"OlderAbstract", "http://lib.example/doi/10.1002/abc.123/abstract", "10.1002/abc.123"},
        DoiCase{"PercentEscapes", "https://lib.example/doi/pdf/10.1002/%28SICI%29x", "10.1002/(SICI)x"},
        DoiCase{"UnderAPrefix", "http://127.0.0.1:9/today/doi/pdf/10.9999/qt.1.2", "10.9999/qt.1.2"},
        DoiCase{"NoDoiRoute", "https://lib.example/pdf/10.1002/abc.123", ""},
        DoiCase{"NoDoiAfterIt", "http://h/doi/A/pdf", ""}, DoiCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<DoiCase>& info) { return std::string(info.param.name); });

}  // namespace
