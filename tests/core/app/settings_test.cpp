/*
 * Checks that settings, window placement and the folder history survive being written to disk and
 * read back, and that damaged or odd input falls back to known values. The settings and geometry
 * tests write through the shared Store() and then read the values back, while the history tests go
 * through SaveList.dat and often compare its raw bytes too. All of them work on files under the
 * testhome folders. The checks for defaults, first use and a missing file hold only if no earlier
 * test has left its values there.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>

#include "app/appsettings.h"
#include "app/folderhistory.h"
#include "app/settingsstore.h"
#include "app/windowgeometry.h"
#include "platform/ansicodec.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

// The section and key are repeated as plain text beside the SettingKey, so a change to the names
// used on disk fails here instead of silently orphaning saved values. The name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct KeyCase {
    const char* name;
    SettingKey key;
    const char* section;
    const char* keyText;
    const char* expectedDefault;
};

class SettingsTableTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SettingsTableTest, AbsentKeyGivesItsDefaultAndWritesRoundTrip) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(c.key.Section(), QString::fromUtf8(c.section));
    EXPECT_EQ(c.key.Key(), QString::fromUtf8(c.keyText));
    // This must come before the write below, because the default shows only while the key is
    // absent.
    EXPECT_EQ(Store().Read(c.key), QString::fromUtf8(c.expectedDefault));
    Store().Write(c.key, QStringLiteral("值 1"));
    // A second store on the same path has to see the value with no save call in between. The text
    // mixes a Chinese character and a space, so both encoding and inner blanks are covered.
    SettingsStore reopened(testhome::SettingsFile());
    EXPECT_EQ(reopened.Read(QString::fromUtf8(c.section), QString::fromUtf8(c.keyText), QString()),
              QStringLiteral("值 1"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsTableTest,
    ::testing::Values(KeyCase{"method", SettingKeys::DownloadMethod, "设置", "下载方式", "2"},
                      KeyCase{"connections", SettingKeys::ConnectionIndex, "下载", "线程", "2"},
                      KeyCase{"same_name", SettingKeys::SameNamePolicy, "专利下载", "重复文件名设置",
                              "重命名"},
                      KeyCase{"proxy_on", SettingKeys::ProxyEnabled, "设置", "代理服务器有效", "0"},
                      KeyCase{"proxy_host", SettingKeys::ProxyAddress, "设置", "代理服务器网址", ""},
                      KeyCase{"proxy_port", SettingKeys::ProxyPort, "设置", "代理服务器端口", ""},
                      KeyCase{"size_limit", SettingKeys::MaxFileSizeMB, "设置", "文件最大值", "10"},
                      KeyCase{"prompt", SettingKeys::PromptSaveFolderOnHarvest, "设置",
                              "提取网页信息时提示下载保存路径", "1"},
                      KeyCase{"copy_option", SettingKeys::CopyOptionIndex, "Form_Copy_Move", "OpIndex", "4"}),
    [](const auto& info) { return std::string(info.param.name); });

// This default depends on the home folder at run time, so it cannot sit in the table above as
// fixed text.
TEST(SettingsStore, SaveFolderDefaultsToTheHomeFolder) {
    EXPECT_EQ(Store().Read(SettingKeys::SaveFolder), testhome::Root() + QStringLiteral("/12345"));
    const SettingKey copied = SettingKeys::SaveFolder;  // as a table of keys would hold it
    EXPECT_EQ(Store().Read(copied), testhome::Root() + QStringLiteral("/12345"));
}

TEST(AppSettings, GarbageNumbersLeaveFieldsAsTheyWere) {
    QFile file(testhome::SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xff\xfe garbage [[[\n[%U8BBE%U7F6E]\n");
    // Closing flushes the buffered bytes, so the garbage is on disk before the store writes to the
    // same file.
    file.close();
    Store().Write(SettingKeys::DownloadMethod, QStringLiteral("two"));
    Store().Write(SettingKeys::ProxyEnabled, QStringLiteral("99999999"));
    Store().Write(SettingKeys::MaxFileSizeMB, QStringLiteral("ten"));
    AppSettingsRecord record;
    // 1 differs from the key's default of "2", so the check below shows that "two" gives neither
    // the default nor zero.
    record.DownloadMethod = 1;
    ReadDownloadMethodAndProxy(Store(), record);
    EXPECT_EQ(record.DownloadMethod, 1);
    EXPECT_EQ(record.ProxyEnabled, 0);
    ReadMaxFileSizeAtStartup(Store(), record);
    EXPECT_DOUBLE_EQ(record.MaxFileSizeMB, 10.0);
    // A usable value replaces the old one after a failed read, and its fraction is kept.
    Store().Write(SettingKeys::MaxFileSizeMB, QStringLiteral("2.5"));
    ReadMaxFileSizeAtStartup(Store(), record);
    EXPECT_DOUBLE_EQ(record.MaxFileSizeMB, 2.5);
}

// 0.1 has no exact binary form, so printing with 17 significant digits would give
// 0.10000000000000001 instead.
TEST(NumberText, ShortestDecimal) {
    EXPECT_EQ(NumberText(10), QStringLiteral("10"));
    EXPECT_EQ(NumberText(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(NumberText(0.1), QStringLiteral("0.1"));
}

// --- window geometry -------------------------------------------------------

const QString kSection = QStringLiteral("fFileDownload");

// The stored rectangle is used only when the stored resolution text equals the current one.
// Nothing stored, or 1920*1080 stored and 1280*1024 asked for, gives maximise.
TEST(WindowGeometry, FirstUseAndOtherScreensMaximise) {
    EXPECT_TRUE(DecideRestoredGeometry(Store(), kSection, QStringLiteral("1920*1080")).maximise);
    WriteWindowGeometry(Store(), kSection, false, QStringLiteral("1920*1080"), QRect(150, 300, 9000, 6000));
    EXPECT_TRUE(DecideRestoredGeometry(Store(), kSection, QStringLiteral("1280*1024")).maximise);
    const GeometryDecision same = DecideRestoredGeometry(Store(), kSection, QStringLiteral("1920*1080"));
    EXPECT_FALSE(same.maximise);
    EXPECT_EQ(same.twips, QRect(150, 300, 9000, 6000));
}

// A maximised close stores "0*0", which matches no real screen, so the next start maximises again.
// The 1 by 1 rectangle passed in is ignored and the earlier width of 9000 stays.
TEST(WindowGeometry, MaximisedCloseStoresZeroByZeroAndKeepsThePlace) {
    WriteWindowGeometry(Store(), kSection, false, QStringLiteral("1920*1080"), QRect(150, 300, 9000, 6000));
    WriteWindowGeometry(Store(), kSection, true, QStringLiteral("1920*1080"), QRect(0, 0, 1, 1));
    EXPECT_EQ(Store().Read(kSection, QStringLiteral("分辨率"), QString()), QStringLiteral("0*0"));
    EXPECT_EQ(Store().Read(kSection, QStringLiteral("宽"), QString()), QStringLiteral("9000"));
    EXPECT_TRUE(DecideRestoredGeometry(Store(), kSection, QStringLiteral("1920*1080")).maximise);
}

TEST(WindowGeometry, ClampsSmallNegativeAndGarbageValues) {
    // The resolution must match the one asked for below, or the decision would be to maximise and
    // the limits would go untested.
    Store().Write(kSection, QStringLiteral("分辨率"), QStringLiteral("800*600"));
    Store().Write(kSection, QStringLiteral("上"), QStringLiteral("-48000"));
    Store().Write(kSection, QStringLiteral("左"), QStringLiteral("abc"));
    Store().Write(kSection, QStringLiteral("宽"), QStringLiteral("1000"));
    Store().Write(kSection, QStringLiteral("高"), QStringLiteral("500"));
    const GeometryDecision decision = DecideRestoredGeometry(Store(), kSection, QStringLiteral("800*600"));
    EXPECT_FALSE(decision.maximise);
    // Top -48000 and left "abc" both become 0, width 1000 is raised to 4000 and height 500 to
    // 3000.
    EXPECT_EQ(decision.twips, QRect(0, 0, 4000, 3000));
}

// --- SaveList.dat ----------------------------------------------------------

QString HistoryPath() {
    return testhome::DataFolder() + QStringLiteral("/SaveList.dat");
}

// ASSERT_TRUE needs a void function, and its failure leaves only this helper. The file is flushed
// and closed when the QFile goes out of scope, so callers can read it at once.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(FolderHistory, MissingFileLeavesTheComboAlone) {
    EXPECT_FALSE(LoadFolderHistory(HistoryPath()).has_value());
}

TEST(FolderHistory, ReadsTheFirstHundredNonEmptyLines) {
    // The two blank lines must not count towards the hundred; if they did, the last entry would be
    // /f97/ and not /f99/.
    QByteArray bytes = "\r\n   \r\n";
    for (int i = 0; i < 150; ++i) bytes += "/f" + QByteArray::number(i) + "/\r\n";
    WriteBytes(HistoryPath(), bytes);
    const QStringList items = *LoadFolderHistory(HistoryPath());
    ASSERT_EQ(items.size(), 100);
    EXPECT_EQ(items.first(), QStringLiteral("/f0/"));
    EXPECT_EQ(items.last(), QStringLiteral("/f99/"));
}

// The first spelling wins and the order is kept. The last line ends in a bare line feed, which is
// accepted as well.
TEST(FolderHistory, DropsRepeatsThatDifferInCaseOnly) {
    WriteBytes(HistoryPath(), "/D/a/\r\n/d/A/\r\n/e/\n");
    EXPECT_EQ(*LoadFolderHistory(HistoryPath()),
              (QStringList{QStringLiteral("/D/a/"), QStringLiteral("/e/")}));
}

// A saved empty list loads as a present but empty list, unlike a missing file, which gives no
// value at all.
TEST(FolderHistory, EmptyListIsOneEmptyLine) {
    SaveFolderHistory(HistoryPath(), {});
    QFile file(HistoryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\r\n"));
    EXPECT_TRUE(LoadFolderHistory(HistoryPath())->isEmpty());
}

TEST(FolderHistory, RoundTripsInGbk) {
    const QStringList folders{QStringLiteral("/论文/二〇二〇/"), QStringLiteral("/plain/")};
    SaveFolderHistory(HistoryPath(), folders);
    QFile file(HistoryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing the raw bytes catches an encoding mistake that saving and loading would otherwise
    // cancel out between them.
    EXPECT_EQ(file.readAll(), ansi::Encode(folders[0]) + "\r\n/plain/\r\n");
    EXPECT_EQ(*LoadFolderHistory(HistoryPath()), folders);
}

// A link planted at the history's name is replaced, never written through,
// whether it leads to a file or nowhere.
TEST(FolderHistory, APlantedLinkIsReplacedNotFollowed) {
    const QString outside = testhome::MakeFolder(QStringLiteral("outside"));
    const QString victim = outside + QStringLiteral("/victim.txt");
    WriteBytes(victim, "KEEP");
    for (const QString& target : {victim, outside + QStringLiteral("/nowhere.txt")}) {
        // Creating a link fails if the name is taken, so the file saved in the previous pass has
        // to go first.
        QFile::remove(HistoryPath());
        ASSERT_TRUE(QFile::link(target, HistoryPath()));
        SaveFolderHistory(HistoryPath(), {QStringLiteral("/papers/")});
        EXPECT_FALSE(QFileInfo(HistoryPath()).isSymLink());
        EXPECT_EQ(transfertest::ReadAll(HistoryPath()), QByteArray("/papers/\r\n"));
        // The unchanged listing covers both targets: victim.txt keeps its bytes, and nowhere.txt
        // has not been created through the dangling link.
        EXPECT_EQ(transfertest::Listing(outside), (QMap<QString, QByteArray>{{"victim.txt", "KEEP"}}));
        // Saving must also leave no helper file behind in the data folder.
        EXPECT_EQ(transfertest::Listing(testhome::DataFolder()).keys(),
                  QStringList{QStringLiteral("SaveList.dat")});
    }
}

TEST(FolderHistory, BinaryOrUnreadableFileDoesNotCrash) {
    QByteArray binary;
    // 37 is odd, so each run of 256 steps yields every byte value once, zero bytes and line ends
    // included.
    for (int i = 0; i < 200000; ++i) binary += char(i * 37 % 256);
    WriteBytes(HistoryPath(), binary);
    EXPECT_LE(LoadFolderHistory(HistoryPath())->size(), 100);
    QFile::setPermissions(HistoryPath(), QFileDevice::Permissions());
    const auto unreadable = LoadFolderHistory(HistoryPath());
    // A file that exists but cannot be read still gives a value, so only a missing one is reported
    // as absent.
    ASSERT_TRUE(unreadable.has_value());
    if (::geteuid() != 0) {
        EXPECT_TRUE(unreadable->isEmpty());  // root reads it anyway
    }
}

}  // namespace
