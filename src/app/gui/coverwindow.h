#pragma once
#include <QWidget>

class AsyncHttpRequest;
class QLabel;
class QPushButton;
class QTimer;
class UpdateCheck;

// fCover: the start-up window that owns the program's lifetime. Its first
// button opens the search window; its second, or closing it, ends the program.
class CoverWindow : public QWidget {
    Q_OBJECT
public:
    explicit CoverWindow(QWidget* parent = nullptr);

    // The start-up sequence of the window's load: caption, version, shown and
    // painted, the host described, the 100 ms tick armed, the size limit read.
    // The tick starts the update check and enables Command1.
    void Start();

    QLabel* Image1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label1;
    QLabel* Label4;
    QPushButton* Command1;
    QPushButton* Command3;
    QTimer* Timer1;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnStartupTick();
    void ShowNewerVersion(const QString& versionText);
    void OnCommand1();
    void EndProgram();

    AsyncHttpRequest* uXMLHTTP2;
    UpdateCheck* m_updateCheck;
};

