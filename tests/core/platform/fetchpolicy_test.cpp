// Which addresses the program fetches and which redirections it follows: the
// rules as a table, and the one limit on a real chain of redirections.
#include <gtest/gtest.h>
#include <QNetworkAccessManager>

#include "httpserver.h"
#include "platform/fetchpolicy.h"
#include "search/pagefetcher.h"
#include "support/testhome.h"

namespace {

struct AddressCase {
    const char* name;
    const char* address;
    bool fetchable;
};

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

const RedirectCase kRedirects[] = {
    {"HttpToHttps", "http://a.test/1", "https://b.test/2", true},
    {"HttpsToHttps", "https://a.test/1", "https://b.test/2", true},
    {"HttpToHttp", "http://a.test/1", "http://b.test/2", true},
    {"HttpsDownToHttp", "https://a.test/1", "http://a.test/2", false},
    {"ToFile", "http://a.test/1", "file:///etc/passwd", false},
    {"ToFtp", "https://a.test/1", "ftp://a.test/2", false},
    {"ToData", "http://a.test/1", "data:application/pdf,x", false},
};

class RedirectRule : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectRule, OnlyToWebAddressesAndNeverDownToPlain) {
    const RedirectCase& c = GetParam();
    EXPECT_EQ(fetchpolicy::IsRedirectAllowed(QUrl(QString::fromUtf8(c.from)), QUrl(QString::fromUtf8(c.to))),
              c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Rules, RedirectRule, ::testing::ValuesIn(kRedirects),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain of hops: /hop/n sends on to /hop/n-1, /hop/0 answers.
QString FetchThroughHops(int hops) {
    HttpServer server;
    EXPECT_TRUE(server.Listen());
    server.SetFallback([](const HttpRequest& request) {
        const int left = request.path.section(QLatin1Char('/'), -1).toInt();
        if (left == 0) return HttpResponse::Text("arrived");
        return HttpResponse::Redirect("/hop/" + QByteArray::number(left - 1));
    });
    QNetworkAccessManager network;
    QString text = QStringLiteral("not yet");
    bool done = false;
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
    EXPECT_EQ(FetchThroughHops(fetchpolicy::kMaxRedirects), QStringLiteral("arrived"));
    EXPECT_EQ(FetchThroughHops(fetchpolicy::kMaxRedirects + 1), QString());
}

}  // namespace
