/*
 * Shows a browser above a list of articles, split by a bar the user can drag, and turns result
 * pages into list items that can then be analysed, cleared and exported. The constructor builds
 * the widgets, wires them, partly by object name, then loads the settings and opens the home page.
 * Harvesting reads page snapshots through the result page, one page per click or many through an
 * AddAllRun; analysis and list upkeep go to AnalysisRunner and ListCommands, which are given this
 * window. Snapshots and the folder dialog answer through callbacks, which hold a QPointer because
 * the window may have closed meanwhile.
 */
#include "search/gui/searchwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "app/gui/listdisplay.h"
#include "app/gui/namedcontrol.h"
#include "app/gui/shellhelpers.h"
#include "app/gui/widgetgeometry.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "app/windownames.h"
#include "browser/gui/browserview.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "search/analysislist.h"
#include "search/gui/analysisrunner.h"
#include "search/gui/browserresultpage.h"
#include "search/gui/listcommands.h"
#include "search/gui/savefolderdialog.h"
#include "search/harvestrules.h"
#include "search/savefolderchoice.h"

namespace {

// The window's measures are kept in twips, 15 to the pixel.
constexpr int Px(int twips) {
    // Adding 7 before the integer division rounds to the nearest pixel instead of down: 20 twips
    // give 27 / 15 = 1, 50 give 3 and 1200 give 80.
    return (twips + 7) / 15;
}

constexpr int kPanelLeft = Px(20);
constexpr int kPanelTop = Px(120);
constexpr int kBarHeight = Px(120);
constexpr int kBarLowestGap = Px(1200);  // the bar stays this far above the bottom
constexpr int kBrowserInset = Px(20);
constexpr int kListInset = Px(50);
constexpr int kStripeRowHeight = 13;

// The caption doubles as the state of the add-all button: IsAddAllRunning compares the button's
// text with this constant, so the text may change only where a run starts or ends.
const QString kAddAllCaption = QStringLiteral("加入全部到列表");
const QString kStopAddAllCaption = QStringLiteral("停止加入全部");

// The open-access mark: an open padlock, as the publisher shows it.
QPixmap OpenAccessPicture() {
    QPixmap picture(16, 16);
    // A new pixmap starts with undefined pixels, so it is cleared before the first stroke.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange(246, 130, 18);
    QPen shackle(orange, 2.0);
    shackle.setCapStyle(Qt::RoundCap);
    painter.setPen(shackle);
    QPainterPath arc;
    // The left leg runs from the body's top at y 8 up to 5, and the arc sweeps clockwise over the
    // top from x 5 to x 12. The right leg stops at y 5.5, short of the body, and this gap makes
    // the padlock look open.
    arc.moveTo(5, 8);
    arc.lineTo(5, 5);
    arc.arcTo(QRectF(5, 1, 7, 7), 180, -180);
    arc.lineTo(12, 5.5);
    painter.drawPath(arc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(orange);
    painter.drawRoundedRect(QRectF(2, 8, 10, 7.5), 1.5, 1.5);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(7, 11.5), 1.3, 1.3);
    return picture;
}

// The name is more than a label: WireParts finds the two stop buttons through it, so a name
// changed here alone leaves its button unconnected.
QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent) {
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// The order matters. Widgets come first, then event filters and connections that use them, then
// WireParts, which looks up menu entries and buttons by name, and last Load, which shows the
// window and starts the first navigation when the signals are already connected.
SearchWindow::SearchWindow(DownloadSession* downloads, QWidget* parent)
    : QMainWindow(parent),
      m_list(std::make_unique<AnalysisListModel>()),
      m_downloads(downloads),
      m_clock(&SystemClock()) {
    setObjectName(windownames::kSearch);
    // Closing destroys the window, so a callback that may arrive later has to test a QPointer
    // before it touches a member.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(Px(9000), Px(5000));

    auto* central = Named(new QWidget(this), "fWebSearchClient");
    setCentralWidget(central);

    m_browserPanel = Named(new QWidget(central), "PicPanWeb");
    m_browser = Named(new BrowserView(m_browserPanel), "WebBrowser1");
    m_resultPage = std::make_unique<BrowserResultPage>(*m_browser);

    m_splitterBar = Named(new QFrame(central), "PicBar");
    // A child widget does not paint its own background by default; without this the palette colour
    // set below would not show.
    m_splitterBar->setAutoFillBackground(true);
    QPalette barPalette = m_splitterBar->palette();
    barPalette.setColor(QPalette::Window, QColor(255, 224, 192));
    m_splitterBar->setPalette(barPalette);
    m_splitterBar->setCursor(Qt::SizeVerCursor);

    m_listPanel = Named(new QWidget(central), "PicPanList");
    BuildListPanel();
    BuildStatusBar();
    BuildMenus();

    // The resize handlers behind these filters use the bar, the panels, the button column and the
    // list without null checks, so the filters go on only after all of them have been built.
    central->installEventFilter(this);
    m_browserPanel->installEventFilter(this);
    m_listPanel->installEventFilter(this);
    m_splitterBar->installEventFilter(this);

    connect(m_browser, &BrowserView::DocumentComplete, this, [this] { m_flags.pageLoading = false; });
    // The label itself is the receiver here and in the two connections below, so they end with the
    // label and not with the window.
    connect(m_browser, &BrowserView::StatusTextChanged, m_statusText, &QLabel::setText);
    // What the page did to the user or to a harvest is said where the browser's status goes.
    connect(m_browser, &BrowserView::ScriptDialogsSuppressed, m_statusText,
            [this] { m_statusText->setText(QStringLiteral("已阻止本页继续弹出脚本提示")); });
    connect(m_browser, &BrowserView::PageNotAnswering, m_statusText,
            [this] { m_statusText->setText(QStringLiteral("网页没有响应，未能读取本页内容")); });
    connect(m_silentCheck, &QCheckBox::toggled, m_browser, &BrowserView::SetSilent);
    connect(m_list.get(), &AnalysisListModel::CountChanged, this, &SearchWindow::ShowCount);
    connect(m_addPageButton, &QPushButton::clicked, this, &SearchWindow::OnAddPageClicked);
    connect(m_addAllButton, &QPushButton::clicked, this, &SearchWindow::OnAddAllClicked);
    WireParts();

    Load();
}

// AnalysisRunner has to exist before BuildAnalysisMenu, which connects the menu entries to it.
// ListCommands gets a function instead of a flag, so it learns whether an analysis is running at
// the moment it asks.
void SearchWindow::WireParts() {
    m_analysis = new AnalysisRunner(*m_list, m_downloads, *this, *m_browser, this);
    m_maintenance = new ListCommands(*m_list, *this, *m_browser, [this] { return m_analysis->IsAnalysing(); }, this);

    // The analysis: "开始分析", its run menu, the two stop buttons.
    BuildAnalysisMenu();
    connect(m_analyseButton, &QPushButton::clicked, this, &SearchWindow::OnAnalyseClicked);
    for (const char* stop : {"Command3", "Command5"})
        connect(findChild<QPushButton*>(QString::fromLatin1(stop)), &QPushButton::clicked, m_analysis,
                &AnalysisRunner::RequestStop);
    m_progressPanel->installEventFilter(this);

    // The list's maintenance: the clearing menu (also the list's pop-up
    // menu, even on an empty list), the export, the page-source save, and the
    // double click that shows an item's article.
    const QList<QPair<const char*, ClearRule>> clearing = {{"menu清除选中项", ClearRule::Selected},
                                                           {"menu清除分析成功项", ClearRule::Succeeded},
                                                           {"menu清除标题含指定字符项", ClearRule::TitleContains},
                                                           {"menu清除标题不含指定字符项", ClearRule::TitleLacks}};
    // These names hold Chinese characters and need fromUtf8, while the plain ASCII button names
    // above can use fromLatin1. The capture copies the rule, as the loop variable is gone when the
    // entry is triggered.
    for (const auto& [name, rule] : clearing)
        connect(findChild<QAction*>(QString::fromUtf8(name)), &QAction::triggered, m_maintenance,
                [this, rule = rule] { m_maintenance->Clear(rule); });
    connect(findChild<QAction*>(QStringLiteral("menu清空全部")), &QAction::triggered, m_maintenance,
            &ListCommands::ClearAll);
    connect(findChild<QAction*>(QStringLiteral("menu网页源码另存为")), &QAction::triggered, m_maintenance,
            &ListCommands::SavePageSource);
    connect(m_exportButton, &QPushButton::clicked, m_maintenance, &ListCommands::Export);
    const QList<QPair<const char*, CitationFormat>> citations = {
        {"menu导出引文RIS", CitationFormat::Ris},
        {"menu导出引文BibTeX", CitationFormat::BibTeX},
        {"menu导出引文CSLJSON", CitationFormat::CslJson}};
    for (const auto& [name, format] : citations)
        connect(findChild<QAction*>(QString::fromUtf8(name)), &QAction::triggered, m_maintenance,
                [this, format = format] { m_maintenance->ExportCitations(format); });
    // CountChanged reports later changes only, so the button's first state is set by hand.
    m_exportButton->setEnabled(m_list->Count() > 0);
    connect(m_list.get(), &AnalysisListModel::CountChanged, m_exportButton,
            [this](int count) { m_exportButton->setEnabled(count > 0); });
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view the position arrives in viewport coordinates; mapping it from the view
    // itself would shift the menu by the header's height.
    connect(m_listView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_clearMenu->popup(m_listView->viewport()->mapToGlobal(at));
    });
    // Mouse events over the rows go to the viewport, not to the tree view, so the double click has
    // to be caught there.
    m_listView->viewport()->installEventFilter(this);
}

// Each entry carries its own AnalysisRunKind to StartRun. The menu only appears when
// OnAnalyseClicked finds a selection; without one the whole list is analysed directly.
void SearchWindow::BuildAnalysisMenu() {
    // Not on the menu bar: the pop-up menu of "开始分析".
    m_runMenu = Named(new QMenu(QStringLiteral("加入"), this), "menu加入");
    const QList<QPair<const char*, QPair<QString, AnalysisRunKind>>> runs = {
        {"menu分析未分析项", {QStringLiteral("分析未分析项"), AnalysisRunKind::Unanalysed}},
        {"menu加入分析失败项", {QStringLiteral("分析失败项"), AnalysisRunKind::Failed}},
        {"menu选中加入", {QStringLiteral("分析选中项"), AnalysisRunKind::Selected}},
        {"menu全部加入", {QStringLiteral("分析全部"), AnalysisRunKind::All}}};
    for (const auto& [name, run] : runs) {
        QAction* entry = AddNamedEntry(m_runMenu, name, run.first);
        connect(entry, &QAction::triggered, m_analysis, [this, kind = run.second] { m_analysis->StartRun(kind); });
    }
    // The button stays disabled while its menu is open.
    connect(m_runMenu, &QMenu::aboutToHide, this, [this] { m_analyseButton->setEnabled(true); });
}

// An empty list gets a message, a list without a selection is analysed whole, and a selection
// opens the menu. Each way out has to enable the button again: the menu does it through
// aboutToHide, the others through the last line.
void SearchWindow::OnAnalyseClicked() {
    m_analyseButton->setEnabled(false);
    if (m_list->Count() == 0) {
        ShowInformation(QStringLiteral("请先检索，添加到列表！"));
    } else if (!HasSelection()) {
        m_analysis->StartRun(AnalysisRunKind::All);
    } else {
        m_runMenu->popup(QCursor::pos());
        // popup returns at once, so the open menu has to be told apart from one that did not
        // appear. In the second case control falls through and the button does not stay disabled.
        if (m_runMenu->isVisible()) return;  // enabled again when the menu closes
    }
    m_analyseButton->setEnabled(true);
}

// --- the list as the parts built into the window see it ------------------------

bool SearchWindow::IsRowSelected(int row) const {
    // The selection model can be null, as when a view has no model; the row then counts as not
    // selected.
    const QItemSelectionModel* selection = m_listView->selectionModel();
    return selection && selection->isRowSelected(row, QModelIndex());
}

bool SearchWindow::HasSelection() const {
    const QItemSelectionModel* selection = m_listView->selectionModel();
    return selection && selection->hasSelection();
}

// Returns keys instead of row numbers, which shift when items are removed. The set has no order,
// so a caller cannot learn from it which item was selected first. Without a selection it is empty.
QSet<QString> SearchWindow::SelectedKeys() const {
    QSet<QString> keys;
    const QItemSelectionModel* selection = m_listView->selectionModel();
    if (!selection) return keys;
    for (const QModelIndex& row : selection->selectedRows())
        keys.insert(row.data(AnalysisListModel::KeyRole).toString());
    return keys;
}

// Prefers the current row, but only while it is selected. If Ctrl+click has just deselected row 5
// while rows 8 and 2 stay selected, row 5 is still current, so the topmost selected row, 2, is
// taken. Returns an empty string when nothing is selected.
QString SearchWindow::PickedKey() const {
    const QItemSelectionModel* selection = m_listView->selectionModel();
    if (!selection) return {};
    QModelIndex item = selection->currentIndex();
    if (!item.isValid() || !selection->isRowSelected(item.row(), QModelIndex())) {
        const QModelIndexList rows = selection->selectedRows();
        if (rows.isEmpty()) return {};
        // selectedRows promises no order from top to bottom, so the smallest row number is
        // searched for.
        item = *std::min_element(rows.cbegin(), rows.cend(), [](const QModelIndex& a, const QModelIndex& b) {
            return a.row() < b.row();
        });
    }
    // The current index may lie in another column than the first, so the key is read from column 0
    // of the same row.
    return item.siblingAtColumn(0).data(AnalysisListModel::KeyRole).toString();
}

void SearchWindow::ShowAnalysisProgress(bool shown) {
    if (!shown) {
        m_progressPanel->hide();
        return;
    }
    m_progressLabel->setText(QStringLiteral("正在分析,请稍候..."));
    // The panel overlaps the list view, its sibling, and is raised so that the list cannot cover
    // it.
    m_progressPanel->show();
    m_progressPanel->raise();
}

// The unique_ptr members are destroyed after this body, but child widgets only later, in the base
// class. Left to that, the run and the browser would outlive the list and the result page they
// work with. The run goes first because it was given that page, which in turn was given the
// browser. Deleting a child also takes it off its parent, so nothing is deleted twice.
SearchWindow::~SearchWindow() {
    // The view (and its page) must go before the list it may still be feeding.
    delete m_run;
    delete m_browser;
}

// The panel has no layout of its own: LayoutListPanel places the button column, the top row, the
// list and the progress panel by hand. Only the insides of the column, the row and the progress
// panel are managed by Qt layouts.
void SearchWindow::BuildListPanel() {
    m_buttonColumn = new QWidget(m_listPanel);
    auto* column = new QVBoxLayout(m_buttonColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_addPageButton = MakeButton("Command9", QStringLiteral("加入本页到列表"), m_buttonColumn);
    m_addAllButton = MakeButton("Command4", kAddAllCaption, m_buttonColumn);
    m_exportButton = MakeButton("Command7", QStringLiteral("导出数据..."), m_buttonColumn);
    m_analyseButton = MakeButton("Command2", QStringLiteral("开始分析"), m_buttonColumn);
    auto* stopButton = MakeButton("Command3", QStringLiteral("停止分析"), m_buttonColumn);
    for (QPushButton* button : {m_addPageButton, m_addAllButton, m_exportButton, m_analyseButton, stopButton})
        column->addWidget(button);
    column->addStretch();

    m_topRow = new QWidget(m_listPanel);
    auto* row = new QHBoxLayout(m_topRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* listHeading = Named(new QLabel(QStringLiteral("待分析列表："), m_topRow), "Label2");
    m_countLabel = Named(new QLabel(QStringLiteral("0"), m_topRow), "Label1");
    m_countLabel->setMinimumWidth(40);
    m_silentCheck = Named(new QCheckBox(QStringLiteral("禁止浏览器弹出脚本提示"), m_topRow), "Check2");
    m_openAccessOnlyCheck = Named(new QCheckBox(QStringLiteral("只加入含"), m_topRow), "Check3");
    const QPixmap openAccess = OpenAccessPicture();
    auto* openAccessMark = Named(new QLabel(QString(), m_topRow), "Image2");
    openAccessMark->setPixmap(openAccess);
    auto* openAccessTail = Named(new QLabel(QStringLiteral("的资料"), m_topRow), "Label5");
    m_pageLimitCheck = Named(new QCheckBox(QStringLiteral("加入到最大页码数："), m_topRow), "Check1");
    // The number counts only while the box beside it is ticked, but OnAddAllClicked insists on a
    // valid number either way.
    m_pageLimitBox = Named(new QLineEdit(QStringLiteral("10"), m_topRow), "Text1");
    m_pageLimitBox->setFixedWidth(48);
    auto* legendMark = Named(new QLabel(QString(), m_topRow), "Image1");
    legendMark->setPixmap(openAccess);
    auto* legendText = Named(new QLabel(QStringLiteral("属于开放下载的资料"), m_topRow), "Label3");
    row->addWidget(listHeading);
    row->addWidget(m_countLabel);
    row->addSpacing(12);
    row->addWidget(m_silentCheck);
    row->addSpacing(12);
    row->addWidget(m_openAccessOnlyCheck);
    row->addWidget(openAccessMark);
    row->addWidget(openAccessTail);
    row->addSpacing(12);
    row->addWidget(m_pageLimitCheck);
    row->addWidget(m_pageLimitBox);
    row->addSpacing(12);
    row->addWidget(legendMark);
    row->addWidget(legendText);
    row->addStretch();

    m_listView = Named(new QTreeView(m_listPanel), "ListView1");
    m_listView->setModel(m_list.get());
    m_listView->setRootIsDecorated(false);
    m_listView->setItemsExpandable(false);
    m_listView->setUniformRowHeights(true);
    m_listView->setAllColumnsShowFocus(true);
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // selectedRows and isRowSelected count only rows selected in all their columns, so the
    // selection methods above depend on whole-row selection.
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setToolTip(QStringLiteral("双击浏览选中的文章"));
    m_listView->header()->setStretchLastSection(false);
    // The widths are 533, 96, 133, 200 and 96 pixels. The loop takes its bound from the model, so
    // a column added there needs a width here too, or the loop reads past the array.
    const int designWidths[] = {Px(8000), Px(1440), Px(2000), Px(3000), Px(1440)};
    for (int column = 0; column < AnalysisListModel::ColumnCount; ++column)
        m_listView->setColumnWidth(column, designWidths[column]);

    m_progressPanel = Named(new QFrame(m_listPanel), "PicPanPrograss");
    m_progressPanel->setAutoFillBackground(true);
    QPalette red = m_progressPanel->palette();
    red.setColor(QPalette::Window, Qt::red);
    red.setColor(QPalette::WindowText, Qt::white);
    m_progressPanel->setPalette(red);
    m_progressPanel->setFrameShape(QFrame::Box);
    auto* progress = new QVBoxLayout(m_progressPanel);
    m_progressLabel = Named(new QLabel(QStringLiteral("正在分析，请稍候..."), m_progressPanel), "Label11");
    m_progressLabel->setAlignment(Qt::AlignCenter);
    auto* progressStopButton = MakeButton("Command5", QStringLiteral("停止"), m_progressPanel);
    progress->addWidget(m_progressLabel);
    progress->addWidget(progressStopButton, 0, Qt::AlignCenter);
    // This fixed size, 280 by 80 pixels, is what LayoutListPanel uses to centre the panel; no
    // layout resizes it.
    m_progressPanel->resize(Px(4200), Px(1200));
    m_progressPanel->hide();
}

void SearchWindow::BuildStatusBar() {
    m_statusBar = Named(new QStatusBar(this), "StatusBar1");
    setStatusBar(m_statusBar);
    m_statusMaker = Named(new QLabel(QStringLiteral("Korvane软件"), m_statusBar), "StatusBar1Panel1");
    m_statusMaker->setToolTip(QStringLiteral("Korvane软件"));
    m_statusMaker->setMinimumWidth(Px(1800));
    // The constructor connects the browser's signals to this label, so the status bar has to be
    // built before that.
    m_statusText = Named(new QLabel(m_statusBar), "StatusBar1Panel2");
    m_statusBar->addWidget(m_statusMaker);
    // The stretch of 1 gives this label the width the first one leaves.
    m_statusBar->addWidget(m_statusText, 1);
}

// The object names are a contract with WireParts, which looks up the clearing, page-source and
// citation entries by them. The remaining entries are connected at the end of this method, two of
// them straight to the browser, which must therefore exist already.
void SearchWindow::BuildMenus() {
    auto* browseMenu = AddNamedMenu(menuBar(), "menuBrowse", QStringLiteral("浏览(&B)"));
    auto* homePageEntry =
        AddNamedEntry(browseMenu, "menu打开查询首页", QStringLiteral("打开wiley首页"));
    auto* addressEntry =
        AddNamedEntry(browseMenu, "menu打开指定网址", QStringLiteral("打开指定网址..."));
    browseMenu->addSeparator();
    auto* backEntry = AddNamedEntry(browseMenu, "menu后退", QStringLiteral("后退"));
    auto* forwardEntry = AddNamedEntry(browseMenu, "menu前进", QStringLiteral("前进"));
    browseMenu->addSeparator();
    auto* closeEntry = AddNamedEntry(browseMenu, "menu关闭本窗口", QStringLiteral("关闭本窗口"));

    // Also the pop-up menu of the analysis list.
    m_clearMenu = AddNamedMenu(menuBar(), "menuClear", QStringLiteral("清除(&C)"));
    auto* clearSelectedEntry = AddNamedEntry(m_clearMenu, "menu清除选中项", QStringLiteral("清除选中项"));
    auto* clearSucceededEntry =
        AddNamedEntry(m_clearMenu, "menu清除分析成功项", QStringLiteral("清除分析成功项"));
    auto* clearTitleContainsEntry = AddNamedEntry(m_clearMenu, "menu清除标题含指定字符项", QStringLiteral("清除标题含指定字符项"));
    auto* clearTitleLacksEntry = AddNamedEntry(m_clearMenu, "menu清除标题不含指定字符项", QStringLiteral("清除标题不含指定字符项"));
    auto* clearAllEntry = AddNamedEntry(m_clearMenu, "menu清空全部", QStringLiteral("清空全部"));

    auto* toolsMenu = AddNamedMenu(menuBar(), "menuTools", QStringLiteral("工具(&T)"));
    auto* optionsEntry = AddNamedEntry(toolsMenu, "menu设置", QStringLiteral("设置"));
    auto* downloadWindowEntry =
        AddNamedEntry(toolsMenu, "menu打开下载窗口", QStringLiteral("打开下载窗口"));
    toolsMenu->addSeparator();
    auto* cacheEntry =
        AddNamedEntry(toolsMenu, "menu查看IE浏览器缓存", QStringLiteral("查看IE浏览器缓存"));
    auto* clearCacheEntry =
        AddNamedEntry(toolsMenu, "menu清空IE浏览器缓存", QStringLiteral("清空IE浏览器缓存"));
    auto* saveSourceEntry =
        AddNamedEntry(toolsMenu, "menu网页源码另存为", QStringLiteral("网页源码另存为"));
    // Citations of the selected items, or of all of them.
    QMenu* citationMenu = AddNamedSubmenu(toolsMenu, "menu导出引文", QStringLiteral("导出引文"));
    AddNamedEntry(citationMenu, "menu导出引文RIS", QStringLiteral("RIS 格式..."));
    AddNamedEntry(citationMenu, "menu导出引文BibTeX", QStringLiteral("BibTeX 格式..."));
    AddNamedEntry(citationMenu, "menu导出引文CSLJSON", QStringLiteral("CSL JSON 格式..."));

    auto* helpMenu = AddNamedMenu(menuBar(), "menuHelp", QStringLiteral("帮助(&H)"));
    auto* aboutEntry = AddNamedEntry(helpMenu, "menu关于", QStringLiteral("关于(&A)"));
    helpMenu->addSeparator();
    auto* makerSiteEntry = AddNamedEntry(helpMenu, "menu作者网站Korvane软件", QStringLiteral("作者网站－Korvane软件"));
    auto* latestEntry = AddNamedEntry(helpMenu, "menu最新版本", QStringLiteral("最新版本"));
    auto* customEntry = AddNamedEntry(helpMenu, "menu软件定制", QStringLiteral("软件定制"));

    connect(homePageEntry, &QAction::triggered, this, &SearchWindow::OpenHomePage);
    connect(addressEntry, &QAction::triggered, this, &SearchWindow::OpenGivenAddress);
    connect(backEntry, &QAction::triggered, m_browser, &BrowserView::GoBack);
    connect(forwardEntry, &QAction::triggered, m_browser, &BrowserView::GoForward);
    connect(closeEntry, &QAction::triggered, this, &QWidget::close);
    connect(optionsEntry, &QAction::triggered, this, [this] { ShowDialog(windownames::kOptions, this); });
    connect(downloadWindowEntry, &QAction::triggered, this,
            [] { BringUpWindow(LoadWindow(windownames::kDownload), false); });
    connect(cacheEntry, &QAction::triggered, this, [this] { ShowDialog(windownames::kCache, this); });
    connect(clearCacheEntry, &QAction::triggered, this, [this] { ShowDialog(windownames::kClearCache, this); });
    connect(aboutEntry, &QAction::triggered, this, [this] { ShowDialog(windownames::kAbout, this); });
    connect(makerSiteEntry, &QAction::triggered, this,
            [] { OpenInBrowser(appinfo::MakerSiteUrl(), false); });
    connect(latestEntry, &QAction::triggered, this,
            [] { OpenInBrowser(appinfo::MakerSiteUrl() + QStringLiteral("download/"), false); });
    connect(customEntry, &QAction::triggered, this,
            [] { OpenInBrowser(appinfo::MakerSiteUrl() + QStringLiteral("custom/"), false); });
}

// Runs at the end of the constructor. The settings are read before the window appears, so the
// first harvest finds the prompt choice, the naming mode and the template in place.
void SearchWindow::Load() {
    ApplyWindowLook(this, QStringLiteral("wiley数据检索分析"));
    ReadSetting(Store(), SettingKeys::PromptSaveFolderOnHarvest, AppSettings().PromptSaveFolderOnHarvest);
    // The template mode and its template hold from the last run, also for an
    // analysis that asks no folder (the folders were chosen at harvest).
    m_naming = StoredNamingMode(Store());
    ReadSetting(Store(), SettingKeys::NameTemplate, AppSettings().NameTemplate);
    m_silentCheck->setChecked(true);
    // toggled is emitted only when the box really changes, so the browser is also told directly.
    m_browser->SetSilent(true);
    MaximiseWindow(this);
    show();
    OpenHomePage();
}

// --- layout -----------------------------------------------------------------

void SearchWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Resizes normally drive the layout; this covers a first showing without one. LayoutWindow
    // sets the flag only when the window is not minimised, so a window first shown minimised is
    // laid out at a later showing.
    if (!m_laidOut) LayoutWindow();
}

// Stacks browser, bar and list from m_barTop. With a height of 700 the bar opens at 560 and is 8
// high, the browser gets 560 - 8 = 552 and the list starts at 568 with 700 - 568 - 1 = 131. A bar
// outside 8 to 620 is not moved to the nearest limit but goes back to 560. Widths and heights are
// held at zero or more for very small windows.
void SearchWindow::LayoutWindow() {
    if (isMinimized()) return;
    m_laidOut = true;
    const QWidget* client = centralWidget();
    const int width = client->width();
    const int height = client->height();
    // Until the user places the bar it stays at four fifths of the height, so
    // that the window opens that way whatever size it had before it was maximised.
    if (!m_barPlaced || m_barTop > height - kBarLowestGap || m_barTop < kPanelTop) m_barTop = height * 4 / 5;
    const int panelWidth = qMax(0, width - 2 * kPanelLeft);
    m_splitterBar->setGeometry(kPanelLeft, m_barTop, panelWidth, kBarHeight);
    m_browserPanel->setGeometry(kPanelLeft, kPanelTop, panelWidth, qMax(0, m_barTop - kPanelTop));
    const int listTop = m_barTop + kBarHeight;
    m_listPanel->setGeometry(kPanelLeft, listTop, panelWidth, qMax(0, height - listTop - kPanelLeft));
    PaintRowStripes(m_listView, false, kStripeRowHeight);
}

void SearchWindow::LayoutBrowserPanel() {
    m_browser->setGeometry(0, 0, qMax(0, m_browserPanel->width() - kBrowserInset),
                             qMax(0, m_browserPanel->height() - kBrowserInset));
}

// The list takes what the button column and the top row leave. With a panel 1000 wide and a column
// of 120, the list starts at 4 + 120 + 6 = 130 and is 1000 - 130 - 3 = 867 wide.
void SearchWindow::LayoutListPanel() {
    const int width = m_listPanel->width();
    const int height = m_listPanel->height();
    // The width is worked out from fixed captions, not from what the add-all button shows at the
    // moment, so the list does not jump sideways when a run starts or stops.
    const int columnWidth =
        qMax(m_addPageButton->sizeHint().width(),
             m_addAllButton->fontMetrics().horizontalAdvance(kStopAddAllCaption + QStringLiteral("MM")));
    m_buttonColumn->setGeometry(4, 4, columnWidth, qMax(0, height - 8));
    const int listLeft = 4 + columnWidth + 6;
    const int rowHeight = m_topRow->sizeHint().height();
    m_topRow->setGeometry(listLeft, 3, qMax(0, width - listLeft - kListInset), rowHeight);
    const int listTop = 3 + rowHeight + 4;
    m_listView->setGeometry(listLeft, listTop, qMax(0, width - listLeft - kListInset),
                           qMax(0, height - listTop - kListInset));
    // Each new layout centres the panel again, so a place the user dragged it to lasts until the
    // list panel is next resized.
    m_progressPanel->move((width - m_progressPanel->width()) / 2, (height - m_progressPanel->height()) / 2);
}

// Returning true swallows an event, which happens only for mouse events the bar or progress panel
// handled. Resizes and the double click go on to their widget.
bool SearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == centralWidget()) {
            // Moving the panels in LayoutWindow gives them resize events of their own, which come
            // back through this filter and lay out their contents.
            LayoutWindow();
        } else if (watched == m_browserPanel) {
            LayoutBrowserPanel();
        } else if (watched == m_listPanel) {
            LayoutListPanel();
        }
    } else if (watched == m_splitterBar && HandleBarMouse(event)) {
        return true;
    } else if (watched == m_progressPanel && HandleProgressPanelMouse(event)) {
        return true;
    } else if (m_listView && watched == m_listView->viewport() && event->type() == QEvent::MouseButtonDblClick &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The view has handled the double click's first press already, so
        // the selection is the one the user sees.
        m_maintenance->BrowseSelectedItem();
    }
    return QMainWindow::eventFilter(watched, event);
}

bool SearchWindow::HandleProgressPanelMouse(QEvent* event) {
    // The progress panel can be dragged within the window.
    QFrame* panel = m_progressPanel;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // Positions in the list panel's coordinates.
            const QPoint at = panel->mapToParent(mouse->position().toPoint());
            // The offset keeps the grabbed point under the pointer. With the panel at (300, 40)
            // and a press at (310, 45) the offset is (-10, -5), so a pointer at (330, 60) puts the
            // panel at (320, 55). Panel coordinates would not do, as they change while the panel
            // moves.
            m_progressDragOffset = panel->pos() - at;
            m_progressDragging = true;
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A held left button is not enough: the drag must have begun with a press that reached
            // this panel.
            if (!m_progressDragging || !(mouse->buttons() & Qt::LeftButton)) return false;
            const QPoint at = panel->mapToParent(mouse->position().toPoint());
            const bool inside = at.x() >= 0 && at.x() < width() && at.y() >= 0 && at.y() <= height();
            if (inside) panel->move(at + m_progressDragOffset);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) m_progressDragging = false;
            return false;
        }
        default:
            return false;
    }
}

bool SearchWindow::HandleBarMouse(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The panels keep their old places during the drag, so the bar is raised to stay
            // visible above them.
            m_splitterBar->raise();
            return true;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) return false;
            // The bar follows the pointer; the panels follow at the release.
            m_barTop = m_splitterBar->y() + qRound(mouse->position().y());
            // The event's position is relative to the bar. With the bar at 560 and the pointer 10
            // below its top edge, the bar moves to 570, so its top edge follows the pointer.
            m_splitterBar->move(m_splitterBar->x(), m_barTop);
            return true;
        }
        case QEvent::MouseButtonRelease:
            // From now on LayoutWindow keeps the user's position instead of four fifths of the
            // height, as long as it lies within the limits.
            m_barPlaced = true;
            m_barTop = m_splitterBar->y();
            LayoutWindow();
            LayoutBrowserPanel();
            LayoutListPanel();
            return true;
        default:
            return false;
    }
}

// --- menus --------------------------------------------------------------------

void SearchWindow::OpenHomePage() {
    // OpenGivenAddress may have cleared the box. Ticking it before navigating passes the setting
    // to the browser before the page starts to load.
    m_silentCheck->setChecked(true);
    m_browserPanel->raise();
    m_browser->Navigate(appinfo::HomePageUrl());
}

void SearchWindow::OpenGivenAddress() {
    const QString address =
        Prompt()
            .Input(QStringLiteral("请输入需要打开的网址："), QStringLiteral("请输入..."), QString())
            .trimmed();
    // Secure sites get their script prompts (sign-in pages ask questions).
    m_silentCheck->setChecked(!address.toLower().startsWith(QLatin1String("https://")));
    if (!address.isEmpty()) m_browser->Navigate(address);
}

// Panels are numbered from 1, and an unknown number gives an empty string.
QString SearchWindow::StatusPanelText(int panel) const {
    if (panel == 1) return m_statusMaker->text();
    if (panel == 2) return m_statusText->text();
    return {};
}

// --- harvesting ---------------------------------------------------------------

void SearchWindow::ShowCount() {
    m_countLabel->setText(QString::number(m_list->Count()));
}

// The snapshot comes back through a callback, and done runs after the items are in the list and
// the count is shown. If the window has gone by then, neither the harvest nor done runs. The
// open-access box is read when the snapshot arrives, not at the click.
void SearchWindow::HarvestCurrentPage(const QString& saveFolder, std::function<void()> done) {
    QPointer<SearchWindow> self(this);
    m_resultPage->TakeSnapshot([self, saveFolder, done](const PageSnapshot& page) {
        if (!self) return;
        ::HarvestCurrentPage(page, *self->m_list, saveFolder, self->m_openAccessOnlyCheck->isChecked());
        self->ShowCount();
        if (done) done();
    });
}

// The naming mode is kept even after a cancel and preselected next time. The folder is not passed
// on; callers read it from AppSettings().
void SearchWindow::AskSaveFolder(std::function<void(bool cancelled)> done) {
    QPointer<SearchWindow> self(this);
    ShowSaveFolderDialog(this, m_naming, [self, done](const SaveFolderOutcome& outcome) {
        if (!self) return;
        self->m_naming = outcome.naming;
        if (done) done(outcome.cancelled);
    });
}

// The button stays disabled until finish runs, which both branches hand to HarvestCurrentPage, so
// a second click cannot start an overlapping harvest. The signal is sent last, when the button can
// be used again.
void SearchWindow::OnAddPageClicked() {
    m_addPageButton->setEnabled(false);
    QPointer<SearchWindow> self(this);
    auto finish = [self] {
        if (!self) return;
        FitListColumns(self->m_listView, kAutoColumnWidth);
        self->m_addPageButton->setEnabled(true);
        Q_EMIT self->CurrentPageHarvested();
    };
    if (AppSettings().PromptSaveFolderOnHarvest == 1) {
        // Whether the dialog was cancelled does not matter: after "取消" the
        // harvest still runs, with the folder the dialog loaded from the settings.
        AskSaveFolder([self, finish](bool) {
            if (self) self->HarvestCurrentPage(AppSettings().SaveFolder, finish);
        });
    } else {
        HarvestCurrentPage(QString(), finish);
    }
}

bool SearchWindow::IsAddAllRunning() const {
    return m_addAllButton->text() != kAddAllCaption;
}

// One button starts and stops the run. The page number is checked on a stop click too, but the box
// is locked during a run, so text accepted at the start is still there.
void SearchWindow::OnAddAllClicked() {
    double number = 0;
    if (!ParseNumber(m_pageLimitBox->text(), &number)) {
        ShowError(QStringLiteral("最大页码数必须是数字！"));
        return;
    }
    const double whole = std::floor(number);
    // Converting a double outside the range of int is undefined, so the value is limited first:
    // 10.9 becomes 10, -0.5 becomes -1 and 1e12 becomes 2147483647.
    m_pageLimit = whole >= std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                  : whole <= std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                             : int(whole);
    m_pageLimitBox->setEnabled(false);
    if (IsAddAllRunning()) {
        // The flag is needed besides Stop: while the folder dialog is open there is no run yet,
        // and the dialog's callback tests the flag before it starts one.
        m_flags.addAllStop = true;
        if (m_run) {
            m_run->Stop();
        } else {
            OnAddAllFinished(AddAllEnd::Stopped);
        }
        return;
    }
    m_addAllButton->setText(kStopAddAllCaption);
    m_addAllButton->setStyleSheet(QStringLiteral("background-color: red;"));
    // Cleared before the dialog opens and not in its callback, where clearing it would lose a stop
    // or a window close that came in between.
    m_flags.addAllStop = false;
    const int limit = m_pageLimit;
    if (AppSettings().PromptSaveFolderOnHarvest == 1) {
        QPointer<SearchWindow> self(this);
        AskSaveFolder([self, limit](bool) {
            if (!self) return;
            if (self->m_flags.addAllStop) return self->OnAddAllFinished(AddAllEnd::Stopped);
            self->StartAddAll(limit);
        });
    } else {
        StartAddAll(limit);
    }
}

// The options are functions, so the run can ask for the current folder and boxes whenever it calls
// them. The page limit is mixed: its number is fixed at the click, while the box is read at each
// call, and an unticked box gives no limit.
void SearchWindow::StartAddAll(int pageLimit) {
    AddAllOptions options;
    options.saveFolder = [] {
        return AppSettings().PromptSaveFolderOnHarvest == 1 ? AppSettings().SaveFolder : QString();
    };
    options.openAccessOnly = [this] { return m_openAccessOnlyCheck->isChecked(); };
    options.pageLimit = [this, pageLimit]() -> std::optional<int> {
        if (m_pageLimitCheck->isChecked()) return pageLimit;
        return std::nullopt;
    };
    auto* run = new AddAllRun(*m_resultPage, *m_list, m_flags, *m_clock, m_timing, std::move(options), this);
    m_run = run;
    connect(run, &AddAllRun::PageHarvested, this, &SearchWindow::ShowCount);
    connect(run, &AddAllRun::Finished, this, [this, run](AddAllEnd end) {
        // The run is still inside its own signal here, so it must not be deleted at once;
        // deleteLater waits for the event loop.
        run->deleteLater();
        OnAddAllFinished(end);
    });
    // Start comes after the connections, so that a run ending at once still reports its end.
    run->Start();
}

void SearchWindow::OnAddAllFinished(AddAllEnd end) {
    m_addAllButton->setStyleSheet(QString());
    // Restoring the caption makes IsAddAllRunning false before the signal is sent, so a receiver
    // already finds the window ready for another run.
    m_addAllButton->setText(kAddAllCaption);
    m_pageLimitBox->setEnabled(true);
    FitListColumns(m_listView, kAutoColumnWidth);
    Q_EMIT AddAllFinished(end);
}

// Values set here are handed over when the next run is created. A null clock keeps the present
// one; a given clock is not owned and must outlive its use by the window.
void SearchWindow::SetAddAllTiming(const AddAllTiming& timing, const Clock* clock) {
    m_timing = timing;
    if (clock) m_clock = clock;
}

// --- unload -------------------------------------------------------------------

void SearchWindow::closeEvent(QCloseEvent* event) {
    // A running harvest or analysis ends with the window.
    m_flags.addAllStop = true;
    // Both kinds of work are asked to stop before the close is accepted. The flag above also
    // covers a folder dialog still waiting for its answer, when there is no run to stop.
    m_analysis->RequestStop();
    if (m_run) m_run->Stop();
    event->accept();
    MarkWindowUnloaded(this);
    // The cover window returns only when the download window is not loaded.
    if (!IsFormLoaded(windownames::kDownload)) ShowCoverWindow();
}
