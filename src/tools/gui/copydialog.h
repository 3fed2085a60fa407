#pragma once
// Form_Copy_Move: copies the files it is given into one destination folder,
// with the five rules for a file of the same name, progress, the name of the
// file in progress and a stop button. The folder comes from the shared folder
// history, the folder chooser or typing, and is created when missing. The
// caller gives the files (SetSourceFiles) and its caption, then shows it
// modally. The folder and option are written at every press of Command1.
#include <QDialog>
#include <QPointer>
#include <QStringList>

class CopyRun;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

class CopyDialog : public QDialog {
    Q_OBJECT
public:
    explicit CopyDialog(QWidget* parent = nullptr);

    // 文件全路径集合: the full paths of the files to copy, in order.
    void SetSourceFiles(const QStringList& paths) { m_files = paths; }
    QStringList SourceFiles() const { return m_files; }

Q_SIGNALS:
    // A run has ended (after its message was shown).
    void RunFinished();

protected:
    // Closing the dialog drops a run in progress without its message.
    void done(int result) override;

private:
    void Load();
    void OnBrowse();
    void Execute();
    void OnRunFinished();
    int OptionIndex() const;

    QLabel* Label1;
    QComboBox* Combo1;
    QPushButton* Command3;
    QGroupBox* Frame1;
    QList<QRadioButton*> Option1;  // Option1(1) to Option1(5)
    QLabel* Label4;
    QLabel* Label3;
    QLabel* Label2;
    QProgressBar* ProgressBar1;
    QPushButton* Command1;
    QPushButton* Command2;

    QStringList m_files;
    QString m_folder;  // 目的文件夹
    QPointer<CopyRun> m_run;
};
