#pragma once
// fFileDownload: the download manager's window, a view of the program's
// download session. A tool bar of download options, the download list
// ListView3, a four-panel status bar, the place of the login panel, and the
// menus. The window owns its controls only: it sets the session's options as
// a control changes, forwards the user's commands, and shows what the session
// reports through its signals. The list, the transfers, the scheduler and its
// timers live in the session, which outlives the window.
//
// Loading the window (its construction) opens the session; closing it closes
// the session, which stops the downloads and empties the list. Creating the
// window does not show it: the analysis shows it at the end of its run.
#include <QMainWindow>
#include <memory>

#include "download/cuesounds.h"
#include "download/downloaditem.h"
#include "download/downloadoptions.h"

class DownloadListViewFace;
class DownloadSession;
class IndicatorLamp;
class ListOperationsMenu;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeView;
class StatusPanelBar;

class FileDownloadWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window views session, which must outlive it.
    explicit FileDownloadWindow(DownloadSession& session, QWidget* parent = nullptr);
    ~FileDownloadWindow() override;

    // Plays cue 101, 102 or 103 without waiting (the session has tested
    // "声音提示"); tests put a recording player in.
    void SetCuePlayer(std::unique_ptr<CuePlayer> player);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildToolBar();
    void BuildList();
    void BuildStatusBar();
    void BuildMenus();
    void WireListEvents(ListOperationsMenu* operations);
    void Load();
    void ConnectSession();
    void ConnectOptionControls();
    void LayOut();

    // The options as the controls and the settings give them, into the session.
    void ApplyControlsToSession();
    // The controls as the session's options stand (after "停止下载" say).
    void ShowOptions(const DownloadOptions& options);
    // "下载方式：n", and the connection list, which only the parallel method reads.
    void ShowMethod(DownloadMethod method);
    // "切换": the parallel method becomes the single one and back, in memory.
    void SwitchMethod();
    SameNameAction SelectedSameNamePolicy() const;
    // The selected same-name option, in the settings record and the store.
    void StoreSameNamePolicy();
    // The settings the options dialog changes (method, proxy, size limit) into the session.
    void TakeDownloadSettings();
    // Status panel 3 holds its own text (a connection state, or the login
    // page's title) followed by the speed of the list.
    void ShowInConnectionPanel(const QString& own);
    void ShowTransferRate(const QString& rate);
    void ScrollIntoView(DownloadItemId item);
    void PlayCue(Cue cue);
    void RefreshCountLabel();
    void OnPanelClicked(int number);
    void UpdateStopEntry();

    DownloadSession& m_session;
    // What the parts built into the window see of it.
    std::unique_ptr<DownloadListViewFace> m_face;
    std::unique_ptr<CuePlayer> m_cuePlayer;
    bool m_closing = false;

    QWidget* m_body = nullptr;
    // The tool bar, its stretched picture, and its controls.
    QWidget* m_toolBar = nullptr;
    QLabel* m_toolBarPicture = nullptr;
    QLabel* m_methodLabel = nullptr;
    QPushButton* m_switchMethodButton = nullptr;
    QLabel* m_countLabel = nullptr;
    QRadioButton* m_skipOption = nullptr;
    QRadioButton* m_overwriteOption = nullptr;
    QRadioButton* m_renameOption = nullptr;
    QComboBox* m_intervalList = nullptr;
    QComboBox* m_connectionList = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_loginButton = nullptr;
    IndicatorLamp* m_indicator = nullptr;
    QCheckBox* m_autoRedownloadCheck = nullptr;
    QComboBox* m_redownloadChoiceList = nullptr;
    QCheckBox* m_autoStartCheck = nullptr;
    QCheckBox* m_fiveErrorStopCheck = nullptr;
    QCheckBox* m_soundCheck = nullptr;
    // The list, the status bar and the login panel's place over the list.
    QTreeView* m_listView = nullptr;
    StatusPanelBar* m_statusBar = nullptr;
    QWidget* m_loginPlace = nullptr;
    // The menu entries the window itself keeps up to date.
    QMenu* m_listMenu = nullptr;
    QAction* m_startEntry = nullptr;
    QAction* m_stopEntry = nullptr;
    QAction* m_closeEntry = nullptr;
    QAction* m_autoLocateEntry = nullptr;

    // Status panel 3: the speed shown after the panel's own text, the own
    // text as last shown, and the whole text this window last put there.
    QString m_rate;
    QString m_connectionOwn;
    QString m_connectionShown;
};

// The picture of an item state (the 16 x 16 image list IL_LV3).
class QIcon;
QIcon StateIcon(ItemState state);
