#include "download/gui/listoperationsmenu.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QRandomGenerator>
#include <QTreeView>
#include <QUrl>

#include "app/gui/listdisplay.h"
#include "app/gui/shellhelpers.h"
#include "download/gui/filedownloadwindow.h"
#include "download/gui/statuspanelbar.h"
#include "download/gui/urlreplacedialog.h"
#include "download/listoperations.h"
#include "download/redownload.h"
#include "platform/texteditor.h"

namespace {

constexpr int kRowStripeHeight = 17;

// The desktop as the open operations reach it: default applications and the
// file manager through QDesktopServices and the file manager's own interface,
// the editor as a program with an argument list.
class DesktopShell : public DesktopOpener {
public:
    bool OpenFile(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    bool OpenFolderAndSelect(const QString& path) override { return ::OpenFolderAndSelect(path); }
    bool OpenFolder(const QString& folder) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
    }
    bool OpenInTextEditor(const QString& path) override { return OpenInPlainTextEditor(path); }
};

DesktopOpener& Desktop() {
    static DesktopShell shell;
    return shell;
}

void PutOnClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QAction* InsertEntry(QMenu* menu, QAction* before, const char* name, const QString& caption) {
    auto* action = new QAction(caption, menu);
    action->setObjectName(QString::fromUtf8(name));
    menu->insertAction(before, action);
    return action;
}

QMenu* InsertSubmenu(QMenu* menu, QAction* before, const char* name, const QString& caption) {
    auto* submenu = new QMenu(caption, menu);
    submenu->setObjectName(QString::fromUtf8(name));
    submenu->menuAction()->setObjectName(QString::fromUtf8(name));
    menu->insertMenu(before, submenu);
    return submenu;
}

QAction* AddEntry(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

}  // namespace

ListOperationsMenu::ListOperationsMenu(FileDownloadWindow* window)
    : QObject(window), m_window(window), m_random(QRandomGenerator::global()) {
    setObjectName(QStringLiteral("ListOperations"));
    BuildEntries();
    Wire();
}

void ListOperationsMenu::SetRandomSource(QRandomGenerator* random) {
    m_random = random ? random : QRandomGenerator::global();
}

void ListOperationsMenu::BuildEntries() {
    QMenu* menu = m_window->menu下载;
    QAction* exit = m_window->menu退出本下载窗口;
    ListOperationEntries& e = m_entries;

    e.menu全选专利列表 = InsertEntry(menu, exit, "menu全选专利列表", QStringLiteral("全选"));
    e.menu全不选 = InsertEntry(menu, exit, "menu全不选", QStringLiteral("全不选"));
    e.menu随机排序列表 = InsertEntry(menu, exit, "menu随机排序列表", QStringLiteral("随机排序列表(打乱)"));
    e.menu自动列宽 = InsertEntry(menu, exit, "menu自动列宽", QStringLiteral("自动调整列宽"));
    menu->insertSeparator(exit);

    e.menu重新下载 = InsertSubmenu(menu, exit, "menu重新下载", QStringLiteral("重新下载"));
    e.menu重新下载选中项 = AddEntry(e.menu重新下载, "menu重新下载选中项", QStringLiteral("选中项"));
    e.menu重新下载出错项 = AddEntry(e.menu重新下载, "menu重新下载出错项", QStringLiteral("出错项"));
    e.menu重新下载文件类型为HTM和HTML项 = AddEntry(e.menu重新下载, "menu重新下载文件类型为HTM和HTML项",
                                                   QStringLiteral("网页类型文件(HTM/HTML/xml)项"));
    e.menu重新下载出错项和网页项 = AddEntry(e.menu重新下载, "menu重新下载出错项和网页项",
                                            QStringLiteral("重新下载出错项和网页类型文件项"));
    e.menu重新下载文件大小小于指定数字的项 = AddEntry(e.menu重新下载, "menu重新下载文件大小小于指定数字的项",
                                                      QStringLiteral("文件大小小于指定数字的项"));

    e.menu清除 = InsertSubmenu(menu, exit, "menu清除", QStringLiteral("清除"));
    e.menu清除选中项 = AddEntry(e.menu清除, "menu清除选中项", QStringLiteral("选中项"));
    e.menu清除全部出错项 = AddEntry(e.menu清除, "menu清除全部出错项", QStringLiteral("全部出错项"));
    e.menu清除完成项 = AddEntry(e.menu清除, "menu清除完成项", QStringLiteral("完成项"));
    e.menu清空 = InsertEntry(menu, exit, "menu清空", QStringLiteral("清空"));

    e.menu删除文件 = InsertSubmenu(menu, exit, "menu删除文件", QStringLiteral("删除文件"));
    e.menu删除网页类型文件项 =
        AddEntry(e.menu删除文件, "menu删除网页类型文件项", QStringLiteral("网页类型文件(HTM/HTML/xml)项"));
    e.menu删除出错项 = AddEntry(e.menu删除文件, "menu删除出错项", QStringLiteral("出错项"));
    e.menu取消下载选中项 = InsertEntry(menu, exit, "menu取消下载选中项", QStringLiteral("取消下载选中项"));
    menu->insertSeparator(exit);

    e.menu打开下载文件 = InsertEntry(menu, exit, "menu打开下载文件", QStringLiteral("打开下载文件"));
    e.menu打开文件所在文件夹 =
        InsertEntry(menu, exit, "menu打开文件所在文件夹", QStringLiteral("打开所在文件夹"));
    e.menu用记事本打开文件 =
        InsertEntry(menu, exit, "menu用记事本打开文件", QStringLiteral("用记事本打开文件"));
    e.menu复制名称 = InsertEntry(menu, exit, "menu复制名称", QStringLiteral("复制名称"));
    menu->insertSeparator(exit);

    e.menu批量替换网址 = InsertEntry(menu, exit, "menu批量替换网址", QStringLiteral("批量替换网址"));
    e.menu导出名称 = InsertSubmenu(menu, exit, "menu导出名称", QStringLiteral("导出名称"));
    e.menu导出全部名称 = AddEntry(e.menu导出名称, "menu导出全部名称", QStringLiteral("全部"));
    e.menu导出未完成项名称 = AddEntry(e.menu导出名称, "menu导出未完成项名称", QStringLiteral("未完成项"));
    menu->insertSeparator(exit);
}

void ListOperationsMenu::Wire() {
    FileDownloadWindow* w = m_window;
    const ListOperationEntries& e = m_entries;
    QTreeView* view = w->ListView3;
    DownloadListModel* list = w->List();
    const auto on = [this](QAction* action, auto&& run) { connect(action, &QAction::triggered, this, run); };

    on(e.menu全选专利列表, [view] { view->selectAll(); });
    on(e.menu全不选, [view] { view->clearSelection(); });
    on(e.menu随机排序列表, [this] { Shuffle(); });
    on(e.menu自动列宽, [this] { FitColumns(); });

    // The scheduler's automatic re-download calls the same two of these.
    on(e.menu重新下载选中项, [this, list] { RedownloadSelectedItems(*list, SelectedIds()); });
    on(e.menu重新下载出错项, [list] { RedownloadFailedItems(*list); });
    on(e.menu重新下载文件类型为HTM和HTML项, [list] { RedownloadWebPageItems(*list); });
    on(e.menu重新下载出错项和网页项, [list] { RedownloadFailedAndWebPageItems(*list); });
    on(e.menu重新下载文件大小小于指定数字的项, [list] { RedownloadItemsSmallerThanAsked(*list); });

    on(e.menu清除选中项, [this, w] { RemoveItems(w->Session(), RemoveRule::Selected, SelectedIds()); });
    on(e.menu清除全部出错项, [w] { RemoveItems(w->Session(), RemoveRule::Failed); });
    on(e.menu清除完成项, [w] { RemoveItems(w->Session(), RemoveRule::Done); });
    on(e.menu清空, [w] { ClearWholeList(w->Session()); });
    on(e.menu删除网页类型文件项, [list] { DeleteItemFiles(*list, DeleteFilesRule::WebPages); });
    on(e.menu删除出错项, [list] { DeleteItemFiles(*list, DeleteFilesRule::Failed); });
    on(e.menu取消下载选中项, [this, w] { CancelSelectedItems(w->Session(), SelectedIds()); });

    on(e.menu打开下载文件, [this, list] { OpenItemFile(*list, SelectedItem(), Desktop()); });
    on(e.menu打开文件所在文件夹, [this, list] { OpenItemFolder(*list, SelectedItem(), Desktop()); });
    on(e.menu用记事本打开文件, [this, list] { OpenItemInTextEditor(*list, SelectedItem(), Desktop()); });
    on(e.menu复制名称, [this] { CopySelectedName(); });
    on(e.menu批量替换网址, [w, list] { ShowUrlReplaceDialog(w, list); });
    on(e.menu导出全部名称, [list] { ExportNames(*list, NameExport::All); });
    on(e.menu导出未完成项名称, [list] { ExportNames(*list, NameExport::Unfinished); });

    // The list's own events. Names are never edited in place: the list has
    // no edit triggers and its items are not editable.
    connect(view, &QAbstractItemView::clicked, this, &ListOperationsMenu::OnItemClicked);
    connect(view, &QAbstractItemView::doubleClicked, this, &ListOperationsMenu::OnDoubleClicked);
    view->header()->setSectionsClickable(true);
    connect(view->header(), &QHeaderView::sectionClicked, this, &ListOperationsMenu::OnColumnClicked);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &ListOperationsMenu::OnRightClick);
    // Every opening of the menu, from a right click or from the menu bar,
    // shows the four guarded entries as downloading stands then: a stop entry
    // left disabled from an earlier opening could not stop a run started since.
    connect(w->menu下载, &QMenu::aboutToShow, this, &ListOperationsMenu::UpdateGuardedEntries);
}

QSet<DownloadItemId> ListOperationsMenu::SelectedIds() const {
    QSet<DownloadItemId> ids;
    for (const QModelIndex& row : m_window->ListView3->selectionModel()->selectedRows())
        ids.insert(row.data(DownloadListModel::IdRole).value<DownloadItemId>());
    return ids;
}

DownloadItemId ListOperationsMenu::SelectedItem() const {
    const QItemSelectionModel* selection = m_window->ListView3->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row()))
        return current.data(DownloadListModel::IdRole).value<DownloadItemId>();
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().data(DownloadListModel::IdRole).value<DownloadItemId>();
}

void ListOperationsMenu::OnItemClicked(const QModelIndex& index) {
    // The click on the list: the selected item's address goes to the
    // clipboard. Then the click on the item: panel 2 shows its file when
    // there is one (a click on the panel opens it), else nothing.
    const DownloadListModel* list = m_window->List();
    if (const DownloadItem* selected = list->Find(SelectedItem())) {
        PutOnClipboard(selected->key);
        m_window->StatusBar1->SetPanelText(2, selected->key);
    }
    if (const DownloadItem* clicked = list->At(index.row()))
        m_window->StatusBar1->SetPanelText(2, ItemClickPanelText(*clicked));
}

void ListOperationsMenu::OnDoubleClicked() {
    OpenOrRequeue(*m_window->List(), SelectedItem(), Desktop());
}

void ListOperationsMenu::OnColumnClicked(int column) {
    SortOnColumnClick(m_window->Session(), column, m_sortDirection);
}

void ListOperationsMenu::UpdateGuardedEntries() {
    const bool downloading = GuardHolds(m_window->Session(), ListGuard::SchedulerOrTransfer);
    m_entries.menu清除->menuAction()->setEnabled(!downloading);
    m_entries.menu清空->setEnabled(!downloading);
    m_entries.menu全选专利列表->setEnabled(!downloading);
    m_window->menu停止下载->setEnabled(downloading);
}

void ListOperationsMenu::OnRightClick(const QPoint& position) {
    QTreeView* view = m_window->ListView3;
    m_window->menu下载->popup(view->viewport()->mapToGlobal(position));
}

void ListOperationsMenu::CopySelectedName() {
    if (const DownloadItem* item = m_window->List()->Find(SelectedItem())) PutOnClipboard(item->Name());
}

void ListOperationsMenu::Shuffle() {
    // Shuffled rows lose their selection marks, as items taken out and put back.
    if (!GuardHolds(m_window->Session(), ListGuard::DownloadActivity)) m_window->ListView3->clearSelection();
    ShuffleList(m_window->Session(), *m_random);
}

void ListOperationsMenu::FitColumns() {
    FitListColumns(m_window->ListView3, kAutoColumnWidth);
    PaintRowStripes(m_window->ListView3, false, kRowStripeHeight);
}

ListOperationsMenu* AddListOperationEntries(FileDownloadWindow* window) {
    return new ListOperationsMenu(window);
}
