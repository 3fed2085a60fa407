/*
 * Compares and merges article records and extracts years and DOIs from loose text. IsEmpty,
 * equality and MergedMetadata walk kTextFields and treat the author list separately, so a new text
 * member has to be added to that table or all three ignore it. DoiInArticleAddress cuts an address
 * down to its DOI part and leaves the final check to BareDoi.
 */
#include "app/articlemetadata.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// The members that are one text each, for the rules that treat them alike.
constexpr QString ArticleMetadata::*kTextFields[] = {
    &ArticleMetadata::title,     &ArticleMetadata::publicationDate,
    &ArticleMetadata::journal,   &ArticleMetadata::volume,
    &ArticleMetadata::issue,     &ArticleMetadata::firstPage,
    &ArticleMetadata::lastPage,  &ArticleMetadata::doi,
    &ArticleMetadata::publisher, &ArticleMetadata::pdfUrl,
};

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

}  // namespace

bool ArticleMetadata::IsEmpty() const {
    if (!authors.isEmpty()) return false;
    for (const auto field : kTextFields)
        if (!(this->*field).isEmpty()) return false;
    return true;
}

int ArticleMetadata::Year() const {
    const QString& date = publicationDate;
    for (qsizetype i = 0; i < date.size(); ++i) {
        if (!IsDigit(date.at(i)) || (i > 0 && IsDigit(date.at(i - 1)))) continue;
        qsizetype end = i;
        while (end < date.size() && IsDigit(date.at(end))) ++end;
        // The whole digit group is measured first: "12 March 2021" passes over "12" and returns
        // 2021, while "20210312" is one group of eight and gives 0.
        if (end - i == 4) {
            const int year = date.mid(i, 4).toInt();
            if (year >= 1000 && year <= 2999) return year;
        }
        i = end;
    }
    return 0;
}

bool operator==(const ArticleMetadata& a, const ArticleMetadata& b) {
    if (a.authors != b.authors) return false;
    for (const auto field : kTextFields)
        if (a.*field != b.*field) return false;
    return true;
}

ArticleMetadata MergedMetadata(const ArticleMetadata& readingPage, const ArticleMetadata& resultEntry) {
    ArticleMetadata merged = readingPage;
    if (merged.authors.isEmpty()) merged.authors = resultEntry.authors;
    for (const auto field : kTextFields)
        if ((merged.*field).isEmpty()) merged.*field = resultEntry.*field;
    return merged;
}

QString BareDoi(const QString& text) {
    static const QRegularExpression kPrefix(QStringLiteral("^(?:doi:\\s*|https?://(?:dx\\.)?doi\\.org/)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kDoi(QStringLiteral("^10\\.[0-9]+(?:\\.[0-9]+)*/\\S+$"));
    QString doi = text.trimmed();
    const QRegularExpressionMatch prefix = kPrefix.match(doi);
    // The prefix has to go first because kDoi is anchored at "10.": "doi: 10.1002/abc.123" becomes
    // "10.1002/abc.123".
    if (prefix.hasMatch()) doi = doi.mid(prefix.capturedLength());
    return kDoi.match(doi).hasMatch() ? doi : QString();
}

QString DoiInArticleAddress(const QString& address) {
    const QUrl url(address.trimmed());
    if (!url.isValid()) return {};
    // Taking only the path leaves out a query or fragment, which would otherwise count as part of
    // the DOI.
    QString path = url.path(QUrl::FullyDecoded);
    const qsizetype doiPart = path.indexOf(QLatin1String("/doi/"), 0, Qt::CaseInsensitive);
    if (doiPart < 0) return {};
    // 5 is the length of "/doi/". From "/doi/pdf/10.1002/abc.123" this leaves
    // "pdf/10.1002/abc.123", and the route step then removes "pdf/".
    path = path.mid(doiPart + 5);
    // The route in front of the DOI, and the older routes' view after it.
    static const QRegularExpression kRoute(QStringLiteral("^(?:pdf|epdf|pdfdirect|abs|full)/"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kView(QStringLiteral("/(?:pdf|epdf|abstract|full)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch route = kRoute.match(path);
    if (route.hasMatch()) path = path.mid(route.capturedLength());
    const QRegularExpressionMatch view = kView.match(path);
    if (view.hasMatch()) path.chop(view.capturedLength());
    return BareDoi(path);
}
