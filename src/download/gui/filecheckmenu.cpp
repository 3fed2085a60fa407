#include "download/gui/filecheckmenu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "download/gui/downloadschedulerhost.h"
#include "download/gui/filedownloadwindow.h"
#include "download/listitemfiles.h"
#include "download/scheduler.h"

namespace {

QAction* AddEntry(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

// Downloading is active while the scheduler runs or a transfer of either
// method is still at work (parallel transfers go on after the five-error
// stop); the correction renames files, so it must not run under a transfer.
bool DownloadingActive(const FileDownloadWindow* window) {
    if (window->Timer_Down->isActive() || window->transferBusy) return true;
    const DownloadScheduler* scheduler = SchedulerOf(window);
    return scheduler && (scheduler->CurrentTransfer() || scheduler->TransfersRunning());
}

}  // namespace

FileCheckMenuEntries AddFileCheckEntries(FileDownloadWindow* window) {
    QMenu* menu = window->menu工具;
    FileCheckMenuEntries entries;
    menu->addSeparator();
    entries.menu检查文件是否存在 = AddEntry(menu, "menu检查文件是否存在", QStringLiteral("检查文件是否存在"));
    entries.menu检查并纠正磁盘文件类型 =
        AddEntry(menu, "menu检查并纠正磁盘文件类型", QStringLiteral("检查并纠正磁盘文件类型"));
    entries.menu打开文件判断类型 = AddEntry(menu, "menu打开文件判断类型", QStringLiteral("打开文件判断类型"));

    QObject::connect(entries.menu检查文件是否存在, &QAction::triggered, window, [window] {
        DownloadListFiles files(*window->List());
        MarkMissingFiles(files);
    });
    QObject::connect(entries.menu检查并纠正磁盘文件类型, &QAction::triggered, window, [window] {
        DownloadListFiles files(*window->List());
        CheckAndCorrectFileTypes(files, DownloadingActive(window));
    });
    QObject::connect(entries.menu打开文件判断类型, &QAction::triggered, window,
                     [] { ShowTypeOfChosenFile(); });
    return entries;
}
