/*
 * Holds the download list as a vector in row order and serves it to Qt views. Two hashes stand
 * beside the vector: key to id, updated along with the items, and id to row, which removal and
 * reordering only mark stale for the next lookup to rebuild. The setters for one item go through
 * Modify, which finds the row, runs a callback, restores the id, settles the key and announces the
 * row. Changes of structure are wrapped in Qt's begin/end or layout signals, so that views and
 * persistent indexes can follow.
 */
#include "download/downloadlistmodel.h"

#include <algorithm>

namespace {

struct ColumnLook {
    const char* header;
    int widthTwips;
    bool rightAligned;
};

// The column number is the index, so the entries must stand in DownloadColumn order. A missing
// entry would still compile and leave a null header of zero width at the end.
constexpr ColumnLook kColumns[DownloadColumn::Count] = {
    {"名称", 6000, false}, {"类型", 800, false},      {"文件大小", 1100, true}, {"已下载数", 1100, true},
    {"百分比", 800, true}, {"保存路径", 6000, false}, {"B", 1440, false},
};

bool ValidColumn(int column) {
    return column >= 0 && column < DownloadColumn::Count;
}

int Alignment(int column) {
    return int((DownloadColumnRightAligned(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

}  // namespace

QString StatusSummaryText(const ItemStateCounts& counts) {
    // Each arg() fills the lowest-numbered marker still left, so the calls must keep the order of
    // %1 to %5.
    return QStringLiteral("总数:%1 正在下载:%2 等待:%3 已完成:%4 失败:%5")
        .arg(counts.total)
        .arg(counts.downloading)
        .arg(counts.waiting)
        .arg(counts.done)
        .arg(counts.failed);
}

QString ItemStateText(ItemState state) {
    switch (state) {
        case ItemState::Waiting:
            return QStringLiteral("等待");
        case ItemState::Downloading:
            return QStringLiteral("正在下载");
        case ItemState::Done:
            return QStringLiteral("已完成");
        // Failed leaves the switch for the last return, which also gives a value outside the enum
        // a text.
        case ItemState::Failed:
            break;
    }
    return QStringLiteral("失败");
}

QString CountLabelText(int itemCount) {
    return QString::number(itemCount) + QStringLiteral("条");
}

int DownloadColumnWidthTwips(int column) {
    return ValidColumn(column) ? kColumns[column].widthTwips : 0;
}

bool DownloadColumnRightAligned(int column) {
    return ValidColumn(column) && kColumns[column].rightAligned;
}

DownloadListModel::DownloadListModel(QObject* parent) : QAbstractTableModel(parent) {}

int DownloadListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a flat table have no children; only the invisible
    // root has rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

int DownloadListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : DownloadColumn::Count;
}

QVariant DownloadListModel::data(const QModelIndex& index, int role) const {
    // Rejects an index that is invalid, belongs to another model or lies outside the table, so the
    // unchecked accesses below stay in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const DownloadItem& item = m_items[size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return item.Text(index.column());
        case Qt::TextAlignmentRole:
            return Alignment(index.column());
        case Qt::DecorationRole:
            if (index.column() != DownloadColumn::Name) return QVariant();
            // States count from 1 and pictures from 0: Waiting (1) takes picture 0, Failed (4)
            // takes picture 3.
            return m_decorations[size_t(int(item.state) - 1)];
        case Qt::AccessibleDescriptionRole:
            // The state icon in words, on every cell of the row, for screen
            // readers (a failed item may have no text at all).
            return item.reason.isEmpty() ? ItemStateText(item.state)
                                         : ItemStateText(item.state) + QStringLiteral("：") + item.reason;
        case Qt::ToolTipRole: {
            // An item under way shows its speed, one that ended with a reason
            // shows it; the others keep the list's own tool tip.
            const QString rate = m_rateTexts.value(item.id);
            // The rate comes before the reason, so a reason shows only while no rate text is set
            // for the id.
            if (!rate.isEmpty()) return ItemStateText(item.state) + QLatin1Char(' ') + rate;
            return item.reason.isEmpty() ? QVariant() : QVariant(item.reason);
        }
        case StateRole:
            return int(item.state);
        case IdRole:
            return item.id;
        case KeyRole:
            return item.key;
        case TagRole:
            return item.tag;
        case ReasonRole:
            return item.reason;
        default:
            return QVariant();
    }
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and unknown sections get the base class's numbering; past this check, section is
    // a valid index into kColumns.
    if (orientation != Qt::Horizontal || !ValidColumn(section))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return QString::fromUtf8(kColumns[section].header);
    if (role == Qt::TextAlignmentRole) return Alignment(section);
    return QVariant();
}

Qt::ItemFlags DownloadListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Names are never edited in place.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void DownloadListModel::SetStateDecorations(const std::array<QVariant, 4>& waitingDownloadingDoneFailed) {
    m_decorations = waitingDownloadingDoneFailed;
    // With an empty list there is no last row to name, so nothing is announced.
    if (!m_items.empty())
        Q_EMIT dataChanged(index(0, DownloadColumn::Name), index(Count() - 1, DownloadColumn::Name),
                           {Qt::DecorationRole});
}

DownloadItemId DownloadListModel::Add(const NewItem& added) {
    // A duplicate is turned away before an id is used up or a signal sent.
    if (m_idByKey.contains(added.key)) return 0;
    DownloadItem item;
    // The counter only goes up and Clear leaves it alone, so an old id held elsewhere can never
    // come to mean a new item.
    item.id = m_nextId++;
    item.key = added.key;
    item.tag = added.tag;
    item.metadata = added.metadata;
    item.state = ItemState::Waiting;
    item.Text(DownloadColumn::Name) = added.name;
    item.Text(DownloadColumn::Type) = added.type;
    item.Text(DownloadColumn::Folder) = added.folder;

    const int row = Count();
    // The count before the insertion is the new row: a fourth item gets row 3. Vector and hashes
    // are filled before endInsertRows, so a slot that then looks the item up finds it.
    beginInsertRows(QModelIndex(), row, row);
    m_idByKey.insert(item.key, item.id);
    // A stale index is left alone, because its rebuild will number this row too.
    if (!m_rowIndexStale) m_rowById.insert(item.id, row);
    // The move comes last, since the hash inserts above still read the item's key and id.
    m_items.push_back(std::move(item));
    endInsertRows();
    return m_items.back().id;
}

DownloadItemId DownloadListModel::Add(const QString& key, const QString& name, const QString& type,
                                      const QString& folder, const QString& tag) {
    return Add(NewItem{key, name, type, folder, tag});
}

int DownloadListModel::RowOf(DownloadItemId id) const {
    // The rebuild happens here, inside a const lookup, which is why the row hash and its flag are
    // mutable.
    if (m_rowIndexStale) RebuildRowIndex();
    return m_rowById.value(id, -1);
}

DownloadItemId DownloadListModel::IdAt(int row) const {
    const DownloadItem* item = At(row);
    return item ? item->id : 0;
}

const DownloadItem* DownloadListModel::At(int row) const {
    if (row < 0 || row >= Count()) return nullptr;
    return &m_items[size_t(row)];
}

const DownloadItem* DownloadListModel::Find(DownloadItemId id) const {
    // RowOf gives -1 for an unknown id and At turns that into nullptr. The pointer leads into the
    // vector, so do not keep it across an insertion, removal or reordering.
    return At(RowOf(id));
}

DownloadItemId DownloadListModel::FindKey(const QString& key) const {
    // 0 can stand for "not found" because ids start at 1.
    return m_idByKey.value(key, 0);
}

std::vector<DownloadItemId> DownloadListModel::Ids() const {
    std::vector<DownloadItemId> ids;
    ids.reserve(m_items.size());
    for (const DownloadItem& item : m_items) ids.push_back(item.id);
    return ids;
}

QModelIndex DownloadListModel::IndexOf(DownloadItemId id, int column) const {
    const int row = RowOf(id);
    return row < 0 ? QModelIndex() : index(row, column);
}

bool DownloadListModel::SetState(DownloadItemId id, ItemState state) {
    return Modify(id, [state](DownloadItem& item) { item.state = state; });
}

bool DownloadListModel::SetText(DownloadItemId id, int column, const QString& text) {
    // Text() indexes its array without a bounds check, so a bad column has to stop here.
    if (!ValidColumn(column)) return false;
    return Modify(id, [&](DownloadItem& item) { item.Text(column) = text; });
}

bool DownloadListModel::SetKey(DownloadItemId id, const QString& key) {
    bool taken = false;
    const bool found = Modify(id, [&](DownloadItem& item) {
        // Modify returns true even when ReindexKey puts the old key back, so the owner is checked
        // here and the refusal carried out through taken. Setting the key the item already has
        // counts as success.
        const DownloadItemId owner = m_idByKey.value(key, 0);
        taken = owner != 0 && owner != item.id;
        if (!taken) item.key = key;
    });
    return found && !taken;
}

void DownloadListModel::SetReason(DownloadItemId id, const QString& reason) {
    const DownloadItem* item = Find(id);
    // Modify announces the row whether or not anything differs, so the comparison must be made
    // before it is called.
    if (item && item->reason != reason) Modify(id, [&](DownloadItem& changed) { changed.reason = reason; });
}

bool DownloadListModel::Modify(DownloadItemId id, const std::function<void(DownloadItem&)>& change) {
    const int row = RowOf(id);
    if (row < 0) return false;
    // The callback works on a reference into m_items, so it must not add or remove items: that
    // could leave the reference dangling.
    DownloadItem& item = m_items[size_t(row)];
    // Copied before the callback runs, because the key hash still files the item under this key.
    const QString oldKey = item.key;
    change(item);
    // Undoes any write to the id, and does so before ReindexKey, which compares the key's owner
    // with item.id.
    item.id = id;
    ReindexKey(item, oldKey);
    EmitRowsChanged(row, row);
    return true;
}

int DownloadListModel::ModifyEach(const std::function<bool(DownloadItem&)>& change) {
    int first = -1;
    int last = -1;
    int changed = 0;
    for (int row = 0; row < Count(); ++row) {
        DownloadItem& item = m_items[size_t(row)];
        const DownloadItemId id = item.id;
        const QString oldKey = item.key;
        // False skips the repair of id and key as well as the signal, so a callback that touched
        // the item must return true.
        if (!change(item)) continue;
        item.id = id;
        ReindexKey(item, oldKey);
        if (first < 0) first = row;
        last = row;
        ++changed;
    }
    // Changes in rows 2 and 7 are announced as rows 2 to 7, with the untouched rows between them
    // included.
    if (first >= 0) EmitRowsChanged(first, last);
    return changed;
}

int DownloadListModel::RemoveIf(const std::function<bool(const DownloadItem&)>& predicate) {
    // Runs of consecutive doomed rows, found before anything changes.
    std::vector<std::pair<int, int>> runs;
    for (int row = 0; row < Count(); ++row) {
        if (!predicate(m_items[size_t(row)])) continue;
        // Doomed rows 1, 2 and 5 become the runs (1,2) and (5,5).
        if (!runs.empty() && runs.back().second == row - 1)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    if (runs.empty()) return 0;

    int removed = 0;
    // Both ends of a run are inclusive, hence the + 1: (1,2) and (5,5) make 2 + 1 = 3 rows.
    for (const auto& run : runs) removed += run.second - run.first + 1;

    // Reads the keys out of m_items, so it must run while the doomed rows still hold their items.
    // The row hash needs no such care, as both paths below mark it stale.
    const auto forget = [this](int first, int last) {
        for (int row = first; row <= last; ++row) {
            const DownloadItem& item = m_items[size_t(row)];
            m_idByKey.remove(item.key);
        }
    };

    // Many scattered runs: one reset is cheaper than a removal per run.
    constexpr size_t kMaxRunsReported = 16;
    // 16 runs are still removed one by one; 17 cause a reset, which costs views their selection
    // and persistent indexes.
    if (runs.size() > kMaxRunsReported) {
        beginResetModel();
        std::vector<DownloadItem> kept;
        kept.reserve(m_items.size() - size_t(removed));
        size_t nextRun = 0;
        for (int row = 0; row < Count(); ++row) {
            // Rows and runs both ascend, so one cursor is enough: it moves on when the last row of
            // the current run has been passed over.
            if (nextRun < runs.size() && row >= runs[nextRun].first) {
                forget(row, row);
                if (row == runs[nextRun].second) ++nextRun;
                continue;
            }
            kept.push_back(std::move(m_items[size_t(row)]));
        }
        m_items = std::move(kept);
        m_rowIndexStale = true;
        endResetModel();
        return removed;
    }

    // From the last run back, so that the earlier runs keep their rows.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        beginRemoveRows(QModelIndex(), run->first, run->second);
        forget(run->first, run->second);
        // erase takes a half-open range, so the inclusive last row needs + 1.
        m_items.erase(m_items.begin() + run->first, m_items.begin() + run->second + 1);
        // Set before endRemoveRows, whose slots may look up rows and would otherwise get the old
        // numbers.
        m_rowIndexStale = true;
        endRemoveRows();
    }
    return removed;
}

bool DownloadListModel::Remove(DownloadItemId id) {
    // Ids are unique, so at most one row goes, but the whole list is scanned for it.
    return RemoveIf([id](const DownloadItem& item) { return item.id == id; }) > 0;
}

void DownloadListModel::SetRateText(DownloadItemId id, const QString& text) {
    // Tool tips are read when shown: nothing to announce.
    if (text.isEmpty())
        m_rateTexts.remove(id);
    else
        m_rateTexts.insert(id, text);
}

void DownloadListModel::ClaimFile(DownloadItemId id, const QString& path) {
    if (path.isEmpty() || !Find(id)) return;
    Q_EMIT fileClaimed(id, path);
}

void DownloadListModel::Clear() {
    if (m_items.empty()) return;
    beginResetModel();
    m_items.clear();
    m_idByKey.clear();
    m_rowById.clear();
    // An empty hash is correct for an empty list, so no rebuild is due.
    m_rowIndexStale = false;
    endResetModel();
}

bool DownloadListModel::Reorder(const std::vector<int>& newOrder) {
    const int count = Count();
    if (int(newOrder.size()) != count) return false;
    // The inverse of newOrder, which also exposes repeats: a slot that is no longer -1 was named
    // before. For newOrder {2,0,1} it becomes {1,2,0}. The right size, rows in range and no
    // repeats together prove a permutation, and all of it is checked before the first signal, so a
    // refusal changes nothing.
    std::vector<int> newRowOfOld(size_t(count), -1);
    for (int newRow = 0; newRow < count; ++newRow) {
        const int oldRow = newOrder[size_t(newRow)];
        if (oldRow < 0 || oldRow >= count || newRowOfOld[size_t(oldRow)] >= 0) return false;
        newRowOfOld[size_t(oldRow)] = newRow;
    }

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<DownloadItem> reordered;
    reordered.reserve(size_t(count));
    // Moving the items out is sound because each old row is named exactly once.
    for (int oldRow : newOrder) reordered.push_back(std::move(m_items[size_t(oldRow)]));
    m_items = std::move(reordered);
    m_rowIndexStale = true;

    // Fetched only after layoutAboutToBeChanged, since views and proxies may create persistent
    // indexes in answer to that signal.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // With {2,0,1}, an index on old row 2 moves to row 0 and keeps its column.
    for (const QModelIndex& old : before) after << index(newRowOfOld[size_t(old.row())], old.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

qint32 DownloadListModel::CountNotDownloaded() const {
    qint32 count = 0;
    for (const DownloadItem& item : m_items)
        if (item.NotStarted()) ++count;
    return count;
}

bool DownloadListModel::IsListFinished() const {
    // Stops at the first unfinished item.
    return std::all_of(m_items.begin(), m_items.end(), [](const DownloadItem& item) {
        return item.state == ItemState::Done || item.state == ItemState::Failed;
    });
}

int DownloadListModel::CountFailedOrPageItems() const {
    int count = 0;
    for (const DownloadItem& item : m_items)
        if (item.state == ItemState::Failed || IsWebPageType(item.Type())) ++count;
    return count;
}

ItemStateCounts DownloadListModel::CountStates() const {
    ItemStateCounts counts;
    counts.total = Count();
    for (const DownloadItem& item : m_items) {
        switch (item.state) {
            case ItemState::Waiting:
                ++counts.waiting;
                break;
            case ItemState::Downloading:
                ++counts.downloading;
                break;
            case ItemState::Done:
                ++counts.done;
                break;
            case ItemState::Failed:
                ++counts.failed;
                break;
        }
    }
    return counts;
}

void DownloadListModel::RebuildRowIndex() const {
    m_rowById.clear();
    m_rowById.reserve(Count());
    for (int row = 0; row < Count(); ++row) m_rowById.insert(m_items[size_t(row)].id, row);
    m_rowIndexStale = false;
}

void DownloadListModel::EmitRowsChanged(int firstRow, int lastRow) {
    // No role list is given, which tells views that every role may have changed: a new state
    // alters the icon, tool tip and description as well as StateRole.
    Q_EMIT dataChanged(index(firstRow, 0), index(lastRow, DownloadColumn::Count - 1));
}

void DownloadListModel::ReindexKey(DownloadItem& item, const QString& oldKey) {
    if (item.key == oldKey) return;
    // An owner of 0 means that the key is free. The caller must have restored item.id by now, or
    // the item could be taken for a stranger to its own key.
    const DownloadItemId owner = m_idByKey.value(item.key, 0);
    if (owner != 0 && owner != item.id) {
        item.key = oldKey;  // keys stay unique
        return;
    }
    // Without this removal the old key would still count as taken, and Add would refuse it
    // although no item carries it.
    m_idByKey.remove(oldKey);
    m_idByKey.insert(item.key, item.id);
}
