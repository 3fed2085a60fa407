#pragma once
// One row of the download list. Its texts and its state are the whole state of
// the download: there is no second store behind the list.
#include <QString>
#include <QtGlobal>
#include <array>

#include "app/articlemetadata.h"

// The state shown as the row's small icon. The scheduler takes Waiting items in
// list order; Done and Failed are final until something re-queues the item.
enum class ItemState : quint8 { Waiting = 1, Downloading = 2, Done = 3, Failed = 4 };

// Column indexes in display order. Name is the item's own text, the others are
// its sub-items; every part of the download manager uses these numbers.
namespace DownloadColumn {
enum : int {
    Name = 0,        // base name of the file, without extension
    Type = 1,        // extension without the dot; "" = unknown, "xxx" = re-queued web page
    Size = 2,        // expected bytes, "未知" or a failure word
    Downloaded = 3,  // bytes received so far
    Percent = 4,     // "37%", "100%" or an outcome word
    Folder = 5,      // absolute save folder
    Flag = 6,        // "Y" switches on the base-address fix-up of a saved page
    Count = 7
};
}  // namespace DownloadColumn

// Identifies an item for as long as the list lives, whatever its row; 0 is never used.
using DownloadItemId = quint64;

struct DownloadItem {
    DownloadItemId id = 0;
    // One or more candidate addresses joined by "|"; unique within the list.
    QString key;
    // The referring page, sent as Referer by the single-connection transfer.
    QString tag;
    ItemState state = ItemState::Waiting;
    std::array<QString, DownloadColumn::Count> texts;
    // Why the last transfer did not bring the file (or why the item waits),
    // in a few words; "" when there is nothing to tell. Shown as the row's
    // tool tip and read out with its state; the columns keep their usual
    // texts. Each transfer clears it when it starts.
    QString reason;
    // What is known of the article the file belongs to, as the analysis
    // found it; empty for an item that came from elsewhere. Not shown in any
    // column.
    ArticleMetadata metadata;

    const QString& Text(int column) const { return texts[size_t(column)]; }
    QString& Text(int column) { return texts[size_t(column)]; }
    const QString& Name() const { return texts[DownloadColumn::Name]; }
    const QString& Type() const { return texts[DownloadColumn::Type]; }
    const QString& Folder() const { return texts[DownloadColumn::Folder]; }
    // Columns 2, 3 and 4 all empty: never started, or restarted.
    bool NotStarted() const {
        return texts[DownloadColumn::Size].isEmpty() && texts[DownloadColumn::Downloaded].isEmpty() &&
               texts[DownloadColumn::Percent].isEmpty();
    }
    // Empties columns 2, 3 and 4, so that NotStarted() holds again.
    void ClearProgress() {
        texts[DownloadColumn::Size].clear();
        texts[DownloadColumn::Downloaded].clear();
        texts[DownloadColumn::Percent].clear();
    }
};

// Makes the item Failed. A failed item never reads as complete: a percentage
// of 100% (every byte came, and then the body was refused or could not be
// kept) is taken away; a lower one stays to show how far the transfer got.
void MarkFailed(DownloadItem& item);

// The item's file: save folder (a separator added when missing) + name, then
// "." and the type when the type is not empty. An item without a save folder
// has no file: the result is "" rather than a path relative to wherever the
// program happens to run.
QString ItemFilePath(const DownloadItem& item);

// Whether the file at the item's path is the item's own: only a finished
// transfer leaves a file of its own. A failed or too-large transfer leaves
// none, and an item skipped because its file was already there (or because
// the article was downloaded before) found it rather than wrote it; the file
// such an item's path names belongs to someone else (another item of the
// same name, the old file that "无法替换" kept, the user's own copy).
// Operations that delete an item's file delete only its own.
bool ItemOwnsItsFile(const DownloadItem& item);

// The address a transfer uses: the first candidate of the key (the whole key
// when it has no "|").
QString ChooseAddress(const QString& key);

// The key with its candidates rotated so that the next attempt tries another
// address: a|b becomes b|a, a|b|c becomes c|a|b; one candidate, or four and
// more, stay as they are.
QString SwapAddresses(const QString& key);

// Whether a type names a web page ("htm" or "html", letter case ignored).
bool IsWebPageType(const QString& type);

// The status words written into items by the download manager.
namespace ItemText {
inline QString SizeUnknown() {
    return QStringLiteral("未知");
}
inline QString DownloadFailed() {
    return QStringLiteral("下载失败");
}
inline QString DownloadCancelled() {
    return QStringLiteral("下载取消");
}
inline QString WaitingForRetry() {
    return QStringLiteral("等待重新下载");
}
inline QString Complete() {
    return QStringLiteral("100%");
}
inline QString TooLargeSkipped() {
    return QStringLiteral("大文件，跳过");
}
inline QString AlreadyThereSkipped() {
    return QStringLiteral("已存在，跳过");
}
// The article was downloaded before (the download archive names it) and one
// of its files is still there; the item's reason holds that file's path.
inline QString ArchivedSkipped() {
    return QStringLiteral("以前已下载，跳过");
}
inline QString CannotReplace() {
    return QStringLiteral("无法替换");
}
inline QString Missing() {
    return QStringLiteral("不存在");
}
// Put in place of a web-page type when an item is re-queued.
inline QString PlaceholderType() {
    return QStringLiteral("xxx");
}
}  // namespace ItemText
