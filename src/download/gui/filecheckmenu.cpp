/*
 * Hangs three file checks on the tools menu; the two that work on the list wrap it anew at each
 * click, so they see the items as they are then. The handlers hold the session by reference, so it
 * must outlive the menu.
 */
#include "download/gui/filecheckmenu.h"

#include <QAction>
#include <QMenu>

#include "app/gui/namedcontrol.h"
#include "download/downloadsession.h"
#include "download/listitemfiles.h"

void AddFileCheckEntries(DownloadSession& session, QMenu* menu) {
    menu->addSeparator();
    QAction* exists = AddNamedEntry(menu, "menu检查文件是否存在", QStringLiteral("检查文件是否存在"));
    QAction* correct = AddNamedEntry(menu, "menu检查并纠正磁盘文件类型", QStringLiteral("检查并纠正磁盘文件类型"));
    QAction* judge = AddNamedEntry(menu, "menu打开文件判断类型", QStringLiteral("打开文件判断类型"));

    QObject::connect(exists, &QAction::triggered, menu, [&session] {
        DownloadListFiles files(session.List());
        MarkMissingFiles(files);
    });
    QObject::connect(correct, &QAction::triggered, menu, [&session] {
        DownloadListFiles files(session.List());
        // The correction renames files, so it must not run under a transfer.
        CheckAndCorrectFileTypes(files, session.IsDownloadingActive());
    });
    // Works on a file the user chooses, so it needs neither the session nor its list.
    QObject::connect(judge, &QAction::triggered, menu, [] { ShowTypeOfChosenFile(); });
}
