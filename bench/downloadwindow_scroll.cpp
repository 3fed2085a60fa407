// Shows the download window with a long list and scrolls it from top to bottom
// the way a mouse wheel does (three rows a step), painting every step at once
// and timing it; then prints the frame times and stays open for a look.
//
//   build-*/bench/downloadwindow_scroll [items] [--quit]
//
// Meant for a real display (or Xvfb); the list holds 100,000 items unless told
// otherwise. Settings and data go to a temporary folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "download/downloadlistmodel.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/statuspanelbar.h"
#include "platform/datafolder.h"
#include "programsetup.h"

namespace {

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
    QApplication app(argc, argv);
    InitProgramResources();
    QTemporaryDir home;
    UseSettingsFile(home.filePath(QStringLiteral("settings.ini")));
    OverrideProgramDataFolder(home.path());

    int items = 100000;
    bool quit = false;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg == QLatin1String("--quit"))
            quit = true;
        else if (arg.toInt() > 0)
            items = arg.toInt();
    }

    auto* window = new FileDownloadWindow;
    QElapsedTimer fillTimer;
    fillTimer.start();
    Fill(*window->List(), items);
    const qint64 fillMs = fillTimer.elapsed();
    BringUpWindow(window, true);
    window->StatusBar1->SetPanelText(2,
                                     QStringLiteral("正在下载:Layered materials for energy storage, part 1"));
    window->StatusBar1->SetPanelText(3, QStringLiteral("正在接收数据"));

    QTimer::singleShot(500, window, [window, items, fillMs, quit] {
        QTreeView* list = window->ListView3;
        QScrollBar* bar = list->verticalScrollBar();
        const int widgetsBefore = int(list->findChildren<QWidget*>().size());
        std::vector<double> frames;
        QElapsedTimer total;
        total.start();
        // A wheel step is three rows; walk the whole list, but at most 3000 steps.
        const int step = std::max(3, (bar->maximum() + 2999) / 3000);
        for (int value = 0; value <= bar->maximum(); value += step) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(value);
            list->viewport()->repaint();
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        }
        bar->setValue(0);
        std::vector<double> sorted = frames;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double q) {
            return sorted.empty() ? 0.0 : sorted[size_t(q * double(sorted.size() - 1))];
        };
        std::printf("items %d, added in %lld ms; %zu frames of %d rows in %lld ms\n", items,
                    (long long)fillMs, frames.size(), step, (long long)total.elapsed());
        std::printf("frame ms: median %.3f, p99 %.3f, slowest %.3f; child widgets of the list %d -> %d\n",
                    at(0.5), at(0.99), sorted.empty() ? 0.0 : sorted.back(), widgetsBefore,
                    int(list->findChildren<QWidget*>().size()));
        std::fflush(stdout);
        if (quit) QCoreApplication::quit();
    });
    const int code = app.exec();
    CloseAllWindows();
    return code;
}
