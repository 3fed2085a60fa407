#pragma once
// The outcome of the save-folder dialog, shared by the harvester and the
// analysis. SaveFolder itself lives in AppSettings(); these two are kept for
// the rest of the run only (every run starts naming after the article title).
#include <QString>
#include <optional>

struct SaveFolderValuesRecord {
    // The file name in the PDF address ("原文件名") instead of the article title.
    bool UseUrlFileName = false;
    // The last showing of the dialog ended with "取消".
    bool SaveFolderCancelled = false;
};

SaveFolderValuesRecord& SaveFolderValues();

struct PreparedSaveFolder {
    QString createdPath;  // as the folder helper created it (no trailing separator)
    QString saveFolder;   // the same with a trailing separator: the new SaveFolder
};

// The folder typed or chosen in the dialog, created on disk. nullopt when it
// cannot be used: empty, relative (it would land wherever the program happens
// to run), not creatable, or with a level that is nothing but characters a
// folder name cannot hold.
std::optional<PreparedSaveFolder> PrepareSaveFolder(const QString& typed);
