#pragma once
// What the user does to the download list by hand, apart from starting and
// stopping: sorting by a column, removing, emptying, cancelling, shuffling,
// exporting names and citations, opening an item's file or folder, and
// replacing text in every address. The re-download and delete-files families are in
// redownload.h. Each operation asks and answers through the prompt layer and
// acts on the session's list; the window only hands in what it shows (the
// selection, the clicked column, the sort direction it keeps).
//
// Operations that reorder or shorten the list refuse while downloading goes
// on, each with its own message (the guards below). Reordering goes through
// the list's Reorder, so ids, selections and running transfers follow their
// items; removing goes through RemoveIf and Clear, so the count label, which
// follows the list's length, is current once an operation returns.
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <vector>

#include "app/citationexport.h"
#include "download/downloadlistmodel.h"

class DownloadSession;

inline const QString kStopBeforeSorting = QStringLiteral("停止下载后方可排序！");
inline const QString kStopBeforeSetting = QStringLiteral("停止下载后方可设置！");
inline const QString kConfirmClearList = QStringLiteral("您确定要清空列表的所有信息吗？");
inline const QString kShuffleDone = QStringLiteral("随机排序完成！");
inline const QString kAskNumber = QStringLiteral("请输入数字：");
inline const QString kFileMissing = QStringLiteral("文件不存在！");
inline const QString kThisFileMissing = QStringLiteral("该文件不存在！");
inline const QString kFolderMissing = QStringLiteral("文件夹不存在！");
inline const QString kOpenFailed = QStringLiteral("打开失败！");
inline const QString kTooLargeForEditor = QStringLiteral("该文件太大，超过了2M，不便于用记事本打开！");
inline const QString kEnterText = QStringLiteral("请输入字符串！");
inline const QString kAddressesReplaced = QStringLiteral("全部网址替换完成！");

// --- guards ----------------------------------------------------------------------

enum class ListGuard {
    // Downloading goes on at all (scheduler, busy flag, a transfer of either
    // method): "停止下载以后，才能执行此操作！", information icon. Removing,
    // emptying and shuffling.
    DownloadActivity,
    // The scheduler runs or a transfer is at work: "停止下载后方可排序！",
    // information icon. Sorting, and the entries a right click enables.
    SchedulerOrTransfer,
    // The busy flag: "停止下载后方可设置！", error icon. Cancelling.
    Transfer,
};
bool GuardHolds(const DownloadSession& session, ListGuard guard);
// Shows the guard's refusal when it holds; true when the operation must stop.
bool RefusedByGuard(const DownloadSession& session, ListGuard guard);

// --- sorting by a column -------------------------------------------------------------

// The direction of the next column click: every click flips it, whatever the
// column. A list that was never sorted counts as ascending, so that the first
// click sorts descending.
Qt::SortOrder NextSortOrder(Qt::SortOrder previous);

// The text an item is sorted by in a column. In the size and downloaded
// columns a number (thousands separators allowed) becomes its 12-digit
// zero-padded form, so that text order is numeric order; in the percent
// column the "%" signs go first and a number is padded the same way. Other
// texts ("未知", "下载失败", "已存在，跳过") sort as they are. The cells
// themselves never change.
QString SortKeyText(int column, const QString& text);

// The rows in sorted order (stable: equal texts keep their order). Texts are
// compared character by character in Unicode order without regard to letter
// case, the same on every system and fast enough for long lists.
std::vector<int> SortedRowOrder(const DownloadListModel& list, int column, Qt::SortOrder order);
void SortByColumn(DownloadListModel& list, int column, Qt::SortOrder order);

// A column click: refused under the scheduler-or-transfer guard (direction
// unchanged); otherwise direction is flipped and the list sorted once by the
// column. Items added later are appended at the end.
bool SortOnColumnClick(DownloadSession& session, int column, Qt::SortOrder& direction);

// --- removing and cancelling -----------------------------------------------------------

enum class RemoveRule {
    Selected,  // "清除" / "选中项"
    Failed,    // "清除" / "全部出错项"
    Done,      // "清除" / "完成项"
};
// Refused (-1) under the download-activity guard; else removes the items the
// rule names (with what cut transfers kept of them for a resume) and returns
// how many.
int RemoveItems(DownloadSession& session, RemoveRule rule, const QSet<DownloadItemId>& selected = {});

// "清空": refused under the download-activity guard; otherwise asks (Yes and
// No, no icon) and on Yes removes every item, with what cut transfers kept of
// them for a resume. Returns whether it emptied the list.
bool ClearWholeList(DownloadSession& session);

// "取消下载选中项": refused (-1) under the transfer guard; every selected
// Waiting item becomes Failed with its texts unchanged. Returns how many.
int CancelSelectedItems(DownloadSession& session, const QSet<DownloadItemId>& selected);

// "重新下载" / "文件大小小于指定数字的项": asks "请输入数字："; an answer that
// is not a number (cancel included) changes nothing and gives -1; otherwise
// the number of items re-queued. The answer is read as the size columns are:
// blanks around it and thousands separators are allowed.
int RedownloadItemsSmallerThanAsked(DownloadListModel& list);

// --- shuffling ------------------------------------------------------------------------------

// At most this many items are moved by one shuffle.
inline constexpr int kMaxShuffleMoves = 10000;

// The new order of a shuffle: up to kMaxShuffleMoves items, each picked
// uniformly among those not yet picked, go to the end in the order picked;
// the items never picked keep their relative order at the front. With
// kMaxShuffleMoves items or fewer every order is equally likely.
std::vector<int> ShuffledRowOrder(int count, QRandomGenerator& random, int maxMoves = kMaxShuffleMoves);
void ShuffleItems(DownloadListModel& list, QRandomGenerator& random);

// "随机排序列表(打乱)": refused under the download-activity guard; otherwise
// shuffles and shows "随机排序完成！". Returns whether it shuffled.
bool ShuffleList(DownloadSession& session, QRandomGenerator& random);

// --- exporting names ------------------------------------------------------------------------

enum class NameExport {
    All,         // "导出名称" / "全部"
    Unfinished,  // "导出名称" / "未完成项": every item that is not Done
};
// Each exported item's name followed by CR LF, in list order.
QString NameExportText(const DownloadListModel& list, NameExport which);
// Nothing for an empty list; otherwise the save-file dialog ("*.txt"; the
// dialog asks before replacing a file) and the text written whole in the
// ANSI code page ("?" for a character it lacks). A failure shows the system's
// description with the error icon and leaves any old file as it was.
// Returns whether the file was written.
bool ExportNames(const DownloadListModel& list, NameExport which);

// --- exporting citations ---------------------------------------------------------------------

// The file a citation of the item names: for a Done item that downloaded it
// or found it already there, its file; for one skipped as downloaded before,
// the archived file its reason names; "" for other items and for a file that
// is no longer there.
QString CitationFileOf(const DownloadItem& item);
// The item as a citation: its metadata, the title falling back to the item's
// name; the article's address (the page the item came from, else its own
// first address); the file as above.
CitationRecord CitationRecordOf(const DownloadItem& item);
// The selected items, in list order, or every item when none is selected.
std::vector<CitationRecord> DownloadCitationRecords(const DownloadListModel& list,
                                                    const QSet<DownloadItemId>& selected);
// "导出引文" / "RIS 格式...", "BibTeX 格式...", "CSL JSON 格式...":
// ExportCitations of those records. Returns whether the file was written.
bool ExportDownloadCitations(const DownloadListModel& list, const QSet<DownloadItemId>& selected,
                             CitationFormat format);

// --- clicking and opening ----------------------------------------------------------------------

// Status panel 2 after a click on an item: its file's path when the file
// exists, else "".
QString ItemClickPanelText(const DownloadItem& item);

// What the open operations ask of the desktop. Each returns false when the
// desktop could not do it.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // The file with its default application.
    virtual bool OpenFile(const QString& path) = 0;
    // The file's folder in the file manager with the file selected.
    virtual bool OpenFolderAndSelect(const QString& path) = 0;
    virtual bool OpenFolder(const QString& folder) = 0;
    virtual bool OpenInTextEditor(const QString& path) = 0;
};

// A file up to this size opens in the plain-text editor (2048 x 1024 bytes).
inline constexpr qint64 kTextEditorLimitBytes = 2048 * 1024;

// A double click: a Done item's file opens ("文件不存在！" when it is gone); a
// Failed item waits again (RequeueFailedItem); other items: nothing.
void OpenOrRequeue(DownloadListModel& list, DownloadItemId id, DesktopOpener& desktop);
// "打开下载文件": the item's file, or "该文件不存在！".
void OpenItemFile(const DownloadListModel& list, DownloadItemId id, DesktopOpener& desktop);
// "打开所在文件夹": "文件夹不存在！" without the save folder; the folder with the
// file selected when the file exists, else the folder itself; "打开失败！"
// when the desktop could do neither.
void OpenItemFolder(const DownloadListModel& list, DownloadItemId id, DesktopOpener& desktop);
// "用记事本打开文件": "该文件不存在！", or a file above the limit refused with
// "该文件太大，超过了2M，不便于用记事本打开！"; "打开失败！" when no editor
// could be started.
void OpenItemInTextEditor(const DownloadListModel& list, DownloadItemId id, DesktopOpener& desktop);

// --- replacing text in every address ------------------------------------------------------------

struct AddressReplaceOutcome {
    int changed = 0;  // items whose key or tag changed
    // Items left as they were because their new key would have been the key
    // another item holds: keys stay unique, and the item keeps its old key
    // and tag rather than half of the change.
    int keptForDuplicate = 0;
};
// "替换" checks the text first: a text that is empty once trimmed shows
// "请输入字符串！" and gives false.
bool AcceptReplaceText(const QString& find);
// Replaces every occurrence of find (as typed, letter case ignored) by
// replacement in every item's key and tag, in list order.
AddressReplaceOutcome ReplaceInAddresses(DownloadListModel& list, const QString& find,
                                         const QString& replacement);
// "全部网址替换完成！", with a second line naming the items left unchanged.
QString AddressReplaceDoneText(const AddressReplaceOutcome& outcome);
