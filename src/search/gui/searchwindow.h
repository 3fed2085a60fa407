#pragma once
// fWebSearch: the main working window. The embedded browser WebBrowser1 on
// top, the splitter bar PicBar, the list panel with the analysis list
// ListView1 and its buttons below, the status bar at the bottom.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "search/addallrun.h"

class AnalysisListModel;
class AnalysisRunner;
class BrowserView;
class ListCommands;
class Clock;
class DownloadSession;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTreeView;

class SearchWindow : public QMainWindow {
    Q_OBJECT
public:
    // downloads: where the analysis puts the download items it makes (the
    // program's download session, which outlives the window). Without one,
    // analysed articles go nowhere.
    explicit SearchWindow(DownloadSession* downloads = nullptr, QWidget* parent = nullptr);
    ~SearchWindow() override;

    // Browser panel
    QWidget* PicPanWeb;
    BrowserView* WebBrowser1;
    // Splitter bar
    QFrame* PicBar;
    // List panel
    QWidget* PicPanList;
    QPushButton* Command9;  // 加入本页到列表
    QPushButton* Command4;  // 加入全部到列表 / 停止加入全部
    QPushButton* Command7;  // 导出数据...
    QPushButton* Command2;  // 开始分析
    QPushButton* Command3;  // 停止分析
    QLabel* Label2;
    QLabel* Label1;  // the item count
    QCheckBox* Check2;
    QCheckBox* Check3;
    QLabel* Image2;
    QLabel* Label5;
    QCheckBox* Check1;
    QLineEdit* Text1;
    QLabel* Image1;
    QLabel* Label3;
    QTreeView* ListView1;
    QFrame* PicPanPrograss;
    QLabel* Label11;
    QPushButton* Command5;
    QStatusBar* StatusBar1;

    // Menus
    QMenu* menuBrowse;
    QMenu* menuClear;
    QMenu* menuTools;
    QMenu* menuHelp;
    QAction* menu打开查询首页;
    QAction* menu打开指定网址;
    QAction* menu后退;
    QAction* menu前进;
    QAction* menu关闭本窗口;
    QAction* menu清除选中项;
    QAction* menu清除分析成功项;
    QAction* menu清除标题含指定字符项;
    QAction* menu清除标题不含指定字符项;
    QAction* menu清空全部;
    QAction* menu设置;
    QAction* menu打开下载窗口;
    QAction* menu查看IE浏览器缓存;
    QAction* menu清空IE浏览器缓存;
    QAction* menu网页源码另存为;
    QAction* menu关于;
    QAction* menu作者网站Korvane软件;
    QAction* menu最新版本;
    QAction* menu软件定制;

    AnalysisListModel& AnalysisList() { return *m_list; }
    // The analysis runs, Command2/Command3/Command5, menu加入 and the progress panel.
    AnalysisRunner* Analysis() const { return m_analysis; }
    // The list's maintenance: the clearing menu, the export (Command7), the
    // page-source save, and ListView1's double and right clicks.
    ListCommands* Maintenance() const { return m_maintenance; }
    // The add-all stop flag and the page-loading flag.
    HarvestFlags& Flags() { return m_flags; }
    // True while no analysis runs; the analysis clears it for the length of a run.
    bool& AnalysisStopFlag() { return m_analysisStop; }
    // Text of a status bar panel (1: the maker, 2: the browser's status text).
    QString StatusPanelText(int panel) const;
    bool IsAddAllRunning() const;

    // The download session the analysis hands its items to, or nullptr.
    DownloadSession* DownloadsForHandOff() const { return m_downloads; }

    // Shows the save-folder dialog with the naming mode of this window, keeps
    // the mode the user chose, and calls done(cancelled) once it has closed.
    void AskSaveFolder(std::function<void(bool cancelled)> done);
    // UseUrlFileName: the analysis names files after the file name in the
    // PDF address instead of the article title (as last chosen in the dialog).
    bool UseUrlFileName() const { return m_useUrlFileName; }

    // HarvestCurrentPage: harvests the page shown into the list, then calls done.
    void HarvestCurrentPage(const QString& saveFolder, std::function<void()> done = {});

    // Tests shorten the 30 s page limit and the 3 s pause, and may drive time.
    void SetAddAllTiming(const AddAllTiming& timing, const Clock* clock = nullptr);

Q_SIGNALS:
    // A run of "加入全部到列表" has ended (the button is back to idle).
    void AddAllFinished(AddAllEnd end);
    // A click of "加入本页到列表" has been handled completely.
    void CurrentPageHarvested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    void BuildListPanel();
    void BuildStatusBar();
    void Load();

    void LayoutWindow();
    void LayoutBrowserPanel();
    void LayoutListPanel();
    bool HandleBarMouse(QEvent* event);

    void OpenHomePage();
    void OpenGivenAddress();
    void OnCommand9();
    void OnCommand4();
    void StartAddAll(int pageLimit);
    void OnAddAllFinished(AddAllEnd end);
    void ShowCount();

    std::unique_ptr<AnalysisListModel> m_list;
    DownloadSession* m_downloads;
    bool m_useUrlFileName = false;
    HarvestFlags m_flags;
    bool m_analysisStop = true;
    AnalysisRunner* m_analysis = nullptr;
    ListCommands* m_maintenance = nullptr;
    QLabel* m_statusMaker = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_topRow = nullptr;
    QWidget* m_buttonColumn = nullptr;
    int m_barTop = 0;
    bool m_barPlaced = false;
    bool m_laidOut = false;
    QPointer<AddAllRun> m_run;
    int m_pageLimit = 0;
    AddAllTiming m_timing;
    const Clock* m_clock;
};
