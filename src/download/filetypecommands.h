#pragma once
// The file checks of the download window's Tools menu, kept apart from the
// window so that they run on any list of items: the window hands in its list
// through ItemFileList and says whether downloading is going on.
#include <QString>

#include "download/filetypedetect.h"

// What the file checks need from the download list, row by row in list order.
class ItemFileList {
public:
    virtual ~ItemFileList() = default;
    virtual int ItemCount() const = 0;
    virtual ItemFileFields Fields(int row) const = 0;
    virtual void SetNameAndType(int row, const QString& name, const QString& type) = 0;
    // Column 4 "百分比".
    virtual void SetStatusText(int row, const QString& text) = 0;
};

// The message that refuses the check while downloading is going on.
extern const QString kStopDownloadingFirst;  // "停止下载以后，才能执行此操作！"

// menu检查并纠正磁盘文件类型: refused while downloading is active; otherwise
// corrects every item's file type and reports "纠正文件类型：n个.". Returns the
// number corrected (-1 when refused).
int CheckAndCorrectFileTypes(ItemFileList& list, bool downloadingActive);

// menu打开文件判断类型: asks for any file and shows its detected type.
void ShowTypeOfChosenFile();

// menu检查文件是否存在: marks "不存在" on every item whose file is missing.
// Returns the number marked.
int MarkMissingFiles(ItemFileList& list);
