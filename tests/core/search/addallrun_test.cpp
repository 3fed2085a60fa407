// The multi-page run's timing and stop rules, on a scripted page and a clock
// that moves only when told: 30 s and 3 s are tested without waiting for them.
#include <gtest/gtest.h>
#include <QStringList>
#include <optional>

#include "platform/clock.h"
#include "search/addallrun.h"
#include "search/analysislist.h"
#include "support/testhome.h"

namespace {

// Result pages 1..count, one article each, linked by a pagination block. A
// click starts "loading" the next page; the test decides when it completes.
class ScriptedPages : public ResultPageSource {
public:
    ScriptedPages(int count, HarvestFlags& flags) : m_count(count), m_flags(flags) {}

    void TakeSnapshot(std::function<void(const PageSnapshot&)> done) override {
        ++snapshotsAsked;
        if (holdSnapshots) {
            held = std::move(done);
            return;
        }
        done(Snapshot(shown));
    }
    void ClickPageLink(const PageLinkLocation& link, std::function<void(bool)> done) override {
        if (refuseClicks || link.href != Href(shown + 1)) return done(false);
        loading = shown + 1;
        busy = true;
        done(true);
    }
    bool IsBusy() const override { return busy; }

    // The browser reports the top-level document complete.
    void CompleteLoad() {
        shown = loading;
        busy = false;
        m_flags.pageLoading = false;
    }

    static QString Href(int page) { return QStringLiteral("http://site/page/%1?query=q").arg(page); }
    static QString Key(int page) { return QStringLiteral("http://site/doi/%1/pdf").arg(page); }

    PageSnapshot Snapshot(int page) const {
        PageSnapshot snapshot;
        snapshot.hasDocument = true;
        snapshot.hasResultList = true;
        snapshot.url = Href(page);
        DomDiv article;
        article.index = 0;
        article.className = QStringLiteral("citation article");
        article.inResultList = true;
        article.links = {DomLink{QStringLiteral("Article %1").arg(page), QString(), QString(), QString()},
                         DomLink{QStringLiteral("PDF(5K)"),
                                 QStringLiteral("http://site/doi/%1/epdf").arg(page), QString(), QString()}};
        DomDiv pagination;
        pagination.index = 1;
        pagination.className = QStringLiteral("paginationFilter");
        for (int n = 1; n <= m_count; ++n) {
            DomListEntry entry;
            entry.className = n == page ? QStringLiteral("selected") : QString();
            entry.hasLink = n != page;
            entry.firstLink.href = Href(n);
            pagination.listEntries.append(entry);
        }
        snapshot.divs = {article, pagination};
        if (page < m_count) {
            DomLink next{QStringLiteral("next"), Href(page + 1), QStringLiteral("Next"),
                         QStringLiteral("next")};
            snapshot.nextLinks = {next};
        }
        return snapshot;
    }

    int shown = 1;
    int loading = 1;
    bool busy = false;
    bool refuseClicks = false;
    bool holdSnapshots = false;
    std::function<void(const PageSnapshot&)> held;
    int snapshotsAsked = 0;

private:
    int m_count;
    HarvestFlags& m_flags;
};

class AddAll : public ::testing::Test {
protected:
    AddAllRun& MakeRun(int pages, AddAllTiming timing = AddAllTiming(),
                       std::optional<int> limit = std::nullopt) {
        source.emplace(pages, flags);
        AddAllOptions options;
        options.saveFolder = [] { return QStringLiteral("/save/"); };
        options.openAccessOnly = [] { return false; };
        options.pageLimit = [limit] { return limit; };
        timing.pollIntervalMs = 1;
        run = std::make_unique<AddAllRun>(*source, list, flags, clock, timing, options);
        QObject::connect(run.get(), &AddAllRun::Finished, [this](AddAllEnd end) { ended = end; });
        return *run;
    }
    // Lets the run's timers fire without moving the clock.
    void Spin(int ms = 30) {
        WaitUntil([] { return false; }, ms);
    }
    bool WaitForClick() {
        return WaitUntil([this] { return source->busy; }, 3000);
    }
    QStringList Keys() const {
        QStringList keys;
        for (int row = 0; row < list.Count(); ++row) keys << list.Item(row).key;
        return keys;
    }

    HarvestFlags flags;
    ManualClock clock;
    AnalysisListModel list;
    std::optional<ScriptedPages> source;
    std::unique_ptr<AddAllRun> run;
    std::optional<AddAllEnd> ended;
};

TEST_F(AddAll, GivesUpOnAPageAfterThirtySeconds) {
    MakeRun(3).Start();
    ASSERT_TRUE(WaitForClick());
    EXPECT_TRUE(flags.pageLoading);
    clock.Advance(30000);
    Spin();
    EXPECT_FALSE(ended.has_value()) << "30 s is still within the limit";
    clock.Advance(1);
    EXPECT_TRUE(WaitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, AddAllEnd::PageLoadTimedOut);
    EXPECT_EQ(Keys(), QStringList{ScriptedPages::Key(1)});
}

TEST_F(AddAll, WaitsThreeSecondsAfterEachLoadThenHarvestsEveryPage) {
    MakeRun(3).Start();
    ASSERT_TRUE(WaitForClick());
    source->CompleteLoad();
    Spin();
    clock.Advance(2999);
    Spin();
    EXPECT_EQ(list.Count(), 1) << "page 2 must not be read before the pause is over";
    clock.Advance(1);
    ASSERT_TRUE(WaitUntil([this] { return source->busy; }));
    EXPECT_EQ(list.Count(), 2);
    source->CompleteLoad();
    Spin();
    clock.Advance(3000);
    ASSERT_TRUE(WaitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, AddAllEnd::NoNextPage);
    EXPECT_EQ(Keys(), (QStringList{ScriptedPages::Key(1), ScriptedPages::Key(2), ScriptedPages::Key(3)}));
    EXPECT_EQ(list.Item(2).folder, QStringLiteral("/save/"));
    EXPECT_EQ(list.Item(2).tag, ScriptedPages::Href(3));
}

TEST_F(AddAll, PageLoadingFlagKeepsTheRunWaitingUntilTheDocumentIsComplete) {
    MakeRun(2).Start();
    ASSERT_TRUE(WaitForClick());
    source->busy = false;  // the browser is idle, but the new document has not been reported
    clock.Advance(5000);
    Spin();
    EXPECT_EQ(list.Count(), 1);
    source->CompleteLoad();
    Spin();
    clock.Advance(3000);
    ASSERT_TRUE(WaitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(AddAll, StopWhileLoadingEndsAtOnceWithoutThePageBeingLoaded) {
    AddAllRun& r = MakeRun(3);
    r.Start();
    ASSERT_TRUE(WaitForClick());
    r.Stop();
    ASSERT_TRUE(ended.has_value()) << "the run ends inside Stop()";
    EXPECT_EQ(*ended, AddAllEnd::Stopped);
    EXPECT_TRUE(flags.addAllStop);
    source->CompleteLoad();
    clock.Advance(10000);
    Spin();
    EXPECT_EQ(Keys(), QStringList{ScriptedPages::Key(1)});
}

TEST_F(AddAll, StopFlagSetFromOutsideSkipsThePause) {
    MakeRun(3).Start();
    ASSERT_TRUE(WaitForClick());
    source->CompleteLoad();
    Spin();
    flags.addAllStop = true;  // as closing the window does
    ASSERT_TRUE(WaitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, AddAllEnd::Stopped);
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(AddAll, SnapshotArrivingAfterStopIsNotHarvested) {
    AddAllRun& r = MakeRun(3);
    source->holdSnapshots = true;
    r.Start();
    ASSERT_TRUE(WaitUntil([this] { return bool(source->held); }));
    r.Stop();
    source->held(source->Snapshot(1));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(AddAll, LinkGoneAtClickEndsTheRunAndClearsTheLoadingFlag) {
    MakeRun(3);
    source->refuseClicks = true;
    run->Start();
    ASSERT_TRUE(WaitUntil([this] { return ended.has_value(); }));
    EXPECT_EQ(*ended, AddAllEnd::NoNextPage);
    EXPECT_FALSE(flags.pageLoading);
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(AddAll, PageLimitLeavesThePageReachedUnharvested) {
    MakeRun(5, AddAllTiming(), 3).Start();
    for (int page = 2; page <= 3; ++page) {
        ASSERT_TRUE(WaitForClick());
        source->CompleteLoad();
        Spin();
        clock.Advance(3000);
        ASSERT_TRUE(WaitUntil([&] { return source->busy || ended.has_value(); }));
    }
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, AddAllEnd::PageLimitReached);
    EXPECT_EQ(source->shown, 3);
    EXPECT_EQ(Keys(), (QStringList{ScriptedPages::Key(1), ScriptedPages::Key(2)}));
}

}  // namespace
