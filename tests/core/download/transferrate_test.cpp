// Speed and time left: the texts, the sliding-window meter, the estimate of
// what a list has left, and the session's reports to panel 3 and the tool tips.
#include <gtest/gtest.h>

#include "download/downloadlistmodel.h"
#include "download/downloadsession.h"
#include "download/transferrate.h"
#include "platform/clock.h"
#include "support/heldtransfer.h"
#include "support/sessionrecorder.h"

TEST(TransferRateText, SpeedsAndTimesReadShort) {
    const struct {
        const char* name;
        double rate;
        const char* text;
    } rates[] = {
        {"nothing", 0, "0 B/s"},
        {"negative", -5, "0 B/s"},
        {"bytes", 512.4, "512 B/s"},
        {"just under a kilobyte", 1023.4, "1023 B/s"},
        {"one kilobyte", 1024, "1.0 KB/s"},
        {"decimal below ten", 9.54 * 1024, "9.5 KB/s"},
        {"rounds up to ten", 9.97 * 1024, "10 KB/s"},
        {"whole above ten", 850.4 * 1024, "850 KB/s"},
        {"megabytes", 1.2 * 1024 * 1024, "1.2 MB/s"},
        {"just under a megabyte stays in kilobytes", 1023.6 * 1024, "1024 KB/s"},
        {"gigabytes", 1.1 * 1024 * 1024 * 1024, "1.1 GB/s"},
        {"no unit above gigabytes", 3000.0 * 1024 * 1024 * 1024, "3000 GB/s"},
    };
    for (const auto& row : rates) EXPECT_EQ(RateText(row.rate), QString::fromUtf8(row.text)) << row.name;

    const struct {
        qint64 seconds;
        const char* text;
    } times[] = {{0, "00:00"},    {35, "00:35"},     {600, "10:00"},
                 {3599, "59:59"}, {3600, "1:00:00"}, {100 * 3600 - 1, "99:59:59"},
                 {-3, "00:00"}};
    for (const auto& row : times)
        EXPECT_EQ(TimeLeftText(row.seconds), QString::fromUtf8(row.text)) << row.seconds;

    EXPECT_EQ(ListRateText(1.2 * 1024 * 1024, 35), "1.2 MB/s 剩余 00:35");
    EXPECT_EQ(ListRateText(0, std::nullopt), "0 B/s");
    EXPECT_EQ(SecondsLeft(1000, 300), 4);
    EXPECT_EQ(SecondsLeft(0, 0), 0);
    EXPECT_EQ(SecondsLeft(1000, 0), std::nullopt);
    EXPECT_EQ(SecondsLeft(qint64(1) << 50, 1), std::nullopt);  // beyond 100 hours

    EXPECT_EQ(ConnectionPanelText("正在接收", "1.2 MB/s"), "正在接收  1.2 MB/s");
    EXPECT_EQ(ConnectionPanelText("", "1.2 MB/s"), "1.2 MB/s");
    EXPECT_EQ(ConnectionPanelText("正在接收", ""), "正在接收");
}

TEST(TransferRateMeter, SlidingWindowFollowsTheRecentSpeed) {
    TransferRateMeter meter;
    EXPECT_EQ(meter.BytesPerSecond(), 0);
    meter.Record(0, 0);
    EXPECT_EQ(meter.BytesPerSecond(), 0);  // one sample: no span yet
    // 100 KB a quarter second: 400 KB/s.
    for (int tick = 1; tick <= 20; ++tick) meter.Record(tick * 250, tick * 100000);
    EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 400000);
    // Then it stalls: the speed falls and reaches 0 once the window holds only the stall.
    meter.Record(5000 + 1500, 2000000);
    EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 200000) << "half the window still moving";
    meter.Record(5000 + 3000, 2000000);
    EXPECT_EQ(meter.BytesPerSecond(), 0);
    // A transfer that began again: the count restarts instead of going negative.
    meter.Record(8250, 1000);
    meter.Record(8500, 51000);
    EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 200000);
    // Two samples at one moment give no speed rather than a division by zero.
    meter.Reset();
    meter.Record(9000, 10);
    meter.Record(9000, 20);
    EXPECT_EQ(meter.BytesPerSecond(), 0);
}

TEST(TransferRateEstimate, WhatTheListHasLeft) {
    struct Item {
        ItemState state;
        const char* size;
        const char* received;
    };
    const struct {
        const char* name;
        std::vector<Item> items;
        std::optional<qint64> remaining;
    } rows[] = {
        {"empty list", {}, 0},
        {"rest of a running item", {{ItemState::Downloading, "1000", "400"}}, 600},
        {"waiting items count as the known average",
         {{ItemState::Done, "1000", "1000"},
          {ItemState::Downloading, "3000", "1000"},
          {ItemState::Waiting, "", ""}},
         2000 + 2000},
        {"a running item of unknown size counts the average less what came",
         {{ItemState::Done, "1000", "1000"}, {ItemState::Downloading, "未知", "300"}},
         700},
        {"failed items are left out",
         {{ItemState::Failed, "5000", "10"}, {ItemState::Downloading, "10", "0"}},
         10},
        {"no size known at all",
         {{ItemState::Downloading, "", "300"}, {ItemState::Waiting, "", ""}},
         std::nullopt},
        {"done items alone leave nothing", {{ItemState::Done, "1000", "1000"}}, 0},
    };
    for (const auto& row : rows) {
        DownloadListModel list;
        int n = 0;
        for (const Item& item : row.items) {
            const DownloadItemId id = list.Add(QString::number(++n), "n", "pdf", "/f", "");
            list.Modify(id, [&item](DownloadItem& changed) {
                changed.state = item.state;
                changed.Text(DownloadColumn::Size) = QString::fromUtf8(item.size);
                changed.Text(DownloadColumn::Downloaded) = QString::fromUtf8(item.received);
            });
        }
        EXPECT_EQ(EstimateRemainingBytes(list), row.remaining) << row.name;
    }
}

namespace {

struct RateFixture {
    RateFixture() : session(&clock) { HoldTransfers(session); }
    DownloadItemId Add(const QString& key, const QString& size = QString()) {
        const DownloadItemId id = session.List().Add(key, key, "pdf", "/f", "");
        session.List().SetText(id, DownloadColumn::Size, size);
        return id;
    }
    void Receive(DownloadItemId id, qint64 bytes) {
        session.List().SetText(id, DownloadColumn::Downloaded, QString::number(bytes));
    }
    QString ToolTip(DownloadItemId id) const {
        return session.List().data(session.List().IndexOf(id), Qt::ToolTipRole).toString();
    }

    ManualClock clock;
    DownloadSession session;
    SessionRecorder view{session};
};

}  // namespace

TEST(TransferRateSession, PanelAndToolTipsWhileParallelTransfersRun) {
    RateFixture f;
    const DownloadItemId a = f.Add("a");
    const DownloadItemId b = f.Add("b");
    const DownloadItemId waiting = f.Add("c");
    f.session.StartParallelTransfer(1, a, "http://h/a", "/f/a.pdf");
    f.session.StartParallelTransfer(2, b, "http://h/b", "/f/b.pdf");
    f.session.List().SetText(a, DownloadColumn::Size, "1000000");
    f.session.List().SetText(b, DownloadColumn::Size, "3000000");
    EXPECT_TRUE(f.ToolTip(waiting).isEmpty());

    // Sampled every 100 ms, reported at most every 250 ms.
    for (int tick = 1; tick <= 10; ++tick) {
        f.clock.Advance(100);
        f.Receive(a, tick * 10000);  // 100 KB/s
        f.Receive(b, tick * 30000);  // 300 KB/s
        f.session.MeasureRate();
    }
    EXPECT_EQ(f.view.rates.size(), 3) << f.view.rates.join('|').toStdString();
    // At the last report: 400000 bytes a second together; 910000 + 2730000
    // bytes left of the two, and the waiting item counted at their average
    // size (2000000): 5640000 bytes, 15 s.
    EXPECT_EQ(f.view.rates.last(), "391 KB/s 剩余 00:15");
    EXPECT_EQ(f.ToolTip(a), "正在下载 98 KB/s");
    EXPECT_EQ(f.ToolTip(b), "正在下载 293 KB/s");

    // The end of a transfer takes its item's speed away; the last one's end
    // clears the panel at the next measure, and the measuring stops.
    f.session.SlotTransfer(1)->cancel();
    EXPECT_TRUE(f.ToolTip(a).isEmpty());
    f.session.SlotTransfer(2)->cancel();
    f.clock.Advance(250);
    f.session.MeasureRate();
    EXPECT_EQ(f.view.rates.last(), QString());
    EXPECT_TRUE(f.ToolTip(b).isEmpty());
    const int reports = f.view.rates.size();
    f.clock.Advance(250);
    f.session.MeasureRate();
    EXPECT_EQ(f.view.rates.size(), reports);
}

TEST(TransferRateSession, MethodOneRestartCountsAnewAndUnknownSizeShowsSpeedOnly) {
    RateFixture f;
    const DownloadItemId a = f.Add("a");
    f.session.StartSingleTransfer(a);
    f.session.List().SetState(a, ItemState::Downloading);  // as method 1 marks it
    for (int tick = 1; tick <= 4; ++tick) {
        f.clock.Advance(250);
        f.Receive(a, tick * 50000);
        f.session.MeasureRate();
    }
    EXPECT_EQ(f.view.rates.last(), "195 KB/s");  // no size known: no time left
    // The transfer begins again from the first byte: no negative speed, and
    // the speed is measured from the new start.
    f.clock.Advance(250);
    f.Receive(a, 0);
    f.session.MeasureRate();
    for (int tick = 1; tick <= 12; ++tick) {
        f.clock.Advance(250);
        f.Receive(a, tick * 25000);
        f.session.MeasureRate();
    }
    EXPECT_EQ(f.view.rates.last(), "98 KB/s");
    EXPECT_EQ(f.ToolTip(a), "正在下载 98 KB/s");
}
