/*
 * Builds the start-up window, runs the start-up steps and ends the program along with the window.
 * The constructor only creates and connects; Start shows the window, prepares the host and starts
 * Timer1, whose tick starts the update check and enables Command1. The check answers by signal: a
 * newer version fills Label3 and opens the product page, an unreachable site shows an error.
 * Command1 hides this window instead of closing it, because closing it ends the program.
 */
#include "app/gui/coverwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "app/asynchttprequest.h"
#include "app/gui/shellhelpers.h"
#include "app/gui/windowhub.h"
#include "app/hostdescription.h"
#include "app/updatecheck.h"
#include "app/windownames.h"
#include "platform/programnetwork.h"
#include "platform/prompt.h"

CoverWindow::CoverWindow(QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(windownames::kCover);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/icons/cover.png")));
    Image1->setAlignment(Qt::AlignCenter);

    Label2 = new QLabel(QStringLiteral("版本："), this);
    Label2->setObjectName(QStringLiteral("Label2"));

    Label3 = new QLabel(QStringLiteral("最新版本："), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->hide();
    // QLabel has no plain click signal, so its mouse events are routed through eventFilter.
    Label3->installEventFilter(this);

    Label1 = new QLabel(QStringLiteral("正在加载组件，请稍候..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: rgb(255,128,0); font-style: italic;"));

    Label4 =
        new QLabel(QStringLiteral("(该软件仅用于科研人员辅助少量下载；请不要恶意下载和大量下载！)"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setStyleSheet(QStringLiteral("color: grey;"));

    Command1 = new QPushButton(QStringLiteral("资料检索下载"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // Stays disabled until the Timer1 tick; otherwise the processEvents call in Start could
    // deliver a click before the host is prepared.
    Command1->setEnabled(false);
    Command3 = new QPushButton(QStringLiteral("退出软件"), this);
    Command3->setObjectName(QStringLiteral("Command3"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    uXMLHTTP2 = new AsyncHttpRequest(ProgramNetwork(), this);
    uXMLHTTP2->setObjectName(QStringLiteral("uXMLHTTP2"));
    m_updateCheck = new UpdateCheck(
        uXMLHTTP2, {appinfo::kVersionMajor, appinfo::kVersionMinor, appinfo::kVersionRevision}, this);
    connect(m_updateCheck, &UpdateCheck::NewerVersion, this, &CoverWindow::ShowNewerVersion);
    connect(m_updateCheck, &UpdateCheck::Unreachable, this,
            [] { ShowError(QStringLiteral("请保持网络畅通！")); });

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(Label2);
    versionRow->addWidget(Label3);
    versionRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addLayout(versionRow);
    layout->addWidget(Label1);
    layout->addWidget(Label4);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so it resizes by itself when Label3 appears or
    // Label1 is hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Timer1, &QTimer::timeout, this, &CoverWindow::OnStartupTick);
    connect(Command1, &QPushButton::clicked, this, &CoverWindow::OnCommand1);
    connect(Command3, &QPushButton::clicked, this, &CoverWindow::EndProgram);
}

void CoverWindow::Start() {
    ApplyWindowLook(this, QString());
    Label2->setText(QStringLiteral("版本:") + appinfo::VersionText());
    show();
    // Runs after show, when the layout has given the window its size. On a 1920 x 1040 area at the
    // origin, a 400 x 300 window goes to 959 - 199 = 760 and 519 - 149 = 370.
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    // Lets the window paint before the steps below keep the event loop from running. Without it
    // the loading text might never be seen, as Label1 is hidden at the end of this same method.
    QCoreApplication::processEvents();
    PrepareHost(*CreateSystemHostSource(), QLatin1String(appinfo::kExecutableName));
    Timer1->start();
    ReadMaxFileSizeAtStartup(Store(), AppSettings());
    Label1->hide();
}

void CoverWindow::OnStartupTick() {
    // A QTimer repeats unless told otherwise, so it is stopped first to make the steps below run
    // once.
    Timer1->stop();
    m_updateCheck->Start(
        UpdateFileAddress(Store().Read(SettingKeys::UpdateSite), QLatin1String(appinfo::kExecutableName)));
    Command1->setEnabled(true);
}

// The product page opens at once, without waiting for a click; Label3 stays visible so that the
// user can open it again.
void CoverWindow::ShowNewerVersion(const QString& versionText) {
    Label3->setText(QStringLiteral("有最新版本：V") + versionText + QStringLiteral("可以下载升级。"));
    Label3->show();
    OpenInBrowser(Store().Read(SettingKeys::ProductPage), false);
}

bool CoverWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        OpenInBrowser(Store().Read(SettingKeys::ProductPage), false);
    // The event is passed on even after the page was opened, so the label still gets its normal
    // handling.
    return QWidget::eventFilter(watched, event);
}

void CoverWindow::OnCommand1() {
    QWidget* search = LoadWindow(windownames::kSearch);
    // With no search window to show, the cover stays visible; hiding it first would leave the user
    // without a window to act on.
    if (!search) return;
    hide();
    search->show();
}

void CoverWindow::closeEvent(QCloseEvent* event) {
    // Unloading the cover ends the program, whatever else is open.
    event->accept();
    EndProgram();
}

// Reached from both Command3 and closeEvent. The windows are marked before exit is called, and
// exit only tells the event loop to return, so this method and its caller still run to their end.
void CoverWindow::EndProgram() {
    for (QWidget* window : QApplication::topLevelWidgets()) MarkWindowUnloaded(window);
    QCoreApplication::exit(0);
}

