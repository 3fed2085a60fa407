/*
 * Builds the start-up window, runs its load sequence and ends the program. The constructor only
 * creates, lays out and connects the controls; Start() must follow it to show the window, describe
 * the host and arm a timer. The first tick of that timer starts the update check and unlocks the
 * search button, and the check answers later through signals that show the newer version or a
 * network error. The exit button and closing the window both lead to EndProgram(), while opening
 * the search window merely hides this one.
 */
#include "shell/gui/coverwindow.h"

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
#include "shell/asynchttprequest.h"
#include "app/gui/shellhelpers.h"
#include "app/gui/windowhub.h"
#include "app/hostdescription.h"
#include "platform/systemhostsource.h"
#include "shell/updatecheck.h"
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

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QPixmap(QStringLiteral(":/icons/cover.png")));
    picture->setAlignment(Qt::AlignCenter);

    m_versionLabel = new QLabel(QStringLiteral("版本："), this);
    m_versionLabel->setObjectName(QStringLiteral("Label2"));

    m_newerVersionLabel = new QLabel(QStringLiteral("最新版本："), this);
    m_newerVersionLabel->setObjectName(QStringLiteral("Label3"));
    m_newerVersionLabel->setCursor(Qt::PointingHandCursor);
    m_newerVersionLabel->hide();
    // A QLabel has no clicked signal, so its events pass through eventFilter(), which makes it
    // work as a link.
    m_newerVersionLabel->installEventFilter(this);

    m_loadingLabel = new QLabel(QStringLiteral("正在加载组件，请稍候..."), this);
    m_loadingLabel->setObjectName(QStringLiteral("Label1"));
    m_loadingLabel->setStyleSheet(QStringLiteral("color: rgb(255,128,0); font-style: italic;"));

    auto* notice =
        new QLabel(QStringLiteral("(该软件仅用于科研人员辅助少量下载；请不要恶意下载和大量下载！)"), this);
    notice->setObjectName(QStringLiteral("Label4"));
    notice->setStyleSheet(QStringLiteral("color: grey;"));

    m_searchButton = new QPushButton(QStringLiteral("资料检索下载"), this);
    m_searchButton->setObjectName(QStringLiteral("Command1"));
    // Stays disabled until OnStartupTick(), so the search window cannot be opened from here while
    // Start() is still preparing.
    m_searchButton->setEnabled(false);
    auto* exitButton = new QPushButton(QStringLiteral("退出软件"), this);
    exitButton->setObjectName(QStringLiteral("Command3"));

    m_startupTick = new QTimer(this);
    m_startupTick->setObjectName(QStringLiteral("Timer1"));
    m_startupTick->setInterval(100);

    m_updateRequest = new AsyncHttpRequest(ProgramNetwork(), this);
    m_updateRequest->setObjectName(QStringLiteral("uXMLHTTP2"));
    m_updateCheck = new UpdateCheck(
        m_updateRequest, {appinfo::kVersionMajor, appinfo::kVersionMinor, appinfo::kVersionRevision}, this);
    connect(m_updateCheck, &UpdateCheck::NewerVersion, this, &CoverWindow::ShowNewerVersion);
    // The lambda captures nothing, but naming this window as context drops the connection when the
    // window is destroyed.
    connect(m_updateCheck, &UpdateCheck::Unreachable, this,
            [] { ShowError(QStringLiteral("请保持网络畅通！")); });

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(m_versionLabel);
    versionRow->addWidget(m_newerVersionLabel);
    versionRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_searchButton);
    buttons->addWidget(exitButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(versionRow);
    layout->addWidget(m_loadingLabel);
    layout->addWidget(notice);
    layout->addLayout(buttons);
    // The window keeps to the layout's size hint, so it resizes itself when the loading label is
    // hidden or the newer-version label appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_startupTick, &QTimer::timeout, this, &CoverWindow::OnStartupTick);
    connect(m_searchButton, &QPushButton::clicked, this, &CoverWindow::OpenSearchWindow);
    connect(exitButton, &QPushButton::clicked, this, &CoverWindow::EndProgram);
}

void CoverWindow::Start() {
    ApplyWindowLook(this, QString());
    m_versionLabel->setText(QStringLiteral("版本:") + appinfo::VersionText());
    show();
    // Done after show(), when the layout has given the window its size. On an available area of
    // 1920x1040 the centre is (959,519); a 400x300 window has its own centre at (199,149), so it
    // moves to (760,370). The local variable hides screen(), hence the explicit this.
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    // Gives the window a chance to paint before the host is described, since nothing repaints
    // while this function holds the thread.
    QCoreApplication::processEvents();
    PrepareHost(*CreateSystemHostSource(), QLatin1String(appinfo::kExecutableName));
    // The timer only fires from an event loop, so the tick normally comes after Start() has
    // returned and the size limit has been read.
    m_startupTick->start();
    ReadMaxFileSizeAtStartup(Store(), AppSettings());
    m_loadingLabel->hide();
}

void CoverWindow::OnStartupTick() {
    // The timer repeats every 100 ms; stopping it first keeps this to one run.
    m_startupTick->stop();
    m_updateCheck->Start(
        UpdateFileAddress(Store().Read(SettingKeys::UpdateSite), QLatin1String(appinfo::kExecutableName)));
    // The request does not block, so the button is enabled without waiting for its answer, and a
    // slow or failed check does not hold up the search.
    m_searchButton->setEnabled(true);
}

// Opens the product page at once, without a click; the label stays visible so that the page can be
// opened again. A version text of "3.2.1" reads "有最新版本：V3.2.1可以下载升级。".
void CoverWindow::ShowNewerVersion(const QString& versionText) {
    m_newerVersionLabel->setText(QStringLiteral("有最新版本：V") + versionText + QStringLiteral("可以下载升级。"));
    m_newerVersionLabel->show();
    OpenInBrowser(Store().Read(SettingKeys::ProductPage), false);
}

bool CoverWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_newerVersionLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        OpenInBrowser(Store().Read(SettingKeys::ProductPage), false);
    // The base class returns false, so the label still receives the event after a click has been
    // handled.
    return QWidget::eventFilter(watched, event);
}

void CoverWindow::OpenSearchWindow() {
    QWidget* search = LoadWindow(windownames::kSearch);
    // Without a search window the cover stays visible, so the user is not left with no window at
    // all.
    if (!search) return;
    // Hidden rather than closed, because closeEvent() would end the program.
    hide();
    search->show();
}

void CoverWindow::closeEvent(QCloseEvent* event) {
    // Unloading the cover ends the program, whatever else is open.
    event->accept();
    EndProgram();
}

// Windows are only marked here, not deleted: exit() makes app.exec() return in main(), which stops
// the journal first and then deletes the windows through CloseAllWindows().
void CoverWindow::EndProgram() {
    for (QWidget* window : QApplication::topLevelWidgets()) MarkWindowUnloaded(window);
    QCoreApplication::exit(0);
}

