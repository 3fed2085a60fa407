// The ways files are put on disk: never through a link, never half.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/safefile.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::ReadAll;
using transfertest::WriteFile;

class SafeFile : public ::testing::Test {
protected:
    void TearDown() override { transfertest::UnlockAll(); }
    QString folder = testhome::MakeFolder(QStringLiteral("files"));
    QString outside = testhome::MakeFolder(QStringLiteral("outside")) + QStringLiteral("/secret");
    QString At(const QString& name) const { return folder + QLatin1Char('/') + name; }
};

TEST_F(SafeFile, ADanglingLinkCountsAsAnEntryAndIsNeverOpened) {
    ASSERT_TRUE(QFile::link(outside, At("link.pdf")));
    EXPECT_TRUE(safefile::EntryExists(At("link.pdf")));
    EXPECT_FALSE(safefile::EntryExists(At("none.pdf")));
    QFile file;
    EXPECT_FALSE(safefile::CreateNew(file, At("link.pdf")));
    EXPECT_FALSE(QFileInfo::exists(outside)) << "nothing was created through the link";
    EXPECT_TRUE(safefile::CreateNew(file, At("new.pdf")));
}

TEST_F(SafeFile, MovedAsideAndBackTheOldFileIsWhole) {
    ASSERT_TRUE(WriteFile(At("paper.pdf"), "OLD"));
    const QString aside = safefile::MoveAside(At("paper.pdf"));
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QLatin1Char('.')));
    EXPECT_FALSE(safefile::EntryExists(At("paper.pdf")));
    EXPECT_TRUE(safefile::Move(aside, At("paper.pdf")));
    EXPECT_EQ(ReadAll(At("paper.pdf")), QByteArray("OLD"));
    EXPECT_TRUE(safefile::MoveAside(folder).isEmpty()) << "folders are never moved";
}

TEST_F(SafeFile, ReplaceTakesThePlaceOfALinkWithoutWritingThroughIt) {
    ASSERT_TRUE(WriteFile(outside, "KEEP"));
    ASSERT_TRUE(QFile::link(outside, At("paper.pdf")));
    ASSERT_TRUE(safefile::WriteWhole(At("paper.pdf"), "NEW"));
    EXPECT_FALSE(QFileInfo(At("paper.pdf")).isSymLink());
    EXPECT_EQ(ReadAll(At("paper.pdf")), QByteArray("NEW"));
    EXPECT_EQ(ReadAll(outside), QByteArray("KEEP"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("paper.pdf")});
}

TEST_F(SafeFile, AWriteThatCannotFinishLeavesTheOldFileAndNoTemporaryOne) {
    ASSERT_TRUE(WriteFile(At("history.dat"), "OLD"));
    ASSERT_TRUE(transfertest::LockFolder(folder));
    EXPECT_FALSE(safefile::WriteWhole(At("history.dat"), "NEW"));
    transfertest::UnlockAll();
    EXPECT_EQ(ReadAll(At("history.dat")), QByteArray("OLD"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("history.dat")});
    EXPECT_FALSE(safefile::WriteWhole(testhome::Root() + QStringLiteral("/gone/history.dat"), "NEW"));
}

TEST_F(SafeFile, OwnerOnlyPermissionsFromTheFirstByte) {
    ASSERT_TRUE(
        safefile::WriteWhole(At("cookies.json"), "{}", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(QFile::permissions(At("cookies.json")) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

}  // namespace
