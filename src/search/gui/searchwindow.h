#pragma once
// fWebSearch: the main working window. The embedded browser WebBrowser1 on
// top, the splitter bar PicBar, the list panel with the analysis list
// ListView1 and its buttons below, the status bar at the bottom. The window
// owns its controls; the analysis (AnalysisRunner) and the list's maintenance
// (ListCommands) are parts built into it that see it through SearchWindowFace.
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

#include "search/addallrun.h"
#include "search/gui/searchwindowface.h"

class AnalysisListModel;
class AnalysisRunner;
class BrowserResultPage;
class BrowserView;
class ListCommands;
class Clock;
class DownloadSession;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTreeView;

class SearchWindow : public QMainWindow, private SearchWindowFace {
    Q_OBJECT
public:
    // downloads: where the analysis puts the download items it makes (the
    // program's download session, which outlives the window). Without one,
    // analysed articles go nowhere.
    explicit SearchWindow(DownloadSession* downloads = nullptr, QWidget* parent = nullptr);
    ~SearchWindow() override;

    AnalysisListModel& AnalysisList() { return *m_list; }
    // The analysis runs ("开始分析", "停止分析", the progress panel's "停止").
    AnalysisRunner* Analysis() const { return m_analysis; }
    // The list's maintenance: the clearing menu, the export, the page-source
    // save, and the list's double click.
    ListCommands* Maintenance() const { return m_maintenance; }
    // Text of a status bar panel (1: the maker, 2: the browser's status text).
    QString StatusPanelText(int panel) const;
    bool UseUrlFileName() const { return m_naming == FileNamingMode::AddressFileName; }
    FileNamingMode Naming() const override { return m_naming; }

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
    // What the parts built into the window see of it.
    bool IsRowSelected(int row) const override;
    bool HasSelection() const override;
    QSet<QString> SelectedKeys() const override;
    QString PickedKey() const override;
    void AskSaveFolder(std::function<void(bool cancelled)> done) override;
    void ShowAnalysisProgress(bool shown) override;

    void BuildMenus();
    void BuildAnalysisMenu();
    void BuildListPanel();
    void BuildStatusBar();
    void WireParts();
    void Load();

    void LayoutWindow();
    void LayoutBrowserPanel();
    void LayoutListPanel();
    bool HandleBarMouse(QEvent* event);
    bool HandleProgressPanelMouse(QEvent* event);

    void OpenHomePage();
    void OpenGivenAddress();
    // "开始分析": a message on an empty list, "分析全部" without a selection,
    // the run menu at the mouse with one.
    void OnAnalyseClicked();
    // "加入本页到列表": harvests the page shown into the list.
    void OnAddPageClicked();
    void HarvestCurrentPage(const QString& saveFolder, std::function<void()> done = {});
    // "加入全部到列表" and "停止加入全部".
    void OnAddAllClicked();
    bool IsAddAllRunning() const;
    void StartAddAll(int pageLimit);
    void OnAddAllFinished(AddAllEnd end);
    void ShowCount();

    std::unique_ptr<AnalysisListModel> m_list;
    DownloadSession* m_downloads;
    FileNamingMode m_naming = FileNamingMode::Title;
    HarvestFlags m_flags;
    AnalysisRunner* m_analysis = nullptr;
    ListCommands* m_maintenance = nullptr;

    // The browser panel and its browser, the bar between the panels, the
    // list panel with its buttons, options, list and progress panel.
    QWidget* m_browserPanel = nullptr;         // PicPanWeb
    BrowserView* m_browser = nullptr;          // WebBrowser1
    std::unique_ptr<BrowserResultPage> m_resultPage;  // the browser as the harvest reads it
    QFrame* m_splitterBar = nullptr;           // PicBar
    QWidget* m_listPanel = nullptr;            // PicPanList
    QPushButton* m_addPageButton = nullptr;    // Command9 "加入本页到列表"
    QPushButton* m_addAllButton = nullptr;     // Command4 "加入全部到列表" / "停止加入全部"
    QPushButton* m_exportButton = nullptr;     // Command7 "导出数据..."
    QPushButton* m_analyseButton = nullptr;    // Command2 "开始分析"
    QLabel* m_countLabel = nullptr;            // Label1
    QCheckBox* m_silentCheck = nullptr;        // Check2 "禁止浏览器弹出脚本提示"
    QCheckBox* m_openAccessOnlyCheck = nullptr;  // Check3 "只加入含" [picture] "的资料"
    QCheckBox* m_pageLimitCheck = nullptr;     // Check1 "加入到最大页码数："
    QLineEdit* m_pageLimitBox = nullptr;       // Text1
    QTreeView* m_listView = nullptr;           // ListView1
    QFrame* m_progressPanel = nullptr;         // PicPanPrograss
    QLabel* m_progressLabel = nullptr;         // Label11
    QStatusBar* m_statusBar = nullptr;         // StatusBar1
    QLabel* m_statusMaker = nullptr;
    QLabel* m_statusText = nullptr;
    QMenu* m_clearMenu = nullptr;              // menuClear, also the list's pop-up menu
    QMenu* m_runMenu = nullptr;                // menu加入, the pop-up menu of "开始分析"
    QWidget* m_topRow = nullptr;
    QWidget* m_buttonColumn = nullptr;

    int m_barTop = 0;
    bool m_barPlaced = false;
    bool m_laidOut = false;
    QPoint m_progressDragOffset;
    bool m_progressDragging = false;
    QPointer<AddAllRun> m_run;
    int m_pageLimit = 0;
    AddAllTiming m_timing;
    const Clock* m_clock;
};
