// The page fetcher against the local test server: the request as the server
// sees it, the body as the caller gets it, and the time limit.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimer>
#include <memory>
#include <optional>

#include "httpserver.h"
#include "platform/programidentity.h"
#include "search/pagefetcher.h"
#include "support/testhome.h"

namespace {

// What one fetch gave. Text is empty both when nothing came back and when the fetch failed, so
// tests look at finished first. elapsedMs runs from just before the call until the callback.
struct FetchResult {
    bool finished = false;
    QString text;
    qint64 elapsedMs = 0;
};

// Runs one fetch to its end, so that tests can be written as if it were synchronous. It passes no
// context object, and the callback writes into this function's own locals.
FetchResult Fetch(QNetworkAccessManager* manager, const QString& address, const QString& charset = "utf-8",
                  const QString& referer = QString(), int limitMs = 10000) {
    FetchResult result;
    QElapsedTimer clock;
    clock.start();
    FetchPageText(
        manager, address, charset, referer, nullptr,
        [&](const QString& text) {
            result.finished = true;
            result.text = text;
            result.elapsedMs = clock.elapsed();
        },
        limitMs);
    // The wait must outlast the fetch's own limit, since the callback refers to locals that are
    // gone after the return. With a limit of 600 ms it goes on for up to 10600 ms, but stops as
    // soon as the callback has run.
    WaitUntil([&] { return result.finished; }, limitMs + 10000);
    return result;
}

// Gives each test a server and a manager of its own, so routes and recorded requests do not carry
// over. If the server can't listen, the assertion in SetUp keeps the test body from running.
class PageFetcherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Listen()); }
    QString Url(const QString& path) const { return server.Url(path); }

    // Declared before the manager, so it is destroyed after it: the manager's connections go while
    // the server still exists.
    HttpServer server;
    QNetworkAccessManager manager;
};

// The headers the fetch sends, as they arrived, with whatever the stack adds
// (Host, Accept-Encoding, ...) left out.
QList<QPair<QByteArray, QByteArray>> ReceivedHeaders(const HttpRequest& request) {
    static const QList<QByteArray> kNames = {"Referer",       "Accept",     "Content-Type",    "Pragma",
                                             "Cache-Control", "User-Agent", "Accept-Language", "Connection"};
    // The outer loop goes over the request, so the result keeps the order of arrival; the order of
    // kNames has no effect. A header sent twice is listed twice and makes the comparison fail.
    QList<QPair<QByteArray, QByteArray>> received;
    for (const auto& header : request.headers) {
        for (const QByteArray& name : kNames)
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) received.append(header);
    }
    return received;
}

TEST_F(PageFetcherTest, SendsItsHeadersInOrderWithTheBrowsersIdentity) {
    server.Route("/page", [](const HttpRequest&) { return HttpResponse::Text("<html>ok</html>"); });
    // The query holds a plus sign and an ampersand, which must arrive in the Referer unchanged,
    // neither decoded nor encoded again.
    const QString referer = QStringLiteral("https://publisher.example/action/doSearch?AllField=a+b&page=2");
    const QList<QPair<QByteArray, QByteArray>> common = {
        {"Referer", referer.toUtf8()},
        {"Accept", "*/*"},
        {"Content-Type", "text/xml;charset=utf-8"},
        {"Pragma", "no-cache"},
        {"Cache-Control", "no-cache"},
    };
    const QByteArray browser =
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0";
    const struct {
        const char* name;
        ProgramIdentity identity;
        QList<QPair<QByteArray, QByteArray>> identityHeaders;
    } cases[] = {
        // Once the browser exists: its User-Agent and Accept-Language.
        {"Browser",
         {browser, "zh-CN,zh;q=0.9,en;q=0.8"},
         {{"User-Agent", browser}, {"Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8"}}},
        // Before: the program's own User-Agent of old, and the stack's language.
        {"BeforeTheBrowser", {kFallbackUserAgent, ""}, {{"User-Agent", kFallbackUserAgent}}},
    };
    for (const auto& c : cases) {
        // Both rows use the same server, and the check below expects exactly one recorded request.
        server.ClearRequests();
        const ProgramIdentity before = SetProgramIdentity(c.identity);
        const FetchResult result = Fetch(&manager, Url("/page"), "utf-8", referer);
        // The identity is shared by the whole program. It is put back before the first assertion,
        // because a failing ASSERT leaves the function and would pass this row's identity on to
        // later tests.
        SetProgramIdentity(before);
        ASSERT_TRUE(result.finished) << c.name;
        EXPECT_EQ(result.text, "<html>ok</html>");
        ASSERT_EQ(server.Requests().size(), 1);
        const HttpRequest& request = server.Requests().first();
        EXPECT_EQ(request.method, "GET");
        QList<QPair<QByteArray, QByteArray>> received = ReceivedHeaders(request);
        if (c.identity.acceptLanguage.isEmpty()) {
            // The network stack adds one of its own at the end.
            ASSERT_FALSE(received.isEmpty());
            // Only a language header in last place is dropped. One sent earlier, among the fetch's
            // own headers, stays in the list and fails the comparison.
            if (received.last().first.compare("Accept-Language", Qt::CaseInsensitive) == 0)
                received.removeLast();
        }
        // Connection comes after the identity headers, so the expected list is put together in
        // three parts around the ones that differ per row.
        const auto expected = common + c.identityHeaders + HeaderList{{"Connection", "Close"}};
        EXPECT_EQ(received, expected) << c.name;
    }
}

// FetchPage hands over a PageAnswer with the status and a verdict beside the text. An error status
// is not a refusal in itself: the 404 row expects None and still gets its page.
TEST_F(PageFetcherTest, RefusalsAreToldBesidesTheText) {
    server.Route("/check", [](const HttpRequest&) {
        return HttpResponse::Status(
            403, "Forbidden",
            "<html><head><title>Just a moment...</title></head><script>x()</script></html>");
    });
    server.Route("/busy", [](const HttpRequest&) {
        HttpResponse response = HttpResponse::Status(429, "Too Many Requests", "x");
        // The header counts in seconds and the verdict in milliseconds, so 3 becomes 3000.
        response.Header("Retry-After", "3");
        return response;
    });
    server.Route("/gone",
                 [](const HttpRequest&) { return HttpResponse::Status(404, "Not Found", "<p>gone</p>"); });
    const struct {
        const char* path;
        int status;
        SiteRefusal refusal;
        std::optional<qint64> retryAfterMs;
        bool hasText;
    } cases[] = {
        {"/check", 403, SiteRefusal::Challenge, std::nullopt, true},
        // A one-byte body gives no text, but the refusal is still told.
        {"/busy", 429, SiteRefusal::RateLimited, 3000, false},
        {"/gone", 404, SiteRefusal::None, std::nullopt, true},
    };
    for (const auto& c : cases) {
        std::optional<PageAnswer> answer;
        // The callback fills a local of this loop pass, so the pass waits for the answer before it
        // looks at it. An optional tells "no answer yet" from an answer whose text is empty.
        FetchPage(&manager, Url(c.path), "utf-8", "", nullptr, [&](const PageAnswer& a) { answer = a; });
        ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }, 10000)) << c.path;
        EXPECT_EQ(answer->httpStatus, c.status) << c.path;
        EXPECT_EQ(answer->verdict.refusal, c.refusal) << c.path;
        EXPECT_EQ(answer->verdict.retryAfterMs, c.retryAfterMs) << c.path;
        EXPECT_EQ(!answer->text.isEmpty(), c.hasText) << c.path;
    }
}

// The charset the caller names for decoding is also sent to the server, spelt as given. The body
// is two bytes long because a single byte would count as no text.
TEST_F(PageFetcherTest, CharsetArgumentGoesIntoTheContentTypeHeader) {
    server.Route("/page", [](const HttpRequest&) { return HttpResponse::Text("xx"); });
    Fetch(&manager, Url("/page"), "GBK", "");
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests().first().Header("Content-Type"), "text/xml;charset=GBK");
    EXPECT_EQ(server.Requests().first().Header("Referer"), "");
}

TEST_F(PageFetcherTest, ServerThatNeverAnswersGivesEmptyTextAfterTheLimitWhileEventsRun) {
    server.Route("/silent", [](const HttpRequest&) {
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // At one tick every 20 ms, a wait of 600 ms has room for about 30. The check below asks for
    // 10, which leaves a slow machine some room but still fails if the wait blocks the event loop.
    ticker.start(20);
    const FetchResult result = Fetch(&manager, Url("/silent"), "utf-8", "", 600);
    ticker.stop();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.text, "");
    // The lower bound shows that the fetch really waited for its limit and did not fail at once;
    // the 50 ms below 600 allow for timer rounding.
    EXPECT_GE(result.elapsedMs, 550);
    EXPECT_LT(result.elapsedMs, 5000);
    // The wait did not hold the event loop: the ticker ran all along.
    EXPECT_GE(ticks, 10);
}

// The limit covers the body as well as the wait for the first byte. Here 1000 of 100000 bytes
// arrive before the server goes quiet, and that part is thrown away instead of being passed on as
// a page.
TEST_F(PageFetcherTest, StalledBodyGivesEmptyTextAfterTheLimit) {
    server.Route("/stall", [](const HttpRequest&) {
        HttpResponse response = HttpResponse::Text(QByteArray(100000, 'a'));
        response.idleAfterBodyBytes = 1000;
        return response;
    });
    const FetchResult result = Fetch(&manager, Url("/stall"), "utf-8", "", 500);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.text, "");
}

// One row of the body table. The response is made by a function, so it is built when the request
// comes in and a row can set the server's special behaviours in a few statements.
struct BodyCase {
    const char* name;
    std::function<HttpResponse()> respond;
    QString charset;
    std::optional<QString> expected;  // nullopt: only "not a crash", any text
};

// GBK is not one of the encodings built into QStringConverter, so the Qt in use must offer it by
// name. encode() returns a lazy object tied to the encoder; the QByteArray return type turns it
// into bytes while the encoder still exists.
QByteArray Gbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// Each Chinese character and the wide colon take three bytes in UTF-8 and two in GBK, so decoding
// with the wrong charset can't give this text by chance.
const QString kChinese = QStringLiteral("<title>中文标题：量子计算</title>");

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one from PageFetcherTest.
class PageFetcherBodies : public PageFetcherTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(PageFetcherBodies, BodyBecomesText) {
    const BodyCase& c = GetParam();
    server.Route("/body", [&](const HttpRequest&) { return c.respond(); });
    // Set up for every row, though only the redirect row is sent there.
    server.Route("/moved", [](const HttpRequest&) { return HttpResponse::Text("after the move"); });
    const FetchResult result = Fetch(&manager, Url("/body"), c.charset);
    ASSERT_TRUE(result.finished);
    // For a row without an expected text, it is enough that the callback came.
    if (c.expected) {
        EXPECT_EQ(result.text, *c.expected);
    }
}

// The rows fall into three groups. Pages with an error status still give their text, while a body
// of fewer than two bytes gives none. The caller's charset decides the decoding even against the
// response's own header, a byte order mark is dropped, and an unknown charset gives empty text. A
// transfer that breaks off gives empty text, while chunks and redirects make no difference to the
// caller.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageFetcherBodies,
    ::testing::Values(
        BodyCase{"NotFoundPageIsText",
                 [] { return HttpResponse::Status(404, "Not Found", "<html>no such page</html>"); }, "utf-8",
                 QStringLiteral("<html>no such page</html>")},
        BodyCase{"ServerErrorPageIsText",
                 [] { return HttpResponse::Status(500, "Internal Server Error", "<p>oops</p>"); }, "utf-8",
                 QStringLiteral("<p>oops</p>")},
        BodyCase{"OneByteBodyIsEmpty", [] { return HttpResponse::Text("x"); }, "utf-8", QString()},
        BodyCase{"EmptyBodyIsEmpty", [] { return HttpResponse::Text(""); }, "utf-8", QString()},
        BodyCase{"TwoByteBodyIsText", [] { return HttpResponse::Text("ab"); }, "utf-8", QStringLiteral("ab")},
        BodyCase{"Utf8Body", [] { return HttpResponse::Text(kChinese.toUtf8()); }, "utf-8", kChinese},
        BodyCase{"GbkBodyWithGbkCharset", [] { return HttpResponse::Text(Gbk(kChinese)); }, "GBK", kChinese},
        BodyCase{"CallersCharsetWinsOverTheResponses",
                 [] { return HttpResponse::Text(kChinese.toUtf8(), "text/html; charset=GBK"); }, "utf-8",
                 kChinese},
        BodyCase{"Utf8ByteOrderMarkDropped", [] { return HttpResponse::Text("\xEF\xBB\xBF<html>"); }, "utf-8",
                 QStringLiteral("<html>")},
        BodyCase{"InvalidUtf8BecomesReplacementCharacters",
                 [] {
                     // The literal is split because a hex escape takes in every hex digit that
                     // follows: written as one, \xFEb would be read as a single escape. Each of
                     // the two invalid bytes becomes its own replacement character.
                     return HttpResponse::Text(
                         "a\xFF\xFE"
                         "b");
                 },
                 "utf-8", QStringLiteral("a\uFFFD\uFFFDb")},
        BodyCase{"UnknownCharsetGivesEmptyText", [] { return HttpResponse::Text("<html>"); },
                 "no-such-charset", QString()},
        BodyCase{"BodyCutShortIsEmpty",
                 [] {
                     HttpResponse r = HttpResponse::Text(QByteArray(5000, 'a'));
                     // The connection ends after 100 of the 5000 bytes. As with a stalled body,
                     // the caller gets nothing, so it can't take half a page for a whole one.
                     r.cutAfterBodyBytes = 100;
                     return r;
                 },
                 "utf-8", QString()},
        BodyCase{"ResetBeforeHeadersIsEmpty",
                 [] {
                     HttpResponse r;
                     // No status line arrives at all; the failure still comes through the
                     // callback, as empty text.
                     r.resetBeforeHeaders = true;
                     return r;
                 },
                 "utf-8", QString()},
        BodyCase{"ChunkedBody",
                 [] {
                     HttpResponse r = HttpResponse::Text(QByteArray(70000, 'c'));
                     r.chunked = true;
                     return r;
                 },
                 "utf-8", QString(70000, QLatin1Char('c'))},
        BodyCase{"RedirectIsFollowed", [] { return HttpResponse::Redirect("/moved"); }, "utf-8",
                 QStringLiteral("after the move")},
        BodyCase{"BinaryBodyDoesNotCrash",
                 [] {
                     QByteArray bytes;
                     for (int i = 0; i < 300000; ++i) bytes.append(char((i * 7919) & 0xFF));
                     return HttpResponse::Text(bytes, "application/octet-stream");
                 },
                 "utf-8", std::nullopt}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST_F(PageFetcherTest, TwentyMegabytePageComesWhole) {
    // A size below the ceiling that the endless body runs into. The route refers to this array
    // instead of copying it into the lambda, so it has to outlive the fetch.
    const QByteArray page = "<html>" + QByteArray(20 * 1024 * 1024, 'p') + "</html>";
    server.Route("/big", [&](const HttpRequest&) { return HttpResponse::Text(page); });
    const FetchResult result = Fetch(&manager, Url("/big"), "utf-8", "", 60000);
    ASSERT_TRUE(result.finished);
    // The page is plain ASCII, so each byte becomes one QString character: 6 + 20971520 + 7 =
    // 20971533 on both sides.
    EXPECT_EQ(result.text.size(), page.size());
    EXPECT_TRUE(result.text.endsWith(QLatin1String("p</html>")));
}

TEST_F(PageFetcherTest, EndlessBodyIsGivenUpAtTheSizeCeiling) {
    server.Route("/endless", [](const HttpRequest&) {
        HttpResponse r = HttpResponse::Text("");
        r.endlessBody = true;
        return r;
    });
    const FetchResult result = Fetch(&manager, Url("/endless"), "utf-8", "", 60000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.text, "");
    // The time limit is 60 seconds. Ending before 50 shows that the size stopped the fetch, not
    // the clock, and what had been received by then is dropped.
    EXPECT_LT(result.elapsedMs, 50000);
}

TEST_F(PageFetcherTest, AddressesOtherThanWebPagesAreNotRead) {
    // The file exists and holds markup, so an empty result below means that the address was
    // refused, not that there was nothing to read.
    const QString secret = testhome::MakeFolder("private") + "/secret.html";
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<iframe id=\"pdfDocument\" src=\"http://x/y.pdf\">");
    file.close();
    for (const QString& address :
         {QUrl::fromLocalFile(secret).toString(), QStringLiteral("data:text/html,<b>hello</b>"),
          QStringLiteral("javascript:alert(1)"), QStringLiteral("qrc:/icons/quillmere.png"), QString(),
          QStringLiteral("not an address"), QStringLiteral("http://")}) {
        // A refused address must still call back, or a caller waiting for the answer would hang.
        // The list also covers an empty address, a text that is no address and a scheme without a
        // host.
        const FetchResult result = Fetch(&manager, address);
        EXPECT_TRUE(result.finished) << address.toStdString();
        EXPECT_EQ(result.text, "") << address.toStdString();
    }
}

TEST_F(PageFetcherTest, AddressWithSpacesAndQuotesIsFetchedEncoded) {
    // A raw space would break up the HTTP request line, so the address has to travel
    // percent-encoded; the route is registered under the plain path.
    server.Route("/a b/\"q\"", [](const HttpRequest&) { return HttpResponse::Text("spaced"); });
    const FetchResult result = Fetch(&manager, Url("/a b/\"q\""));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.text, "spaced");
}

TEST_F(PageFetcherTest, NothingIsCalledBackWhenTheContextGoesFirst) {
    server.Route("/slow", [](const HttpRequest&) {
        HttpResponse r = HttpResponse::Text("late");
        r.delayMs = 300;
        return r;
    });
    bool called = false;
    auto context = std::make_unique<QObject>();
    FetchPageText(&manager, Url("/slow"), "utf-8", "", context.get(), [&](const QString&) { called = true; });
    // Wait until the request has reached the server, so that the context is destroyed in the
    // middle of a running fetch and not before it began.
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    context.reset();
    // The condition is never true, so this just runs events for 600 ms, twice the server's delay.
    // A late answer would have had time to arrive and set called.
    WaitUntil([] { return false; }, 600);
    EXPECT_FALSE(called);
}

TEST_F(PageFetcherTest, CancelEndsWithEmptyTextOnce) {
    server.Route("/slow", [](const HttpRequest&) {
        HttpResponse r = HttpResponse::Text("late");
        r.delayMs = 300;
        return r;
    });
    int calls = 0;
    // Starts with a value no fetch gives here, so an empty text at the end proves that the
    // callback set it.
    QString text = "unset";
    // A QPointer turns null when its object is destroyed, which lets the test see whether the
    // fetch is gone without owning it.
    QPointer<PageFetch> fetch =
        FetchPageText(&manager, Url("/slow"), "utf-8", "", nullptr, [&](const QString& t) {
            ++calls;
            text = t;
        });
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    fetch->Cancel();
    // The second call must do nothing. It goes through the same pointer, so the first Cancel must
    // not delete the fetch on the spot.
    fetch->Cancel();
    WaitUntil([] { return false; }, 600);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(text, "");
    // The fetch deletes itself once it has ended; the caller does not free it. Events have to run
    // for that, which the wait above takes care of.
    EXPECT_TRUE(fetch.isNull());
}

TEST(PageFetcherStart, FailureIsReportedAfterStartReturns) {
    QNetworkAccessManager manager;
    bool called = false;
    FetchPageText(&manager, "file:///etc/passwd", "utf-8", "", nullptr,
                  [&](const QString&) { called = true; });
    // Even an address refused at once is reported later, from the event loop. A caller can
    // therefore store the returned fetch and finish its own setup before the callback runs.
    EXPECT_FALSE(called);
    EXPECT_TRUE(WaitUntil([&] { return called; }));
}

// One text in, one text out; shared by the site root and line break tables.
struct TextCase {
    const char* name;
    QString input;
    QString expected;
};

// SiteRootOf cuts the address before the first slash after the scheme's "://". Without a scheme,
// only a slash from the fourth character on counts. The rest is kept as it is, capitals and port
// included, and nothing is checked for being a real host.
class SiteRootOfCases : public ::testing::TestWithParam<TextCase> {};
TEST_P(SiteRootOfCases, Root) {
    EXPECT_EQ(SiteRootOf(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SiteRootOfCases,
    ::testing::Values(TextCase{"SchemeHostAndPath", "https://onlinelibrary.wiley.com/doi/pdf/10.1002/x.1",
                               "https://onlinelibrary.wiley.com"},
                      TextCase{"HostWithoutSlashUnchanged", "https://onlinelibrary.wiley.com",
                               "https://onlinelibrary.wiley.com"},
                      TextCase{"PortKept", "http://127.0.0.1:8080/a/b", "http://127.0.0.1:8080"},
                      TextCase{"RootSlashOnly", "http://host/", "http://host"},
                      TextCase{"CapitalScheme", "HTTPS://X.ORG/y", "HTTPS://X.ORG"},
                      TextCase{"QueryBeforeFirstSlash", "https://host?a=/b", "https://host?a="},
                      TextCase{"EmptyHost", "https:///path", "https://"},
                      TextCase{"NoSchemeSlashLater", "www.site.com/a/b", "www.site.com"},
                      TextCase{"NoSchemeSlashFourthCharacter", "abc/d", "abc"},
                      TextCase{"NoSchemeSlashThirdCharacter", "ab/c", "ab/c"},
                      TextCase{"NoSchemeLeadingSlash", "/abc/d", "/abc/d"},
                      TextCase{"NoSchemeNoSlash", "localhost", "localhost"}, TextCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Carriage returns, line feeds and NUL characters are taken out and nothing is put in their place,
// so words on two lines run together. Tabs and spaces stay, even at the ends.
class StripLineBreaksCases : public ::testing::TestWithParam<TextCase> {};
TEST_P(StripLineBreaksCases, Stripped) {
    EXPECT_EQ(StripLineBreaks(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, StripLineBreaksCases,
    ::testing::Values(TextCase{"TitleOnTwoLinesJoined", "Quantum\r\nComputing", "QuantumComputing"},
                      TextCase{"EachKindAlone", QStringLiteral("a\rb\nc") + QChar(0) + "d", "abcd"},
                      TextCase{"OtherWhitespaceKept", " a\tb  ", " a\tb  "},
                      TextCase{"ChineseKept", QStringLiteral("量子\n计算"), QStringLiteral("量子计算")},
                      TextCase{"OnlyBreaks", "\r\n\r\n", ""}, TextCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The input is a QByteArray and not a C string, because some rows contain NUL bytes.
struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QString charset;
    QString expected;
};
class BytesToTextCases : public ::testing::TestWithParam<DecodeCase> {};
TEST_P(BytesToTextCases, Decoded) {
    EXPECT_EQ(BytesToText(GetParam().bytes, GetParam().charset), GetParam().expected);
}
// The rows with NUL bytes give their length, 4 or 3, since QByteArray would otherwise stop at the
// first NUL. The two Chinese characters have the same bytes in GB2312, GBK and GB18030, so one
// encoder serves all three names. An unknown or empty charset name gives an empty string, with no
// fallback to UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, BytesToTextCases,
    ::testing::Values(
        DecodeCase{"Utf8", QStringLiteral("文章").toUtf8(), "utf-8", QStringLiteral("文章")},
        DecodeCase{"Utf8CapitalName", QStringLiteral("文章").toUtf8(), "UTF-8", QStringLiteral("文章")},
        DecodeCase{"Gbk", Gbk(QStringLiteral("文章")), "GBK", QStringLiteral("文章")},
        DecodeCase{"Gb2312", Gbk(QStringLiteral("文章")), "gb2312", QStringLiteral("文章")},
        DecodeCase{"Gb18030", Gbk(QStringLiteral("文章")), "GB18030", QStringLiteral("文章")},
        DecodeCase{"Latin1", QByteArray("caf\xE9"), "iso-8859-1", QStringLiteral("café")},
        DecodeCase{"Utf16Le", QByteArray("a\0b\0", 4), "UTF-16LE", QStringLiteral("ab")},
        DecodeCase{"UnknownName", QByteArray("abc"), "x-no-such", QString()},
        DecodeCase{"EmptyName", QByteArray("abc"), "", QString()},
        DecodeCase{"NulBytesKept", QByteArray("a\0b", 3), "utf-8", QString::fromLatin1("a\0b", 3)}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

}  // namespace
