#include "search/readingpage.h"

#include <functional>

#include "search/articleanalysis.h"

namespace {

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
        if (nameEnd < page.size() && !IsNameEnd(page.at(nameEnd))) {
            from = nameEnd;
            continue;
        }
        // The tag ends at the first ">" outside a quoted value.
        QChar quote;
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
        from = end;
    }
}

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

// Tags whose attribute has that value, blanks around it and letter case aside.
std::function<bool(const QHash<QString, QString>&)> AttributeEquals(const QString& name,
                                                                    QLatin1String value) {
    return [name, value](const QHash<QString, QString>& attributes) {
        return attributes.value(name).trimmed().compare(value, Qt::CaseInsensitive) == 0;
    };
}

}  // namespace

QHash<QString, QString> TagAttributes(QStringView tag) {
    QHash<QString, QString> attributes;
    qsizetype i = 0;
    // Past "<name".
    if (i < tag.size() && tag.at(i) == QLatin1Char('<')) ++i;
    while (i < tag.size() && !IsNameEnd(tag.at(i))) ++i;
    while (i < tag.size()) {
        while (i < tag.size() && (tag.at(i).isSpace() || tag.at(i) == QLatin1Char('/'))) ++i;
        const qsizetype nameStart = i;
        while (i < tag.size() && !IsNameEnd(tag.at(i))) ++i;
        const QString name = tag.mid(nameStart, i - nameStart).toString().toLower();
        if (name.isEmpty()) {
            ++i;  // a stray "=": skip it
            continue;
        }
        while (i < tag.size() && tag.at(i).isSpace()) ++i;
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
    const qsizetype pathStart = scheme >= 0 ? citationPdfUrl.indexOf(QLatin1Char('/'), scheme + 3) : 0;
    if (pathStart < 0) return citationPdfUrl;
    qsizetype pathEnd = citationPdfUrl.size();
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = citationPdfUrl.indexOf(mark, pathStart);
        if (at >= 0) pathEnd = qMin(pathEnd, at);
    }
    const qsizetype pdf = citationPdfUrl.indexOf(QLatin1String("/pdf/"), pathStart, Qt::CaseInsensitive);
    if (pdf < 0 || pdf >= pathEnd) return citationPdfUrl;
    return citationPdfUrl.left(pdf) + QLatin1String("/pdfdirect/") + citationPdfUrl.mid(pdf + 5);
}

QString PdfSourceOfReadingPage(const QString& page) {
    QString source = FindPdfFrameSource(page);
    if (source.isEmpty()) source = FindFrameSourceAnyOrder(page);
    if (source.isEmpty()) {
        const QString citation = FindCitationPdfUrl(page);
        if (!citation.isEmpty()) source = PdfDirectAddress(citation);
    }
    if (source.isEmpty()) source = FindPdfDirectLink(page);
    return source;
}
