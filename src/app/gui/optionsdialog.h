#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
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

    QLabel* Label1;
    QRadioButton* Option1;
    QCheckBox* Check1;
    QLabel* Label14;
    QLineEdit* Text6;
    QLabel* Label6;
    QLabel* Label15;
    QLineEdit* Text8;
    QLabel* Label10;
    QRadioButton* Option2;
    QCheckBox* Check2;
    QLabel* Label2;
    QLineEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command2;

private:
    void ShowCurrentSettings();
    void OnOk();
};

// Opens the dialog modally over the given window.
void ShowOptionsDialog(QWidget* owner);
