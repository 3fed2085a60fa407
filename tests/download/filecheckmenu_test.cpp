// Naming and type correction on items of the real download list, and the file
// checks of the download window's Tools menu.
#include <gtest/gtest.h>
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "download/listitemfiles.h"
#include "download/sampleformats.h"
#include "httpserver.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/heldtransfer.h"
#include "support/sessionrecorder.h"
#include "support/testhome.h"
#include "support/testprogram.h"

namespace {

// The path ends in a slash, the form in which the tests here hand a folder to the list; the
// slow.pdf test below adds it by hand.
QString SaveFolder() {
    return testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/');
}

DownloadItemId AddWithFile(DownloadListModel& list, const QString& name, const QString& type,
                           const QByteArray& content) {
    const QString folder = SaveFolder();
    samples::WriteFile(folder, name + QLatin1Char('.') + type, content);
    return list.Add(
        QStringLiteral("https://site.test/pdf/") + name + QStringLiteral("|https://mirror.test/") + name,
        name, type, folder, QString());
}

TEST(ListItemFiles, SkippedItemIsDoneWithTheFileLength) {
    DownloadListModel list;
    const DownloadItemId id =
        AddWithFile(list, QStringLiteral("Paper"), QStringLiteral("pdf"), QByteArray(321, 'p'));
    // Rename has to be asked first: it leaves the item Waiting, while the Skip call below turns
    // the same item into Done.
    EXPECT_TRUE(NeedsDownload(list, id, SameNameAction::Rename));
    EXPECT_EQ(list.Find(id)->state, ItemState::Waiting);

    EXPECT_FALSE(NeedsDownload(list, id, SameNameAction::Skip));
    const DownloadItem* item = list.Find(id);
    EXPECT_EQ(item->state, ItemState::Done);
    EXPECT_EQ(item->Text(DownloadColumn::Size), QStringLiteral("321"));
    EXPECT_EQ(item->Text(DownloadColumn::Downloaded), QStringLiteral("321"));
    EXPECT_EQ(item->Text(DownloadColumn::Percent), QStringLiteral("已存在，跳过"));
    // No item has the id 9999. An unknown id still answers true, even under Skip, so it is not
    // taken for a file that exists.
    EXPECT_TRUE(NeedsDownload(list, 9999, SameNameAction::Skip));
}

TEST(ListItemFiles, CorrectionAndBaseAddressOnAListItem) {
    DownloadListModel list;
    const DownloadItemId paper =
        AddWithFile(list, QStringLiteral("Paper"), QStringLiteral("htm"), samples::Pdf());
    // The content is a PDF under the type htm. The item's type has to become pdf, and the path
    // asked for afterwards has to exist, so the file must follow the item.
    ASSERT_TRUE(CorrectFileType(list, paper));
    EXPECT_EQ(list.Find(paper)->Type(), QStringLiteral("pdf"));
    EXPECT_TRUE(QFileInfo::exists(ItemFilePath(*list.Find(paper))));

    const DownloadItemId page =
        AddWithFile(list, QStringLiteral("Login"), QStringLiteral("html"), "<html><head></head></html>");
    EXPECT_FALSE(InsertBaseHref(list, page));  // flag column empty
    // Nothing but this "Y" changes between the refused call and the accepted one.
    list.SetText(page, DownloadColumn::Flag, QStringLiteral("Y"));
    ASSERT_TRUE(InsertBaseHref(list, page));
    // The first candidate of the key is the page's address.
    EXPECT_EQ(samples::ReadFile(ItemFilePath(*list.Find(page))),
              QByteArray("<html><head><Base href='https://site.test/pdf/Login'></head></html>"));
}

// Five items against the shared list, by index: 0 and 2 have a type that fits their content, 1 is
// a PDF named htm, 3 is a PNG named pdf, and 4 has content of no known type. The expected count of
// two corrections rests on 1 and 3.
class FileCheckMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = LoadDownloadWindow();
        DownloadListModel& list = TestDownloads().List();
        // A braced list is evaluated from left to right, so the items are added as A to E and
        // ids[0] to ids[4] follow that order.
        ids = {AddWithFile(list, QStringLiteral("A"), QStringLiteral("pdf"), samples::Pdf()),
               AddWithFile(list, QStringLiteral("B"), QStringLiteral("htm"), samples::Pdf()),
               AddWithFile(list, QStringLiteral("C"), QStringLiteral("htm"), samples::HtmlPage(4096)),
               AddWithFile(list, QStringLiteral("D"), QStringLiteral("pdf"), samples::Png()),
               AddWithFile(list, QStringLiteral("E"), QStringLiteral("pdf"),
                           QByteArray("no type").repeated(20))};
    }
    // Gives nullptr when the window has no action of that name. The first test checks the three
    // names; the others trigger the result directly.
    QAction* Entry(const char* name) { return window->findChild<QAction*>(QString::fromUtf8(name)); }
    // Looks the item up anew at each call, so a check made after a trigger reads the current
    // state. The item must still be in the list.
    const DownloadItem& Item(int index) { return *TestDownloads().List().Find(ids[size_t(index)]); }

    FileDownloadWindow* window = nullptr;
    std::vector<DownloadItemId> ids;
};

TEST_F(FileCheckMenuTest, EntriesFollowTheWindowsOwnInTheToolsMenu) {
    QStringList texts;
    // A separator is written as "-", so its place in the order is compared too.
    for (QAction* action : FindControl<QMenu>(window, "menu工具")->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    const QStringList expected = {QStringLiteral("设置"),
                                  QStringLiteral("自动定位到下载项"),
                                  QStringLiteral("-"),
                                  QStringLiteral("检查文件是否存在"),
                                  QStringLiteral("检查并纠正磁盘文件类型"),
                                  QStringLiteral("打开文件判断类型")};
    // Compares the first six entries and leaves the menu free to go on after them.
    EXPECT_EQ(texts.mid(0, expected.size()), expected);
    for (const char* name : {"menu检查文件是否存在", "menu检查并纠正磁盘文件类型", "menu打开文件判断类型"})
        EXPECT_NE(Entry(name), nullptr) << name;
}

TEST_F(FileCheckMenuTest, CheckAndCorrectCountsTheCorrectedItems) {
    Entry("menu检查并纠正磁盘文件类型")->trigger();
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("纠正文件类型：2个.")});
    EXPECT_EQ(Item(1).Type(), QStringLiteral("pdf"));
    EXPECT_EQ(Item(3).Type(), QStringLiteral("png"));
    // C really is a web page and E has no recognisable type, so both must keep their files where
    // the items point, as A does.
    for (const int unchanged : {0, 2, 4}) EXPECT_TRUE(QFileInfo::exists(ItemFilePath(Item(unchanged))));
    EXPECT_TRUE(QFileInfo::exists(ItemFilePath(Item(1))));
    EXPECT_TRUE(QFileInfo::exists(ItemFilePath(Item(3))));
}

TEST_F(FileCheckMenuTest, CheckAndCorrectRefusedWhileDownloading) {
    // The two grounds for refusal are tried one at a time: first the scheduler timer with no
    // transfer, then a held transfer with the timer off. Hence the same message is expected twice.
    SetSchedulerTimer(TestDownloads(), true);
    EXPECT_TRUE(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive());
    Entry("menu检查并纠正磁盘文件类型")->trigger();
    SetSchedulerTimer(TestDownloads(), false);
    // A single-connection transfer at work sets the busy flag.
    int cancels = 0;
    HoldTransfer(TestDownloads(), ids[0], &cancels);
    ASSERT_TRUE(TestDownloads().TransferBusy());
    Entry("menu检查并纠正磁盘文件类型")->trigger();
    TestDownloads().StopTransfers();
    ASSERT_EQ(cancels, 1);
    EXPECT_EQ(Prompts().MessageTexts(), QStringList({QStringLiteral("停止下载以后，才能执行此操作！"),
                                                     QStringLiteral("停止下载以后，才能执行此操作！")}));
    EXPECT_EQ(Item(1).Type(), QStringLiteral("htm"));
}

// Parallel transfers go on after the scheduler stopped (the five-error stop
// leaves them running); renaming files under them must still be refused.
TEST_F(FileCheckMenuTest, CheckAndCorrectRefusedWhileAParallelTransferRuns) {
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route(QStringLiteral("/slow.pdf"), [](const HttpRequest&) {
        HttpResponse stalled = HttpResponse::Text(QByteArray(4096, 'x'), "application/pdf");
        // The body has 4096 bytes but stalls after 100, so the transfer is still unfinished when
        // the menu entry is tried.
        stalled.idleAfterBodyBytes = 100;
        return stalled;
    });
    const DownloadItemId item = TestDownloads().List().Add(
        server.Url(QStringLiteral("/slow.pdf")), QStringLiteral("slow"), QStringLiteral("pdf"),
        testhome::MakeFolder(QStringLiteral("slow")) + QLatin1Char('/'), QString());
    DownloadSession& session = TestDownloads();
    session.StartParallelTransfer(1, item, server.Url(QStringLiteral("/slow.pdf")),
                       testhome::Root() + QStringLiteral("/slow/slow.pdf"));
    // Waits for the request to reach the server; before that the transfer might not be under way
    // yet.
    ASSERT_TRUE(WaitUntil([&] { return !server.Requests().isEmpty(); }));
    ASSERT_FALSE(FindControl<QTimer>(&TestDownloads(), "Timer_Down")->isActive());
    session.Housekeeping();  // clears the busy flag while the scheduler is off
    // With the timer off and the busy flag clear, neither ground of the test above applies. A
    // refusal can now come from the running parallel transfer alone.
    ASSERT_FALSE(session.TransferBusy());
    Entry("menu检查并纠正磁盘文件类型")->trigger();
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("停止下载以后，才能执行此操作！")});
    EXPECT_EQ(Item(1).Type(), QStringLiteral("htm"));
    // Stops the transfer while the local server still exists, as the session outlives this test.
    session.StopTransfers();
}

TEST_F(FileCheckMenuTest, CheckFilesMarksMissingEvenWhileDownloading) {
    // Item C loses its file behind the list's back; the other files stay.
    QFile::remove(ItemFilePath(Item(2)));
    FindControl<QTimer>(&TestDownloads(), "Timer_Down")->start();
    Entry("menu检查文件是否存在")->trigger();
    FindControl<QTimer>(&TestDownloads(), "Timer_Down")->stop();
    EXPECT_EQ(Item(2).Text(DownloadColumn::Percent), QStringLiteral("不存在"));
    // An item whose file is there keeps an empty column; it gets no mark of its own.
    EXPECT_EQ(Item(0).Text(DownloadColumn::Percent), QString());
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST_F(FileCheckMenuTest, OpenFileShowsItsType) {
    // The scripted answer stands in for the file dialog. The file is named pdf but holds a PNG, so
    // the expected "png" must come from its content.
    Prompts().fileAnswers = {ItemFilePath(Item(3))};
    Entry("menu打开文件判断类型")->trigger();
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("文件类型为：png")});
}

}  // namespace
