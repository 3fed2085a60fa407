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
    // The tick starts the update check and enables "资料检索下载".
    void Start();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnStartupTick();
    void ShowNewerVersion(const QString& versionText);
    void OpenSearchWindow();
    void EndProgram();

    QLabel* m_versionLabel;       // Label2 "版本:"
    QLabel* m_newerVersionLabel;  // Label3, shown when a newer version exists
    QLabel* m_loadingLabel;       // Label1 "正在加载组件，请稍候..."
    QPushButton* m_searchButton;  // Command1 "资料检索下载"
    QTimer* m_startupTick;        // Timer1, 100 ms, once
    AsyncHttpRequest* m_updateRequest;
    UpdateCheck* m_updateCheck;
};

