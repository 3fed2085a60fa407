// The cover's update check against the local test server: the notice, the
// product page, the message, and no request without an update site.
#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "shell/asynchttprequest.h"
#include "shell/gui/coverwindow.h"
#include "app/settingsstore.h"
#include "httpserver.h"
#include "support/openedurls.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/testhome.h"

namespace {

// --- the cover's update check ----------------------------------------------

class CoverUpdateCheck : public ::testing::Test {
protected:
    // Runs before a test makes its cover, so the product page address already points at the local
    // server when the cover starts.
    void SetUp() override {
        ASSERT_TRUE(server.Listen());
        Store().Write(SettingKeys::ProductPage, server.Url(QStringLiteral("/product")));
    }
    // The handler keeps its own copy of the text, because it answers requests after this call has
    // returned.
    void ServeUpdateFile(const QByteArray& text) {
        server.Route(QStringLiteral("/update/quillmere/newver.txt"),
                     [text](const HttpRequest&) { return HttpResponse::Text(text, "text/plain"); });
    }
    // Waits up to two seconds for Command1 to become enabled. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    CoverWindow* StartCover() {
        auto* cover = new CoverWindow;
        cover->Start();
        EXPECT_TRUE(WaitUntil([&] { return FindControl<QPushButton>(cover, "Command1")->isEnabled(); }, 2000));
        return cover;
    }
    AsyncHttpRequest* Request(CoverWindow* cover) {
        return cover->findChild<AsyncHttpRequest*>(QStringLiteral("uXMLHTTP2"));
    }
    HttpServer server;
    OpenedUrls opened;
};

TEST_F(CoverUpdateCheck, NewerVersionIsAnnouncedAndOpensTheProductPage) {
    // The blanks and the line end around the number must be gone from the label's text below.
    ServeUpdateFile(" 1.9.1225 \r\n");
    Store().Write(SettingKeys::UpdateSite, server.Url(QStringLiteral("/update/")));
    CoverWindow* cover = StartCover();
    ASSERT_TRUE(WaitUntil([&] { return FindControl<QLabel>(cover, "Label3")->isVisible(); }));
    EXPECT_EQ(FindControl<QLabel>(cover, "Label3")->text(), QStringLiteral("有最新版本：V1.9.1225可以下载升级。"));
    // One address is already open before any click: the product page opens by itself when the
    // notice appears.
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl(server.Url(QStringLiteral("/product"))));
    EXPECT_TRUE(Prompts().messages.empty());

    // The click opens a second address, while the server's count stays at one: the update file is
    // not fetched again.
    QTest::mouseClick(FindControl<QLabel>(cover, "Label3"), Qt::LeftButton);
    EXPECT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST_F(CoverUpdateCheck, SameOrOlderVersionShowsNothing) {
    ServeUpdateFile("1.9.1224");
    // This site has no slash at its end, unlike the one in the test above, yet the same served
    // file must be reached.
    Store().Write(SettingKeys::UpdateSite, server.Url(QStringLiteral("/update")));
    CoverWindow* cover = StartCover();
    AsyncHttpRequest* request = Request(cover);
    // Without this wait the checks below would pass simply because the answer had not come yet.
    ASSERT_TRUE(WaitUntil([&] { return request->DownOK(); }));
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_FALSE(FindControl<QLabel>(cover, "Label3")->isVisible());
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST_F(CoverUpdateCheck, MissingUpdateFileAsksToKeepTheNetworkUp) {
    // No update file is served in this test, so the request goes out and fails to find one.
    Store().Write(SettingKeys::UpdateSite, server.Url(QStringLiteral("/update/")));
    CoverWindow* cover = StartCover();
    ASSERT_TRUE(WaitUntil([&] { return !Prompts().messages.empty(); }));
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("请保持网络畅通！")});
    EXPECT_EQ(Prompts().messages.front().look, MessageLook::Error);
    EXPECT_FALSE(FindControl<QLabel>(cover, "Label3")->isVisible());
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(CoverUpdateCheck, NoUpdateSiteMakesNoRequest) {
    // The file is there and newer, so the missing site setting alone has to keep the cover quiet.
    ServeUpdateFile("9.9.9");
    CoverWindow* cover = StartCover();
    EXPECT_EQ(Request(cover)->ReadyState(), 0);
    // Lets the event loop run for a moment, so that a request sent late would still be counted.
    QTest::qWait(50);
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_TRUE(Prompts().messages.empty());
    EXPECT_FALSE(FindControl<QLabel>(cover, "Label3")->isVisible());
}

}  // namespace
