#include "search/gui/searchwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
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
#include <cmath>
#include <limits>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "app/gui/listdisplay.h"
#include "app/gui/shellhelpers.h"
#include "app/gui/widgetgeometry.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "app/windownames.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "search/analysislist.h"
#include "search/gui/analysisrunner.h"
#include "search/gui/browserview.h"
#include "search/gui/listcommands.h"
#include "search/gui/savefolderdialog.h"
#include "search/harvestrules.h"

namespace {

// The window's measures are kept in twips, 15 to the pixel.
constexpr int Px(int twips) {
    return (twips + 7) / 15;
}

constexpr int kPanelLeft = Px(20);
constexpr int kPanelTop = Px(120);
constexpr int kBarHeight = Px(120);
constexpr int kBarLowestGap = Px(1200);  // the bar stays this far above the bottom
constexpr int kBrowserInset = Px(20);
constexpr int kListInset = Px(50);
constexpr int kStripeRowHeight = 13;

const QString kAddAllCaption = QStringLiteral("加入全部到列表");
const QString kStopAddAllCaption = QStringLiteral("停止加入全部");

// The open-access mark: an open padlock, as the publisher shows it.
QPixmap OpenAccessPicture() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange(246, 130, 18);
    QPen shackle(orange, 2.0);
    shackle.setCapStyle(Qt::RoundCap);
    painter.setPen(shackle);
    QPainterPath arc;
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

QPushButton* MakeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QCheckBox* MakeCheckBox(const QString& name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QAction* MakeAction(QMenu* menu, const QString& name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

}  // namespace

SearchWindow::SearchWindow(DownloadSession* downloads, QWidget* parent)
    : QMainWindow(parent),
      m_list(std::make_unique<AnalysisListModel>()),
      m_downloads(downloads),
      m_clock(&SystemClock()) {
    setObjectName(windownames::kSearch);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(Px(9000), Px(5000));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("fWebSearchClient"));
    setCentralWidget(central);

    PicPanWeb = new QWidget(central);
    PicPanWeb->setObjectName(QStringLiteral("PicPanWeb"));
    WebBrowser1 = new BrowserView(PicPanWeb);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));

    PicBar = new QFrame(central);
    PicBar->setObjectName(QStringLiteral("PicBar"));
    PicBar->setAutoFillBackground(true);
    QPalette barPalette = PicBar->palette();
    barPalette.setColor(QPalette::Window, QColor(255, 224, 192));
    PicBar->setPalette(barPalette);
    PicBar->setCursor(Qt::SizeVerCursor);

    PicPanList = new QWidget(central);
    PicPanList->setObjectName(QStringLiteral("PicPanList"));
    BuildListPanel();
    BuildStatusBar();
    BuildMenus();

    central->installEventFilter(this);
    PicPanWeb->installEventFilter(this);
    PicPanList->installEventFilter(this);
    PicBar->installEventFilter(this);

    connect(WebBrowser1, &BrowserView::DocumentComplete, this, [this] { m_flags.pageLoading = false; });
    connect(WebBrowser1, &BrowserView::StatusTextChanged, m_statusText, &QLabel::setText);
    // What the page did to the user or to a harvest is said where the browser's status goes.
    connect(WebBrowser1, &BrowserView::ScriptDialogsSuppressed, m_statusText,
            [this] { m_statusText->setText(QStringLiteral("已阻止本页继续弹出脚本提示")); });
    connect(WebBrowser1, &BrowserView::PageNotAnswering, m_statusText,
            [this] { m_statusText->setText(QStringLiteral("网页没有响应，未能读取本页内容")); });
    connect(Check2, &QCheckBox::toggled, WebBrowser1, &BrowserView::SetSilent);
    connect(m_list.get(), &AnalysisListModel::CountChanged, this, &SearchWindow::ShowCount);
    connect(Command9, &QPushButton::clicked, this, &SearchWindow::OnCommand9);
    connect(Command4, &QPushButton::clicked, this, &SearchWindow::OnCommand4);
    m_analysis = new AnalysisRunner(this);
    m_maintenance = new ListCommands(this);

    Load();
}

SearchWindow::~SearchWindow() {
    // The view (and its page) must go before the list it may still be feeding.
    delete m_run;
    delete WebBrowser1;
}

void SearchWindow::BuildListPanel() {
    m_buttonColumn = new QWidget(PicPanList);
    auto* column = new QVBoxLayout(m_buttonColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    Command9 = MakeButton(QStringLiteral("Command9"), QStringLiteral("加入本页到列表"), m_buttonColumn);
    Command4 = MakeButton(QStringLiteral("Command4"), kAddAllCaption, m_buttonColumn);
    // Export is wired by ListCommands, the analysis buttons by AnalysisRunner.
    Command7 = MakeButton(QStringLiteral("Command7"), QStringLiteral("导出数据..."), m_buttonColumn);
    Command2 = MakeButton(QStringLiteral("Command2"), QStringLiteral("开始分析"), m_buttonColumn);
    Command3 = MakeButton(QStringLiteral("Command3"), QStringLiteral("停止分析"), m_buttonColumn);
    for (QPushButton* button : {Command9, Command4, Command7, Command2, Command3}) column->addWidget(button);
    column->addStretch();

    m_topRow = new QWidget(PicPanList);
    auto* row = new QHBoxLayout(m_topRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("待分析列表："), m_topRow);
    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("0"), m_topRow);
    Label1->setMinimumWidth(40);
    Check2 = MakeCheckBox(QStringLiteral("Check2"), QStringLiteral("禁止浏览器弹出脚本提示"), m_topRow);
    Check3 = MakeCheckBox(QStringLiteral("Check3"), QStringLiteral("只加入含"), m_topRow);
    const QPixmap openAccess = OpenAccessPicture();
    Image2 = MakeLabel(QStringLiteral("Image2"), QString(), m_topRow);
    Image2->setPixmap(openAccess);
    Label5 = MakeLabel(QStringLiteral("Label5"), QStringLiteral("的资料"), m_topRow);
    Check1 = MakeCheckBox(QStringLiteral("Check1"), QStringLiteral("加入到最大页码数："), m_topRow);
    Text1 = new QLineEdit(QStringLiteral("10"), m_topRow);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setFixedWidth(48);
    Image1 = MakeLabel(QStringLiteral("Image1"), QString(), m_topRow);
    Image1->setPixmap(openAccess);
    Label3 = MakeLabel(QStringLiteral("Label3"), QStringLiteral("属于开放下载的资料"), m_topRow);
    row->addWidget(Label2);
    row->addWidget(Label1);
    row->addSpacing(12);
    row->addWidget(Check2);
    row->addSpacing(12);
    row->addWidget(Check3);
    row->addWidget(Image2);
    row->addWidget(Label5);
    row->addSpacing(12);
    row->addWidget(Check1);
    row->addWidget(Text1);
    row->addSpacing(12);
    row->addWidget(Image1);
    row->addWidget(Label3);
    row->addStretch();

    ListView1 = new QTreeView(PicPanList);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(m_list.get());
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setToolTip(QStringLiteral("双击浏览选中的文章"));
    ListView1->header()->setStretchLastSection(false);
    const int designWidths[] = {Px(8000), Px(1440), Px(2000), Px(3000), Px(1440)};
    for (int column = 0; column < AnalysisListModel::ColumnCount; ++column)
        ListView1->setColumnWidth(column, designWidths[column]);

    PicPanPrograss = new QFrame(PicPanList);
    PicPanPrograss->setObjectName(QStringLiteral("PicPanPrograss"));
    PicPanPrograss->setAutoFillBackground(true);
    QPalette red = PicPanPrograss->palette();
    red.setColor(QPalette::Window, Qt::red);
    red.setColor(QPalette::WindowText, Qt::white);
    PicPanPrograss->setPalette(red);
    PicPanPrograss->setFrameShape(QFrame::Box);
    auto* progress = new QVBoxLayout(PicPanPrograss);
    Label11 = MakeLabel(QStringLiteral("Label11"), QStringLiteral("正在分析，请稍候..."), PicPanPrograss);
    Label11->setAlignment(Qt::AlignCenter);
    Command5 = MakeButton(QStringLiteral("Command5"), QStringLiteral("停止"), PicPanPrograss);
    progress->addWidget(Label11);
    progress->addWidget(Command5, 0, Qt::AlignCenter);
    PicPanPrograss->resize(Px(4200), Px(1200));
    PicPanPrograss->hide();
}

void SearchWindow::BuildStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    m_statusMaker = new QLabel(QStringLiteral("Korvane软件"), StatusBar1);
    m_statusMaker->setObjectName(QStringLiteral("StatusBar1Panel1"));
    m_statusMaker->setToolTip(QStringLiteral("Korvane软件"));
    m_statusMaker->setMinimumWidth(Px(1800));
    m_statusText = new QLabel(StatusBar1);
    m_statusText->setObjectName(QStringLiteral("StatusBar1Panel2"));
    StatusBar1->addWidget(m_statusMaker);
    StatusBar1->addWidget(m_statusText, 1);
}

void SearchWindow::BuildMenus() {
    menuBrowse = menuBar()->addMenu(QStringLiteral("浏览(&B)"));
    menuBrowse->setObjectName(QStringLiteral("menuBrowse"));
    menu打开查询首页 =
        MakeAction(menuBrowse, QStringLiteral("menu打开查询首页"), QStringLiteral("打开wiley首页"));
    menu打开指定网址 =
        MakeAction(menuBrowse, QStringLiteral("menu打开指定网址"), QStringLiteral("打开指定网址..."));
    menuBrowse->addSeparator();
    menu后退 = MakeAction(menuBrowse, QStringLiteral("menu后退"), QStringLiteral("后退"));
    menu前进 = MakeAction(menuBrowse, QStringLiteral("menu前进"), QStringLiteral("前进"));
    menuBrowse->addSeparator();
    menu关闭本窗口 = MakeAction(menuBrowse, QStringLiteral("menu关闭本窗口"), QStringLiteral("关闭本窗口"));

    // Also the pop-up menu of the analysis list.
    menuClear = menuBar()->addMenu(QStringLiteral("清除(&C)"));
    menuClear->setObjectName(QStringLiteral("menuClear"));
    menu清除选中项 = MakeAction(menuClear, QStringLiteral("menu清除选中项"), QStringLiteral("清除选中项"));
    menu清除分析成功项 =
        MakeAction(menuClear, QStringLiteral("menu清除分析成功项"), QStringLiteral("清除分析成功项"));
    menu清除标题含指定字符项 = MakeAction(menuClear, QStringLiteral("menu清除标题含指定字符项"),
                                          QStringLiteral("清除标题含指定字符项"));
    menu清除标题不含指定字符项 = MakeAction(menuClear, QStringLiteral("menu清除标题不含指定字符项"),
                                            QStringLiteral("清除标题不含指定字符项"));
    menu清空全部 = MakeAction(menuClear, QStringLiteral("menu清空全部"), QStringLiteral("清空全部"));

    menuTools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    menuTools->setObjectName(QStringLiteral("menuTools"));
    menu设置 = MakeAction(menuTools, QStringLiteral("menu设置"), QStringLiteral("设置"));
    menu打开下载窗口 =
        MakeAction(menuTools, QStringLiteral("menu打开下载窗口"), QStringLiteral("打开下载窗口"));
    menuTools->addSeparator();
    menu查看IE浏览器缓存 =
        MakeAction(menuTools, QStringLiteral("menu查看IE浏览器缓存"), QStringLiteral("查看IE浏览器缓存"));
    menu清空IE浏览器缓存 =
        MakeAction(menuTools, QStringLiteral("menu清空IE浏览器缓存"), QStringLiteral("清空IE浏览器缓存"));
    menu网页源码另存为 =
        MakeAction(menuTools, QStringLiteral("menu网页源码另存为"), QStringLiteral("网页源码另存为"));

    menuHelp = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    menu关于 = MakeAction(menuHelp, QStringLiteral("menu关于"), QStringLiteral("关于(&A)"));
    menuHelp->addSeparator();
    menu作者网站Korvane软件 = MakeAction(menuHelp, QStringLiteral("menu作者网站Korvane软件"),
                                         QStringLiteral("作者网站－Korvane软件"));
    menu最新版本 = MakeAction(menuHelp, QStringLiteral("menu最新版本"), QStringLiteral("最新版本"));
    menu软件定制 = MakeAction(menuHelp, QStringLiteral("menu软件定制"), QStringLiteral("软件定制"));

    connect(menu打开查询首页, &QAction::triggered, this, &SearchWindow::OpenHomePage);
    connect(menu打开指定网址, &QAction::triggered, this, &SearchWindow::OpenGivenAddress);
    connect(menu后退, &QAction::triggered, WebBrowser1, &BrowserView::GoBack);
    connect(menu前进, &QAction::triggered, WebBrowser1, &BrowserView::GoForward);
    connect(menu关闭本窗口, &QAction::triggered, this, &QWidget::close);
    connect(menu设置, &QAction::triggered, this, [this] { ShowDialog(windownames::kOptions, this); });
    connect(menu打开下载窗口, &QAction::triggered, this,
            [] { BringUpWindow(LoadWindow(windownames::kDownload), false); });
    connect(menu查看IE浏览器缓存, &QAction::triggered, this, [this] { ShowDialog(windownames::kCache, this); });
    connect(menu清空IE浏览器缓存, &QAction::triggered, this, [this] { ShowDialog(windownames::kClearCache, this); });
    connect(menu关于, &QAction::triggered, this, [this] { ShowDialog(windownames::kAbout, this); });
    connect(menu作者网站Korvane软件, &QAction::triggered, this,
            [] { OpenInBrowser(appinfo::MakerSiteUrl(), false); });
    connect(menu最新版本, &QAction::triggered, this,
            [] { OpenInBrowser(appinfo::MakerSiteUrl() + QStringLiteral("download/"), false); });
    connect(menu软件定制, &QAction::triggered, this,
            [] { OpenInBrowser(appinfo::MakerSiteUrl() + QStringLiteral("custom/"), false); });
}

void SearchWindow::Load() {
    ApplyWindowLook(this, QStringLiteral("wiley数据检索分析"));
    ReadSetting(Store(), SettingKeys::PromptSaveFolderOnHarvest, AppSettings().PromptSaveFolderOnHarvest);
    Check2->setChecked(true);
    WebBrowser1->SetSilent(true);
    MaximiseWindow(this);
    show();
    OpenHomePage();
    m_analysisStop = true;
}

// --- layout -----------------------------------------------------------------

void SearchWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_laidOut) LayoutWindow();
}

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
    PicBar->setGeometry(kPanelLeft, m_barTop, panelWidth, kBarHeight);
    PicPanWeb->setGeometry(kPanelLeft, kPanelTop, panelWidth, qMax(0, m_barTop - kPanelTop));
    const int listTop = m_barTop + kBarHeight;
    PicPanList->setGeometry(kPanelLeft, listTop, panelWidth, qMax(0, height - listTop - kPanelLeft));
    PaintRowStripes(ListView1, false, kStripeRowHeight);
}

void SearchWindow::LayoutBrowserPanel() {
    WebBrowser1->setGeometry(0, 0, qMax(0, PicPanWeb->width() - kBrowserInset),
                             qMax(0, PicPanWeb->height() - kBrowserInset));
}

void SearchWindow::LayoutListPanel() {
    const int width = PicPanList->width();
    const int height = PicPanList->height();
    const int columnWidth =
        qMax(Command9->sizeHint().width(),
             Command4->fontMetrics().horizontalAdvance(kStopAddAllCaption + QStringLiteral("MM")));
    m_buttonColumn->setGeometry(4, 4, columnWidth, qMax(0, height - 8));
    const int listLeft = 4 + columnWidth + 6;
    const int rowHeight = m_topRow->sizeHint().height();
    m_topRow->setGeometry(listLeft, 3, qMax(0, width - listLeft - kListInset), rowHeight);
    const int listTop = 3 + rowHeight + 4;
    ListView1->setGeometry(listLeft, listTop, qMax(0, width - listLeft - kListInset),
                           qMax(0, height - listTop - kListInset));
    PicPanPrograss->move((width - PicPanPrograss->width()) / 2, (height - PicPanPrograss->height()) / 2);
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == centralWidget()) {
            LayoutWindow();
        } else if (watched == PicPanWeb) {
            LayoutBrowserPanel();
        } else if (watched == PicPanList) {
            LayoutListPanel();
        }
    } else if (watched == PicBar && HandleBarMouse(event)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool SearchWindow::HandleBarMouse(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            PicBar->raise();
            return true;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) return false;
            // The bar follows the pointer; the panels follow at the release.
            m_barTop = PicBar->y() + qRound(mouse->position().y());
            PicBar->move(PicBar->x(), m_barTop);
            return true;
        }
        case QEvent::MouseButtonRelease:
            m_barPlaced = true;
            m_barTop = PicBar->y();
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
    Check2->setChecked(true);
    PicPanWeb->raise();
    WebBrowser1->Navigate(appinfo::HomePageUrl());
}

void SearchWindow::OpenGivenAddress() {
    const QString address =
        Prompt()
            .Input(QStringLiteral("请输入需要打开的网址："), QStringLiteral("请输入..."), QString())
            .trimmed();
    // Secure sites get their script prompts (sign-in pages ask questions).
    Check2->setChecked(!address.toLower().startsWith(QLatin1String("https://")));
    if (!address.isEmpty()) WebBrowser1->Navigate(address);
}

QString SearchWindow::StatusPanelText(int panel) const {
    if (panel == 1) return m_statusMaker->text();
    if (panel == 2) return m_statusText->text();
    return {};
}

// --- harvesting ---------------------------------------------------------------

void SearchWindow::ShowCount() {
    Label1->setText(QString::number(m_list->Count()));
}

void SearchWindow::HarvestCurrentPage(const QString& saveFolder, std::function<void()> done) {
    QPointer<SearchWindow> self(this);
    WebBrowser1->TakeSnapshot([self, saveFolder, done](const PageSnapshot& page) {
        if (!self) return;
        ::HarvestCurrentPage(page, *self->m_list, saveFolder, self->Check3->isChecked());
        self->ShowCount();
        if (done) done();
    });
}

void SearchWindow::AskSaveFolder(std::function<void(bool cancelled)> done) {
    QPointer<SearchWindow> self(this);
    ShowSaveFolderDialog(this, m_useUrlFileName, [self, done](const SaveFolderOutcome& outcome) {
        if (!self) return;
        self->m_useUrlFileName = outcome.useUrlFileName;
        if (done) done(outcome.cancelled);
    });
}

void SearchWindow::OnCommand9() {
    Command9->setEnabled(false);
    QPointer<SearchWindow> self(this);
    auto finish = [self] {
        if (!self) return;
        FitListColumns(self->ListView1, kAutoColumnWidth);
        self->Command9->setEnabled(true);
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
    return Command4->text() != kAddAllCaption;
}

void SearchWindow::OnCommand4() {
    double number = 0;
    if (!ParseNumber(Text1->text(), &number)) {
        ShowError(QStringLiteral("最大页码数必须是数字！"));
        return;
    }
    const double whole = std::floor(number);
    m_pageLimit = whole >= std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                  : whole <= std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                             : int(whole);
    Text1->setEnabled(false);
    if (IsAddAllRunning()) {
        m_flags.addAllStop = true;
        if (m_run) {
            m_run->Stop();
        } else {
            OnAddAllFinished(AddAllEnd::Stopped);
        }
        return;
    }
    Command4->setText(kStopAddAllCaption);
    Command4->setStyleSheet(QStringLiteral("background-color: red;"));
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

void SearchWindow::StartAddAll(int pageLimit) {
    AddAllOptions options;
    options.saveFolder = [] {
        return AppSettings().PromptSaveFolderOnHarvest == 1 ? AppSettings().SaveFolder : QString();
    };
    options.openAccessOnly = [this] { return Check3->isChecked(); };
    options.pageLimit = [this, pageLimit]() -> std::optional<int> {
        if (Check1->isChecked()) return pageLimit;
        return std::nullopt;
    };
    auto* run = new AddAllRun(*WebBrowser1, *m_list, m_flags, *m_clock, m_timing, std::move(options), this);
    m_run = run;
    connect(run, &AddAllRun::PageHarvested, this, &SearchWindow::ShowCount);
    connect(run, &AddAllRun::Finished, this, [this, run](AddAllEnd end) {
        run->deleteLater();
        OnAddAllFinished(end);
    });
    run->Start();
}

void SearchWindow::OnAddAllFinished(AddAllEnd end) {
    Command4->setStyleSheet(QString());
    Command4->setText(kAddAllCaption);
    Text1->setEnabled(true);
    FitListColumns(ListView1, kAutoColumnWidth);
    Q_EMIT AddAllFinished(end);
}

void SearchWindow::SetAddAllTiming(const AddAllTiming& timing, const Clock* clock) {
    m_timing = timing;
    if (clock) m_clock = clock;
}

// --- unload -------------------------------------------------------------------

void SearchWindow::closeEvent(QCloseEvent* event) {
    // A running harvest or analysis ends with the window.
    m_flags.addAllStop = true;
    m_analysisStop = true;
    if (m_run) m_run->Stop();
    event->accept();
    MarkWindowUnloaded(this);
    if (!IsFormLoaded(windownames::kDownload)) ShowCoverWindow();
}
