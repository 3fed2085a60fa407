#pragma once
// fIEcache: the browser cache viewer and cleaner. "查看我的缓存" lists the
// entries of this program's browser cache (address, type, body size, entry
// file); "查看所有用户缓存" lists the files of this program's cache folders in
// every user's home that can be read. Rows can be deleted (selected or all) and
// copied out with the copy dialog: a cache entry is copied as its body, named
// after its address and decoded from the coding the server sent it in (a body
// that cannot be decoded is named in a message and left out). The size column
// shows the body as stored; its header and a coded entry's cell say so. Entries whose address contains
// "Cookie" are never deleted (in either mode), and the engine's cookie stores are never listed. Shown
// modally; everything runs to completion on the user-interface thread.
#include <QDialog>
#include <QList>
#include <QTemporaryDir>
#include <memory>

#include "tools/browsercache.h"
#include "tools/cachefolders.h"

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTreeView;

class CacheWindow : public QDialog {
    Q_OBJECT
public:
    explicit CacheWindow(const CacheLocations& locations, QWidget* parent = nullptr);
    ~CacheWindow() override;

    // ClearBrowserCache's work: my cache listed and every row deleted, then all
    // users' caches listed and every row deleted.
    void DeleteEverything();

private:
    void ListMyCache();         // Command1
    void ListAllUsersCaches();  // Command7
    void DeleteRows(const QList<int>& rows);
    void DeleteSelected();  // Command2
    void DeleteAll();       // Command3
    void CopySelected();    // Command6
    void SortBy(int column);

    QList<int> SelectedRows() const;
    QList<int> AllRows() const;
    void AddRow(const QString& text, const QString& type, const QString& size, const QString& path, int entry,
                const QString& root, const QString& sizeToolTip = QString());
    // The size column's header says which size it shows.
    void ExplainSizes(const QString& text);
    void ShowCount(bool failed);

    CacheLocations m_locations;

    QPushButton* Command1;
    QPushButton* Command7;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command6;
    QPushButton* Command4;
    QLabel* Label1;
    QTreeView* ListView1;
    QTreeView* ListView2;
    QTreeView* ListView3;
    QStandardItemModel* m_rows;
    QStandardItemModel* m_userFolders;
    QStandardItemModel* m_folderList;

    QString m_mode;                      // "我的缓存" or "所有缓存" after a listing
    QList<CacheEntry> m_entries;         // of the my-cache rows
    QList<CacheSubfolder> m_subfolders;  // the folder list of the last all-users scan
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::unique_ptr<QTemporaryDir> m_copies;  // bodies copied out for the copy dialog
};

// Where this program's cache lies for the current user and the users of this system.
CacheLocations SystemCacheLocations();

// Opens the viewer modally over the given window.
void ShowCacheWindow(QWidget* owner);

// ClearBrowserCache: empties this program's browser cache for the current user
// and every user whose cache can be reached, without showing the viewer, then
// says "IE缓存清空完毕！". (The engine's own clearing is not asked for: run
// while entry files are being removed it can leave the browser's next page
// load hanging, and the engine copes with entries that have gone.)
void ClearBrowserCache();
