#include "platform/fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>
#include <utility>

#include "platform/fetchpolicy.h"
#include "platform/programidentity.h"

namespace fetch {

namespace {

// The request's headers in wire order: the caller's leading ones, the
// program's identity, then the request's own (which may replace it).
QNetworkRequest WithIdentity(const QNetworkRequest& request, const HeaderList& beforeIdentity) {
    HeaderList own;
    for (const QByteArray& name : request.rawHeaderList()) own.append({name, request.rawHeader(name)});
    QNetworkRequest laidOut(request);
    // A header set again goes to the end of the list: clear them all first.
    for (const auto& header : own) laidOut.setRawHeader(header.first, QByteArray());
    for (const auto& [name, value] : beforeIdentity) laidOut.setRawHeader(name, value);
    ApplyProgramIdentity(laidOut);
    for (const auto& [name, value] : own) laidOut.setRawHeader(name, value);
    return laidOut;
}

// Every redirection of the reply is judged against the policy as it comes: a
// refused one tells refused (when given) and ends the reply, which finishes
// with an error. The hop is judged when its headers arrive: the network stack
// queues the next request before it announces the hop, so ending the reply
// only then could still let that request out.
void WatchRedirects(QNetworkReply* reply, std::function<void(const QUrl& target)> refused) {
    auto from = std::make_shared<QUrl>(reply->url());
    auto judge = [reply, from, refused = std::move(refused)](const QUrl& target) {
        if (target.isEmpty() || *from == target) return;
        const bool allowed = fetchpolicy::IsRedirectAllowed(*from, target);
        *from = target;
        if (allowed) return;
        if (refused) refused(target);
        if (reply->isRunning()) reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, from, judge] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
        if (status >= 300 && status < 400 && !location.isEmpty()) judge(from->resolved(location));
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, judge);
}

// The reply's read buffer, bounded from its first byte to its last. Qt 6.4
// passes the bound to its network thread in a message of its own, and that
// message is sometimes lost for a request made a moment before: the thread
// then reads whatever the socket holds, up to the socket's buffer (32 MiB on
// a fast line), and one transfer's memory grew by 40 MiB in three of six
// runs. Given again once the answer's headers are in, when the request
// certainly stands in that thread, the bound holds.
void BoundReadAhead(QNetworkReply* reply, qint64 bytes) {
    reply->setReadBufferSize(bytes);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [reply, bytes] { reply->setReadBufferSize(bytes); });
}

}  // namespace

QNetworkReply* Send(QNetworkAccessManager* manager, const QNetworkRequest& request, const Sending& sending) {
    if (!manager || !fetchpolicy::IsFetchable(request.url())) return nullptr;
    QNetworkRequest laidOut = WithIdentity(request, sending.beforeIdentity);
    if (sending.redirects == Redirects::Follow) {
        // The network stack follows only http and https, and with this policy
        // never from https down to http; the watch holds the rest of the rule.
        // (Holding every hop for a verdict of our own breaks on chains of
        // three and more hops in Qt 6.4.)
        laidOut.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        laidOut.setMaximumRedirectsAllowed(fetchpolicy::kMaxRedirects);
    } else {
        laidOut.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    QNetworkReply* reply = sending.method == "GET" && sending.body.isEmpty()
                               ? manager->get(laidOut)
                               : manager->sendCustomRequest(laidOut, sending.method, sending.body);
    if (sending.readAheadBytes > 0) BoundReadAhead(reply, sending.readAheadBytes);
    if (sending.redirects == Redirects::Follow) WatchRedirects(reply, sending.refusedRedirect);
    return reply;
}

}  // namespace fetch
