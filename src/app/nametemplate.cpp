/*
 * Turns a template with braced fields into a file name by copying the text between the fields and
 * putting metadata values in their place. ExpandNameTemplate first runs NameTemplateProblem, so
 * both judge a template by the same pattern and the same field list. Author fields go through
 * SplitPersonName, and one empty value voids the whole name.
 */
#include "app/nametemplate.h"

#include <QRegularExpression>
#include <QStringList>

#include "app/personname.h"

namespace {

constexpr int kMostAuthorsNamed = 3;

const QRegularExpression& FieldPattern() {
    // The capture excludes braces, so "{a{title}" matches only "{title}" and "{a" stays plain
    // text. "{}" matches with an empty name and is reported as unknown.
    static const QRegularExpression kField(QStringLiteral("\\{([^{}]*)\\}"));
    return kField;
}

const QStringList& KnownFields() {
    // Each name here needs a branch in FieldValue; without one its value is empty and templates
    // using it always expand to "".
    static const QStringList kFields = {QStringLiteral("title"),   QStringLiteral("author"),
                                        QStringLiteral("authors"), QStringLiteral("year"),
                                        QStringLiteral("journal"), QStringLiteral("doi")};
    return kFields;
}

QString FamilyName(const QString& author) {
    return SplitPersonName(author).family;
}

QString FieldValue(const QString& field, const ArticleMetadata& metadata) {
    if (field == QLatin1String("title")) return metadata.title.simplified();
    if (field == QLatin1String("author"))
        return metadata.authors.isEmpty() ? QString() : FamilyName(metadata.authors.first());
    if (field == QLatin1String("authors")) {
        QStringList names;
        for (const QString& author : metadata.authors) {
            const QString family = FamilyName(author);
            if (family.isEmpty()) continue;
            // Tested before adding, so "等" needs a fourth usable name: families A, B, C, D give
            // "A, B, C等", while A, B, C give "A, B, C". Blank authors are skipped and don't count.
            if (names.size() == kMostAuthorsNamed)
                return names.join(QStringLiteral(", ")) + QStringLiteral("等");
            names << family;
        }
        return names.join(QStringLiteral(", "));
    }
    if (field == QLatin1String("year")) {
        const int year = metadata.Year();
        return year > 0 ? QString::number(year) : QString();
    }
    if (field == QLatin1String("journal")) return metadata.journal.simplified();
    if (field == QLatin1String("doi"))
        return metadata.doi.simplified().replace(QLatin1Char('/'), QLatin1Char('_'));
    return {};
}

}  // namespace

QString NameTemplateProblem(const QString& pattern) {
    if (pattern.trimmed().isEmpty()) return QStringLiteral("请输入命名模板！");
    bool anyField = false;
    QRegularExpressionMatchIterator fields = FieldPattern().globalMatch(pattern);
    while (fields.hasNext()) {
        const QRegularExpressionMatch field = fields.next();
        if (!KnownFields().contains(field.captured(1)))
            return QStringLiteral("命名模板中有不认识的字段：") + field.captured(0);
        anyField = true;
    }
    return anyField ? QString() : QStringLiteral("命名模板中没有字段！");
}

QString ExpandNameTemplate(const QString& pattern, const ArticleMetadata& metadata) {
    if (!NameTemplateProblem(pattern).isEmpty()) return {};
    QString name;
    qsizetype from = 0;
    QRegularExpressionMatchIterator fields = FieldPattern().globalMatch(pattern);
    while (fields.hasNext()) {
        const QRegularExpressionMatch field = fields.next();
        const QString value = FieldValue(field.captured(1), metadata);
        if (value.isEmpty()) return {};
        name += pattern.mid(from, field.capturedStart() - from) + value;
        // For "{year} {author}" the first match ends at 6 and the second starts at 7, so the next
        // pass copies the one blank between them.
        from = field.capturedEnd();
    }
    return name + pattern.mid(from);
}
