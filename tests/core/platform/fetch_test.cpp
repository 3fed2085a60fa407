// The fetch entry against the local test server: what every request the
// program makes itself carries, where it is refused before anything is sent,
// and how far its redirections go.
#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>
#include <optional>

#include "httpserver.h"
#include "platform/fetch.h"
#include "platform/programidentity.h"
#include "support/testhome.h"

namespace {

// Sends requests through fetch::Send to a server on this machine and compares what arrived there
// with what a table row expects. The fixture starts the server, adds its routes and installs this
// identity; the parameterised test then builds the request, waits for the reply and reads the
// server's record of requests. The identity is shared by the whole program, so the fixture keeps
// the previous one and puts it back after each test.
const ProgramIdentity kBrowser{"Mozilla/5.0 (X11; Linux x86_64) QuillmereTest/1.0",
                               "zh-CN,zh;q=0.9,en;q=0.8"};

// Rows are filled in by position, so the order of the members is the order of the values in kRows.
// Members with defaults stand where short rows can leave them out; a new one belongs at the end.
struct FetchRow {
    const char* name;
    const char* address;  // "@" stands for the server's base address
    fetch::Sending sending;
    HeaderList requestHeaders;  // set on the request by the caller
    // Expected: whether a reply came back at all, the requests the server
    // saw, the reply's final status, and the redirection refused ("" none).
    bool sent;
    // Hops count as well: "/hop" followed to "/page" makes 2, the same address with manual
    // redirection makes 1.
    int requests;
    // Not compared when no reply is expected; those rows just put 0.
    int status;
    const char* refused = "";
    // The headers the server saw among these names, in the order they came.
    HeaderList seen = {};
    const char* method = "GET";
    QByteArray body = {};
};

// Found by gtest through the namespace of FetchRow, so it has to stay in the same one. A failure
// then shows the row's name instead of its raw bytes.
void PrintTo(const FetchRow& row, std::ostream* out) {
    *out << row.name;
}

// Leaves refusedRedirect unset, as the test puts its own callback on a copy of the row's value.
fetch::Sending Sending(fetch::Redirects redirects = fetch::Redirects::Follow, HeaderList before = {},
                       QByteArray method = "GET", QByteArray body = {}) {
    fetch::Sending sending;
    sending.redirects = redirects;
    sending.beforeIdentity = before;
    sending.method = method;
    sending.body = body;
    return sending;
}

// Qt adds headers of its own, such as Host; the comparison is limited to these names so that they
// do not disturb it.
const QList<QByteArray> kWatched = {"Referer", "User-Agent", "Accept-Language", "X-Caller"};

// The outer loop runs over the request, so the result keeps the order of arrival, not that of
// kWatched, and a header sent twice shows up twice.
HeaderList Watched(const HttpRequest& request) {
    HeaderList seen;
    for (const auto& header : request.headers)
        for (const QByteArray& name : kWatched)
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) seen.append(header);
    return seen;
}

// Takes values from kBrowser while it is being initialised, so it must stay below it. The expected
// order is part of the check: headers given as beforeIdentity, then the identity, then the
// caller's own. A caller's User-Agent therefore comes after Accept-Language and replaces the
// program's.
const FetchRow kRows[] = {
    {"IdentityBetweenTheCallersHeaders",
     "@/page",
     Sending(fetch::Redirects::Follow, {{"Referer", "http://referrer.test/"}}),
     {{"X-Caller", "own"}},
     true,
     1,
     200,
     "",
     {{"Referer", "http://referrer.test/"},
      {"User-Agent", kBrowser.userAgent},
      {"Accept-Language", kBrowser.acceptLanguage},
      {"X-Caller", "own"}}},
    {"TheCallersOwnUserAgentWins",
     "@/page",
     Sending(),
     {{"User-Agent", "Caller/2.0"}},
     true,
     1,
     200,
     "",
     {{"Accept-Language", kBrowser.acceptLanguage}, {"User-Agent", "Caller/2.0"}}},
    {"APostCarriesItsBodyAndTheIdentity",
     "@/form",
     Sending(fetch::Redirects::Follow, {}, "POST", "user=reader"),
     {},
     true,
     1,
     200,
     "",
     {{"User-Agent", kBrowser.userAgent}, {"Accept-Language", kBrowser.acceptLanguage}},
     "POST",
     "user=reader"},
    {"ALocalFileIsNeverRead", "file:///etc/hostname", Sending(), {}, false, 0, 0},
    {"FtpIsNeverAsked", "ftp://127.0.0.1/x.pdf", Sending(), {}, false, 0, 0},
    {"AnAddressWithoutAHostIsNotSent", "http:///x.pdf", Sending(), {}, false, 0, 0},
    {"NoAddressAtAll", "not an address", Sending(), {}, false, 0, 0},
    {"AnAllowedRedirectionIsFollowed", "@/hop", Sending(), {}, true, 2, 200},
    {"ARedirectionToALocalFileEndsTheReply",
     "@/to-file",
     Sending(),
     {},
     true,
     1,
     302,
     "file:///etc/hostname"},
    {"ARedirectionToFtpEndsTheReply", "@/to-ftp", Sending(), {}, true, 1, 302, "ftp://127.0.0.1/x.pdf"},
    {"AManualRedirectionIsLeftToTheCaller", "@/hop", Sending(fetch::Redirects::Manual), {}, true, 1, 302},
};

class FetchEntry : public ::testing::TestWithParam<FetchRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listen());
        server.Route("/page", [](const HttpRequest&) { return HttpResponse::Text("<html>ok</html>"); });
        server.Route("/form", [](const HttpRequest&) { return HttpResponse::Text("thanks"); });
        server.Route("/hop", [](const HttpRequest&) { return HttpResponse::Redirect("/page"); });
        server.Route("/to-file",
                     [](const HttpRequest&) { return HttpResponse::Redirect("file:///etc/hostname"); });
        server.Route("/to-ftp",
                     [](const HttpRequest&) { return HttpResponse::Redirect("ftp://127.0.0.1/x.pdf"); });
        // The setter returns the identity it replaces, which TearDown needs.
        before = SetProgramIdentity(kBrowser);
    }
    void TearDown() override { SetProgramIdentity(before); }

    HttpServer server;
    // The reply is a local of the test body, so it is gone before this manager is destroyed.
    QNetworkAccessManager manager;
    ProgramIdentity before;
};

TEST_P(FetchEntry, RequestAndReply) {
    const FetchRow& row = GetParam();
    QNetworkRequest request(QUrl(QString::fromUtf8(row.address).replace(QLatin1Char('@'), server.BaseUrl())));
    for (const auto& [name, value] : row.requestHeaders) request.setRawHeader(name, value);
    // A copy, because the row is const. The callback writes to refused, which is declared before
    // the reply and so outlives it.
    fetch::Sending sending = row.sending;
    QString refused;
    sending.refusedRedirect = [&](const QUrl& target) { refused = target.toString(); };
    std::unique_ptr<QNetworkReply> reply(fetch::Send(&manager, request, sending));
    EXPECT_EQ(reply != nullptr, row.sent);
    if (reply) {
        // Has to be fatal: status and error mean nothing before the reply has finished.
        ASSERT_TRUE(WaitUntil([&] { return reply->isFinished(); }, 10000));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), row.status);
        // Separates two cases that both end with status 302: a redirection left to the caller is
        // no error, a refused one is.
        EXPECT_EQ(reply->error() != QNetworkReply::NoError, *row.refused != '\0')
            << "a refused redirection ends the reply with an error";
    }
    // Anything the server was asked would have come by now.
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(refused, QString::fromUtf8(row.refused));
    // A wrong count ends the test here, since first() below needs at least one entry.
    ASSERT_EQ(server.Requests().size(), row.requests);
    if (row.requests == 0) return;
    const HttpRequest& first = server.Requests().first();
    EXPECT_EQ(first.method, QByteArray(row.method));
    EXPECT_EQ(first.body, row.body);
    // An empty list means that the row does not check the headers, not that none may arrive.
    if (!row.seen.isEmpty()) {
        EXPECT_EQ(Watched(first), row.seen);
    }
    // Every request of the program's own carries its identity, hops included.
    for (const HttpRequest& sent : server.Requests())
        EXPECT_FALSE(sent.Header("User-Agent").isEmpty()) << sent.path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, FetchEntry, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FetchEntryWithoutANetwork, NothingIsSentWithoutAManager) {
    // No manager gives the same null as a refused address, so callers need one check for "nothing
    // was sent".
    EXPECT_EQ(fetch::Send(nullptr, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1/x")))), nullptr);
}

}  // namespace
