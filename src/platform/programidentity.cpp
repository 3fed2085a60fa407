#include "platform/programidentity.h"

#include <QNetworkRequest>

namespace {

ProgramIdentity& Slot() {
    static ProgramIdentity identity{QByteArray(kFallbackUserAgent), QByteArray()};
    return identity;
}

// A language tag as a header may carry it: letters, digits and hyphens only.
QString CleanTag(const QString& language) {
    QString tag = language.trimmed();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const QChar c : tag) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
        if (!allowed) return {};
    }
    // The C and POSIX locales name no language.
    if (tag == QLatin1String("C") || tag == QLatin1String("POSIX")) return {};
    return tag;
}

}  // namespace

const ProgramIdentity& CurrentProgramIdentity() {
    return Slot();
}

ProgramIdentity SetProgramIdentity(const ProgramIdentity& identity) {
    const ProgramIdentity before = Slot();
    if (!identity.userAgent.trimmed().isEmpty()) Slot() = identity;
    return before;
}

void ApplyProgramIdentity(QNetworkRequest& request) {
    const ProgramIdentity& identity = CurrentProgramIdentity();
    request.setRawHeader("User-Agent", identity.userAgent);
    if (!identity.acceptLanguage.isEmpty()) request.setRawHeader("Accept-Language", identity.acceptLanguage);
}

QByteArray AcceptLanguageFromLocales(const QStringList& languages) {
    // Every tag, followed by its bare language when that is not listed
    // itself, in the order of preference.
    QStringList tags;
    for (const QString& language : languages) {
        const QString tag = CleanTag(language);
        if (tag.isEmpty()) continue;
        const QString base = tag.section(QLatin1Char('-'), 0, 0);
        for (const QString& candidate : {tag, base}) {
            if (!tags.contains(candidate, Qt::CaseInsensitive)) tags.append(candidate);
        }
    }
    if (tags.isEmpty()) tags = QStringList{QStringLiteral("en-US"), QStringLiteral("en")};
    QByteArray value;
    // Weights fall by a tenth per entry and stay at 0.1 from the tenth on.
    for (int i = 0; i < tags.size(); ++i) {
        if (i > 0) value += ',';
        value += tags.at(i).toLatin1();
        if (i > 0) value += ";q=0." + QByteArray::number(qMax(1, 10 - i));
    }
    return value;
}
