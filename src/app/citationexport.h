#pragma once
// Citations of the articles in a list, for a reference manager: RIS, BibTeX
// and CSL JSON, each file one record per article, in list order, UTF-8
// (without a byte-order mark). Pure text work over plain records; the rooms
// make the records from their lists, and ExportCitations writes the file
// through the prompt layer.
//
// What a record holds and where it goes:
//
//   record            RIS      BibTeX              CSL JSON
//   (type)            TY JOUR  @article            "type": "article-journal"   (journal known)
//                     TY GEN   @misc               "type": "article"           (otherwise)
//   title             TI       title               "title"
//   authors, in order AU each  author (" and ")    "author": [{family, given, suffix} | {literal}]
//   date / year       PY, DA   year, month, day    "issued": {"date-parts": [[y, m, d]]}
//   journal           T2, JF   journal             "container-title"
//   volume, issue     VL, IS   volume, number      "volume", "issue"
//   first/last page   SP, EP   pages ("12--34")    "page" ("12-34")
//   DOI               DO       doi                 "DOI"
//   publisher         PB       publisher           "publisher"
//   article address   UR       url                 "URL"
//   file (finished)   L1       file (":path:PDF")  "custom": {"file": path}
//   key               -        the entry's key     "id"
//
// The file is the full path in the system's own form. BibTeX's file field
// is written as JabRef and Zotero read it, ":<path>:PDF", with "\", ":" and
// ";" of the path escaped by a backslash; a path whose braces do not pair
// up cannot stand in a BibTeX field and is left out there. CSL JSON has no
// field for a file, and its schema allows no field of one's own beside the
// listed ones: the path goes into the "custom" object (the schema's place
// for such data) as "file".
//
// Authors are split by SplitPersonName (personname.h): RIS writes "Family,
// Given[, Suffix]", BibTeX "Family, Given" ("Family, Suffix, Given"), a name
// kept whole in braces; CSL JSON a name kept whole as "literal".
//
// BibTeX keys (also the CSL ids): the first author's family name, the year
// and the first word of the title, each in ASCII letters and digits only
// (accents dropped; what has none is left out), e.g. "Muller2021Ocean";
// "ref" when nothing is left. Keys are the same for the same list every
// time; a key that an earlier record of the export already has gets "a",
// "b", ... "z", "aa"... appended.
//
// BibTeX text fields escape what TeX would read otherwise: # $ % & _ { } ~ ^
// and the backslash (braces as \{ \} when they pair up in the text, else as
// \textbraceleft{} \textbraceright{}). The address and the DOI are written
// as they are (braces percent-encoded).
#include <QByteArray>
#include <QString>
#include <vector>

#include "app/articlemetadata.h"

enum class CitationFormat { Ris, BibTeX, CslJson };

struct CitationRecord {
    // What is known of the article; its title is never empty in a record the
    // rooms make (they fall back to the list's own title or name).
    ArticleMetadata metadata;
    // The article's web address ("" when none is known).
    QString address;
    // The full path of the article's downloaded file; "" when there is none.
    QString file;
};

// A publication date read as year, month and day (0 for what is not known):
// "2021-03-12", "2021/3/12", "2021.03", "12 March 2021", "March 12, 2021",
// "Mar 2021", "2021年3月12日"; anything else gives the year alone
// (ArticleMetadata::Year).
struct CitationDate {
    int year = 0;
    int month = 0;
    int day = 0;
};
CitationDate ParseCitationDate(const ArticleMetadata& metadata);

// The records' BibTeX keys, in order (unique within the list).
std::vector<QString> CitationKeys(const std::vector<CitationRecord>& records);

// A text for a BibTeX field in braces.
QString BibTeXEscaped(const QString& text);

QString RisText(const std::vector<CitationRecord>& records);
QString BibTeXText(const std::vector<CitationRecord>& records);
QByteArray CslJsonBytes(const std::vector<CitationRecord>& records);

// The file's bytes in the format (UTF-8).
QByteArray CitationFileBytes(const std::vector<CitationRecord>& records, CitationFormat format);

// The save-file dialog's filter and default extension of a format.
QString CitationFileFilter(CitationFormat format);
QString CitationFileExtension(CitationFormat format);

// "引文导出完毕，共N条。"
QString CitationsExportedText(int count);

// Nothing for no records. Otherwise the save-file dialog of the format (it
// asks before replacing a file), and the file written whole: either the
// whole export stands under the chosen name or the old file is left as it
// was. A failure shows the system's description with the error icon; a
// success "引文导出完毕，共N条。". Returns whether the file was written.
bool ExportCitations(const std::vector<CitationRecord>& records, CitationFormat format);
