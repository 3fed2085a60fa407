#pragma once
// fSeleFileSavePath: where the PDFs of the next harvest or analysis go and
// how they are named. Loaded afresh for every showing; the folder it confirms
// goes to AppSettings().SaveFolder, the rest of its outcome to its caller.
#include <QDialog>
#include <functional>

#include "search/savefolderchoice.h"

class QComboBox;
class QRadioButton;

class SaveFolderDialog : public QDialog {
    Q_OBJECT
public:
    // useUrlFileName: the naming mode to preselect.
    explicit SaveFolderDialog(bool useUrlFileName = false, QWidget* parent = nullptr);


    // Escape and the window system's close count as "取消".
    void reject() override;

    SaveFolderOutcome Outcome() const { return m_outcome; }

private:
    void Load();
    void OnBrowse();
    void OnOk();

    SaveFolderOutcome m_outcome;
    QComboBox* m_folderBox;         // Combo1: the folder, typed or chosen from the history
    QRadioButton* m_fileNameOption;  // Option1 "原文件名"
    QRadioButton* m_titleOption;     // Option2 "文章标题名称"
};

// Shows the dialog modally over the owner without blocking the caller, with
// the naming mode useUrlFileName preselected, and calls afterClose with the
// outcome once it has closed, whichever way it was closed.
void ShowSaveFolderDialog(QWidget* owner, bool useUrlFileName,
                          std::function<void(const SaveFolderOutcome&)> afterClose);
