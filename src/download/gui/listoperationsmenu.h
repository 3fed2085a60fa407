#pragma once
// The list operations in the download window: the entries of "列表操作(&D)"
// between "停止下载" and "关闭本下载窗口", and the events of the list
// ListView3 itself (click, double click, column click, right click). Names
// and captions are the program's; each entry calls its operation in
// listoperations.h or redownload.h on the window's session.
//
// The object lives as a child of the window and keeps the sort direction,
// flipped by every column click.
#include <QObject>
#include <QSet>

#include "download/downloaditem.h"

class FileDownloadWindow;
class QAction;
class QMenu;
class QModelIndex;
class QPoint;
class QRandomGenerator;

struct ListOperationEntries {
    QAction* menu全选专利列表 = nullptr;  // "全选"
    QAction* menu全不选 = nullptr;
    QAction* menu随机排序列表 = nullptr;  // "随机排序列表(打乱)"
    QAction* menu自动列宽 = nullptr;      // "自动调整列宽"
    QMenu* menu重新下载 = nullptr;
    QAction* menu重新下载选中项 = nullptr;
    QAction* menu重新下载出错项 = nullptr;
    QAction* menu重新下载文件类型为HTM和HTML项 = nullptr;
    QAction* menu重新下载出错项和网页项 = nullptr;
    QAction* menu重新下载文件大小小于指定数字的项 = nullptr;
    QMenu* menu清除 = nullptr;
    QAction* menu清除选中项 = nullptr;
    QAction* menu清除全部出错项 = nullptr;
    QAction* menu清除完成项 = nullptr;
    QAction* menu清空 = nullptr;
    QMenu* menu删除文件 = nullptr;
    QAction* menu删除网页类型文件项 = nullptr;
    QAction* menu删除出错项 = nullptr;
    QAction* menu取消下载选中项 = nullptr;
    QAction* menu打开下载文件 = nullptr;
    QAction* menu打开文件所在文件夹 = nullptr;  // "打开所在文件夹"
    QAction* menu用记事本打开文件 = nullptr;
    QAction* menu复制名称 = nullptr;
    QAction* menu批量替换网址 = nullptr;
    QMenu* menu导出名称 = nullptr;
    QAction* menu导出全部名称 = nullptr;
    QAction* menu导出未完成项名称 = nullptr;
};

class ListOperationsMenu : public QObject {
    Q_OBJECT
public:
    // Inserts the entries into the window's "列表操作(&D)" before
    // "关闭本下载窗口" and wires the list's events.
    explicit ListOperationsMenu(FileDownloadWindow* window);

    const ListOperationEntries& Entries() const { return m_entries; }
    Qt::SortOrder SortDirection() const { return m_sortDirection; }
    // The shuffle's random source (the process-wide one unless set).
    void SetRandomSource(QRandomGenerator* random);

    // The selected item: the focused one when it is selected, else the first
    // selected one; 0 when nothing is selected.
    DownloadItemId SelectedItem() const;

private:
    void BuildEntries();
    void Wire();
    QSet<DownloadItemId> SelectedIds() const;
    void OnItemClicked(const QModelIndex& index);
    void OnDoubleClicked();
    void OnColumnClicked(int column);
    // Four entries enabled by the scheduler-or-transfer guard: "清除",
    // "清空" and "全选" while it does not hold, "停止下载" while it does.
    void UpdateGuardedEntries();
    // A right click: the menu at the pointer.
    void OnRightClick(const QPoint& position);
    void CopySelectedName();
    void Shuffle();
    void FitColumns();

    FileDownloadWindow* m_window;
    ListOperationEntries m_entries;
    Qt::SortOrder m_sortDirection = Qt::AscendingOrder;
    QRandomGenerator* m_random;
};

// Adds the list operations to the window (called while its menus are built).
ListOperationsMenu* AddListOperationEntries(FileDownloadWindow* window);
