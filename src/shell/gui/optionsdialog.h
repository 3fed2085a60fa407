#pragma once
#include <QDialog>

class DownloadArchive;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// fOption: the download settings (method, proxy, size limit), the
// save-folder prompt flag and the download archive: the option
// "跳过以前下载过的文章" and "清空下载存档". Its effect is on AppSettings, the
// store and the download window's method controls; the archive is emptied
// at once (after a question), the option taken with "确定".
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // archive: the program's download archive (not owned); without one the
    // archive's part shows no count and cannot be emptied.
    explicit OptionsDialog(DownloadArchive* archive = nullptr, QWidget* parent = nullptr);

private:
    void ShowCurrentSettings();
    void ShowArchiveCount();
    void OnOk();
    void OnClearArchive();

    QRadioButton* m_singleMethodOption;    // Option1
    QCheckBox* m_proxyCheck;               // Check1 "下载使用代理服务器"
    QLineEdit* m_proxyAddressBox;          // Text6
    QLineEdit* m_proxyPortBox;             // Text8
    QRadioButton* m_parallelMethodOption;  // Option2
    QCheckBox* m_promptSaveFolderCheck;    // Check2 "提取网页信息时，提示下载保存路径"
    QLineEdit* m_sizeLimitBox;             // Text1, in megabytes
    QPushButton* m_okButton;               // Command1 "确定"
    QCheckBox* m_skipArchivedCheck;        // Check3 "跳过以前下载过的文章"
    QLabel* m_archiveCountLabel;           // Label5 "下载存档中有N条记录"
    QPushButton* m_clearArchiveButton;     // Command3 "清空下载存档"
    DownloadArchive* m_archive;
};

// Opens the dialog modally over the given window.
void ShowOptionsDialog(QWidget* owner, DownloadArchive* archive = nullptr);

// The archive's part of the dialog.
QString ArchiveCountText(int rows);
inline const QString kConfirmClearArchive =
    QStringLiteral("您确定要清空下载存档吗？清空以后，以前下载过的文章会被再次下载。");
