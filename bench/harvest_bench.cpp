// The harvester on result pages of 1,000 entries in every layout of the
// publisher's pages, served by the local test library and shown in the real
// browser engine (offscreen), one view per page:
//   older   - the older citation blocks: the reference
//   toc     - today's table of contents ("issue-item" entries)
//   search  - today's search page (li.search__item > div.item__body entries,
//             with authors, date and DOI inputs)
//   mixed   - both of today's kinds on one page
// Two measures per page:
//   HarvestRules    - the rules on the page's snapshot: every pass into an
//                     empty analysis list (on today's pages the older rules
//                     find nothing first), the page number and the next link
//   LiveExtraction  - the snapshot script in the live page, its answer decoded
// After Google Benchmark's own runs, 15 rounds are taken in turns (each round
// measures every page once, so all meet the machine alike), and each page's
// time is compared with the reference's in the same round. Bounds, on the
// medians (the program exits non-zero outside them): the rules under 20 ms on
// every page; on each of today's pages the rules at most 4 times the
// reference's and the extraction at most 4 times the reference's (the search
// page's entries carry about twice the older blocks' text, links and
// snapshot).
// Run: build with -DQUILLMERE_BENCH=ON, then bench/harvest_bench.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/gui/browserprofile.h"
#include "browser/gui/browserview.h"
#include "publishersite.h"
#include "search/analysislist.h"
#include "search/domsnapshot.h"
#include "search/gui/browserresultpage.h"
#include "search/harvestrules.h"
#include "shell/gui/programsetup.h"

#include "eventwait.h"
#include "pageload.h"
#include "median.h"

namespace {

constexpr int kEntries = 1000;
constexpr double kRulesLimitMs = 20.0;
constexpr double kRulesRatioLimit = 4.0;
constexpr double kExtractionRatioLimit = 4.0;
constexpr int kRounds = 15;

std::optional<PageSnapshot> Extract(BrowserView& view) {
    std::optional<PageSnapshot> snapshot;
    BrowserResultPage page(view);
    page.TakeSnapshot([&](const PageSnapshot& page) { snapshot = page; });
    if (!WaitFor([&] { return snapshot.has_value(); }, 30000)) return std::nullopt;
    return snapshot;
}

// One round of the rules as the harvest runs them on a page.
int HarvestRules(const PageSnapshot& page) {
    AnalysisListModel list;
    HarvestCurrentPage(page, list, QStringLiteral("/home/user/12345/"), true);
    benchmark::DoNotOptimize(CurrentPageNumber(page));
    benchmark::DoNotOptimize(NextPageLink(page));
    return list.Count();
}

double Milliseconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// The snapshot script's answer as the page gives it, before decoding.
QString SnapshotJson(BrowserView& view) {
    std::optional<QString> json;
    view.RunIsolatedScript(SnapshotScript(),
                           [&](const QVariant& result) { json = result.toString(); });
    if (!WaitFor([&] { return json.has_value(); }, 30000)) return {};
    return *json;
}

double MedianDecodeMs(const QString& json) {
    std::vector<double> rounds;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(SnapshotFromJson(json));
        rounds.push_back(Milliseconds(timer));
    }
    return Median(rounds);
}

struct PageKind {
    const char* name;
    QString path;
    std::unique_ptr<BrowserView> view{};
    PageSnapshot snapshot{};
    // One value per round; the ratios are to the reference's time in the same round.
    std::vector<double> rulesMs{};
    std::vector<double> extractionMs{};
    std::vector<double> rulesRatio{};
    std::vector<double> extractionRatio{};
    double decodeMs = 0;
    qsizetype jsonBytes = 0;
};

// Rounds taken in turns: every round measures each page once, so that all
// pages meet the machine alike (the other programs on it come and go).
// Returns false when a page stopped answering.
bool MeasureInTurns(std::vector<PageKind>& kinds) {
    for (int round = 0; round < kRounds; ++round) {
        for (PageKind& kind : kinds) {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(HarvestRules(kind.snapshot));
            kind.rulesMs.push_back(Milliseconds(timer));
            timer.start();
            const std::optional<PageSnapshot> live = Extract(*kind.view);
            kind.extractionMs.push_back(Milliseconds(timer));
            if (!live || !live->hasDocument) return false;
        }
        const PageKind& reference = kinds.front();
        for (PageKind& kind : kinds) {
            kind.rulesRatio.push_back(kind.rulesMs.back() / std::max(reference.rulesMs.back(), 1e-6));
            kind.extractionRatio.push_back(kind.extractionMs.back() /
                                           std::max(reference.extractionMs.back(), 1e-6));
        }
    }
    return true;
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
    std::vector<PageKind> kinds;
    kinds.push_back({"older", QStringLiteral("/large?blocks=%1").arg(kEntries)});
    kinds.push_back({"toc", QStringLiteral("/today/large?entries=%1").arg(kEntries)});
    kinds.push_back({"search", QStringLiteral("/today/large?entries=%1&layout=bodies").arg(kEntries)});
    kinds.push_back({"mixed", QStringLiteral("/today/large?entries=%1&layout=mixed").arg(kEntries)});
    int status = 0;
    for (PageKind& kind : kinds) {
        kind.view = std::make_unique<BrowserView>();
        kind.view->resize(1200, 900);
        kind.view->show();
        std::optional<PageSnapshot> snapshot;
        if (LoadPage(*kind.view, site.Url(kind.path), 60000)) snapshot = Extract(*kind.view);
        AnalysisListModel check;
        if (snapshot) HarvestCurrentPage(*snapshot, check, QString(), false);
        if (check.Count() != kEntries) {
            std::fprintf(stderr, "harvest_bench: the %s page gave %d items instead of %d\n", kind.name,
                         check.Count(), kEntries);
            status = 1;
            break;
        }
        kind.snapshot = *snapshot;
    }

    if (status == 0) {
        for (PageKind& kind : kinds) {
            const PageSnapshot* snapshot = &kind.snapshot;
            BrowserView* view = kind.view.get();
            benchmark::RegisterBenchmark((std::string("HarvestRules/") + kind.name + "-1000").c_str(),
                                         [snapshot](benchmark::State& state) {
                                             for (auto _ : state)
                                                 benchmark::DoNotOptimize(HarvestRules(*snapshot));
                                         })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("LiveExtraction/") + kind.name + "-1000").c_str(),
                                         [view](benchmark::State& state) {
                                             for (auto _ : state) {
                                                 const std::optional<PageSnapshot> live = Extract(*view);
                                                 if (!live || !live->hasDocument)
                                                     state.SkipWithError("no snapshot");
                                                 benchmark::DoNotOptimize(live);
                                             }
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(10);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        if (!MeasureInTurns(kinds)) {
            std::fprintf(stderr, "harvest_bench: a page stopped answering\n");
            status = 1;
        }
        for (PageKind& kind : kinds) {
            const QString json = SnapshotJson(*kind.view);
            kind.jsonBytes = json.toUtf8().size();
            kind.decodeMs = MedianDecodeMs(json);
        }
        std::printf(
            "harvest on %d entries, medians of %d rounds taken in turns (ratios: to the older page in "
            "the same round):\n",
            kEntries, kRounds);
        for (const PageKind& kind : kinds) {
            if (kind.rulesMs.empty() || kind.extractionMs.empty()) continue;
            const double rulesMs = Median(kind.rulesMs);
            const double rulesRatio = Median(kind.rulesRatio);
            const double extractionRatio = Median(kind.extractionRatio);
            std::printf(
                "  %-7s rules %6.2f ms (%.2fx the older)   extraction %7.1f ms (%.2fx the older), of which "
                "decoding %5.1f ms of a %lld KiB snapshot\n",
                kind.name, rulesMs, rulesRatio, Median(kind.extractionMs), extractionRatio, kind.decodeMs,
                static_cast<long long>(kind.jsonBytes / 1024));
            if (rulesMs >= kRulesLimitMs) {
                std::fprintf(stderr, "harvest_bench: the rules on the %s page are over %.0f ms\n", kind.name,
                             kRulesLimitMs);
                status = 1;
            }
            if (&kind == &kinds.front()) continue;
            if (rulesRatio > kRulesRatioLimit) {
                std::fprintf(stderr,
                             "harvest_bench: the rules on the %s page take over %.0fx the older page's\n",
                             kind.name, kRulesRatioLimit);
                status = 1;
            }
            if (extractionRatio > kExtractionRatioLimit) {
                std::fprintf(
                    stderr,
                    "harvest_bench: the extraction of the %s page takes over %.0fx the older page's\n",
                    kind.name, kExtractionRatioLimit);
                status = 1;
            }
        }
        std::printf(
            "bounds: rules under %.0f ms and at most %.0fx the older; extraction at most %.0fx the older\n",
            kRulesLimitMs, kRulesRatioLimit, kExtractionRatioLimit);
    }
    for (PageKind& kind : kinds) kind.view.reset();
    ReleaseBrowserProfile();
    return status;
}
