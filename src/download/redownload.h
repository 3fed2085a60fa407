#pragma once
// The re-download family of the download list: items that qualify go back to
// Waiting with their file deleted, columns 2 to 4 emptied, a web-page type
// replaced by the placeholder "xxx" and their address candidates rotated, so
// that the next attempt tries the next address. The list-operation menus and
// the scheduler's automatic re-download call these.
//
// Only a finished item's file is deleted. A failed or too-large transfer leaves
// no file of its own behind, so the file such an item's name points at belongs
// to someone else: another item's download of the same name, or the old file
// that "无法替换" kept.
#include <QSet>
#include <functional>

#include "download/downloadlistmodel.h"

// Which types the family turns into "xxx": the web pages ("htm", "html"), or,
// for the web-page entry, every type it takes ("xml" as well).
enum class PlaceholderRule { WebPages, Everything };

// Re-queues, in list order, every item for which qualifies holds. Returns how
// many were re-queued.
int RedownloadWhere(DownloadListModel& list, const std::function<bool(const DownloadItem&)>& qualifies,
                    PlaceholderRule rule = PlaceholderRule::WebPages);

// "重新下载" / "出错项": the Failed items.
int RedownloadFailedItems(DownloadListModel& list);

// "重新下载" / "网页类型文件(HTM/HTML/xml)项": Done or Failed items of type
// "htm", "html" or "xml" (letter case ignored); every one becomes "xxx".
int RedownloadWebPageItems(DownloadListModel& list);

// "重新下载" / "重新下载出错项和网页类型文件项": Failed items, and Done ones of
// type "htm" or "html".
int RedownloadFailedAndWebPageItems(DownloadListModel& list);

// "重新下载" / "选中项": the given items that are Done or Failed.
int RedownloadSelectedItems(DownloadListModel& list, const QSet<DownloadItemId>& selected);

// "重新下载" / "文件大小小于指定数字的项": Done or Failed items whose size and
// downloaded columns (commas ignored) are equal numbers below limitBytes.
int RedownloadItemsSmallerThan(DownloadListModel& list, double limitBytes);
