#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// fOption: the download settings (method, proxy, size limit) and the
// save-folder prompt flag. Its effect is on AppSettings, the store and the
// download window's method controls.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget* parent = nullptr);

private:
    void ShowCurrentSettings();
    void OnOk();

    QRadioButton* m_singleMethodOption;    // Option1
    QCheckBox* m_proxyCheck;               // Check1 "下载使用代理服务器"
    QLineEdit* m_proxyAddressBox;          // Text6
    QLineEdit* m_proxyPortBox;             // Text8
    QRadioButton* m_parallelMethodOption;  // Option2
    QCheckBox* m_promptSaveFolderCheck;    // Check2 "提取网页信息时，提示下载保存路径"
    QLineEdit* m_sizeLimitBox;             // Text1, in megabytes
    QPushButton* m_okButton;               // Command1 "确定"
};

// Opens the dialog modally over the given window.
void ShowOptionsDialog(QWidget* owner);
