#pragma once
// Which addresses the program fetches by itself and which redirections it
// follows. Every request made outside the browser (page fetches, both download
// methods, the update check) goes by these rules, so that a page or a server
// can never make the program read a local file, leave by another protocol, or
// fall from an encrypted connection to a plain one.
#include <QUrl>
#include <functional>

class QNetworkReply;
class QNetworkRequest;

namespace fetchpolicy {

// Redirections one request may follow before it fails.
constexpr int kMaxRedirects = 10;

// An http or https address with a host.
bool IsFetchable(const QUrl& url);

// A redirection from one address to another is followed only to a fetchable
// address, and never from https down to http.
bool IsRedirectAllowed(const QUrl& from, const QUrl& to);

// Sets the request up to follow at most kMaxRedirects redirections, only to
// http and https and never from https down to http.
void CheckRedirects(QNetworkRequest& request);

// Watches every redirection of the reply against IsRedirectAllowed: a refused
// one calls refused (when given) with the refused address, then ends the
// reply (unless refused already did), which finishes with an error.
// Set up before the reply's first event.
void WatchRedirects(QNetworkReply* reply, std::function<void(const QUrl& target)> refused = {});

}  // namespace fetchpolicy
