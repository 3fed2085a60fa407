/*
 * Runs the file checks over an ItemFileList, one row at a time by index. Each pass takes a copy of
 * a row's fields, hands it to the detection code, which looks at the disk, and writes back only
 * the rows whose outcome calls for it.
 */
#include "download/filetypecommands.h"

#include "app/filehelpers.h"
#include "download/downloaditem.h"
#include "platform/prompt.h"

const QString kStopDownloadingFirst = QStringLiteral("停止下载以后，才能执行此操作！");

int CheckAndCorrectFileTypes(ItemFileList& list, bool downloadingActive) {
    if (downloadingActive) {
        ShowInformation(kStopDownloadingFirst);
        return -1;
    }
    const int count = list.ItemCount();
    if (count <= 0) return 0;
    int corrected = 0;
    for (int row = 0; row < count; ++row) {
        ItemFileFields fields = list.Fields(row);
        if (!CorrectFileType(fields)) continue;
        // CorrectFileType has renamed the file and updated only this copy; without the write-back
        // the row would still name the old path.
        list.SetNameAndType(row, fields.name, fields.type);
        ++corrected;
    }
    ShowInformation(QStringLiteral("纠正文件类型：") + QString::number(corrected) + QStringLiteral("个."));
    return corrected;
}

void ShowTypeOfChosenFile() {
    const QString path = Prompt().OpenFileName(QStringLiteral("*.*|*.*"));
    if (path.isEmpty()) return;
    const QString type = TypeOfFile(path);
    // An empty type also covers a file that could not be read.
    ShowInformation(type.isEmpty() ? QStringLiteral("目前还无法判断。")
                                   : QStringLiteral("文件类型为：") + type);
}

int MarkMissingFiles(ItemFileList& list) {
    int marked = 0;
    const int count = list.ItemCount();
    for (int row = 0; row < count; ++row) {
        if (FileExists(ItemFileFieldsPath(list.Fields(row)))) continue;
        list.SetStatusText(row, ItemText::Missing());
        ++marked;
    }
    return marked;
}
