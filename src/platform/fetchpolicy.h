#pragma once
// Which addresses the program fetches by itself and which redirections it
// follows. Every request made outside the browser (page fetches, both download
// methods, the update check) goes by these rules through the fetch entry
// (platform/fetch.h), which applies them to every request and every hop, so
// that a page or a server
// can never make the program read a local file, leave by another protocol,
// fall from an encrypted connection to a plain one, or reach into the user's
// own machine or network on behalf of something from the internet.
#include <QUrl>
#include <functional>

class QHostAddress;
class QObject;

namespace fetchpolicy {

// Redirections one request may follow before it fails.
constexpr int kMaxRedirects = 10;

// An http or https address with a host.
bool IsFetchable(const QUrl& url);

// Where a host leads, as far as the host alone tells.
enum class HostReach {
    Internet,      // a public address
    LocalNetwork,  // this machine or its network, or a name reserved for them
    Unknown,       // an ordinary host name: only looking it up tells
};

// Loopback, private (10/8, 172.16/12, 192.168/16, 100.64/10 shared, fc00::/7
// unique local), link-local (169.254/16, fe80::/10), unspecified (0.0.0.0/8,
// ::) and the rest of the ranges that never leave a site; IPv4 addresses
// written as IPv6 (::ffff:a.b.c.d) count as the IPv4 address.
bool IsLocalNetworkAddress(const QHostAddress& address);

// An address literal by its range; "localhost" and names under .localhost,
// .local (the link's own names), .internal and .home.arpa are local network;
// any other name is Unknown.
HostReach ReachOfHost(const QString& host);

// Whether the program may send a request to target for something that came
// from page (a frame address on an article page, a redirection): not to the
// local network when page came from the internet. A page whose host is an
// ordinary name counts as the internet here. Addresses of the local network
// keep talking to each other (the test site on 127.0.0.1).
bool IsAllowedFrom(const QUrl& page, const QUrl& target);

// IsAllowedFrom with host names looked up: a target name that leads to the
// local network counts as local, a page name whose every address is local as
// local. done(allowed) is called once: at once when the hosts alone tell,
// after the look-ups otherwise; never when context is destroyed first.
void CheckAllowedFrom(const QUrl& page, const QUrl& target, QObject* context,
                      std::function<void(bool allowed)> done);

// A redirection from one address to another is followed only to a fetchable
// address, never from https down to http, and never from the internet into
// the local network (IsAllowedFrom).
bool IsRedirectAllowed(const QUrl& from, const QUrl& to);

}  // namespace fetchpolicy
