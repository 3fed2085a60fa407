#pragma once
// fFileDownload: the download manager's window. A tool bar of download options,
// the download list ListView3, a four-panel status bar, the place of the
// login panel, and the menus. The window holds the controls only: the list,
// the transfers and everything they share live in its DownloadSession, which
// reports what the window shows through the window's view of it. The window
// forwards its timers Timer_Down and Timer1 to the session.
//
// Creating the window runs Load without showing it, so the analysis can fill
// the list first and show the window at the end of its run.
#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

#include "download/cuesounds.h"
#include "download/downloadlistmodel.h"
#include "download/downloadoptions.h"
#include "download/downloadsession.h"

class Clock;
class IndicatorLamp;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeView;
class StatusPanelBar;

class FileDownloadWindow : public QMainWindow {
    Q_OBJECT
public:
    // The session's clock; the program's clock when none is given.
    explicit FileDownloadWindow(Clock* clock = nullptr, QWidget* parent = nullptr);
    ~FileDownloadWindow() override;

    // --- the session and its list ------------------------------------------------
    DownloadSession& Session() const { return *m_session; }
    DownloadListModel* List() const { return &m_session->List(); }
    QTreeView* ListView3;

    // --- tool bar (Picture3, covered by its stretched picture Image1) -----------
    QWidget* Picture3;
    QLabel* Image1;
    QLabel* Label7;          // "下载方式：2"
    QPushButton* Command26;  // "切换"
    QLabel* Label4;          // "下载列表："
    QLabel* Label1;          // "12条"
    QLabel* Label8;          // "同名文件："
    QWidget* Picture1;
    QRadioButton* Option1;   // "跳过"
    QRadioButton* Option2;   // "覆盖"
    QRadioButton* Option3;   // "重命名"
    QLabel* Label5;          // "两个文件下载间隔：        秒", Combo2 in its blank
    QComboBox* Combo2;       // "0".."600"
    QLabel* Label2;          // "线程数："
    QComboBox* Combo1;       // "1".."6"
    QPushButton* Command4;   // "开始下载"
    QPushButton* Command31;  // "停止下载"
    QPushButton* Command1;   // "网页登录" (the login panel attaches to it)
    IndicatorLamp* Shape1;   // red, visible while the scheduler runs
    QCheckBox* Check3;       // "自动重新下载："
    QComboBox* Combo4;       // what automatic re-download re-queues
    QCheckBox* Check4;       // "当有待下载项时，自动启动下载"
    QCheckBox* Check5;       // "有5个以上下载出错或者网页文件，就停止下载"
    QCheckBox* Check6;       // "声音提示"

    // --- status bar: 1 slogan, 2 activity, 3 connection, 4 summary ------------
    StatusPanelBar* StatusBar1;

    // The login panel's place: hidden, laid over the list. The login panel
    // builds its browser Web1 (and its timer Timer2) inside it.
    QWidget* PicWebBK;

    // --- timers --------------------------------------------------------------
    QTimer* Timer_Down;  // scheduler tick, 1000 ms, off until downloading starts
    QTimer* Timer1;      // housekeeping tick, 1000 ms, on from the end of Load

    // --- menus ---------------------------------------------------------------
    QMenu* menu下载;  // "列表操作(&D)"; also the list's pop-up menu
    QAction* menu下载全部;
    QAction* menu停止下载;
    QAction* menu退出本下载窗口;
    QMenu* menu窗口;  // "窗口(&W)"
    QAction* menu资料检索分析窗口;
    QMenu* menu工具;  // "工具(&T)"
    QAction* 设置;
    QAction* menu自动定位到下载项;
    QMenu* menu帮助;  // "帮助(&H)"
    QAction* menu作者网站Korvane软件;
    QAction* menu最新版本;
    QAction* menu软件定制;

    // The options as the tool bar, the menus and the settings give them now.
    DownloadOptions Options() const;

    // --- operations ----------------------------------------------------------
    // Status panel 4 := the summary of the list.
    void RefreshStatusSummary();
    // Label1 := the number of items followed by "条".
    void RefreshCountLabel();
    // "开始下载" and "停止下载": the session's start and stop.
    void StartDownloads();
    void StopDownloads();
    // "切换": method 2 becomes 1 and 1 becomes 2, in memory only; the store
    // gets it when the window closes.
    void SwitchMethod();
    // Shows a download method: "下载方式：n" in Label7, "1" in Combo1, which is
    // enabled in method 2 only. The window shows every change of the method
    // made in this run, by "切换" or by the settings dialog.
    void ShowMethod(int method);

    // Plays cue 101, 102 or 103 without waiting. The callers test Check6.
    void PlayCueSound(Cue cue);
    void SetCuePlayer(std::unique_ptr<CuePlayer> player);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class SessionView;

    void BuildToolBar();
    void BuildList();
    void BuildStatusBar();
    void BuildMenus();
    void Load();
    void AttachListIcons();
    void SelectSameNameOption(const QString& stored);
    QString SelectedSameNameCaption() const;
    void LayOut();
    void OnPanelClicked(int number);
    void ShowSearchWindow();

    QWidget* m_body = nullptr;
    std::unique_ptr<SessionView> m_view;
    DownloadSession* m_session = nullptr;
    std::unique_ptr<CuePlayer> m_cuePlayer;
    bool m_closing = false;
};

// The download window: the loaded one, or a new one (loaded, not shown).
FileDownloadWindow* LoadDownloadWindow();

// The picture of an item state (the 16 x 16 image list IL_LV3).
class QIcon;
QIcon StateIcon(ItemState state);
