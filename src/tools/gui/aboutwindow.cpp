/*
 * Builds the dialog in code, connects its buttons and ends construction by starting a one-shot
 * timer whose slot fills the information box. The link labels carry their address in a dynamic
 * property and pass their events through the window's event filter, which opens the address on a
 * click. All links share one underline, a thin frame moved under the label the mouse enters and
 * hidden when the mouse leaves it or a move reaches the window itself. The copy button takes
 * whatever text the box holds at that moment.
 */
#include "tools/gui/aboutwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/appinfo.h"
#include "app/gui/shellhelpers.h"
#include "app/hostdescription.h"
#include "platform/prompt.h"
#include "app/gui/namedcontrol.h"
#include "tools/systeminfo.h"

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于『") + appinfo::Title() + QStringLiteral("』 "));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillmere.png")));
    setModal(true);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent could
    // not hide the underline on a plain move.
    setMouseTracking(true);

    auto* picture = new QLabel(this);
    picture->setPixmap(QIcon(QStringLiteral(":/icons/quillmere.png")).pixmap(48, 48));
    lsoftname = Named(new QLabel(appinfo::Title(), this), "lsoftname");
    QFont large = lsoftname->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    large.setBold(true);
    lsoftname->setFont(large);
    lblVersion = Named(new QLabel(QStringLiteral("版本 ") + appinfo::VersionText(), this), "lblVersion");

    Text1 = Named(new QPlainTextEdit(this), "Text1");
    Text1->setReadOnly(true);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setPlainText(QStringLiteral("正在加载信息，请稍候...\n"));
    Text1->setMinimumSize(360, 90);

    Command1 = Named(new QPushButton(QStringLiteral("复制信息"), this), "Command1");
    cmdSysInfo = Named(new QPushButton(QStringLiteral("系统信息(&S)..."), this), "cmdSysInfo");
    cmdOK = Named(new QPushButton(QStringLiteral("确定"), this), "cmdOK");
    // Enter presses this button even when the focus is on one of the other two, because their
    // autoDefault is switched off below.
    cmdOK->setDefault(true);
    Command1->setAutoDefault(false);
    cmdSysInfo->setAutoDefault(false);

    Timer1 = Named(new QTimer(this), "Timer1");
    // The delay gives the event loop time to draw the window with the loading text before
    // HostDescription runs on the same thread.
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);

    // The underline of the link under the mouse; placed by hand, outside the layout.
    Line2 = Named(new QFrame(this), "Line2");
    Line2->setStyleSheet(QStringLiteral("background-color: red;"));
    Line2->setFixedHeight(1);
    Line2->hide();

    auto* heading = new QVBoxLayout;
    heading->addWidget(lsoftname);
    heading->addWidget(lblVersion);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(heading, 1);

    auto* links = new QHBoxLayout;
    links->addWidget(AddLinkLabel(QStringLiteral("Korvane软件"), appinfo::MakerSiteUrl(), "lblMaker"));
    links->addSpacing(16);
    links->addWidget(AddLinkLabel(appinfo::MakerSiteUrl(), appinfo::MakerSiteUrl(), "lblMakerSite"));
    links->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addStretch();
    buttons->addWidget(cmdSysInfo);
    buttons->addWidget(cmdOK);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Text1);
    layout->addLayout(links);
    layout->addLayout(buttons);
    // Keeps the window at the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Timer1, &QTimer::timeout, this, &AboutWindow::FillInformation);
    connect(Command1, &QPushButton::clicked, this, &AboutWindow::CopyInformation);
    connect(cmdSysInfo, &QPushButton::clicked, this, &AboutWindow::StartSysInfo);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    Timer1->start();
}

// The address travels with the label, so eventFilter needs no table to find it. Being in m_links
// is what makes the filter react: a label that has the filter installed but is not in the list is
// ignored.
QLabel* AboutWindow::AddLinkLabel(const QString& text, const QString& address, const char* name) {
    auto* link = Named(new QLabel(text, this), name);
    link->setStyleSheet(QStringLiteral("color: blue;"));
    link->setCursor(Qt::PointingHandCursor);
    link->setProperty("address", address);
    link->setMouseTracking(true);
    link->installEventFilter(this);
    m_links << link;
    return link;
}

// Works in the window's coordinates, since Line2 is the window's child: a label at (12, 200) that
// is 80 wide and 16 high gets its line at (12, 216), 80 wide. The line is raised so that no
// sibling covers it.
void AboutWindow::UnderlineLink(QLabel* link) {
    const QPoint topLeft = link->mapTo(this, QPoint(0, 0));
    Line2->setGeometry(topLeft.x(), topLeft.y() + link->height(), link->width(), 1);
    Line2->raise();
    Line2->show();
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* link = qobject_cast<QLabel*>(watched);
    if (link && m_links.contains(link)) {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::MouseMove:
                UnderlineLink(link);
                break;
            case QEvent::Leave:
                Line2->hide();
                break;
            case QEvent::MouseButtonRelease:
                OpenInBrowser(link->property("address").toString(), false);
                break;
            default:
                break;
        }
    }
    // The event is passed on and not consumed, so the label still receives it.
    return QDialog::eventFilter(watched, event);
}

void AboutWindow::mouseMoveEvent(QMouseEvent* event) {
    Line2->hide();
    QDialog::mouseMoveEvent(event);
}

void AboutWindow::FillInformation() {
    Timer1->stop();
    Text1->setPlainText(QStringLiteral("OP:") + HostDescription());
}

// Pressed before the timer has fired, this copies the loading text.
void AboutWindow::CopyInformation() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(Text1->toPlainText());
}

void AboutWindow::StartSysInfo() {
    if (!StartSystemInfoProgram()) Prompt().Message(QStringLiteral("此时系统信息不可用"), MessageLook::Plain);
}

void ShowAboutWindow(QWidget* owner) {
    AboutWindow window(owner);
    window.exec();
}
