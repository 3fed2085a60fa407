// The request control against the local test server and the version rule of
// the update file.
#include <gtest/gtest.h>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "app/appinfo.h"
#include "shell/asynchttprequest.h"
#include "app/settingsstore.h"
#include "shell/updatecheck.h"
#include "httpserver.h"
#include "platform/programidentity.h"
#include "platform/programnetwork.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

namespace {

// --- the version rule --------------------------------------------------------

TEST(UpdateVersion, NewerOnlyForThreeNumbersAboveTheOwnVersion) {
    // The parts are compared as numbers from left to right. 1.10.0 is newer because 10 exceeds 9,
    // though as text it would sort before 1.9. Blanks and line ends around the text are dropped,
    // but a sign, an exponent, an empty part or a count other than three makes the whole text
    // count as not newer.
    const ProgramVersion own{1, 9, 1224};
    struct Row {
        const char* text;
        bool newer;
    };
    const Row rows[] = {
        {"1.9.1225", true},
        {"2.0.0", true},
        {" 1.10.0 \r\n", true},
        {"1.9.1224", false},
        {"1.8.9999", false},
        {"1.8.99999", false},  // each number compared on its own, never carried into the next
        {"0.99.99999", false},
        {"", false},
        {"   ", false},
        {"abc", false},
        {"1.2", false},
        {"1.10", false},
        {"1.2.3.4", false},
        {"1.9.x", false},
        {"1.9.", false},
        {"-1.9.1225", false},
        {"1.9.+1225", false},
        {"1.9.1e9", false},
        {"0000000000000002.0.0", true},    // 20 characters: still read
        {"00000000000000002.0.0", false},  // 21 characters: ignored
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsNewerVersion(QLatin1String(row.text), own), row.newer) << '"' << row.text << '"';

    // Versions are told apart exactly, however large: 2.0.1 is newer than 2.0.0.
    EXPECT_TRUE(IsNewerVersion(QStringLiteral("2.0.1"), {2, 0, 0}));
    EXPECT_FALSE(IsNewerVersion(QStringLiteral("2.0.0"), {2, 0, 0}));
    // 999999999999 does not fit in 32 bits, so the parts must be wider than that. At 16 characters
    // the text is still within the length limit.
    EXPECT_TRUE(IsNewerVersion(QStringLiteral("999999999999.0.1"), {999999999999, 0, 0}));
}

TEST(UpdateVersion, UpdateFileAddressJoinsSiteAndProgram) {
    EXPECT_EQ(UpdateFileAddress(QStringLiteral("http://up.test/soft/"), QStringLiteral("quillmere")),
              QStringLiteral("http://up.test/soft/quillmere/newver.txt"));
    // Outer blanks are trimmed and the missing slash is supplied, which gives the same address as
    // above.
    EXPECT_EQ(UpdateFileAddress(QStringLiteral(" http://up.test/soft "), QStringLiteral("quillmere")),
              QStringLiteral("http://up.test/soft/quillmere/newver.txt"));
    // A blank site gives an empty address instead of a relative one. Comparing with QString()
    // accepts a null and an empty string alike.
    EXPECT_EQ(UpdateFileAddress(QStringLiteral("  "), QStringLiteral("quillmere")), QString());
}

// --- the request control -----------------------------------------------------

struct Ended {
    int arrived = 0;
    // One entry for each error signal, so an error with no text still shows up as an empty string
    // in the list.
    QStringList errors;
    int ticks = 0;
};

// Runs one request to its end (or until nothing more can happen).
Ended RunToEnd(AsyncHttpRequest& request, const QString& address, const QString& target = QString()) {
    Ended ended;
    // The handlers are connected before Send_, so that no signal of the run can be missed.
    QObject::connect(&request, &AsyncHttpRequest::OnDateArrived, [&] { ++ended.arrived; });
    QObject::connect(&request, &AsyncHttpRequest::OnDateErr,
                     [&](const QString& text) { ended.errors << text; });
    QObject::connect(&request, &AsyncHttpRequest::OnReadyStateChange, [&] { ++ended.ticks; });
    // The method is given in lower case on purpose: the server is expected to see "GET".
    EXPECT_TRUE(request.Open_(QStringLiteral("get"), address, target));
    EXPECT_EQ(request.ReadyState(), 1);
    request.Send_();
    // DownOK is the one condition that covers all endings, including those that raise neither
    // signal, so waiting for a signal instead could hang until the timeout.
    EXPECT_TRUE(WaitUntil([&] { return request.DownOK(); }, 10000));
    // The handlers refer to the local result and the same request is used for several runs. Left
    // connected, they would write to a dead object during the next run.
    QObject::disconnect(&request, nullptr, nullptr, nullptr);
    return ended;
}

// Each test gets its own server and request, so states and routes do not carry over. The request
// is declared last and is therefore destroyed first, while the server still exists. If listening
// fails in SetUp, the test body is skipped.
class RequestControl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Listen()); }
    HttpServer server;
    AsyncHttpRequest request{ProgramNetwork()};
};

TEST_F(RequestControl, Status200RaisesArrivedAfterWritingTheTargetFile) {
    server.Route(QStringLiteral("/v"), [](const HttpRequest&) {
        return HttpResponse::Text("1.9.1225\n", "text/plain").Header("X-Site", "test");
    });
    const QString target = testhome::Root() + QStringLiteral("/newver.txt");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content has 24 bytes and the new one 9, so writing without truncating would leave a
    // visible tail.
    old.write("an older and longer file");
    old.close();

    const Ended ended = RunToEnd(request, server.Url(QStringLiteral("/v")), target);
    EXPECT_EQ(ended.arrived, 1);
    EXPECT_TRUE(ended.errors.isEmpty());
    // The number of state changes is not fixed, so only a minimum is checked.
    EXPECT_GE(ended.ticks, 1);
    EXPECT_EQ(request.ReadyState(), 4);
    EXPECT_EQ(request.Status(), 200);
    EXPECT_EQ(request.StatusText(), QStringLiteral("OK"));
    EXPECT_EQ(request.ResponseText(), QStringLiteral("1.9.1225\n"));
    // The lookup ignores case, while the full header list below keeps the server's own spelling
    // and ends the line with CR LF.
    EXPECT_EQ(request.GetResponseHeader(QStringLiteral("x-site")), QStringLiteral("test"));
    EXPECT_TRUE(request.GetAllResponseHeaders().contains(QStringLiteral("X-Site: test\r\n")));
    // The timer is found by its object name, so renaming it breaks this line. It must be stopped
    // once the request has ended.
    EXPECT_FALSE(request.findChild<QTimer*>(QStringLiteral("tmrReader"))->isActive());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("1.9.1225\n"));
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests()[0].method, QByteArray("GET"));
    EXPECT_EQ(server.Requests()[0].Header("User-Agent"), CurrentProgramIdentity().userAgent);
}

TEST_F(RequestControl, OtherStatusesRaiseTheErrorWithTheirTableText) {
    struct Row {
        int status;
        const char* text;
    };
    // The error text is chosen by the status number, and the server's own "Whatever" is not used.
    // 418 has no text, yet the error is still raised. 201 counts as an error too, although HTTP
    // classes it as a success.
    const Row rows[] = {{404, "没有发现文件?查询或URl"},
                        {503, "服务器过载或暂停维修"},
                        {418, ""},
                        {201, "提示知道新文件的URL"}};
    for (const Row& row : rows) {
        // Routing the same path again replaces the answer of the previous pass.
        server.Route(QStringLiteral("/s"), [&](const HttpRequest&) {
            return HttpResponse::Status(row.status, "Whatever", "body");
        });
        const QString target = testhome::Root() + QStringLiteral("/not-written");
        const Ended ended = RunToEnd(request, server.Url(QStringLiteral("/s")), target);
        EXPECT_EQ(ended.arrived, 0) << row.status;
        EXPECT_EQ(ended.errors, QStringList{QString::fromUtf8(row.text)}) << row.status;
        EXPECT_EQ(request.Status(), row.status);
        // The body of an error answer is not saved, even though a target was given.
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST_F(RequestControl, NoAnswerCountsAsStatusZeroAndAStatusAbove600EndsSilently) {
    server.Route(QStringLiteral("/reset"), [](const HttpRequest&) {
        HttpResponse r;
        r.resetBeforeHeaders = true;
        return r;
    });
    server.Route(QStringLiteral("/cut"), [](const HttpRequest&) {
        // The connection is reset after 10 of the 1000 body bytes. The status must still end as 0
        // with one empty error, so a partial body is not passed off as a result.
        HttpResponse r = HttpResponse::Text(QByteArray(1000, 'a'));
        r.cutAfterBodyBytes = 10;
        r.resetOnCut = true;
        return r;
    });
    server.Route(QStringLiteral("/odd"), [](const HttpRequest&) { return HttpResponse::Status(777, "Odd"); });
    for (const char* path : {"/reset", "/cut"}) {
        const Ended ended = RunToEnd(request, server.Url(QLatin1String(path)));
        EXPECT_EQ(ended.arrived, 0) << path;
        EXPECT_EQ(ended.errors, QStringList{QString()}) << path;
        EXPECT_EQ(request.Status(), 0) << path;
    }
    const Ended odd = RunToEnd(request, server.Url(QStringLiteral("/odd")));
    EXPECT_EQ(odd.arrived, 0);
    // Status 777 raises neither signal. Code that waits for the end of a request has to look at
    // DownOK as well.
    EXPECT_TRUE(odd.errors.isEmpty());
    EXPECT_EQ(request.Status(), 777);
}

TEST_F(RequestControl, RedirectsAreFollowedOnlyToWebAddresses) {
    server.Route(QStringLiteral("/to-web"), [&](const HttpRequest&) {
        // The address is built when the request comes in, from the server that is already
        // listening.
        return HttpResponse::Redirect(server.Url(QStringLiteral("/v")).toLatin1());
    });
    server.Route(QStringLiteral("/to-file"),
                 [](const HttpRequest&) { return HttpResponse::Redirect("file:///etc/passwd"); });
    server.Route(QStringLiteral("/v"),
                 [](const HttpRequest&) { return HttpResponse::Text("2.0.0", "text/plain"); });
    Ended ended = RunToEnd(request, server.Url(QStringLiteral("/to-web")));
    EXPECT_EQ(ended.arrived, 1);
    EXPECT_EQ(request.ResponseText(), QStringLiteral("2.0.0"));
    ended = RunToEnd(request, server.Url(QStringLiteral("/to-file")));
    EXPECT_EQ(ended.arrived, 0);
    // A refused redirect looks to the caller just like no answer: one error with empty text.
    EXPECT_EQ(ended.errors, QStringList{QString()});
}

TEST_F(RequestControl, ResponseTextFollowsTheDeclaredCharset) {
    server.Route(QStringLiteral("/gbk"), [](const HttpRequest&) {
        return HttpResponse::Text(QByteArray("\xd3\xd0\xd0\xc2", 4), "text/plain; charset=GBK");
    });
    server.Route(QStringLiteral("/bom"), [](const HttpRequest&) {
        // The literal is split because the digit 2 would otherwise be read as part of the \xfe
        // escape. The length of 6 is given because the text holds zero bytes, at which a plain C
        // string would end. No charset is declared, so the byte order mark alone must select
        // UTF-16.
        return HttpResponse::Text(QByteArray("\xff\xfe"
                                             "2\0.\0",
                                             6),
                                  "text/plain");
    });
    RunToEnd(request, server.Url(QStringLiteral("/gbk")));
    EXPECT_EQ(request.ResponseText(), QStringLiteral("有新"));
    RunToEnd(request, server.Url(QStringLiteral("/bom")));
    EXPECT_EQ(request.ResponseText(), QStringLiteral("2."));
}

TEST_F(RequestControl, OnlyWebAddressesOpenAndAbortEndsWithoutASignal) {
    // Other schemes, text that is no address and an address without a host are turned down by
    // Open_ itself, before anything is sent, and the state stays at 0.
    for (const char* address : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not an address", "http://"})
        EXPECT_FALSE(request.Open_(QStringLiteral("GET"), QLatin1String(address))) << address;
    EXPECT_EQ(request.ReadyState(), 0);

    server.Route(QStringLiteral("/never"), [](const HttpRequest&) {
        HttpResponse r;
        r.neverAnswer = true;
        return r;
    });
    QSignalSpy arrived(&request, &AsyncHttpRequest::OnDateArrived);
    QSignalSpy failed(&request, &AsyncHttpRequest::OnDateErr);
    // The earlier refusals do not spoil the object: the same request can still open a valid
    // address.
    ASSERT_TRUE(request.Open_(QStringLiteral("GET"), server.Url(QStringLiteral("/never"))));
    request.Send_();
    // Waiting until the server has seen the request makes sure that the abort hits one in progress
    // and not one still unsent.
    ASSERT_TRUE(WaitUntil([&] { return !server.Requests().isEmpty(); }));
    request.Abort_();
    EXPECT_EQ(request.ReadyState(), 0);
    EXPECT_FALSE(request.findChild<QTimer*>(QStringLiteral("tmrReader"))->isActive());
    // The event loop runs for a moment here, so a signal that was already queued or raised late
    // would still be counted.
    QTest::qWait(50);
    EXPECT_EQ(arrived.count() + failed.count(), 0);
    // An aborted request does not count as ended, so waiting for DownOK after Abort_ would run
    // into the timeout.
    EXPECT_FALSE(request.DownOK());
}

}  // namespace
