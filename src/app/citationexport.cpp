/*
 * Turns a list of citation records into one RIS, BibTeX or CSL JSON file and saves it where the
 * user chooses. ExportCitations asks for the path, CitationFileBytes picks the writer, and each
 * writer walks the records in their given order, leaving out empty fields. All three take dates
 * from ParseCitationDate, split names with SplitPersonName and let the presence of a journal
 * choose the entry type. BibTeX and CSL JSON also need a key for each record, made unique across
 * the list by CitationKeys. Nothing is remembered between calls; the statics are fixed tables and
 * patterns.
 */
#include "app/citationexport.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "app/personname.h"
#include "platform/prompt.h"
#include "platform/safefile.h"

namespace {

// --- dates ---------------------------------------------------------------------------

int MonthOfName(const QString& word) {
    // A month's number is its position here plus one, so the order of this list and of kFull must
    // stay in step.
    static const QStringList kMonths = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                        QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                        QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                        QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    const QString lower = word.toLower();
    if (lower.size() < 3) return 0;
    // indexOf gives -1 for an unknown start, which becomes 0, "no month", and must be caught
    // before kFull is indexed with month - 1.
    const int month = int(kMonths.indexOf(lower.left(3))) + 1;
    if (month == 0) return 0;
    // "Mar", "March", "Sept" and "Sept." name a month; "Marble" does not.
    static const QStringList kFull = {
        QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
        QStringLiteral("april"),   QStringLiteral("may"),      QStringLiteral("june"),
        QStringLiteral("july"),    QStringLiteral("august"),   QStringLiteral("september"),
        QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")};
    QString bare = lower;
    if (bare.endsWith(QLatin1Char('.'))) bare.chop(1);
    // The word has to be a beginning of the full name, not the other way round: "sept" begins
    // "september" and gives 9. The dot was removed above because no full name holds one.
    if (!kFull.at(month - 1).startsWith(bare)) return 0;
    return month;
}

bool ValidDay(int year, int month, int day) {
    return year > 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// --- BibTeX ----------------------------------------------------------------------------

// Whether every brace of the text closes one opened before it.
bool BracesPairUp(const QString& text) {
    int depth = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('{')) ++depth;
        // A closing brace with none open fails at once, so "}{" is refused although its counts
        // match.
        if (c == QLatin1Char('}') && --depth < 0) return false;
    }
    return depth == 0;
}

// The letters and digits of a text that ASCII has: accents dropped ("Müller"
// -> "Muller"), everything else left out.
QString AsciiLettersAndDigits(const QString& text) {
    // Form KD splits "ü" into "u" and a combining mark, and the filter below drops the mark. A
    // letter without such a decomposition, like "ø", is lost altogether.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) kept += c;
    }
    return kept;
}

// Takes the first word that still has ASCII letters or digits: "β-Catenin levels" splits at the
// hyphen, "β" comes out empty and is passed over, and the result is "Catenin". Short words are not
// skipped, so a title starting with "The" gives "The".
QString FirstTitleWord(const QString& title) {
    for (const QString& word :
         title.split(QRegularExpression(QStringLiteral("[\\s\\-–—:/]+")), Qt::SkipEmptyParts)) {
        QString ascii = AsciiLettersAndDigits(word);
        if (ascii.isEmpty()) continue;
        ascii[0] = ascii[0].toUpper();
        return ascii;
    }
    return {};
}

// Joins family name, year and first title word: "Müller", 2021 and "On growth" give
// "Muller2021On". An unknown part simply drops out, and "ref" stands in when nothing is left, so a
// key is never empty.
QString KeyBase(const CitationRecord& record) {
    const ArticleMetadata& metadata = record.metadata;
    QString key;
    if (!metadata.authors.isEmpty())
        key = AsciiLettersAndDigits(SplitPersonName(metadata.authors.first()).family);
    const int year = metadata.Year();
    if (year > 0) key += QString::number(year);
    key += FirstTitleWord(metadata.title);
    return key.isEmpty() ? QStringLiteral("ref") : key;
}

// "a" ... "z", "aa", "ab" ...
QString KeySuffix(int n) {
    QString suffix;
    // There is no zero digit in this numbering, hence the minus one at each step. For n = 26 the
    // loop starts at 27: 26 % 26 gives "a", n becomes 1, that gives another "a", and the result is
    // "aa". For n = 25 it is "z".
    for (++n; n > 0; n = (n - 1) / 26) suffix.prepend(QChar(u'a' + (n - 1) % 26));
    return suffix;
}

// A name for the author field: "Family, Given", "Family, Suffix, Given", a
// name kept whole in braces (so that neither a blank nor an "and" in it
// splits it).
QString BibTeXName(const QString& written) {
    const PersonName name = SplitPersonName(written);
    // A name with nothing but a family part has no comma to guide BibTeX, which would split it at
    // blanks; braces keep it in one piece.
    if (name.whole || (name.given.isEmpty() && name.suffix.isEmpty()))
        return QLatin1Char('{') + BibTeXEscaped(name.family) + QLatin1Char('}');
    QString text = BibTeXEscaped(name.family);
    // An "and" inside a part would start a new author.
    static const QRegularExpression kAnd(QStringLiteral("(^|\\s)and(\\s|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The braces are added after escaping. The other way round, BibTeXEscaped would turn them into
    // printed characters and they would no longer protect the "and".
    if (kAnd.match(name.family).hasMatch()) text = QLatin1Char('{') + text + QLatin1Char('}');
    if (!name.suffix.isEmpty()) text += QStringLiteral(", ") + BibTeXEscaped(name.suffix);
    QString given = BibTeXEscaped(name.given);
    if (kAnd.match(name.given).hasMatch()) given = QLatin1Char('{') + given + QLatin1Char('}');
    return text + QStringLiteral(", ") + given;
}

// An address or a DOI as it is, its braces percent-encoded.
QString VerbatimField(const QString& text) {
    // Addresses do not go through BibTeXEscaped, since a backslash before "_" or "%" would become
    // part of the link. Only braces are replaced, because an unpaired one would upset the end of
    // the field.
    QString value = text;
    value.replace(QLatin1Char('{'), QLatin1String("%7B"));
    value.replace(QLatin1Char('}'), QLatin1String("%7D"));
    return value;
}

// The file field as JabRef and Zotero read it; "" when the path cannot
// stand in a field.
QString BibTeXFileField(const QString& path) {
    // BibTeX counts a brace even behind a backslash, so escaping cannot rescue a path with
    // unpaired braces. The caller's field helper then drops the empty result.
    if (!BracesPairUp(path)) return {};
    QString escaped;
    for (const QChar c : QDir::toNativeSeparators(path)) {
        // Colons separate the parts of this field and semicolons separate several files, so both
        // need a backslash inside a path, as does the backslash itself.
        if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char(';') ||
            c == QLatin1Char('{') || c == QLatin1Char('}'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // The first colon ends an empty description part. A Windows path "C:\a.pdf" becomes
    // ":C\:\\a.pdf:PDF".
    return QLatin1Char(':') + escaped + QStringLiteral(":PDF");
}

// Macro names that the usual BibTeX styles define, indexed by month - 1.
const char* const kMonthMacros[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};

// The caller chooses the dash: 101 and 110 become "101--110" for BibTeX and "101-110" for CSL
// JSON. Equal first and last pages give one number, and a lone last page is still used.
QString Pages(const ArticleMetadata& metadata, const QString& dash) {
    if (metadata.firstPage.isEmpty()) return metadata.lastPage;
    if (metadata.lastPage.isEmpty() || metadata.lastPage == metadata.firstPage) return metadata.firstPage;
    return metadata.firstPage + dash + metadata.lastPage;
}

// --- RIS -----------------------------------------------------------------------------------

// One line, whatever the text held.
QString OneLine(const QString& text) {
    // RIS is read line by line, so a break inside a value would make its remainder look like a
    // new, broken line.
    QString line = text;
    for (QChar& c : line)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    return line.trimmed();
}

// A value that is empty after trimming writes no line, which lets RisText pass each field without
// checking it first.
void AddRisLine(QString& text, const char* tag, const QString& value) {
    const QString line = OneLine(value);
    if (line.isEmpty()) return;
    text += QLatin1String(tag) + QStringLiteral("  - ") + line + QStringLiteral("\r\n");
}

QString RisName(const QString& written) {
    const PersonName name = SplitPersonName(written);
    if (name.whole || (name.given.isEmpty() && name.suffix.isEmpty())) return name.family;
    // The suffix comes last here, while BibTeXName puts it between the family and given names; the
    // two orders are not interchangeable.
    QString text = name.family + QStringLiteral(", ") + name.given;
    if (!name.suffix.isEmpty()) text += QStringLiteral(", ") + name.suffix;
    return text;
}

// 3 becomes "03". Zero means unknown and gives an empty text, which keeps the slashes of the DA
// line in place.
QString TwoDigits(int value) {
    return value > 0 ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')) : QString();
}

// The one test behind the entry type in all three formats: without a journal title a record goes
// out as "@misc", "GEN" or "article".
bool IsJournalArticle(const ArticleMetadata& metadata) {
    return !metadata.journal.isEmpty();
}

}  // namespace

// --- dates -------------------------------------------------------------------------------

CitationDate ParseCitationDate(const ArticleMetadata& metadata) {
    CitationDate date;
    // Year() has the deciding word on the year. Each pattern below counts only when it captured
    // that same year, so month and day cannot come from another date in the text.
    date.year = metadata.Year();
    if (date.year == 0) return date;
    const QString text = metadata.publicationDate.simplified();

    // Each pattern needs a non-digit or the end of the text after its last number, so part of a
    // longer digit run is not taken for a year or a day. This one also reads "2021年3月12日" as 2021,
    // 3, 12.
    static const QRegularExpression kYearFirst(QStringLiteral(
        "(?:^|[^0-9])([12][0-9]{3})\\s*[-/.年]\\s*([0-9]{1,2})(?:\\s*[-/.月]\\s*([0-9]{1,2}))?(?:[^0-9]|$)"));
    static const QRegularExpression kDayMonthYear(QStringLiteral(
        "(?:^|[^0-9])([0-9]{1,2})[\\s\\-./]+([A-Za-z]{3,}\\.?)[\\s\\-./,]+([12][0-9]{3})(?:[^0-9]|$)"));
    static const QRegularExpression kMonthDayYear(QStringLiteral(
        "(?:^|[^A-Za-z])([A-Za-z]{3,}\\.?)\\s+([0-9]{1,2})(?:st|nd|rd|th)?,?\\s+([12][0-9]{3})(?:[^0-9]|$)"));
    static const QRegularExpression kMonthYear(
        QStringLiteral("(?:^|[^A-Za-z])([A-Za-z]{3,}\\.?)[\\s,]+([12][0-9]{3})(?:[^0-9]|$)"));

    QRegularExpressionMatch match = kYearFirst.match(text);
    if (match.hasMatch() && match.captured(1).toInt() == date.year) {
        const int month = match.captured(2).toInt();
        // With no third group the capture is empty and toInt gives 0, which ValidDay refuses:
        // "2021/03" keeps year and month only.
        const int day = match.captured(3).toInt();
        if (month >= 1 && month <= 12) {
            date.month = month;
            if (ValidDay(date.year, month, day)) date.day = day;
        }
        // A year-first match ends the search even when its month is out of range: "2021/13" yields
        // the year alone.
        return date;
    }
    match = kDayMonthYear.match(text);
    if (match.hasMatch() && match.captured(3).toInt() == date.year) {
        const int month = MonthOfName(match.captured(2));
        // When the word is no month, the search goes on with the next pattern instead of
        // returning. "12 Spring 2021" gets past this one and ends with the year only.
        if (month > 0) {
            date.month = month;
            if (ValidDay(date.year, month, match.captured(1).toInt())) date.day = match.captured(1).toInt();
            return date;
        }
    }
    match = kMonthDayYear.match(text);
    if (match.hasMatch() && match.captured(3).toInt() == date.year) {
        const int month = MonthOfName(match.captured(1));
        if (month > 0) {
            date.month = month;
            if (ValidDay(date.year, month, match.captured(2).toInt())) date.day = match.captured(2).toInt();
            return date;
        }
    }
    // Has to come last: it also matches the "March 2021" inside "12 March 2021" and would lose the
    // day.
    match = kMonthYear.match(text);
    if (match.hasMatch() && match.captured(2).toInt() == date.year)
        date.month = MonthOfName(match.captured(1));
    return date;
}

// --- keys ----------------------------------------------------------------------------------

std::vector<QString> CitationKeys(const std::vector<CitationRecord>& records) {
    // The result runs parallel to records, and the writers rely on keys[i] belonging to
    // records[i]. The first record with a given base keeps it bare, so the order of the list
    // decides who gets a suffix.
    std::vector<QString> keys;
    keys.reserve(records.size());
    // Remembering the next suffix per base spares a long run of equal bases from trying "a", "b"
    // and so on again for each record.
    QHash<QString, int> nextSuffix;  // base -> the suffix to try next
    QSet<QString> taken;
    nextSuffix.reserve(qsizetype(records.size()));
    taken.reserve(qsizetype(records.size()));
    for (const CitationRecord& record : records) {
        const QString base = KeyBase(record);
        QString key = base;
        if (taken.contains(key)) {
            // "Smith2020a" may also be another record's own base: the next
            // suffix then.
            int& next = nextSuffix[base];
            // Three records with the base "Smith2020On" get "Smith2020On", "Smith2020Ona" and
            // "Smith2020Onb". A missing entry in nextSuffix starts at 0, which is "a".
            do {
                key = base + KeySuffix(next++);
            } while (taken.contains(key));
        }
        // Suffixed keys are entered too, so a later record whose own base equals one of them has
        // to move on as well.
        taken.insert(key);
        keys.push_back(key);
    }
    return keys;
}

// --- BibTeX --------------------------------------------------------------------------------

QString BibTeXEscaped(const QString& text) {
    // Decided once for the whole text. Paired braces may stay as "\{" and "\}" because their count
    // still balances; with unpaired ones each brace becomes a command that brings its own balanced
    // "{}".
    const bool pairedBraces = BracesPairUp(text);
    QString escaped;
    escaped.reserve(text.size() + 8);
    // A single pass over the source, so the backslashes and braces added here are not escaped
    // again: "R&D_1" becomes "R\&D\_1". Chained replacements would have to mind their order.
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '#':
            case '$':
            case '%':
            case '&':
            case '_':
                escaped += QLatin1Char('\\');
                escaped += c;
                break;
            case '{':
                escaped += pairedBraces ? QStringLiteral("\\{") : QStringLiteral("\\textbraceleft{}");
                break;
            case '}':
                escaped += pairedBraces ? QStringLiteral("\\}") : QStringLiteral("\\textbraceright{}");
                break;
            case '~':
                // The empty braces end the command name, so a letter that follows in the text does
                // not run into it.
                escaped += QStringLiteral("\\textasciitilde{}");
                break;
            case '^':
                escaped += QStringLiteral("\\textasciicircum{}");
                break;
            case '\\':
                escaped += QStringLiteral("\\textbackslash{}");
                break;
            case '\r':
            case '\n':
            case '\t':
                escaped += QLatin1Char(' ');
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

QString BibTeXText(const std::vector<CitationRecord>& records) {
    const std::vector<QString> keys = CitationKeys(records);
    QString text;
    // A rough size per entry that saves regrowing the text; longer entries are no problem.
    text.reserve(qsizetype(records.size()) * 400);
    for (size_t i = 0; i < records.size(); ++i) {
        const CitationRecord& record = records[i];
        const ArticleMetadata& metadata = record.metadata;
        if (i > 0) text += QLatin1Char('\n');
        text += IsJournalArticle(metadata) ? QStringLiteral("@article{") : QStringLiteral("@misc{");
        text += keys[i] + QStringLiteral(",\n");
        // Expects a value that is already escaped and writes it between braces; an empty one
        // writes nothing.
        const auto field = [&text](const char* name, const QString& value) {
            if (value.isEmpty()) return;
            text += QStringLiteral("  ") + QLatin1String(name) + QStringLiteral(" = {") + value +
                    QStringLiteral("},\n");
        };
        QStringList authors;
        // Blank names are left out before joining, since one of them would leave an empty author
        // between two "and"s.
        for (const QString& author : metadata.authors)
            if (!author.simplified().isEmpty()) authors << BibTeXName(author);
        field("author", authors.join(QStringLiteral(" and ")));
        field("title", BibTeXEscaped(metadata.title));
        field("journal", BibTeXEscaped(metadata.journal));
        const CitationDate date = ParseCitationDate(metadata);
        if (date.year > 0) {
            field("year", QString::number(date.year));
            // Written without the field helper: inside braces "mar" would be plain text and no
            // longer a macro that the style expands.
            if (date.month > 0)
                text += QStringLiteral("  month = ") + QLatin1String(kMonthMacros[date.month - 1]) +
                        QStringLiteral(",\n");
            if (date.day > 0) field("day", QString::number(date.day));
        }
        field("volume", BibTeXEscaped(metadata.volume));
        field("number", BibTeXEscaped(metadata.issue));
        // The double hyphen passes through BibTeXEscaped unchanged, so the joined range can be
        // escaped as a whole.
        field("pages", BibTeXEscaped(Pages(metadata, QStringLiteral("--"))));
        field("doi", VerbatimField(metadata.doi));
        field("publisher", BibTeXEscaped(metadata.publisher));
        field("url", VerbatimField(record.address));
        if (!record.file.isEmpty()) field("file", BibTeXFileField(record.file));
        text += QStringLiteral("}\n");
    }
    return text;
}

// --- RIS -------------------------------------------------------------------------------------

QString RisText(const std::vector<CitationRecord>& records) {
    QString text;
    text.reserve(qsizetype(records.size()) * 400);
    for (const CitationRecord& record : records) {
        const ArticleMetadata& metadata = record.metadata;
        // TY has to open a RIS record and ER has to close it; readers use the two to tell records
        // apart.
        text +=
            IsJournalArticle(metadata) ? QStringLiteral("TY  - JOUR\r\n") : QStringLiteral("TY  - GEN\r\n");
        AddRisLine(text, "TI", metadata.title);
        for (const QString& author : metadata.authors) AddRisLine(text, "AU", RisName(author));
        const CitationDate date = ParseCitationDate(metadata);
        if (date.year > 0) {
            AddRisLine(text, "PY", QString::number(date.year));
            // The slashes stay when parts are unknown: a full date gives "2021/03/12/", a year
            // alone gives "2021///".
            AddRisLine(
                text, "DA",
                QStringLiteral("%1/%2/%3/").arg(date.year).arg(TwoDigits(date.month), TwoDigits(date.day)));
        }
        // The journal as the secondary title and as the journal's full name:
        // readers differ in which of the two they take for the full name.
        AddRisLine(text, "T2", metadata.journal);
        AddRisLine(text, "JF", metadata.journal);
        AddRisLine(text, "VL", metadata.volume);
        AddRisLine(text, "IS", metadata.issue);
        AddRisLine(text, "SP", metadata.firstPage);
        AddRisLine(text, "EP", metadata.lastPage);
        AddRisLine(text, "DO", metadata.doi);
        AddRisLine(text, "PB", metadata.publisher);
        AddRisLine(text, "UR", record.address);
        AddRisLine(text, "L1", QDir::toNativeSeparators(record.file));
        // Added directly because AddRisLine would drop a line without a value, and the record
        // would never be closed.
        text += QStringLiteral("ER  - \r\n\r\n");
    }
    return text;
}

// --- CSL JSON ----------------------------------------------------------------------------------

QByteArray CslJsonBytes(const std::vector<CitationRecord>& records) {
    // The same key rule as in BibTeX, so one list of records carries equal identifiers in both
    // formats.
    const std::vector<QString> keys = CitationKeys(records);
    QJsonArray items;
    for (size_t i = 0; i < records.size(); ++i) {
        const CitationRecord& record = records[i];
        const ArticleMetadata& metadata = record.metadata;
        QJsonObject item;
        item.insert(QStringLiteral("id"), keys[i]);
        item.insert(QStringLiteral("type"), IsJournalArticle(metadata) ? QStringLiteral("article-journal")
                                                                       : QStringLiteral("article"));
        // Values go in unescaped, as QJsonDocument does the quoting when it writes the text.
        const auto field = [&item](const char* name, const QString& value) {
            if (!value.isEmpty()) item.insert(QLatin1String(name), value);
        };
        field("title", metadata.title);
        QJsonArray authors;
        for (const QString& written : metadata.authors) {
            const PersonName name = SplitPersonName(written);
            if (name.IsEmpty()) continue;
            QJsonObject author;
            // A name that must not be split goes out as "literal", so that a reader does not look
            // for given and family parts in it.
            if (name.whole) {
                author.insert(QStringLiteral("literal"), name.family);
            } else {
                author.insert(QStringLiteral("family"), name.family);
                if (!name.given.isEmpty()) author.insert(QStringLiteral("given"), name.given);
                if (!name.suffix.isEmpty()) author.insert(QStringLiteral("suffix"), name.suffix);
            }
            authors.append(author);
        }
        if (!authors.isEmpty()) item.insert(QStringLiteral("author"), authors);
        const CitationDate date = ParseCitationDate(metadata);
        if (date.year > 0) {
            // These parts count by position: year, month, day. ParseCitationDate sets a day only
            // together with a month, so a day cannot slip into the month's place.
            QJsonArray parts{date.year};
            if (date.month > 0) parts.append(date.month);
            if (date.day > 0) parts.append(date.day);
            item.insert(QStringLiteral("issued"),
                        QJsonObject{{QStringLiteral("date-parts"), QJsonArray{parts}}});
        }
        field("container-title", metadata.journal);
        field("volume", metadata.volume);
        field("issue", metadata.issue);
        field("page", Pages(metadata, QStringLiteral("-")));
        field("DOI", metadata.doi);
        field("publisher", metadata.publisher);
        field("URL", record.address);
        if (!record.file.isEmpty())
            item.insert(QStringLiteral("custom"),
                        QJsonObject{{QStringLiteral("file"), QDir::toNativeSeparators(record.file)}});
        items.append(item);
    }
    return QJsonDocument(items).toJson(QJsonDocument::Indented);
}

// --- the file ----------------------------------------------------------------------------------

QByteArray CitationFileBytes(const std::vector<CitationRecord>& records, CitationFormat format) {
    // The two text formats are encoded as UTF-8 here, while CslJsonBytes already gets UTF-8 from
    // QJsonDocument.
    switch (format) {
        case CitationFormat::Ris:
            return RisText(records).toUtf8();
        case CitationFormat::BibTeX:
            return BibTeXText(records).toUtf8();
        case CitationFormat::CslJson:
            return CslJsonBytes(records);
    }
    return {};
}

// The label and the pattern are divided by "|". The pattern has to agree with
// CitationFileExtension for the same format, since both go to the same save dialog.
QString CitationFileFilter(CitationFormat format) {
    switch (format) {
        case CitationFormat::Ris:
            return QStringLiteral("RIS 文件|*.ris");
        case CitationFormat::BibTeX:
            return QStringLiteral("BibTeX 文件|*.bib");
        case CitationFormat::CslJson:
            return QStringLiteral("CSL JSON 文件|*.json");
    }
    return {};
}

QString CitationFileExtension(CitationFormat format) {
    switch (format) {
        case CitationFormat::Ris:
            return QStringLiteral("ris");
        case CitationFormat::BibTeX:
            return QStringLiteral("bib");
        case CitationFormat::CslJson:
            return QStringLiteral("json");
    }
    return {};
}

QString CitationsExportedText(int count) {
    return QStringLiteral("引文导出完毕，共%1条。").arg(count);
}

// False covers three outcomes: no records, no path chosen and a failed write. Of these, only the
// failed write shows a message here, so a caller cannot tell them apart by the result.
bool ExportCitations(const std::vector<CitationRecord>& records, CitationFormat format) {
    if (records.empty()) return false;
    const QString path = Prompt().SaveFileName(CitationFileFilter(format), CitationFileExtension(format));
    // An empty path ends the export quietly, before any citation text is built.
    if (path.isEmpty()) return false;
    QString failure;
    // On failure the text that WriteWhole left in failure is what the user sees, and the count of
    // exported records is not announced.
    if (!safefile::WriteWhole(path, CitationFileBytes(records, format), std::nullopt, &failure)) {
        ShowError(failure);
        return false;
    }
    ShowInformation(CitationsExportedText(int(records.size())));
    return true;
}
