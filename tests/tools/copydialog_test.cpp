// The copy dialog offscreen: its settings and folder history, a run with its
// progress and message, a stop, and a folder that cannot be made.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include "app/folderhistory.h"
#include "app/settingsstore.h"
#include "platform/datafolder.h"
#include "support/filefixtures.h"
#include "support/findcontrol.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"
#include "tools/copyrun.h"
#include "tools/gui/copydialog.h"

namespace {

// A fixed time instead of the current one, so the source files carry the same timestamp however
// often the tests run.
const QDateTime kNew = QDateTime::fromSecsSinceEpoch(1700000000);

// --- the dialog --------------------------------------------------------------

TEST(CopyDialog, OpensWithTheProgramFolderOption4AndTheSortedHistory) {
    // Saved before the dialog is built and in reverse order, "/z/last" first. Items 0 and 1 below
    // match only if the list gets sorted on its way from here to the combo box.
    SaveFolderHistory(FolderHistoryFile(), {QStringLiteral("/z/last"), QStringLiteral("/a/first")});
    CopyDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("Form_Copy_Move"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("复制文件...-Quillmere"));
    auto* combo = FindControl<QComboBox>(&dialog, QStringLiteral("Combo1"));
    // The next test shows that a stored target folder comes back in this field, so this check
    // needs a store without one. The edit text is then the default folder with a slash at its end,
    // not the first history entry.
    EXPECT_EQ(combo->currentText(), ProgramDataFolder() + QLatin1Char('/'));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("/a/first"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("/z/last"));
    EXPECT_TRUE(FindControl<QRadioButton>(&dialog, QStringLiteral("Option1(4)"))->isChecked());
    EXPECT_EQ(FindControl<QRadioButton>(&dialog, QStringLiteral("Option1(1)"))->text(),
              QStringLiteral("跳过"));
    EXPECT_EQ(FindControl<QPushButton>(&dialog, QStringLiteral("Command1"))->text(), QStringLiteral("开始"));
    EXPECT_EQ(FindControl<QLabel>(&dialog, QStringLiteral("Label2"))->text(), QStringLiteral("进度;"));
}

TEST(CopyDialog, EveryPressStoresFolderOptionAndHistoryEvenWithNothingToCopy) {
    // Two levels that do not exist yet, so the press has to make the parent folder as well.
    const QString target = testhome::Root() + QStringLiteral("/new/deeper");
    {
        CopyDialog dialog;
        // This test never creates gone.pdf. The empty SourceFiles() after the press shows that a
        // missing file is dropped from the list.
        dialog.SetSourceFiles({testhome::Root() + QStringLiteral("/gone.pdf")});
        FindControl<QComboBox>(&dialog, QStringLiteral("Combo1"))->setEditText(target);
        FindControl<QRadioButton>(&dialog, QStringLiteral("Option1(2)"))->setChecked(true);
        FindControl<QPushButton>(&dialog, QStringLiteral("Command1"))->click();
        EXPECT_TRUE(QFileInfo(target).isDir());
        EXPECT_TRUE(dialog.SourceFiles().isEmpty());
        // With no file left there is no completion message either; the press only makes the folder
        // and stores the settings.
        EXPECT_TRUE(Prompts().messages.empty());
    }
    // The dialog is destroyed by now, so these checks see what was stored and not the state of its
    // controls. The folder was typed without a slash at its end and is stored with one.
    EXPECT_EQ(Store().Read(SettingKeys::CopyTargetFolder), target + QLatin1Char('/'));
    EXPECT_EQ(Store().Read(SettingKeys::CopyOptionIndex), QStringLiteral("2"));
    // A history that fails to load becomes an empty list, which makes the check fail instead of
    // reading a missing value.
    EXPECT_TRUE(
        LoadFolderHistory(FolderHistoryFile()).value_or(QStringList()).contains(target + QLatin1Char('/')));

    // A second dialog proves the way back: stored folder and option "2" must reappear in its
    // controls.
    CopyDialog again;
    EXPECT_EQ(FindControl<QComboBox>(&again, QStringLiteral("Combo1"))->currentText(),
              target + QLatin1Char('/'));
    EXPECT_TRUE(FindControl<QRadioButton>(&again, QStringLiteral("Option1(2)"))->isChecked());
}

TEST(CopyDialog, RunCopiesShowsProgressAndEndsWithItsMessage) {
    const QString from = testhome::MakeFolder(QStringLiteral("from"));
    // Only the path is built here; the folder itself has to come from the press.
    const QString to = testhome::Root() + QStringLiteral("/to");
    WriteFileAt(from + QStringLiteral("/a.pdf"), "a", kNew);
    WriteFileAt(from + QStringLiteral("/b.pdf"), "b", kNew);
    CopyDialog dialog;
    dialog.SetSourceFiles({from + QStringLiteral("/a.pdf"), from + QStringLiteral("/b.pdf")});
    FindControl<QComboBox>(&dialog, QStringLiteral("Combo1"))->setEditText(to);
    auto* start = FindControl<QPushButton>(&dialog, QStringLiteral("Command1"));
    auto* progress = FindControl<QProgressBar>(&dialog, QStringLiteral("ProgressBar1"));
    // The spy must be in place before the click, or a signal sent early would go uncounted and the
    // wait would time out.
    QSignalSpy finished(&dialog, &CopyDialog::RunFinished);
    start->click();
    EXPECT_EQ(start->text(), QStringLiteral("停止"));
    // Two files give a maximum of 3, one more than the number of files. Button text and range are
    // read straight after click(), before the test waits for the run.
    EXPECT_EQ(progress->maximum(), 3);
    // An ASSERT, because the checks below describe a finished run and mean nothing after a
    // timeout.
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }, 10000));
    EXPECT_EQ(FileNamesIn(to), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    EXPECT_EQ(start->text(), QStringLiteral("开始"));
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(FindControl<QLabel>(&dialog, QStringLiteral("Label3"))->text(), QString());
    // Comparing the whole list also proves that the run showed exactly one message.
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("复制文件完成！")});
    EXPECT_EQ(Prompts().messages.front().look, MessageLook::Information);
}

TEST(CopyDialog, SecondPressStopsTheRunAndTheMessageStillFollows) {
    const QString from = testhome::MakeFolder(QStringLiteral("from"));
    const QString to = testhome::MakeFolder(QStringLiteral("to"));
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << from + QStringLiteral("/big%1.bin").arg(i);
        // Each file spans four pieces, so the size check on big0.bin would notice a copy that
        // ended after some of them.
        WriteFileAt(files.last(), QByteArray(4 * CopyRun::kPieceSize, 'x'), kNew);
    }
    CopyDialog dialog;
    dialog.SetSourceFiles(files);
    FindControl<QComboBox>(&dialog, QStringLiteral("Combo1"))->setEditText(to);
    auto* start = FindControl<QPushButton>(&dialog, QStringLiteral("Command1"));
    auto* progress = FindControl<QProgressBar>(&dialog, QStringLiteral("ProgressBar1"));
    QSignalSpy finished(&dialog, &CopyDialog::RunFinished);
    // Pressed again once the run has reached the second file.
    QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) {
        // The same button starts and stops. Testing its text as well as the value keeps this click
        // from starting a new run once the button is back to its start text.
        if (value == 2 && start->text() == QStringLiteral("停止")) start->click();
    });
    start->click();
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }, 10000));
    // The stop comes when the value reaches 2. The first file stays, complete with its four
    // pieces, while nothing of the second or third may be left in the folder.
    EXPECT_EQ(FileNamesIn(to), QStringList{QStringLiteral("big0.bin")});
    EXPECT_EQ(QFileInfo(to + QStringLiteral("/big0.bin")).size(), 4 * CopyRun::kPieceSize);
    EXPECT_EQ(start->text(), QStringLiteral("开始"));
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("复制文件完成！")});
}

TEST(CopyDialog, FolderThatCannotBeMadeIsReported) {
    // An ordinary file used as the parent in the target path: no folder can be created beneath it,
    // whatever the permissions. It is also the source, so the list holds a file that exists.
    const QString file = testhome::Root() + QStringLiteral("/a-file");
    WriteBytes(file, "x");
    CopyDialog dialog;
    dialog.SetSourceFiles({file});
    FindControl<QComboBox>(&dialog, QStringLiteral("Combo1"))->setEditText(file + QStringLiteral("/sub"));
    FindControl<QPushButton>(&dialog, QStringLiteral("Command1"))->click();
    // Only the last message is examined, so this check says nothing about earlier ones.
    EXPECT_EQ(Prompts().MessageTexts().last(), QStringLiteral("创建文件夹出错！"));
    EXPECT_EQ(Prompts().messages.back().look, MessageLook::Error);
}

}  // namespace
