// The harvester on result pages of 1,000 entries in both of the publisher's
// layouts (the older citation blocks and today's "issue-item" entries),
// served by the local test library and shown in the real browser engine
// (offscreen):
//   HarvestRules      - the rules on the page's snapshot: every pass into an
//                       empty analysis list (on today's page the older rules
//                       find nothing first), the page number and the next link
//   LiveExtraction    - the snapshot script in the live page, its answer decoded
// The rules must stay under 20 ms (median of 15 rounds) on either page; the
// program exits non-zero when they do not. The older page is the reference
// today's page is compared with.
// Run: build with -DQUILLMERE_BENCH=ON, then bench/harvest_bench.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "programsetup.h"
#include "publishersite.h"
#include "search/analysislist.h"
#include "search/gui/browserprofile.h"
#include "search/gui/browserview.h"
#include "search/harvestrules.h"

namespace {

constexpr int kBlocks = 1000;
constexpr double kRulesLimitMs = 20.0;
constexpr int kRounds = 15;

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

std::optional<PageSnapshot> Load(BrowserView& view, const QString& url) {
    bool loaded = false;
    const auto connection = QObject::connect(&view, &BrowserView::DocumentComplete,
                                             [&](const QString&, bool ok) { loaded = ok; });
    view.Navigate(url);
    const bool ok = Wait([&] { return loaded; }, 60000);
    QObject::disconnect(connection);
    return ok ? Extract(view) : std::nullopt;
}

// One round of the rules as the harvest runs them on a page.
int HarvestRules(const PageSnapshot& page) {
    AnalysisListModel list;
    HarvestCurrentPage(page, list, QStringLiteral("/home/user/12345/"), true);
    benchmark::DoNotOptimize(CurrentPageNumber(page));
    benchmark::DoNotOptimize(NextPageLink(page));
    return list.Count();
}

double MedianRulesMs(const PageSnapshot& page) {
    std::vector<double> rounds;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(HarvestRules(page));
        rounds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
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
    const std::optional<PageSnapshot> older =
        Load(*view, site.Url(QStringLiteral("/large?blocks=%1").arg(kBlocks)));
    const std::optional<PageSnapshot> today =
        Load(*view, site.Url(QStringLiteral("/today/large?entries=%1").arg(kBlocks)));
    AnalysisListModel olderCheck;
    AnalysisListModel todayCheck;
    if (older) HarvestCurrentPage(*older, olderCheck, QString(), false);
    if (today) HarvestCurrentPage(*today, todayCheck, QString(), false);
    if (olderCheck.Count() != kBlocks || todayCheck.Count() != kBlocks) {
        std::fprintf(stderr, "harvest_bench: the pages gave %d and %d items instead of %d\n",
                     olderCheck.Count(), todayCheck.Count(), kBlocks);
        delete view;
        ReleaseBrowserProfile();
        return 1;
    }

    for (const auto& [name, page] : {std::pair{"older", &*older}, std::pair{"today", &*today}}) {
        const PageSnapshot* snapshot = page;
        benchmark::RegisterBenchmark((std::string("HarvestRules/") + name + "-1000").c_str(),
                                     [snapshot](benchmark::State& state) {
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(HarvestRules(*snapshot));
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    // The live page is today's, the last one loaded.
    benchmark::RegisterBenchmark("LiveExtraction/today-1000",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         const std::optional<PageSnapshot> snapshot = Extract(*view);
                                         if (!snapshot || snapshot->entries.isEmpty())
                                             state.SkipWithError("no snapshot");
                                         benchmark::DoNotOptimize(snapshot);
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double olderMs = MedianRulesMs(*older);
    const double todayMs = MedianRulesMs(*today);
    std::printf(
        "harvest rules, median of %d rounds on %d entries: older layout %.2f ms, today's layout %.2f ms "
        "(%.2fx the older), limit %.0f ms\n",
        kRounds, kBlocks, olderMs, todayMs, olderMs > 0 ? todayMs / olderMs : 0.0, kRulesLimitMs);
    delete view;
    ReleaseBrowserProfile();
    if (olderMs >= kRulesLimitMs || todayMs >= kRulesLimitMs) {
        std::fprintf(stderr, "harvest_bench: the harvest rules are over %.0f ms\n", kRulesLimitMs);
        return 1;
    }
    return 0;
}
