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
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "app/gui/coverwindow.h"
#include "app/gui/listdisplay.h"
#include "app/gui/optionsdialog.h"
#include "app/gui/widgetgeometry.h"
#include "app/gui/windowhub.h"
#include "app/settingsstore.h"
#include "app/windowgeometry.h"
#include "app/windownames.h"
#include "download/gui/blankfieldlabel.h"
#include "download/gui/filecheckmenu.h"
#include "download/gui/indicatorlamp.h"
#include "download/gui/listoperationsmenu.h"
#include "download/gui/loginpanel.h"
#include "download/gui/soundeffectcueplayer.h"
#include "download/gui/statuspanelbar.h"
#include "download/transferrate.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "tools/gui/aboutwindow.h"
#include "tools/gui/cachewindow.h"

namespace {

const char* const kSlogan = "Korvane软件与网络技术同步！";
const char* const kCloseQuestion = "正在下载文件或者下载没有完成，要强制关闭窗口吗？";

// Design size of the window: 18000 x 6780 twips.
constexpr int kDesignWidthTwips = 18000;
constexpr int kDesignHeightTwips = 6780;
constexpr int kRowStripeHeight = 17;
constexpr int kMaxIntervalSeconds = 600;
constexpr int kConnectionChoices = 6;

template <typename T>
T* Named(T* object, const char* name) {
    object->setObjectName(QString::fromUtf8(name));
    return object;
}

int TwipsToPixels(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

QAction* NamedAction(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

QMenu* NamedMenu(QMenuBar* bar, const char* name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromUtf8(name));
    return menu;
}

void OpenMakerPage(const QString& relative) {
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
    return QIcon();
}

// The window as its session sees it: the tool bar's choices in, the session's
// reports out to the timer, the indicator, the menu, the status bar and the list.
class FileDownloadWindow::SessionView : public DownloadSessionView {
public:
    explicit SessionView(FileDownloadWindow* window) : m_window(window) {}

    DownloadOptions Options() const override { return m_window->Options(); }
    void ClearAutomaticOptions() override {
        m_window->Check4->setChecked(false);
        m_window->Check3->setChecked(false);
    }
    void SetSchedulerTimerOn(bool on) override {
        if (on)
            m_window->Timer_Down->start();
        else
            m_window->Timer_Down->stop();
    }
    void SetIndicatorVisible(bool visible) override { m_window->Shape1->setVisible(visible); }
    void SetStartEnabled(bool enabled) override { m_window->menu下载全部->setEnabled(enabled); }
    void ShowActivity(const QString& text) override { m_window->StatusBar1->SetPanelText(2, text); }
    void ShowConnectionState(const QString& text) override { ShowInPanel3(text); }
    void ShowTransferRate(const QString& text) override {
        // The panel's own text (a connection state, or the login page's title
        // the login panel put there) keeps its place before the speed.
        const QString shown = m_window->StatusBar1->PanelText(3);
        const QString own = shown == m_panel3 ? m_panel3Own : shown;
        m_rate = text;
        ShowInPanel3(own);
    }
    void ShowSummary(const QString& text) override { m_window->StatusBar1->SetPanelText(4, text); }
    void ScrollIntoView(DownloadItemId item) override {
        const QModelIndex index = m_window->List()->IndexOf(item);
        if (index.isValid()) m_window->ListView3->scrollTo(index);
    }
    void PlayCue(Cue cue) override { m_window->PlayCueSound(cue); }

private:
    void ShowInPanel3(const QString& own) {
        m_panel3Own = own;
        m_panel3 = ConnectionPanelText(own, m_rate);
        m_window->StatusBar1->SetPanelText(3, m_panel3);
    }

    FileDownloadWindow* m_window;
    QString m_rate;       // the speed shown after the panel's own text
    QString m_panel3Own;  // the panel's own text as last shown here
    QString m_panel3;     // what this view last put into panel 3
};

FileDownloadWindow::FileDownloadWindow(Clock* clock, QWidget* parent)
    : QMainWindow(parent), m_view(std::make_unique<SessionView>(this)) {
    setObjectName(windownames::kDownload);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(TwipsToPixels(kDesignWidthTwips), TwipsToPixels(kDesignHeightTwips));

    // The session starts its interval now, as the window loads.
    m_session = new DownloadSession(m_view.get(), clock, this);
    m_session->setObjectName(QStringLiteral("DownloadSession"));

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("body"));
    setCentralWidget(m_body);
    m_body->installEventFilter(this);

    BuildToolBar();
    BuildList();
    BuildStatusBar();
    BuildMenus();

    PicWebBK = Named(new QWidget(m_body), "PicWebBK");
    PicWebBK->hide();
    new LoginPanel(this);

    Timer_Down = Named(new QTimer(this), "Timer_Down");
    Timer_Down->setInterval(1000);
    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, m_session, &DownloadSession::Housekeeping);
    connect(Timer_Down, &QTimer::timeout, m_session, &DownloadSession::Tick);
    connect(&SettingsEvents(), &SettingsNotifier::downloadMethodChanged, this,
            &FileDownloadWindow::ShowMethod);
    // The count label follows the list's length.
    connect(List(), &QAbstractItemModel::rowsInserted, this, &FileDownloadWindow::RefreshCountLabel);
    connect(List(), &QAbstractItemModel::rowsRemoved, this, &FileDownloadWindow::RefreshCountLabel);
    connect(List(), &QAbstractItemModel::modelReset, this, &FileDownloadWindow::RefreshCountLabel);

    Load();
}

FileDownloadWindow::~FileDownloadWindow() {
    // The transfers end while the window they report to still exists.
    delete m_session;
}

void FileDownloadWindow::BuildToolBar() {
    Picture3 = Named(new QWidget(m_body), "Picture3");
    Picture3->setAutoFillBackground(true);
    QPalette grey = Picture3->palette();
    grey.setColor(QPalette::Window, QColor(224, 224, 224));
    Picture3->setPalette(grey);
    Image1 = Named(new QLabel(Picture3), "Image1");
    Image1->setPixmap(QPixmap(QStringLiteral(":/icons/toolbar.png")));
    Image1->setScaledContents(true);
    Image1->lower();
    Picture3->installEventFilter(this);

    Label7 = Named(new QLabel(QStringLiteral("下载方式："), Picture3), "Label7");
    Command26 = Named(new QPushButton(QStringLiteral("切换"), Picture3), "Command26");
    Command26->setToolTip(QStringLiteral("更改下载方式"));
    Label4 = Named(new QLabel(QStringLiteral("下载列表："), Picture3), "Label4");
    QFont heading = Label4->font();
    heading.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), heading.family()});
    heading.setPointSize(9);
    heading.setBold(true);
    Label4->setFont(heading);
    Label1 = Named(new QLabel(QStringLiteral("0条"), Picture3), "Label1");
    Label8 = Named(new QLabel(QStringLiteral("同名文件："), Picture3), "Label8");

    Picture1 = Named(new QWidget(Picture3), "Picture1");
    Option1 = Named(new QRadioButton(QStringLiteral("跳过"), Picture1), "Option1");
    Option2 = Named(new QRadioButton(QStringLiteral("覆盖"), Picture1), "Option2");
    Option3 = Named(new QRadioButton(QStringLiteral("重命名"), Picture1), "Option3");
    auto* sameName = new QButtonGroup(Picture1);
    sameName->addButton(Option1);
    sameName->addButton(Option2);
    sameName->addButton(Option3);
    Option3->setChecked(true);
    auto* options = new QHBoxLayout(Picture1);
    options->setContentsMargins(0, 0, 0, 0);
    options->addWidget(Option1);
    options->addWidget(Option2);
    options->addWidget(Option3);

    auto* interval =
        Named(new BlankFieldLabel(QStringLiteral("两个文件下载间隔：        秒"), Picture3), "Label5");
    Label5 = interval;
    Combo2 = Named(new QComboBox(Picture3), "Combo2");
    Combo2->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    interval->SetField(Combo2);

    Label2 = Named(new QLabel(QStringLiteral("线程数："), Picture3), "Label2");
    Combo1 = Named(new QComboBox(Picture3), "Combo1");
    for (int n = 1; n <= kConnectionChoices; ++n) Combo1->addItem(QString::number(n));

    Command4 = Named(new QPushButton(QStringLiteral("开始下载"), Picture3), "Command4");
    Command31 = Named(new QPushButton(QStringLiteral("停止下载"), Picture3), "Command31");
    Command31->setToolTip(QStringLiteral("停止下载"));
    Command1 = Named(new QPushButton(QStringLiteral("网页登录"), Picture3), "Command1");
    Shape1 = Named(new IndicatorLamp(QColor(255, 0, 0), Picture3), "Shape1");
    Shape1->hide();

    Check3 = Named(new QCheckBox(QStringLiteral("自动重新下载："), Picture3), "Check3");
    Combo4 = Named(new QComboBox(Picture3), "Combo4");
    Combo4->addItems({QStringLiteral("出错项"), QStringLiteral("文件类型为HTM和HTML项"),
                      QStringLiteral("出错项和文件类型为HTM和HTML项")});
    Check4 = Named(new QCheckBox(QStringLiteral("当有待下载项时，自动启动下载"), Picture3), "Check4");
    Check5 =
        Named(new QCheckBox(QStringLiteral("有5个以上下载出错或者网页文件，就停止下载"), Picture3), "Check5");
    Check6 = Named(new QCheckBox(QStringLiteral("声音提示"), Picture3), "Check6");

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(Label7);
    first->addWidget(Command26);
    first->addSpacing(14);
    first->addWidget(Label4);
    first->addWidget(Label1);
    first->addSpacing(14);
    first->addWidget(Label8);
    first->addWidget(Picture1);
    first->addSpacing(14);
    first->addWidget(Label5);
    first->addSpacing(14);
    first->addWidget(Label2);
    first->addWidget(Combo1);
    first->addStretch(1);
    first->addWidget(Shape1);
    first->addWidget(Command4);
    first->addWidget(Command31);
    first->addWidget(Command1);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(Check3);
    second->addWidget(Combo4);
    second->addSpacing(14);
    second->addWidget(Check4);
    second->addSpacing(14);
    second->addWidget(Check5);
    second->addSpacing(14);
    second->addWidget(Check6);
    second->addStretch(1);

    auto* rows = new QVBoxLayout(Picture3);
    rows->setContentsMargins(8, 5, 8, 5);
    rows->setSpacing(4);
    rows->addLayout(first);
    rows->addLayout(second);

    connect(Command26, &QPushButton::clicked, this, &FileDownloadWindow::SwitchMethod);
    connect(Command4, &QPushButton::clicked, this, &FileDownloadWindow::StartDownloads);
    connect(Command31, &QPushButton::clicked, this, &FileDownloadWindow::StopDownloads);
}

void FileDownloadWindow::BuildList() {
    ListView3 = Named(new QTreeView(m_body), "ListView3");
    ListView3->setModel(List());
    ListView3->setRootIsDecorated(false);
    ListView3->setItemsExpandable(false);
    ListView3->setUniformRowHeights(true);
    ListView3->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView3->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView3->setAllColumnsShowFocus(true);
    ListView3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView3->setIconSize(QSize(16, 16));
    ListView3->setToolTip(QStringLiteral("双击鼠标：下载当前项或者打开文件"));
    ListView3->header()->setSectionsMovable(false);
    ListView3->header()->setStretchLastSection(false);
    for (int column = 0; column < DownloadColumn::Count; ++column)
        ListView3->setColumnWidth(column, TwipsToPixels(DownloadColumnWidthTwips(column)));
    // Why a failed item failed, when its columns cannot say it, shows in the
    // status bar as soon as the item is selected.
    connect(ListView3->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QString reason = current.data(DownloadListModel::ReasonRole).toString();
                if (!reason.isEmpty() && StatusBar1) StatusBar1->SetPanelText(2, reason);
            });
}

void FileDownloadWindow::BuildStatusBar() {
    StatusBar1 = Named(new StatusPanelBar({0, 1, 0, 0}, this), "StatusBar1");
    setStatusBar(StatusBar1);
    StatusBar1->SetPanelText(1, QString::fromUtf8(kSlogan));
    StatusBar1->Panel(1)->setToolTip(QString::fromUtf8(kSlogan));
    StatusBar1->Panel(1)->setCursor(Qt::PointingHandCursor);
    StatusBar1->Panel(3)->setMinimumWidth(160);
    StatusBar1->Panel(4)->setMinimumWidth(StatusBar1->Panel(4)->fontMetrics().horizontalAdvance(
                                              StatusSummaryText({99999, 9999, 99999, 99999, 9999})) +
                                          12);
    connect(StatusBar1, &StatusPanelBar::panelClicked, this, &FileDownloadWindow::OnPanelClicked);
}

void FileDownloadWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    menu下载 = NamedMenu(bar, "menu下载", QStringLiteral("列表操作(&D)"));
    menu下载全部 = NamedAction(menu下载, "menu下载全部", QStringLiteral("开始下载"));
    menu停止下载 = NamedAction(menu下载, "menu停止下载", QStringLiteral("停止下载"));
    menu下载->addSeparator();
    menu退出本下载窗口 = NamedAction(menu下载, "menu退出本下载窗口", QStringLiteral("关闭本下载窗口"));
    AddListOperationEntries(this);

    menu窗口 = NamedMenu(bar, "menu窗口", QStringLiteral("窗口(&W)"));
    menu资料检索分析窗口 = NamedAction(menu窗口, "menu资料检索分析窗口", QStringLiteral("资料检索分析窗口"));

    menu工具 = NamedMenu(bar, "menu工具", QStringLiteral("工具(&T)"));
    设置 = NamedAction(menu工具, "设置", QStringLiteral("设置"));
    menu自动定位到下载项 = NamedAction(menu工具, "menu自动定位到下载项", QStringLiteral("自动定位到下载项"));
    menu自动定位到下载项->setCheckable(true);
    AddFileCheckEntries(this);
    menu工具->addSeparator();
    QAction* clearCache = NamedAction(menu工具, "menu清空IE浏览器缓存", QStringLiteral("清空IE浏览器缓存"));
    connect(clearCache, &QAction::triggered, this, [] { ClearBrowserCache(); });

    menu帮助 = NamedMenu(bar, "menu帮助", QStringLiteral("帮助(&H)"));
    QAction* about = NamedAction(menu帮助, "关于", QStringLiteral("关于"));
    connect(about, &QAction::triggered, this, [this] { ShowAboutWindow(this); });
    menu帮助->addSeparator();
    menu作者网站Korvane软件 =
        NamedAction(menu帮助, "menu作者网站Korvane软件", QStringLiteral("作者网站－Korvane软件"));
    menu最新版本 = NamedAction(menu帮助, "menu最新版本", QStringLiteral("最新版本"));
    menu软件定制 = NamedAction(menu帮助, "menu软件定制", QStringLiteral("软件定制"));

    connect(menu下载全部, &QAction::triggered, this, &FileDownloadWindow::StartDownloads);
    connect(menu停止下载, &QAction::triggered, this, &FileDownloadWindow::StopDownloads);
    connect(menu退出本下载窗口, &QAction::triggered, this, &QWidget::close);
    connect(menu资料检索分析窗口, &QAction::triggered, this, &FileDownloadWindow::ShowSearchWindow);
    connect(设置, &QAction::triggered, this, [this] { ShowOptionsDialog(this); });
    connect(menu作者网站Korvane软件, &QAction::triggered, this, [] { OpenMakerPage(QString()); });
    connect(menu最新版本, &QAction::triggered, this, [] { OpenMakerPage(QStringLiteral("latest/")); });
    connect(menu软件定制, &QAction::triggered, this, [] { OpenMakerPage(QStringLiteral("custom/")); });
}

void FileDownloadWindow::Load() {
    AppSettingsRecord& settings = AppSettings();
    SettingsStore& store = Store();

    // Caption and icon.
    ApplyWindowLook(this, QStringLiteral("文件下载"));

    // The re-download choices, their drop-down as wide as the longest one.
    FitComboDropWidth(Combo4);
    Combo4->setCurrentIndex(0);

    // An empty list with its state icons.
    AttachListIcons();

    // The method, and the connection count that only method 2 reads.
    ReadSetting(store, SettingKeys::DownloadMethod, settings.DownloadMethod);
    // A stored method that is neither 1 nor 2 would leave nothing that could
    // download: such a value counts as the default.
    if (settings.DownloadMethod != 1 && settings.DownloadMethod != 2) settings.DownloadMethod = 2;
    ShowMethod(settings.DownloadMethod);
    if (settings.DownloadMethod != 1) {
        double index = -1;
        if (ParseNumber(store.Read(SettingKeys::ConnectionIndex), &index) && index == int(index) &&
            index >= 0 && index < Combo1->count())
            Combo1->setCurrentIndex(int(index));
    }

    // The same-name policy.
    ReadSetting(store, SettingKeys::SameNamePolicy, settings.SameNamePolicy);
    SelectSameNameOption(settings.SameNamePolicy);

    // Proxy and size limit.
    ReadSetting(store, SettingKeys::ProxyAddress, settings.ProxyAddress);
    ReadSetting(store, SettingKeys::ProxyPort, settings.ProxyPort);
    ReadSetting(store, SettingKeys::ProxyEnabled, settings.ProxyEnabled);
    ReadSetting(store, SettingKeys::MaxFileSizeMB, settings.MaxFileSizeMB);

    // Where the window was last time.
    RestoreWindowGeometry(this);

    // The interval, 0 to 600 seconds.
    QStringList seconds;
    seconds.reserve(kMaxIntervalSeconds + 1);
    for (int s = 0; s <= kMaxIntervalSeconds; ++s) seconds << QString::number(s);
    Combo2->addItems(seconds);
    Combo2->setCurrentIndex(0);

    // The login panel prepares its own browser when it is built. The
    // housekeeping tick runs from now on.
    Timer1->start();
    MarkDownloadWindowLoaded();
    RefreshStatusSummary();
}

void FileDownloadWindow::AttachListIcons() {
    List()->Clear();
    List()->SetStateDecorations(
        {QVariant(StateIcon(ItemState::Waiting)), QVariant(StateIcon(ItemState::Downloading)),
         QVariant(StateIcon(ItemState::Done)), QVariant(StateIcon(ItemState::Failed))});
    // The rows alternate light green and white at a fixed height; the stripes
    // do not depend on the list's width, so one painting lasts for every resize.
    PaintRowStripes(ListView3, false, kRowStripeHeight);
}

void FileDownloadWindow::SelectSameNameOption(const QString& stored) {
    if (Option1->text().trimmed() == stored)
        Option1->setChecked(true);
    else if (Option2->text().trimmed() == stored)
        Option2->setChecked(true);
    else
        Option3->setChecked(true);
}

QString FileDownloadWindow::SelectedSameNameCaption() const {
    for (const QRadioButton* option : {Option1, Option2, Option3})
        if (option->isChecked()) return option->text().trimmed();
    return AppSettings().SameNamePolicy;
}

DownloadOptions FileDownloadWindow::Options() const {
    DownloadOptions options;
    options.method = AppSettings().DownloadMethod;
    bool ok = false;
    const int connections = Combo1->currentText().toInt(&ok);
    options.connectionCount = ok ? qBound(1, connections, kConnectionChoices) : 1;
    const int interval = Combo2->currentText().toInt(&ok);
    options.intervalSeconds = ok ? qBound(0, interval, kMaxIntervalSeconds) : 0;
    options.sameNamePolicy = SelectedSameNameCaption();
    options.autoRedownload = Check3->isChecked();
    options.redownloadChoice = qMax(0, Combo4->currentIndex());
    options.autoStart = Check4->isChecked();
    options.stopAfterFiveErrors = Check5->isChecked();
    options.soundCues = Check6->isChecked();
    options.autoLocate = menu自动定位到下载项->isChecked();
    const AppSettingsRecord& settings = AppSettings();
    options.maxFileSizeMB = settings.MaxFileSizeMB;
    options.proxy = {settings.ProxyEnabled == 1, settings.ProxyAddress, settings.ProxyPort};
    return options;
}

void FileDownloadWindow::RefreshStatusSummary() {
    StatusBar1->SetPanelText(4, List()->StatusSummary());
}

void FileDownloadWindow::RefreshCountLabel() {
    Label1->setText(CountLabelText(List()->Count()));
}

void FileDownloadWindow::StartDownloads() {
    m_session->Start();
}

void FileDownloadWindow::StopDownloads() {
    m_session->Stop();
}

void FileDownloadWindow::SwitchMethod() {
    // The switch does not stop running transfers; the new method applies
    // from the next scheduler tick.
    SetDownloadMethod(AppSettings().DownloadMethod == 2 ? 1 : 2);
}

void FileDownloadWindow::ShowMethod(int method) {
    Label7->setText(QStringLiteral("下载方式：%1").arg(method));
    Combo1->setCurrentIndex(Combo1->findText(QStringLiteral("1")));
    Combo1->setEnabled(method == 2);
}

void FileDownloadWindow::PlayCueSound(Cue cue) {
    if (!m_cuePlayer) m_cuePlayer = std::make_unique<SoundEffectCuePlayer>();
    ::PlayCueSound(cue, *m_cuePlayer);
}

void FileDownloadWindow::SetCuePlayer(std::unique_ptr<CuePlayer> player) {
    m_cuePlayer = std::move(player);
}

void FileDownloadWindow::OnPanelClicked(int number) {
    if (number == 1) {
        QDesktopServices::openUrl(QUrl(appinfo::MakerSiteUrl()));
        return;
    }
    if (number != 2) return;
    // The activity panel shows a file path, an address or a status text; only
    // the first two are opened, and never through a shell.
    const QString text = StatusBar1->PanelText(2).trimmed();
    switch (ClassifyPanelText(text)) {
        case PanelTarget::WebAddress:
            QDesktopServices::openUrl(QUrl(text, QUrl::StrictMode));
            break;
        case PanelTarget::LocalFile:
            QDesktopServices::openUrl(QUrl::fromLocalFile(text));
            break;
        case PanelTarget::None:
            break;
    }
}

void FileDownloadWindow::ShowSearchWindow() {
    BringUpWindow(LoadWindow(windownames::kSearch), true);
}

void FileDownloadWindow::showEvent(QShowEvent* event) {
    // Shown by the analysis or from the search window: list, count and
    // summary are current from the first moment.
    RefreshCountLabel();
    RefreshStatusSummary();
    QMainWindow::showEvent(event);
}

void FileDownloadWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) RefreshCountLabel();
    QMainWindow::changeEvent(event);
}

bool FileDownloadWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == m_body)
            LayOut();
        else if (watched == Picture3)
            Image1->setGeometry(Picture3->rect());
    }
    return QMainWindow::eventFilter(watched, event);
}

void FileDownloadWindow::LayOut() {
    if (isMinimized()) return;
    // Tool bar and list share a one-pixel margin; the list reaches down to the
    // status bar (menu bar and status bar lie outside the central area).
    constexpr int margin = 1;
    const int width = qMax(0, m_body->width() - 2 * margin);
    Picture3->setGeometry(margin, margin, width, Picture3->sizeHint().height());
    const int listTop = Picture3->geometry().bottom() + 1;
    const QRect listRect(margin, listTop, width, qMax(0, m_body->height() - listTop - margin));
    ListView3->setGeometry(listRect);
    // The login panel covers the list exactly; its browser keeps its top and
    // leaves a small margin right and below.
    PicWebBK->setGeometry(listRect);
    if (auto* web = PicWebBK->findChild<QWidget*>(QStringLiteral("Web1"), Qt::FindDirectChildrenOnly)) {
        constexpr int inset = 3;  // 40 twips
        web->setGeometry(0, web->y(), qMax(0, listRect.width() - inset),
                         qMax(0, listRect.height() - web->y() - inset));
    }
}

void FileDownloadWindow::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->ignore();
        return;
    }
    m_closing = true;
    AppSettingsRecord& settings = AppSettings();
    SettingsStore& store = Store();

    // Written even when the user then keeps the window open.
    settings.SameNamePolicy = SelectedSameNameCaption();
    store.Write(SettingKeys::SameNamePolicy, settings.SameNamePolicy);
    store.Write(SettingKeys::DownloadMethod, QString::number(settings.DownloadMethod));

    // A window at work asks first.
    if (m_session->IsBusy() && !AskYesNo(QString::fromUtf8(kCloseQuestion))) {
        m_closing = false;
        event->ignore();
        return;
    }

    // Timers off (the stop switches Timer_Down off), transfers stopped.
    Timer1->stop();
    if (auto* loginTimer = findChild<QTimer*>(QStringLiteral("Timer2"))) loginTimer->stop();
    StopDownloads();

    // Where the window was, and the connection count.
    SaveWindowGeometry(this);
    store.Write(SettingKeys::ConnectionIndex, QString::number(Combo1->currentIndex()));

    MarkWindowUnloaded(this);
    event->accept();

    // Two turns of the event queue let the last transfer events arrive;
    // then the cover comes back unless the search window is open.
    QTimer::singleShot(0, qApp, [] {
        QTimer::singleShot(0, qApp, [] {
            if (!IsFormLoaded(windownames::kSearch)) ShowCoverWindow();
        });
    });
}

FileDownloadWindow* LoadDownloadWindow() {
    if (auto* loaded = qobject_cast<FileDownloadWindow*>(FindLoadedWindow(windownames::kDownload)))
        return loaded;
    return new FileDownloadWindow;
}
