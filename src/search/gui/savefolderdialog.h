#pragma once
// fSeleFileSavePath: where the PDFs of the next harvest or analysis go and
// how they are named. Loaded afresh for every showing; its outcome is in
// AppSettings().SaveFolder and SaveFolderValues() (savefolderchoice.h).
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class SaveFolderDialog : public QDialog {
    Q_OBJECT
public:
    explicit SaveFolderDialog(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* Combo1;
    QPushButton* Command1;
    QLabel* Label3;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QPushButton* Command2;
    QPushButton* Command3;

    // Escape and the window system's close count as "取消".
    void reject() override;

private:
    void Load();
    void OnBrowse();
    void OnOk();
};

// Shows the dialog modally over the owner without blocking the caller, and
// calls afterClose once it has closed, whichever way it was closed.
void ShowSaveFolderDialog(QWidget* owner, std::function<void()> afterClose);
