// The scriptable test server itself: later suites lean on its switches.
#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "httpserver.h"
#include "support/testhome.h"

namespace {

// Holds plain copies, so a test can look at the outcome after the reply and its manager are gone.
// A status of 0 means no HTTP status arrived.
struct Fetched {
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
};

// Each call makes its own manager, so no connection is carried from one fetch to the next. Body,
// error and status must be copied out before the return, because the reply belongs to the manager
// and goes with it.
Fetched Get(const QString& url) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("X-First", "1");
    request.setRawHeader("X-Second", "2");
    QNetworkReply* reply = manager.get(request);
    WaitUntil([&] { return reply->isFinished(); }, 10000);
    Fetched fetched{reply->readAll(), reply->error(),
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()};
    reply->deleteLater();
    return fetched;
}

TEST(TestHttpServer, AnswersRoutesAndRecordsHeadersInOrder) {
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route(QStringLiteral("/a"), [](const HttpRequest&) { return HttpResponse::Text("hello"); });
    // The request below asks for /files/x.pdf?q=1 and gets /files/x.pdf back: this route answers
    // for paths under it, and the path it is handed leaves out the query.
    server.Route(QStringLiteral("/files/"),
                 [](const HttpRequest& r) { return HttpResponse::Text(r.path.toUtf8()); });
    EXPECT_EQ(Get(server.Url(QStringLiteral("/a"))).body, QByteArray("hello"));
    EXPECT_EQ(Get(server.Url(QStringLiteral("/files/x.pdf?q=1"))).body, QByteArray("/files/x.pdf"));
    EXPECT_EQ(Get(server.Url(QStringLiteral("/missing"))).status, 404);
    const HttpRequest& first = server.Requests().first();
    // An absent header gives an index equal to the list's size. The last check rules that out for
    // X-Second, and the one before it then covers X-First too.
    const int one = int(std::find_if(first.headers.begin(), first.headers.end(),
                                     [](auto& h) { return h.first == "X-First"; }) -
                        first.headers.begin());
    const int two = int(std::find_if(first.headers.begin(), first.headers.end(),
                                     [](auto& h) { return h.first == "X-Second"; }) -
                        first.headers.begin());
    EXPECT_LT(one, two);
    EXPECT_LT(two, first.headers.size());
}

TEST(TestHttpServer, MisbehavesOnRequest) {
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route(QStringLiteral("/cut"), [](const HttpRequest&) {
        // The body has 1000 bytes and is cut at 100, so the client must report an error, not a
        // short success.
        HttpResponse r = HttpResponse::Text(QByteArray(1000, 'a'));
        r.cutAfterBodyBytes = 100;
        return r;
    });
    server.Route(QStringLiteral("/reset"), [](const HttpRequest&) {
        HttpResponse r;
        r.resetBeforeHeaders = true;
        return r;
    });
    server.Route(QStringLiteral("/chunked"), [](const HttpRequest&) {
        HttpResponse r = HttpResponse::Text(QByteArray(300000, 'c'));
        r.chunked = true;
        return r;
    });
    EXPECT_NE(Get(server.Url(QStringLiteral("/cut"))).error, QNetworkReply::NoError);
    EXPECT_NE(Get(server.Url(QStringLiteral("/reset"))).error, QNetworkReply::NoError);
    const Fetched chunked = Get(server.Url(QStringLiteral("/chunked")));
    EXPECT_EQ(chunked.error, QNetworkReply::NoError);
    EXPECT_EQ(chunked.body.size(), 300000);
}

}  // namespace
