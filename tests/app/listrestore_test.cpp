// Lists that survive: the journal of the last run offered back at start (the
// question answered by the scripted prompter), a damaged journal set aside,
// and the real program killed mid-run and started again.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <memory>

#include "app/gui/windowhub.h"
#include "shell/listjournal.h"
#include "app/windownames.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "httpserver.h"
#include "shell/gui/programsetup.h"
#include "search/gui/searchwindow.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/testhome.h"
#include "support/testprogram.h"
#include "support/transfersupport.h"

namespace {

using transfertest::ReadAll;
using transfertest::WriteFile;

QString JournalPath() {
    return testhome::DataFolder() + "/ListJournal.json";
}

DownloadItem JournalItem(const QString& key, const QString& name, const QString& folder, ItemState state) {
    DownloadItem item;
    item.key = key;
    item.state = state;
    item.Text(DownloadColumn::Name) = name;
    item.Text(DownloadColumn::Type) = "pdf";
    item.Text(DownloadColumn::Folder) = folder;
    if (state == ItemState::Done) item.Text(DownloadColumn::Percent) = ItemText::Complete();
    if (state == ItemState::Downloading) item.Text(DownloadColumn::Percent) = "40%";
    if (state == ItemState::Failed) item.Text(DownloadColumn::Percent) = ItemText::DownloadFailed();
    return item;
}

ListJournalContents JournalOnDisk() {
    return DecodeListJournal(ReadAll(JournalPath())).contents;
}

int CountState(const ListJournalContents& contents, ItemState state) {
    int count = 0;
    for (const DownloadItem& item : contents.downloads) count += item.state == state ? 1 : 0;
    return count;
}

class ListRestoreAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testhome::MakeFolder("papers");
    }
    void TearDown() override { TestProgram().StopJournal(); }

    QString folder;
};

TEST_F(ListRestoreAtStart, YesBringsTheUnfinishedItemsBackAndLeavesTheSaveFolderAlone) {
    ListJournalContents last;
    last.downloads = {JournalItem("http://h/1", "done", folder, ItemState::Done),
                      JournalItem("http://h/2", "cut", folder, ItemState::Downloading),
                      JournalItem("http://h/3", "waiting", folder, ItemState::Waiting),
                      JournalItem("http://h/4", "failed", folder, ItemState::Failed),
                      JournalItem("http://h/5", "reserved", folder, ItemState::Downloading)};
    last.analyses = {{"http://h/a1", "analysed", "pdf", kStatusSucceeded, folder, "", "http://h/r"},
                     {"http://h/a2", "not yet", "pdf", QString(), folder, "", "http://h/r"}};
    ASSERT_TRUE(WriteFile(JournalPath(), EncodeListJournal(last)));
    // The cut transfer's placeholder at its name, the partial body beside
    // it, and a file of the user's own under a restored item's name.
    ASSERT_TRUE(WriteFile(folder + "/cut.pdf", QByteArray("\x01\x00", 2)));
    ASSERT_TRUE(WriteFile(folder + "/.cut.pdf.part", "partial body"));
    ASSERT_TRUE(WriteFile(folder + "/waiting.pdf", QByteArray("\x01\x00\x00", 3)));
    // Method 1 reserves its name with an empty file.
    ASSERT_TRUE(WriteFile(folder + "/reserved.pdf", QByteArray()));
    Prompts().yesNoAnswers = {true};

    RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);

    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].text,
              "上次退出时还有未完成的项目（下载列表4项，分析列表1项），要恢复吗？");
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Question);

    auto* download = qobject_cast<FileDownloadWindow*>(FindLoadedWindow(windownames::kDownload));
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(download->isVisible());
    EXPECT_FALSE(TestDownloads().IsSchedulerOn());  // asked, not resumed: the user starts it
    const DownloadListModel& list = TestDownloads().List();
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.At(0)->Name(), "cut");
    EXPECT_EQ(list.At(0)->state, ItemState::Waiting);
    EXPECT_TRUE(list.At(0)->NotStarted());
    EXPECT_EQ(list.At(1)->state, ItemState::Waiting);
    EXPECT_EQ(list.At(2)->state, ItemState::Failed);
    EXPECT_EQ(list.At(3)->state, ItemState::Waiting);
    EXPECT_EQ(FindControl<QLabel>(download, "Label1")->text(), "4条");

    auto* search = qobject_cast<SearchWindow*>(FindLoadedWindow(windownames::kSearch));
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->AnalysisList().Count(), 1);
    EXPECT_EQ(search->AnalysisList().Item(0).title, "not yet");

    const QMap<QString, QByteArray> files = transfertest::Listing(folder);
    EXPECT_FALSE(files.contains("cut.pdf")) << "the placeholder of the cut transfer goes";
    EXPECT_FALSE(files.contains("reserved.pdf")) << "so does method 1's empty reservation";
    EXPECT_EQ(files.value(".cut.pdf.part"), "partial body");
    EXPECT_EQ(files.value("waiting.pdf"), QByteArray("\x01\x00\x00", 3));

    // From now on the journal holds the lists as they are.
    ASSERT_TRUE(WaitUntil([] { return JournalOnDisk().downloads.size() == 4; }));
    EXPECT_EQ(JournalOnDisk().analyses.size(), 1u);
    TestDownloads().List().Clear();
    EXPECT_TRUE(WaitUntil([] { return JournalOnDisk().downloads.empty(); }));
}

TEST_F(ListRestoreAtStart, NoStartsWithEmptyListsAndAJournalThatSaysSo) {
    ListJournalContents last;
    last.downloads = {JournalItem("http://h/3", "waiting", folder, ItemState::Waiting)};
    ASSERT_TRUE(WriteFile(JournalPath(), EncodeListJournal(last)));
    Prompts().yesNoAnswers = {false};

    RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);

    EXPECT_EQ(Prompts().messages.size(), 1u);
    EXPECT_FALSE(IsFormLoaded(windownames::kDownload));
    const ListJournalReading reading = DecodeListJournal(ReadAll(JournalPath()));
    EXPECT_TRUE(reading.readable);
    EXPECT_TRUE(reading.contents.IsEmpty());
}

TEST_F(ListRestoreAtStart, NothingUnfinishedAsksNothing) {
    ListJournalContents last;
    last.downloads = {JournalItem("http://h/1", "done", folder, ItemState::Done)};
    ASSERT_TRUE(WriteFile(JournalPath(), EncodeListJournal(last)));
    RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);
    EXPECT_TRUE(Prompts().messages.empty());
    EXPECT_FALSE(IsFormLoaded(windownames::kDownload));
}

TEST_F(ListRestoreAtStart, DamagedJournalIsSetAsideAndTheUserToldOnce) {
    ASSERT_TRUE(WriteFile(JournalPath(), "{\"format\":\"quillmere-lists\",\"version\":1,\"downl"));

    RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);

    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Error);
    const QStringList aside =
        QDir(testhome::DataFolder()).entryList({"ListJournal.json.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(Prompts().messages[0].text.contains(testhome::DataFolder() + "/" + aside[0]));
    EXPECT_EQ(ReadAll(testhome::DataFolder() + "/" + aside[0]),
              "{\"format\":\"quillmere-lists\",\"version\":1,\"downl");
    EXPECT_FALSE(IsFormLoaded(windownames::kDownload));

    // The program goes on as usual: the journal starts again with the lists.
    TestProgram().StopJournal();
    Prompts().messages.clear();
    RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);
    EXPECT_TRUE(Prompts().messages.empty());
    FileDownloadWindow* download = qobject_cast<FileDownloadWindow*>(LoadWindow(windownames::kDownload));
    ASSERT_NE(download, nullptr);
    TestDownloads().List().Add("http://h/9", "new", "pdf", folder, "");
    EXPECT_TRUE(WaitUntil([] { return JournalOnDisk().downloads.size() == 1; }));
}

// --- the real program, killed and started again -----------------------------------

constexpr int kItems = 50;
constexpr int kStalled[] = {20, 21, 22};
constexpr qint64 kBodySize = 160 * 1024;

QByteArray ArticleBody(int number) {
    QByteArray body("%PDF-1.4\n");
    QRandomGenerator generator(quint32(1000 + number));
    while (body.size() < kBodySize - 7) body.append(char(generator.bounded(256)));
    return body + "\n%%EOF\n";
}

QString ArticleName(int number) {
    return QStringLiteral("article-%1").arg(number, 2, 10, QLatin1Char('0'));
}

// One run of the program in the test's home, offscreen, with its data in
// the home's data folder, resuming the lists without a question.
class ProgramRun {
public:
    explicit ProgramRun(const QString& homePage) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = testhome::Root();
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("XDG_CACHE_HOME", home + "/.cache");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(QUILLMERE_PROGRAM),
                        {"--data-folder", testhome::DataFolder(), "--resume-lists", "--home-page", homePage});
    }
    ~ProgramRun() { Kill(); }
    bool Started() { return m_process.waitForStarted(10000); }
    bool Running() const { return m_process.state() == QProcess::Running; }
    // kill -9: no chance to write anything more.
    void Kill() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

TEST(ListRestoreProgram, KilledMidRunRestartsWithTheUnfinishedItemsAndFinishesThem) {
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    bool stall = true;
    server.Route("/papers/", [&stall](const HttpRequest& request) {
        const int number = request.path.section('/', -1).section('.', 0, 0).toInt();
        HttpResponse response;
        response.body = ArticleBody(number);
        response.Header("Content-Type", "application/pdf");
        // Slow bodies: 16 KiB every 20 ms.
        response.chunkSize = 16 * 1024;
        response.chunkIntervalMs = 20;
        if (stall && std::find(std::begin(kStalled), std::end(kStalled), number) != std::end(kStalled))
            response.idleAfterBodyBytes = int(kBodySize * 2 / 5);
        return response;
    });
    server.Route("/",
                 [](const HttpRequest&) { return HttpResponse::Text("<html><body>home</body></html>"); });

    const QString folder = testhome::MakeFolder("papers");
    ListJournalContents first;
    for (int number = 0; number < kItems; ++number)
        first.downloads.push_back(JournalItem(server.Url(QStringLiteral("/papers/%1.pdf").arg(number)),
                                              ArticleName(number), folder, ItemState::Waiting));
    ASSERT_TRUE(WriteFile(JournalPath(), EncodeListJournal(first)));

    // First run: twenty finish, the next three stall at 40%, the rest wait.
    {
        ProgramRun run(server.Url("/"));
        ASSERT_TRUE(run.Started());
        const bool settled = WaitUntil(
            [&] {
                const ListJournalContents now = JournalOnDisk();
                return CountState(now, ItemState::Done) == 20 && CountState(now, ItemState::Downloading) == 3;
            },
            120000);
        ASSERT_TRUE(settled) << "done " << CountState(JournalOnDisk(), ItemState::Done) << ", downloading "
                             << CountState(JournalOnDisk(), ItemState::Downloading);
        ASSERT_TRUE(run.Running());
        run.Kill();
    }
    const ListJournalContents atKill = JournalOnDisk();
    ASSERT_EQ(atKill.downloads.size(), size_t(kItems));
    EXPECT_EQ(CountState(atKill, ItemState::Waiting), 27);
    for (int number : kStalled) EXPECT_EQ(atKill.downloads[size_t(number)].state, ItemState::Downloading);

    // Second run: the stalled bodies flow now.
    stall = false;
    {
        ProgramRun run(server.Url("/"));
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitUntil(
            [] {
                const ListJournalContents now = JournalOnDisk();
                return now.downloads.size() == 30u && CountState(now, ItemState::Done) == 30;
            },
            120000))
            << "restored " << JournalOnDisk().downloads.size() << ", done "
            << CountState(JournalOnDisk(), ItemState::Done);
        ASSERT_TRUE(run.Running());
        run.Kill();
    }
    // Every article once, byte for byte, under its own name.
    const QMap<QString, QByteArray> files = transfertest::Listing(folder);
    for (int number = 0; number < kItems; ++number) {
        const QString name = ArticleName(number) + ".pdf";
        ASSERT_TRUE(files.contains(name)) << name.toStdString() << "\n"
                                          << transfertest::Describe(files).toStdString();
        EXPECT_TRUE(files.value(name) == ArticleBody(number)) << name.toStdString();
    }
    int visible = 0;
    for (const QString& name : files.keys()) visible += name.startsWith('.') ? 0 : 1;
    EXPECT_EQ(visible, kItems) << transfertest::Describe(files).toStdString();
}

TEST(ListRestoreProgram, DamagedJournalIsSetAsideAndTheProgramRuns) {
    ASSERT_TRUE(WriteFile(JournalPath(), QByteArray(300, '\0')));
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route("/",
                 [](const HttpRequest&) { return HttpResponse::Text("<html><body>home</body></html>"); });
    ProgramRun run(server.Url("/"));
    ASSERT_TRUE(run.Started());
    const auto asideFiles = [] {
        return QDir(testhome::DataFolder()).entryList({"ListJournal.json.damaged-*"}, QDir::Files);
    };
    ASSERT_TRUE(WaitUntil([&] { return asideFiles().size() == 1; }, 60000));
    EXPECT_EQ(ReadAll(testhome::DataFolder() + "/" + asideFiles()[0]), QByteArray(300, '\0'));
    // Still running a while later (it shows its message and goes on).
    QTest::qWait(1500);
    EXPECT_TRUE(run.Running());
}

}  // namespace
