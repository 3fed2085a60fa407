#pragma once
// The save-folder dialog's rules that need no window. The folder it confirms
// goes to AppSettings().SaveFolder and the settings; the rest of its outcome
// goes back to the window that asked.
#include <QString>
#include <optional>

struct SaveFolderOutcome {
    // SaveFolderCancelled: the showing ended with "取消".
    bool cancelled = false;
    // UseUrlFileName: name the files after the file name in the PDF address
    // ("原文件名") instead of the article title. Set by every "确定" press,
    // also one whose folder was refused; otherwise as the caller passed it in.
    bool useUrlFileName = false;
};

struct PreparedSaveFolder {
    QString createdPath;  // as the folder helper created it (no trailing separator)
    QString saveFolder;   // the same with a trailing separator: the new SaveFolder
};

// The folder typed or chosen in the dialog, created on disk. nullopt when it
// cannot be used: empty, relative (it would land wherever the program happens
// to run), not creatable, or with a level that is nothing but characters a
// folder name cannot hold.
std::optional<PreparedSaveFolder> PrepareSaveFolder(const QString& typed);
