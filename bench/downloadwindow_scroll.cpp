// Shows the download window with a long list and scrolls it from top to bottom
// the way a mouse wheel does (three rows a step), painting every step at once
// and timing it, beside the same walk over a short list; then prints the
// frame times and stays open for a look. Exits non-zero when the median frame
// is far slower than the short list's: a frame must not grow with the list.
//
//   build-*/bench/downloadwindow_scroll [items] [--quit]
//
// Meant for a real display (or Xvfb); the list holds 100,000 items unless told
// otherwise. Settings and data go to a temporary folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/gui/windowhub.h"
#include "download/downloadlistmodel.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/statuspanelbar.h"

#include "benchprogram.h"

namespace {

constexpr int kReferenceItems = 1000;
constexpr double kReferenceFactor = 2.0;
constexpr double kReferenceSlackMs = 1.0;

// Frame times of a walk from the top of a list to its bottom, sorted.
struct Walk {
    std::vector<double> frames;
    int step = 0;
    qint64 totalMs = 0;
    double At(double quantile) const {
        return frames.empty() ? 0.0 : frames[size_t(quantile * double(frames.size() - 1))];
    }
};

Walk WalkList(QTreeView* list) {
    Walk walk;
    QScrollBar* bar = list->verticalScrollBar();
    QElapsedTimer total;
    total.start();
    // A wheel step is three rows; walk the whole list, but at most 3000 steps.
    walk.step = std::max(3, (bar->maximum() + 2999) / 3000);
    for (int value = 0; value <= bar->maximum(); value += walk.step) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(value);
        list->viewport()->repaint();
        walk.frames.push_back(double(frame.nsecsElapsed()) / 1e6);
    }
    bar->setValue(0);
    walk.totalMs = total.elapsed();
    std::sort(walk.frames.begin(), walk.frames.end());
    return walk;
}

void Fill(DownloadListModel& model, int count) {
    const QString folder = QStringLiteral("/home/researcher/papers/2024 batch/");
    for (int i = 0; i < count; ++i) {
        const QString number = QString::number(i + 1);
        model.Add(
            QStringLiteral("https://onlinelibrary.example.com/doi/pdfdirect/10.1002/adma.2024") + number,
            QStringLiteral("Layered materials for energy storage, part ") + number, QStringLiteral("pdf"),
            folder, QStringLiteral("https://onlinelibrary.example.com/doi/epdf/10.1002/adma.2024") + number);
    }
    model.ModifyEach([](DownloadItem& item) {
        switch (item.id % 7) {
            case 1:
                item.state = ItemState::Downloading;
                item.Text(DownloadColumn::Size) = QStringLiteral("2097152");
                item.Text(DownloadColumn::Downloaded) = QStringLiteral("786432");
                item.Text(DownloadColumn::Percent) = QStringLiteral("37%");
                break;
            case 2:
            case 3:
                item.state = ItemState::Done;
                item.Text(DownloadColumn::Size) = QStringLiteral("1048576");
                item.Text(DownloadColumn::Downloaded) = QStringLiteral("1048576");
                item.Text(DownloadColumn::Percent) = QStringLiteral("100%");
                break;
            case 4:
                item.state = ItemState::Failed;
                item.Text(DownloadColumn::Size) = QStringLiteral("下载失败");
                break;
            case 5:
                item.state = ItemState::Done;
                item.Text(DownloadColumn::Type) = QStringLiteral("html");
                item.Text(DownloadColumn::Size) = QStringLiteral("18244");
                item.Text(DownloadColumn::Downloaded) = QStringLiteral("18244");
                item.Text(DownloadColumn::Percent) = QStringLiteral("100%");
                break;
            default:
                break;
        }
        return true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    BenchProgram::PrepareEngine();
    QApplication app(argc, argv);
    BenchProgram program;

    int items = 100000;
    bool quit = false;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg == QLatin1String("--quit"))
            quit = true;
        else if (arg.toInt() > 0)
            items = arg.toInt();
    }

    // The reference: the same walk over a short list, where a frame cannot
    // depend on the list's length.
    auto* referenceBench = new BenchDownloadWindow;
    FileDownloadWindow* reference = referenceBench->window;
    Fill(*referenceBench->List(), kReferenceItems);
    BringUpWindow(reference, true);

    auto* bench = new BenchDownloadWindow;
    FileDownloadWindow* window = bench->window;
    QElapsedTimer fillTimer;
    fillTimer.start();
    Fill(*bench->List(), items);
    const qint64 fillMs = fillTimer.elapsed();
    BringUpWindow(window, true);
    auto* statusBar = bench->Control<StatusPanelBar>("StatusBar1");
    statusBar->SetPanelText(2, QStringLiteral("正在下载:Layered materials for energy storage, part 1"));
    statusBar->SetPanelText(3, QStringLiteral("正在接收数据"));

    int result = 0;
    QTimer::singleShot(500, window, [&result, reference, referenceBench, bench, items, fillMs, quit] {
        const Walk shortWalk = WalkList(referenceBench->Control<QTreeView>("ListView3"));
        reference->hide();
        QTreeView* list = bench->Control<QTreeView>("ListView3");
        const int widgetsBefore = int(list->findChildren<QWidget*>().size());
        const Walk walk = WalkList(list);
        std::printf("items %d, added in %lld ms; %zu frames of %d rows in %lld ms\n", items,
                    (long long)fillMs, walk.frames.size(), walk.step, (long long)walk.totalMs);
        std::printf("frame ms: median %.3f, p99 %.3f, slowest %.3f; child widgets of the list %d -> %d\n",
                    walk.At(0.5), walk.At(0.99), walk.At(1.0), widgetsBefore,
                    int(list->findChildren<QWidget*>().size()));
        std::printf(
            "reference, %d items: median frame %.3f ms; bound: median under %.0fx the reference + %.0f ms\n",
            kReferenceItems, shortWalk.At(0.5), kReferenceFactor, kReferenceSlackMs);
        const bool withinBound = walk.At(0.5) < kReferenceFactor * shortWalk.At(0.5) + kReferenceSlackMs;
        if (!withinBound) std::printf("OUT OF BOUND\n");
        std::fflush(stdout);
        result = withinBound ? 0 : 1;
        if (quit) QCoreApplication::exit(0);
    });
    const int code = app.exec();
    // The windows' browser pages go before the browser profile does.
    delete referenceBench;
    delete bench;
    return code != 0 ? code : result;
}
