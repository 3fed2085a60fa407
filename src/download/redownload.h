#pragma once
// The re-download family of the download list: items that qualify go back to
// Waiting with their file deleted, columns 2 to 4 emptied, a web-page type
// replaced by the placeholder "xxx" and their address candidates rotated, so
// that the next attempt tries the next address. The list-operation menus and
// the scheduler's automatic re-download call these. Beside them, the plain
// re-queue of a double click and the delete-files family, which empties the
// same columns and deletes the same files but leaves the items where they are.
//
// Only an item's own file is deleted (ItemOwnsItsFile): a file the item did
// not write is left alone. The entries of the menus, the delete-files family
// included, also remove what a cut transfer kept of the item for a resume
// (the next attempt starts afresh); the scheduler's automatic re-download
// keeps it, so that the retry resumes.
#include <QSet>
#include <functional>

#include "download/downloadlistmodel.h"

// Which types the family turns into "xxx": the web pages ("htm", "html"), or,
// for the web-page entry, every type it takes ("xml" as well).
enum class PlaceholderRule { WebPages, Everything };

// What becomes of the bytes a cut transfer kept of a re-queued item.
enum class KeptBodies { Remove, Keep };

// Removes what cut transfers kept of the item for a resume, for every
// candidate address of its key.
void RemoveKeptBodies(const DownloadItem& item);

// Re-queues, in list order, every item for which qualifies holds. Returns how
// many were re-queued.
int RedownloadWhere(DownloadListModel& list, const std::function<bool(const DownloadItem&)>& qualifies,
                    PlaceholderRule rule = PlaceholderRule::WebPages, KeptBodies kept = KeptBodies::Remove);

// "重新下载" / "出错项": the Failed items.
int RedownloadFailedItems(DownloadListModel& list, KeptBodies kept = KeptBodies::Remove);

// "重新下载" / "网页类型文件(HTM/HTML/xml)项": Done or Failed items of type
// "htm", "html" or "xml" (letter case ignored); every one becomes "xxx".
int RedownloadWebPageItems(DownloadListModel& list, KeptBodies kept = KeptBodies::Remove);

// "重新下载" / "重新下载出错项和网页类型文件项": Failed items, and Done ones of
// type "htm" or "html".
int RedownloadFailedAndWebPageItems(DownloadListModel& list);

// "重新下载" / "选中项": the given items that are Done or Failed.
int RedownloadSelectedItems(DownloadListModel& list, const QSet<DownloadItemId>& selected);

// "重新下载" / "文件大小小于指定数字的项": Done or Failed items whose size and
// downloaded columns (commas ignored) are equal numbers below limitBytes.
int RedownloadItemsSmallerThan(DownloadListModel& list, double limitBytes);

// A double click on a Failed item: it waits again with columns 2 to 4 emptied;
// type and key stay as they are. False for an item that is not Failed.
bool RequeueFailedItem(DownloadListModel& list, DownloadItemId id);

// The delete-files family: for every qualifying item, in list order, columns
// 2 to 4 are emptied, its own file is deleted and what cut transfers kept of
// it for a resume is removed; its state and other columns stay. Returns how
// many items were taken.
enum class DeleteFilesRule {
    WebPages,  // "删除文件" / "网页类型文件(HTM/HTML/xml)项": Done or Failed, type htm, html or xml
    Failed,    // "删除文件" / "出错项"
};
int DeleteItemFiles(DownloadListModel& list, DeleteFilesRule rule);
