#pragma once
// The list operations of the download window: the entries of "列表操作(&D)"
// between "停止下载" and "关闭本下载窗口" (with "导出引文" beside
// "导出名称"), and what the list's own events do
// (click, double click, column click). Names and captions are the program's;
// each entry calls its operation in listoperations.h or redownload.h on the
// download session, with the items the user picked as the window tells them.
//
// The object lives as a child of the window and keeps the sort direction,
// flipped by every column click.
#include <QObject>

#include "download/downloaditem.h"

class DownloadSession;
class DownloadWindowFace;
class QAction;
class QMenu;
class QRandomGenerator;

class ListOperationsMenu : public QObject {
    Q_OBJECT
public:
    // Inserts the entries into menu before the entry before.
    ListOperationsMenu(DownloadSession& session, DownloadWindowFace& window, QMenu* menu, QAction* before,
                       QObject* parent);

    Qt::SortOrder SortDirection() const { return m_sortDirection; }
    // The shuffle's random source (the process-wide one unless set).
    void SetRandomSource(QRandomGenerator* random);

    // The list's events, as the window reports them.
    // A click on an item: its address to the clipboard, its file in panel 2.
    void ItemClicked(DownloadItemId clicked);
    // A double click: the picked item's file opened, or the item queued again.
    void ItemDoubleClicked();
    // A click on a column heading: the list sorted by it, the direction flipped.
    void ColumnClicked(int column);

private:
    void BuildEntries(QMenu* menu, QAction* before);
    // Three entries are offered only while the scheduler-or-transfer guard
    // does not hold: "清除", "清空" and "全选".
    void UpdateGuardedEntries();
    void CopySelectedName();
    void Shuffle();
    // An operation on the list, run when the entry is chosen.
    template <typename Run>
    QAction* Entry(QMenu* menu, QAction* before, const char* name, const QString& caption, Run run);

    DownloadSession& m_session;
    DownloadWindowFace& m_window;
    QAction* m_selectAllEntry = nullptr;
    QAction* m_clearWholeListEntry = nullptr;
    QMenu* m_removeMenu = nullptr;
    Qt::SortOrder m_sortDirection = Qt::AscendingOrder;
    QRandomGenerator* m_random;
};
