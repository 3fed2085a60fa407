#include "download/gui/filecheckmenu.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "download/gui/filedownloadwindow.h"
#include "download/listitemfiles.h"

namespace {

QAction* AddEntry(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromUtf8(name));
    return action;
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
        // The correction renames files, so it must not run under a transfer.
        CheckAndCorrectFileTypes(files, window->Session().IsDownloadingActive());
    });
    QObject::connect(entries.menu打开文件判断类型, &QAction::triggered, window,
                     [] { ShowTypeOfChosenFile(); });
    return entries;
}
