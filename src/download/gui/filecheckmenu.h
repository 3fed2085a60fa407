#pragma once
// The file checks in the download window's "工具(&T)" menu: 检查文件是否存在,
// 检查并纠正磁盘文件类型 and 打开文件判断类型, after a separator.
class FileDownloadWindow;
class QAction;

struct FileCheckMenuEntries {
    QAction* menu检查文件是否存在 = nullptr;
    QAction* menu检查并纠正磁盘文件类型 = nullptr;
    QAction* menu打开文件判断类型 = nullptr;
};

// Appends the three entries to the window's Tools menu and wires them to the
// window's list. Each entry's object name is its required name.
FileCheckMenuEntries AddFileCheckEntries(FileDownloadWindow* window);
