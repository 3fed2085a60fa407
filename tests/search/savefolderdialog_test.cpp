// fSeleFileSavePath: the save folder, its history and the naming mode.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/appsettings.h"
#include "app/folderhistory.h"
#include "app/settingsstore.h"
#include "search/gui/savefolderdialog.h"
#include "search/savefolderchoice.h"
#include "support/scriptedprompter.h"
#include "support/findcontrol.h"
#include "support/testhome.h"

namespace {

// Works the dialog through its named controls and checks what it leaves in the settings, the
// store, the history file and the outcome. Command2 accepts, Command3 cancels and Command1
// browses; Option1, Option2 and Option3 choose naming by address, title and template. Show opens
// the dialog with the naming of the last outcome, and the callback fills outcome and closed when
// it ends. These two members link one showing to the next, so several showings in a test act as
// one session. Messages and folder answers go through the scripted prompter.
class SaveFolderDialogTest : public ::testing::Test {
protected:
    // Shows the dialog the way the search window does: with the naming mode
    // of the last showing, keeping the mode the outcome brings back.
    SaveFolderDialog* Show() {
        // An earlier showing in the same test has left this true.
        closed = false;
        ShowSaveFolderDialog(nullptr, outcome.naming, [this](const SaveFolderOutcome& result) {
            outcome = result;
            closed = true;
        });
        // The call above returns while the dialog is still open, so it is found as the active
        // modal widget. A null result is only recorded here, because an ASSERT cannot be used in a
        // function that returns a value; the caller has to stop.
        auto* dialog = qobject_cast<SaveFolderDialog*>(QApplication::activeModalWidget());
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    // A history that cannot be loaded counts as empty.
    QStringList History() const { return LoadFolderHistory(FolderHistoryFile()).value_or(QStringList()); }
    // Reads the file raw, because loading drops repeated folders and would hide what is on disk.
    QByteArray HistoryBytes() const {
        QFile file(FolderHistoryFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool closed = false;
    SaveFolderOutcome outcome;
};

TEST_F(SaveFolderDialogTest, FirstUseProposesTheHomeDefaultAndCreatesIt) {
    SaveFolderDialog* dialog = Show();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择下载保存路径-Quillmere"));
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(FindControl<QRadioButton>(dialog, "Option2")->isChecked());
    const QString proposed = QDir::homePath() + QStringLiteral("/12345");
    EXPECT_EQ(FindControl<QComboBox>(dialog, "Combo1")->currentText(), proposed);
    // The proposal is in the settings as soon as the dialog shows, without a trailing slash.
    // Accepting adds the slash there and in the store, while the history keeps the folder without
    // it.
    EXPECT_EQ(AppSettings().SaveFolder, proposed);
    FindControl<QPushButton>(dialog, "Command2")->click();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(QDir(proposed).exists());
    EXPECT_EQ(AppSettings().SaveFolder, proposed + QLatin1Char('/'));
    EXPECT_EQ(Store().Read(SettingKeys::SaveFolder), proposed + QLatin1Char('/'));
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.naming, FileNamingMode::Title);
    EXPECT_EQ(History(), QStringList{proposed});
    EXPECT_TRUE(Prompts().messages.empty());
}

struct BadFolderCase {
    const char* name;
    const char* typed;  // "%1" stands for the test's home
};

class UnusableFolder : public SaveFolderDialogTest, public ::testing::WithParamInterface<BadFolderCase> {};

TEST_P(UnusableFolder, IsRefusedAndTheDialogStaysOpen) {
    // A file where a folder level should be: the folder cannot be created.
    QFile blocker(testhome::Root() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A known folder is stored first, so that a refused entry which still changed the setting
    // would show.
    Store().Write(SettingKeys::SaveFolder, testhome::Root() + QStringLiteral("/kept/"));
    SaveFolderDialog* dialog = Show();
    ASSERT_NE(dialog, nullptr);
    // Differs from the title mode the dialog starts with, so the last check can tell that the
    // choice was taken over.
    FindControl<QRadioButton>(dialog, "Option1")->setChecked(true);
    // Entries without "%1" are left as they are by arg, which merely logs a warning.
    FindControl<QComboBox>(dialog, "Combo1")->setEditText(QString::fromUtf8(GetParam().typed).arg(testhome::Root()));
    FindControl<QPushButton>(dialog, "Command2")->click();
    EXPECT_EQ(Prompts().MessageTexts().last(), QStringLiteral("文件夹设置错误！"));
    EXPECT_EQ(Prompts().messages.back().look, MessageLook::Error);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(AppSettings().SaveFolder, testhome::Root() + QStringLiteral("/kept/"));
    // The refused folder is not recorded either: the history file has not even been created.
    EXPECT_FALSE(QFile::exists(FolderHistoryFile()));
    FindControl<QPushButton>(dialog, "Command3")->click();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.naming, FileNamingMode::AddressFileName) << "the naming mode is taken before the folder is checked";
}

// Four ways to be unusable: a level below an existing file, nothing but spaces, a path that does
// not start at the root, and a level made of forbidden characters.
INSTANTIATE_TEST_SUITE_P(Dialog, UnusableFolder,
                         ::testing::Values(BadFolderCase{"BelowAFile", "%1/blocker/sub"},
                                           BadFolderCase{"Empty", "   "},
                                           BadFolderCase{"Relative", "papers/2024"},
                                           BadFolderCase{"LevelOfForbiddenCharacters", "%1/a/***/b"}),
                         [](const auto& info) { return std::string(info.param.name); });

// "//论文//2024/" typed after the home must come out as "/论文/2024/", in the setting as well as on
// disk.
TEST_F(SaveFolderDialogTest, DoubledSeparatorsNameTheSameFolder) {
    SaveFolderDialog* dialog = Show();
    FindControl<QComboBox>(dialog, "Combo1")->setEditText(testhome::Root() + QStringLiteral("//论文//2024/"));
    FindControl<QPushButton>(dialog, "Command2")->click();
    EXPECT_TRUE(closed);
    EXPECT_EQ(AppSettings().SaveFolder, testhome::Root() + QStringLiteral("/论文/2024/"));
    EXPECT_TRUE(QDir(testhome::Root() + QStringLiteral("/论文/2024")).exists());
}

TEST_F(SaveFolderDialogTest, UrlNamingIsPreselectedAtTheNextShowing) {
    SaveFolderDialog* dialog = Show();
    FindControl<QRadioButton>(dialog, "Option1")->setChecked(true);
    FindControl<QPushButton>(dialog, "Command2")->click();
    EXPECT_EQ(outcome.naming, FileNamingMode::AddressFileName);
    // Address naming comes back because Show passes on the last outcome, not because it was
    // stored.
    dialog = Show();
    EXPECT_TRUE(FindControl<QRadioButton>(dialog, "Option1")->isChecked());
    FindControl<QRadioButton>(dialog, "Option2")->setChecked(true);
    FindControl<QPushButton>(dialog, "Command2")->click();
    EXPECT_EQ(outcome.naming, FileNamingMode::Title);
    dialog = Show();
    EXPECT_TRUE(FindControl<QRadioButton>(dialog, "Option2")->isChecked());
    // Closes the last showing, so no modal dialog stays open beyond the test.
    FindControl<QPushButton>(dialog, "Command3")->click();
}

TEST_F(SaveFolderDialogTest, CancelKeepsTheLoadedFolder) {
    const QString stored = testhome::Root() + QStringLiteral("/stored/");
    Store().Write(SettingKeys::SaveFolder, stored);
    SaveFolderDialog* dialog = Show();
    FindControl<QComboBox>(dialog, "Combo1")->setEditText(testhome::Root() + QStringLiteral("/other"));
    // Escape has to act like the cancel button.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(AppSettings().SaveFolder, stored);
    // The typed folder is created only on accepting, so leaving the dialog makes nothing on disk.
    EXPECT_FALSE(QDir(testhome::Root() + QStringLiteral("/other")).exists());
}

TEST_F(SaveFolderDialogTest, BrowseButtonTakesTheChosenFolder) {
    const QString chosen = testhome::MakeFolder(QStringLiteral("chosen"));
    // The answer must be queued before the click that asks for a folder.
    Prompts().folderAnswers.push_back(chosen);
    SaveFolderDialog* dialog = Show();
    FindControl<QPushButton>(dialog, "Command1")->click();
    // Browsing puts the slash at the end itself, so the box already shows the form the setting
    // will have.
    EXPECT_EQ(FindControl<QComboBox>(dialog, "Combo1")->currentText(), chosen + QLatin1Char('/'));
    FindControl<QPushButton>(dialog, "Command2")->click();
    EXPECT_EQ(AppSettings().SaveFolder, chosen + QLatin1Char('/'));
}

TEST_F(SaveFolderDialogTest, HistoryKeepsRepeatsOnDiskAndDropsThemWhenLoaded) {
    const QString folder = testhome::Root() + QStringLiteral("/文献/2024");
    for (int i = 0; i < 2; ++i) {
        SaveFolderDialog* dialog = Show();
        FindControl<QComboBox>(dialog, "Combo1")->setEditText(folder + QLatin1Char('/'));
        FindControl<QPushButton>(dialog, "Command2")->click();
        ASSERT_TRUE(closed);
    }
    // Counts the ASCII end of each history line, so the encoding of 文献 in the file plays no part.
    // Two acceptances give two lines.
    EXPECT_EQ(HistoryBytes().count("2024\r\n"), 2);
    SaveFolderDialog* dialog = Show();
    // The third showing loads the two equal lines as one entry. The list holds the folder without
    // its slash, while the box shows the setting, which has it.
    EXPECT_EQ(FindControl<QComboBox>(dialog, "Combo1")->count(), 1);
    EXPECT_EQ(FindControl<QComboBox>(dialog, "Combo1")->itemText(0), folder);
    EXPECT_EQ(FindControl<QComboBox>(dialog, "Combo1")->currentText(), folder + QLatin1Char('/'));
    FindControl<QPushButton>(dialog, "Command3")->click();
}

}  // namespace

namespace {

// --- the naming template -------------------------------------------------------------------------

TEST_F(SaveFolderDialogTest, TemplateModeTakesTheTemplateAndKeepsBothForTheNextRun) {
    SaveFolderDialog* dialog = Show();
    auto* templateBox = FindControl<QLineEdit>(dialog, "Text1");
    EXPECT_EQ(templateBox->text(), QStringLiteral("{year} {author} - {title}")) << "the default";
    EXPECT_FALSE(templateBox->isEnabled()) << "only with its option";
    FindControl<QRadioButton>(dialog, "Option3")->setChecked(true);
    EXPECT_TRUE(templateBox->isEnabled());
    templateBox->setText(QStringLiteral("{journal} {year} {title}"));
    FindControl<QComboBox>(dialog, "Combo1")->setEditText(testhome::Root() + QStringLiteral("/papers"));
    FindControl<QPushButton>(dialog, "Command2")->click();
    ASSERT_TRUE(closed);
    EXPECT_EQ(outcome.naming, FileNamingMode::Template);
    EXPECT_EQ(AppSettings().NameTemplate, QStringLiteral("{journal} {year} {title}"));
    EXPECT_EQ(Store().Read(SettingKeys::NameTemplate), QStringLiteral("{journal} {year} {title}"));
    // The store keeps the mode as this text; the next line reads it back through StoredNamingMode
    // as the enum value.
    EXPECT_EQ(Store().Read(SettingKeys::NamingMode), QStringLiteral("命名模板"));
    EXPECT_EQ(StoredNamingMode(Store()), FileNamingMode::Template);

    // The next showing has both; choosing the title again is stored too.
    dialog = Show();
    EXPECT_TRUE(FindControl<QRadioButton>(dialog, "Option3")->isChecked());
    EXPECT_EQ(FindControl<QLineEdit>(dialog, "Text1")->text(), QStringLiteral("{journal} {year} {title}"));
    FindControl<QRadioButton>(dialog, "Option2")->setChecked(true);
    FindControl<QPushButton>(dialog, "Command2")->click();
    EXPECT_EQ(outcome.naming, FileNamingMode::Title);
    EXPECT_EQ(StoredNamingMode(Store()), FileNamingMode::Title);
    // Going back to the title leaves the stored template alone, so it is there when the template
    // mode is chosen again.
    EXPECT_EQ(Store().Read(SettingKeys::NameTemplate), QStringLiteral("{journal} {year} {title}"));
}

TEST_F(SaveFolderDialogTest, TheAddressModeIsNeverKeptForTheNextRun) {
    SaveFolderDialog* dialog = Show();
    FindControl<QRadioButton>(dialog, "Option1")->setChecked(true);
    FindControl<QPushButton>(dialog, "Command2")->click();
    // The outcome carries the address mode for this session, while the store goes on answering
    // with the title mode for the next run.
    EXPECT_EQ(outcome.naming, FileNamingMode::AddressFileName);
    EXPECT_EQ(StoredNamingMode(Store()), FileNamingMode::Title);
}

// A template as typed and the message it must bring. Both are UTF-8 and go through fromUtf8 before
// use.
struct BadTemplateCase {
    const char* name;
    const char* typed;
    const char* message;
};

class UnusableTemplate : public SaveFolderDialogTest, public ::testing::WithParamInterface<BadTemplateCase> {};

TEST_P(UnusableTemplate, IsRefusedAndTheDialogStaysOpen) {
    SaveFolderDialog* dialog = Show();
    FindControl<QRadioButton>(dialog, "Option3")->setChecked(true);
    FindControl<QLineEdit>(dialog, "Text1")->setText(QString::fromUtf8(GetParam().typed));
    // The folder itself is a usable one, so the refusal can come from the template alone.
    FindControl<QComboBox>(dialog, "Combo1")->setEditText(testhome::Root() + QStringLiteral("/papers"));
    FindControl<QPushButton>(dialog, "Command2")->click();
    // Exactly one message, and the assert guards the two lines that read it by index.
    ASSERT_EQ(Prompts().messages.size(), 1u);
    EXPECT_EQ(Prompts().messages[0].text, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Error);
    EXPECT_FALSE(closed);
    // The template is checked before the folder is made, so a bad template leaves the disk as it
    // was.
    EXPECT_FALSE(QDir(testhome::Root() + QStringLiteral("/papers")).exists()) << "nothing else was done";
    // The store still answers with the default, so the refused text was not kept.
    EXPECT_EQ(Store().Read(SettingKeys::NameTemplate), SettingKeys::NameTemplate.Default());
    FindControl<QPushButton>(dialog, "Command3")->click();
    EXPECT_TRUE(closed);
}

// A lone space counts as empty, and "paper" has no braces and so no field. In the last case the
// known {year} does not make up for {isbn}, which the message names with its braces.
INSTANTIATE_TEST_SUITE_P(Dialog, UnusableTemplate,
                         ::testing::Values(BadTemplateCase{"Empty", " ", "请输入命名模板！"},
                                           BadTemplateCase{"NoField", "paper", "命名模板中没有字段！"},
                                           BadTemplateCase{"UnknownField", "{year} {isbn}",
                                                           "命名模板中有不认识的字段：{isbn}"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
