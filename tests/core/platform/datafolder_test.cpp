// Where the program keeps its data: the choice as a table of cases, what is
// read from a real program folder, and the folder the running program gets.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/datafolder.h"

namespace {

const QString kChosen = QStringLiteral("/home/ann/chosen");
const QString kProgram = QStringLiteral("/usr/local/bin");
const QString kUser = QStringLiteral("/home/ann/.local/share/Quillmere/Quillmere");

enum class Place { Chosen, Program, User };

struct DataFolderCase {
    const char* name;
    bool windows;
    bool chosen;  // --data-folder given
    bool writable;
    bool marker;
    Place expected;
};

const DataFolderCase kCases[] = {
    // An installed program run by anyone (root included, for whom every folder
    // is writable) keeps its data in the user's data folder.
    {"LinuxWritableFolderWithoutMarker", false, false, true, false, Place::User},
    {"LinuxReadOnlyFolderWithoutMarker", false, false, false, false, Place::User},
    {"LinuxMarkerBesideTheProgram", false, false, true, true, Place::Program},
    {"LinuxMarkerInAReadOnlyFolder", false, false, false, true, Place::User},
    {"LinuxChosenFolderWins", false, true, true, false, Place::Chosen},
    {"LinuxChosenFolderWinsOverMarker", false, true, true, true, Place::Chosen},
    {"WindowsWritableFolder", true, false, true, false, Place::Program},
    {"WindowsReadOnlyFolder", true, false, false, false, Place::User},
    {"WindowsMarkerChangesNothing", true, false, true, true, Place::Program},
    {"WindowsChosenFolderWins", true, true, true, false, Place::Chosen},
};

class DataFolderRule : public ::testing::TestWithParam<DataFolderCase> {};

TEST_P(DataFolderRule, ChoosesTheFolder) {
    const DataFolderCase& c = GetParam();
    DataFolderFacts facts;
    facts.chosenFolder = c.chosen ? kChosen : QString();
    facts.programFolder = kProgram;
    facts.programFolderWritable = c.writable;
    facts.portableMarker = c.marker;
    facts.userDataFolder = kUser;
    facts.windows = c.windows;
    const QString expected = c.expected == Place::Chosen    ? kChosen
                             : c.expected == Place::Program ? kProgram
                                                            : kUser;
    EXPECT_EQ(ChooseDataFolder(facts), expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, DataFolderRule, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataFolderRule, WithoutAProgramFolderTheUserFolder) {
    DataFolderFacts facts;
    facts.programFolderWritable = true;
    facts.portableMarker = true;
    facts.windows = true;
    facts.userDataFolder = kUser;
    EXPECT_EQ(ChooseDataFolder(facts), kUser);
}

TEST(ProgramFolder, TheMarkerIsAFileNamedPortable) {
    QTemporaryDir program;
    DataFolderFacts facts;
    LookAtProgramFolder(program.path(), &facts);
    EXPECT_EQ(facts.programFolder, program.path());
    EXPECT_TRUE(facts.programFolderWritable);
    EXPECT_FALSE(facts.portableMarker);

    // A folder of that name, or a file of a similar name, is no marker.
    ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("portable")));
    QFile similar(program.filePath(QStringLiteral("portable.txt")));
    ASSERT_TRUE(similar.open(QIODevice::WriteOnly));
    similar.close();
    LookAtProgramFolder(program.path(), &facts);
    EXPECT_FALSE(facts.portableMarker);

    ASSERT_TRUE(QDir(program.path()).rmdir(QStringLiteral("portable")));
    QFile marker(program.filePath(QStringLiteral("portable")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));  // empty is enough
    marker.close();
    LookAtProgramFolder(program.path(), &facts);
    EXPECT_TRUE(facts.portableMarker);
}

#ifndef Q_OS_WIN
TEST(ProgramDataFolder, BesideAWritableProgramWithoutMarkerIsTheUsersFolder) {
    // This test program's folder is writable and has no marker.
    const QString programFolder = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(QFileInfo(programFolder).isWritable());
    ASSERT_FALSE(QFileInfo::exists(programFolder + QStringLiteral("/portable")));
    OverrideProgramDataFolder(QString());

    const QString folder = ProgramDataFolder();
    EXPECT_EQ(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    EXPECT_NE(folder, programFolder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.startsWith(QDir::homePath() + QLatin1Char('/')));  // the test's own home
}
#endif

TEST(ProgramDataFolder, TheChosenFolderWins) {
    OverrideProgramDataFolder(kChosen);
    EXPECT_EQ(ProgramDataFolder(), QDir::toNativeSeparators(kChosen));
}

}  // namespace
