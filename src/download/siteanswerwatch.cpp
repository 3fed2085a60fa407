#include "download/siteanswerwatch.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>

void SiteAnswerWatch::Reset() {
    m_answer = SiteAnswer();
    m_head.clear();
}

void SiteAnswerWatch::TakeHeaders(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    // A new answer (after a redirection hop, say): its own body follows.
    m_head.clear();
    m_answer.httpStatus = status.toInt();
    m_answer.retryAfter = reply.rawHeader("Retry-After");
    m_answer.cfMitigated = reply.rawHeader("cf-mitigated");
}

void SiteAnswerWatch::TakeBody(QByteArrayView bytes) {
    const qsizetype room = kHeadBytes - m_head.size();
    if (room > 0) m_head.append(bytes.first(qMin(room, bytes.size())));
}

SiteVerdict SiteAnswerWatch::Judge() const {
    SiteAnswer answer = m_answer;
    answer.body = QString::fromUtf8(m_head);
    return JudgeSiteAnswer(answer, QDateTime::currentDateTimeUtc());
}
