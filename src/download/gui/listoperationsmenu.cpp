/*
 * Fills a menu supplied by the caller with the commands of the download list, and answers clicks
 * on the list's rows and column headers. Entries that work on a selection ask the window for it
 * when they are triggered, not when the menu is built, and hand it with the session or its list to
 * free functions that do the work. The session and the window are held by reference, so both must
 * outlive this object. Entries that must not run during downloading are enabled or disabled as the
 * menu is about to show.
 */
#include "download/gui/listoperationsmenu.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QRandomGenerator>
#include <QUrl>
#include <tuple>

#include "app/gui/namedcontrol.h"
#include "app/gui/shellhelpers.h"
#include "download/downloadsession.h"
#include "download/gui/downloadwindowface.h"
#include "download/gui/urlreplacedialog.h"
#include "download/listoperations.h"
#include "download/redownload.h"
#include "platform/texteditor.h"

namespace {

// The desktop as the open operations reach it: default applications and the
// file manager through QDesktopServices and the file manager's own interface,
// the editor as a program with an argument list.
class DesktopShell : public DesktopOpener {
public:
    // The path is made absolute first, against the current directory: a relative one would give a
    // URL without a full path, which the desktop could not resolve.
    bool OpenFile(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    // The leading :: picks the free function. Without it the name would find this method itself,
    // and the call would recurse without end.
    bool OpenFolderAndSelect(const QString& path) override { return ::OpenFolderAndSelect(path); }
    bool OpenFolder(const QString& folder) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
    }
    bool OpenInTextEditor(const QString& path) override { return OpenInPlainTextEditor(path); }
};

// One opener serves all open operations. It is built at the first call and holds no state, so
// sharing it between entries carries nothing from one to the next.
DesktopOpener& Desktop() {
    static DesktopShell shell;
    return shell;
}

void PutOnClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace

ListOperationsMenu::ListOperationsMenu(DownloadSession& session, DownloadWindowFace& window, QMenu* menu,
                                       QAction* before, QObject* parent)
    : QObject(parent), m_session(session), m_window(window), m_random(QRandomGenerator::global()) {
    setObjectName(QStringLiteral("ListOperations"));
    // Must come before the connection below: UpdateGuardedEntries dereferences m_removeMenu,
    // m_clearWholeListEntry and m_selectAllEntry without a test, and they are set here.
    BuildEntries(menu, before);
    // Every opening of the menu, from a right click or from the menu bar,
    // shows the guarded entries as downloading stands then.
    connect(menu, &QMenu::aboutToShow, this, &ListOperationsMenu::UpdateGuardedEntries);
}

// Null brings back the global generator, so m_random is never null and Shuffle can dereference it
// untested. A generator passed in is not owned and must stay alive as long as it is set.
void ListOperationsMenu::SetRandomSource(QRandomGenerator* random) {
    m_random = random ? random : QRandomGenerator::global();
}

// Adds one entry and ties it to run, a callable without arguments. With this object as the
// connection's context, the connection ends when the object is destroyed, so a lambda that
// captured it is not called afterwards.
template <typename Run>
QAction* ListOperationsMenu::Entry(QMenu* menu, QAction* before, const char* name, const QString& caption,
                                   Run run) {
    QAction* action = AddNamedEntry(menu, name, caption, before);
    connect(action, &QAction::triggered, this, run);
    return action;
}

void ListOperationsMenu::BuildEntries(QMenu* menu, QAction* before) {
    // These local references name objects that live on after this method returns, so the lambdas
    // may capture them by reference. A plain local variable captured the same way would dangle by
    // the time an entry is triggered.
    DownloadSession& session = m_session;
    DownloadListModel& list = session.List();
    DownloadWindowFace& window = m_window;

    m_selectAllEntry =
        Entry(menu, before, "menu全选专利列表", QStringLiteral("全选"), [&window] { window.SelectAllItems(true); });
    Entry(menu, before, "menu全不选", QStringLiteral("全不选"), [&window] { window.SelectAllItems(false); });
    Entry(menu, before, "menu随机排序列表", QStringLiteral("随机排序列表(打乱)"), [this] { Shuffle(); });
    Entry(menu, before, "menu自动列宽", QStringLiteral("自动调整列宽"), [&window] { window.FitColumns(); });
    menu->insertSeparator(before);

    // The scheduler's automatic re-download calls the same two of these.
    QMenu* redownload = AddNamedSubmenu(menu, "menu重新下载", QStringLiteral("重新下载"), before);
    Entry(redownload, nullptr, "menu重新下载选中项", QStringLiteral("选中项"),
          [&list, &window] { RedownloadSelectedItems(list, window.SelectedItems()); });
    Entry(redownload, nullptr, "menu重新下载出错项", QStringLiteral("出错项"), [&list] { RedownloadFailedItems(list); });
    Entry(redownload, nullptr, "menu重新下载文件类型为HTM和HTML项", QStringLiteral("网页类型文件(HTM/HTML/xml)项"),
          [&list] { RedownloadWebPageItems(list); });
    Entry(redownload, nullptr, "menu重新下载出错项和网页项", QStringLiteral("重新下载出错项和网页类型文件项"),
          [&list] { RedownloadFailedAndWebPageItems(list); });
    Entry(redownload, nullptr, "menu重新下载文件大小小于指定数字的项", QStringLiteral("文件大小小于指定数字的项"),
          [&list] { RedownloadItemsSmallerThanAsked(list); });

    // Kept in a member so that UpdateGuardedEntries can shut the whole submenu at once. The clear
    // entry further down stands outside it and therefore needs a pointer of its own.
    m_removeMenu = AddNamedSubmenu(menu, "menu清除", QStringLiteral("清除"), before);
    Entry(m_removeMenu, nullptr, "menu清除选中项", QStringLiteral("选中项"),
          [&session, &window] { RemoveItems(session, RemoveRule::Selected, window.SelectedItems()); });
    Entry(m_removeMenu, nullptr, "menu清除全部出错项", QStringLiteral("全部出错项"),
          [&session] { RemoveItems(session, RemoveRule::Failed); });
    Entry(m_removeMenu, nullptr, "menu清除完成项", QStringLiteral("完成项"),
          [&session] { RemoveItems(session, RemoveRule::Done); });
    m_clearWholeListEntry =
        Entry(menu, before, "menu清空", QStringLiteral("清空"), [&session] { ClearWholeList(session); });

    QMenu* deleteFiles = AddNamedSubmenu(menu, "menu删除文件", QStringLiteral("删除文件"), before);
    Entry(deleteFiles, nullptr, "menu删除网页类型文件项", QStringLiteral("网页类型文件(HTM/HTML/xml)项"),
          [&list] { DeleteItemFiles(list, DeleteFilesRule::WebPages); });
    Entry(deleteFiles, nullptr, "menu删除出错项", QStringLiteral("出错项"),
          [&list] { DeleteItemFiles(list, DeleteFilesRule::Failed); });
    Entry(menu, before, "menu取消下载选中项", QStringLiteral("取消下载选中项"),
          [&session, &window] { CancelSelectedItems(session, window.SelectedItems()); });
    menu->insertSeparator(before);

    Entry(menu, before, "menu打开下载文件", QStringLiteral("打开下载文件"),
          [&list, &window] { OpenItemFile(list, window.SelectedItem(), Desktop()); });
    Entry(menu, before, "menu打开文件所在文件夹", QStringLiteral("打开所在文件夹"),
          [&list, &window] { OpenItemFolder(list, window.SelectedItem(), Desktop()); });
    Entry(menu, before, "menu用记事本打开文件", QStringLiteral("用记事本打开文件"),
          [&list, &window] { OpenItemInTextEditor(list, window.SelectedItem(), Desktop()); });
    Entry(menu, before, "menu复制名称", QStringLiteral("复制名称"), [this] { CopySelectedName(); });
    menu->insertSeparator(before);

    Entry(menu, before, "menu批量替换网址", QStringLiteral("批量替换网址"),
          [&list, &window] { ShowUrlReplaceDialog(window.DialogParent(), &list); });
    QMenu* exportNames = AddNamedSubmenu(menu, "menu导出名称", QStringLiteral("导出名称"), before);
    Entry(exportNames, nullptr, "menu导出全部名称", QStringLiteral("全部"),
          [&list] { ExportNames(list, NameExport::All); });
    Entry(exportNames, nullptr, "menu导出未完成项名称", QStringLiteral("未完成项"),
          [&list] { ExportNames(list, NameExport::Unfinished); });
    // The selected items, or all of them when none is selected.
    QMenu* exportCitations = AddNamedSubmenu(menu, "menu导出引文", QStringLiteral("导出引文"), before);
    const QList<std::tuple<const char*, QString, CitationFormat>> formats = {
        {"menu导出引文RIS", QStringLiteral("RIS 格式..."), CitationFormat::Ris},
        {"menu导出引文BibTeX", QStringLiteral("BibTeX 格式..."), CitationFormat::BibTeX},
        {"menu导出引文CSLJSON", QStringLiteral("CSL JSON 格式..."), CitationFormat::CslJson}};
    // The format is copied into each lambda because the formats list is gone once this method
    // returns. The init-capture is needed too: C++17 does not let a lambda capture a structured
    // binding by its plain name.
    for (const auto& [name, caption, format] : formats)
        Entry(exportCitations, nullptr, name, caption, [&list, &window, format = format] {
            ExportDownloadCitations(list, window.SelectedItems(), format);
        });
    menu->insertSeparator(before);
}

// The selected item and the clicked one are looked up separately, since they need not be the same.
// An id that is not in the list gives null and its step is skipped, so without a selection the
// clipboard keeps its content. When both are found, the clicked item's text is the last one sent
// to the panel.
void ListOperationsMenu::ItemClicked(DownloadItemId clicked) {
    // The click on the list: the selected item's address goes to the
    // clipboard. Then the click on the item: panel 2 shows its file when
    // there is one (a click on the panel opens it), else nothing.
    const DownloadListModel& list = m_session.List();
    if (const DownloadItem* selected = list.Find(m_window.SelectedItem())) {
        PutOnClipboard(selected->key);
        m_window.ShowActivity(selected->key);
    }
    if (const DownloadItem* item = list.Find(clicked)) m_window.ShowActivity(ItemClickPanelText(*item));
}

// Unlike ItemClicked, this is given no item: it acts on whatever the window reports as selected at
// that moment.
void ListOperationsMenu::ItemDoubleClicked() {
    OpenOrRequeue(m_session.List(), m_window.SelectedItem(), Desktop());
}

void ListOperationsMenu::ColumnClicked(int column) {
    SortOnColumnClick(m_session, column, m_sortDirection);
}

// The guard is asked once, so the three entries agree with each other. The result is set both
// ways: entries disabled at one opening are enabled again at the next one that finds the guard no
// longer holding.
void ListOperationsMenu::UpdateGuardedEntries() {
    const bool downloading = GuardHolds(m_session, ListGuard::SchedulerOrTransfer);
    // It is the submenu's action in the parent menu that is disabled, so the submenu cannot be
    // opened at all.
    m_removeMenu->menuAction()->setEnabled(!downloading);
    m_clearWholeListEntry->setEnabled(!downloading);
    m_selectAllEntry->setEnabled(!downloading);
}

void ListOperationsMenu::CopySelectedName() {
    if (const DownloadItem* item = m_session.List().Find(m_window.SelectedItem())) PutOnClipboard(item->Name());
}

// While the guard holds, the selection is left alone. The test must come before ShuffleList, as
// the marks are to go before the rows move. ShuffleList itself is called in either case.
void ListOperationsMenu::Shuffle() {
    // Shuffled rows lose their selection marks, as items taken out and put back.
    if (!GuardHolds(m_session, ListGuard::DownloadActivity)) m_window.SelectAllItems(false);
    ShuffleList(m_session, *m_random);
}
