#pragma once
// fSeleFileSavePath: where the PDFs of the next harvest or analysis go and
// how they are named: after the file name in the address, the article title,
// or a naming template (nametemplate.h) typed beside the third option. Loaded
// afresh for every showing; the folder it confirms goes to
// AppSettings().SaveFolder, the template to AppSettings().NameTemplate (both
// also stored, with the mode), the rest of its outcome to its caller.
#include <QDialog>
#include <functional>

#include "search/savefolderchoice.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

class SaveFolderDialog : public QDialog {
    Q_OBJECT
public:
    // naming: the naming mode to preselect.
    explicit SaveFolderDialog(FileNamingMode naming = FileNamingMode::Title, QWidget* parent = nullptr);

    // Escape and the window system's close count as "取消".
    void reject() override;

    SaveFolderOutcome Outcome() const { return m_outcome; }

private:
    void Load();
    void OnBrowse();
    void OnOk();
    FileNamingMode ChosenNaming() const;

    SaveFolderOutcome m_outcome;
    QComboBox* m_folderBox;         // Combo1: the folder, typed or chosen from the history
    QRadioButton* m_fileNameOption;  // Option1 "原文件名"
    QRadioButton* m_titleOption;     // Option2 "文章标题名称"
    QRadioButton* m_templateOption;  // Option3 "命名模板："
    QLineEdit* m_templateBox;        // Text1: the template, enabled with its option
};

// Shows the dialog modally over the owner without blocking the caller, with
// the naming mode preselected, and calls afterClose with the outcome once it
// has closed, whichever way it was closed.
void ShowSaveFolderDialog(QWidget* owner, FileNamingMode naming,
                          std::function<void(const SaveFolderOutcome&)> afterClose);
