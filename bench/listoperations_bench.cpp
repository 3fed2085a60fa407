// The download list's bulk operations at 100,000 items, in the shown download
// window (offscreen) as the user starts them, and on the list alone:
//   sort by a text column (names), by a number column (sizes, with "未知" and
//   failure words among the numbers), by the percent column (percentages and
//   outcome words), and the shuffle.
// Each figure is the median of several rounds, printed beside a reference
// measured in the same run (a plain stable sort of the column's texts, and a
// plain shuffle of as many numbers). Times are the processor time of the
// user-interface thread, which other programs on a busy machine do not
// inflate; the wall-clock time of the window figure is printed beside it.
// The program exits with 1 when a window figure reaches the bound of one
// second.
//
//   build-*/bench/listoperations_bench [--rounds N]
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "download/gui/filedownloadwindow.h"
#include "download/listoperations.h"

#include "benchprogram.h"
#include "median.h"

namespace {

constexpr int kItems = 100000;
constexpr double kBoundMs = 1000.0;

// Items as a long run leaves them: titles, sizes in bytes with a few unknown
// or failed, percentages with outcome words among them.
void Fill(DownloadListModel& list) {
    std::mt19937 random(20201224);
    const QString folder = QStringLiteral("/home/researcher/papers/2024 batch/");
    for (int i = 0; i < kItems; ++i) {
        const QString number = QString::number(random() % 1000000);
        const DownloadItemId id =
            list.Add(QStringLiteral("https://onlinelibrary.example.com/doi/pdfdirect/10.1002/adma.2024") +
                         QString::number(i),
                     QStringLiteral("Layered materials for energy storage, part ") + number,
                     QStringLiteral("pdf"), folder, QString());
        const unsigned kind = random() % 10;
        const QString size = QString::number(random() % 50000000);
        list.Modify(id, [&](DownloadItem& item) {
            item.state = ItemState::Done;
            item.Text(DownloadColumn::Size) = kind == 0   ? QStringLiteral("未知")
                                              : kind == 1 ? QStringLiteral("下载失败")
                                                          : size;
            item.Text(DownloadColumn::Downloaded) = size;
            item.Text(DownloadColumn::Percent) = kind == 2 ? QStringLiteral("已存在，跳过")
                                                 : kind == 3
                                                     ? QStringLiteral("大文件，跳过")
                                                     : QString::number(random() % 101) + QLatin1Char('%');
        });
    }
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Timing {
    double cpuMs;
    double wallMs;
};

// Medians of processor and wall-clock time over the rounds.
Timing Measure(int rounds, const std::function<void()>& run) {
    std::vector<double> cpu, wall;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double start = ThreadCpuMs();
        run();
        cpu.push_back(ThreadCpuMs() - start);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return {Median(cpu), Median(wall)};
}

double MedianMs(int rounds, const std::function<void()>& run) {
    return Measure(rounds, run).cpuMs;
}

// The reference: the column's texts sorted as plain strings.
double ReferenceSortMs(const DownloadListModel& list, int column, int rounds) {
    return MedianMs(rounds, [&] {
        std::vector<QString> texts;
        texts.reserve(size_t(list.Count()));
        for (int row = 0; row < list.Count(); ++row) texts.push_back(list.At(row)->Text(column));
        std::stable_sort(texts.begin(), texts.end());
    });
}

double ReferenceShuffleMs(int rounds) {
    std::mt19937 random(7);
    return MedianMs(rounds, [&] {
        std::vector<int> rows(kItems);
        std::iota(rows.begin(), rows.end(), 0);
        std::shuffle(rows.begin(), rows.end(), random);
    });
}

struct Figure {
    const char* name;
    Timing window;
    double listMs;
    double referenceMs;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchProgram::PrepareEngine();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    BenchProgram program;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds") rounds = std::max(1, QByteArray(argv[i + 1]).toInt());

    auto* bench = new BenchDownloadWindow;
    Fill(*bench->List());
    bench->window->showNormal();
    bench->window->resize(1200, 800);
    QCoreApplication::processEvents();
    QTreeView* view = bench->Control<QTreeView>("ListView3");
    QAction* shuffle = bench->window->findChild<QAction*>(QStringLiteral("menu随机排序列表"));

    // A detached copy of the list for the figures without a view.
    DownloadListModel alone;
    Fill(alone);
    QRandomGenerator random(11);

    std::vector<Figure> figures;
    const std::pair<const char*, int> columns[] = {{"sort by name", DownloadColumn::Name},
                                                   {"sort by size", DownloadColumn::Size},
                                                   {"sort by percent", DownloadColumn::Percent}};
    for (const auto& [name, column] : columns) {
        // A click on the column, the list laid out and painted again.
        const Timing window = Measure(rounds, [&, column = column] {
            Q_EMIT view->header()->sectionClicked(column);
            view->viewport()->repaint();
            QCoreApplication::processEvents();
        });
        Qt::SortOrder order = Qt::AscendingOrder;
        const double listMs = MedianMs(rounds, [&, column = column] {
            order = NextSortOrder(order);
            SortByColumn(alone, column, order);
        });
        figures.push_back({name, window, listMs, ReferenceSortMs(alone, column, rounds)});
    }
    const Timing shuffleWindow = Measure(rounds, [&] {
        shuffle->trigger();
        view->viewport()->repaint();
        QCoreApplication::processEvents();
    });
    const double shuffleListMs = MedianMs(rounds, [&] { ShuffleItems(alone, random); });
    figures.push_back({"shuffle", shuffleWindow, shuffleListMs, ReferenceShuffleMs(rounds)});

    std::printf("%d items, median of %d rounds, processor time of the thread (bound %.0f ms in the window)\n",
                kItems, rounds, kBoundMs);
    std::printf("%-18s %12s %12s %14s %16s\n", "operation", "window ms", "list ms", "reference ms",
                "window wall ms");
    bool withinBound = true;
    for (const Figure& figure : figures) {
        const bool ok = figure.window.cpuMs < kBoundMs;
        withinBound = withinBound && ok;
        std::printf("%-18s %12.1f %12.1f %14.1f %16.1f%s\n", figure.name, figure.window.cpuMs, figure.listMs,
                    figure.referenceMs, figure.window.wallMs, ok ? "" : "  OUT OF BOUND");
    }
    delete bench;
    return withinBound ? 0 : 1;
}
