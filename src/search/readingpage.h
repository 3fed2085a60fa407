#pragma once
// What the analysis reads of an article's reading page: where it names its
// PDF, and what its citation meta tags say of the article. Pure functions of
// the page's text; the analysis (articleanalysis.h) only calls them.
//
// Where the PDF is: the viewer frame of the older pages is looked for first,
// exactly as it always was (FindPdfFrameSource); only when that finds nothing
// do the readings of today's pages follow, in this order:
//   1. the viewer frame with its attributes in any order (<iframe
//      src="..." id="pdfDocument">, quotes single, double or none);
//   2. <meta name="citation_pdf_url" content=".../doi/pdf/<DOI>">, whose
//      /pdf/ address gives the file itself with /pdfdirect/ in its place;
//   3. the first link to /doi/pdfdirect/.
// Addresses come back as the page writes them (trimmed, entities decoded),
// to be resolved against the page's address by ResolvePdfAddress.
#include <QHash>
#include <QString>
#include <QStringView>

#include "app/articlemetadata.h"

// "&amp;", "&lt;", "&gt;", "&quot;" and "&nbsp;" replaced, in that order, each
// everywhere and without regard to letter case.
QString DecodeFrameEntities(const QString& text);

// The source address of the page's PDF viewer frame as the page writes it
// (trimmed, entities decoded), or "" when the page has no such frame or no
// quoted src= after its start.
QString FindPdfFrameSource(const QString& page);

// The attributes of one start tag's text (from "<name" up to, not including,
// its ">"): names in lower case, values without their quotes and with
// entities left as written. A repeated attribute keeps its first value; one
// whose quoted value never closes is left out.
QHash<QString, QString> TagAttributes(QStringView tag);

QString FindFrameSourceAnyOrder(const QString& page);
QString FindCitationPdfUrl(const QString& page);
QString FindPdfDirectLink(const QString& page);

// The address of the file behind a citation_pdf_url: the first "/pdf/" of its
// path becomes "/pdfdirect/"; an address without one stays as it is.
QString PdfDirectAddress(const QString& citationPdfUrl);

// The older frame first, then the three readings above; "" when none gives
// an address.
QString PdfSourceOfReadingPage(const QString& page);

// A text of an attribute value with its character references read: numeric
// ones (&#233; &#xE9;) and the named ones of HTML's Latin-1 range (&amp;
// &lt; &gt; &quot; &apos; &nbsp; &eacute; ... &yuml;), each with its ";". A
// number that names no character reads as U+FFFD; any other "&" stays.
QString DecodeCharacterReferences(const QString& text);

// What the page's <meta name="citation_..." content="..."> tags say of the
// article (names compared without letter case, attributes in any order,
// contents with their character references read and blanks simplified):
//   title            citation_title
//   authors          every non-empty citation_author, in order; without any,
//                    citation_authors split at ";"
//   publicationDate  citation_publication_date, else citation_date, else
//                    citation_online_date
//   journal          citation_journal_title, else citation_book_title
//   volume, issue    citation_volume, citation_issue
//   firstPage, lastPage  citation_firstpage, citation_lastpage
//   doi              citation_doi, read by BareDoi ("" when it is no DOI)
//   publisher        citation_publisher
//   pdfUrl           citation_pdf_url as FindCitationPdfUrl reads it
// The first non-empty tag of a name counts. Empty when the page has none.
ArticleMetadata ReadCitationMetadata(const QString& page);
