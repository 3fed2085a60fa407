#pragma once
// Where an article's reading page names its PDF. The viewer frame of the
// older pages is looked for first, exactly as before (FindPdfFrameSource in
// articleanalysis.h); only when that finds nothing do the readings of today's
// pages follow, in this order:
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
