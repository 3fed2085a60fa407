#pragma once
// The file checks in the download window's "工具(&T)" menu: 检查文件是否存在,
// 检查并纠正磁盘文件类型 and 打开文件判断类型, after a separator, working on the
// download session's list.
class DownloadSession;
class QMenu;

// Appends the three entries to menu. Each entry's object name is its required name.
void AddFileCheckEntries(DownloadSession& session, QMenu* menu);
