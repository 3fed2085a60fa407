// What the analysis keeps of an article: the reading page's citation meta
// tags, read on page texts, merged with what the result entry showed, and
// kept by the analysis list and the download item through a real analysis
// run against a local server.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QNetworkAccessManager>
#include <QSignalSpy>

#include "download/downloadlistmodel.h"
#include "httpserver.h"
#include "search/analysislist.h"
#include "search/articleanalysis.h"
#include "search/readingpage.h"
#include "support/testhome.h"

namespace {

// --- character references ----------------------------------------------------------

struct ReferenceCase {
    // Becomes the name of the test, so it must be unique in the table and made of letters, digits
    // and underscores.
    const char* name;
    const char* text;
    const char* expected;
};

class CharacterReferences : public ::testing::TestWithParam<ReferenceCase> {};

// Both sides are read as UTF-8, because the table holds characters far outside ASCII.
TEST_P(CharacterReferences, AreRead) {
    EXPECT_EQ(DecodeCharacterReferences(QString::fromUtf8(GetParam().text)),
              QString::fromUtf8(GetParam().expected));
}

// Numeric references may be decimal or hexadecimal, with x in either case. Zero, a surrogate
// (D800), a number past 10FFFF and one too large for an integer each give one U+FFFD, while text
// that is no number at all, such as "&#12a;", stays as it is. So do unknown names and references
// without a semicolon. Decoding is a single pass: "&amp;amp;" becomes "&amp;" and is not read
// again.
INSTANTIATE_TEST_SUITE_P(
    Texts, CharacterReferences,
    ::testing::Values(
        ReferenceCase{"Decimal", "Jos&#233; M&#252;ller", "José Müller"},
        ReferenceCase{"Hex", "&#x738B;&#X5C0F;&#x660e;", "王小明"},
        ReferenceCase{"BeyondTheBasicPlane", "&#x1F600;", "😀"},
        ReferenceCase{"Basic", "a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;", "a & b <c> \"d\" 'e'"},
        ReferenceCase{"Latin1Names", "Zo&euml; &Oslash;deg&aring;rd &nbsp;&szlig;", "Zoë Ødegård \u00a0ß"},
        ReferenceCase{"NamesKeepTheirCase", "&Eacute;&eacute;", "Éé"},
        ReferenceCase{"AmpersandReadOnce", "&amp;amp;", "&amp;"},
        ReferenceCase{"UnknownNameStays", "&bogus; &", "&bogus; &"},
        ReferenceCase{"NoSemicolonStays", "&amp x &#233", "&amp x &#233"},
        ReferenceCase{"NoCharacterIsTheReplacement", "&#0;&#xD800;&#x110000;&#99999999999;",
                      "\uFFFD\uFFFD\uFFFD\uFFFD"},
        ReferenceCase{"NotANumber", "&#x;&#;&#12a;", "&#x;&#;&#12a;"},
        ReferenceCase{"Plain", "no references", "no references"}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

// --- the citation meta tags ----------------------------------------------------------

const char* const kFullHead = R"(<head>
<meta name="citation_title" content="Misfolded  protein
  aggregates">
<meta name="citation_author" content="Jos&#233; &#193;lvarez-M&#252;ller">
<meta name="citation_author" content="王小明">
<meta name="citation_author" content="  ">
<meta name="citation_author" content="Zoë Brontë-Łukasiewicz">
<meta name="citation_publication_date" content="2021/03/12">
<meta name="citation_online_date" content="2021/02/01">
<meta name="citation_journal_title" content="Journal of Test Studies">
<meta name="citation_volume" content="41"><meta name="citation_issue" content="2">
<meta name="citation_firstpage" content="101"><meta name="citation_lastpage" content="112">
<meta name="citation_doi" content="10.1002/abc.123">
<meta name="citation_publisher" content="John Wiley &amp; Sons, Ltd">
<meta name="citation_pdf_url" content="https://lib.example/doi/pdf/10.1002/abc.123">
</head>)";

// What kFullHead must read as; change the two together. The line break and double spaces in the
// title shrink to single spaces, the author tag holding only blanks is dropped, and character
// references are decoded in the names and the publisher.
ArticleMetadata FullMetadata() {
    ArticleMetadata m;
    m.title = "Misfolded protein aggregates";
    m.authors = QStringList{"José Álvarez-Müller", "王小明", "Zoë Brontë-Łukasiewicz"};
    // The head also has an online date, 2021/02/01, which must lose to the publication date.
    m.publicationDate = "2021/03/12";
    m.journal = "Journal of Test Studies";
    m.volume = "41";
    m.issue = "2";
    m.firstPage = "101";
    m.lastPage = "112";
    m.doi = "10.1002/abc.123";
    m.publisher = "John Wiley & Sons, Ltd";
    m.pdfUrl = "https://lib.example/doi/pdf/10.1002/abc.123";
    return m;
}

// Fields that a case leaves out of expected stay empty, and the comparison covers the whole
// metadata, so a value read by mistake fails the case too.
struct MetaCase {
    const char* name;
    QString page;
    ArticleMetadata expected;
};

class CitationMeta : public ::testing::TestWithParam<MetaCase> {};

TEST_P(CitationMeta, SaysWhatThePageSays) {
    EXPECT_EQ(ReadCitationMetadata(GetParam().page), GetParam().expected);
}

// Starts from empty metadata, so a case names only the fields it expects. The parameter is a plain
// function pointer: the lambdas passed in cannot capture anything.
ArticleMetadata With(void (*change)(ArticleMetadata&)) {
    ArticleMetadata m;
    change(m);
    return m;
}

// Where several tags could fill a field, the table fixes which one wins: the first non-empty
// title, single author tags over the combined one, and the plain date over the online date even
// when it comes later. A DOI loses its resolver prefix, and text that is no DOI leaves the field
// empty. A greater-than sign inside quotes does not end the tag, but a tag still open at the end
// of the text is ignored.
INSTANTIATE_TEST_SUITE_P(
    Pages, CitationMeta,
    ::testing::Values(
        MetaCase{"EveryField", QString::fromUtf8(kFullHead), FullMetadata()},
        MetaCase{"AFieldMissing",
                 QString::fromUtf8(kFullHead).replace("<meta name=\"citation_issue\" content=\"2\">", ""),
                 [] {
                     ArticleMetadata m = FullMetadata();
                     // The tag taken out shares its line with the volume tag, which must still be
                     // read.
                     m.issue.clear();
                     return m;
                 }()},
        MetaCase{"AttributesInAnyOrderAndLetterCase",
                 "<META CONTENT='A title' NAME='Citation_Title'><meta content=x name=\"CITATION_VOLUME \">",
                 With([](ArticleMetadata& m) {
                     // Tag and attribute names match in any letter case, content may stand before
                     // name, and the blank after CITATION_VOLUME is trimmed. Single quotes, double
                     // quotes and no quotes all work.
                     m.title = "A title";
                     m.volume = "x";
                 })},
        MetaCase{"FirstNonEmptyOneCounts",
                 "<meta name=citation_title content=\"\"><meta name=citation_title content=First>"
                 "<meta name=citation_title content=Second>",
                 With([](ArticleMetadata& m) { m.title = "First"; })},
        MetaCase{"AuthorsInOneTag", "<meta name=citation_authors content=\"Smith, J.; ; Müller, K.;\">",
                 With([](ArticleMetadata& m) {
                     // Split at semicolons only, since the commas belong to the names. Of the four
                     // pieces in "Smith, J.; ; Müller, K.;" the two empty ones are dropped.
                     m.authors = QStringList{"Smith, J.", "Müller, K."};
                 })},
        MetaCase{"SingleAuthorTagsComeFirst",
                 "<meta name=citation_authors content=\"A; B\"><meta name=citation_author content=C>",
                 With([](ArticleMetadata& m) { m.authors = QStringList{"C"}; })},
        MetaCase{"OtherDates",
                 "<meta name=citation_online_date content=2020/01/02><meta name=citation_date content=2019>",
                 With([](ArticleMetadata& m) { m.publicationDate = "2019"; })},
        MetaCase{"BookTitleForAChapter", "<meta name=citation_book_title content=\"Handbook of Soils\">",
                 With([](ArticleMetadata& m) { m.journal = "Handbook of Soils"; })},
        MetaCase{"DoiWithResolver", "<meta name=citation_doi content=\"https://doi.org/10.1111/x.1\">",
                 With([](ArticleMetadata& m) { m.doi = "10.1111/x.1"; })},
        MetaCase{"NoDoiInTheDoiTag", "<meta name=citation_doi content=\"not a doi\">", ArticleMetadata()},
        MetaCase{"PdfAddressEntities", "<meta name=citation_pdf_url content=\"https://h/x.pdf?a=1&amp;b=2\">",
                 With([](ArticleMetadata& m) { m.pdfUrl = "https://h/x.pdf?a=1&b=2"; })},
        MetaCase{"OtherMetaTagsIgnored",
                 "<meta name=\"dc.title\" content=\"Dublin\"><meta property=citation_title content=P>"
                 "<meta name=citation_title>",
                 ArticleMetadata()},
        MetaCase{"QuotedGreaterThan", "<meta content=\"a > b\" name=\"citation_title\">",
                 With([](ArticleMetadata& m) { m.title = "a > b"; })},
        MetaCase{"UnclosedTagAtTheEnd", "<meta name=citation_title content=\"cut", ArticleMetadata()},
        MetaCase{"NoTags", "<html><body>no meta</body></html>", ArticleMetadata()}),
    [](const ::testing::TestParamInfo<MetaCase>& info) { return std::string(info.param.name); });

// --- the analysis -------------------------------------------------------------------

const QString kArticle = QStringLiteral("https://lib.example/doi/pdf/10.1002/abc.123");

// The item has a title of its own beside the one in its metadata. The initialiser goes by
// position, so it depends on the order of the fields in AnalysisItem.
AnalysisItem ItemShowing(const ArticleMetadata& shown) {
    AnalysisItem item{kArticle, "Entry title", "pdf", "", "", "", "https://lib.example/s"};
    item.metadata = shown;
    return item;
}

// The merge goes field by field: the page has a title and a journal, while authors, date and DOI
// are found only in the entry.
TEST(ArticleMetadataFromPage, ThePageWinsAndTheEntryFillsTheGaps) {
    ArticleMetadata shown;
    shown.title = "Entry title";
    shown.authors = QStringList{"Entry Author"};
    shown.publicationDate = "12 March 2021";
    shown.doi = "10.1002/abc.123";
    const QString page =
        "<meta name=citation_title content=\"Page title\">"
        "<meta name=citation_journal_title content=J>"
        "<meta name=citation_pdf_url content=\"/doi/pdf/10.1002/abc.123\">";
    ArticleMetadata expected = shown;
    expected.title = "Page title";
    expected.journal = "J";
    // A relative PDF address is resolved against the page it came from.
    expected.pdfUrl = "https://mirror.example/doi/pdf/10.1002/abc.123";
    // The path in the tag starts with a slash, so only scheme and host come from the page address
    // and its own path, /a/b, is dropped.
    EXPECT_EQ(ArticleMetadataFromPage(page, ItemShowing(shown), "https://mirror.example/a/b"), expected);
    expected.pdfUrl = "https://lib.example/doi/pdf/10.1002/abc.123";
    // Without a page address the item's own address serves as the base, which puts the PDF on
    // lib.example.
    EXPECT_EQ(ArticleMetadataFromPage(page, ItemShowing(shown)), expected);
}

TEST(ArticleMetadataFromPage, WithoutTagsOrEntryTheItemStillGivesTitleAndDoi) {
    AnalysisItem item = ItemShowing(ArticleMetadata());
    // The line break vanishes without leaving a space, which gives "Twolines". This differs from a
    // title read from a meta tag, where a run of white space becomes one space.
    item.title = " Two\r\nlines ";
    ArticleMetadata expected;
    expected.title = "Twolines";
    // Neither the page nor the entry gives a DOI here; it is taken from the item's address, where
    // it follows /doi/pdf/.
    expected.doi = "10.1002/abc.123";
    EXPECT_EQ(ArticleMetadataFromPage("<html></html>", item), expected);
    // Only web addresses are kept as the PDF's.
    EXPECT_EQ(ArticleMetadataFromPage("<meta name=citation_pdf_url content=file:///etc/passwd>", item),
              expected);
}

// Follows one article from page text to download and on into the download list; the metadata must
// arrive there with every field unchanged.
TEST(ArticleMetadataFromPage, TravelsWithTheDownloadItem) {
    const QString page = QString::fromUtf8(kFullHead);
    const auto download =
        DownloadFromArticlePage(page, ItemShowing(ArticleMetadata()), {FileNamingMode::Title, "/s/"});
    // Must be an ASSERT, because the optional is dereferenced from here on.
    ASSERT_TRUE(download.has_value());
    // The download is keyed by the pdfdirect form of the address, while the metadata keeps the pdf
    // form just as the page wrote it. The two are not interchangeable.
    EXPECT_EQ(download->key, "https://lib.example/doi/pdfdirect/10.1002/abc.123");
    EXPECT_EQ(download->metadata, FullMetadata());
    DownloadListModel list;
    const DownloadItemId id = list.Add(
        {download->key, download->name, download->type, download->folder, download->tag, download->metadata});
    // An id of zero would mean that nothing was added, and the Find below would have no item to
    // return.
    ASSERT_NE(id, 0u);
    EXPECT_EQ(list.Find(id)->metadata, FullMetadata());
}

TEST(AnalysisListMetadata, AChangeIsReportedOnceAndOnlyWhenItIsOne) {
    AnalysisListModel list;
    // Watches the model's signals and indexes during the whole test and aborts at the first breach
    // of the model rules.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ArticleMetadata shown;
    shown.authors = QStringList{"A"};
    list.AddHarvested("T", kArticle, "r", "pdf", "", "", shown);
    EXPECT_EQ(list.Item(0).metadata, shown);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    // Equal metadata must not emit dataChanged, or attached views would be told of changes that
    // did not happen.
    list.SetMetadata(0, shown);
    EXPECT_EQ(changed.count(), 0);
    list.SetMetadata(0, FullMetadata());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list.Item(0).metadata, FullMetadata());
    // A row past the end is ignored without a signal.
    list.SetMetadata(5, shown);  // no such row
    EXPECT_EQ(changed.count(), 1);
}

// A real run: the reading page's tags reach the download item and stay with
// the analysis item, also for an article whose page names no PDF.
TEST(AnalysisRunMetadata, KeptByTheListAndCarriedByTheDownload) {
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    // The PDF on the same server, named by a relative address.
    server.Route("/doi/pdf/10.1002/abc.123", [](const HttpRequest&) {
        // Removing the host leaves /doi/pdf/10.1002/abc.123 in the PDF tag, so the run has to
        // resolve it against the address of this server.
        return HttpResponse::Text(QByteArray(kFullHead).replace("https://lib.example", "") +
                                  "<body>reader</body>");
    });
    server.Route("/doi/pdf/10.1002/nopdf.1", [](const HttpRequest&) {
        return HttpResponse::Text(
            "<meta name=citation_title content=\"No PDF here\"><meta name=citation_volume content=7>");
    });
    AnalysisListModel list;
    // Both items start with the same entry metadata. The first page names its own authors and date
    // and replaces them; the second names neither and must leave them alone.
    ArticleMetadata shown;
    shown.authors = QStringList{"Entry Author"};
    shown.publicationDate = "12 March 2021";
    list.AddHarvested("With PDF", server.Url("/doi/pdf/10.1002/abc.123"), server.Url("/s"), "pdf", "", "", shown);
    list.AddHarvested("Without", server.Url("/doi/pdf/10.1002/nopdf.1"), server.Url("/s"), "pdf", "", "", shown);

    QNetworkAccessManager network;
    std::vector<ArticleDownload> added;
    AnalysisRun::Hooks hooks;
    hooks.naming = [] { return AnalysisNaming{FileNamingMode::Title, "/saves/"}; };
    // The hook only collects what the run hands over, so the test sees each download before a
    // download list could alter it.
    hooks.addDownload = [&added](const ArticleDownload& d) { added.push_back(d); };
    AnalysisRun run(&list, &network, AnalysisRunKind::All, hooks);
    bool finished = false;
    // Has to be in place before Run, otherwise an early finish would be missed and the wait would
    // time out.
    QObject::connect(&run, &AnalysisRun::Finished, [&] { finished = true; });
    run.Start();
    ASSERT_TRUE(WaitUntil([&] { return finished; }, 20000));

    EXPECT_EQ(list.Item(0).status, kStatusSucceeded);
    ArticleMetadata expected = FullMetadata();
    // The one field that differs from the full set: the relative address has become absolute on
    // the local server, whose address is known only at run time.
    expected.pdfUrl = server.Url("/doi/pdf/10.1002/abc.123");
    // Two items went in and one download came out. An ASSERT, since added[0] is read next.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].key, server.Url("/doi/pdfdirect/10.1002/abc.123"));
    EXPECT_EQ(added[0].metadata, expected);
    EXPECT_EQ(list.Item(0).metadata, expected);

    // The page names no PDF, so the item fails, yet what its tags said is still stored with it.
    EXPECT_EQ(list.Item(1).status, kStatusFailed);
    // The result has three sources: authors and date from the entry, title and volume from the
    // page, and the DOI from the item's address, because neither of the others has one.
    ArticleMetadata kept = shown;
    kept.title = "No PDF here";
    kept.volume = "7";
    kept.doi = "10.1002/nopdf.1";
    EXPECT_EQ(list.Item(1).metadata, kept);
}

}  // namespace
