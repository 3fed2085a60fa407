// The About window offscreen: its texts, the information tick and the copy,
// the link underline, the system-information program, and the Help menus that
// open it.
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/appinfo.h"
#include "app/hostdescription.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "search/gui/searchwindow.h"
#include "support/findcontrol.h"
#include "support/modalwindow.h"
#include "support/openedurls.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"
#include "support/testprogram.h"
#include "tools/gui/aboutwindow.h"
#include "tools/systeminfo.h"

namespace {

template <typename T>
T* Control(QWidget* window, const char* name) {
    return FindControl<T>(window, QString::fromUtf8(name));
}

TEST(AboutWindow, ShowsTitleVersionAndAfter100MsTheHostDescription) {
    // A fixed description keeps the expected text the same on every machine the test runs on.
    SetHostDescription(QStringLiteral("Debian GNU/Linux 版本:12 (bookworm) (内部版本:6.1.0-18-amd64)[64位]"));
    AboutWindow window;
    window.show();
    EXPECT_EQ(window.objectName(), QStringLiteral("frmAbout"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("关于『Quillmere』 "));
    EXPECT_TRUE(window.isModal());
    EXPECT_EQ(Control<QLabel>(&window, "lsoftname")->text(), QStringLiteral("Quillmere"));
    EXPECT_EQ(Control<QLabel>(&window, "lblVersion")->text(), QStringLiteral("版本 1.9.1224"));
    auto* text = Control<QPlainTextEdit>(&window, "Text1");
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(Control<QPushButton>(&window, "cmdSysInfo")->text(), QStringLiteral("系统信息(&S)..."));
    auto* ok = Control<QPushButton>(&window, "cmdOK");
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(Control<QTimer>(&window, "Timer1")->interval(), 100);

    // Copied within the first 100 ms: the loading text and its line break.
    auto* copy = Control<QPushButton>(&window, "Command1");
    EXPECT_EQ(copy->text(), QStringLiteral("复制信息"));
    // Other text goes on the clipboard first, so the check below proves that the click replaced
    // it.
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    // No event loop has run since show(), so the timer cannot have fired yet and the loading text
    // must still be there.
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("正在加载信息，请稍候...\n"));

    // The wait runs the event loop that lets the timer fire. The limit of 2000 ms leaves ample
    // room over the 100 ms interval.
    ASSERT_TRUE(WaitUntil([&] { return text->toPlainText().startsWith(QStringLiteral("OP:")); }, 2000));
    const QString information = QStringLiteral("OP:") + HostDescription();
    EXPECT_EQ(text->toPlainText(), information);
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), information);

    ok->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST(AboutWindow, LinkLabelsAreUnderlinedUnderTheMouseAndOpenTheMakerSite) {
    OpenedUrls opened;
    AboutWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* line = Control<QWidget>(&window, "Line2");
    EXPECT_FALSE(line->isVisible());
    for (const char* name : {"lblMaker", "lblMakerSite"}) {
        auto* link = Control<QLabel>(&window, name);
        // The event carries the same point in label, window and screen coordinates. It is sent
        // straight to the label, so the result does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(2, 2), link->mapTo(&window, QPointF(2, 2)),
                          link->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(link, &enter);
        ASSERT_TRUE(line->isVisible()) << name;
        const QPoint bottomLeft = link->mapTo(&window, QPoint(0, link->height()));
        // The line is one pixel high, as wide as the label and directly below it, in window
        // coordinates. A label at (10, 20) measuring 80 by 15 would need the line at (10, 35) with
        // a size of 80 by 1.
        EXPECT_EQ(line->geometry(), QRect(bottomLeft, QSize(link->width(), 1))) << name;
        QTest::mouseClick(link, Qt::LeftButton);
        // Back on the window's own background the underline goes.
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), window.mapToGlobal(QPointF(1, 1)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // The move goes to the window and not to the label, so this checks that the window itself
        // takes the underline away. It also resets the state for the second label.
        QApplication::sendEvent(&window, &move);
        EXPECT_FALSE(line->isVisible()) << name;
    }
    // Both labels lead to the same address, so one click on each gives it twice.
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl(appinfo::MakerSiteUrl()), QUrl(appinfo::MakerSiteUrl())}));
}

// PATH holds only the test's own folder while it lives.
class PathOf {
public:
    // The old value is saved in the initializer, before the body replaces the variable.
    explicit PathOf(const QString& folder) : m_saved(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(folder));
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~PathOf() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

TEST(AboutWindow, SystemInformationProgramIsFoundOnPathAndStartedWithItsArguments) {
    const QString bin = testhome::MakeFolder(QStringLiteral("bin"));
    const QString marker = testhome::Root() + QStringLiteral("/started with");
    // The candidate further down the list proves the order; the earlier one is not executable.
    QFile unusable(bin + QStringLiteral("/hardinfo2"));
    // Opening for writing creates the file without execute permission, so a search that looked at
    // names alone would wrongly stop here.
    ASSERT_TRUE(unusable.open(QIODevice::WriteOnly));
    unusable.close();
    QFile script(bin + QStringLiteral("/gnome-control-center"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its arguments with a "|" after each, so the single argument info-overview
    // gives "info-overview|" and a second one would show. It works with the narrowed PATH because
    // /bin/sh is named in full and printf is built into the shell. The quotes protect the space in
    // the marker's name.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1'\n").arg(marker).toUtf8());
    // Closing flushes the text and is needed before the start: Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PathOf path(bin);

    const std::optional<SystemInfoProgram> found = FindSystemInfoProgram();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->program, bin + QStringLiteral("/gnome-control-center"));

    AboutWindow window;
    Control<QPushButton>(&window, "cmdSysInfo")->click();
    // The shell creates the marker empty before printf fills it, so the wait is for content and
    // not for existence.
    ASSERT_TRUE(WaitUntil([&] { return QFile(marker).size() > 0; }, 5000));
    QFile written(marker);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("info-overview|"));
    EXPECT_TRUE(Prompts().messages.empty());
}

TEST(AboutWindow, WithoutASystemInformationProgramSaysItIsUnavailable) {
    // PATH leads to a folder with nothing in it, so programs installed on the machine cannot be
    // found.
    PathOf path(testhome::MakeFolder(QStringLiteral("empty-bin")));
    AboutWindow window;
    Control<QPushButton>(&window, "cmdSysInfo")->click();
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("此时系统信息不可用")});
    EXPECT_EQ(Prompts().messages.front().look, MessageLook::Plain);
}

// The name of the modal window a menu entry opens (closed again at once).
QString ModalOpenedBy(QAction* entry) {
    // Stays empty when no modal window appears, which makes the caller's comparison fail.
    QString seen;
    WithModalWindow([entry] { entry->trigger(); }, [&](QWidget* modal) { seen = modal->objectName(); });
    return seen;
}

QAction* EntryOf(QMenu* menu, const char* name) {
    // Looks at the menu's direct entries and not into submenus, and gives nullptr when none has
    // the name.
    for (QAction* action : menu->actions())
        if (action->objectName() == QString::fromUtf8(name)) return action;
    return nullptr;
}

TEST(AboutWindow, BothHelpMenusOpenItModally) {
    // Neither window is deleted here: the tear-down in testmain.cpp closes leftover windows and
    // runs their deferred deletes.
    auto* search = new SearchWindow;
    auto* help = search->findChild<QMenu*>(QStringLiteral("menuHelp"));
    ASSERT_NE(help, nullptr);
    // value(0) gives nullptr for an empty menu, where an index would be out of range, so the
    // assertion below can report it.
    QAction* about = help->actions().value(0);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->objectName(), QStringLiteral("menu关于"));
    EXPECT_EQ(about->text(), QStringLiteral("关于(&A)"));
    EXPECT_TRUE(help->actions().value(1)->isSeparator());
    EXPECT_EQ(ModalOpenedBy(about), QStringLiteral("frmAbout"));

    auto* download = new FileDownloadWindow(TestDownloads());
    auto* downloadHelp = download->findChild<QMenu*>(QStringLiteral("menu帮助"));
    ASSERT_NE(downloadHelp, nullptr);
    // This entry is looked up by name, so its place in the menu may change; in the search window
    // the first place is part of the check.
    QAction* downloadAbout = EntryOf(downloadHelp, "关于");
    ASSERT_NE(downloadAbout, nullptr);
    EXPECT_EQ(downloadAbout->text(), QStringLiteral("关于"));
    EXPECT_EQ(ModalOpenedBy(downloadAbout), QStringLiteral("frmAbout"));
}

}  // namespace
