/*
 * Finds the PDF address in the text of an article's page and collects the article's citation data,
 * by scanning the text without building a document tree. FindPdfFrameSource searches the raw text;
 * the other readings let ForEachStartTag cut out the tags of one element, TagAttributes split each
 * into a map, and a test on that map pick the tag. The two decoders are not interchangeable:
 * addresses go through DecodeFrameEntities, article texts through DecodeCharacterReferences. No
 * state is kept between calls, and a search without a result gives an empty string or record.
 */
#include "search/readingpage.h"

#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>

namespace {

// The named references of HTML's Latin-1 range, U+00A0 to U+00FF in order.
const char* const kLatin1Names[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
// NamedCharacter computes the character from the position in the table, so a missing name would
// shift all those after it. The count catches that, but not two names swapped.
static_assert(sizeof(kLatin1Names) / sizeof(kLatin1Names[0]) == 96, "U+00A0 to U+00FF");

// The character a named reference stands for, or 0 for an unknown name.
char32_t NamedCharacter(QStringView name) {
    static const struct {
        const char* name;
        char32_t character;
    } kBasic[] = {{"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}};
    for (const auto& entry : kBasic)
        if (name == QLatin1String(entry.name)) return entry.character;
    // Letter case counts: "Eacute" is entry 41 and gives 0xA0 + 41 = U+00C9, "eacute" is entry 73
    // and gives U+00E9.
    for (int i = 0; i < 96; ++i)
        if (name == QLatin1String(kLatin1Names[i])) return char32_t(0xA0 + i);
    return 0;
}

// The character a numeric reference ("#233", "#xE9") stands for; U+FFFD for a
// number that names none; nullopt when the text is no numeric reference.
std::optional<char32_t> NumericCharacter(QStringView number) {
    if (number.size() < 2 || number.at(0) != QLatin1Char('#')) return std::nullopt;
    // The digits start after "#x" or after "#", so a bare "#x" leaves none and is no reference.
    // "#xE9" gives 14 * 16 + 9 = 233, the same as "#233".
    const bool hex = number.at(1) == QLatin1Char('x') || number.at(1) == QLatin1Char('X');
    const QStringView digits = number.mid(hex ? 2 : 1);
    if (digits.isEmpty()) return std::nullopt;
    // Cannot wrap round: the last step taken starts from at most 0x10FFFF and reaches at most
    // 0x10FFFFF, far inside 32 bits. Digits after that are still checked, so a wrong character
    // late in a long number is noticed.
    char32_t value = 0;
    for (const QChar c : digits) {
        int digit = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (hex && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (hex && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        // A hex letter in a decimal number ends up here too: "#1A" is no reference and stays in
        // the text as written.
        if (digit < 0) return std::nullopt;
        // Anything past the last code point is no character; stop counting there.
        if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + char32_t(digit);
    }
    // Zero must be turned into U+FFFD as well: DecodeCharacterReferences takes 0 to mean that
    // nothing was recognised. D800 to DFFF are halves of UTF-16 pairs and stand for no character
    // alone.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return U'\uFFFD';
    return value;
}

// Shared by tag names and attribute names, so ForEachStartTag and TagAttributes agree on where a
// name stops.
bool IsNameEnd(QChar c) {
    return c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('/') || c == QLatin1Char('=');
}

// Calls visit with the text of every start tag of that element (from its "<"
// to before its ">"), in document order, until visit returns true.
void ForEachStartTag(const QString& page, QLatin1String element,
                     const std::function<bool(QStringView)>& visit) {
    const QString open = QLatin1Char('<') + element;
    qsizetype from = 0;
    while ((from = page.indexOf(open, from, Qt::CaseInsensitive)) >= 0) {
        const qsizetype nameEnd = from + open.size();
        // The element name must really end here; otherwise a search for "a" would also stop at
        // "<article" or "<abbr".
        if (nameEnd < page.size() && !IsNameEnd(page.at(nameEnd))) {
            from = nameEnd;
            continue;
        }
        // The tag ends at the first ">" outside a quoted value.
        QChar quote;
        // A ">" inside quotes belongs to the value. If a quote never closes, the tag runs to the
        // end of the page, and TagAttributes then drops that attribute.
        qsizetype end = nameEnd;
        for (; end < page.size(); ++end) {
            const QChar c = page.at(end);
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
        }
        if (visit(QStringView(page).mid(from, end - from))) return;
        // Going on from the end of the tag keeps a "<" inside one of its quoted values from being
        // taken for another tag.
        from = end;
    }
}

// The first non-empty value of the attribute among the wanted tags. A wanted tag that lacks the
// attribute or has it blank does not end the search, so a later tag can still supply the address.
QString AttributeOfFirst(const QString& page, QLatin1String element,
                         const std::function<bool(const QHash<QString, QString>&)>& wanted,
                         const QString& attribute) {
    QString value;
    ForEachStartTag(page, element, [&](QStringView tag) {
        const QHash<QString, QString> attributes = TagAttributes(tag);
        if (!wanted(attributes) || !attributes.contains(attribute)) return false;
        value = DecodeFrameEntities(attributes.value(attribute).trimmed());
        return !value.isEmpty();
    });
    return value;
}

// The contents of the page's citation meta tags, by lower-case name, each
// name's contents in document order, as written.
QHash<QString, QStringList> CitationMetaContents(const QString& page) {
    QHash<QString, QStringList> contents;
    ForEachStartTag(page, QLatin1String("meta"), [&](QStringView tag) {
        const QHash<QString, QString> attributes = TagAttributes(tag);
        const QString name = attributes.value(QStringLiteral("name")).trimmed().toLower();
        if (name.startsWith(QLatin1String("citation_")) && attributes.contains(QStringLiteral("content")))
            contents[name].append(attributes.value(QStringLiteral("content")));
        // Visit all meta tags: a name such as citation_author may occur many times, and the order
        // of its contents is the order of the authors.
        return false;
    });
    return contents;
}

// The first content of the first of these names that has a non-empty one,
// read and simplified.
QString FirstContent(const QHash<QString, QStringList>& contents, std::initializer_list<const char*> names) {
    // The order of names outranks the order in the page: a later name is tried only when all
    // contents of the earlier ones are blank after decoding.
    for (const char* name : names) {
        for (const QString& content : contents.value(QLatin1String(name))) {
            const QString text = DecodeCharacterReferences(content).simplified();
            if (!text.isEmpty()) return text;
        }
    }
    return {};
}

// Tags whose attribute has that value, blanks around it and letter case aside.
std::function<bool(const QHash<QString, QString>&)> AttributeEquals(const QString& name,
                                                                    QLatin1String value) {
    // The name is captured as a copy, but a QLatin1String only points at its characters, so value
    // must be a literal or something else that outlives the returned function. A tag without the
    // attribute compares as an empty text.
    return [name, value](const QHash<QString, QString>& attributes) {
        return attributes.value(name).trimmed().compare(value, Qt::CaseInsensitive) == 0;
    };
}

}  // namespace

// Each replacement works on the result of the one before. As "&amp;" goes first, "&amp;lt;" ends
// as "<" here, while DecodeCharacterReferences, which reads the text once, makes it "&lt;".
QString DecodeFrameEntities(const QString& text) {
    QString result = text;
    result.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    result.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
    result.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
    result.replace(QLatin1String("&quot;"), QLatin1String("\""), Qt::CaseInsensitive);
    result.replace(QLatin1String("&nbsp;"), QLatin1String(" "), Qt::CaseInsensitive);
    return result;
}

QString FindPdfFrameSource(const QString& page) {
    const qsizetype frame = page.indexOf(QLatin1String("<iframe id=\"pdfDocument\""), 0, Qt::CaseInsensitive);
    if (frame < 0) return {};
    const QLatin1String srcMark("src=\"");
    // The offset 20 still lies inside the 24 characters of the frame mark just found, so a src
    // that follows the id directly is not skipped.
    const qsizetype src = page.indexOf(srcMark, frame + 20, Qt::CaseInsensitive);
    if (src < 0) return {};
    const qsizetype start = src + srcMark.size();
    const qsizetype end = page.indexOf(QLatin1Char('"'), start);
    if (end < 0) return {};
    return DecodeFrameEntities(page.mid(start, end - start).trimmed());
}

QHash<QString, QString> TagAttributes(QStringView tag) {
    QHash<QString, QString> attributes;
    qsizetype i = 0;
    // Past "<name".
    if (i < tag.size() && tag.at(i) == QLatin1Char('<')) ++i;
    while (i < tag.size() && !IsNameEnd(tag.at(i))) ++i;
    // Each round reads one attribute: blanks and slashes, the name, then an optional "=" with its
    // value. Every path must move i forward or leave the loop.
    while (i < tag.size()) {
        while (i < tag.size() && (tag.at(i).isSpace() || tag.at(i) == QLatin1Char('/'))) ++i;
        const qsizetype nameStart = i;
        while (i < tag.size() && !IsNameEnd(tag.at(i))) ++i;
        const QString name = tag.mid(nameStart, i - nameStart).toString().toLower();
        // The name is also empty after trailing blanks at the end of the tag; stepping past the
        // end then simply finishes the loop.
        if (name.isEmpty()) {
            ++i;  // a stray "=": skip it
            continue;
        }
        while (i < tag.size() && tag.at(i).isSpace()) ++i;
        // An attribute without "=" is stored with this empty value, so contains() finds it
        // although it has no text.
        QString value;
        if (i < tag.size() && tag.at(i) == QLatin1Char('=')) {
            ++i;
            while (i < tag.size() && tag.at(i).isSpace()) ++i;
            if (i < tag.size() && (tag.at(i) == QLatin1Char('"') || tag.at(i) == QLatin1Char('\''))) {
                const QChar quote = tag.at(i++);
                const qsizetype valueStart = i;
                while (i < tag.size() && tag.at(i) != quote) ++i;
                // A value whose quote never closes is no value: the tag was cut.
                if (i >= tag.size()) break;
                value = tag.mid(valueStart, i - valueStart).toString();
                ++i;
            } else {
                // An unquoted value ends only at a blank, not at "/" or "=", since addresses
                // contain both.
                const qsizetype valueStart = i;
                while (i < tag.size() && !tag.at(i).isSpace()) ++i;
                value = tag.mid(valueStart, i - valueStart).toString();
            }
        }
        if (!attributes.contains(name)) attributes.insert(name, value);
    }
    return attributes;
}

QString FindFrameSourceAnyOrder(const QString& page) {
    return AttributeOfFirst(page, QLatin1String("iframe"),
                            AttributeEquals(QStringLiteral("id"), QLatin1String("pdfDocument")),
                            QStringLiteral("src"));
}

QString FindCitationPdfUrl(const QString& page) {
    return AttributeOfFirst(page, QLatin1String("meta"),
                            AttributeEquals(QStringLiteral("name"), QLatin1String("citation_pdf_url")),
                            QStringLiteral("content"));
}

QString FindPdfDirectLink(const QString& page) {
    return AttributeOfFirst(
        page, QLatin1String("a"),
        [](const QHash<QString, QString>& attributes) {
            return attributes.value(QStringLiteral("href"))
                .contains(QLatin1String("/doi/pdfdirect/"), Qt::CaseInsensitive);
        },
        QStringLiteral("href"));
}

QString PdfDirectAddress(const QString& citationPdfUrl) {
    const qsizetype scheme = citationPdfUrl.indexOf(QLatin1String("://"));
    // Skips the host, so that only the path is searched. An address without a scheme is searched
    // from its start; one with a host but no path gives -1 and is returned unchanged.
    const qsizetype pathStart = scheme >= 0 ? citationPdfUrl.indexOf(QLatin1Char('/'), scheme + 3) : 0;
    if (pathStart < 0) return citationPdfUrl;
    // The path ends at the first "?" or "#", whichever comes earlier, so a "/pdf/" inside a query
    // or fragment is not rewritten.
    qsizetype pathEnd = citationPdfUrl.size();
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = citationPdfUrl.indexOf(mark, pathStart);
        if (at >= 0) pathEnd = qMin(pathEnd, at);
    }
    const qsizetype pdf = citationPdfUrl.indexOf(QLatin1String("/pdf/"), pathStart, Qt::CaseInsensitive);
    if (pdf < 0 || pdf >= pathEnd) return citationPdfUrl;
    // The 5 is the length of "/pdf/". In "/doi/pdf/10.1" it is found at 4, giving "/doi" +
    // "/pdfdirect/" + "10.1"; a query after the path is kept. An address already holding
    // "/pdfdirect/" has no "/pdf/" there and was returned above.
    return citationPdfUrl.left(pdf) + QLatin1String("/pdfdirect/") + citationPdfUrl.mid(pdf + 5);
}

QString PdfSourceOfReadingPage(const QString& page) {
    QString source = FindPdfFrameSource(page);
    if (source.isEmpty()) source = FindFrameSourceAnyOrder(page);
    if (source.isEmpty()) {
        // Only this address is rewritten; those from the frames and from the direct link are used
        // as found.
        const QString citation = FindCitationPdfUrl(page);
        if (!citation.isEmpty()) source = PdfDirectAddress(citation);
    }
    if (source.isEmpty()) source = FindPdfDirectLink(page);
    return source;
}

QString DecodeCharacterReferences(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) return text;
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), i);
        if (amp < 0) {
            result += QStringView(text).mid(i);
            break;
        }
        result += QStringView(text).mid(i, amp - i);
        // A reference is short: its ";" is looked for in the next few
        // characters only (room for a number written with leading zeros).
        const qsizetype near = QStringView(text).mid(amp + 1, 32).indexOf(QLatin1Char(';'));
        const qsizetype semicolon = near < 0 ? -1 : amp + 1 + near;
        char32_t character = 0;
        // Zero means "&;", which has no name, and a negative value means that no ";" is near. Both
        // leave character at 0.
        if (near > 0) {
            const QStringView name = QStringView(text).mid(amp + 1, semicolon - amp - 1);
            if (const auto number = NumericCharacter(name))
                character = *number;
            else
                character = NamedCharacter(name);
        }
        // Only the "&" is passed on and the scan resumes right behind it. In "AT&T &eacute;" the
        // first try reads the unknown name "T &eacute", yet the real reference after it is still
        // decoded.
        if (character == 0) {
            result += QLatin1Char('&');
            i = amp + 1;
            continue;
        }
        // A character above U+FFFF becomes two QChars here. The scan moves past the ";", so
        // decoded text is never decoded again.
        result += QString::fromUcs4(&character, 1);
        i = semicolon + 1;
    }
    return result;
}

ArticleMetadata ReadCitationMetadata(const QString& page) {
    ArticleMetadata metadata;
    const QHash<QString, QStringList> contents = CitationMetaContents(page);
    if (contents.isEmpty()) return metadata;
    metadata.title = FirstContent(contents, {"citation_title"});
    for (const QString& content : contents.value(QStringLiteral("citation_author"))) {
        const QString author = DecodeCharacterReferences(content).simplified();
        if (!author.isEmpty()) metadata.authors.append(author);
    }
    if (metadata.authors.isEmpty()) {
        // The list is split only after its references are decoded, so the ";" that closes one does
        // not cut a name: "M&uuml;ller, A; Li, B" gives two authors, not three.
        const QString list = FirstContent(contents, {"citation_authors"});
        for (const QString& part : list.split(QLatin1Char(';'))) {
            const QString author = part.simplified();
            if (!author.isEmpty()) metadata.authors.append(author);
        }
    }
    metadata.publicationDate =
        FirstContent(contents, {"citation_publication_date", "citation_date", "citation_online_date"});
    metadata.journal = FirstContent(contents, {"citation_journal_title", "citation_book_title"});
    metadata.volume = FirstContent(contents, {"citation_volume"});
    metadata.issue = FirstContent(contents, {"citation_issue"});
    metadata.firstPage = FirstContent(contents, {"citation_firstpage"});
    metadata.lastPage = FirstContent(contents, {"citation_lastpage"});
    metadata.doi = BareDoi(FirstContent(contents, {"citation_doi"}));
    metadata.publisher = FirstContent(contents, {"citation_publisher"});
    // Read from the page again instead of from contents, because addresses take the other decoder.
    // This is the address as the page gives it, without the "/pdfdirect/" change.
    metadata.pdfUrl = FindCitationPdfUrl(page);
    return metadata;
}
