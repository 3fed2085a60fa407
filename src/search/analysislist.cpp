#include "search/analysislist.h"

#include <QSet>

AnalysisListModel::AnalysisListModel(QObject* parent) : QAbstractTableModel(parent) {}

bool AnalysisListModel::AddHarvested(const QString& title, const QString& address, const QString& referer,
                                     const QString& type, const QString& folder, const QString& reserved,
                                     const ArticleMetadata& shown) {
    return AddHarvested(QVector<AnalysisItem>{
               AnalysisItem{address, title, type, QString(), folder, reserved, referer, shown}}) == 1;
}

int AnalysisListModel::AddHarvested(const QVector<AnalysisItem>& items) {
    QVector<const AnalysisItem*> fresh;
    QSet<QString> taken;  // the keys of this call's earlier items
    for (const AnalysisItem& item : items) {
        if (item.key.isEmpty() || m_rows.contains(item.key) || taken.contains(item.key)) continue;
        taken.insert(item.key);
        fresh.append(&item);
    }
    if (fresh.isEmpty()) return 0;
    const int first = Count();
    beginInsertRows(QModelIndex(), first, first + int(fresh.size()) - 1);
    for (const AnalysisItem* item : fresh) {
        m_rows.insert(item->key, Count());
        m_items.append(*item);
    }
    endInsertRows();
    Q_EMIT CountChanged(Count());
    return int(fresh.size());
}

int AnalysisListModel::RowOfKey(const QString& key) const {
    return m_rows.value(key, -1);
}

void AnalysisListModel::SetStatus(int row, const QString& status) {
    if (row < 0 || row >= Count() || m_items[row].status == status) return;
    m_items[row].status = status;
    const QModelIndex cell = index(row, StatusColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void AnalysisListModel::SetMetadata(int row, const ArticleMetadata& metadata) {
    if (row < 0 || row >= Count() || m_items[row].metadata == metadata) return;
    m_items[row].metadata = metadata;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void AnalysisListModel::Clear() {
    if (m_items.isEmpty()) return;
    beginResetModel();
    m_items.clear();
    m_rows.clear();
    endResetModel();
    Q_EMIT CountChanged(0);
}

int AnalysisListModel::RemoveWhere(const std::function<bool(const AnalysisItem&)>& rule) {
    QVector<bool> picked(Count());
    int lowest = -1;
    int removed = 0;
    for (int row = 0; row < Count(); ++row) {
        picked[row] = rule(m_items.at(row));
        if (!picked[row]) continue;
        if (lowest < 0) lowest = row;
        ++removed;
    }
    if (removed == 0) return 0;
    // From the bottom up, so the rows still to be removed keep their numbers.
    // The key index is brought up to date once, with the topmost run, before
    // the last removal is announced.
    for (int end = Count(); end > lowest;) {
        if (!picked[end - 1]) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && picked[first - 1]) --first;
        beginRemoveRows(QModelIndex(), first, end - 1);
        for (int row = first; row < end; ++row) m_rows.remove(m_items.at(row).key);
        m_items.remove(first, end - first);
        if (first == lowest) RebuildRowIndex(lowest);
        endRemoveRows();
        end = first;
    }
    Q_EMIT CountChanged(Count());
    return removed;
}

int AnalysisListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int AnalysisListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AnalysisListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count() || index.column() >= ColumnCount) return {};
    const AnalysisItem& item = m_items.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case TitleColumn:
                    return item.title;
                case TypeColumn:
                    return item.type;
                case StatusColumn:
                    return item.status;
                case FolderColumn:
                    return item.folder;
                case ReservedColumn:
                    return item.reserved;
            }
            return {};
        case KeyRole:
            return item.key;
        case TagRole:
            return item.tag;
    }
    return {};
}

QVariant AnalysisListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case TitleColumn:
            return QStringLiteral("标题");
        case TypeColumn:
            return QStringLiteral("类型");
        case StatusColumn:
            return QStringLiteral("分析状态");
        case FolderColumn:
            return QStringLiteral("保存路径");
        case ReservedColumn:
            return QStringLiteral("TYPE");
    }
    return {};
}

Qt::ItemFlags AnalysisListModel::flags(const QModelIndex& index) const {
    // Titles are never edited in place.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

bool AnalysisListModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > Count()) return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    for (int i = row; i < row + count; ++i) m_rows.remove(m_items.at(i).key);
    m_items.remove(row, count);
    RebuildRowIndex(row);
    endRemoveRows();
    Q_EMIT CountChanged(Count());
    return true;
}

void AnalysisListModel::RebuildRowIndex(int fromRow) {
    for (int i = fromRow; i < Count(); ++i) m_rows[m_items.at(i).key] = i;
}
