/*
 * Fetches a page over the given network manager, collects its body under a size and time limit and
 * decodes it once it is complete. Start sends the request, OnReadyRead gathers the chunks, and
 * OnReplyFinished builds the answer. Success, failure, timeout and cancelling all meet in End,
 * which releases the reply and queues the one Finished signal. The two free functions at the end
 * wrap this in an object that deletes itself after reporting.
 */
#include "search/pagefetcher.h"

#include "platform/fetch.h"
#include "platform/programnetwork.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>

namespace {

// A page fetch's request. Its headers go on the wire in this order: Referer,
// Accept, Content-Type, Pragma, Cache-Control, then the program's identity
// (its User-Agent and, once the browser has one, its Accept-Language), then
// Connection.
QNetworkRequest PageRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setRawHeader("Connection", "Close");
    // HTTP/2 has no Connection header and would reorder the rest; the site is
    // served over HTTP/1.1 as well.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

fetch::Sending PageSending(const QString& charset, const QString& referer) {
    fetch::Sending sending;
    sending.beforeIdentity = {
        {"Referer", referer.toUtf8()},
        {"Accept", "*/*"},
        {"Content-Type", "text/xml;charset=" + charset.toUtf8()},
        {"Pragma", "no-cache"},
        {"Cache-Control", "no-cache"},
    };
    return sending;
}

}  // namespace

QString BytesToText(const QByteArray& bytes, const QString& charset) {
    const QByteArray name = charset.trimmed().toLatin1();
    if (name.isEmpty()) return {};
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid()) return {};
    return decoder.decode(bytes);
}

// Removes the characters without putting a blank in their place, so words parted only by a line
// break run together.
QString StripLineBreaks(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u != u'\r' && u != u'\n' && u != u'\0') result.append(c);
    }
    return result;
}

QString SiteRootOf(const QString& address) {
    const int scheme = int(address.indexOf(QLatin1String("://")));
    if (scheme >= 0) {
        const int slash = int(address.indexOf(QLatin1Char('/'), scheme + 3));
        return slash < 0 ? address : address.left(slash);
    }
    const int slash = int(address.indexOf(QLatin1Char('/')));
    // Without a scheme, only a slash at position 3 or later ends a host: "a.b/c" gives "a.b",
    // while "/c/d" comes back whole.
    return slash >= 3 ? address.left(slash) : address;
}

PageFetch::PageFetch(QNetworkAccessManager* manager, QObject* parent) : QObject(parent), m_manager(manager) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] { End(PageAnswer()); });
}

PageFetch::~PageFetch() {
    // Finished is not emitted from here, and an emission already queued is dropped by Qt together
    // with its receiver.
    DropReply();
}

void PageFetch::Start(const QString& address, const QString& charset, const QString& referer, int limitMs) {
    if (m_running) return;
    // Must be set before anything can fail, because End ignores a fetch that is not running and
    // Finished would then never come.
    m_running = true;
    m_body.clear();
    m_charset = charset;
    m_reply = fetch::Send(m_manager, PageRequest(QUrl(address.trimmed())), PageSending(charset, referer));
    if (!m_reply) {
        End(PageAnswer());
        return;
    }
    connect(m_reply, &QNetworkReply::readyRead, this, &PageFetch::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &PageFetch::OnReplyFinished);
    m_limit.start(qMax(0, limitMs));
}

void PageFetch::Cancel() {
    if (m_running) End(PageAnswer());
}

void PageFetch::OnReadyRead() {
    if (!m_reply) return;
    const QByteArray chunk = m_reply->readAll();
    // Tested before appending, so m_body itself never grows past the limit.
    if (m_body.size() + chunk.size() > kPageFetchMaxBytes) {
        End(PageAnswer());
        return;
    }
    m_body += chunk;
}

void PageFetch::OnReplyFinished() {
    if (!m_reply) return;
    // Collects what arrived since the last readyRead, before the body is judged.
    OnReadyRead();
    if (!m_reply) return;  // over the size limit
    if (!EndedWithServerAnswer(m_reply)) {
        End(PageAnswer());
        return;
    }
    // Status, address and headers are taken from the reply now, because End drops it. The body is
    // decoded in one piece, as a multi-byte character may be split between two chunks. The verdict
    // does not depend on the length test below it, so a refusal with an empty body is still
    // reported.
    PageAnswer answer;
    answer.httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.finalUrl = m_reply->url();
    const QString body = BytesToText(m_body, m_charset);
    answer.verdict = JudgeSiteAnswer(
        {answer.httpStatus, m_reply->rawHeader("Retry-After"), m_reply->rawHeader("cf-mitigated"), body},
        QDateTime::currentDateTimeUtc());
    if (m_body.size() >= 2) answer.text = body;
    End(answer);
}

void PageFetch::End(const PageAnswer& answer) {
    // The first ending wins: a timeout, cancel or late reply signal after it finds m_running false
    // and adds no second Finished. IsRunning is therefore already false while the signal waits in
    // the queue.
    if (!m_running) return;
    m_running = false;
    m_limit.stop();
    DropReply();
    m_body.clear();
    // Always after the caller's own code has returned, so that a failure found
    // inside Start() does not call back into a half-built caller.
    QMetaObject::invokeMethod(
        this, [this, answer] { Q_EMIT Finished(answer); }, Qt::QueuedConnection);
}

void PageFetch::DropReply() {
    DiscardReply(m_reply, this);
}

PageFetch* FetchPage(QNetworkAccessManager* manager, const QString& address, const QString& charset,
                     const QString& referer, QObject* context, std::function<void(const PageAnswer&)> done,
                     int limitMs) {
    // The parent decides the lifetime: destroying the context deletes the fetch, and with it the
    // connection that would call done. Without a context the manager owns it.
    auto* fetch = new PageFetch(manager, context ? context : manager);
    QObject::connect(fetch, &PageFetch::Finished, fetch,
                     [fetch, done = std::move(done)](const PageAnswer& answer) {
                         // Deletion is only scheduled here, so the fetch outlives the call of
                         // done.
                         fetch->deleteLater();
                         if (done) done(answer);
                     });
    fetch->Start(address, charset, referer, limitMs);
    // Valid even when Start failed at once, since Finished, which leads to the deletion, waits for
    // the event loop.
    return fetch;
}

PageFetch* FetchPageText(QNetworkAccessManager* manager, const QString& address, const QString& charset,
                         const QString& referer, QObject* context, std::function<void(const QString&)> done,
                         int limitMs) {
    return FetchPage(
        manager, address, charset, referer, context,
        [done = std::move(done)](const PageAnswer& answer) {
            if (done) done(answer.text);
        },
        limitMs);
}
