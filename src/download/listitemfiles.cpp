/*
 * Connects file naming and type correction, which work on plain field structs, with items of the
 * download list. The id-based functions look an item up, copy its fields, let the struct version
 * work on the files and write changed columns back through Modify. DownloadListFiles offers the
 * same fields by row.
 */
#include "download/listitemfiles.h"

#include <QFileInfo>

#include "app/filehelpers.h"

DownloadDecision NeedsDownload(const NamingInput& item, SameNameAction policy) {
    DownloadDecision decision;
    // Only the skip policy looks at the disk; any other policy leaves needed at its default, true.
    if (policy != SameNameAction::Skip) return decision;
    const QString path = ItemFilePath(item.folder, item.name, item.type);
    if (!FileExists(path)) return decision;
    decision.needed = false;
    // The length is in plain bytes, so a file of 2048 bytes gives "2048".
    decision.sizeText = QString::number(QFileInfo(path).size());
    decision.statusText = ItemText::AlreadyThereSkipped();
    return decision;
}

NamingInput NamingInputOf(const DownloadItem& item) {
    return {item.Folder(), item.Name(), item.Type()};
}

ItemFileFields FileFieldsOf(const DownloadItem& item) {
    return {item.Folder(), item.Name(), item.Type(), item.Text(DownloadColumn::Flag), ChooseAddress(item.key)};
}

bool NeedsDownload(DownloadListModel& list, DownloadItemId id, SameNameAction policy) {
    const DownloadItem* item = list.Find(id);
    if (!item) return true;
    const DownloadDecision decision = NeedsDownload(NamingInputOf(*item), policy);
    if (decision.needed) return true;
    // Size and downloaded get the same text, so the skipped item reads as complete, and the skip
    // note takes the place of the percentage.
    list.Modify(id, [&](DownloadItem& changed) {
        changed.state = ItemState::Done;
        changed.Text(DownloadColumn::Size) = decision.sizeText;
        changed.Text(DownloadColumn::Downloaded) = decision.sizeText;
        changed.Text(DownloadColumn::Percent) = decision.statusText;
    });
    return false;
}

bool CorrectFileType(DownloadListModel& list, DownloadItemId id) {
    const DownloadItem* item = list.Find(id);
    if (!item) return false;
    // Works on a copy, so the item's columns stay untouched when the correction returns false.
    ItemFileFields fields = FileFieldsOf(*item);
    if (!CorrectFileType(fields)) return false;
    list.Modify(id, [&](DownloadItem& changed) {
        changed.Text(DownloadColumn::Name) = fields.name;
        changed.Text(DownloadColumn::Type) = fields.type;
    });
    return true;
}

bool InsertBaseHref(const DownloadListModel& list, DownloadItemId id) {
    const DownloadItem* item = list.Find(id);
    return item && InsertBaseHref(FileFieldsOf(*item));
}

int DownloadListFiles::ItemCount() const {
    return m_list.Count();
}

// A row without an item gives empty fields, not an error.
ItemFileFields DownloadListFiles::Fields(int row) const {
    const DownloadItem* item = m_list.At(row);
    return item ? FileFieldsOf(*item) : ItemFileFields();
}

void DownloadListFiles::SetNameAndType(int row, const QString& name, const QString& type) {
    // The row is turned into an id at the moment of the call, so it must still be current when the
    // result of a check is written.
    m_list.Modify(m_list.IdAt(row), [&](DownloadItem& item) {
        item.Text(DownloadColumn::Name) = name;
        item.Text(DownloadColumn::Type) = type;
    });
}

void DownloadListFiles::SetStatusText(int row, const QString& text) {
    m_list.SetText(m_list.IdAt(row), DownloadColumn::Percent, text);
}
