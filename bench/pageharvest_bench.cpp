// "加入本页到列表" on one result page of 20,000 entries, in the real search
// window with its browser (offscreen), served by the local test library: the
// time from the press of the button to the filled list (the window's signal
// that the click has been handled, every entry in the analysis list, and the
// list view laid out and painted), and the longest time the window did not
// answer meanwhile (the largest gap between the ticks of a 10 ms timer).
// One page per layout of the publisher's pages:
//   older   - the older citation blocks
//   toc     - today's table of contents ("issue-item" entries)
//   search  - today's search page (li.search__item > div.item__body entries)
//   mixed   - both of today's kinds on one page
// The window reads a page as soon as it has loaded, so what a press costs
// depends on when it comes. Every round loads the page afresh (a new
// document, read anew) and presses twice over, each time on a new load:
//   looked  - after the user has looked at the page for 3 s (LOOK_MS to
//             change it), as a user presses: the bound holds here;
//   at once - the moment the page has loaded, before its reading has had any
//             time: the whole reading is waited for; reported, not bound.
// ROUNDS rounds (3 unless told with --rounds N); medians count. Bound: every
// page's "looked" median under 3 s; the program exits 1 above it, or when a
// page does not give its 20,000 items.
//
//   build-bench/bench/pageharvest_bench [--rounds N] [--entries N] [--pages older,toc,...]
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "app/settingsstore.h"
#include "browser/gui/browserview.h"
#include "platform/memoryallocator.h"
#include "publishersite.h"
#include "search/analysislist.h"
#include "search/gui/searchwindow.h"

#include "benchprogram.h"
#include "eventwait.h"
#include "pageload.h"
#include "median.h"
#include "processmemory.h"

namespace {

constexpr double kBoundMs = 3000.0;
constexpr int kTickMs = 10;

struct Round {
    double ms = 0;       // from the press to the filled list
    double stallMs = 0;  // the longest the window did not answer meanwhile
    double cpuMs = 0;    // processor time of the process meanwhile
    int items = 0;
};

// One press of "加入本页到列表" into an empty list.
Round Harvest(SearchWindow& window, int expected) {
    AnalysisListModel& list = window.AnalysisList();
    list.Clear();
    QCoreApplication::processEvents();
    auto* button = window.findChild<QPushButton*>(QStringLiteral("Command9"));
    auto* view = window.findChild<QTreeView*>(QStringLiteral("ListView1"));
    bool harvested = false;
    const auto connection =
        QObject::connect(&window, &SearchWindow::CurrentPageHarvested, [&harvested] { harvested = true; });
    QElapsedTimer sinceTick;
    double stallMs = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(kTickMs);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        stallMs = std::max(stallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });

    Round round;
    QElapsedTimer timer;
    const double cpuBefore = ProcessCpuSeconds();
    timer.start();
    sinceTick.start();
    ticks.start();
    button->click();
    WaitFor([&] { return harvested; }, 120000);
    // The list as the user sees it: laid out and painted.
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    round.ms = timer.nsecsElapsed() / 1e6;
    round.cpuMs = (ProcessCpuSeconds() - cpuBefore) * 1000;
    stallMs = std::max(stallMs, sinceTick.nsecsElapsed() / 1e6);
    round.stallMs = stallMs;
    ticks.stop();
    QObject::disconnect(connection);
    round.items = list.Count();
    if (round.items != expected)
        std::fprintf(stderr, "pageharvest_bench: %d items instead of %d\n", round.items, expected);
    return round;
}

// The window goes on with its work meanwhile.
void Pause(int ms) {
    if (ms <= 0) return;
    QElapsedTimer pause;
    pause.start();
    WaitFor([&] { return pause.elapsed() >= ms; }, ms + 1000);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The allocator as the program sets it up (platform/memoryallocator.h).
    ConfigureMemoryAllocator();
    BenchProgram::PrepareEngine();
    QApplication app(argc, argv);
    BenchProgram program;

    int rounds = 3;
    int entries = 20000;
    QStringList pages = {QStringLiteral("older"), QStringLiteral("toc"), QStringLiteral("search"),
                         QStringLiteral("mixed")};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--entries")) entries = std::clamp(args[i + 1].toInt(), 1, 20000);
        if (args[i] == QLatin1String("--pages")) pages = args[i + 1].split(QLatin1Char(','));
    }
    const int lookAtPageMs =
        qEnvironmentVariableIsSet("LOOK_MS") ? std::max(1, qEnvironmentVariableIntValue("LOOK_MS")) : 3000;

    PublisherSite site;
    if (!site.Start()) {
        std::fprintf(stderr, "pageharvest_bench: cannot start the test library\n");
        return 1;
    }
    appinfo::SetHomePageUrl(site.Url(QStringLiteral("/")));
    // The harvest goes on without asking for a folder.
    Store().Write(SettingKeys::PromptSaveFolderOnHarvest, QStringLiteral("0"));
    AppSettings().PromptSaveFolderOnHarvest = 0;

    int status = 0;
    {
        SearchWindow window;
        window.resize(1200, 900);
        window.show();
        auto* browser = window.findChild<BrowserView*>(QStringLiteral("WebBrowser1"));
        std::printf(
            "harvest of one page of %d entries, \"加入本页到列表\" to the filled list, median of %d rounds, "
            "each on a new load; looked: pressed %d ms after the load\n",
            entries, rounds, lookAtPageMs);
        for (const QString& page : pages) {
            QString path;
            if (page == QLatin1String("older"))
                path = QStringLiteral("/large?blocks=%1").arg(entries);
            else if (page == QLatin1String("toc"))
                path = QStringLiteral("/today/large?entries=%1").arg(entries);
            else if (page == QLatin1String("search"))
                path = QStringLiteral("/today/large?entries=%1&layout=bodies").arg(entries);
            else if (page == QLatin1String("mixed"))
                path = QStringLiteral("/today/large?entries=%1&layout=mixed").arg(entries);
            else
                continue;
            std::vector<double> looked;
            std::vector<double> atOnce;
            std::vector<double> stalls;
            std::vector<double> cpus;
            bool complete = true;
            for (int round = 0; round < rounds && complete; ++round) {
                for (const int lookMs : {lookAtPageMs, 0}) {
                    if (!LoadPage(*browser, site.Url(path))) {
                        std::fprintf(stderr, "pageharvest_bench: the %s page did not load\n",
                                     qPrintable(page));
                        complete = false;
                        break;
                    }
                    Pause(lookMs);
                    const Round measured = Harvest(window, entries);
                    complete = complete && measured.items == entries;
                    if (lookMs > 0) {
                        looked.push_back(measured.ms);
                        stalls.push_back(measured.stallMs);
                        cpus.push_back(measured.cpuMs);
                    } else {
                        atOnce.push_back(measured.ms);
                    }
                    std::printf(
                        "  %-7s round %d, %-7s: %8.1f ms, longest stall %7.1f ms, processor %8.1f ms, %d "
                        "items\n",
                        qPrintable(page), round + 1, lookMs > 0 ? "looked" : "at once", measured.ms,
                        measured.stallMs, measured.cpuMs, measured.items);
                    std::fflush(stdout);
                }
            }
            const double median = looked.empty() ? 0 : Median(looked);
            const bool within = complete && !looked.empty() && median < kBoundMs;
            std::printf(
                "  %-7s looked: median %8.1f ms (bound < %.0f ms), longest stall %.1f ms, processor %.1f ms; "
                "at once: median %.1f ms%s\n",
                qPrintable(page), median, kBoundMs, stalls.empty() ? 0 : Median(stalls),
                cpus.empty() ? 0 : Median(cpus), atOnce.empty() ? 0 : Median(atOnce),
                within ? "" : "  OUT OF BOUNDS");
            std::fflush(stdout);
            if (!within) status = 1;
        }
        window.AnalysisList().Clear();
    }
    std::printf(status == 0 ? "all figures within their bounds\n" : "OUT OF BOUNDS\n");
    return status;
}
