#pragma once
// The analysis list: one row per harvested article, keyed by the address of
// its PDF page. The search window shows it as ListView1; the analysis walks it
// and writes the statuses; the maintenance operations remove rows.
#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QVector>
#include <functional>

#include "app/articlemetadata.h"

// Analysis status words: empty = never analysed.
inline const QString kStatusAnalysing = QStringLiteral("正在分析");
inline const QString kStatusSucceeded = QStringLiteral("成功");
inline const QString kStatusFailed = QStringLiteral("失败");

struct AnalysisItem {
    QString key;       // the article's PDF page address, unique within the list
    QString title;     // column 0
    QString type;      // column 1, "pdf" for harvested items
    QString status;    // column 2
    QString folder;    // column 3, the save folder chosen at harvest time, or ""
    QString reserved;  // column 4 ("TYPE"), always empty from the harvester
    QString tag;       // the result page the item came from (the Referer of the analysis)
    // What is known of the article: what its result entry showed, and once
    // its reading page has been read, what that page said (gaps filled from
    // the entry). Not shown in any column.
    ArticleMetadata metadata{};
};

class AnalysisListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, TypeColumn, StatusColumn, FolderColumn, ReservedColumn, ColumnCount };
    enum Role { KeyRole = Qt::UserRole + 1, TagRole };

    explicit AnalysisListModel(QObject* parent = nullptr);

    // AddHarvested: adds one item unless its key is empty or already in the list.
    // Returns whether a row was added.
    // The item keeps the metadata its result entry showed.
    bool AddHarvested(const QString& title, const QString& address, const QString& referer, const QString& type,
                 const QString& folder, const QString& reserved,
                 const ArticleMetadata& shown = ArticleMetadata());
    // Adds, in their order and in one insertion, every item whose key is
    // neither empty nor in the list nor the key of an earlier item of the
    // same call: views hear of one block of rows and CountChanged fires once,
    // when any was added. Returns the number added.
    int AddHarvested(const QVector<AnalysisItem>& items);

    int Count() const { return int(m_items.size()); }
    const AnalysisItem& Item(int row) const { return m_items.at(row); }
    // The row holding that key, or -1.
    int RowOfKey(const QString& key) const;
    bool ContainsKey(const QString& key) const { return m_rows.contains(key); }

    void SetStatus(int row, const QString& status);
    // Replaces the item's metadata; the row reports a change (no column
    // shows it) only when the metadata differs.
    void SetMetadata(int row, const ArticleMetadata& metadata);
    void Clear();
    // Removes every item the rule picks, each run of neighbouring rows in one
    // step; CountChanged fires once, at the end, when anything was removed.
    // Returns the number of items removed.
    int RemoveWhere(const std::function<bool(const AnalysisItem& item)>& rule);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

Q_SIGNALS:
    // After every change of the number of items.
    void CountChanged(int count);

private:
    void RebuildRowIndex(int fromRow);

    QVector<AnalysisItem> m_items;
    QHash<QString, int> m_rows;  // key -> row
};
