#pragma once
// Rules that tell, from one HTTP answer, whether a site refused to serve the
// program rather than answering the question asked: a bot check ("Just a
// moment..." with a script that earns a clearance cookie), a rate limit (429,
// with or without Retry-After) or a plain refusal (401, 403, an "Access
// Denied" page). Pure functions over plain values; the page fetcher and the
// transfers feed them, the analysis and the download list show the reason.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

enum class SiteRefusal { None, Challenge, RateLimited, AccessDenied };

// What the rules look at of an answer.
struct SiteAnswer {
    int httpStatus = 0;      // 0: no HTTP answer at all
    QByteArray retryAfter;   // the Retry-After header, as sent
    QByteArray cfMitigated;  // the cf-mitigated header, as sent
    QString body;            // the body as text (its beginning is enough)
};

struct SiteVerdict {
    SiteRefusal refusal = SiteRefusal::None;
    // How long the site asked us to wait (rate limits only), when it said so.
    std::optional<qint64> retryAfterMs;
};

SiteVerdict JudgeSiteAnswer(const SiteAnswer& answer, const QDateTime& nowUtc);

// A Retry-After value: whole seconds ("120") or an HTTP date, then counted
// from nowUtc (a date in the past gives 0). nullopt for anything else.
std::optional<qint64> RetryAfterMs(const QByteArray& value, const QDateTime& nowUtc);

// Whether the rules could find anything in a body that begins with these
// bytes: they read a body only through its <title> element, so a body
// without "<title" in any letter case (a PDF, any other file) tells them
// nothing, and they need not see it decoded as text.
bool BodyCanTellRefusal(QByteArrayView head);

// The text of the page's first <title> element, entities &amp; &lt; &gt;
// &quot; &#39; &nbsp; and numeric ones read, blanks simplified; "" without one.
QString PageTitleOf(const QString& html);

// Whether a page title is the one bot checks show while their script runs:
// "Just a moment..." (also with "…"), "Checking your browser...", and the
// Chinese "请稍候…", case and surrounding blanks aside.
bool IsChallengeTitle(const QString& title);

// The short reason shown to the user: "需人机验证", "请求过频", "拒绝访问";
// "" for None.
QString RefusalReason(SiteRefusal refusal);
