// The scheduler of a download session with the real download list, a
// recording view and fake transfers of both methods that end when the test
// says so: timing and order are the test's.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSet>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "download/downloadsession.h"
#include "download/redownload.h"
#include "platform/clock.h"
#include "support/sessionrecorder.h"
#include "support/testhome.h"

namespace {

// A transfer of either method that ends when the test ends it. In slot 0 it
// stands for method 1 (a stop writes "下载取消"); in slots 1 to 6 for method 2
// (it makes its placeholder at once, and a stop leaves the item as it is).
class FakeTransfer : public ItemTransfer {
public:
    // The file is closed when the constructor returns, so its two bytes are on disk before the
    // scheduler names the next item. Without it, two items called "Same" would both get Same.pdf
    // instead of Same.pdf and Same[001].pdf. Slot 0 makes no file, because method 1 settles its
    // name later.
    FakeTransfer(DownloadListModel* list, const TransferOrder& order, QObject* parent)
        : ItemTransfer(parent), order(order), m_list(list) {
        if (order.slot == 0) return;
        // The real control makes its file at once; the next name must see it.
        QFile file(order.targetPath);
        if (file.open(QIODevice::WriteOnly)) file.write("\x01\x00", 2);
    }
    DownloadItemId Item() const override { return order.item; }
    // Records the call and does nothing more, so no transfer can end inside the tick that starts
    // it. The end comes from End() or cancel().
    void Start() override { started = true; }
    // A second call, or one after End(), has no effect, so finished is emitted once. In slot 0 the
    // stop is reported through End() and writes to the item; in the other slots the item is left
    // alone, and any state it gets afterwards is the session's work.
    void cancel() override {
        if (ended) return;
        if (order.slot == 0) {
            End(ItemState::Failed, QStringLiteral("下载取消"));
            return;
        }
        ended = true;
        Q_EMIT finished({false, TransferResult::Ending::Abandoned});
    }
    // True stands for a request still waiting for its response headers. Housekeeping spares such a
    // transfer when the scheduler has stopped and cancels it once this is false.
    bool IsExecuting() const override { return executing; }

    // The item is changed before finished is emitted, because the session picks the cues and the
    // login's turn from the item's state and type. In the other order it would judge the old
    // values. An empty type leaves the column as it was.
    void End(ItemState state, const QString& sizeText = QStringLiteral("100"),
             const QString& type = QString(),
             TransferResult::Ending ending = TransferResult::Ending::Reported) {
        ended = true;
        m_list->Modify(order.item, [&](DownloadItem& item) {
            item.state = state;
            item.Text(DownloadColumn::Size) = sizeText;
            if (!type.isEmpty()) item.Text(DownloadColumn::Type) = type;
        });
        Q_EMIT finished({state == ItemState::Done, ending});
    }

    // A copy, so the order can be read long after the factory call has returned.
    const TransferOrder order;
    bool started = false;
    bool executing = false;
    bool ended = false;

private:
    // Not owned: the list belongs to the session.
    DownloadListModel* m_list;
};

class SchedulerTest : public ::testing::Test {
protected:
    // The folder ends in a slash, so tests can append file names directly. Method 1 is the
    // starting point, and tests of method 2 switch over themselves.
    SchedulerTest() : folder(testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/')) {
        SetOption(session, &DownloadOptions::method, DownloadMethod::Single);
        // Each transfer the session starts is made here and handed its parent, which owns it. For
        // slot 0 the pointer is noted; for the parallel slots the order is copied instead, so it
        // stays readable after the transfer is gone.
        session.SetTransferFactory([this](const TransferOrder& order, QObject* parent) {
            auto* transfer = new FakeTransfer(&list, order, parent);
            if (order.slot == 0)
                transfers.push_back(transfer);
            else
                parallel.push_back(order);
            return transfer;
        });
    }

    // Without a key the address is built from the name, so two items of the same name need keys of
    // their own to differ.
    DownloadItemId Add(const QString& name, const QString& type = QStringLiteral("pdf"),
                       const QString& key = QString()) {
        return list.Add(key.isEmpty() ? QStringLiteral("https://library.test/pdf/") + name : key, name, type,
                        folder, QString());
    }
    // The id must be in the list, since the result of Find is dereferenced unchecked.
    const DownloadItem& Item(DownloadItemId id) const { return *list.Find(id); }
    FakeTransfer* Last() const { return transfers.empty() ? nullptr : transfers.back(); }
    // The running parallel transfer of a slot.
    FakeTransfer* InSlot(int slot) const { return static_cast<FakeTransfer*>(session.SlotTransfer(slot)); }
    // A failed ASSERT leaves this helper alone, not the test that called it.
    void Touch(const QString& fileName, const QByteArray& content = "12345") {
        QFile file(folder + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Lets the zero-interval refill run.
    void Settle() {
        // The condition is never true, so the full waiting time passes each time. A refill is
        // queued when a transfer ends and does not run inside End(), so a test has to come through
        // here before it looks for the next start.
        WaitUntil([] { return false; }, 30);
    }

    QString folder;
    // Members are built in the order of declaration: the session takes the clock's address, and
    // the recorder and the list reference need the session. Moving one of them up would use an
    // object that does not exist yet.
    ManualClock clock;
    DownloadSession session{&clock};
    SessionRecorder view{session};
    DownloadListModel& list = session.List();
    // Every method-1 transfer made, ended ones included (they are deleted
    // later, so only the running one may be touched), and every method-2 order.
    std::vector<FakeTransfer*> transfers;
    std::vector<TransferOrder> parallel;
};

// --- the scheduler tick ----------------------------------------------------------------

TEST_F(SchedulerTest, EmptyListSwitchesTheSchedulerOffInItsFirstTick) {
    SetSchedulerTimer(session, true);
    session.Tick();
    EXPECT_FALSE(session.IsSchedulerOn());
    EXPECT_TRUE(transfers.empty());
}

TEST_F(SchedulerTest, EmptyListIsFinishedForTheHousekeepingTickWhichCuesWithSoundOn) {
    SetSchedulerTimer(session, true);
    SetOption(session, &DownloadOptions::soundCues, true);
    // Set to the opposite of the expected value, so the check shows that Housekeeping really
    // switched the entry back on.
    view.startEnabled = false;
    session.Housekeeping();
    EXPECT_FALSE(session.IsSchedulerOn());
    EXPECT_TRUE(view.startEnabled);
    EXPECT_EQ(view.cues, std::vector<Cue>{Cue::Finish});
    EXPECT_EQ(view.summary, QStringLiteral("总数:0 正在下载:0 等待:0 已完成:0 失败:0"));
}

TEST_F(SchedulerTest, IntervalCountsFromTheEndOfTheLastTransfer) {
    // 600 seconds are 600000 ms on the manual clock. The interval has to be exceeded, not just
    // reached: a tick at 600000 starts nothing and one at 600001 does.
    SetOption(session, &DownloadOptions::intervalSeconds, 600);
    SetSchedulerTimer(session, true);
    const DownloadItemId first = Add(QStringLiteral("A"));
    const DownloadItemId second = Add(QStringLiteral("B"));

    // From the window's load.
    clock.Advance(600000);
    session.Tick();
    EXPECT_TRUE(transfers.empty());
    clock.Advance(1);
    session.Tick();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(Last()->Item(), first);

    // A long transfer: the interval starts only when it ends.
    clock.Advance(900000);
    // 900001 ms or so after the start, an interval counted from there would be long over. The tick
    // right after this end must therefore start nothing; the next 600000 ms run from here.
    Last()->End(ItemState::Done);
    Settle();
    session.Tick();
    clock.Advance(600000);
    session.Tick();
    EXPECT_EQ(transfers.size(), 1u);
    clock.Advance(1);
    session.Tick();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(Last()->Item(), second);
}

TEST_F(SchedulerTest, IntervalZeroStartsTheNextItemAsSoonAsATransferEnds) {
    SetSchedulerTimer(session, true);
    const DownloadItemId ids[] = {Add(QStringLiteral("A")), Add(QStringLiteral("B")),
                                  Add(QStringLiteral("C"))};
    session.Tick();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(transfers.size(), size_t(i + 1));
        EXPECT_EQ(Last()->Item(), ids[i]);
        EXPECT_TRUE(session.TransferBusy());
        Last()->End(ItemState::Done);
        // The busy flag falls inside End(), before the next item is started from the event loop.
        EXPECT_FALSE(session.TransferBusy());
        Settle();  // no Tick() called by the test
    }
    EXPECT_EQ(transfers.size(), 3u);
    // Stopped in the meantime: an ending transfer starts nothing.
    Add(QStringLiteral("D"));
    // The tick starts D. The timer is then switched off before D ends, so the end must not queue a
    // refill that would start E.
    const DownloadItemId late = Add(QStringLiteral("E"));
    session.Tick();
    SetSchedulerTimer(session, false);
    Last()->End(ItemState::Done);
    Settle();
    EXPECT_EQ(Item(late).state, ItemState::Waiting);
}

// "开始下载" runs the scheduler's first tick before it returns, with every rule
// of a tick; the timer then goes on ticking.
struct StartCase {
    const char* name;
    int method;
    int items;
    int intervalSeconds;
    // Transfers of both methods are added together, so one column serves every row.
    size_t startedAtOnce;
    bool schedulerOnAfter;
};

// SchedulerTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class SchedulerStart : public SchedulerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SchedulerStart, TheFirstTickRunsAtTheClick) {
    const StartCase& c = GetParam();
    SetOption(session, &DownloadOptions::method, DownloadMethodFromNumber(c.method));
    // Three connections are set for every row, but only method 2 uses them: with four items method
    // 1 still starts one and method 2 starts three.
    SetOption(session, &DownloadOptions::connectionCount, 3);
    SetOption(session, &DownloadOptions::intervalSeconds, c.intervalSeconds);
    for (int i = 0; i < c.items; ++i) Add(QStringLiteral("P%1").arg(i));
    // One second has gone by, which is less than the 5 seconds of the last row, so that row must
    // start nothing while its scheduler stays on.
    clock.Advance(1000);
    session.Start();
    EXPECT_EQ(transfers.size() + parallel.size(), c.startedAtOnce);
    EXPECT_EQ(list.CountStates().downloading, int(c.startedAtOnce));
    EXPECT_EQ(session.IsSchedulerOn(), c.schedulerOnAfter);
    EXPECT_EQ(view.timerOn, c.schedulerOnAfter);
    // A second click while it runs starts nothing twice.
    session.Start();
    EXPECT_EQ(transfers.size() + parallel.size(), c.startedAtOnce);
}

// The number started is the smaller of the items and the three slots for method 2: 4 items give 3
// and 2 items give 2. An empty list turns the scheduler off within the click itself.
const StartCase kStartCases[] = {
    {"MethodOneStartsOneItem", 1, 4, 0, 1, true},
    {"MethodTwoFillsTheChosenSlots", 2, 4, 0, 3, true},
    {"MethodTwoWithFewerItemsThanSlots", 2, 2, 0, 2, true},
    {"EmptyListSwitchesTheSchedulerOffAtOnce", 2, 0, 0, 0, false},
    {"IntervalNotYetOverStartsNothingYet", 1, 2, 5, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SchedulerStart, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, MethodOneStartsOneItemCleanedAndClearedInListOrder) {
    SetSchedulerTimer(session, true);
    SetOption(session, &DownloadOptions::autoLocate, true);
    const DownloadItemId done = Add(QStringLiteral("Done"));
    // A finished item at the head of the list must be passed over, so the first start goes to the
    // second item.
    list.SetState(done, ItemState::Done);
    // The name holds characters that must be cleaned away, and the folder comes without its final
    // slash. Both are put right in the item itself: "a:b?c" becomes "abc" and the slash is back.
    const DownloadItemId waiting = list.Add(QStringLiteral("https://library.test/x"), QStringLiteral("a:b?c"),
                                            QStringLiteral("pdf"), folder.chopped(1), QString());
    // Text left from an earlier attempt. The start has to clear it, which NotStarted() confirms
    // below.
    list.SetText(waiting, DownloadColumn::Size, QStringLiteral("等待重新下载"));
    const DownloadItemId other = Add(QStringLiteral("Other"));
    session.Tick();
    session.Tick();  // busy: no second transfer
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_TRUE(Last()->started);
    EXPECT_EQ(Last()->Item(), waiting);
    const DownloadItem& item = Item(waiting);
    EXPECT_EQ(item.state, ItemState::Downloading);
    EXPECT_EQ(item.Name(), QStringLiteral("abc"));
    EXPECT_EQ(item.Folder(), folder);
    EXPECT_TRUE(item.NotStarted());
    EXPECT_EQ(view.scrolled, QList<DownloadItemId>{waiting});
    EXPECT_EQ(view.activity.last(), QStringLiteral("正在下载:abc"));
    EXPECT_EQ(Item(other).state, ItemState::Waiting);
}

TEST_F(SchedulerTest, SkipWithEveryFilePresentMarksAllInOneTickAndTheNextHousekeepingStops) {
    SetOption(session, &DownloadOptions::sameNamePolicy, SameNameActionFromText(QStringLiteral("跳过")));
    SetOption(session, &DownloadOptions::soundCues, true);
    SetSchedulerTimer(session, true);
    const DownloadItemId a = Add(QStringLiteral("A"));
    const DownloadItemId b = Add(QStringLiteral("B"));
    Touch(QStringLiteral("A.pdf"), "12345");
    Touch(QStringLiteral("B.pdf"), "1234567");
    // One tick goes on past skipped items until it finds one to start or the list ends. Here both
    // files exist, so both items become Done without a transfer, with the real file lengths of 5
    // and 7 bytes in the size columns.
    session.Tick();
    EXPECT_TRUE(transfers.empty());
    for (const auto& [id, length] : {std::pair{a, "5"}, std::pair{b, "7"}}) {
        EXPECT_EQ(Item(id).state, ItemState::Done);
        EXPECT_EQ(Item(id).Text(DownloadColumn::Size), QString::fromUtf8(length));
        EXPECT_EQ(Item(id).Text(DownloadColumn::Downloaded), QString::fromUtf8(length));
        EXPECT_EQ(Item(id).Text(DownloadColumn::Percent), QStringLiteral("已存在，跳过"));
    }
    // The tick found waiting items when it began, so it leaves the scheduler on. Housekeeping sees
    // that none remain and switches it off with the finish cue.
    EXPECT_TRUE(session.IsSchedulerOn());
    session.Housekeeping();
    EXPECT_FALSE(session.IsSchedulerOn());
    EXPECT_FALSE(view.indicator);
    EXPECT_EQ(view.cues, std::vector<Cue>{Cue::Finish});
}

TEST_F(SchedulerTest, BusyConnectionPutsTheItemBackForARetry) {
    const DownloadItemId a = Add(QStringLiteral("A"));
    const DownloadItemId b = Add(QStringLiteral("B"));
    session.StartSingleTransfer(a);
    ASSERT_EQ(transfers.size(), 1u);
    // Set by hand, as a tick would have done before the start. The refused start has to undo it,
    // or the item would stay Downloading with no transfer behind it.
    list.SetState(b, ItemState::Downloading);
    session.StartSingleTransfer(b);
    EXPECT_EQ(transfers.size(), 1u);
    EXPECT_EQ(Item(b).state, ItemState::Waiting);
    EXPECT_EQ(Item(b).Text(DownloadColumn::Size), QStringLiteral("等待重新下载"));
}

// The common end of a transfer: panel 2, the interval's start, the cues and
// the automatic login's turn.
struct EndingRow {
    // One way a transfer can end. The cues are compared in order, so a failed page must give Page
    // first and then Failure.
    const char* name;
    int method;
    ItemState state;
    const char* type;
    bool sound;
    std::vector<Cue> cues;
    bool pageHook;
    TransferResult::Ending ending = TransferResult::Ending::Reported;
};

class TransferEnding : public SchedulerTest, public ::testing::WithParamInterface<EndingRow> {};

TEST_P(TransferEnding, PanelTimeCuesAndLogin) {
    const EndingRow& row = GetParam();
    SetOption(session, &DownloadOptions::soundCues, row.sound);
    std::vector<DownloadItemId> logins;
    QObject::connect(&session, &DownloadSession::webPageTransferEnded,
                     [&](DownloadItemId id) { logins.push_back(id); });
    const DownloadItemId id = Add(QStringLiteral("Paper"));
    FakeTransfer* transfer = nullptr;
    // The start functions are called directly, without a tick, so method 1's item has to be marked
    // Downloading here. Method 2 uses slot 3 to show that the end frees that very slot.
    if (row.method == 1) {
        list.SetState(id, ItemState::Downloading);
        session.StartSingleTransfer(id);
        transfer = Last();
    } else {
        session.StartParallelTransfer(3, id, QStringLiteral("https://library.test/pdf/Paper"),
                           folder + QStringLiteral("Paper.pdf"));
        transfer = InSlot(3);
    }
    // Time moves between start and end, so LastFinishTime() can match the clock only if it was
    // taken at the end.
    clock.Advance(5000);
    transfer->End(row.state, QStringLiteral("100"), QString::fromUtf8(row.type), row.ending);
    // Only method 1 announces its start in this direct call. A quiet end adds no "完成下载" line,
    // though it still sets the finish time and frees the slot.
    const QStringList started = row.method == 1 ? QStringList{"正在下载:Paper"} : QStringList{};
    const QStringList ended =
        row.ending == TransferResult::Ending::Reported ? QStringList{"完成下载:Paper"} : QStringList{};
    EXPECT_EQ(view.activity, started + ended);
    EXPECT_EQ(session.LastFinishTime(), clock.NowMs());
    EXPECT_EQ(view.cues, row.cues);
    EXPECT_EQ(logins, row.pageHook ? std::vector<DownloadItemId>{id} : std::vector<DownloadItemId>{});
    EXPECT_FALSE(session.IsSlotBusy(row.method == 1 ? 0 : 3));
    // Checked for method 1 alone, whose end clears the flag at once. With parallel transfers the
    // flag is looked at after Housekeeping, in the test that switches methods.
    if (row.method == 1) {
        EXPECT_FALSE(session.TransferBusy());
    }
}

// Method 1 counts xml as a web page, method 2 does not; a quiet end of method
// 2 (an error, a time-out) only restarts the interval.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransferEnding,
    ::testing::Values(
        EndingRow{"DoneQuietly", 1, ItemState::Done, "pdf", true, {}, false},
        EndingRow{"FailedCues", 1, ItemState::Failed, "pdf", true, {Cue::Failure}, false},
        EndingRow{"PageCues", 1, ItemState::Done, "HTML", true, {Cue::Page}, true},
        EndingRow{"XmlCountsAsAPage", 1, ItemState::Done, "xml", true, {Cue::Page}, true},
        EndingRow{"FailedPageCuesBoth", 1, ItemState::Failed, "htm", true, {Cue::Page, Cue::Failure}, true},
        EndingRow{"NoSoundNoCues", 1, ItemState::Failed, "htm", false, {}, true},
        EndingRow{"ParallelPageCues", 2, ItemState::Done, "html", true, {Cue::Page}, true},
        EndingRow{"ParallelXmlIsNoPage", 2, ItemState::Done, "xml", true, {}, false},
        EndingRow{
            "ParallelFailedPageCuesBoth", 2, ItemState::Failed, "htm", true, {Cue::Page, Cue::Failure}, true},
        EndingRow{"ParallelQuietErrorOnlyRestartsTheInterval",
                  2,
                  ItemState::Failed,
                  "pdf",
                  true,
                  {},
                  false,
                  TransferResult::Ending::Quiet}),
    [](const auto& info) { return std::string(info.param.name); });

// --- method 2 and switching -----------------------------------------------------------------

TEST_F(SchedulerTest, MethodTwoFillsEveryFreeSlotInOneTickWithNumberedNames) {
    // Six slots with one taken leave five for eight items of the same name. The order for slot 2
    // is parallel[0], so the tick's orders are parallel[1] to parallel[5], and the sixth item,
    // ids[5], has to wait.
    SetOption(session, &DownloadOptions::method, DownloadMethod::Parallel);
    SetOption(session, &DownloadOptions::connectionCount, 6);
    SetOption(session, &DownloadOptions::autoLocate, true);
    // Slot 2 is at work on an item of its own already.
    const DownloadItemId busy = Add(QStringLiteral("Busy"));
    session.StartParallelTransfer(2, busy, QStringLiteral("https://library.test/busy"),
                       folder + QStringLiteral("Busy.pdf"));
    SetSchedulerTimer(session, true);
    std::vector<DownloadItemId> ids;
    for (int i = 0; i < 8; ++i)
        ids.push_back(Add(QStringLiteral("Same"), QStringLiteral("pdf"),
                          QStringLiteral("https://library.test/%1").arg(i)));
    session.Tick();
    ASSERT_EQ(parallel.size(), 6u);
    const int expectedSlots[] = {1, 3, 4, 5, 6};
    for (size_t i = 0; i < 5; ++i) {
        const TransferOrder& order = parallel[i + 1];
        EXPECT_EQ(order.slot, expectedSlots[i]);
        EXPECT_EQ(order.item, ids[i]);
        EXPECT_EQ(session.SlotItem(expectedSlots[i]), ids[i]);
        EXPECT_EQ(order.address, QStringLiteral("https://library.test/%1").arg(i));
        EXPECT_EQ(Item(ids[i]).state, ItemState::Downloading);
        EXPECT_TRUE(InSlot(expectedSlots[i])->started);
    }
    EXPECT_EQ(session.SlotItem(2), busy);
    // The fake for slot 1 has already put Same.pdf on disk when the second item is named, so that
    // one becomes Same[001]. The number goes into the item's name column as well as into the path.
    EXPECT_EQ(parallel[1].targetPath, folder + QStringLiteral("Same.pdf"));
    EXPECT_EQ(parallel[2].targetPath, folder + QStringLiteral("Same[001].pdf"));
    EXPECT_EQ(Item(ids[1]).Name(), QStringLiteral("Same[001]"));
    EXPECT_EQ(Item(ids[5]).state, ItemState::Waiting);
    // Seven with all six parallel slots taken; after Stop() the same count is one. So one more is
    // counted besides the parallel transfers.
    EXPECT_EQ(session.CountDownloaderControls(), 7);
    EXPECT_TRUE(session.TransferBusy());
    // Each start is marked once: Downloading, and scrolled to once.
    EXPECT_EQ(view.scrolled.count(ids[0]), 1);

    // With interval 0 a freed slot is filled again at once.
    InSlot(4)->End(ItemState::Done);
    // The slot is free as soon as End() returns, and the refill follows in Settle(). It takes slot
    // 4 again with the first item still waiting.
    EXPECT_FALSE(session.IsSlotBusy(4));
    Settle();
    ASSERT_EQ(parallel.size(), 7u);
    EXPECT_EQ(parallel[6].slot, 4);
    EXPECT_EQ(parallel[6].item, ids[5]);
}

// The names both methods start with: cleaned of control and bidi characters,
// never empty, numbered within the file system's limit (method 2 names its
// target at once; method 1 when the headers are in).
struct StartNameRow {
    const char* name;
    QString itemName;
    QString present;         // a file already in the folder, "" for none
    QString expectedFirst;   // method 1's name column once started (numbered later)
    QString expected;        // method 2's name column once started
    QString expectedTarget;  // method 2's target file name
};

// The parameter is a pair of row and method number, so the same name is tried with both methods.
class StartNames : public SchedulerTest,
                   public ::testing::WithParamInterface<std::tuple<StartNameRow, int>> {};

TEST_P(StartNames, CleanedVisibleAndWithinTheLimit) {
    const auto& [row, method] = GetParam();
    SetOption(session, &DownloadOptions::method, DownloadMethodFromNumber(method));
    SetOption(session, &DownloadOptions::connectionCount, 1);
    if (!row.present.isEmpty()) Touch(row.present);
    const DownloadItemId id = list.Add(QStringLiteral("https://library.test/x"), row.itemName,
                                       QStringLiteral("pdf"), folder, QString());
    SetSchedulerTimer(session, true);
    session.Tick();
    EXPECT_EQ(Item(id).state, ItemState::Downloading);
    // Method 1 has not numbered the name yet at this point, so only the cleaned name is compared
    // and no path. Method 2 has fixed both.
    if (method == 1) {
        EXPECT_EQ(Item(id).Name(), row.expectedFirst);
    } else {
        ASSERT_EQ(parallel.size(), 1u);
        EXPECT_EQ(Item(id).Name(), row.expected);
        EXPECT_EQ(parallel[0].targetPath, folder + row.expectedTarget);
    }
}

// Repeats the piece as many times as the second argument says; zero gives an empty string.
QString Twice(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Three rows by two methods make six tests. In the overflow row the 120-character name is taken,
// and method 2 falls back to 83 wide brackets. Each is 3 bytes in UTF-8, so the name has 249
// bytes, 253 with ".pdf". One bracket more would make 256, above the usual limit of 255 bytes for
// a file name.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartNames,
    ::testing::Combine(::testing::Values(StartNameRow{"DotsOnly", "..", "", "未命名", "未命名", "未命名.pdf"},
                                         StartNameRow{"ControlsAndBidi", "Annual report\u202Efdp.exe\x1b", "",
                                                      "Annual reportfdp.exe", "Annual reportfdp.exe",
                                                      "Annual reportfdp.exe.pdf"},
                                         StartNameRow{"QuotedBracketsOverflow", Twice("[]", 60),
                                                      Twice("[]", 60) + ".pdf", Twice("[]", 60),
                                                      Twice("『』", 41) + "『",
                                                      Twice("『』", 41) + "『.pdf"}),
                       ::testing::Values(1, 2)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_Method" +
               std::to_string(std::get<1>(info.param));
    });

TEST_F(SchedulerTest, MethodTwoWithEveryChosenSlotBusyStartsNothing) {
    SetOption(session, &DownloadOptions::method, DownloadMethod::Parallel);
    // With one connection chosen, slots 2 to 6 stay out of use even though they are empty, so a
    // busy slot 1 is enough to hold the item back.
    SetOption(session, &DownloadOptions::connectionCount, 1);
    const DownloadItemId busy = Add(QStringLiteral("Busy"));
    session.StartParallelTransfer(1, busy, QStringLiteral("https://library.test/busy"),
                       folder + QStringLiteral("Busy.pdf"));
    SetSchedulerTimer(session, true);
    const DownloadItemId id = Add(QStringLiteral("A"));
    session.Tick();
    EXPECT_EQ(Item(id).state, ItemState::Waiting);
    EXPECT_TRUE(transfers.empty());
    EXPECT_EQ(parallel.size(), 1u);
}

TEST_F(SchedulerTest, SwitchedMethodAppliesFromTheNextTick) {
    SetOption(session, &DownloadOptions::method, DownloadMethod::Parallel);
    SetOption(session, &DownloadOptions::connectionCount, 2);
    SetSchedulerTimer(session, true);
    for (int i = 0; i < 4; ++i) Add(QStringLiteral("P%1").arg(i));
    session.Tick();
    EXPECT_EQ(parallel.size(), 2u);
    EXPECT_TRUE(transfers.empty());

    // Method 1 starts nothing while the parallel transfers hold the busy
    // flag; they go on, and once they have ended the flag is cleared and the
    // next tick starts the single connection.
    SetOption(session, &DownloadOptions::method, DownloadMethod::Single);
    session.Tick();
    EXPECT_EQ(parallel.size(), 2u);
    EXPECT_TRUE(transfers.empty());
    // Two items are still waiting, but the freed slot is not filled again, because the method is
    // Single by now. Housekeeping clears the busy flag only after slot 2 has ended too.
    InSlot(1)->End(ItemState::Done);
    session.Housekeeping();
    EXPECT_TRUE(session.TransferBusy()) << "slot 2 is still at work";
    InSlot(2)->End(ItemState::Done);
    session.Housekeeping();
    EXPECT_FALSE(session.TransferBusy());
    session.Tick();
    ASSERT_EQ(transfers.size(), 1u);
    // P0 and P1 went to the parallel slots, so P2 is the first one waiting.
    EXPECT_EQ(Item(Last()->Item()).Name(), QStringLiteral("P2"));

    // Back in method 2 the free slots are filled beside the running method-1 transfer.
    SetOption(session, &DownloadOptions::method, DownloadMethod::Parallel);
    session.Tick();
    ASSERT_EQ(parallel.size(), 3u);
    EXPECT_EQ(Item(parallel.back().item).Name(), QStringLiteral("P3"));
    // P3 is already running and nothing waits any more, so the refill after this end adds no
    // order.
    Last()->End(ItemState::Done);
    Settle();
    EXPECT_EQ(parallel.size(), 3u);
}

// --- housekeeping ----------------------------------------------------------------------------

TEST_F(SchedulerTest, IndicatorAndStartEntryFollowTheScheduler) {
    Add(QStringLiteral("A"));
    SetSchedulerTimer(session, true);
    session.Housekeeping();
    EXPECT_TRUE(view.indicator);
    EXPECT_FALSE(view.startEnabled);
    SetSchedulerTimer(session, false);
    session.Housekeeping();
    EXPECT_FALSE(view.indicator);
    EXPECT_TRUE(view.startEnabled);
}

TEST_F(SchedulerTest, AutoStartWhenItemsHaveNotBeenStarted) {
    const DownloadItemId id = Add(QStringLiteral("A"));
    list.SetState(id, ItemState::Failed);
    SetOption(session, &DownloadOptions::autoStart, true);
    session.Housekeeping();
    EXPECT_TRUE(session.IsSchedulerOn());  // empty columns 2-4 count whatever the state

    // Switched off by hand so that the second Housekeeping starts from the same state as the
    // first. One filled column is then enough for the failed item to count as started, and
    // automatic start leaves it alone.
    SetSchedulerTimer(session, false);
    list.SetText(id, DownloadColumn::Size, QStringLiteral("下载失败"));
    session.Housekeeping();
    EXPECT_FALSE(session.IsSchedulerOn());
}

TEST_F(SchedulerTest, AutomaticRedownloadRequeuesFailedItemsAndRestartsInTheSameTick) {
    SetOption(session, &DownloadOptions::autoRedownload, true);
    SetOption(session, &DownloadOptions::soundCues, true);
    const DownloadItemId failed =
        Add(QStringLiteral("F"), QStringLiteral("htm"), QStringLiteral("https://a.test/1|https://b.test/1"));
    list.Modify(failed, [](DownloadItem& item) {
        item.state = ItemState::Failed;
        item.Text(DownloadColumn::Size) = QStringLiteral("下载失败");
    });
    const DownloadItemId done = Add(QStringLiteral("D"));
    list.SetState(done, ItemState::Done);
    // The scheduler is off before this call. The failed item is put back first and the scheduler
    // turned on in the same pass. Its key is turned by one address, so the retry begins with the
    // other source.
    session.Housekeeping();
    EXPECT_TRUE(session.IsSchedulerOn());
    EXPECT_EQ(Item(failed).state, ItemState::Waiting);
    EXPECT_EQ(Item(failed).Type(), QStringLiteral("xxx"));
    EXPECT_EQ(Item(failed).key, QStringLiteral("https://b.test/1|https://a.test/1"));
    EXPECT_TRUE(Item(failed).NotStarted());
    EXPECT_EQ(Item(done).state, ItemState::Done);
}

TEST_F(SchedulerTest, AutomaticRedownloadWithNothingToRequeueStaysQuiet) {
    SetOption(session, &DownloadOptions::autoRedownload, true);
    SetOption(session, &DownloadOptions::soundCues, true);
    list.SetState(Add(QStringLiteral("D")), ItemState::Done);
    SetSchedulerTimer(session, true);
    // Three passes, yet one cue: the first switches the scheduler off and plays it, and the later
    // ones find nothing to finish again.
    for (int tick = 0; tick < 3; ++tick) session.Housekeeping();
    EXPECT_FALSE(session.IsSchedulerOn());
    EXPECT_EQ(view.cues, std::vector<Cue>{Cue::Finish});
}

struct RedownloadChoiceRow {
    const char* name;
    int choice;
    bool failedBack;
    bool pageBack;
};

class AutomaticRedownloadChoice : public SchedulerTest,
                                  public ::testing::WithParamInterface<RedownloadChoiceRow> {};

// One failed item and one finished page, which has a file on disk, meet each choice. The page's
// file must disappear exactly when the page goes back. At least one item is requeued in every row,
// so the scheduler always ends up on.
TEST_P(AutomaticRedownloadChoice, RequeuesWhatTheChoiceNames) {
    const RedownloadChoiceRow& row = GetParam();
    SetOption(session, &DownloadOptions::autoRedownload, true);
    SetOption(session, &DownloadOptions::redownloadChoice, RedownloadChoice(row.choice));
    const DownloadItemId failed = Add(QStringLiteral("F"));
    list.SetState(failed, ItemState::Failed);
    // An xml item counts as a web page for choices 1 and 2 here, unlike in
    // RedownloadFailedAndWebPageItems, which leaves a finished xml item alone.
    const DownloadItemId page = Add(QStringLiteral("P"), QStringLiteral("xml"));
    list.SetState(page, ItemState::Done);
    Touch(QStringLiteral("P.xml"));
    session.Housekeeping();
    EXPECT_EQ(Item(failed).state == ItemState::Waiting, row.failedBack);
    EXPECT_EQ(Item(page).state == ItemState::Waiting, row.pageBack);
    EXPECT_EQ(QFile::exists(folder + QStringLiteral("P.xml")), !row.pageBack);
    EXPECT_TRUE(session.IsSchedulerOn());
}

INSTANTIATE_TEST_SUITE_P(Rows, AutomaticRedownloadChoice,
                         ::testing::Values(RedownloadChoiceRow{"FailedItems", 0, true, false},
                                           RedownloadChoiceRow{"WebPageItems", 1, false, true},
                                           RedownloadChoiceRow{"Both", 2, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, FiveFailuresStopTheSchedulerAndAStreamingTransferEndsCancelled) {
    SetOption(session, &DownloadOptions::stopAfterFiveErrors, true);
    SetOption(session, &DownloadOptions::soundCues, true);
    SetSchedulerTimer(session, true);
    for (int i = 0; i < 4; ++i) list.SetState(Add(QStringLiteral("F%1").arg(i)), ItemState::Failed);
    // The fifth error is a finished web page, with its type in capitals: pages count beside
    // failures, and case does not matter. The tick below still starts a transfer, because the
    // count is taken in Housekeeping.
    list.SetState(Add(QStringLiteral("Page"), QStringLiteral("HTM")), ItemState::Done);
    const DownloadItemId next = Add(QStringLiteral("Next"));
    const DownloadItemId later = Add(QStringLiteral("Later"));
    session.Tick();
    ASSERT_EQ(transfers.size(), 1u);
    ASSERT_EQ(Last()->Item(), next);
    Last()->executing = true;  // still waiting for the response headers

    // This pass switches the scheduler off but must not end the transfer, whose headers are still
    // awaited.
    session.Housekeeping();
    EXPECT_FALSE(session.IsSchedulerOn());
    EXPECT_EQ(view.cues, std::vector<Cue>{Cue::Finish});
    session.Tick();
    EXPECT_EQ(transfers.size(), 1u);
    // The answer has not begun: the transfer goes on.
    session.Housekeeping();
    EXPECT_FALSE(Last()->ended);
    EXPECT_TRUE(session.TransferBusy());
    // Streaming now: the next housekeeping tick clears the busy flag and the
    // transfer ends cancelled.
    Last()->executing = false;
    session.Housekeeping();
    EXPECT_TRUE(Last()->ended);
    EXPECT_EQ(Item(next).state, ItemState::Failed);
    EXPECT_EQ(Item(next).Text(DownloadColumn::Size), QStringLiteral("下载取消"));
    // The cancelled transfer ended while the scheduler was off, so its end does not bring up the
    // next item.
    EXPECT_EQ(Item(later).state, ItemState::Waiting);
}

TEST_F(SchedulerTest, FourFailuresDoNotStop) {
    SetOption(session, &DownloadOptions::stopAfterFiveErrors, true);
    SetSchedulerTimer(session, true);
    // Three plain failures and one failed page make four. If the page counted both as failed and
    // as a page, the sum would be five and the scheduler would stop.
    for (int i = 0; i < 3; ++i) list.SetState(Add(QStringLiteral("F%1").arg(i)), ItemState::Failed);
    // Failed and a web page at once counts once.
    list.SetState(Add(QStringLiteral("Page"), QStringLiteral("html")), ItemState::Failed);
    Add(QStringLiteral("Next"));
    session.Housekeeping();
    EXPECT_TRUE(session.IsSchedulerOn());
}

// --- stop -----------------------------------------------------------------------------------

TEST_F(SchedulerTest, StopEndsEveryTransferAndTurnsDownloadingItemsFailed) {
    // Both automatic options are on so that Stop() has to switch them off. Otherwise the
    // Housekeeping at the end could requeue the failed items or start the list again.
    SetOption(session, &DownloadOptions::autoStart, true);
    SetOption(session, &DownloadOptions::autoRedownload, true);
    SetOption(session, &DownloadOptions::method, DownloadMethod::Parallel);
    SetOption(session, &DownloadOptions::connectionCount, 2);
    SetSchedulerTimer(session, true);
    const DownloadItemId a = Add(QStringLiteral("A"));
    const DownloadItemId b = Add(QStringLiteral("B"));
    const DownloadItemId c = Add(QStringLiteral("C"));
    const DownloadItemId d = Add(QStringLiteral("D"));
    // A method-1 transfer, then two parallel ones beside it.
    SetOption(session, &DownloadOptions::method, DownloadMethod::Single);
    // A goes to the single connection, and the tick after the switch gives B and C to slots 1 and
    // 2. D finds no slot and is the item that Stop() must leave waiting.
    session.Tick();
    ASSERT_EQ(transfers.size(), 1u);
    SetOption(session, &DownloadOptions::method, DownloadMethod::Parallel);
    session.Tick();
    ASSERT_EQ(parallel.size(), 2u);
    EXPECT_TRUE(session.TransferBusy());
    EXPECT_TRUE(session.TransfersRunning());

    session.Stop();
    EXPECT_FALSE(session.IsSchedulerOn());
    EXPECT_FALSE(session.TransferBusy());
    EXPECT_FALSE(session.Options().autoStart);
    EXPECT_FALSE(session.Options().autoRedownload);
    EXPECT_EQ(session.CountDownloaderControls(), 1);
    EXPECT_FALSE(session.TransfersRunning());
    EXPECT_FALSE(view.timerOn);
    for (const DownloadItemId id : {a, b, c}) EXPECT_EQ(Item(id).state, ItemState::Failed);
    // This text comes from the method-1 transfer's own cancel. B's transfer writes nothing when it
    // is given up, so B's Failed state is set by the session.
    EXPECT_EQ(Item(a).Text(DownloadColumn::Size), QStringLiteral("下载取消"));
    EXPECT_TRUE(Item(b).NotStarted()) << "a parallel transfer given up writes nothing";
    EXPECT_EQ(Item(d).state, ItemState::Waiting);
    // An item id of 0 means an empty slot. Slot 0 is the single connection, so the loop covers
    // both methods.
    for (int slot = 0; slot <= 6; ++slot) EXPECT_EQ(session.SlotItem(slot), 0u);
    // Nothing starts again by itself.
    Settle();
    session.Housekeeping();
    EXPECT_FALSE(session.IsSchedulerOn());
    EXPECT_EQ(transfers.size(), 1u);
}

// --- the re-download family -------------------------------------------------------------------

class RedownloadTest : public SchedulerTest {};

TEST_F(RedownloadTest, FailedItemsGoBackWithTheirTypeKeyAndColumnsReset) {
    const DownloadItemId page = Add(QStringLiteral("Page"), QStringLiteral("HTML"),
                                    QStringLiteral("https://a.test/1|https://b.test/1|https://c.test/1"));
    list.Modify(page, [](DownloadItem& item) {
        item.state = ItemState::Failed;
        item.Text(DownloadColumn::Size) = QStringLiteral("下载失败");
        item.Text(DownloadColumn::Downloaded) = QStringLiteral("10");
        item.Text(DownloadColumn::Percent) = QStringLiteral("3%");
    });
    const DownloadItemId pdf = Add(QStringLiteral("Pdf"));
    list.SetState(pdf, ItemState::Failed);
    const DownloadItemId done = Add(QStringLiteral("Done"));
    list.SetState(done, ItemState::Done);
    EXPECT_EQ(RedownloadFailedItems(list), 2);
    EXPECT_EQ(Item(page).state, ItemState::Waiting);
    EXPECT_EQ(Item(page).Type(), QStringLiteral("xxx"));
    // The last address moves to the front and the others keep their order: a, b, c becomes c, a,
    // b. With two addresses this looks like a swap, so three are used here.
    EXPECT_EQ(Item(page).key, QStringLiteral("https://c.test/1|https://a.test/1|https://b.test/1"));
    EXPECT_TRUE(Item(page).NotStarted());
    // Only a page type is replaced by "xxx"; the failed PDF keeps its type because that was right
    // from the start.
    EXPECT_EQ(Item(pdf).Type(), QStringLiteral("pdf"));
    EXPECT_EQ(Item(done).state, ItemState::Done);
}

TEST_F(RedownloadTest, WebPageEntryDeletesThePagesAndPutsThePlaceholderOnXmlToo) {
    const DownloadItemId htm = Add(QStringLiteral("Login"), QStringLiteral("htm"),
                                   QStringLiteral("https://a.test/1|https://b.test/1"));
    list.SetState(htm, ItemState::Done);
    Touch(QStringLiteral("Login.htm"));
    const DownloadItemId xml = Add(QStringLiteral("Feed"), QStringLiteral("xml"));
    list.SetState(xml, ItemState::Done);
    Touch(QStringLiteral("Feed.xml"));
    Touch(QStringLiteral("Feed.xxx"));  // the second deletion looks under the new type
    // A page that is still waiting has no result to throw away, so it keeps its type and is not
    // among the two counted.
    const DownloadItemId waitingPage = Add(QStringLiteral("Wait"), QStringLiteral("htm"));
    const DownloadItemId pdf = Add(QStringLiteral("Pdf"));
    list.SetState(pdf, ItemState::Done);
    Touch(QStringLiteral("Pdf.pdf"));

    EXPECT_EQ(RedownloadWebPageItems(list), 2);
    EXPECT_EQ(Item(htm).Type(), QStringLiteral("xxx"));
    EXPECT_EQ(Item(htm).key, QStringLiteral("https://b.test/1|https://a.test/1"));
    EXPECT_EQ(Item(xml).Type(), QStringLiteral("xxx"));
    EXPECT_EQ(Item(waitingPage).Type(), QStringLiteral("htm"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Pdf.pdf"});
}

TEST_F(RedownloadTest, FailedItemNeverDeletesTheFileItsNamePointsAt) {
    // The first item downloaded Paper.pdf; the second, of the same name,
    // failed before it was given a numbered name.
    const DownloadItemId good =
        Add(QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("https://a.test/1"));
    // The finished item owns Paper.pdf, and the two items after it only share its name. Deleting
    // by name and type on a retry would destroy this good file.
    list.SetState(good, ItemState::Done);
    Touch(QStringLiteral("Paper.pdf"), "%PDF-1.4 good");
    const DownloadItemId failed =
        Add(QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("https://a.test/2"));
    list.SetState(failed, ItemState::Failed);
    const DownloadItemId tooLarge =
        Add(QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("https://a.test/3"));
    list.Modify(tooLarge, [](DownloadItem& item) {
        item.state = ItemState::Done;
        item.Text(DownloadColumn::Percent) = QStringLiteral("大文件，跳过");
    });
    EXPECT_EQ(RedownloadFailedItems(list), 1);
    // The item skipped for its size is Done, not Failed, so the call above does not count it.
    // Choosing it directly puts it back, again without touching the file of that name.
    EXPECT_EQ(RedownloadSelectedItems(list, {tooLarge}), 1);
    QFile kept(folder + QStringLiteral("Paper.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("%PDF-1.4 good"));
}

TEST_F(RedownloadTest, SmallerThanTakesOnlyCompleteTransfersBelowTheNumber) {
    const DownloadItemId small = Add(QStringLiteral("S"));
    list.Modify(small, [](DownloadItem& item) {
        item.state = ItemState::Done;
        // The size column may hold a grouping comma, so "50,000" has to equal the 50000 downloaded
        // before the transfer counts as complete.
        item.Text(DownloadColumn::Size) = QStringLiteral("50,000");
        item.Text(DownloadColumn::Downloaded) = QStringLiteral("50000");
    });
    const DownloadItemId partial = Add(QStringLiteral("P"));
    list.Modify(partial, [](DownloadItem& item) {
        item.state = ItemState::Failed;
        item.Text(DownloadColumn::Size) = QStringLiteral("80000");
        item.Text(DownloadColumn::Downloaded) = QStringLiteral("50000");
    });
    // Both items have 50000 bytes, below the limit of 100000. The second has a size of 80000 and
    // is Failed, so it is left out for being incomplete and not for its size.
    EXPECT_EQ(RedownloadItemsSmallerThan(list, 100000), 1);
    EXPECT_EQ(Item(small).state, ItemState::Waiting);
    EXPECT_EQ(Item(partial).state, ItemState::Failed);
}

TEST_F(RedownloadTest, FailedAndPagesTakesDonePagesAndFailedItems) {
    const DownloadItemId failed = Add(QStringLiteral("F"));
    list.SetState(failed, ItemState::Failed);
    const DownloadItemId page = Add(QStringLiteral("P"), QStringLiteral("html"));
    list.SetState(page, ItemState::Done);
    const DownloadItemId xml = Add(QStringLiteral("X"), QStringLiteral("xml"));
    list.SetState(xml, ItemState::Done);
    EXPECT_EQ(RedownloadFailedAndWebPageItems(list), 2);
    // The finished xml item stays as it is: this call takes html pages and failed items.
    EXPECT_EQ(Item(xml).state, ItemState::Done);
    EXPECT_EQ(Item(page).Type(), QStringLiteral("xxx"));
}

}  // namespace
