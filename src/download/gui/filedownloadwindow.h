#pragma once
// fFileDownload: the download manager's window. A tool bar of download options,
// the download list ListView3, a four-panel status bar, the place of the
// login panel, and the menus. The window holds the controls and the
// window-wide fields; the list itself is the core DownloadListModel, and the
// scheduler and transfers attach through SchedulerHooks.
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
    // The clock of lastFinishTime; the program's clock when none is given.
    explicit FileDownloadWindow(Clock* clock = nullptr, QWidget* parent = nullptr);
    ~FileDownloadWindow() override;

    // --- the list ------------------------------------------------------------
    DownloadListModel* List() const { return m_list; }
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

    // --- window-wide fields shared by the scheduler and the transfers ---------
    // A transfer is in progress: the list must not be reordered or shortened,
    // and method 1 starts no second transfer.
    bool transferBusy = false;
    // When the last transfer ended (or the window loaded), in milliseconds of
    // WindowClock(): the scheduler's interval counts from here.
    qint64 lastFinishTime = 0;
    // The item each transfer slot works on (0 = none). Slots 1 to 6 belong to
    // method 2; slot 0 never transfers. Items are held by id, not by row, so a
    // slot finds its item whatever the list's length.
    std::array<DownloadItemId, 12> slotItem{};

    Clock& WindowClock() const { return *m_clock; }

    // The options as the tool bar and menus show them now.
    DownloadOptions Options() const;

    // What the scheduler plugs in. Unset hooks leave the window on its own:
    // Timer1 then only refreshes the summary, and Stop only resets the window's
    // controls and fields.
    struct SchedulerHooks {
        // The whole housekeeping tick of Timer1 (it calls RefreshStatusSummary itself).
        std::function<void()> housekeepingTick;
        // The transfer side of "停止下载": cancel every transfer and turn every
        // Downloading item Failed.
        std::function<void()> stop;
        // Whether a transfer control is still working (counts as busy on close).
        std::function<bool()> transfersRunning;
        // The scheduler tick of Timer_Down.
        std::function<void()> schedulerTick;
    };
    void AttachScheduler(SchedulerHooks hooks);

    // --- operations ----------------------------------------------------------
    // Status panel 4 := the summary of the list.
    void RefreshStatusSummary();
    // Label1 := the number of items followed by "条".
    void RefreshCountLabel();
    // Start: Timer_Down on, nothing else.
    void StartDownloads();
    // Stop: Check4 and Check3 cleared, Timer_Down off, transferBusy cleared, the
    // scheduler's stop hook run.
    void StopDownloads();
    // "切换": method 2 becomes 1 (Combo1 shows "1", disabled) and 1 becomes 2
    // (Combo1 "1", enabled). In memory only; the store gets it when the window closes.
    void SwitchMethod();
    // Busy for the close question: a transfer running, the list not finished,
    // or the scheduler on.
    bool IsBusy() const;
    // Shows the window (restoring it from the task bar when asked) with its
    // list and count label current.
    void ShowWindow(bool restoreFromMinimised);

    // Plays cue 101, 102 or 103 without waiting. The callers test Check6.
    void PlayCueSound(Cue cue);
    void SetCuePlayer(std::unique_ptr<CuePlayer> player);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBar();
    void BuildList();
    void BuildStatusBar();
    void BuildMenus();
    void Load();
    void AttachListIcons();
    void SelectSameNameOption(const QString& stored);
    QString SelectedSameNameCaption() const;
    void LayOut();
    void OnHousekeepingTick();
    void OnPanelClicked(int number);
    void ShowSearchWindow();

    QWidget* m_body = nullptr;
    DownloadListModel* m_list = nullptr;
    Clock* m_clock = nullptr;
    SchedulerHooks m_hooks;
    std::unique_ptr<CuePlayer> m_cuePlayer;
    bool m_closing = false;
};

// The download window: the loaded one, or a new one (loaded, not shown).
FileDownloadWindow* LoadDownloadWindow();

// The picture of an item state (the 16 x 16 image list IL_LV3).
class QIcon;
QIcon StateIcon(ItemState state);
