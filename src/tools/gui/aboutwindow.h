#pragma once
// frmAbout: the application title and version, an information box with the
// host description that the user can copy, the maker's links and a button that
// starts the system-information program. Shown modally; every opening starts
// with the loading text and puts "OP:" and the host description in its place
// 100 ms later (Timer1).
#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QLabel* AddLinkLabel(const QString& text, const QString& address, const char* name);
    void UnderlineLink(QLabel* link);
    void FillInformation();
    void CopyInformation();
    void StartSysInfo();

    QLabel* lsoftname;
    QLabel* lblVersion;
    QPlainTextEdit* Text1;
    QPushButton* Command1;
    QPushButton* cmdSysInfo;
    QPushButton* cmdOK;
    QTimer* Timer1;
    QFrame* Line2;
    QList<QLabel*> m_links;
};

// Opens the About window modally over the given window.
void ShowAboutWindow(QWidget* owner);
