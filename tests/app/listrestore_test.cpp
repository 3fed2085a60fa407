// Lists that survive: the journal of the last run offered back at start (the
// question answered by the scripted prompter), downloads that were running
// started again, a damaged journal set aside, and the real program killed
// mid-run, and killed at the very instant a transfer changes the disk, and
// started again.
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/filenaming.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "app/windownames.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "httpserver.h"
#include "platform/datafolder.h"
#include "search/gui/searchwindow.h"
#include "shell/gui/programsetup.h"
#include "shell/listjournal.h"
#include "support/findcontrol.h"
#include "support/programrun.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"
#include "support/testprogram.h"
#include "support/transfersupport.h"

namespace {

using transfertest::ReadAll;
using transfertest::WriteFile;

QString JournalPath() {
    return testhome::DataFolder() + "/ListJournal.json";
}

// Fills in the progress text that goes with the state: 40% for a running download, the complete or
// failed text for an ended one, and nothing for a waiting one.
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

// Reads the file afresh at every call, which lets a wait follow what another process writes. The
// readable flag is dropped here, so a test that cares about damage decodes the journal itself.
ListJournalContents JournalOnDisk() {
    return DecodeListJournal(ReadAll(JournalPath())).contents;
}

int CountState(const ListJournalContents& contents, ItemState state) {
    int count = 0;
    for (const DownloadItem& item : contents.downloads) count += item.state == state ? 1 : 0;
    return count;
}

// Each test writes a journal to disk first, then restarts the in-process program with
// Journal::Keep and has it offer the lists. That order matters: the journal must stand there
// before the restart, and the scripted answers before the offer.
class ListRestoreAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testhome::MakeFolder("papers");
    }
    // Runs even when an ASSERT ended the test early, so no journal keeps writing into the next
    // test.
    void TearDown() override { TestProgram().StopJournal(); }

    QString folder;
};

TEST_F(ListRestoreAtStart, YesBringsTheUnfinishedItemsBackAndLeavesTheSaveFolderAlone) {
    ListJournalContents last;
    // Of these five the finished one is dropped and four return in their old order, so "cut" moves
    // from index 1 to index 0. A failed item counts as unfinished.
    last.downloads = {JournalItem("http://h/1", "done", folder, ItemState::Done),
                      JournalItem("http://h/2", "cut", folder, ItemState::Downloading),
                      JournalItem("http://h/3", "waiting", folder, ItemState::Waiting),
                      JournalItem("http://h/4", "failed", folder, ItemState::Failed),
                      JournalItem("http://h/5", "reserved", folder, ItemState::Downloading)};
    // The analysis that succeeded is left out; the one with an empty status is the single item the
    // question speaks of.
    last.analyses = {{"http://h/a1", "analysed", "pdf", kStatusSucceeded, folder, "", "http://h/r"},
                     {"http://h/a2", "not yet", "pdf", QString(), folder, "", "http://h/r"}};
    ASSERT_TRUE(WriteFile(JournalPath(), EncodeListJournal(last)));
    // The cut transfer's placeholder at its name, the partial body beside
    // it, and a file of the user's own under a restored item's name.
    ASSERT_TRUE(WriteFile(folder + "/cut.pdf", QByteArray("\x01\x00", 2)));
    // Unlike the placeholder, the partial body has to survive the restore with its content
    // unchanged.
    ASSERT_TRUE(WriteFile(folder + "/.cut.pdf.part", "partial body"));
    // Three bytes, one more than the placeholder above, and the item was only waiting: this file
    // must not be taken for a placeholder and removed.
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
    // A download that was cut at 40% comes back as one that has not started, not as a running one.
    EXPECT_EQ(list.At(0)->Name(), "cut");
    EXPECT_EQ(list.At(0)->state, ItemState::Waiting);
    EXPECT_TRUE(list.At(0)->NotStarted());
    EXPECT_EQ(list.At(1)->state, ItemState::Waiting);
    // Failed items keep their state; they are not turned into waiting ones.
    EXPECT_EQ(list.At(2)->state, ItemState::Failed);
    EXPECT_EQ(list.At(3)->state, ItemState::Waiting);
    EXPECT_EQ(FindControl<QLabel>(download, "Label1")->text(), "4条");

    auto* search = qobject_cast<SearchWindow*>(FindLoadedWindow(windownames::kSearch));
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->AnalysisList().Count(), 1);
    EXPECT_EQ(search->AnalysisList().Item(0).title, "not yet");

    // The listing holds hidden names too, which is how the partial body with its leading dot can
    // be checked.
    const QMap<QString, QByteArray> files = transfertest::Listing(folder);
    EXPECT_FALSE(files.contains("cut.pdf")) << "the placeholder of the cut transfer goes";
    EXPECT_FALSE(files.contains("reserved.pdf")) << "so does method 1's empty reservation";
    EXPECT_EQ(files.value(".cut.pdf.part"), "partial body");
    EXPECT_EQ(files.value("waiting.pdf"), QByteArray("\x01\x00\x00", 3));

    // From now on the journal holds the lists as they are.
    ASSERT_TRUE(WaitUntil([] { return JournalOnDisk().downloads.size() == 4; }));
    EXPECT_EQ(JournalOnDisk().analyses.size(), 1u);
    // Emptying the list shows that later changes reach the disk as well, not just the state right
    // after the restore.
    TestDownloads().List().Clear();
    EXPECT_TRUE(WaitUntil([] { return JournalOnDisk().downloads.empty(); }));
}

// Answering No must also replace the old journal, or the same question would come back at the next
// start.
TEST_F(ListRestoreAtStart, NoStartsWithEmptyListsAndAJournalThatSaysSo) {
    ListJournalContents last;
    last.downloads = {JournalItem("http://h/3", "waiting", folder, ItemState::Waiting)};
    ASSERT_TRUE(WriteFile(JournalPath(), EncodeListJournal(last)));
    Prompts().yesNoAnswers = {false};

    RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);

    EXPECT_EQ(Prompts().messages.size(), 1u);
    EXPECT_FALSE(IsFormLoaded(windownames::kDownload));
    // Read without waiting, so the empty journal has to be on disk by the time the offer returns.
    // The readable flag tells a valid empty journal from a damaged one.
    const ListJournalReading reading = DecodeListJournal(ReadAll(JournalPath()));
    EXPECT_TRUE(reading.readable);
    EXPECT_TRUE(reading.contents.IsEmpty());
}

// A journal with nothing but finished items is not worth a question, and the download window is
// not loaded for it either.
TEST_F(ListRestoreAtStart, NothingUnfinishedAsksNothing) {
    ListJournalContents last;
    last.downloads = {JournalItem("http://h/1", "done", folder, ItemState::Done)};
    ASSERT_TRUE(WriteFile(JournalPath(), EncodeListJournal(last)));
    RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);
    EXPECT_TRUE(Prompts().messages.empty());
    EXPECT_FALSE(IsFormLoaded(windownames::kDownload));
}

// The journal of the last run, and its claim log, stay on disk as they were
// until the lists have been offered back: a kill while the question is shown
// (or before it) loses nothing.
TEST_F(ListRestoreAtStart, LastRunStaysOnDiskUntilItsListsAreOffered) {
    ListJournalContents last;
    last.downloads = {JournalItem("http://h/3", "waiting", folder, ItemState::Waiting)};
    const QByteArray journal = EncodeListJournal(last);
    // The log gets real content, so that the comparison below would notice if it were emptied too
    // early.
    const QByteArray log = EncodeRunningRecord(1, false);
    ASSERT_TRUE(WriteFile(JournalPath(), journal));
    ASSERT_TRUE(WriteFile(ClaimLogFileOf(JournalPath()), log));

    ProgramServices& services = RestartTestProgram(ProgramServices::Journal::Keep);
    QTest::qWait(50);
    LoadWindow(windownames::kDownload);
    // A change to the list before the offer is the critical moment: writing it out now would
    // overwrite the last run's items before the user was asked about them.
    TestDownloads().List().Add("http://h/new", "new", "pdf", folder, "");
    QTest::qWait(50);
    // Compared byte for byte, so even a rewrite with the same items in another form would show.
    EXPECT_EQ(ReadAll(JournalPath()), journal);
    EXPECT_EQ(ReadAll(ClaimLogFileOf(JournalPath())), log);

    Prompts().yesNoAnswers = {true};
    // The restored item joins the one added above instead of replacing it, which makes two
    // downloads in the journal.
    services.OfferLastLists(ListRestore::Ask);
    ASSERT_EQ(Prompts().messages.size(), 1u);
    // Taken in at once: the journal holds both lists' items, the log is empty.
    EXPECT_EQ(JournalOnDisk().downloads.size(), 2u);
    EXPECT_TRUE(ReadAll(ClaimLogFileOf(JournalPath())).isEmpty());
}

TEST_F(ListRestoreAtStart, DamagedJournalIsSetAsideAndTheUserToldOnce) {
    // The text breaks off in the middle of a key, as a file does that was only partly written.
    ASSERT_TRUE(WriteFile(JournalPath(), "{\"format\":\"quillmere-lists\",\"version\":1,\"downl"));

    RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);

    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Error);
    // The name set aside has an ending that the test does not know, so it is looked up by pattern;
    // exactly one such file may exist.
    const QStringList aside =
        QDir(testhome::DataFolder()).entryList({"ListJournal.json.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The message has to give the full path, so that the user can find the file; its content is
    // kept as it was.
    EXPECT_TRUE(Prompts().messages[0].text.contains(testhome::DataFolder() + "/" + aside[0]));
    EXPECT_EQ(ReadAll(testhome::DataFolder() + "/" + aside[0]),
              "{\"format\":\"quillmere-lists\",\"version\":1,\"downl");
    EXPECT_FALSE(IsFormLoaded(windownames::kDownload));

    // The program goes on as usual: the journal starts again with the lists.
    TestProgram().StopJournal();
    // Clears the error of the first start, so that the check below speaks only of the second one.
    Prompts().messages.clear();
    RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);
    EXPECT_TRUE(Prompts().messages.empty());
    FileDownloadWindow* download = qobject_cast<FileDownloadWindow*>(LoadWindow(windownames::kDownload));
    ASSERT_NE(download, nullptr);
    // An added item that arrives in the journal shows that journaling works again after the
    // damage.
    TestDownloads().List().Add("http://h/9", "new", "pdf", folder, "");
    EXPECT_TRUE(WaitUntil([] { return JournalOnDisk().downloads.size() == 1; }));
}

// --- downloads that were running run again ------------------------------------------

struct RunningCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    bool runningAtTheEnd;  // the scheduler was on when the last run ended
    bool startsAgain;      // "恢复" starts the downloads
};

class RestoredDownloads : public ::testing::TestWithParam<RunningCase> {
protected:
    void TearDown() override { TestProgram().StopJournal(); }
};

// The answer is Yes in both cases; whether the restored downloads start by themselves depends only
// on the running flag stored in the journal.
TEST_P(RestoredDownloads, StartAgainOnlyWhenTheyWereRunning) {
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route("/papers/", [](const HttpRequest&) {
        return HttpResponse::Text(transfertest::PdfBody(4096), "application/pdf");
    });
    const QString folder = testhome::MakeFolder("papers");
    ListJournalContents last;
    last.downloads = {JournalItem(server.Url("/papers/1.pdf"), "one", folder, ItemState::Done),
                      JournalItem(server.Url("/papers/2.pdf"), "two", folder, ItemState::Downloading),
                      JournalItem(server.Url("/papers/3.pdf"), "three", folder, ItemState::Waiting)};
    // The flag is stored apart from the item states: in the stopped case item two is still marked
    // as downloading, and even so nothing may start.
    last.downloadsRunning = GetParam().runningAtTheEnd;
    ASSERT_TRUE(WriteFile(JournalPath(), EncodeListJournal(last)));
    Prompts().yesNoAnswers = {true};

    RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);

    ASSERT_EQ(Prompts().messages.size(), 1u);
    // The finished item is not restored, so two are left, and both must be done at the end.
    ASSERT_EQ(TestDownloads().List().Count(), 2);
    EXPECT_EQ(TestDownloads().IsSchedulerOn(), GetParam().startsAgain);
    if (GetParam().startsAgain) {
        ASSERT_TRUE(WaitUntil([] { return TestDownloads().List().CountStates().done == 2; }, 20000));
        EXPECT_EQ(ReadAll(folder + "/two.pdf"), transfertest::PdfBody(4096));
        EXPECT_EQ(ReadAll(folder + "/three.pdf"), transfertest::PdfBody(4096));
    } else {
        // The list waits for "开始下载": nothing is asked of the site.
        QTest::qWait(300);
        // The server's view is the stronger proof: not even one request went out while the list
        // waited.
        EXPECT_TRUE(server.Requests().isEmpty());
        EXPECT_EQ(TestDownloads().List().CountStates().waiting, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Scheduler, RestoredDownloads,
                         ::testing::Values(RunningCase{"RunningStartsAgain", true, true},
                                           RunningCase{"StoppedWaits", false, false}),
                         [](const ::testing::TestParamInfo<RunningCase>& info) { return info.param.name; });

// --- the real program, killed and started again -----------------------------------

constexpr int kItems = 50;
// These follow directly on the first twenty articles. Once they stall they hold the three
// transfers that run at a time, so the run comes to rest with 50 - 20 - 3 = 27 items waiting. With
// another number of transfers the counts below would not hold.
constexpr int kStalled[] = {20, 21, 22};
// 160 KiB is ten chunks of 16 KiB, so a body takes about a fifth of a second to send.
constexpr qint64 kBodySize = 160 * 1024;

// The number seeds the generator, so the server and the final comparison get the same bytes
// without storing them. The loop stops 7 bytes short because the trailer is 7 bytes long, which
// gives exactly kBodySize.
QByteArray ArticleBody(int number) {
    QByteArray body("%PDF-1.4\n");
    QRandomGenerator generator(quint32(1000 + number));
    while (body.size() < kBodySize - 7) body.append(char(generator.bounded(256)));
    return body + "\n%%EOF\n";
}

// Pads to two digits: 7 gives "article-07".
QString ArticleName(int number) {
    return QStringLiteral("article-%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Kills the program when its downloads have come to rest, starts it again over the same data and
// then compares the folder with what the server sent. The journal file is the test's only view of
// the lists inside the other process.
TEST(ListRestoreProgram, KilledMidRunRestartsWithTheUnfinishedItemsAndFinishesThem) {
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    bool stall = true;
    // The handler holds stall by reference, so changing the variable between the two runs alters
    // the answers without a new route.
    server.Route("/papers/", [&stall](const HttpRequest& request) {
        // "/papers/20.pdf" gives "20.pdf", then "20", then the number 20.
        const int number = request.path.section('/', -1).section('.', 0, 0).toInt();
        HttpResponse response;
        response.body = ArticleBody(number);
        response.Header("Content-Type", "application/pdf");
        // Slow bodies: 16 KiB every 20 ms.
        response.chunkSize = 16 * 1024;
        response.chunkIntervalMs = 20;
        // Two fifths of 163840 bytes are 65536: the body stops after four chunks, at 40%, and the
        // connection goes idle.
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
        // The inner block ends this run's object before the second run is made.
        ProgramRun run(server.Url("/"));
        ASSERT_TRUE(run.Started());
        const bool settled = WaitUntil(
            [&] {
                // Both counts come from one reading, so they describe the same moment.
                const ListJournalContents now = JournalOnDisk();
                return CountState(now, ItemState::Done) == 20 && CountState(now, ItemState::Downloading) == 3;
            },
            120000);
        ASSERT_TRUE(settled) << "done " << CountState(JournalOnDisk(), ItemState::Done) << ", downloading "
                             << CountState(JournalOnDisk(), ItemState::Downloading);
        // Makes sure that the kill hits a live program and not one that had already ended by
        // itself.
        ASSERT_TRUE(run.Running());
        run.Kill();
    }
    // Taken after the kill, when the program can no longer write. The journal still holds all
    // fifty items, finished ones included, and an item's index is its article number.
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
                // The twenty finished items are dropped at the restore, so 30 remain. Until then
                // the old journal with its 50 items is still on disk, and the size check keeps the
                // wait from accepting it.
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
        // Comparing inside EXPECT_TRUE keeps 160 KiB of binary data out of the output when a check
        // fails.
        EXPECT_TRUE(files.value(name) == ArticleBody(number)) << name.toStdString();
    }
    // Names with a leading dot are not counted. With every expected name found above, a total of
    // fifty leaves no room for a second copy under a changed name.
    int visible = 0;
    for (const QString& name : files.keys()) visible += name.startsWith('.') ? 0 : 1;
    EXPECT_EQ(visible, kItems) << transfertest::Describe(files).toStdString();
}

TEST(ListRestoreProgram, DamagedJournalIsSetAsideAndTheProgramRuns) {
    // Three hundred zero bytes have the length of a file but no journal in them.
    ASSERT_TRUE(WriteFile(JournalPath(), QByteArray(300, '\0')));
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route("/",
                 [](const HttpRequest&) { return HttpResponse::Text("<html><body>home</body></html>"); });
    ProgramRun run(server.Url("/"));
    ASSERT_TRUE(run.Started());
    // Lists the folder anew at each call, so the wait below sees the file as soon as it appears.
    const auto asideFiles = [] {
        return QDir(testhome::DataFolder()).entryList({"ListJournal.json.damaged-*"}, QDir::Files);
    };
    ASSERT_TRUE(WaitUntil([&] { return asideFiles().size() == 1; }, 60000));
    // The damaged content has to be moved as it is, not rewritten.
    EXPECT_EQ(ReadAll(testhome::DataFolder() + "/" + asideFiles()[0]), QByteArray(300, '\0'));
    // Still running a while later (it shows its message and goes on).
    QTest::qWait(1500);
    EXPECT_TRUE(run.Running());
}

// --- killed at the instant a transfer changes the disk ------------------------------

// The program kills itself (the test hook) right after the count-th time a
// finished body is renamed into place, or the count-th placeholder is made;
// each repetition takes a fresh list and folder, and a different count. The
// next start, in this process, must count exactly the items whose files are
// not complete on the disk, and end with every file once, byte for byte,
// under its own name: nothing fetched twice ("[001]"), no placeholder, nothing
// hidden left over. With the policy "覆盖" an old file stands at every name
// and must give way to the new one, never be lost nor kept beside it. The
// programs of a few repetitions run side by side, each in a home and a data
// folder of its own.
struct KillCase {
    // Used as the test's name and in the line printed at the end.
    const char* name;
    DownloadMethod method;
    // Joined with a count to the text the hook gets, such as "commit:3" for the third commit.
    const char* step;  // the hook's step
    // Overwrite also makes the test put an old file at every name beforehand.
    SameNameAction policy;
    int repetitions;
};

class KilledAtTheInstant : public ::testing::TestWithParam<KillCase> {};

// Also the highest count given to the hook. Each item supplies one commit or placeholder, so a
// higher count might never be reached.
constexpr int kKillItems = 6;
constexpr int kProgramsAtOnce = 4;

// Repetition and item together form the seed and the size, so files differ within a run and
// between runs. Repetition 2, item 3 has seed 203 and, as 53 % 9 is 8, a size of 2000 + 8 * 1500 =
// 14000 bytes. The smallest size is 2000.
QByteArray KillBody(int repetition, int item) {
    QByteArray body("%PDF-1.4\n");
    QRandomGenerator generator(quint32(repetition * 100 + item));
    const int size = 2000 + ((repetition * 7 + item * 13) % 9) * 1500;
    while (body.size() < size - 7) body.append(char(generator.bounded(256)));
    return body + "\n%%EOF\n";
}

// Serves as the item's name in the list and, with ".pdf" added, as its file name on disk.
QString KillTitle(int item) {
    return QStringLiteral("Article %1").arg(item);
}

// Works in batches: start up to four programs, wait until the hook has killed them all, then go
// through their data folders one after another in this process. The restarts cannot overlap, since
// they share one in-process program, one prompter and one data folder setting.
TEST_P(KilledAtTheInstant, RestartCountsTheTruthAndEndsWithEveryFileOnce) {
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    // /papers/<repetition>/<item>.pdf
    server.Route("/papers/", [](const HttpRequest& request) {
        // "/papers/2/3.pdf" gives repetition 2 from the part before the last and item 3 from the
        // last one.
        HttpResponse response;
        response.body = KillBody(request.path.section('/', -2, -2).toInt(),
                                 request.path.section('/', -1).section('.', 0, 0).toInt());
        response.Header("Content-Type", "application/pdf");
        return response;
    });
    server.Route("/",
                 [](const HttpRequest&) { return HttpResponse::Text("<html><body>home</body></html>"); });
    const QString method = QString::number(DownloadMethodNumber(GetParam().method));
    const QString policy = SameNameActionText(GetParam().policy);
    const bool oldFiles = GetParam().policy == SameNameAction::Overwrite;
    // These are for the restarts in this process; each killed program reads the same two values
    // from the settings file in its own home.
    Store().Write(SettingKeys::DownloadMethod, method);
    Store().Write(SettingKeys::SameNamePolicy, policy);
    const int repetitions = GetParam().repetitions;

    // This and the two lambdas below are called again and again for the same number. The test
    // relies on getting the same folder back with its files still in it.
    const auto home = [](int repetition) {
        return testhome::MakeFolder(QStringLiteral("home-%1").arg(repetition));
    };
    const auto data = [](int repetition) {
        return testhome::MakeFolder(QStringLiteral("data-%1").arg(repetition));
    };
    const auto papers = [](int repetition) {
        return testhome::MakeFolder(QStringLiteral("papers-%1").arg(repetition));
    };
    QElapsedTimer clock;
    clock.start();
    int restarted = 0;
    // A failure in one batch keeps the next from starting. Twenty repetitions make five batches,
    // eight make two.
    for (int batch = 0; batch < repetitions && !HasFailure(); batch += kProgramsAtOnce) {
        const int last = std::min(batch + kProgramsAtOnce, repetitions);
        std::vector<std::unique_ptr<ProgramRun>> runs;
        for (int repetition = batch; repetition < last; ++repetition) {
            SettingsStore settings(home(repetition) + "/.config/Quillmere/Quillmere.ini");
            settings.Write(SettingKeys::DownloadMethod, method);
            settings.Write(SettingKeys::SameNamePolicy, policy);
            // The old text differs from every new body, so a file that was never replaced counts
            // as unfinished below.
            if (oldFiles)
                for (int item = 0; item < kKillItems; ++item)
                    ASSERT_TRUE(WriteFile(papers(repetition) + "/" + KillTitle(item) + ".pdf",
                                          "an old version of " + KillTitle(item).toUtf8()));
            ListJournalContents first;
            for (int item = 0; item < kKillItems; ++item)
                first.downloads.push_back(
                    JournalItem(server.Url(QStringLiteral("/papers/%1/%2.pdf").arg(repetition).arg(item)),
                                KillTitle(item), papers(repetition), ItemState::Waiting));
            // The journal must be complete before the program starts, because it is how the
            // program gets its list.
            ASSERT_TRUE(WriteFile(data(repetition) + "/ListJournal.json", EncodeListJournal(first)));
            // Runs from 1 to 6 and begins again: repetition 7 gets count 2. This moves the kill
            // from the first file of the list to the last.
            const int count = 1 + repetition % kKillItems;
            runs.push_back(std::make_unique<ProgramRun>(
                server.Url("/"), QStringLiteral("%1:%2").arg(GetParam().step).arg(count), home(repetition),
                data(repetition)));
            ASSERT_TRUE(runs.back()->Started());
        }
        // Waits for the whole batch, so no program is still writing when the folders are examined.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return std::none_of(runs.begin(), runs.end(), [](const auto& run) { return run->Running(); });
            },
            60000))
            << "the hook never fired";
        // A program that ended in the normal way would also have stopped running, but would prove
        // nothing about a kill.
        for (const auto& run : runs) ASSERT_TRUE(run->Crashed());

        for (int repetition = batch; repetition < last; ++repetition) {
            // Adds the repetition to each failure message below, since the checks are the same for
            // all of them.
            SCOPED_TRACE(QStringLiteral("repetition %1").arg(repetition).toStdString());
            const QString folder = papers(repetition);
            // The truth, from the disk: the items whose files are there whole.
            int complete = 0;
            // Only an exact match counts: a placeholder, a partial body or an old version leaves
            // the item unfinished.
            for (int item = 0; item < kKillItems; ++item)
                complete +=
                    ReadAll(folder + "/" + KillTitle(item) + ".pdf") == KillBody(repetition, item) ? 1 : 0;
            const int unfinished = kKillItems - complete;

            // The next start, here, with that run's data.
            OverrideProgramDataFolder(data(repetition));
            // The prompter is shared by all repetitions, so earlier messages must go before this
            // start's are counted.
            Prompts().messages.clear();
            Prompts().yesNoAnswers = {true};
            RestartTestProgram(ProgramServices::Journal::Keep).OfferLastLists(ListRestore::Ask);
            // Happens when the kill follows the sixth commit: all files are whole, so the user
            // must not be asked, whatever the journal last said about the items.
            if (unfinished == 0) {
                EXPECT_TRUE(Prompts().messages.empty()) << Prompts().MessageTexts().join('\n').toStdString();
            } else {
                ASSERT_EQ(Prompts().messages.size(), 1u);
                // The expected number comes from the files and not from the journal, so an item
                // whose file was finished just before the kill must not be offered again.
                EXPECT_EQ(Prompts().messages[0].text.toStdString(),
                          RestoreListsQuestion(unfinished, 0).toStdString());
                // The downloads were running: they run again.
                EXPECT_TRUE(TestDownloads().IsSchedulerOn());
                ASSERT_TRUE(WaitUntil([] { return TestDownloads().List().IsListFinished(); }, 60000));
                // Only the restored items are in the list, so the number done has to equal the
                // number that was missing.
                EXPECT_EQ(TestDownloads().List().CountStates().done, unfinished);
            }
            // Stops writing to this repetition's data folder before the next one takes its place.
            TestProgram().StopJournal();
            ++restarted;

            const QMap<QString, QByteArray> files = transfertest::Listing(folder);
            // Hidden files are listed too, so a total of six rules out leftover partial bodies,
            // old files moved aside and second copies.
            EXPECT_EQ(files.size(), kKillItems) << transfertest::Describe(files).toStdString();
            for (int item = 0; item < kKillItems; ++item) {
                const QString name = KillTitle(item) + ".pdf";
                EXPECT_TRUE(files.value(name) == KillBody(repetition, item))
                    << name.toStdString() << "\n"
                    << transfertest::Describe(files).toStdString();
            }
        }
    }
    // Puts the program's data folder back, so that later tests do not work on the last
    // repetition's data.
    OverrideProgramDataFolder(testhome::DataFolder());
    std::printf("[ killed    ] %s: %d runs killed and restarted in %lld ms\n", GetParam().name, restarted,
                static_cast<long long>(clock.elapsed()));
}

// Each step is tried with both methods under Rename, twenty times each. Under Overwrite, each
// method is killed at one step, eight times: 4 * 20 + 2 * 8 = 96 killed programs in all.
INSTANTIATE_TEST_SUITE_P(Hook, KilledAtTheInstant,
                         ::testing::Values(KillCase{"Method1AfterCommit", DownloadMethod::Single, "commit",
                                                    SameNameAction::Rename, 20},
                                           KillCase{"Method1AfterPlaceholder", DownloadMethod::Single,
                                                    "placeholder", SameNameAction::Rename, 20},
                                           KillCase{"Method2AfterCommit", DownloadMethod::Parallel, "commit",
                                                    SameNameAction::Rename, 20},
                                           KillCase{"Method2AfterPlaceholder", DownloadMethod::Parallel,
                                                    "placeholder", SameNameAction::Rename, 20},
                                           // Method 1 moves the old file aside while the new one comes;
                                           // method 2 leaves it in place until the new one replaces it.
                                           KillCase{"Method1ReplacingAfterPlaceholder",
                                                    DownloadMethod::Single, "placeholder",
                                                    SameNameAction::Overwrite, 8},
                                           KillCase{"Method2ReplacingAfterCommit", DownloadMethod::Parallel,
                                                    "commit", SameNameAction::Overwrite, 8}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

}  // namespace
