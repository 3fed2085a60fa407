/*
 * Parses a three-part version text, compares it with the program's own and reports the outcome
 * through signals. Start() sends a GET request through a request object handed in by the caller;
 * its arrival signal leads to OnArrived(), which emits NewerVersion when the text passes the
 * comparison, and its error signal is passed on as Unreachable. Text that does not parse counts as
 * not newer, so a malformed answer stays silent.
 */
#include "shell/updatecheck.h"

#include <QStringList>
#include <tuple>

#include "shell/asynchttprequest.h"

namespace {
constexpr int kLongestUpdateText = 20;

// Checking character by character keeps out signs and non-ASCII digits, so "-1" and "+1" give
// nullopt, as does a blank part.
std::optional<qint64> DigitsValue(const QString& part) {
    const QString digits = part.trimmed();
    if (digits.isEmpty()) return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    // At most 18 digits fit in a text of 20 characters with two dots: no overflow.
    return digits.toLongLong();
}
}  // namespace

std::optional<ProgramVersion> ParseUpdateVersion(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kLongestUpdateText) return std::nullopt;
    // Empty parts are kept by split(), so "1..2" has three parts and fails at the empty middle
    // one, while "1.2" fails on the count.
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() != 3) return std::nullopt;
    const std::optional<qint64> major = DigitsValue(parts[0]);
    const std::optional<qint64> minor = DigitsValue(parts[1]);
    const std::optional<qint64> revision = DigitsValue(parts[2]);
    if (!major || !minor || !revision) return std::nullopt;
    return ProgramVersion{*major, *minor, *revision};
}

bool IsNewerVersion(const QString& updateText, const ProgramVersion& own) {
    const std::optional<ProgramVersion> fetched = ParseUpdateVersion(updateText);
    if (!fetched) return false;
    // The tuples compare as numbers from left to right: 1.10.0 is newer than 1.9.9, and equal
    // versions give false.
    return std::tie(fetched->major, fetched->minor, fetched->revision) >
           std::tie(own.major, own.minor, own.revision);
}

QString UpdateFileAddress(const QString& site, const QString& programName) {
    const QString base = site.trimmed();
    if (base.isEmpty()) return QString();
    const QString separator = base.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    return base + separator + programName + QStringLiteral("/newver.txt");
}

UpdateCheck::UpdateCheck(AsyncHttpRequest* request, const ProgramVersion& own, QObject* parent)
    : QObject(parent), m_request(request), m_own(own) {
    connect(m_request, &AsyncHttpRequest::OnDateArrived, this, &UpdateCheck::OnArrived);
    connect(m_request, &AsyncHttpRequest::OnDateErr, this, [this] { Q_EMIT Unreachable(); });
}

void UpdateCheck::Start(const QString& updateFileAddress) {
    if (updateFileAddress.isEmpty()) return;
    // An address the control cannot request is a setting gone wrong, not a
    // network failure: nothing is shown for it.
    if (!m_request->Open_(QStringLiteral("GET"), updateFileAddress)) return;
    m_request->Send_();
}

void UpdateCheck::OnArrived() {
    const QString text = m_request->ResponseText().trimmed();
    if (IsNewerVersion(text, m_own)) Q_EMIT NewerVersion(text);
}
