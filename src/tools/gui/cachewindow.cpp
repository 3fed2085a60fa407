/*
 * Lists cache files in one table in two modes and deletes or copies rows of it. A listing empties
 * the table, fills it through AddRow and records its mode; the hidden data on a row's first cell
 * links it back to its cache entry or to its user's cache folder. Deleting works from the rows
 * alone and then repeats the listing of the current mode, so the table shows what is really left.
 * Copying first writes the bodies of cache entries to a temporary folder, which has to last until
 * the copy dialog has closed.
 */
#include "tools/gui/cachewindow.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/listdisplay.h"
#include "app/gui/windowhub.h"
#include "app/hostdescription.h"
#include "platform/prompt.h"
#include "platform/userhomes.h"
#include "browser/gui/browserprofile.h"
#include "tools/copyrun.h"
#include "tools/gui/copydialog.h"
#include "app/gui/namedcontrol.h"

namespace {

// The two mode names are compared in DeleteRows to choose which listing to repeat. The prefix
// marks the rows of the all-users listing, whose first cell holds a user name in place of an
// address.
const char* const kMyCacheMode = "我的缓存";
const char* const kAllCachesMode = "所有缓存";
const char* const kUserPrefix = "用户:";

enum Column { UrlColumn, TypeColumn, SizeColumn, PathColumn, ColumnCount };
// Row data kept on the first cell: the index of the row's cache entry (my
// cache) and the user cache folder its file lies in (all users).
constexpr int kEntryRole = Qt::UserRole + 1;
constexpr int kRootRole = Qt::UserRole + 2;
// The value a cell is sorted by, kept apart from its text so that sizes sort as numbers and text
// sorts without regard to case.
constexpr int kSortRole = Qt::UserRole + 3;

QTreeView* ReportList(QWidget* parent, const char* name, QStandardItemModel* model) {
    auto* list = Named(new QTreeView(parent), name);
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAlternatingRowColors(true);
    return list;
}

QStandardItem* Cell(const QString& text, const QVariant& sortKey) {
    auto* item = new QStandardItem(text);
    item->setData(sortKey, kSortRole);
    return item;
}

}  // namespace

CacheWindow::CacheWindow(const CacheLocations& locations, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_locations(locations) {
    setObjectName(QStringLiteral("fIEcache"));
    ApplyWindowLook(this, QStringLiteral("IE浏览器Cookie 缓存和历史列表"));
    setModal(true);

    Command1 = Named(new QPushButton(QStringLiteral("查看我的缓存"), this), "Command1");
    Command7 = Named(new QPushButton(QStringLiteral("查看所有用户缓存"), this), "Command7");
    Command2 = Named(new QPushButton(QStringLiteral("删除所选文件"), this), "Command2");
    Command3 = Named(new QPushButton(QStringLiteral("全部删除"), this), "Command3");
    Command6 = Named(new QPushButton(QStringLiteral("复制选中..."), this), "Command6");
    Command4 = Named(new QPushButton(QStringLiteral("关闭"), this), "Command4");
    // With autoDefault off and no default button, Enter presses none of these, the delete buttons
    // included.
    for (QPushButton* button : {Command1, Command7, Command2, Command3, Command6, Command4})
        button->setAutoDefault(false);
    Label1 = Named(new QLabel(QStringLiteral("000"), this), "Label1");

    m_rows = new QStandardItemModel(0, ColumnCount, this);
    m_rows->setHorizontalHeaderLabels({QStringLiteral("URL"), QStringLiteral("TYPE"),
                                       QStringLiteral("SIZE(Byte)"), QStringLiteral("FilePath")});
    m_rows->horizontalHeaderItem(SizeColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_rows->setSortRole(kSortRole);
    ListView1 = ReportList(this, "ListView1", m_rows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sorting by the view itself stays off, because header clicks go to SortBy. The header must be
    // made clickable for that, or it would not emit sectionClicked.
    ListView1->setSortingEnabled(false);
    ListView1->header()->setSectionsClickable(true);
    ListView1->setMinimumSize(760, 300);

    m_userFolders = new QStandardItemModel(0, 2, this);
    m_userFolders->setHorizontalHeaderLabels({QStringLiteral("用户名"), QStringLiteral("文件夹")});
    ListView2 = ReportList(this, "ListView2", m_userFolders);
    ListView2->hide();

    m_folderList = new QStandardItemModel(0, 1, this);
    m_folderList->setHorizontalHeaderLabels({QStringLiteral("文件夹")});
    ListView3 = ReportList(this, "ListView3", m_folderList);
    ListView3->setMaximumHeight(110);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {Command1, Command7, Command2, Command3, Command6}) buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(Command4);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView3);
    layout->addLayout(buttons);
    layout->addWidget(Label1);
    layout->addWidget(ListView1, 1);
    layout->addWidget(ListView2);

    connect(Command1, &QPushButton::clicked, this, &CacheWindow::ListMyCache);
    connect(Command7, &QPushButton::clicked, this, &CacheWindow::ListAllUsersCaches);
    connect(Command2, &QPushButton::clicked, this, &CacheWindow::DeleteSelected);
    connect(Command3, &QPushButton::clicked, this, &CacheWindow::DeleteAll);
    connect(Command6, &QPushButton::clicked, this, &CacheWindow::CopySelected);
    connect(Command4, &QPushButton::clicked, this, &QDialog::close);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &CacheWindow::SortBy);
}

CacheWindow::~CacheWindow() = default;

// Entry is an index into m_entries, or -1 for a row that is a plain file. It is stored on the cell
// because sorting moves rows, after which a row number no longer matches the position in
// m_entries.
void CacheWindow::AddRow(const QString& text, const QString& type, const QString& size, const QString& path,
                         int entry, const QString& root, const QString& sizeToolTip) {
    QStandardItem* first = Cell(text, text.toLower());
    first->setData(entry, kEntryRole);
    first->setData(root, kRootRole);
    // The key is a number, so 900 sorts before 1000, where the texts would sort the other way
    // round. An empty size becomes -1 and sorts before every real size.
    auto* sizeCell = Cell(size, size.isEmpty() ? QVariant(qlonglong(-1)) : QVariant(size.toLongLong()));
    sizeCell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sizeCell->setToolTip(sizeToolTip);
    m_rows->appendRow({first, Cell(type, type.toLower()), sizeCell, Cell(path, path.toLower())});
}

void CacheWindow::ExplainSizes(const QString& text) {
    m_rows->horizontalHeaderItem(SizeColumn)->setToolTip(text);
}

// Twelve rows give "共有12 个文件". After a failed read the error mark comes first, and the count
// covers the rows that were listed all the same.
void CacheWindow::ShowCount(bool failed) {
    Label1->setText((failed ? QStringLiteral("出错!!!共有") : QStringLiteral("共有")) +
                    QString::number(m_rows->rowCount()) + QStringLiteral(" 个文件"));
}

// Row i is given index i into m_entries, so the two must be filled together. The folder list of an
// earlier all-users scan is left as it is.
void CacheWindow::ListMyCache() {
    // Removing the rows keeps the column headers, which clearing the model would drop.
    m_rows->removeRows(0, m_rows->rowCount());
    bool readable = true;
    m_entries = ListCacheEntries(CacheEntriesFolder(m_locations.cacheRoot), &readable);
    for (int i = 0; i < m_entries.size(); ++i) {
        const CacheEntry& entry = m_entries[i];
        AddRow(entry.address, TypeFromAddress(entry.address), QString::number(entry.bodySize),
               entry.entryFile, i, QString(), CacheBodySizeToolTip(entry));
    }
    ExplainSizes(QStringLiteral("缓存中保存的大小：服务器压缩传送的文件为压缩后的大小，复制时解压"));
    ShowCount(!readable);
    FitListColumns(ListView1, kAutoColumnWidth);
    m_mode = QString::fromUtf8(kMyCacheMode);
}

void CacheWindow::ListAllUsersCaches() {
    m_rows->removeRows(0, m_rows->rowCount());
    // The rows of this listing carry entry -1, so no entry list goes with them and CopySelected
    // takes their files as they are.
    m_entries.clear();
    const AllUsersCaches caches = CollectAllUsersCacheFolders(HostDescription(), m_locations.me,
                                                              m_locations.cacheRoot, m_locations.homes);
    // Kept for DeleteRows, which hands these folders to RemoveEmptyFolders after the files have
    // been removed.
    m_subfolders = caches.subfolders;
    m_userFolders->removeRows(0, m_userFolders->rowCount());
    m_folderList->removeRows(0, m_folderList->rowCount());
    for (const UserCacheFolder& user : caches.userFolders)
        m_userFolders->appendRow({new QStandardItem(user.userName), new QStandardItem(user.folder)});
    for (const CacheSubfolder& folder : caches.subfolders)
        m_folderList->appendRow(new QStandardItem(folder.path));

    for (const UserCacheFolder& user : caches.userFolders) {
        QList<FolderEntry> files;
        ListFiles(user.folder, files, true);
        for (const FolderEntry& file : files)
            AddRow(QString::fromUtf8(kUserPrefix) + user.userName, TypeFromAddress(file.path),
                   QString::number(file.size), QDir::toNativeSeparators(file.path), -1, user.folder);
    }
    ExplainSizes(QStringLiteral("缓存文件本身的大小"));
    ShowCount(false);
    for (QTreeView* list : {ListView1, ListView2, ListView3}) FitListColumns(list, kAutoColumnWidth);
    m_mode = QString::fromUtf8(kAllCachesMode);
}

// The selection model gives rows in no promised order. Sorting them makes files be copied and
// numbered from the top of the table down.
QList<int> CacheWindow::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows()) rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<int> CacheWindow::AllRows() const {
    QList<int> rows;
    for (int row = 0; row < m_rows->rowCount(); ++row) rows << row;
    return rows;
}

// Takes row numbers of the table as it stands. No row is removed inside the loop, so the numbers
// stay valid until the listing at the end rebuilds the table.
void CacheWindow::DeleteRows(const QList<int>& rows) {
    const QString entriesFolder = CacheEntriesFolder(m_locations.cacheRoot);
    for (const int row : rows) {
        const QString text = m_rows->item(row, UrlColumn)->text();
        const QString type = m_rows->item(row, TypeColumn)->text();
        const QString path = m_rows->item(row, PathColumn)->text();
        // These rows have no address to test, so the file's path and type decide: a txt file or a
        // cookie entry file is kept. The user's cache folder from the first cell goes to
        // ForceRemove together with the path.
        if (text.startsWith(QString::fromUtf8(kUserPrefix))) {
            if (!path.isEmpty() && type.toLower() != QLatin1String("txt") && !IsCookieEntryFile(path))
                ForceRemove(m_rows->item(row, UrlColumn)->data(kRootRole).toString(), path);
            continue;
        }
        // In the my-cache listing the first cell is the address. An entry without one is kept,
        // since it cannot be checked for being a cookie.
        if (text.isEmpty() || IsCookieAddress(text)) continue;
        if (!path.isEmpty()) RemoveCacheEntry(entriesFolder, path);
    }
    RemoveEmptyFolders(m_subfolders);
    // Before the first listing m_mode is empty and neither branch runs.
    if (m_mode == QString::fromUtf8(kMyCacheMode)) {
        ListMyCache();
    } else if (m_mode == QString::fromUtf8(kAllCachesMode)) {
        ListAllUsersCaches();
    }
}

void CacheWindow::DeleteSelected() {
    DeleteRows(SelectedRows());
}

void CacheWindow::DeleteAll() {
    DeleteRows(AllRows());
}

// Each DeleteAll acts on the rows in the table, so its listing has to come directly before it. The
// second listing also sets m_subfolders, which the second deletion uses to remove empty folders.
void CacheWindow::DeleteEverything() {
    ListMyCache();
    DeleteAll();
    ListAllUsersCaches();
    DeleteAll();
}

// Plain files are passed to the dialog by their own path, cache entries by the path of a body
// extracted here. If the temporary folder could not be made, the entries are passed over and the
// plain files still go through.
void CacheWindow::CopySelected() {
    QStringList files;
    QList<UndecodedCacheBody> undecoded;
    m_copies = std::make_unique<QTemporaryDir>();
    for (const int row : SelectedRows()) {
        const QString path = m_rows->item(row, PathColumn)->text();
        if (path.isEmpty()) continue;
        const int entry = m_rows->item(row, UrlColumn)->data(kEntryRole).toInt();
        // True for the -1 of the all-users rows: the file on disk is itself what gets copied.
        if (entry < 0 || entry >= m_entries.size()) {
            files << path;
            continue;
        }
        // A cache entry is handed over as its body, decoded, in a file named
        // after its address.
        if (!m_copies->isValid()) continue;
        const CacheEntry& cached = m_entries[entry];
        // The name is chosen by what is already in the folder, so each body must be written before
        // the next name is asked for. Two entries that both give "logo.png" become "logo.png" and
        // "logo[001].png".
        const QString body = NumberedCopyTarget(CacheBodyFileName(cached), m_copies->path());
        const CacheBodyOutcome outcome = ExtractCacheBody(cached, body);
        if (outcome == CacheBodyOutcome::Written) {
            files << body;
        } else if (outcome == CacheBodyOutcome::UnknownCoding || outcome == CacheBodyOutcome::Corrupt) {
            undecoded.append({cached.address, CacheBodyCoding(cached), outcome});
        }
    }
    // A body that cannot be decoded is not copied in its coding: the user is told which.
    if (!undecoded.isEmpty()) ShowInformation(UndecodedCacheBodiesMessage(undecoded));
    CopyDialog dialog(this);
    dialog.SetSourceFiles(files);
    dialog.setWindowTitle(QStringLiteral("复制文件：") + QString::number(files.size()) +
                          QStringLiteral(" 个文件..."));
    dialog.exec();
    // Deletes the temporary folder and the bodies in it. This is possible only now, as the dialog
    // reads them while it runs; closing the dialog deletes a run still in progress, so no copy is
    // using them any more.
    m_copies.reset();
}

// One order is shared by all columns and flips on each click, whichever column is clicked. As it
// starts out ascending, the first click sorts descending and the second ascending. A new listing
// is not sorted until the next click.
void CacheWindow::SortBy(int column) {
    m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_rows->sort(column, m_sortOrder);
    ListView1->header()->setSortIndicatorShown(true);
    ListView1->header()->setSortIndicator(column, m_sortOrder);
}

CacheLocations SystemCacheLocations() {
    return {BrowserCacheFolder(), CurrentUserHome(), SystemUserHomes()};
}

void ShowCacheWindow(QWidget* owner) {
    CacheWindow window(SystemCacheLocations(), owner);
    window.exec();
}

void ClearBrowserCache() {
    {
        // The window is never shown; it only supplies the listing and deleting. The inner block
        // destroys it before the message appears.
        CacheWindow window(SystemCacheLocations());
        window.DeleteEverything();
    }
    ShowInformation(QStringLiteral("IE缓存清空完毕！"));
}
