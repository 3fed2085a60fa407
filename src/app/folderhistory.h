#pragma once
// SaveList.dat: the folder history shared by the folder dialogs. One folder per
// line, CR LF, in the ANSI code page; at most the first 100 non-empty lines are
// read, and repeats that differ only in letter case are dropped.
#include <QString>
#include <QStringList>
#include <optional>

inline constexpr int kFolderHistoryLimit = 100;

// The history file beside the program.
QString FolderHistoryFile();

// The items a combo box gets from the file; nullopt when there is no file
// (the combo box is then left as it was).
std::optional<QStringList> LoadFolderHistory(const QString& path);

// Writes the items in order; an empty list is written as one empty line.
// Errors are ignored.
void SaveFolderHistory(const QString& path, const QStringList& items);
