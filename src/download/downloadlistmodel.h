#pragma once
// The download list: the one data model of the download manager, shown by the
// download window's ListView3. The row order is the scheduling order. Items
// are found by a stable id (transfers keep the id, never a row number) and by
// their key through a hash index, so adding stays constant-time in a long list.
#include <QAbstractTableModel>
#include <QHash>
#include <QVariant>
#include <array>
#include <functional>
#include <vector>

#include "download/downloaditem.h"

// The state counts behind the status summary.
struct ItemStateCounts {
    int total = 0;
    int waiting = 0;
    int downloading = 0;
    int done = 0;
    int failed = 0;
};

// "总数:10 正在下载:2 等待:5 已完成:2 失败:1"
QString StatusSummaryText(const ItemStateCounts& counts);

// A state in the words of the status summary ("等待", "正在下载", "已完成",
// "失败"): what assistive technology reads for a row's state icon.
QString ItemStateText(ItemState state);

// The count label: the number of items followed by "条" ("12条").
QString CountLabelText(int itemCount);

// Initial column widths in twips (15 twips to the pixel at 96 dpi).
int DownloadColumnWidthTwips(int column);
// Whether a column's texts are right-aligned (size, downloaded, percent).
bool DownloadColumnRightAligned(int column);

class DownloadListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        StateRole = Qt::UserRole + 1,  // int value of ItemState
        IdRole,                        // DownloadItemId
        KeyRole,
        TagRole,
        ReasonRole,  // DownloadItem::reason, also the row's tool tip when there is one
    };

    explicit DownloadListModel(QObject* parent = nullptr);

    // --- Qt model ----------------------------------------------------------
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The pictures of the four states (the GUI hands in icons; the model only
    // passes them on as the rows' decoration).
    void SetStateDecorations(const std::array<QVariant, 4>& waitingDownloadingDoneFailed);

    // --- adding --------------------------------------------------------------
    struct NewItem {
        QString key;  // one address, or candidates joined by "|"
        QString name;
        QString type;
        QString folder;
        QString tag;
        ArticleMetadata metadata{};
    };
    // Appends a Waiting item with columns 2, 3, 4 and 6 empty. Returns its id,
    // or 0 when the key is already in the list (nothing is added then).
    DownloadItemId Add(const NewItem& item);
    DownloadItemId Add(const QString& key, const QString& name, const QString& type, const QString& folder,
                       const QString& tag);

    // --- finding -------------------------------------------------------------
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // The row of an item (0-based), or -1 when it is no longer in the list.
    int RowOf(DownloadItemId id) const;
    DownloadItemId IdAt(int row) const;
    // The item at a row, or nullptr outside the list.
    const DownloadItem* At(int row) const;
    const DownloadItem* Find(DownloadItemId id) const;
    DownloadItemId FindKey(const QString& key) const;
    // Ids in list order.
    std::vector<DownloadItemId> Ids() const;
    QModelIndex IndexOf(DownloadItemId id, int column = 0) const;

    // --- changing one item (false when the item is gone) ----------------------
    bool SetState(DownloadItemId id, ItemState state);
    bool SetText(DownloadItemId id, int column, const QString& text);
    // Sets the item's reason; the list changes only when the reason does.
    void SetReason(DownloadItemId id, const QString& reason);
    // False also when another item already has that key.
    bool SetKey(DownloadItemId id, const QString& key);
    // Any change to one item in one step (one dataChanged for its row). A key
    // change that would duplicate another item's key is undone; the id cannot
    // be changed.
    bool Modify(DownloadItemId id, const std::function<void(DownloadItem&)>& change);

    // --- changing many items --------------------------------------------------
    // Calls change on every item in list order; change returns whether it
    // changed the item. Rows are reported in one dataChanged over the changed
    // range. Keys follow the rule of Modify. Returns the number of items changed.
    int ModifyEach(const std::function<bool(DownloadItem&)>& change);
    // Removes every item for which the predicate holds; returns how many.
    int RemoveIf(const std::function<bool(const DownloadItem&)>& predicate);
    bool Remove(DownloadItemId id);
    void Clear();
    // Puts the items in a new order: newOrder[i] is the current row of the item
    // that is to stand at row i. Refused (false) unless newOrder is a
    // permutation of the rows. Selections and persistent indexes follow their items.
    bool Reorder(const std::vector<int>& newOrder);

    // The speed of an item under way, for its tool tip ("正在下载 1.2 MB/s");
    // "" takes it away. Not part of the item: shown only while it transfers.
    void SetRateText(DownloadItemId id, const QString& text);

    // A transfer of the item is about to make its file at path: the
    // placeholder or the empty reservation that holds the name, or (when a
    // file stands there already) the finished body that is to replace it.
    // Called before anything under that name changes, and fileClaimed follows
    // at once, so that whoever keeps the list on disk notes first which file
    // the transfer makes its own (after a kill the list journal tells a
    // finished download from a file that was there before). The item itself
    // does not change; an empty path, or an item no longer listed, claims nothing.
    void ClaimFile(DownloadItemId id, const QString& path);

    // --- list-wide queries --------------------------------------------------------
    // Items whose columns 2, 3 and 4 are all empty, whatever their state.
    qint32 CountNotDownloaded() const;
    // True when no item is Waiting or Downloading (an empty list is finished).
    bool IsListFinished() const;
    // Items that are Failed or whose type is a web page ("htm", "html"), each once.
    int CountFailedOrPageItems() const;
    ItemStateCounts CountStates() const;
    // The text RefreshStatusSummary shows.
    QString StatusSummary() const { return StatusSummaryText(CountStates()); }

Q_SIGNALS:
    // Emitted by ClaimFile, before the transfer goes on.
    void fileClaimed(DownloadItemId id, const QString& path);

private:
    void RebuildRowIndex() const;
    void EmitRowsChanged(int firstRow, int lastRow);
    // Keeps the key index in step after a change of an item's key; restores the
    // old key when the new one belongs to another item.
    void ReindexKey(DownloadItem& item, const QString& oldKey);

    std::vector<DownloadItem> m_items;
    QHash<QString, DownloadItemId> m_idByKey;
    // Row of every item; rebuilt on the next lookup after rows were removed
    // or reordered, so that a bulk change pays for it once.
    mutable QHash<DownloadItemId, int> m_rowById;
    mutable bool m_rowIndexStale = false;
    DownloadItemId m_nextId = 1;
    std::array<QVariant, 4> m_decorations;
    QHash<DownloadItemId, QString> m_rateTexts;
};
