/*
 * Builds the download window around a DownloadSession and keeps the two in step. The constructor
 * makes the controls, fills them from the stored settings, opens the session, and only then
 * connects the session's signals and the option controls. From then on a changed option control
 * leads to ApplyControlsToSession, which gathers the controls and AppSettings into one
 * DownloadOptions, while the session's signals bring back texts, speed, cues and options it
 * switched off. The method, proxy and size limit live in AppSettings, and their changes arrive
 * through SettingsEvents. Closing stores the choices, asks if work is running, closes the session
 * and finally sees whether the cover window must return.
 */
#include "download/gui/filedownloadwindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "app/gui/listdisplay.h"
#include "app/gui/namedcontrol.h"
#include "app/gui/widgetgeometry.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "app/windowgeometry.h"
#include "app/windownames.h"
#include "download/downloadsession.h"
#include "download/gui/blankfieldlabel.h"
#include "download/gui/downloadlistviewface.h"
#include "download/gui/filecheckmenu.h"
#include "download/gui/indicatorlamp.h"
#include "download/gui/listoperationsmenu.h"
#include "download/gui/loginpanel.h"
#include "download/gui/soundeffectcueplayer.h"
#include "download/gui/statuspanelbar.h"
#include "download/listoperations.h"
#include "download/transferrate.h"
#include "platform/prompt.h"

namespace {

const char* const kSlogan = "Korvane软件与网络技术同步！";
const char* const kCloseQuestion = "正在下载文件或者下载没有完成，要强制关闭窗口吗？";

// Design size of the window: 18000 x 6780 twips.
constexpr int kDesignWidthTwips = 18000;
constexpr int kDesignHeightTwips = 6780;
constexpr int kMaxIntervalSeconds = 600;
// Both fills the connection list and caps the count sent to the session, so the two cannot drift
// apart.
constexpr int kConnectionChoices = 6;

// Adds half a pixel before dividing, which rounds to the nearest pixel. At 15 twips to the pixel,
// 40 twips would give 47 / 15 = 3, where plain division gives 2.
int TwipsToPixels(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

void OpenMakerPage(const QString& relative) {
    // An empty relative part resolves to the maker's address itself; "latest/" and "custom/" are
    // resolved against it.
    QDesktopServices::openUrl(QUrl(appinfo::MakerSiteUrl()).resolved(QUrl(relative)));
}

}  // namespace

QIcon StateIcon(ItemState state) {
    switch (state) {
        case ItemState::Waiting:
            return QIcon(QStringLiteral(":/icons/state_waiting.png"));
        case ItemState::Downloading:
            return QIcon(QStringLiteral(":/icons/state_downloading.png"));
        case ItemState::Done:
            return QIcon(QStringLiteral(":/icons/state_done.png"));
        case ItemState::Failed:
            return QIcon(QStringLiteral(":/icons/state_failed.png"));
    }
    // Reached only by a value outside the four states, which gets an empty icon. The switch has no
    // default, so a compiler can warn when a new state lacks a case.
    return QIcon();
}


// The order of the steps matters: the face needs the list and the status bar, the menus need the
// face, and Load needs all the controls.
FileDownloadWindow::FileDownloadWindow(DownloadSession& session, QWidget* parent)
    : QMainWindow(parent), m_session(session) {
    setObjectName(windownames::kDownload);
    // An accepted close deletes the window, so whatever has to happen later must not hang on this
    // object; see the end of closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(TwipsToPixels(kDesignWidthTwips), TwipsToPixels(kDesignHeightTwips));

    m_body = Named(new QWidget(this), "body");
    setCentralWidget(m_body);
    // The central widget has no layout of its own. eventFilter catches its resizes and LayOut
    // places the tool bar, the list and the login panel.
    m_body->installEventFilter(this);

    BuildToolBar();
    BuildList();
    BuildStatusBar();
    m_face = std::make_unique<DownloadListViewFace>(m_listView, m_statusBar, this);
    BuildMenus();

    m_loginPlace = Named(new QWidget(m_body), "PicWebBK");
    m_loginPlace->hide();
    auto* login = new LoginPanel(m_session, *m_face, m_loginPlace);
    connect(m_loginButton, &QPushButton::clicked, login, &LoginPanel::ShowPanel);

    // Runs before the option controls are connected. Otherwise filling a list would already count
    // as a choice: adding the seconds to the empty interval list selects entry 0, and that 0 would
    // be written over the stored interval before it is read.
    Load();
    ConnectSession();
    ConnectOptionControls();
}

FileDownloadWindow::~FileDownloadWindow() = default;

void FileDownloadWindow::BuildToolBar() {
    m_toolBar = Named(new QWidget(m_body), "Picture3");
    m_toolBar->setAutoFillBackground(true);
    QPalette grey = m_toolBar->palette();
    grey.setColor(QPalette::Window, QColor(224, 224, 224));
    m_toolBar->setPalette(grey);
    m_toolBarPicture = Named(new QLabel(m_toolBar), "Image1");
    m_toolBarPicture->setPixmap(QPixmap(QStringLiteral(":/icons/toolbar.png")));
    m_toolBarPicture->setScaledContents(true);
    // Puts the picture behind the other children of the tool bar. It is in no layout, so
    // eventFilter stretches it whenever the tool bar changes size.
    m_toolBarPicture->lower();
    m_toolBar->installEventFilter(this);

    m_methodLabel = Named(new QLabel(QStringLiteral("下载方式："), m_toolBar), "Label7");
    m_switchMethodButton = Named(new QPushButton(QStringLiteral("切换"), m_toolBar), "Command26");
    m_switchMethodButton->setToolTip(QStringLiteral("更改下载方式"));
    auto* listHeading = Named(new QLabel(QStringLiteral("下载列表："), m_toolBar), "Label4");
    QFont heading = listHeading->font();
    // The font is asked for under its Chinese and its Latin name, since a system may know only one
    // of them; the label's own family is the last resort.
    heading.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), heading.family()});
    heading.setPointSize(9);
    heading.setBold(true);
    listHeading->setFont(heading);
    m_countLabel = Named(new QLabel(QStringLiteral("0条"), m_toolBar), "Label1");
    auto* sameNameHeading = Named(new QLabel(QStringLiteral("同名文件："), m_toolBar), "Label8");

    auto* sameNameGroup = Named(new QWidget(m_toolBar), "Picture1");
    m_skipOption = Named(new QRadioButton(QStringLiteral("跳过"), sameNameGroup), "Option1");
    m_overwriteOption = Named(new QRadioButton(QStringLiteral("覆盖"), sameNameGroup), "Option2");
    m_renameOption = Named(new QRadioButton(QStringLiteral("重命名"), sameNameGroup), "Option3");
    auto* sameName = new QButtonGroup(sameNameGroup);
    auto* options = new QHBoxLayout(sameNameGroup);
    options->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* option : {m_skipOption, m_overwriteOption, m_renameOption}) {
        sameName->addButton(option);
        options->addWidget(option);
    }
    // Stands until Load applies the stored policy, and agrees with what SelectedSameNamePolicy
    // answers when no button is checked.
    m_renameOption->setChecked(true);

    auto* interval =
        Named(new BlankFieldLabel(QStringLiteral("两个文件下载间隔：        秒"), m_toolBar), "Label5");
    m_intervalList = Named(new QComboBox(m_toolBar), "Combo2");
    m_intervalList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    interval->SetField(m_intervalList);

    auto* connectionsHeading = Named(new QLabel(QStringLiteral("线程数："), m_toolBar), "Label2");
    m_connectionList = Named(new QComboBox(m_toolBar), "Combo1");
    // The entry at index n - 1 reads n, so the stored index 2 stands for three connections.
    // ApplyControlsToSession takes the text, while the store keeps the index.
    for (int n = 1; n <= kConnectionChoices; ++n) m_connectionList->addItem(QString::number(n));

    m_startButton = Named(new QPushButton(QStringLiteral("开始下载"), m_toolBar), "Command4");
    m_stopButton = Named(new QPushButton(QStringLiteral("停止下载"), m_toolBar), "Command31");
    m_stopButton->setToolTip(QStringLiteral("停止下载"));
    m_loginButton = Named(new QPushButton(QStringLiteral("网页登录"), m_toolBar), "Command1");
    m_indicator = Named(new IndicatorLamp(QColor(255, 0, 0), m_toolBar), "Shape1");
    m_indicator->hide();

    m_autoRedownloadCheck = Named(new QCheckBox(QStringLiteral("自动重新下载："), m_toolBar), "Check3");
    m_redownloadChoiceList = Named(new QComboBox(m_toolBar), "Combo4");
    // ApplyControlsToSession casts the index straight to RedownloadChoice, so the order of these
    // entries must follow the values of that enumeration.
    m_redownloadChoiceList->addItems({QStringLiteral("出错项"), QStringLiteral("文件类型为HTM和HTML项"),
                                      QStringLiteral("出错项和文件类型为HTM和HTML项")});
    m_autoStartCheck =
        Named(new QCheckBox(QStringLiteral("当有待下载项时，自动启动下载"), m_toolBar), "Check4");
    m_fiveErrorStopCheck = Named(
        new QCheckBox(QStringLiteral("有5个以上下载出错或者网页文件，就停止下载"), m_toolBar), "Check5");
    m_soundCheck = Named(new QCheckBox(QStringLiteral("声音提示"), m_toolBar), "Check6");

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(m_methodLabel);
    first->addWidget(m_switchMethodButton);
    first->addSpacing(14);
    first->addWidget(listHeading);
    first->addWidget(m_countLabel);
    first->addSpacing(14);
    first->addWidget(sameNameHeading);
    first->addWidget(sameNameGroup);
    first->addSpacing(14);
    first->addWidget(interval);
    first->addSpacing(14);
    first->addWidget(connectionsHeading);
    first->addWidget(m_connectionList);
    // Takes up the spare width, which keeps the lamp and the three buttons at the right edge.
    first->addStretch(1);
    first->addWidget(m_indicator);
    first->addWidget(m_startButton);
    first->addWidget(m_stopButton);
    first->addWidget(m_loginButton);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(m_autoRedownloadCheck);
    second->addWidget(m_redownloadChoiceList);
    second->addSpacing(14);
    second->addWidget(m_autoStartCheck);
    second->addSpacing(14);
    second->addWidget(m_fiveErrorStopCheck);
    second->addSpacing(14);
    second->addWidget(m_soundCheck);
    second->addStretch(1);

    auto* rows = new QVBoxLayout(m_toolBar);
    rows->setContentsMargins(8, 5, 8, 5);
    rows->setSpacing(4);
    rows->addLayout(first);
    rows->addLayout(second);

    connect(m_switchMethodButton, &QPushButton::clicked, this, &FileDownloadWindow::SwitchMethod);
    connect(m_startButton, &QPushButton::clicked, &m_session, &DownloadSession::Start);
    connect(m_stopButton, &QPushButton::clicked, &m_session, &DownloadSession::Stop);
}

void FileDownloadWindow::BuildList() {
    m_listView = Named(new QTreeView(m_body), "ListView3");
    // The view does not take ownership of the model, which belongs to the session. setModel also
    // gives the view a new selection model, so it has to come before the connection to
    // selectionModel() below.
    m_listView->setModel(&m_session.List());
    m_listView->setRootIsDecorated(false);
    m_listView->setItemsExpandable(false);
    // Lets the view measure one row instead of each, which counts in a long list; it holds only
    // while the rows share one height.
    m_listView->setUniformRowHeights(true);
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setAllColumnsShowFocus(true);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setIconSize(QSize(16, 16));
    m_listView->setToolTip(QStringLiteral("双击鼠标：下载当前项或者打开文件"));
    m_listView->header()->setSectionsMovable(false);
    m_listView->header()->setStretchLastSection(false);
    for (int column = 0; column < DownloadColumn::Count; ++column)
        m_listView->setColumnWidth(column, TwipsToPixels(DownloadColumnWidthTwips(column)));
    // Why a failed item failed, when its columns cannot say it, shows in the
    // status bar as soon as the item is selected.
    connect(m_listView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QString reason = current.data(DownloadListModel::ReasonRole).toString();
                // Moving to an item without a reason leaves the panel's last text standing. The
                // list is built before the status bar, hence the test on m_statusBar.
                if (!reason.isEmpty() && m_statusBar) m_statusBar->SetPanelText(2, reason);
            });
}

void FileDownloadWindow::BuildStatusBar() {
    m_statusBar = Named(new StatusPanelBar({0, 1, 0, 0}, this), "StatusBar1");
    setStatusBar(m_statusBar);
    // Panels are counted from 1: the slogan, then the activity text, then the connection state or
    // page title, and last the summary.
    m_statusBar->SetPanelText(1, QString::fromUtf8(kSlogan));
    m_statusBar->Panel(1)->setToolTip(QString::fromUtf8(kSlogan));
    m_statusBar->Panel(1)->setCursor(Qt::PointingHandCursor);
    m_statusBar->Panel(3)->setMinimumWidth(160);
    // Measured with a summary of large counts plus 12 pixels to spare, so that the panel does not
    // grow and push its neighbours about while the numbers rise.
    m_statusBar->Panel(4)->setMinimumWidth(m_statusBar->Panel(4)->fontMetrics().horizontalAdvance(
                                               StatusSummaryText({99999, 9999, 99999, 99999, 9999})) +
                                           12);
    connect(m_statusBar, &StatusPanelBar::panelClicked, this, &FileDownloadWindow::OnPanelClicked);
}

void FileDownloadWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    m_listMenu = AddNamedMenu(bar, "menu下载", QStringLiteral("列表操作(&D)"));
    m_startEntry = AddNamedEntry(m_listMenu, "menu下载全部", QStringLiteral("开始下载"));
    m_stopEntry = AddNamedEntry(m_listMenu, "menu停止下载", QStringLiteral("停止下载"));
    m_listMenu->addSeparator();
    m_closeEntry = AddNamedEntry(m_listMenu, "menu退出本下载窗口", QStringLiteral("关闭本下载窗口"));
    // The operations menu is given the close entry, so that entry has to be in the list menu
    // already.
    WireListEvents(new ListOperationsMenu(m_session, *m_face, m_listMenu, m_closeEntry, this));

    QMenu* windows = AddNamedMenu(bar, "menu窗口", QStringLiteral("窗口(&W)"));
    QAction* searchWindow =
        AddNamedEntry(windows, "menu资料检索分析窗口", QStringLiteral("资料检索分析窗口"));

    QMenu* tools = AddNamedMenu(bar, "menu工具", QStringLiteral("工具(&T)"));
    QAction* options = AddNamedEntry(tools, "设置", QStringLiteral("设置"));
    m_autoLocateEntry = AddNamedEntry(tools, "menu自动定位到下载项", QStringLiteral("自动定位到下载项"));
    // The check mark is itself an option: ApplyControlsToSession reads it as autoLocate.
    m_autoLocateEntry->setCheckable(true);
    AddFileCheckEntries(m_session, tools);
    tools->addSeparator();
    QAction* clearCache = AddNamedEntry(tools, "menu清空IE浏览器缓存", QStringLiteral("清空IE浏览器缓存"));

    QMenu* help = AddNamedMenu(bar, "menu帮助", QStringLiteral("帮助(&H)"));
    QAction* about = AddNamedEntry(help, "关于", QStringLiteral("关于"));
    help->addSeparator();
    QAction* makerSite =
        AddNamedEntry(help, "menu作者网站Korvane软件", QStringLiteral("作者网站－Korvane软件"));
    QAction* latest = AddNamedEntry(help, "menu最新版本", QStringLiteral("最新版本"));
    QAction* custom = AddNamedEntry(help, "menu软件定制", QStringLiteral("软件定制"));

    // These two entries call the same session slots as the tool bar's start and stop buttons, so
    // both ways behave alike.
    connect(m_startEntry, &QAction::triggered, &m_session, &DownloadSession::Start);
    connect(m_stopEntry, &QAction::triggered, &m_session, &DownloadSession::Stop);
    connect(m_closeEntry, &QAction::triggered, this, &QWidget::close);
    // Every opening of the menu, from a right click or from the menu bar,
    // offers the stop entry as downloading stands then.
    connect(m_listMenu, &QMenu::aboutToShow, this, &FileDownloadWindow::UpdateStopEntry);
    connect(searchWindow, &QAction::triggered, this,
            [] { BringUpWindow(LoadWindow(windownames::kSearch), true); });
    connect(options, &QAction::triggered, this, [this] { ShowDialog(windownames::kOptions, this); });
    connect(clearCache, &QAction::triggered, this, [this] { ShowDialog(windownames::kClearCache, this); });
    connect(about, &QAction::triggered, this, [this] { ShowDialog(windownames::kAbout, this); });
    connect(makerSite, &QAction::triggered, this, [] { OpenMakerPage(QString()); });
    connect(latest, &QAction::triggered, this, [] { OpenMakerPage(QStringLiteral("latest/")); });
    connect(custom, &QAction::triggered, this, [] { OpenMakerPage(QStringLiteral("custom/")); });
}

void FileDownloadWindow::WireListEvents(ListOperationsMenu* operations) {
    // Names are never edited in place: the list has no edit triggers and its
    // items are not editable.
    connect(m_listView, &QAbstractItemView::clicked, operations, [operations](const QModelIndex& index) {
        // Hands on the item's id instead of its row, because a row number changes when items
        // before it are removed.
        operations->ItemClicked(index.data(DownloadListModel::IdRole).value<DownloadItemId>());
    });
    connect(m_listView, &QAbstractItemView::doubleClicked, operations, &ListOperationsMenu::ItemDoubleClicked);
    // A header sends sectionClicked only while its sections are clickable.
    m_listView->header()->setSectionsClickable(true);
    connect(m_listView->header(), &QHeaderView::sectionClicked, operations, &ListOperationsMenu::ColumnClicked);
    // A right click in the list: the list menu at the pointer.
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listView, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // A scroll area reports this position in the coordinates of its viewport. Mapping it from
        // the list itself would shift the menu by the height of the header.
        m_listMenu->popup(m_listView->viewport()->mapToGlobal(position));
    });
}

// Reads the stored settings into the shared AppSettings record and from there into the controls. A
// missing or unusable connection index or interval leaves its control at the first entry.
void FileDownloadWindow::Load() {
    AppSettingsRecord& settings = AppSettings();
    SettingsStore& store = Store();

    // Caption and icon.
    ApplyWindowLook(this, QStringLiteral("文件下载"));

    // The re-download choices, their drop-down as wide as the longest one.
    FitComboDropWidth(m_redownloadChoiceList);
    // This choice is not read from the store; each new window begins with the first entry.
    m_redownloadChoiceList->setCurrentIndex(0);

    // The state icons of the list.
    m_session.List().SetStateDecorations(
        {QVariant(StateIcon(ItemState::Waiting)), QVariant(StateIcon(ItemState::Downloading)),
         QVariant(StateIcon(ItemState::Done)), QVariant(StateIcon(ItemState::Failed))});
    // The rows alternate light green and white at a fixed height; the stripes
    // do not depend on the list's width, so one painting lasts for every resize.
    PaintRowStripes(m_listView, false, kDownloadListRowHeight);

    // The method, and the connection count that only the parallel method reads.
    ReadSetting(store, SettingKeys::DownloadMethod, settings.DownloadMethod);
    // A stored method that is neither 1 nor 2 would leave nothing that could
    // download: such a value counts as the default.
    const DownloadMethod method = DownloadMethodFromNumber(settings.DownloadMethod);
    // The cleaned number goes back into the shared record, so SwitchMethod and closeEvent work
    // with a valid method and the next write replaces a bad stored value.
    settings.DownloadMethod = qint16(DownloadMethodNumber(method));
    // Must come before the stored connection index is applied, because ShowMethod puts the list
    // back to 1.
    ShowMethod(method);
    if (method != DownloadMethod::Single) {
        // The index must be a whole number within the list. With six entries, "2" selects three
        // connections, while "2.5", "6" or "-1" leave the 1 that ShowMethod chose.
        double index = -1;
        if (ParseNumber(store.Read(SettingKeys::ConnectionIndex), &index) && index == int(index) &&
            index >= 0 && index < m_connectionList->count())
            m_connectionList->setCurrentIndex(int(index));
    }

    // The same-name policy.
    ReadSetting(store, SettingKeys::SameNamePolicy, settings.SameNamePolicy);
    // Checking a button here stores nothing yet, since the toggled handlers are connected after
    // Load.
    switch (SameNameActionFromText(settings.SameNamePolicy)) {
        case SameNameAction::Skip:
            m_skipOption->setChecked(true);
            break;
        case SameNameAction::Overwrite:
            m_overwriteOption->setChecked(true);
            break;
        case SameNameAction::Rename:
            m_renameOption->setChecked(true);
            break;
    }

    // Proxy and size limit.
    ReadSetting(store, SettingKeys::ProxyAddress, settings.ProxyAddress);
    ReadSetting(store, SettingKeys::ProxyPort, settings.ProxyPort);
    ReadSetting(store, SettingKeys::ProxyEnabled, settings.ProxyEnabled);
    ReadSetting(store, SettingKeys::MaxFileSizeMB, settings.MaxFileSizeMB);
    // Whether articles downloaded before are passed over.
    ReadSetting(store, SettingKeys::SkipArchivedArticles, settings.SkipArchivedArticles);

    // Where the window was last time.
    RestoreWindowGeometry(this);

    // The interval, 0 to 600 seconds.
    QStringList seconds;
    seconds.reserve(kMaxIntervalSeconds + 1);
    // 601 entries from 0 to 600, so an entry's index equals its number of seconds. The check below
    // and the write in ConnectOptionControls rely on that.
    for (int s = 0; s <= kMaxIntervalSeconds; ++s) seconds << QString::number(s);
    m_intervalList->addItems(seconds);
    double interval = 0;
    const bool stored = ParseNumber(store.Read(SettingKeys::DownloadInterval), &interval) &&
                        interval == int(interval) && interval >= 0 && interval <= kMaxIntervalSeconds;
    // A stored "30" selects 30 seconds; "2.5", "601" or text that is no number falls back to 0,
    // meaning no pause.
    m_intervalList->setCurrentIndex(stored ? int(interval) : 0);

    // The session takes the options as they stand now and opens: its
    // housekeeping tick runs from here on.
    ApplyControlsToSession();
    // Opened only after the options are in, so the first tick finds the restored method, interval
    // and limits and not the defaults.
    m_session.Open();
    MarkDownloadWindowLoaded();
    // The session's signals are not connected yet, so the count and the summary are fetched by
    // hand once.
    RefreshCountLabel();
    m_statusBar->SetPanelText(4, m_session.List().StatusSummary());
}

// Connects what the session and its list report to the controls that show it. It runs after Load,
// which has already put the first values in place.
void FileDownloadWindow::ConnectSession() {
    DownloadSession* session = &m_session;
    connect(session, &DownloadSession::optionsChanged, this, &FileDownloadWindow::ShowOptions);
    connect(session, &DownloadSession::schedulerRunningChanged, this, &FileDownloadWindow::UpdateStopEntry);
    // Goes to the menu entry only; the start button in the tool bar is not switched by this
    // signal.
    connect(session, &DownloadSession::startEnabled, m_startEntry, &QAction::setEnabled);
    connect(session, &DownloadSession::indicatorVisible, m_indicator, &QWidget::setVisible);
    connect(session, &DownloadSession::summary, this, [this](const QString& text) { m_statusBar->SetPanelText(4, text); });
    connect(session, &DownloadSession::activity, this,
            [this](const QString& text) { m_statusBar->SetPanelText(2, text); });
    connect(session, &DownloadSession::connectionState, this, &FileDownloadWindow::ShowInConnectionPanel);
    connect(session, &DownloadSession::transferRate, this, &FileDownloadWindow::ShowTransferRate);
    connect(session, &DownloadSession::scrollRequested, this, &FileDownloadWindow::ScrollIntoView);
    connect(session, &DownloadSession::cueRequested, this, &FileDownloadWindow::PlayCue);
    // The count label follows the list's length.
    DownloadListModel* list = &m_session.List();
    // Inserting, removing and resetting are the ways a model changes its row count, so the label
    // needs all three signals.
    connect(list, &QAbstractItemModel::rowsInserted, this, &FileDownloadWindow::RefreshCountLabel);
    connect(list, &QAbstractItemModel::rowsRemoved, this, &FileDownloadWindow::RefreshCountLabel);
    connect(list, &QAbstractItemModel::modelReset, this, &FileDownloadWindow::RefreshCountLabel);
    // The options dialog changes the method, the proxy and the size limit.
    connect(&SettingsEvents(), &SettingsNotifier::downloadMethodChanged, this,
            &FileDownloadWindow::TakeDownloadSettings);
    // Both settings signals lead to the same slot, which reads everything again from AppSettings;
    // it makes no difference which value changed.
    connect(&SettingsEvents(), &SettingsNotifier::transferSettingsChanged, this,
            &FileDownloadWindow::TakeDownloadSettings);
}

void FileDownloadWindow::ConnectOptionControls() {
    // One handler serves all the option controls: it sends the whole set each time, so no control
    // needs code of its own to update the session.
    const auto apply = [this] { ApplyControlsToSession(); };
    // The choices that outlive the window are stored as they change, so that
    // a program that ends without closing its window keeps them too.
    connect(m_connectionList, &QComboBox::currentIndexChanged, this,
            [](int index) { Store().Write(SettingKeys::ConnectionIndex, QString::number(index)); });
    // The index can be stored as the interval because the list counts up from 0 one second at a
    // time.
    connect(m_intervalList, &QComboBox::currentIndexChanged, this,
            [](int index) { Store().Write(SettingKeys::DownloadInterval, QString::number(index)); });
    for (QRadioButton* option : {m_skipOption, m_overwriteOption, m_renameOption})
        connect(option, &QRadioButton::toggled, this, [this](bool checked) {
            // Choosing another policy makes two buttons report, the one going off and the one
            // going on. Only the latter stores, so there is one write for each change.
            if (checked) StoreSameNamePolicy();
        });
    for (QRadioButton* option : {m_skipOption, m_overwriteOption, m_renameOption})
        connect(option, &QRadioButton::toggled, this, apply);
    // On one change the store handlers connected above run before this one, as Qt calls slots in
    // the order they were connected.
    for (QComboBox* list : {m_intervalList, m_connectionList, m_redownloadChoiceList})
        connect(list, &QComboBox::currentIndexChanged, this, apply);
    // These boxes, like the re-download choice, are only handed to the session here; they are not
    // written to the store.
    for (QCheckBox* check : {m_autoRedownloadCheck, m_autoStartCheck, m_fiveErrorStopCheck, m_soundCheck})
        connect(check, &QCheckBox::toggled, this, apply);
    connect(m_autoLocateEntry, &QAction::toggled, this, apply);
}

// Builds a complete DownloadOptions each time, starting from the defaults. A new option therefore
// has to be filled in here too, or any change of a control would set it back to its default in the
// session.
void FileDownloadWindow::ApplyControlsToSession() {
    DownloadOptions options;
    const AppSettingsRecord& settings = AppSettings();
    // No control holds the method, since the label only shows it, so it comes from the shared
    // record, as do the proxy and the size limit.
    options.method = DownloadMethodFromNumber(settings.DownloadMethod);
    bool ok = false;
    const int connections = m_connectionList->currentText().toInt(&ok);
    // An empty or unreadable text counts as one connection; a number outside 1 to 6 is brought to
    // the nearer end.
    options.connectionCount = ok ? qBound(1, connections, kConnectionChoices) : 1;
    const int interval = m_intervalList->currentText().toInt(&ok);
    options.intervalSeconds = ok ? qBound(0, interval, kMaxIntervalSeconds) : 0;
    options.sameNamePolicy = SelectedSameNamePolicy();
    options.autoRedownload = m_autoRedownloadCheck->isChecked();
    // A combo box without a selection has index -1, which becomes 0, so the cast yields one of the
    // three choices.
    options.redownloadChoice = RedownloadChoice(qBound(0, m_redownloadChoiceList->currentIndex(), 2));
    options.autoStart = m_autoStartCheck->isChecked();
    options.stopAfterFiveErrors = m_fiveErrorStopCheck->isChecked();
    options.soundCues = m_soundCheck->isChecked();
    options.autoLocate = m_autoLocateEntry->isChecked();
    options.maxFileSizeMB = settings.MaxFileSizeMB;
    // The setting is a number and only exactly 1 switches the proxy on. The address and port are
    // passed along even when it is off.
    options.proxy = {settings.ProxyEnabled == 1, settings.ProxyAddress, settings.ProxyPort};
    options.skipDownloadedBefore = settings.SkipArchivedArticles == 1;
    m_session.SetOptions(options);
}

void FileDownloadWindow::ShowOptions(const DownloadOptions& options) {
    // Only what the session changes by itself needs showing: "停止下载"
    // switches the automatic options off. The boxes show the session's
    // state here; they do not set it again.
    const QSignalBlocker autoStart(m_autoStartCheck);
    // Both boxes are blocked before either changes. Unblocked, clearing the first would call
    // ApplyControlsToSession while the second was still checked, and would send the session the
    // very option it had just switched off.
    const QSignalBlocker autoRedownload(m_autoRedownloadCheck);
    m_autoStartCheck->setChecked(options.autoStart);
    m_autoRedownloadCheck->setChecked(options.autoRedownload);
}

void FileDownloadWindow::ShowMethod(DownloadMethod method) {
    m_methodLabel->setText(QStringLiteral("下载方式：%1").arg(DownloadMethodNumber(method)));
    // Every method begins from one connection, and Load then puts the stored count back. Once the
    // option controls are connected, a change made here is also stored and sent to the session
    // like a user's choice.
    m_connectionList->setCurrentIndex(m_connectionList->findText(QStringLiteral("1")));
    // Only the parallel method uses the count, so the list is locked for the others.
    m_connectionList->setEnabled(method == DownloadMethod::Parallel);
}

void FileDownloadWindow::SwitchMethod() {
    // The switch does not stop running transfers; the new method applies
    // from the next scheduler tick, and is stored at once.
    const bool parallel = DownloadMethodFromNumber(AppSettings().DownloadMethod) == DownloadMethod::Parallel;
    // The label is not set here: downloadMethodChanged leads to TakeDownloadSettings, which shows
    // the method and passes it to the session, just as for a change in the options dialog.
    SetDownloadMethod(DownloadMethodNumber(parallel ? DownloadMethod::Single : DownloadMethod::Parallel));
    // Writes the number read back from AppSettings, so the store holds what the program now uses.
    Store().Write(SettingKeys::DownloadMethod, QString::number(AppSettings().DownloadMethod));
}

SameNameAction FileDownloadWindow::SelectedSameNamePolicy() const {
    if (m_skipOption->isChecked()) return SameNameAction::Skip;
    // With no button checked the answer is Rename, the choice that neither skips a download nor
    // replaces a file.
    return m_overwriteOption->isChecked() ? SameNameAction::Overwrite : SameNameAction::Rename;
}

void FileDownloadWindow::StoreSameNamePolicy() {
    AppSettingsRecord& settings = AppSettings();
    // The shared record and the store receive the same text, the form that Load turns back into an
    // action.
    settings.SameNamePolicy = SameNameActionText(SelectedSameNamePolicy());
    Store().Write(SettingKeys::SameNamePolicy, settings.SameNamePolicy);
}

void FileDownloadWindow::TakeDownloadSettings() {
    // Every change of the method made in this run, by "切换" or by the
    // settings dialog, is shown; the session takes it with the proxy and the
    // size limit.
    ShowMethod(DownloadMethodFromNumber(AppSettings().DownloadMethod));
    // Comes after ShowMethod, because the connection count is read from the list that ShowMethod
    // has just set.
    ApplyControlsToSession();
}

void FileDownloadWindow::SetCuePlayer(std::unique_ptr<CuePlayer> player) {
    // The window takes ownership and the player used so far is destroyed. A player set before the
    // first cue keeps the default one from being made.
    m_cuePlayer = std::move(player);
}

void FileDownloadWindow::PlayCue(Cue cue) {
    // Made at the first cue, so a window that never plays a sound creates no player.
    if (!m_cuePlayer) m_cuePlayer = std::make_unique<SoundEffectCuePlayer>();
    PlayCueSound(cue, *m_cuePlayer);
}

// --- what the window shows ------------------------------------------------------

void FileDownloadWindow::ShowInConnectionPanel(const QString& own) {
    // The panel's own text is kept apart from the text shown, so that a new speed can replace the
    // old one without taking the line to pieces.
    m_connectionOwn = own;
    m_connectionShown = ConnectionPanelText(own, m_rate);
    m_statusBar->SetPanelText(3, m_connectionShown);
}

void FileDownloadWindow::ShowTransferRate(const QString& rate) {
    // The panel's own text (a connection state, or the login page's title
    // the login panel put there) keeps its place before the speed.
    const QString shown = m_statusBar->PanelText(3);
    // If the panel still reads what was last put together here, its own part is m_connectionOwn.
    // If something else, such as a page title, was written there since, that whole text becomes
    // the own part. Taking the shown text every time would add one speed after another to the
    // line.
    const QString own = shown == m_connectionShown ? m_connectionOwn : shown;
    // Must be set before the next call, which reads m_rate to build the line.
    m_rate = rate;
    ShowInConnectionPanel(own);
}

void FileDownloadWindow::ScrollIntoView(DownloadItemId item) {
    const QModelIndex index = m_session.List().IndexOf(item);
    // An item that is no longer in the list has no valid index, and the list then stays where it
    // is.
    if (index.isValid()) m_listView->scrollTo(index);
}

void FileDownloadWindow::RefreshCountLabel() {
    m_countLabel->setText(CountLabelText(m_session.List().Count()));
}

void FileDownloadWindow::UpdateStopEntry() {
    // Asks the same guard function the list operations have at hand, with the rule that a running
    // scheduler or a transfer at work makes stopping possible.
    m_stopEntry->setEnabled(GuardHolds(m_session, ListGuard::SchedulerOrTransfer));
}

void FileDownloadWindow::OnPanelClicked(int number) {
    if (number == 1) {
        QDesktopServices::openUrl(QUrl(appinfo::MakerSiteUrl()));
        return;
    }
    // Panels 3 and 4 only show text, so a click on them does nothing.
    if (number != 2) return;
    // The activity panel shows a file path, an address or a status text; only
    // the first two are opened, and never through a shell.
    const QString text = m_statusBar->PanelText(2).trimmed();
    switch (ClassifyPanelText(text)) {
        case PanelTarget::WebAddress:
            // Strict parsing turns a malformed address into an invalid URL, where the default mode
            // would try to repair it into something the panel did not show.
            QDesktopServices::openUrl(QUrl(text, QUrl::StrictMode));
            break;
        case PanelTarget::LocalFile:
            // fromLocalFile keeps characters such as # and % as part of the name. Parsed as a URL,
            // "a#1.pdf" would lose everything from the # on.
            QDesktopServices::openUrl(QUrl::fromLocalFile(text));
            break;
        case PanelTarget::None:
            break;
    }
}

// --- window events ------------------------------------------------------------

void FileDownloadWindow::showEvent(QShowEvent* event) {
    // Shown by the analysis or from the search window: list, count and
    // summary are current from the first moment.
    RefreshCountLabel();
    // Signals keep the summary current while the window lives; this sets it once more before the
    // window appears.
    m_statusBar->SetPanelText(4, m_session.List().StatusSummary());
    QMainWindow::showEvent(event);
}

void FileDownloadWindow::changeEvent(QEvent* event) {
    // The event comes both when the window gains and when it loses the focus; the count is
    // refreshed only on gaining it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) RefreshCountLabel();
    QMainWindow::changeEvent(event);
}

bool FileDownloadWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == m_body)
            LayOut();
        else if (watched == m_toolBar)
            m_toolBarPicture->setGeometry(m_toolBar->rect());
    }
    // The resize is only observed here. Passing it to the base class lets the watched widget
    // handle it as usual.
    return QMainWindow::eventFilter(watched, event);
}

void FileDownloadWindow::LayOut() {
    // A minimized window has no useful size, so the last arrangement is kept until it is restored.
    if (isMinimized()) return;
    // Tool bar and list share a one-pixel margin; the list reaches down to the
    // status bar (menu bar and status bar lie outside the central area).
    constexpr int margin = 1;
    const int width = qMax(0, m_body->width() - 2 * margin);
    // The tool bar is as high as its two rows ask for. Setting its geometry can raise its own
    // resize event, through which eventFilter fits the picture.
    m_toolBar->setGeometry(margin, margin, width, m_toolBar->sizeHint().height());
    // QRect::bottom() is the last row inside the rectangle, so the next free one is one further: a
    // bar at y = 1 with height 60 has its bottom at 60, and the list begins at 61.
    const int listTop = m_toolBar->geometry().bottom() + 1;
    // With that bar and a body 400 pixels high the list gets 400 - 61 - 1 = 338 pixels. qMax turns
    // a negative height into 0 when the body is lower than the bar.
    const QRect listRect(margin, listTop, width, qMax(0, m_body->height() - listTop - margin));
    m_listView->setGeometry(listRect);
    // The login panel covers the list exactly; its browser keeps its top and
    // leaves a small margin right and below.
    m_loginPlace->setGeometry(listRect);
    // Looked up by name at each layout, since the browser widget need not exist yet; without it
    // only its place is sized.
    if (auto* web = m_loginPlace->findChild<QWidget*>(QStringLiteral("Web1"), Qt::FindDirectChildrenOnly)) {
        constexpr int inset = 3;  // 40 twips
        web->setGeometry(0, web->y(), qMax(0, listRect.width() - inset),
                         qMax(0, listRect.height() - web->y() - inset));
    }
}

// Runs in a fixed order: store the choices, ask, stop the work, save the position, mark the window
// unloaded, accept. A refusal leaves after the second step, with the session still running.
void FileDownloadWindow::closeEvent(QCloseEvent* event) {
    // While the question is open its event loop can deliver another close request. That one is
    // ignored, so the user is not asked twice and the session is not closed twice.
    if (m_closing) {
        event->ignore();
        return;
    }
    m_closing = true;
    AppSettingsRecord& settings = AppSettings();
    SettingsStore& store = Store();

    // Written even when the user then keeps the window open.
    StoreSameNamePolicy();
    store.Write(SettingKeys::DownloadMethod, QString::number(settings.DownloadMethod));

    // A window at work asks first.
    if (m_session.IsBusy() && !AskYesNo(QString::fromUtf8(kCloseQuestion))) {
        // Without this reset, a window kept open once would ignore every later attempt to close
        // it.
        m_closing = false;
        event->ignore();
        return;
    }

    // The login panel's reload tick off; the session stops its timers and
    // transfers, and lets go of its list.
    if (auto* loginTimer = findChild<QTimer*>(QStringLiteral("Timer2"))) loginTimer->stop();
    // Reached only when the session was idle or the user agreed, because it ends the running
    // transfers.
    m_session.Close();

    // Where the window was, and the connection count.
    SaveWindowGeometry(this);
    // Stores the index, not the number of connections: three connections are written as 2, which
    // is how Load reads it.
    store.Write(SettingKeys::ConnectionIndex, QString::number(m_connectionList->currentIndex()));

    // Balances MarkDownloadWindowLoaded in Load, and is done before the queued check below looks
    // at which windows are loaded.
    MarkWindowUnloaded(this);
    event->accept();

    // Two turns of the event queue let the last transfer events arrive;
    // then the cover comes back unless the search window is open.
    QTimer::singleShot(0, qApp, [] {
        // Both timers hang on qApp because this window deletes itself after the close; with the
        // window as context they would be dropped along with it.
        QTimer::singleShot(0, qApp, [] {
            // Asked only now and not at the close itself, so a search window opened or closed in
            // the meantime is taken into account.
            if (!IsFormLoaded(windownames::kSearch)) ShowCoverWindow();
        });
    });
}
