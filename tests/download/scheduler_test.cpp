// The scheduler with the real download list, a recording window and fake
// transfers that end when the test says so: timing and order are the test's.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSet>
#include <map>
#include <memory>
#include <vector>

#include "download/redownload.h"
#include "download/scheduler.h"
#include "download/transferslots.h"
#include "platform/clock.h"
#include "support/testhome.h"

namespace {

// The window as the scheduler sees it, with every effect recorded.
class RecordingHost : public SchedulerHost {
public:
    // Returned by value, so the scheduler works on a copy. A test that edits options between two
    // ticks therefore changes what the next call to Options() hands out.
    DownloadOptions Options() const override { return options; }
    ProxyChoice Proxy() const override { return {}; }
    // The size limit is fixed here; a test that needs another one has to turn it into a field like
    // the options.
    double MaxFileSizeMB() const override { return 10; }
    bool IsTickOn() const override { return tickOn; }
    void SetTickOn(bool on) override { tickOn = on; }
    bool TransferBusy() const override { return busy; }
    void SetTransferBusy(bool value) override { busy = value; }
    qint64 LastFinishTime() const override { return lastFinish; }
    void SetLastFinishTime(qint64 ms) override { lastFinish = ms; }
    // The slot number is the index, and there is no range check: it has to stay within 0 to 11.
    // The tests use slots 1 to 6, so index 0 stays unused by them.
    void SetSlotItem(int slot, DownloadItemId item) override { slotItem[size_t(slot)] = item; }
    void SetStartEnabled(bool enabled) override { startEnabled = enabled; }
    void SetIndicatorVisible(bool visible) override { indicator = visible; }
    // Appended, so a test can compare the whole sequence of texts. The connection state and the
    // summary below keep just the latest text.
    void ShowActivity(const QString& text) override { activity << text; }
    void ShowConnectionState(const QString& text) override { connection = text; }
    void ShowSummary(const QString& text) override { summary = text; }
    void ScrollIntoView(DownloadItemId item) override { scrolled << item; }
    // Clears the two options that let Housekeeping() switch the scheduler on again. The stop test
    // depends on this: it calls Housekeeping() after Stop() and expects the tick to stay off.
    void ClearAutomaticOptions() override {
        options.autoStart = false;
        options.autoRedownload = false;
    }
    void PlayCue(Cue cue) override { cues.push_back(cue); }

    DownloadOptions options;
    bool tickOn = false;
    bool busy = false;
    qint64 lastFinish = 0;
    std::array<DownloadItemId, 12> slotItem{};
    // Starts out true, so a test that wants to see the scheduler enable the entry has to set it to
    // false first.
    bool startEnabled = true;
    bool indicator = false;
    QStringList activity;
    QString connection;
    QString summary;
    QList<DownloadItemId> scrolled;
    std::vector<Cue> cues;
};

// A method-1 transfer that ends when the test ends it.
class FakeTransfer : public ItemTransfer {
public:
    // The parent goes to the base class. The list is only borrowed and must outlive the transfer,
    // because End() writes the result into it.
    FakeTransfer(DownloadListModel* list, DownloadItemId item, QObject* parent)
        : ItemTransfer(parent), m_list(list), m_item(item) {}
    DownloadItemId Item() const override { return m_item; }
    // Only notes the call. The transfer then stays open until the test calls End() or the
    // scheduler calls cancel().
    void Start() override { started = true; }
    // Cancelling takes the same path as a failure, through End(), so the item turns Failed and
    // finished is emitted. After an end it does nothing, so a late cancel neither overwrites the
    // result nor emits the signal again.
    void cancel() override {
        if (ended) return;
        End(ItemState::Failed, QStringLiteral("下载取消"));
    }
    // Set by the test. True plays the phase before the answer begins, in which Housekeeping()
    // leaves a transfer alone; false plays the streaming phase, in which it can be cancelled.
    bool IsExecuting() const override { return executing; }

    // Plays the end of a transfer. An empty type keeps the one the item has; a given type replaces
    // it, as when a download expected to be a pdf turns out to be an HTML page.
    void End(ItemState state, const QString& sizeText = QStringLiteral("100"),
             const QString& type = QString()) {
        // Set before the list changes and the signal goes out, so a cancel() called from a handler
        // of either returns at once.
        ended = true;
        // The list is written before finished is emitted, so whoever handles the signal already
        // finds the final state, size and type in the item. The page cue and the login hook depend
        // on that type.
        m_list->Modify(m_item, [&](DownloadItem& item) {
            item.state = state;
            item.Text(DownloadColumn::Size) = sizeText;
            if (!type.isEmpty()) item.Text(DownloadColumn::Type) = type;
        });
        Q_EMIT finished(state == ItemState::Done);
    }

    bool started = false;
    bool executing = false;
    bool ended = false;

private:
    DownloadListModel* m_list;
    DownloadItemId m_item;
};

// Parallel transfers that run until the test frees their slot.
class FakeSlots : public TransferSlots {
public:
    struct Start {
        int slot;
        DownloadItemId item;
        QString address;
        QString target;
    };
    // A slot counts as busy from its start until Free() or UnloadAll(), or when a test puts its
    // number into the set by hand.
    bool IsSlotBusy(int slot) const override { return busy.contains(slot); }
    void 多线程下载(int slot, DownloadItemId item, const QString& address,
                    const QString& targetPath) override {
        busy.insert(slot);
        // Kept in the order of the calls, so a test can check which item went to which slot and in
        // what order.
        starts.push_back({slot, item, address, targetPath});
        // The real control makes its file at once; the next name must see it.
        QFile file(targetPath);
        if (file.open(QIODevice::WriteOnly)) file.write("\x01\x00", 2);
    }
    // Empties the slots without calling onSlotFreed, so unloading does not set off a refill. It
    // does not touch the list either: turning the items Failed is left to the caller.
    void UnloadAll() override {
        ++unloads;
        busy.clear();
    }
    int CountDownloaderControls() const override { return 1 + int(busy.size()); }
    // The slot leaves the busy set before the callback runs, so a scheduler that looks for free
    // slots in answer to it finds this one. The callback may be unset.
    void Free(int slot) {
        busy.remove(slot);
        if (onSlotFreed) onSlotFreed(slot);
    }

    QSet<int> busy;
    std::vector<Start> starts;
    int unloads = 0;
};

// Common ground of the tests: a real list and scheduler on a manual clock, with fakes for the
// window and the transfers. GoogleTest builds a new object for each test, so nothing carries over.
// A test drives it by setting host options, adding items, calling Tick() or Housekeeping() and
// ending transfers by hand. Method 1 is preset; a test of method 2 also has to hand over the
// slots, apart from the one that checks what happens without them.
class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() : folder(testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/')) {
        host.options.method = 1;
        // Plays the loading of the window: the first interval is measured from this moment.
        host.lastFinish = clock.NowMs();
        // Every transfer the scheduler asks for passes through here, so the size of transfers is
        // the number of method-1 starts so far, ended ones included. The vector holds plain
        // pointers and owns nothing.
        scheduler.SetTransferFactory([this](DownloadItemId item, QObject* parent) {
            auto* transfer = new FakeTransfer(&list, item, parent);
            transfers.push_back(transfer);
            return transfer;
        });
    }

    // Without a key the address is built from the name, so items of the same name get the same
    // key. Tests that need several items of one name pass a key of their own.
    DownloadItemId Add(const QString& name, const QString& type = QStringLiteral("pdf"),
                       const QString& key = QString()) {
        return list.Add(key.isEmpty() ? QStringLiteral("https://library.test/pdf/") + name : key, name, type,
                        folder, QString());
    }
    // The id must be one the list holds, because the result of Find() is dereferenced unchecked.
    const DownloadItem& Item(DownloadItemId id) const { return *list.Find(id); }
    // Null before the first start, which is why the tests assert the number of transfers before
    // they use it.
    FakeTransfer* Last() const { return transfers.empty() ? nullptr : transfers.back(); }
    // A failed assertion leaves only this helper; the calling test goes on. The content matters
    // where sizes are compared: the default is 5 bytes long.
    void Touch(const QString& fileName, const QByteArray& content = "12345") {
        QFile file(folder + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Lets the zero-interval refill run.
    void Settle() {
        // The condition is never true, so the wait lasts to its limit. That also suits tests which
        // expect that nothing starts.
        WaitUntil([] { return false; }, 30);
    }

    QString folder;
    ManualClock clock;
    DownloadListModel list;
    RecordingHost host;
    FakeSlots slots;
    // Declared after the list, the host, the clock and the slots it points to. Members are
    // destroyed in reverse order, so the scheduler goes before them.
    DownloadScheduler scheduler{&list, &host, &clock};
    std::vector<FakeTransfer*> transfers;
};

// --- the scheduler tick ----------------------------------------------------------------

TEST_F(SchedulerTest, EmptyListSwitchesTheSchedulerOffInItsFirstTick) {
    host.tickOn = true;
    scheduler.Tick();
    EXPECT_FALSE(host.tickOn);
    EXPECT_TRUE(transfers.empty());
}

TEST_F(SchedulerTest, EmptyListIsFinishedForTheHousekeepingTickWhichCuesWithSoundOn) {
    host.tickOn = true;
    host.options.soundCues = true;
    // Set against its default, so the true expected below can only come from Housekeeping().
    host.startEnabled = false;
    scheduler.Housekeeping();
    EXPECT_FALSE(host.tickOn);
    EXPECT_TRUE(host.startEnabled);
    EXPECT_EQ(host.cues, std::vector<Cue>{Cue::Finish});
    EXPECT_EQ(host.summary, QStringLiteral("总数:0 正在下载:0 等待:0 已完成:0 失败:0"));
}

TEST_F(SchedulerTest, IntervalCountsFromTheEndOfTheLastTransfer) {
    host.options.intervalSeconds = 600;
    host.tickOn = true;
    const DownloadItemId first = Add(QStringLiteral("A"));
    const DownloadItemId second = Add(QStringLiteral("B"));

    // From the window's load.
    clock.Advance(600000);
    // 600 seconds are 600000 ms, and exactly that much has passed. The tick must not start yet:
    // the elapsed time has to exceed the interval, which the one extra millisecond achieves.
    scheduler.Tick();
    EXPECT_TRUE(transfers.empty());
    clock.Advance(1);
    scheduler.Tick();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(Last()->Item(), first);

    // A long transfer: the interval starts only when it ends.
    clock.Advance(900000);
    // The transfer ends 1500001 ms after the load. Counted from its start the interval would be
    // long over, so the tick right after this shows that the time spent transferring does not
    // count. The second item starts at 2100002 ms, not at 2100001.
    Last()->End(ItemState::Done);
    Settle();
    scheduler.Tick();
    clock.Advance(600000);
    scheduler.Tick();
    EXPECT_EQ(transfers.size(), 1u);
    clock.Advance(1);
    scheduler.Tick();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(Last()->Item(), second);
}

TEST_F(SchedulerTest, IntervalZeroStartsTheNextItemAsSoonAsATransferEnds) {
    host.tickOn = true;
    const DownloadItemId ids[] = {Add(QStringLiteral("A")), Add(QStringLiteral("B")),
                                  Add(QStringLiteral("C"))};
    // The clock stands still in this test, so no time has passed since the load. With interval 0
    // the item must start all the same, although a positive interval has to be exceeded.
    scheduler.Tick();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(transfers.size(), size_t(i + 1));
        EXPECT_EQ(Last()->Item(), ids[i]);
        EXPECT_TRUE(host.busy);
        Last()->End(ItemState::Done);
        // The busy flag falls while finished is being handled, before the event loop runs; the
        // next start comes only in Settle().
        EXPECT_FALSE(host.busy);
        Settle();  // no Tick() called by the test
    }
    EXPECT_EQ(transfers.size(), 3u);
    // Stopped in the meantime: an ending transfer starts nothing.
    Add(QStringLiteral("D"));
    const DownloadItemId late = Add(QStringLiteral("E"));
    scheduler.Tick();
    // Switched off while D is running. Its end would otherwise pull in E, as it did for the items
    // above.
    host.tickOn = false;
    Last()->End(ItemState::Done);
    Settle();
    EXPECT_EQ(Item(late).state, ItemState::Waiting);
}

TEST_F(SchedulerTest, MethodOneStartsOneItemCleanedAndClearedInListOrder) {
    host.tickOn = true;
    host.options.autoLocate = true;
    const DownloadItemId done = Add(QStringLiteral("Done"));
    list.SetState(done, ItemState::Done);
    // Added directly, because Add() passes the folder with its closing slash. Here the slash is
    // cut off, and the start is expected to restore it. The name loses its colon and question
    // mark: a:b?c becomes abc.
    const DownloadItemId waiting = list.Add(QStringLiteral("https://library.test/x"), QStringLiteral("a:b?c"),
                                            QStringLiteral("pdf"), folder.chopped(1), QString());
    // A leftover from an earlier round. The start must empty the column, or NotStarted() below
    // would be false.
    list.SetText(waiting, DownloadColumn::Size, QStringLiteral("等待重新下载"));
    const DownloadItemId other = Add(QStringLiteral("Other"));
    scheduler.Tick();
    scheduler.Tick();  // busy: no second transfer
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_TRUE(Last()->started);
    EXPECT_EQ(Last()->Item(), waiting);
    const DownloadItem& item = Item(waiting);
    EXPECT_EQ(item.state, ItemState::Downloading);
    EXPECT_EQ(item.Name(), QStringLiteral("abc"));
    EXPECT_EQ(item.Folder(), folder);
    EXPECT_TRUE(item.NotStarted());
    EXPECT_EQ(host.scrolled, QList<DownloadItemId>{waiting});
    EXPECT_EQ(host.activity.last(), QStringLiteral("正在下载:abc"));
    EXPECT_EQ(Item(other).state, ItemState::Waiting);
}

TEST_F(SchedulerTest, SkipWithEveryFilePresentMarksAllInOneTickAndTheNextHousekeepingStops) {
    host.options.sameNamePolicy = QStringLiteral("跳过");
    host.options.soundCues = true;
    host.tickOn = true;
    const DownloadItemId a = Add(QStringLiteral("A"));
    const DownloadItemId b = Add(QStringLiteral("B"));
    Touch(QStringLiteral("A.pdf"), "12345");
    Touch(QStringLiteral("B.pdf"), "1234567");
    scheduler.Tick();
    EXPECT_TRUE(transfers.empty());
    // Both the size and the downloaded column take the length of the file on disk: 5 bytes for A
    // and 7 for B. The contents differ in length so that a mix-up would show.
    for (const auto& [id, length] : {std::pair{a, "5"}, std::pair{b, "7"}}) {
        EXPECT_EQ(Item(id).state, ItemState::Done);
        EXPECT_EQ(Item(id).Text(DownloadColumn::Size), QString::fromUtf8(length));
        EXPECT_EQ(Item(id).Text(DownloadColumn::Downloaded), QString::fromUtf8(length));
        EXPECT_EQ(Item(id).Text(DownloadColumn::Percent), QStringLiteral("已存在，跳过"));
    }
    // Marking the items does not end the run. The tick stays on until Housekeeping() finds nothing
    // left to do, and the finish cue comes from there.
    EXPECT_TRUE(host.tickOn);
    scheduler.Housekeeping();
    EXPECT_FALSE(host.tickOn);
    EXPECT_FALSE(host.indicator);
    EXPECT_EQ(host.cues, std::vector<Cue>{Cue::Finish});
}

TEST_F(SchedulerTest, BusyConnectionPutsTheItemBackForARetry) {
    const DownloadItemId a = Add(QStringLiteral("A"));
    const DownloadItemId b = Add(QStringLiteral("B"));
    // Called directly, without a tick, to reach the case of a second request while the first
    // transfer still holds the connection.
    scheduler.Inet下载当前文件(a);
    ASSERT_EQ(transfers.size(), 1u);
    // Puts the item in the state of one already picked for download, so the return to Waiting
    // below is a real change.
    list.SetState(b, ItemState::Downloading);
    scheduler.Inet下载当前文件(b);
    EXPECT_EQ(transfers.size(), 1u);
    EXPECT_EQ(Item(b).state, ItemState::Waiting);
    EXPECT_EQ(Item(b).Text(DownloadColumn::Size), QStringLiteral("等待重新下载"));
}

// The common end of a transfer: panel 2, the interval's start, the cues and
// the automatic login's turn.
struct EndingRow {
    // One way for a transfer to end and what must follow: cues lists the expected sounds in order,
    // and pageHook tells whether the web page callback must be called, once, for this item.
    const char* name;
    ItemState state;
    const char* type;
    bool sound;
    std::vector<Cue> cues;
    bool pageHook;
};

class TransferEnding : public SchedulerTest, public ::testing::WithParamInterface<EndingRow> {};

TEST_P(TransferEnding, PanelTimeCuesAndLogin) {
    const EndingRow& row = GetParam();
    host.options.soundCues = row.sound;
    std::vector<DownloadItemId> logins;
    scheduler.onWebPageTransferEnded = [&](DownloadItemId id) { logins.push_back(id); };
    const DownloadItemId id = Add(QStringLiteral("Paper"));
    list.SetState(id, ItemState::Downloading);
    scheduler.Inet下载当前文件(id);
    // Moves time on, so the finish time checked below cannot be the value set by the fixture.
    clock.Advance(5000);
    // The item was added as a pdf. Its final type arrives only with this call, so the cues and the
    // callback must go by the type after the transfer.
    Last()->End(row.state, QStringLiteral("100"), QString::fromUtf8(row.type));
    // The closing text is the same for done and failed items, so it cannot be used to tell them
    // apart.
    EXPECT_EQ(host.activity, (QStringList{"正在下载:Paper", "完成下载:Paper"}));
    EXPECT_EQ(host.lastFinish, clock.NowMs());
    // The order counts: a failed page gives the page cue first and then the failure cue. A
    // finished pdf gives none, even with the sound on.
    EXPECT_EQ(host.cues, row.cues);
    EXPECT_EQ(logins, row.pageHook ? std::vector<DownloadItemId>{id} : std::vector<DownloadItemId>{});
    EXPECT_FALSE(host.busy);
}

// The last argument builds the test names from the name field, so the names must be unique and
// made of letters, digits or underscores. In the last row the sound is off, yet the callback is
// still expected: it does not depend on the cues.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransferEnding,
    ::testing::Values(
        EndingRow{"DoneQuietly", ItemState::Done, "pdf", true, {}, false},
        EndingRow{"FailedCues", ItemState::Failed, "pdf", true, {Cue::Failure}, false},
        EndingRow{"PageCues", ItemState::Done, "HTML", true, {Cue::Page}, true},
        EndingRow{"XmlCountsAsAPage", ItemState::Done, "xml", true, {Cue::Page}, true},
        EndingRow{"FailedPageCuesBoth", ItemState::Failed, "htm", true, {Cue::Page, Cue::Failure}, true},
        EndingRow{"NoSoundNoCues", ItemState::Failed, "htm", false, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- method 2 and switching -----------------------------------------------------------------

TEST_F(SchedulerTest, MethodTwoFillsEveryFreeSlotInOneTickWithNumberedNames) {
    scheduler.SetTransferSlots(&slots);
    host.options.method = 2;
    host.options.connectionCount = 6;
    host.tickOn = true;
    std::vector<DownloadItemId> ids;
    // More items than slots, all with one name but with addresses of their own, so that both the
    // numbering and the left-over items can be checked.
    for (int i = 0; i < 8; ++i)
        ids.push_back(Add(QStringLiteral("Same"), QStringLiteral("pdf"),
                          QStringLiteral("https://library.test/%1").arg(i)));
    // Slot 2 is taken before the tick, so of the 6 connections 5 are free. They must be filled in
    // rising order, passing over the gap, and 3 of the 8 items stay waiting.
    slots.busy.insert(2);
    scheduler.Tick();
    ASSERT_EQ(slots.starts.size(), 5u);
    const int expectedSlots[] = {1, 3, 4, 5, 6};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(slots.starts[i].slot, expectedSlots[i]);
        EXPECT_EQ(slots.starts[i].item, ids[i]);
        EXPECT_EQ(host.slotItem[size_t(expectedSlots[i])], ids[i]);
        EXPECT_EQ(slots.starts[i].address, QStringLiteral("https://library.test/%1").arg(i));
        EXPECT_EQ(Item(ids[i]).state, ItemState::Downloading);
    }
    // The first target is free and keeps its name. FakeSlots creates that file at once, so the
    // second item finds it taken and gets [001]; its name in the list changes too.
    EXPECT_EQ(slots.starts[0].target, folder + QStringLiteral("Same.pdf"));
    EXPECT_EQ(slots.starts[1].target, folder + QStringLiteral("Same[001].pdf"));
    EXPECT_EQ(Item(ids[1]).Name(), QStringLiteral("Same[001]"));
    EXPECT_EQ(Item(ids[5]).state, ItemState::Waiting);

    // With interval 0 a freed slot is filled again at once.
    slots.Free(4);
    // No tick is called here: the sixth item reaches slot 4 through the callback of Free() alone.
    Settle();
    ASSERT_EQ(slots.starts.size(), 6u);
    EXPECT_EQ(slots.starts[5].slot, 4);
    EXPECT_EQ(slots.starts[5].item, ids[5]);
}

TEST_F(SchedulerTest, MethodTwoWithoutSlotsStartsNothing) {
    host.options.method = 2;
    host.tickOn = true;
    const DownloadItemId id = Add(QStringLiteral("A"));
    // Without slots, method 2 must leave the item waiting; it must not fall back to a method-1
    // transfer.
    scheduler.Tick();
    EXPECT_EQ(Item(id).state, ItemState::Waiting);
    EXPECT_TRUE(transfers.empty());
}

TEST_F(SchedulerTest, SwitchedMethodAppliesFromTheNextTick) {
    scheduler.SetTransferSlots(&slots);
    host.options.method = 2;
    host.options.connectionCount = 2;
    host.tickOn = true;
    for (int i = 0; i < 4; ++i) Add(QStringLiteral("P%1").arg(i));
    scheduler.Tick();
    EXPECT_EQ(slots.starts.size(), 2u);
    EXPECT_TRUE(transfers.empty());
    host.options.method = 1;
    // P0 and P1 hold the two slots. This tick goes through the transfer factory instead and takes
    // the next waiting item, P2.
    scheduler.Tick();
    EXPECT_EQ(slots.starts.size(), 2u);
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(Item(Last()->Item()).Name(), QStringLiteral("P2"));
    // The running parallel transfers go on; back in method 2 the free slot
    // count is what it was.
    host.options.method = 2;
    // The end of P2 may trigger a refill, now under method 2. Both slots are still held, so P3
    // must stay where it is and the count remains 2.
    Last()->End(ItemState::Done);
    Settle();
    EXPECT_EQ(slots.starts.size(), 2u);
}

// --- housekeeping ----------------------------------------------------------------------------

TEST_F(SchedulerTest, IndicatorAndStartEntryFollowTheScheduler) {
    Add(QStringLiteral("A"));
    host.tickOn = true;
    scheduler.Housekeeping();
    EXPECT_TRUE(host.indicator);
    EXPECT_FALSE(host.startEnabled);
    host.tickOn = false;
    scheduler.Housekeeping();
    EXPECT_FALSE(host.indicator);
    EXPECT_TRUE(host.startEnabled);
}

TEST_F(SchedulerTest, AutoStartWhenItemsHaveNotBeenStarted) {
    const DownloadItemId id = Add(QStringLiteral("A"));
    list.SetState(id, ItemState::Failed);
    host.options.autoStart = true;
    scheduler.Housekeeping();
    EXPECT_TRUE(host.tickOn);  // empty columns 2-4 count whatever the state

    host.tickOn = false;
    // With a text in the size column the item counts as started, so autoStart no longer applies to
    // it. The tick flag was reset just above, since it would still be true from the first pass.
    list.SetText(id, DownloadColumn::Size, QStringLiteral("下载失败"));
    scheduler.Housekeeping();
    EXPECT_FALSE(host.tickOn);
}

TEST_F(SchedulerTest, AutomaticRedownloadRequeuesFailedItemsAndRestartsInTheSameTick) {
    host.options.autoRedownload = true;
    host.options.soundCues = true;
    // A failed item tries another address next: the last one in the key moves to the front, which
    // with two addresses is a swap. As a page type, htm is also replaced by the placeholder xxx.
    const DownloadItemId failed =
        Add(QStringLiteral("F"), QStringLiteral("htm"), QStringLiteral("https://a.test/1|https://b.test/1"));
    list.Modify(failed, [](DownloadItem& item) {
        item.state = ItemState::Failed;
        item.Text(DownloadColumn::Size) = QStringLiteral("下载失败");
    });
    const DownloadItemId done = Add(QStringLiteral("D"));
    list.SetState(done, ItemState::Done);
    scheduler.Housekeeping();
    EXPECT_TRUE(host.tickOn);
    EXPECT_EQ(Item(failed).state, ItemState::Waiting);
    EXPECT_EQ(Item(failed).Type(), QStringLiteral("xxx"));
    EXPECT_EQ(Item(failed).key, QStringLiteral("https://b.test/1|https://a.test/1"));
    EXPECT_TRUE(Item(failed).NotStarted());
    EXPECT_EQ(Item(done).state, ItemState::Done);
}

TEST_F(SchedulerTest, AutomaticRedownloadWithNothingToRequeueStaysQuiet) {
    host.options.autoRedownload = true;
    host.options.soundCues = true;
    list.SetState(Add(QStringLiteral("D")), ItemState::Done);
    host.tickOn = true;
    // The first pass ends the run and cues. The next two find the scheduler already off and must
    // not cue again, so the list of cues holds a single entry.
    for (int tick = 0; tick < 3; ++tick) scheduler.Housekeeping();
    EXPECT_FALSE(host.tickOn);
    EXPECT_EQ(host.cues, std::vector<Cue>{Cue::Finish});
}

// Ties a value of redownloadChoice to what must return to the queue: 0 the failed items, 1 the web
// pages, 2 both.
struct RedownloadChoiceRow {
    const char* name;
    int choice;
    bool failedBack;
    bool pageBack;
};

class AutomaticRedownloadChoice : public SchedulerTest,
                                  public ::testing::WithParamInterface<RedownloadChoiceRow> {};

TEST_P(AutomaticRedownloadChoice, RequeuesWhatTheChoiceNames) {
    const RedownloadChoiceRow& row = GetParam();
    host.options.autoRedownload = true;
    host.options.redownloadChoice = row.choice;
    const DownloadItemId failed = Add(QStringLiteral("F"));
    list.SetState(failed, ItemState::Failed);
    const DownloadItemId page = Add(QStringLiteral("P"), QStringLiteral("xml"));
    list.SetState(page, ItemState::Done);
    // The file of the finished page. It must be gone exactly when the page is queued again, and
    // must survive when the choice leaves pages out.
    Touch(QStringLiteral("P.xml"));
    scheduler.Housekeeping();
    EXPECT_EQ(Item(failed).state == ItemState::Waiting, row.failedBack);
    EXPECT_EQ(Item(page).state == ItemState::Waiting, row.pageBack);
    EXPECT_EQ(QFile::exists(folder + QStringLiteral("P.xml")), !row.pageBack);
    // Holds in all rows, because each choice puts at least one item back and there is work again.
    EXPECT_TRUE(host.tickOn);
}

INSTANTIATE_TEST_SUITE_P(Rows, AutomaticRedownloadChoice,
                         ::testing::Values(RedownloadChoiceRow{"FailedItems", 0, true, false},
                                           RedownloadChoiceRow{"WebPageItems", 1, false, true},
                                           RedownloadChoiceRow{"Both", 2, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, FiveFailuresStopTheSchedulerAndAStreamingTransferEndsCancelled) {
    host.options.stopAfterFiveErrors = true;
    host.options.soundCues = true;
    host.tickOn = true;
    for (int i = 0; i < 4; ++i) list.SetState(Add(QStringLiteral("F%1").arg(i)), ItemState::Failed);
    // The fifth one: a finished item that turned out to be a web page counts like a failure, and
    // the upper-case type is recognised too. With the 4 failed items above, the limit of 5 is
    // reached.
    list.SetState(Add(QStringLiteral("Page"), QStringLiteral("HTM")), ItemState::Done);
    const DownloadItemId next = Add(QStringLiteral("Next"));
    const DownloadItemId later = Add(QStringLiteral("Later"));
    // The limit is already reached, yet this tick still starts Next. The count is acted on in
    // Housekeeping(), not in Tick().
    scheduler.Tick();
    ASSERT_EQ(transfers.size(), 1u);
    ASSERT_EQ(Last()->Item(), next);
    Last()->executing = true;  // still waiting for the response headers

    // This pass only switches the scheduler off and cues. The running transfer is left alone
    // because it is still executing.
    scheduler.Housekeeping();
    EXPECT_FALSE(host.tickOn);
    EXPECT_EQ(host.cues, std::vector<Cue>{Cue::Finish});
    scheduler.Tick();
    EXPECT_EQ(transfers.size(), 1u);
    // The answer has not begun: the transfer goes on.
    scheduler.Housekeeping();
    EXPECT_FALSE(Last()->ended);
    EXPECT_TRUE(host.busy);
    // Streaming now: the next housekeeping tick clears the busy flag and the
    // transfer ends cancelled.
    Last()->executing = false;
    // With executing false the same call now reaches the transfer. cancel() ends it as Failed,
    // while the item that had not started keeps its place.
    scheduler.Housekeeping();
    EXPECT_TRUE(Last()->ended);
    EXPECT_EQ(Item(next).state, ItemState::Failed);
    EXPECT_EQ(Item(next).Text(DownloadColumn::Size), QStringLiteral("下载取消"));
    EXPECT_EQ(Item(later).state, ItemState::Waiting);
}

TEST_F(SchedulerTest, FourFailuresDoNotStop) {
    host.options.stopAfterFiveErrors = true;
    host.tickOn = true;
    for (int i = 0; i < 3; ++i) list.SetState(Add(QStringLiteral("F%1").arg(i)), ItemState::Failed);
    // Failed and a web page at once counts once.
    list.SetState(Add(QStringLiteral("Page"), QStringLiteral("html")), ItemState::Failed);
    // Keeps the list unfinished. Without a waiting item Housekeeping() would switch the tick off
    // for that reason, and the count of 4 would not be what is tested.
    Add(QStringLiteral("Next"));
    scheduler.Housekeeping();
    EXPECT_TRUE(host.tickOn);
}

// --- stop -----------------------------------------------------------------------------------

TEST_F(SchedulerTest, StopEndsEveryTransferAndTurnsDownloadingItemsFailed) {
    scheduler.SetTransferSlots(&slots);
    host.options.autoStart = true;
    host.options.autoRedownload = true;
    host.options.method = 2;
    host.options.connectionCount = 2;
    host.tickOn = true;
    const DownloadItemId a = Add(QStringLiteral("A"));
    const DownloadItemId b = Add(QStringLiteral("B"));
    const DownloadItemId c = Add(QStringLiteral("C"));
    const DownloadItemId d = Add(QStringLiteral("D"));
    // A and B go to the two slots. After the change to method 1 the next tick starts C as a single
    // transfer, and D stays waiting, so Stop() meets all three situations at once.
    scheduler.Tick();
    host.options.method = 1;
    scheduler.Tick();
    ASSERT_EQ(transfers.size(), 1u);
    host.busy = true;
    EXPECT_TRUE(scheduler.TransfersRunning());

    scheduler.Stop();
    EXPECT_FALSE(host.tickOn);
    EXPECT_FALSE(host.busy);
    EXPECT_FALSE(host.options.autoStart);
    EXPECT_FALSE(host.options.autoRedownload);
    EXPECT_EQ(slots.unloads, 1);
    EXPECT_TRUE(slots.busy.isEmpty());
    EXPECT_FALSE(scheduler.TransfersRunning());
    // A and B must be turned Failed by the scheduler itself, since unloading the slots leaves the
    // list alone. C gets there through its own cancel(), which also writes the text checked next.
    for (const DownloadItemId id : {a, b, c}) EXPECT_EQ(Item(id).state, ItemState::Failed);
    EXPECT_EQ(Item(c).Text(DownloadColumn::Size), QStringLiteral("下载取消"));
    EXPECT_EQ(Item(d).state, ItemState::Waiting);
    // All six entries have to be 0, not just the two that were in use.
    for (size_t slot = 1; slot <= 6; ++slot) EXPECT_EQ(host.slotItem[slot], 0u);
    // Nothing starts again by itself.
    Settle();
    // D has not been started and three items are failed, so autoStart or autoRedownload would
    // switch the tick on here if Stop() had left them set.
    scheduler.Housekeeping();
    EXPECT_FALSE(host.tickOn);
    EXPECT_EQ(transfers.size(), 1u);
}

// --- the re-download family -------------------------------------------------------------------

class RedownloadTest : public SchedulerTest {};

TEST_F(RedownloadTest, FailedItemsGoBackWithTheirTypeKeyAndColumnsReset) {
    // Three addresses show the direction of the rotation, which two cannot: the last moves to the
    // front, so a, b, c becomes c, a, b.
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
    // The result is the number of items put back: the page and the pdf. The finished item is
    // passed over.
    EXPECT_EQ(RedownloadFailedItems(list), 2);
    EXPECT_EQ(Item(page).state, ItemState::Waiting);
    EXPECT_EQ(Item(page).Type(), QStringLiteral("xxx"));
    EXPECT_EQ(Item(page).key, QStringLiteral("https://c.test/1|https://a.test/1|https://b.test/1"));
    EXPECT_TRUE(Item(page).NotStarted());
    // A type that is not a web page is kept; only page types are replaced by the placeholder.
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
    // A page type that is still waiting: it must not be counted, and its type must stay as it is.
    const DownloadItemId waitingPage = Add(QStringLiteral("Wait"), QStringLiteral("htm"));
    const DownloadItemId pdf = Add(QStringLiteral("Pdf"));
    list.SetState(pdf, ItemState::Done);
    Touch(QStringLiteral("Pdf.pdf"));

    EXPECT_EQ(RedownloadWebPageItems(list), 2);
    EXPECT_EQ(Item(htm).Type(), QStringLiteral("xxx"));
    EXPECT_EQ(Item(htm).key, QStringLiteral("https://b.test/1|https://a.test/1"));
    EXPECT_EQ(Item(xml).Type(), QStringLiteral("xxx"));
    EXPECT_EQ(Item(waitingPage).Type(), QStringLiteral("htm"));
    // Three files are gone: Login.htm, Feed.xml and Feed.xxx. The pdf was finished too, but it is
    // no page.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Pdf.pdf"});
}

TEST_F(RedownloadTest, FailedItemNeverDeletesTheFileItsNamePointsAt) {
    // The first item downloaded Paper.pdf; the second, of the same name,
    // failed before it was given a numbered name.
    const DownloadItemId good =
        Add(QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("https://a.test/1"));
    list.SetState(good, ItemState::Done);
    Touch(QStringLiteral("Paper.pdf"), "%PDF-1.4 good");
    const DownloadItemId failed =
        Add(QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("https://a.test/2"));
    list.SetState(failed, ItemState::Failed);
    const DownloadItemId tooLarge =
        Add(QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("https://a.test/3"));
    list.Modify(tooLarge, [](DownloadItem& item) {
        item.state = ItemState::Done;
        // Marked as done although it brought no file of its own, so its name points at the file of
        // the first item.
        item.Text(DownloadColumn::Percent) = QStringLiteral("大文件，跳过");
    });
    // Only the failed item counts here. The skipped one is done and has to be requeued by
    // selection in the next call; neither call may delete Paper.pdf.
    EXPECT_EQ(RedownloadFailedItems(list), 1);
    EXPECT_EQ(RedownloadSelectedItems(list, {tooLarge}), 1);
    QFile kept(folder + QStringLiteral("Paper.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compares the content and not just the presence, so a file that was emptied or replaced would
    // fail as well.
    EXPECT_EQ(kept.readAll(), QByteArray("%PDF-1.4 good"));
}

TEST_F(RedownloadTest, SmallerThanTakesOnlyCompleteTransfersBelowTheNumber) {
    const DownloadItemId small = Add(QStringLiteral("S"));
    list.Modify(small, [](DownloadItem& item) {
        item.state = ItemState::Done;
        // The thousands separator must not matter: 50,000 and 50000 are the same size, so this
        // transfer counts as complete.
        item.Text(DownloadColumn::Size) = QStringLiteral("50,000");
        item.Text(DownloadColumn::Downloaded) = QStringLiteral("50000");
    });
    const DownloadItemId partial = Add(QStringLiteral("P"));
    list.Modify(partial, [](DownloadItem& item) {
        item.state = ItemState::Failed;
        // Its 50000 bytes are below the limit of 100000 as well, but they are not the whole 80000,
        // and the item is failed, so it must stay as it is.
        item.Text(DownloadColumn::Size) = QStringLiteral("80000");
        item.Text(DownloadColumn::Downloaded) = QStringLiteral("50000");
    });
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
    // A finished xml item is left alone by this call, whereas RedownloadWebPageItems() takes it.
    // The two results come only from the failed item and the html page.
    EXPECT_EQ(Item(xml).state, ItemState::Done);
    EXPECT_EQ(Item(page).Type(), QStringLiteral("xxx"));
}

}  // namespace
