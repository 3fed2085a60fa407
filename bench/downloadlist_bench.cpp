// The download list at 100,000 items: adding them (alone and with the window's
// list view attached), the status summary and the other list-wide queries, and
// scrolling the window's list page by page. Prints the peak memory at the end
// and exits non-zero when filling the shown window is out of its bound.
//
//   build-*/bench/downloadlist_bench [--benchmark_filter=...]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Settings and data go
// to a temporary folder, never to the user's own.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "download/downloadlistmodel.h"
#include "download/gui/filedownloadwindow.h"

#include "benchprogram.h"
#include "processmemory.h"
#include "median.h"

namespace {

constexpr int kItems = 100000;

// Items as the analysis makes them: a long address, a title, the same folder.
void Fill(DownloadListModel& model, int count) {
    const QString folder = QStringLiteral("/home/researcher/papers/2024 batch/");
    const QString type = QStringLiteral("pdf");
    for (int i = 0; i < count; ++i) {
        const QString number = QString::number(i);
        model.Add(QStringLiteral("https://onlinelibrary.example.com/doi/pdfdirect/10.1002/adma.2024") +
                      number + QStringLiteral("?download=true"),
                  QStringLiteral("A study of layered materials for energy storage, part ") + number, type,
                  folder,
                  QStringLiteral("https://onlinelibrary.example.com/doi/epdf/10.1002/adma.2024") + number);
    }
}

// Spreads the states and outcome texts over the list as a long run leaves them.
void MixStates(DownloadListModel& model) {
    model.ModifyEach([](DownloadItem& item) {
        switch (item.id % 7) {
            case 0:
                item.state = ItemState::Downloading;
                break;
            case 1:
            case 2:
                item.state = ItemState::Done;
                item.Text(DownloadColumn::Size) = QStringLiteral("1048576");
                item.Text(DownloadColumn::Downloaded) = QStringLiteral("1048576");
                item.Text(DownloadColumn::Percent) = QStringLiteral("100%");
                break;
            case 3:
                item.state = ItemState::Failed;
                item.Text(DownloadColumn::Size) = QStringLiteral("下载失败");
                break;
            case 4:
                item.state = ItemState::Done;
                item.Text(DownloadColumn::Type) = QStringLiteral("html");
                break;
            default:
                break;  // waiting
        }
        return true;
    });
}

void BM_Add100kItems(benchmark::State& state) {
    for (auto _ : state) {
        DownloadListModel model;
        Fill(model, kItems);
        benchmark::DoNotOptimize(model.Count());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_Add100kItems)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window's own list view is attached and shown while the items arrive;
// the view lays itself out once when the events are processed.
void BM_Add100kItemsIntoTheShownWindow(benchmark::State& state) {
    auto* bench = new BenchDownloadWindow;
    FileDownloadWindow* window = bench->window;
    window->showNormal();
    window->resize(1200, 800);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        bench->List()->Clear();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        Fill(*bench->List(), kItems);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    delete bench;
}
BENCHMARK(BM_Add100kItemsIntoTheShownWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

DownloadListModel& MixedList() {
    static DownloadListModel* model = [] {
        auto* list = new DownloadListModel;
        Fill(*list, kItems);
        MixStates(*list);
        return list;
    }();
    return *model;
}

void BM_StatusSummary100k(benchmark::State& state) {
    DownloadListModel& model = MixedList();
    for (auto _ : state) benchmark::DoNotOptimize(model.StatusSummary());
}
BENCHMARK(BM_StatusSummary100k)->Unit(benchmark::kMicrosecond);

void BM_ListQueries100k(benchmark::State& state) {
    DownloadListModel& model = MixedList();
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.CountNotDownloaded());
        benchmark::DoNotOptimize(model.IsListFinished());
        benchmark::DoNotOptimize(model.CountFailedOrPageItems());
    }
}
BENCHMARK(BM_ListQueries100k)->Unit(benchmark::kMicrosecond);

void BM_FindByIdAndKey100k(benchmark::State& state) {
    DownloadListModel& model = MixedList();
    const DownloadItemId id = model.IdAt(kItems / 2);
    const QString key = model.At(kItems / 2)->key;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.RowOf(id));
        benchmark::DoNotOptimize(model.FindKey(key));
    }
}
BENCHMARK(BM_FindByIdAndKey100k)->Unit(benchmark::kNanosecond);

// Removal as the list operations do it: every second item (one reset), and
// ten separate blocks of items (removed block by block, the view kept).
void BM_RemoveEverySecond100k(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        DownloadListModel model;
        Fill(model, kItems);
        state.ResumeTiming();
        model.RemoveIf([](const DownloadItem& item) { return item.id % 2 == 0; });
        benchmark::DoNotOptimize(model.RowOf(model.IdAt(0)));
    }
}
BENCHMARK(BM_RemoveEverySecond100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveTenBlocks100k(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        DownloadListModel model;
        Fill(model, kItems);
        state.ResumeTiming();
        model.RemoveIf([](const DownloadItem& item) { return item.id % 10000 < 100; });
        benchmark::DoNotOptimize(model.RowOf(model.IdAt(0)));
    }
}
BENCHMARK(BM_RemoveTenBlocks100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame = scroll the window's list by a page and paint it at once. The
// slowest frame is reported beside the mean: a stall would show there.
void BM_ScrollWindowList100k(benchmark::State& state) {
    auto* bench = new BenchDownloadWindow;
    FileDownloadWindow* window = bench->window;
    Fill(*bench->List(), kItems);
    MixStates(*bench->List());
    window->showNormal();
    window->resize(1200, 800);
    QCoreApplication::processEvents();
    QTreeView* list = bench->Control<QTreeView>("ListView3");
    const int widgetsBefore = int(list->findChildren<QWidget*>().size());
    QScrollBar* bar = list->verticalScrollBar();
    double slowestMs = 0;
    int frame = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        list->viewport()->repaint();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (frame++ > 0) slowestMs = std::max(slowestMs, ms);  // the first frame lays out the list
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["slowest_frame_ms"] = slowestMs;
    state.counters["rows_per_page"] = bar->pageStep();
    state.counters["child_widgets_before"] = widgetsBefore;
    state.counters["child_widgets_after"] = double(list->findChildren<QWidget*>().size());
    delete bench;
}
BENCHMARK(BM_ScrollWindowList100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

// Memory a list of 100,000 items takes, beside the peak of the whole run.
void ReportListMemory() {
    const qint64 before = StatusKiB("VmRSS");
    auto model = std::make_unique<DownloadListModel>();
    Fill(*model, kItems);
    const qint64 after = StatusKiB("VmRSS");
    std::printf("memory: 100000 items take about %.1f MiB (resident %lld -> %lld KiB)\n",
                double(after - before) / 1024.0, static_cast<long long>(before),
                static_cast<long long>(after));
}

// The bound of the run: filling the shown window's list may cost at most
// kShownFactor times filling a bare list (plus a little for the one layout),
// both the median of kBoundRounds rounds of this run.
constexpr int kBoundRounds = 5;
constexpr double kShownFactor = 3.0;
constexpr double kShownSlackMs = 50.0;

bool FillWithinBound() {
    std::vector<double> bare;
    std::vector<double> shown;
    auto* bench = new BenchDownloadWindow;
    FileDownloadWindow* window = bench->window;
    window->showNormal();
    window->resize(1200, 800);
    QCoreApplication::processEvents();
    for (int round = 0; round < kBoundRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        {
            DownloadListModel model;
            Fill(model, kItems);
            bare.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        bench->List()->Clear();
        QCoreApplication::processEvents();
        timer.restart();
        Fill(*bench->List(), kItems);
        QCoreApplication::processEvents();
        shown.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    delete bench;
    const double bareMs = Median(bare);
    const double shownMs = Median(shown);
    const bool ok = shownMs <= kShownFactor * bareMs + kShownSlackMs;
    std::printf(
        "fill %d items, median of %d rounds: bare list %.1f ms, shown window %.1f ms (%.2fx), "
        "bound %.0fx + %.0f ms%s\n",
        kItems, kBoundRounds, bareMs, shownMs, bareMs > 0 ? shownMs / bareMs : 0.0, kShownFactor,
        kShownSlackMs, ok ? "" : "  OUT OF BOUND");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchProgram::PrepareEngine();
    QApplication app(argc, argv);
    BenchProgram program;

    ReportListMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("memory: peak resident size of the whole run %.1f MiB\n",
                double(StatusKiB("VmHWM")) / 1024.0);
    return FillWithinBound() ? 0 : 1;
}
