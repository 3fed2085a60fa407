// Which addresses the program fetches and which redirections it follows: the
// rules as a table, and the one limit on a real chain of redirections.
#include <gtest/gtest.h>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <optional>

#include "httpserver.h"
#include "platform/fetchpolicy.h"
#include "search/pagefetcher.h"
#include "support/testhome.h"

namespace {

// Checks the rules that decide which addresses may be fetched, which redirections may be followed
// and which hosts belong to the local network. Three tables put literal addresses through
// IsFetchable, IsRedirectAllowed and ReachOfHost, none of which is given a network object.
// LookedUpReach then covers CheckAllowedFrom, which hands its verdict to a callback because a host
// name may have to be looked up first. At the end FetchPageText runs through real chains of
// redirections on a local server, one just at the limit and one just over it.
struct AddressCase {
    const char* name;
    const char* address;
    bool fetchable;
};

// QUrl turns the scheme to lower case while parsing, so the rule sees "https" for CapitalScheme as
// well. NoHost has an accepted scheme and fails only for its empty host.
const AddressCase kAddresses[] = {
    {"Http", "http://library.test/pdf/1", true},
    {"Https", "https://library.test/pdf/1", true},
    {"CapitalScheme", "HTTPS://library.test/pdf/1", true},
    {"File", "file:///etc/passwd", false},
    {"Ftp", "ftp://library.test/pdf/1", false},
    {"Data", "data:text/html,hello", false},
    {"Javascript", "javascript:alert(1)", false},
    {"NoHost", "http:///pdf/1", false},
    {"Relative", "/pdf/1", false},
    {"Empty", "", false},
};

class FetchableAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(FetchableAddress, OnlyWebAddressesWithAHost) {
    EXPECT_EQ(fetchpolicy::IsFetchable(QUrl(QString::fromUtf8(GetParam().address))), GetParam().fetchable);
}

INSTANTIATE_TEST_SUITE_P(Rules, FetchableAddress, ::testing::ValuesIn(kAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

struct RedirectCase {
    const char* name;
    const char* from;
    const char* to;
    bool allowed;
};

// Both ends are judged together: an http target is fine from http and refused from https, even on
// the same host. The rows about local hosts keep one scheme at both ends, so only the reach of the
// hosts can decide them. A name such as a.test, whose reach is not known, is not enough to get to
// a literal local address.
const RedirectCase kRedirects[] = {
    {"HttpToHttps", "http://a.test/1", "https://b.test/2", true},
    {"HttpsToHttps", "https://a.test/1", "https://b.test/2", true},
    {"HttpToHttp", "http://a.test/1", "http://b.test/2", true},
    {"HttpsDownToHttp", "https://a.test/1", "http://a.test/2", false},
    {"ToFile", "http://a.test/1", "file:///etc/passwd", false},
    {"ToFtp", "https://a.test/1", "ftp://a.test/2", false},
    {"ToData", "http://a.test/1", "data:application/pdf,x", false},
    // From the internet never into the user's own machine or network.
    {"PublicToLoopback", "http://93.184.216.34/1", "http://127.0.0.1:631/", false},
    {"NameToPrivate", "https://a.test/1", "https://192.168.1.1/admin", false},
    {"NameToLocalhost", "https://a.test/1", "https://localhost/", false},
    {"LocalToLocal", "http://127.0.0.1:8765/1", "http://127.0.0.1:8765/2", true},
    {"LocalToPublic", "http://10.0.0.5/1", "http://93.184.216.34/2", true},
};

class RedirectRule : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectRule, OnlyToWebAddressesAndNeverDownToPlain) {
    const RedirectCase& c = GetParam();
    EXPECT_EQ(fetchpolicy::IsRedirectAllowed(QUrl(QString::fromUtf8(c.from)), QUrl(QString::fromUtf8(c.to))),
              c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Rules, RedirectRule, ::testing::ValuesIn(kRedirects),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReachCase {
    const char* name;
    const char* address;
    fetchpolicy::HostReach reach;
};

using fetchpolicy::HostReach;

// Some spellings hide the loopback address: 2130706433 is 127 * 16777216 + 1, and in 0x7f.1 the
// last number fills the three remaining bytes, so both are 127.0.0.1. The private 172 range runs
// from 172.16 to 172.31, which leaves 172.32 outside. An IPv4 address inside an IPv6 one is judged
// by the IPv4 part. "notlocal" ends in the letters of "local" but without the dot, so a bare
// comparison of endings would get it wrong. Ordinary names give Unknown: only a look-up could
// tell.
const ReachCase kReaches[] = {
    {"PublicIpv4", "http://93.184.216.34/", HostReach::Internet},
    {"PublicIpv6", "http://[2606:2800:220:1::248]/", HostReach::Internet},
    {"Loopback", "http://127.0.0.1:8080/", HostReach::LocalNetwork},
    {"LoopbackElsewhereInItsRange", "http://127.9.9.9/", HostReach::LocalNetwork},
    {"LoopbackAsOneNumber", "http://2130706433/", HostReach::LocalNetwork},
    {"LoopbackInHex", "http://0x7f.1/", HostReach::LocalNetwork},
    {"Unspecified", "http://0.0.0.0/", HostReach::LocalNetwork},
    {"Private10", "http://10.1.2.3/", HostReach::LocalNetwork},
    {"Private172", "http://172.20.0.1/", HostReach::LocalNetwork},
    {"JustOutside172", "http://172.32.0.1/", HostReach::Internet},
    {"Private192", "http://192.168.0.1/", HostReach::LocalNetwork},
    {"SharedAddressSpace", "http://100.64.0.1/", HostReach::LocalNetwork},
    {"LinkLocal", "http://169.254.169.254/latest/meta-data/", HostReach::LocalNetwork},
    {"Ipv6Loopback", "http://[::1]/", HostReach::LocalNetwork},
    {"Ipv6UniqueLocal", "http://[fd12:3456::1]/", HostReach::LocalNetwork},
    {"Ipv6LinkLocal", "http://[fe80::1]/", HostReach::LocalNetwork},
    {"Ipv4InIpv6", "http://[::ffff:127.0.0.1]/", HostReach::LocalNetwork},
    {"PublicIpv4InIpv6", "http://[::ffff:93.184.216.34]/", HostReach::Internet},
    {"Localhost", "http://LocalHost/", HostReach::LocalNetwork},
    {"LocalhostWithADot", "http://localhost./", HostReach::LocalNetwork},
    {"UnderLocalhost", "http://printer.localhost/", HostReach::LocalNetwork},
    {"LinkName", "http://nas.local/", HostReach::LocalNetwork},
    {"HomeNetworkName", "http://router.home.arpa/", HostReach::LocalNetwork},
    {"InternalName", "http://wiki.internal/", HostReach::LocalNetwork},
    {"OrdinaryName", "https://onlinelibrary.wiley.com/", HostReach::Unknown},
    {"NameEndingLikeLocal", "https://notlocal/", HostReach::Unknown},
};

class HostReachRule : public ::testing::TestWithParam<ReachCase> {};

TEST_P(HostReachRule, TheHostAloneTells) {
    // The rule gets the host as QUrl gives it, in lower case and, for IPv6, without the square
    // brackets.
    EXPECT_EQ(fetchpolicy::ReachOfHost(QUrl(QString::fromUtf8(GetParam().address)).host()), GetParam().reach);
}

INSTANTIATE_TEST_SUITE_P(Rules, HostReachRule, ::testing::ValuesIn(kReaches),
                         [](const auto& info) { return std::string(info.param.name); });

// The look-ups: a host name can lead into the local network as well. This
// machine's own name does (the system's hosts table), and needs no request
// beyond it.
class LookedUpReach : public ::testing::Test {
protected:
    // Turns the callback into a return value, whether the verdict comes during the call or later.
    // An empty optional means that none came within 10 seconds; it equals neither true nor false,
    // so both kinds of expectation fail on it.
    std::optional<bool> Check(const QString& page, const QString& target) {
        std::optional<bool> verdict;
        fetchpolicy::CheckAllowedFrom(QUrl(page), QUrl(target), &context,
                                      [&](bool allowed) { verdict = allowed; });
        WaitUntil([&] { return verdict.has_value(); }, 10000);
        return verdict;
    }
    QObject context;
};

TEST_F(LookedUpReach, AddressesAloneNeedNoLookUp) {
    bool called = false;
    fetchpolicy::CheckAllowedFrom(QUrl("http://93.184.216.34/a"), QUrl("http://127.0.0.1:631/"), &context,
                                  [&](bool allowed) {
                                      called = true;
                                      EXPECT_FALSE(allowed);
                                  });
    // Checked without waiting: when both hosts are literal addresses the callback has to run
    // before CheckAllowedFrom returns.
    EXPECT_TRUE(called);
    // Local pages may lead to other local addresses, here another port of the same machine.
    EXPECT_EQ(Check("http://127.0.0.1:8765/a", "http://127.0.0.1:631/x.pdf"), true);
    EXPECT_EQ(Check("http://93.184.216.34/a", "http://93.184.216.35/x.pdf"), true);
    EXPECT_EQ(Check("http://93.184.216.34/a", "http://[fe80::1]/x.pdf"), false);
}

TEST_F(LookedUpReach, ANameThatLeadsIntoTheLocalNetworkCountsAsLocal) {
    const QString machine = QHostInfo::localHostName();
    // Blocks until the system has answered. The test asks for itself first, to know whether this
    // machine can show the case at all.
    const QHostInfo info = QHostInfo::fromName(machine);
    bool local = false;
    for (const QHostAddress& address : info.addresses())
        local = local || fetchpolicy::IsLocalNetworkAddress(address);
    // What the name leads to depends on the machine's settings, so another outcome is a reason to
    // skip, not a failure.
    if (machine.isEmpty() || !local) GTEST_SKIP() << "this machine's name does not lead to a local address";

    const QString target = QStringLiteral("http://%1:631/x.pdf").arg(machine);
    // By its spelling alone the name may be of unknown reach; the addresses behind it make the
    // target local, which a public page may not reach and a loopback page may.
    EXPECT_EQ(Check("http://93.184.216.34/doi/pdf/1", target), false);
    EXPECT_EQ(Check("http://127.0.0.1:8765/doi/pdf/1", target), true);
    // A page whose name leads only into the local network is local itself.
    EXPECT_EQ(Check(QStringLiteral("http://%1/doi/pdf/1").arg(machine), "http://10.0.0.7/x.pdf"), true);
}

// A chain of hops: /hop/n sends on to /hop/n-1, /hop/0 answers.
QString FetchThroughHops(int hops) {
    HttpServer server;
    EXPECT_TRUE(server.Listen());
    server.SetFallback([](const HttpRequest& request) {
        // Takes the part after the last slash as the number of hops left: "/hop/2" leads to
        // "/hop/1", then to "/hop/0", which answers. That is two redirections and three requests.
        const int left = request.path.section(QLatin1Char('/'), -1).toInt();
        if (left == 0) return HttpResponse::Text("arrived");
        return HttpResponse::Redirect("/hop/" + QByteArray::number(left - 1));
    });
    QNetworkAccessManager network;
    // Differs from both "arrived" and the empty text of a failed fetch, so a callback that never
    // ran cannot pass for either.
    QString text = QStringLiteral("not yet");
    bool done = false;
    // Declared after the variables the callback writes to, and so destroyed before them.
    QObject context;
    FetchPageText(&network, server.Url(QStringLiteral("/hop/%1").arg(hops)), QStringLiteral("utf-8"),
                  QString(), &context, [&](const QString& result) {
                      text = result;
                      done = true;
                  });
    EXPECT_TRUE(WaitUntil([&] { return done; }, 10000));
    return text;
}

TEST(RedirectLimit, TenHopsAreFollowedAndTheEleventhIsNot) {
    // A chain of n hops needs n redirections, so the limit itself still arrives. One more gives an
    // empty text, not the content of the last redirection.
    EXPECT_EQ(FetchThroughHops(fetchpolicy::kMaxRedirects), QStringLiteral("arrived"));
    EXPECT_EQ(FetchThroughHops(fetchpolicy::kMaxRedirects + 1), QString());
}

}  // namespace
