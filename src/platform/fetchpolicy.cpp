#include "platform/fetchpolicy.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace fetchpolicy {

namespace {

bool IsScheme(const QUrl& url, QLatin1String scheme) {
    return url.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool IsFetchable(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (IsScheme(url, QLatin1String("http")) || IsScheme(url, QLatin1String("https")));
}

bool IsRedirectAllowed(const QUrl& from, const QUrl& to) {
    const bool downgrade = IsScheme(from, QLatin1String("https")) && IsScheme(to, QLatin1String("http"));
    return IsFetchable(to) && !downgrade;
}

void CheckRedirects(QNetworkRequest& request) {
    // The network stack follows only http and https, and with this policy
    // never from https down to http. (Holding every hop for a verdict of our
    // own breaks on chains of three and more hops in Qt 6.4.)
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
}

void WatchRedirects(QNetworkReply* reply, std::function<void(const QUrl& target)> refused) {
    // A hop against the rule ends the reply at once, whatever the network
    // stack would have done with it.
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, refused = std::move(refused), from = reply->url()](const QUrl& target) mutable {
                         const bool allowed = IsRedirectAllowed(from, target);
                         from = target;
                         if (allowed) return;
                         if (refused) refused(target);
                         if (reply->isRunning()) reply->abort();
                     });
}

}  // namespace fetchpolicy
