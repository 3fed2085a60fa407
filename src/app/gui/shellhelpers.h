#pragma once
// Helpers that hand things to the desktop: the folder chooser, opening
// addresses, files and folders with their default handlers. No shell is ever
// run: programs are started with an argument list.
#include <QString>

class QWidget;

// The chosen folder with a trailing separator; on cancel the start path with
// a separator appended.
QString BrowseForFolder(QWidget* owner, const QString& startPath, const QString& prompt, bool includeFiles);

void OpenInBrowser(const QString& address, bool useOpenBrowserWindow);
bool OpenFolderAndSelect(const QString& filePath);
// Shows "文件不存在！" when there is no such file.
void OpenWithDefaultApp(const QString& filePath, QWidget* owner);
