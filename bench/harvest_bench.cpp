// The harvester on a result page of 1,000 citation blocks, served by the local
// test library and shown in the real browser engine (offscreen):
//   HarvestRules      - the rules on the page's snapshot: both passes into an
//                       empty analysis list, the page number and the next link
//   LiveExtraction    - the snapshot script in the live page, its answer decoded
// Run: build with -DQUILLMERE_BENCH=ON, then bench/harvest_bench.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <optional>

#include "programsetup.h"
#include "publishersite.h"
#include "search/analysislist.h"
#include "search/gui/browserprofile.h"
#include "search/gui/browserview.h"
#include "search/harvestrules.h"

namespace {

constexpr int kBlocks = 1000;

template <typename Condition>
bool Wait(Condition condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::optional<PageSnapshot> Extract(BrowserView& view) {
    std::optional<PageSnapshot> snapshot;
    view.TakeSnapshot([&](const PageSnapshot& page) { snapshot = page; });
    if (!Wait([&] { return snapshot.has_value(); }, 30000)) return std::nullopt;
    return snapshot;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.webenginecontext.debug=false;qt.qpa.*=false");
    PrepareBrowserEngineEnvironment();
    // A throwaway browser profile, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuillmereBench"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    benchmark::Initialize(&argc, argv);

    PublisherSite site;
    if (!site.Start()) {
        std::fprintf(stderr, "harvest_bench: cannot start the test library\n");
        return 1;
    }
    auto* view = new BrowserView;
    view->resize(1200, 900);
    view->show();
    bool loaded = false;
    QObject::connect(view, &BrowserView::DocumentComplete, [&](const QString&, bool ok) { loaded = ok; });
    view->Navigate(site.Url(QStringLiteral("/large?blocks=%1").arg(kBlocks)));
    const std::optional<PageSnapshot> page =
        Wait([&] { return loaded; }, 60000) ? Extract(*view) : std::nullopt;
    AnalysisListModel check;
    if (page) HarvestCurrentPage(*page, check, QString(), false);
    if (!page || check.Count() != kBlocks) {
        std::fprintf(stderr, "harvest_bench: the page gave %d items instead of %d\n", check.Count(), kBlocks);
        delete view;
        ReleaseBrowserProfile();
        return 1;
    }

    benchmark::RegisterBenchmark("HarvestRules/1000blocks", [&](benchmark::State& state) {
        for (auto _ : state) {
            AnalysisListModel list;
            HarvestCurrentPage(*page, list, QStringLiteral("/home/user/12345/"), true);
            benchmark::DoNotOptimize(提取当前页码数(*page));
            benchmark::DoNotOptimize(FindNextPageLink(*page));
            benchmark::DoNotOptimize(list.Count());
        }
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark("LiveExtraction/1000blocks",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         const std::optional<PageSnapshot> snapshot = Extract(*view);
                                         if (!snapshot || snapshot->divs.isEmpty())
                                             state.SkipWithError("no snapshot");
                                         benchmark::DoNotOptimize(snapshot);
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete view;
    ReleaseBrowserProfile();
    return 0;
}
