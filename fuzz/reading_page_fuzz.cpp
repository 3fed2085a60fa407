// libFuzzer target: what the analysis reads of an article's reading page. The
// input is the article's address (first line), its title (second line) and
// the page (the rest). It runs the viewer-frame search, the entity decoding,
// today's fall-backs and the making of the download item, and checks: a PDF
// address found is empty or one the program may fetch (http or https with a
// host, as the transfers will read it) and never holds the "|" that separates
// candidate addresses; the older frame, when present, is what counts; the
// fall-backs only ever replace /pdf/ by /pdfdirect/; attribute names are
// plain lower-case names; and the download item's name is one file name.
// Of the citation meta tags: every text read is simplified and the authors
// are names, the DOI is a bare DOI, the PDF address is the one the PDF
// reading sees; what is read, written back as meta tags, reads back the same;
// the analysis keeps every field the page said (the PDF address only as a
// web address), and the download item carries that metadata. Reading
// character references never lengthens a text.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>

#include "download/downloaditem.h"
#include "fuzzcheck.h"
#include "platform/fetchpolicy.h"
#include "search/articleanalysis.h"
#include "search/readingpage.h"

using fuzzcheck::Require;

namespace {

QString NextLine(const QByteArray& bytes, qsizetype* from) {
    const qsizetype end = bytes.indexOf('\n', *from);
    const qsizetype stop = end < 0 ? bytes.size() : end;
    const QString line = QString::fromUtf8(bytes.mid(*from, stop - *from));
    *from = end < 0 ? bytes.size() : end + 1;
    return line;
}

void CheckEntities(const QString& text) {
    const QString decoded = DecodeFrameEntities(text);
    Require(decoded.size() <= text.size(), "decoding never lengthens");
    if (!text.contains(QLatin1Char('&'))) Require(decoded == text, "text without entities stays");
}

void CheckAddress(const QString& address, const QString& source) {
    if (address.isEmpty()) return;
    Require(!source.isEmpty(), "an address needs a source");
    Require(!address.contains(QLatin1Char('|')), "no candidate separator in an address", address);
    // As the download methods read the item's key.
    const QUrl url(ChooseAddress(address).trimmed(), QUrl::TolerantMode);
    Require(fetchpolicy::IsFetchable(url), "a PDF address is fetchable", address);
    Require(fetchpolicy::IsFetchable(QUrl(address)), "a PDF address is fetchable as it stands", address);
}

void CheckTags(const QString& page) {
    // The attributes of the first few start tags, read the way the fall-backs
    // read them.
    qsizetype from = 0;
    int tags = 0;
    while ((from = page.indexOf(QLatin1Char('<'), from)) >= 0 && tags++ < 2) {
        const qsizetype end = page.indexOf(QLatin1Char('>'), from);
        const QStringView tag = QStringView(page).mid(from, (end < 0 ? page.size() : end) - from);
        const QHash<QString, QString> attributes = TagAttributes(tag);
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            const QString& name = it.key();
            Require(!name.isEmpty() && name == name.toLower(), "attribute names are lower case", name);
            for (const QChar c : name)
                Require(
                    !c.isSpace() && c != QLatin1Char('>') && c != QLatin1Char('/') && c != QLatin1Char('='),
                    "attribute names are plain names", name);
        }
        from = from + 1;
    }
}

void CheckSources(const QString& page, const QString& source) {
    const QString older = FindPdfFrameSource(page);
    if (!older.isEmpty()) Require(source == older, "the older frame comes first", source);
    const QString anyOrder = FindFrameSourceAnyOrder(page);
    if (older.isEmpty() && !anyOrder.isEmpty())
        Require(source == anyOrder, "then the frame in any order", source);
    const QString citation = FindCitationPdfUrl(page);
    if (source.isEmpty())
        Require(anyOrder.isEmpty() && citation.isEmpty() && FindPdfDirectLink(page).isEmpty(),
                "no source means no reading found one");
    const QString direct = PdfDirectAddress(citation);
    if (direct != citation) {
        Require(direct.size() == citation.size() + 6 && direct.contains(QLatin1String("/pdfdirect/")) &&
                    citation.contains(QLatin1String("/pdf/"), Qt::CaseInsensitive),
                "the file behind /pdf/ is at /pdfdirect/", direct);
    }
}

// The metadata as the publisher would write it: one meta tag per field,
// contents escaped.
QString AsMetaTags(const ArticleMetadata& metadata, bool withPdfUrl) {
    QString page;
    const auto tag = [&page](const char* name, const QString& content) {
        if (!content.isEmpty())
            page += QStringLiteral("<meta name=\"%1\" content=\"%2\">\n")
                        .arg(QLatin1String(name), content.toHtmlEscaped());
    };
    tag("citation_title", metadata.title);
    for (const QString& author : metadata.authors) tag("citation_author", author);
    tag("citation_publication_date", metadata.publicationDate);
    tag("citation_journal_title", metadata.journal);
    tag("citation_volume", metadata.volume);
    tag("citation_issue", metadata.issue);
    tag("citation_firstpage", metadata.firstPage);
    tag("citation_lastpage", metadata.lastPage);
    tag("citation_doi", metadata.doi);
    tag("citation_publisher", metadata.publisher);
    if (withPdfUrl) tag("citation_pdf_url", metadata.pdfUrl);
    return page;
}

void CheckCitationMeta(const QString& article, const QString& title, const QString& page) {
    const ArticleMetadata said = ReadCitationMetadata(page);
    for (const QString* text : {&said.title, &said.publicationDate, &said.journal, &said.volume, &said.issue,
                                &said.firstPage, &said.lastPage, &said.publisher})
        Require(*text == text->simplified(), "a text read is simplified", *text);
    for (const QString& author : said.authors)
        Require(!author.isEmpty() && author == author.simplified(), "an author is a simplified name", author);
    Require(said.doi.isEmpty() || BareDoi(said.doi) == said.doi, "the DOI is a bare DOI", said.doi);
    Require(said.pdfUrl == FindCitationPdfUrl(page), "the PDF address is the one the PDF reading sees");

    // Written back and read again. The PDF address goes through the older
    // pages' entity reading, which reads "&amp;lt;" twice and trims before it
    // reads: it is written back only when it holds no "&" and no blanks at
    // its ends.
    const bool withPdfUrl = !said.pdfUrl.contains(QLatin1Char('&')) && said.pdfUrl == said.pdfUrl.trimmed();
    ArticleMetadata expected = said;
    if (!withPdfUrl) expected.pdfUrl.clear();
    Require(ReadCitationMetadata(AsMetaTags(said, withPdfUrl)) == expected,
            "what is read writes back the same");

    AnalysisItem item;
    item.key = article;
    item.title = title;
    item.type = QStringLiteral("pdf");
    item.metadata.authors = QStringList{QStringLiteral("Entry Author")};
    item.metadata.publicationDate = QStringLiteral("12 March 2021");
    const ArticleMetadata kept = ArticleMetadataFromPage(page, item);
    ArticleMetadata pageOnly = said;
    pageOnly.pdfUrl.clear();
    ArticleMetadata keptOnly = kept;
    keptOnly.pdfUrl.clear();
    Require(MergedMetadata(pageOnly, keptOnly) == keptOnly, "the analysis keeps what the page said");
    Require(!said.authors.isEmpty() || kept.authors == item.metadata.authors, "the entry fills the gaps");
    Require(kept.pdfUrl.isEmpty() || fetchpolicy::IsFetchable(QUrl(kept.pdfUrl)),
            "the PDF address kept is a web address", kept.pdfUrl);
    if (const auto download = DownloadFromArticlePage(page, item, AnalysisNaming{}))
        Require(download->metadata == kept, "the download item carries the metadata");

    const QString decoded = DecodeCharacterReferences(page);
    Require(decoded.size() <= page.size(), "reading references never lengthens");
    if (!page.contains(QLatin1Char('&'))) Require(decoded == page, "text without references stays");
}

// The name template of the third mode is the input's title line, so that
// templates of every shape are filled from every page's metadata.
void CheckDownload(const QString& article, const QString& title, const QString& page, const QString& address,
                   FileNamingMode mode) {
    AnalysisItem item;
    item.key = article;
    item.title = title;
    item.type = QStringLiteral("pdf");
    const AnalysisNaming naming{mode, QStringLiteral("/tmp/downloads"), title};
    const auto download = DownloadFromArticlePage(page, item, naming);
    Require(download.has_value() == !address.isEmpty(), "an item exactly when there is an address", address);
    if (!download) return;
    Require(download->key == address && download->tag == article && download->type == item.type &&
                download->folder == naming.saveFolder,
            "the item is the article's", download->key);
    const QString& name = download->name;
    for (const QChar c : name)
        Require(c != QLatin1Char('/') && c != QLatin1Char('\\') && c != QLatin1Char('\r') &&
                    c != QLatin1Char('\n') && c.unicode() != 0,
                "the name is one file name", name);
    Require(name != QLatin1String(".") && name != QLatin1String(".."), "the name is no folder", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype from = 0;
    const QString article = NextLine(bytes, &from);
    const QString title = NextLine(bytes, &from);
    const QString page = QString::fromUtf8(bytes.mid(from));

    CheckEntities(page);
    const QString source = PdfSourceOfReadingPage(page);
    CheckSources(page, source);
    CheckTags(page);
    const QString address = ResolvePdfAddress(source, article);
    CheckAddress(address, source);
    // The source as an address of its own, and against a fixed article page.
    CheckAddress(ResolvePdfAddress(page.left(512), article), page.left(512));
    CheckAddress(ResolvePdfAddress(source, QStringLiteral("https://onlinelibrary.example/doi/10.1002/x")),
                 source);
    const FileNamingMode modes[] = {FileNamingMode::Title, FileNamingMode::AddressFileName,
                                    FileNamingMode::Template};
    CheckDownload(article, title, page, address, modes[size % 3]);
    CheckCitationMeta(article, title, page);
    return 0;
}
