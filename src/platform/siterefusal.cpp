#include "platform/siterefusal.h"

#include <QLocale>

namespace {

QString DecodeTitleEntities(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            result.append(c);
            continue;
        }
        const qsizetype end = text.indexOf(QLatin1Char(';'), i + 1);
        if (end < 0 || end - i > 10) {
            result.append(c);
            continue;
        }
        const QString name = text.mid(i + 1, end - i - 1);
        QString replacement;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                                  ? name.mid(2).toUInt(&ok, 16)
                                  : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t point = char32_t(code);
                replacement = QString::fromUcs4(&point, 1);
            }
        } else {
            static const QList<QPair<QLatin1String, QString>> kNamed = {
                {QLatin1String("amp"), QStringLiteral("&")},    {QLatin1String("lt"), QStringLiteral("<")},
                {QLatin1String("gt"), QStringLiteral(">")},     {QLatin1String("quot"), QStringLiteral("\"")},
                {QLatin1String("apos"), QStringLiteral("'")},   {QLatin1String("nbsp"), QStringLiteral(" ")},
                {QLatin1String("hellip"), QStringLiteral("…")},
            };
            for (const auto& entity : kNamed)
                if (name.compare(entity.first, Qt::CaseInsensitive) == 0) replacement = entity.second;
        }
        if (replacement.isEmpty()) {
            result.append(c);
            continue;
        }
        result.append(replacement);
        i = end;
    }
    return result;
}

}  // namespace

bool BodyCanTellRefusal(QByteArrayView head) {
    static constexpr char kTag[] = "<title";
    constexpr qsizetype kTagSize = sizeof(kTag) - 1;
    for (qsizetype at = head.indexOf('<'); at >= 0 && at + kTagSize <= head.size();
         at = head.indexOf('<', at + 1)) {
        if (qstrnicmp(head.data() + at, kTagSize, kTag, kTagSize) == 0) return true;
    }
    return false;
}

QString PageTitleOf(const QString& html) {
    const qsizetype open = html.indexOf(QLatin1String("<title"), 0, Qt::CaseInsensitive);
    if (open < 0) return {};
    // "<title>" or "<title attr...>", not "<titlex>".
    const qsizetype after = open + 6;
    if (after >= html.size() || !(html.at(after) == QLatin1Char('>') || html.at(after).isSpace())) return {};
    const qsizetype start = html.indexOf(QLatin1Char('>'), after);
    if (start < 0) return {};
    const qsizetype end = html.indexOf(QLatin1String("</title"), start + 1, Qt::CaseInsensitive);
    if (end < 0) return {};
    return DecodeTitleEntities(html.mid(start + 1, end - start - 1)).simplified();
}

bool IsChallengeTitle(const QString& title) {
    const QString text = title.simplified();
    for (const QLatin1String prefix : {QLatin1String("just a moment"), QLatin1String("checking your browser"),
                                       QLatin1String("one moment, please")}) {
        if (text.startsWith(prefix, Qt::CaseInsensitive)) return true;
    }
    return text.startsWith(QStringLiteral("请稍候"));
}

std::optional<qint64> RetryAfterMs(const QByteArray& value, const QDateTime& nowUtc) {
    const QByteArray text = value.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool allDigits = true;
    for (const char c : text) allDigits = allDigits && c >= '0' && c <= '9';
    if (allDigits) {
        // Longer than any wait anyone means: read as "a very long time".
        if (text.size() > 9) return qint64(999999999) * 1000;
        return text.toLongLong() * 1000;
    }
    // The HTTP date form: "Wed, 21 Oct 2015 07:28:00 GMT".
    QDateTime when =
        QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid()) return std::nullopt;
    when.setTimeSpec(Qt::UTC);
    return qMax<qint64>(0, nowUtc.msecsTo(when));
}

SiteVerdict JudgeSiteAnswer(const SiteAnswer& answer, const QDateTime& nowUtc) {
    SiteVerdict verdict;
    const int status = answer.httpStatus;
    if (status == 0) return verdict;
    const bool markedChallenge = answer.cfMitigated.trimmed().compare("challenge", Qt::CaseInsensitive) == 0;
    const QString title = PageTitleOf(answer.body);
    const bool scriptedCheck =
        IsChallengeTitle(title) && answer.body.contains(QLatin1String("<script"), Qt::CaseInsensitive);
    if (markedChallenge || ((status == 403 || status == 503) && scriptedCheck)) {
        verdict.refusal = SiteRefusal::Challenge;
        return verdict;
    }
    const std::optional<qint64> wait = RetryAfterMs(answer.retryAfter, nowUtc);
    if (status == 429 || (status == 503 && wait)) {
        verdict.refusal = SiteRefusal::RateLimited;
        verdict.retryAfterMs = wait;
        return verdict;
    }
    if (status == 401 || status == 403 ||
        title.compare(QLatin1String("Access Denied"), Qt::CaseInsensitive) == 0)
        verdict.refusal = SiteRefusal::AccessDenied;
    return verdict;
}

QString RefusalReason(SiteRefusal refusal) {
    switch (refusal) {
        case SiteRefusal::Challenge:
            return QStringLiteral("需人机验证");
        case SiteRefusal::RateLimited:
            return QStringLiteral("请求过频");
        case SiteRefusal::AccessDenied:
            return QStringLiteral("拒绝访问");
        case SiteRefusal::None:
            break;
    }
    return {};
}
