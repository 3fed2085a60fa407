#include "platform/fetchpolicy.h"

#include <QHostAddress>
#include <QHostInfo>

namespace fetchpolicy {

namespace {

bool IsScheme(const QUrl& url, QLatin1String scheme) {
    return url.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

// Ranges whose addresses never leave a site.
const char* const kLocalRanges[] = {
    "0.0.0.0/8",       // "this network"; 0.0.0.0 reaches this machine
    "10.0.0.0/8",      // private
    "100.64.0.0/10",   // shared address space behind a provider's NAT
    "127.0.0.0/8",     // loopback
    "169.254.0.0/16",  // link-local
    "172.16.0.0/12",   // private
    "192.0.0.0/24",    // protocol assignments
    "192.168.0.0/16",  // private
    "198.18.0.0/15",   // network benchmarking
    "224.0.0.0/4",     // multicast
    "240.0.0.0/4",     // reserved, broadcast
    "::/128",          // unspecified
    "::1/128",         // loopback
    "fc00::/7",        // unique local
    "fe80::/10",       // link-local
    "fec0::/10",       // site-local (deprecated)
    "ff00::/8",        // multicast
};

const QList<QPair<QHostAddress, int>>& LocalRanges() {
    static const QList<QPair<QHostAddress, int>> ranges = [] {
        QList<QPair<QHostAddress, int>> parsed;
        for (const char* range : kLocalRanges) parsed.append(QHostAddress::parseSubnet(QLatin1String(range)));
        return parsed;
    }();
    return ranges;
}

// Reserved names of this machine and of local networks.
bool IsLocalName(const QString& host) {
    QString name = host.toLower();
    while (name.endsWith(QLatin1Char('.'))) name.chop(1);
    if (name == QLatin1String("localhost")) return true;
    for (const char* suffix : {".localhost", ".local", ".internal", ".home.arpa"})
        if (name.endsWith(QLatin1String(suffix))) return true;
    return false;
}

// Whether the host is in the local network: at once when the host alone
// tells, else by looking it up, counting it local when any of its addresses
// is (anyAddress) or when every one is. A name that cannot be looked up is
// not local.
void WhetherLocal(const QString& host, QObject* context, bool anyAddress,
                  std::function<void(bool local)> done) {
    switch (ReachOfHost(host)) {
        case HostReach::Internet:
            return done(false);
        case HostReach::LocalNetwork:
            return done(true);
        case HostReach::Unknown:
            break;
    }
    if (host.isEmpty()) return done(false);
    QHostInfo::lookupHost(host, context, [anyAddress, done = std::move(done)](const QHostInfo& info) {
        const QList<QHostAddress> addresses = info.addresses();
        if (info.error() != QHostInfo::NoError || addresses.isEmpty()) return done(false);
        int local = 0;
        for (const QHostAddress& address : addresses) local += IsLocalNetworkAddress(address) ? 1 : 0;
        done(anyAddress ? local > 0 : local == addresses.size());
    });
}

}  // namespace

bool IsLocalNetworkAddress(const QHostAddress& address) {
    if (address.isNull()) return false;
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    const QHostAddress plain = mapped ? QHostAddress(ipv4) : address;
    for (const auto& range : LocalRanges())
        if (plain.isInSubnet(range)) return true;
    return false;
}

HostReach ReachOfHost(const QString& host) {
    const QHostAddress address(host);
    if (!address.isNull())
        return IsLocalNetworkAddress(address) ? HostReach::LocalNetwork : HostReach::Internet;
    return IsLocalName(host) ? HostReach::LocalNetwork : HostReach::Unknown;
}

bool IsAllowedFrom(const QUrl& page, const QUrl& target) {
    return ReachOfHost(target.host()) != HostReach::LocalNetwork ||
           ReachOfHost(page.host()) == HostReach::LocalNetwork;
}

void CheckAllowedFrom(const QUrl& page, const QUrl& target, QObject* context,
                      std::function<void(bool allowed)> done) {
    WhetherLocal(target.host(), context, true,
                 [pageHost = page.host(), context, done = std::move(done)](bool targetLocal) {
                     if (!targetLocal) return done(true);
                     // A page from a name that leads only into the local
                     // network (an intranet mirror) may point there.
                     WhetherLocal(pageHost, context, false, done);
                 });
}

bool IsFetchable(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (IsScheme(url, QLatin1String("http")) || IsScheme(url, QLatin1String("https")));
}

bool IsRedirectAllowed(const QUrl& from, const QUrl& to) {
    const bool downgrade = IsScheme(from, QLatin1String("https")) && IsScheme(to, QLatin1String("http"));
    return IsFetchable(to) && !downgrade && IsAllowedFrom(from, to);
}

}  // namespace fetchpolicy
