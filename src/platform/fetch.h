#pragma once
// The one way the program sends a request of its own, outside the browser:
// page fetches, both download methods and the update check all go through
// Send. Whatever the caller lays out, the request
//   - goes out only to a fetchable address (http or https with a host);
//   - carries the program's identity, the embedded browser's User-Agent and
//     Accept-Language (platform/programidentity.h), so that a session or a
//     clearance the user earned in the search window holds for it too;
//   - follows redirections only as the fetch policy allows, at most
//     fetchpolicy::kMaxRedirects of them, every hop judged as it comes
//     (platform/fetchpolicy.h): a refused hop ends the reply before anything
//     is asked of the address it named.
// What is particular to a caller stays with it: its other headers (a
// transfer's identity coding, no cache and HTTP/1.1; a page fetch's headers
// in their order), its attributes, time limits and read buffer, and what it
// makes of the answer. The reply belongs to the caller, as any reply of a
// QNetworkAccessManager does.
#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace fetch {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

enum class Redirects {
    // Followed by the fetch policy's rule, every hop watched.
    Follow,
    // Not followed: the reply ends with the redirection's own answer, which
    // the caller looks at itself.
    Manual,
};

struct Sending {
    QByteArray method = "GET";
    QByteArray body;
    // Headers that go on the wire ahead of the identity, in this order. The
    // request's own headers follow the identity (and may replace it).
    HeaderList beforeIdentity;
    Redirects redirects = Redirects::Follow;
    // Told the address of a redirection the policy refused, just before the
    // reply ends with an error.
    std::function<void(const QUrl& target)> refusedRedirect;
    // How far the network thread may read ahead of the caller, in bytes (0:
    // without a bound). The bound holds for the whole body, its first bytes
    // included (see Send).
    qint64 readAheadBytes = 0;
};

// Sends the request. nullptr, and nothing sent, when there is no manager or
// the address is not fetchable. The reply's signals are the caller's to
// connect; the entry's own watch is connected first.
QNetworkReply* Send(QNetworkAccessManager* manager, const QNetworkRequest& request,
                    const Sending& sending = {});

}  // namespace fetch
