#pragma once
// What a transfer keeps of one HTTP answer to tell whether the site refused
// to serve us (a bot check, a rate limit, a denial) rather than sent the file:
// the status, the Retry-After and cf-mitigated headers and the first bytes of
// the body. The verdict comes from JudgeSiteAnswer, the rule the page fetcher
// follows too. Both methods judge every answer with it before a refusal could
// become a file: an error answer's body is only ever kept here, and a body
// that came with a success status is judged before it is put in place.
#include <QByteArray>
#include <QByteArrayView>

#include "platform/siterefusal.h"

class QNetworkReply;

class SiteAnswerWatch {
public:
    // How much of a body is kept: enough for a check page's title and script.
    static constexpr qsizetype kHeadBytes = 16 * 1024;

    // Forgets the previous answer (a new request begins).
    void Reset();
    // The status line and the headers of the reply, once they are in.
    void TakeHeaders(const QNetworkReply& reply);
    // Bytes of the body (decoded, when it was coded); the first kHeadBytes are kept.
    void TakeBody(QByteArrayView bytes);
    bool HeadFull() const { return m_head.size() >= kHeadBytes; }

    // An HTTP answer came (its headers at least).
    bool Answered() const { return m_answer.httpStatus != 0; }
    int HttpStatus() const { return m_answer.httpStatus; }
    // The verdict on what was kept, Retry-After counted from now.
    SiteVerdict Judge() const;

private:
    SiteAnswer m_answer;
    QByteArray m_head;
};
