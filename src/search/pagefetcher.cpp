#include "search/pagefetcher.h"

#include "platform/fetchpolicy.h"
#include "platform/programidentity.h"
#include "platform/programnetwork.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>

QNetworkRequest PageRequest(const QUrl& url, const QString& charset, const QString& referer) {
    QNetworkRequest request(url);
    // The order below is the order on the wire.
    request.setRawHeader("Referer", referer.toUtf8());
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Content-Type", "text/xml;charset=" + charset.toUtf8());
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
    // The embedded browser's identity, so that a clearance or session the
    // user earned in the search window holds for this request too.
    ApplyProgramIdentity(request);
    request.setRawHeader("Connection", "Close");
    // HTTP/2 has no Connection header and would reorder the rest; the site is
    // served over HTTP/1.1 as well.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    fetchpolicy::CheckRedirects(request);
    return request;
}

QString BytesToText(const QByteArray& bytes, const QString& charset) {
    const QByteArray name = charset.trimmed().toLatin1();
    if (name.isEmpty()) return {};
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid()) return {};
    return decoder.decode(bytes);
}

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
    return slash >= 3 ? address.left(slash) : address;
}

PageFetch::PageFetch(QNetworkAccessManager* manager, QObject* parent) : QObject(parent), m_manager(manager) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] { End(PageAnswer()); });
}

PageFetch::~PageFetch() {
    DropReply();
}

void PageFetch::Start(const QString& address, const QString& charset, const QString& referer, int limitMs) {
    if (m_running) return;
    m_running = true;
    m_body.clear();
    m_charset = charset;
    const QUrl url(address.trimmed());
    if (!m_manager || !fetchpolicy::IsFetchable(url)) {
        End(PageAnswer());
        return;
    }
    m_reply = m_manager->get(PageRequest(url, charset, referer));
    fetchpolicy::WatchRedirects(m_reply);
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
    if (m_body.size() + chunk.size() > kPageFetchMaxBytes) {
        End(PageAnswer());
        return;
    }
    m_body += chunk;
}

void PageFetch::OnReplyFinished() {
    if (!m_reply) return;
    OnReadyRead();
    if (!m_reply) return;  // over the size limit
    if (!EndedWithServerAnswer(m_reply)) {
        End(PageAnswer());
        return;
    }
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
    auto* fetch = new PageFetch(manager, context ? context : manager);
    QObject::connect(fetch, &PageFetch::Finished, fetch,
                     [fetch, done = std::move(done)](const PageAnswer& answer) {
                         fetch->deleteLater();
                         if (done) done(answer);
                     });
    fetch->Start(address, charset, referer, limitMs);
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
