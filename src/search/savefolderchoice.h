#pragma once
// The save-folder dialog's rules that need no window. The folder it confirms
// goes to AppSettings().SaveFolder and the settings; the rest of its outcome
// goes back to the window that asked.
#include <QString>
#include <optional>

#include "app/nametemplate.h"

class SettingsStore;

struct SaveFolderOutcome {
    // SaveFolderCancelled: the showing ended with "取消".
    bool cancelled = false;
    // How the files are named: after the article title ("文章标题名称"),
    // the file name in the PDF address ("原文件名", UseUrlFileName) or the
    // naming template ("命名模板："). Set by every "确定" press, also one
    // whose folder was refused; otherwise as the caller passed it in.
    FileNamingMode naming = FileNamingMode::Title;
};

// The naming mode a run starts with: the template when it was chosen last
// (the setting says "命名模板"), else the title.
FileNamingMode StoredNamingMode(const SettingsStore& store);
// What "确定" stores of the mode: "命名模板" for the template, else
// "文章标题名称".
QString NamingModeSettingText(FileNamingMode mode);

struct PreparedSaveFolder {
    QString createdPath;  // as the folder helper created it (no trailing separator)
    QString saveFolder;   // the same with a trailing separator: the new SaveFolder
};

// The folder typed or chosen in the dialog, created on disk. nullopt when it
// cannot be used: empty, relative (it would land wherever the program happens
// to run), not creatable, or with a level that is nothing but characters a
// folder name cannot hold.
std::optional<PreparedSaveFolder> PrepareSaveFolder(const QString& typed);
