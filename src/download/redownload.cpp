#include "download/redownload.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "download/partialbody.h"

namespace {

bool IsDoneOrFailed(const DownloadItem& item) {
    return item.state == ItemState::Done || item.state == ItemState::Failed;
}

bool IsPageOrXmlType(const QString& type) {
    return IsWebPageType(type) || type.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
}

bool IsDoneOrFailedPage(const DownloadItem& item) {
    return IsDoneOrFailed(item) && IsPageOrXmlType(item.Type());
}

// The item's own file, when it has one to lose.
void DeleteOwnFile(const DownloadItem& item, bool ownsFile) {
    if (!ownsFile) return;
    const QString path = ItemFilePath(item);
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isFile()) QFile::remove(path);
}

void ClearProgressColumns(DownloadItem& item) {
    item.reason.clear();
    item.ClearProgress();
}

}  // namespace

void RemoveKeptBodies(const DownloadItem& item) {
    if (item.Folder().isEmpty()) return;
    for (const QString& address : item.key.split(QLatin1Char('|')))
        PartialBody::RemoveKept(item.Folder(), address);
}

int RedownloadWhere(DownloadListModel& list, const std::function<bool(const DownloadItem&)>& qualifies,
                    PlaceholderRule rule, KeptBodies kept) {
    return list.ModifyEach([&](DownloadItem& item) {
        if (!qualifies(item)) return false;
        if (kept == KeptBodies::Remove) RemoveKeptBodies(item);
        const bool ownsFile = ItemOwnsItsFile(item);
        // The item's own file goes, and the item waits again.
        DeleteOwnFile(item, ownsFile);
        item.state = ItemState::Waiting;
        // A web page is not what was asked for: its type is left open.
        if (rule == PlaceholderRule::Everything || IsWebPageType(item.Type()))
            item.Text(DownloadColumn::Type) = ItemText::PlaceholderType();
        ClearProgressColumns(item);
        // The same file under the changed type.
        DeleteOwnFile(item, ownsFile);
        // The next attempt tries the next address. The model keeps the old
        // order when the rotated key belongs to another item.
        item.key = SwapAddresses(item.key);
        return true;
    });
}

int RedownloadFailedItems(DownloadListModel& list, KeptBodies kept) {
    return RedownloadWhere(
        list, [](const DownloadItem& item) { return item.state == ItemState::Failed; },
        PlaceholderRule::WebPages, kept);
}

int RedownloadWebPageItems(DownloadListModel& list, KeptBodies kept) {
    return RedownloadWhere(list, IsDoneOrFailedPage, PlaceholderRule::Everything, kept);
}

int RedownloadFailedAndWebPageItems(DownloadListModel& list) {
    return RedownloadWhere(list, [](const DownloadItem& item) {
        return item.state == ItemState::Failed ||
               (item.state == ItemState::Done && IsWebPageType(item.Type()));
    });
}

int RedownloadSelectedItems(DownloadListModel& list, const QSet<DownloadItemId>& selected) {
    return RedownloadWhere(
        list, [&](const DownloadItem& item) { return IsDoneOrFailed(item) && selected.contains(item.id); });
}

int RedownloadItemsSmallerThan(DownloadListModel& list, double limitBytes) {
    return RedownloadWhere(list, [&](const DownloadItem& item) {
        if (!IsDoneOrFailed(item)) return false;
        bool sizeOk = false;
        bool receivedOk = false;
        QString sizeText = item.Text(DownloadColumn::Size);
        QString receivedText = item.Text(DownloadColumn::Downloaded);
        const double size = sizeText.remove(QLatin1Char(',')).trimmed().toDouble(&sizeOk);
        const double received = receivedText.remove(QLatin1Char(',')).trimmed().toDouble(&receivedOk);
        return sizeOk && receivedOk && size == received && size < limitBytes;
    });
}

bool RequeueFailedItem(DownloadListModel& list, DownloadItemId id) {
    const DownloadItem* found = list.Find(id);
    if (!found || found->state != ItemState::Failed) return false;
    // A failed item has no file of its own: nothing is deleted.
    return list.Modify(id, [](DownloadItem& item) {
        item.state = ItemState::Waiting;
        ClearProgressColumns(item);
    });
}

int DeleteItemFiles(DownloadListModel& list, DeleteFilesRule rule) {
    return list.ModifyEach([rule](DownloadItem& item) {
        const bool qualifies =
            rule == DeleteFilesRule::WebPages ? IsDoneOrFailedPage(item) : item.state == ItemState::Failed;
        if (!qualifies) return false;
        // Ownership is read before the outcome column is emptied.
        const bool ownsFile = ItemOwnsItsFile(item);
        ClearProgressColumns(item);
        DeleteOwnFile(item, ownsFile);
        // What a cut transfer kept for a resume is the item's too; for a
        // failed item it is all there is on disk.
        RemoveKeptBodies(item);
        return true;
    });
}
