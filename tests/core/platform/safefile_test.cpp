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

// Tries the calls that put files on disk against real folders, with links, renamed folders and a
// locked folder as the hard cases. The first tests use the functions of safefile that take a full
// path; the later ones use safefile::OpenedFolder, which takes single names and works in the
// folder it opened, wherever that has been moved since. The tests change the disk behind its back
// with plain Qt calls and then mostly compare whole listings, so a leftover temporary file shows
// up as clearly as wrong content.
class SafeFile : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left a test early, so a folder locked by that test does not
    // stay locked.
    void TearDown() override { transfertest::UnlockAll(); }
    QString folder = testhome::MakeFolder(QStringLiteral("files"));
    // Only the folder is made here. The file itself is missing until a test writes it, which is
    // what makes a link to it dangle.
    QString outside = testhome::MakeFolder(QStringLiteral("outside")) + QStringLiteral("/secret");
    QString At(const QString& name) const { return folder + QLatin1Char('/') + name; }
};

TEST_F(SafeFile, ADanglingLinkCountsAsAnEntryAndIsNeverOpened) {
    ASSERT_TRUE(QFile::link(outside, At("link.pdf")));
    // QFileInfo::exists follows a link and would say no for a dangling one; EntryExists has to
    // answer for the name itself.
    EXPECT_TRUE(safefile::EntryExists(At("link.pdf")));
    EXPECT_FALSE(safefile::EntryExists(At("none.pdf")));
    QFile file;
    // Opening the link for writing in the ordinary way would create the missing file outside,
    // which the next check looks for.
    EXPECT_FALSE(safefile::CreateNew(file, At("link.pdf")));
    EXPECT_FALSE(QFileInfo::exists(outside)) << "nothing was created through the link";
    EXPECT_TRUE(safefile::CreateNew(file, At("new.pdf")));
}

TEST_F(SafeFile, MovedAsideAndBackTheOldFileIsWhole) {
    ASSERT_TRUE(WriteFile(At("paper.pdf"), "OLD"));
    // Returns the new path, or an empty string when nothing was moved. The leading dot keeps the
    // file hidden on Unix while it waits.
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
    // Hidden entries are asked for because names set aside or in progress begin with a dot;
    // without the filter a leftover would go unnoticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("paper.pdf")});
}

TEST_F(SafeFile, AWriteThatCannotFinishLeavesTheOldFileAndNoTemporaryOne) {
    ASSERT_TRUE(WriteFile(At("history.dat"), "OLD"));
    // The lock comes after the old file is in place, so it is only the new write that meets it.
    ASSERT_TRUE(transfertest::LockFolder(folder));
    EXPECT_FALSE(safefile::WriteWhole(At("history.dat"), "NEW"));
    transfertest::UnlockAll();
    EXPECT_EQ(ReadAll(At("history.dat")), QByteArray("OLD"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("history.dat")});
    // The folder "gone" does not exist: a missing folder makes the write fail.
    EXPECT_FALSE(safefile::WriteWhole(testhome::Root() + QStringLiteral("/gone/history.dat"), "NEW"));
}

TEST_F(SafeFile, OwnerOnlyPermissionsFromTheFirstByte) {
    ASSERT_TRUE(
        safefile::WriteWhole(At("cookies.json"), "{}", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Only the read bits of group and others are compared. Qt may report further bits for the
    // current user, so comparing the full set would not be reliable.
    EXPECT_EQ(QFile::permissions(At("cookies.json")) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

}  // namespace

namespace {

// --- a folder opened once --------------------------------------------------------

class OpenedFolderTest : public SafeFile {
protected:
    QString parent = testhome::MakeFolder(QStringLiteral("parent"));
    // Lies inside parent, so parent must be made first; a file that escapes from saves by one
    // level would show in the listing of parent.
    QString saves = testhome::MakeFolder(QStringLiteral("parent/saves"));
    // Just a path: nothing stands there until a test renames saves to it.
    QString moved = parent + QStringLiteral("/renamed");
    QString elsewhere = testhome::MakeFolder(QStringLiteral("elsewhere"));

    // Maps each name to the file's content, with "<dir>" for a folder, so one comparison covers
    // names, contents and strays.
    QMap<QString, QByteArray> Entries(const QString& path) const { return transfertest::Listing(path); }
    // True only if the file is new and took all the bytes. The QFile is closed on return, so the
    // content is on disk before the next step reads it.
    static bool Create(const safefile::OpenedFolder& folder, const QString& name, const QByteArray& bytes) {
        QFile file;
        return folder.CreateNew(file, name) && file.write(bytes) == bytes.size();
    }
};

TEST_F(OpenedFolderTest, FilesFollowTheFolderWhenItIsRenamed) {
    // Opened with a trailing slash on purpose: Path() is expected without it, and PathOf must not
    // end up with two.
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(saves + QLatin1Char('/'));
    ASSERT_TRUE(folder.IsOpen());
    EXPECT_EQ(folder.Path(), saves);
    EXPECT_EQ(folder.PathOf(QStringLiteral("a.pdf")), saves + QStringLiteral("/a.pdf"));
    ASSERT_TRUE(Create(folder, QStringLiteral("a.pdf"), "A"));
    EXPECT_TRUE(folder.StillAtPath());

    ASSERT_TRUE(QDir().rename(saves, moved));
    EXPECT_FALSE(folder.StillAtPath());
    ASSERT_TRUE(QDir().mkdir(saves));  // a new folder of the old name is not the one opened
    // The path leads to a folder again, but to another one, so comparing names or checking that
    // the path exists would not be enough.
    EXPECT_FALSE(folder.StillAtPath());

    // From here on the work goes to the folder now called "renamed". The empty listing of saves
    // shows that nothing was sent to the new folder at the old path.
    ASSERT_TRUE(Create(folder, QStringLiteral("b.pdf"), "B"));
    ASSERT_TRUE(folder.Move(QStringLiteral("b.pdf"), QStringLiteral("c.pdf")));
    ASSERT_TRUE(folder.Remove(QStringLiteral("a.pdf")));
    EXPECT_EQ(folder.FileSize(QStringLiteral("c.pdf")), 1);
    EXPECT_EQ(Entries(moved), (QMap<QString, QByteArray>{{"c.pdf", "B"}}));
    EXPECT_TRUE(Entries(saves).isEmpty());
    EXPECT_EQ(Entries(parent), (QMap<QString, QByteArray>{{"renamed", "<dir>"}, {"saves", "<dir>"}}));
}

TEST_F(OpenedFolderTest, AFolderSwappedForALinkNeverReceivesFiles) {
    ASSERT_TRUE(WriteFile(elsewhere + QStringLiteral("/keep.pdf"), "KEEP"));
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(saves);
    ASSERT_TRUE(folder.IsOpen());
    ASSERT_TRUE(QDir().rename(saves, moved));
    ASSERT_TRUE(QFile::link(elsewhere, saves));
    EXPECT_FALSE(folder.StillAtPath());

    // The name is the same as that of the file in elsewhere. If the path were followed again, this
    // would fail on the existing file, and the Remove below would delete the wrong one.
    ASSERT_TRUE(Create(folder, QStringLiteral("keep.pdf"), "NEW"));
    EXPECT_TRUE(folder.EntryExists(QStringLiteral("keep.pdf")));
    EXPECT_TRUE(folder.Remove(QStringLiteral("keep.pdf")));
    EXPECT_EQ(Entries(elsewhere), (QMap<QString, QByteArray>{{"keep.pdf", "KEEP"}}));
    EXPECT_TRUE(Entries(moved).isEmpty());

    // Opened afresh, the link itself is refused rather than followed.
    EXPECT_FALSE(safefile::OpenedFolder::Open(saves).IsOpen());
    // With a trailing slash the system itself would follow the link, so the slash has to be
    // dropped before the folder is opened.
    EXPECT_FALSE(safefile::OpenedFolder::Open(saves + QLatin1Char('/')).IsOpen());
    EXPECT_FALSE(safefile::OpenedFolder::Open(elsewhere + QStringLiteral("/keep.pdf")).IsOpen());
    EXPECT_FALSE(safefile::OpenedFolder::Open(QString()).IsOpen());
}

TEST_F(OpenedFolderTest, OnlySingleNamesAndNeverThroughALink) {
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(saves);
    ASSERT_TRUE(WriteFile(outside, "SECRET"));
    ASSERT_TRUE(QFile::link(outside, saves + QStringLiteral("/link.pdf")));
    ASSERT_TRUE(QDir().mkdir(saves + QStringLiteral("/sub")));
    QFile file;
    // Separators, the two dot names and the empty string are refused as names; link.pdf is a
    // proper name but is already taken, and its link must not be written through.
    for (const QString& name :
         {QStringLiteral("../escape.pdf"), QStringLiteral("sub/x.pdf"), QStringLiteral(".."),
          QStringLiteral("."), QString(), QStringLiteral("link.pdf")})
        EXPECT_FALSE(folder.CreateNew(file, name)) << name.toStdString();
    EXPECT_FALSE(folder.Move(QStringLiteral("link.pdf"), QStringLiteral("../link.pdf")));
    EXPECT_FALSE(folder.Move(QStringLiteral("link.pdf"), QStringLiteral("sub")))
        << "a folder is never replaced";
    EXPECT_FALSE(folder.Move(QStringLiteral("sub"), QStringLiteral("other"))) << "a folder is never moved";
    EXPECT_FALSE(folder.Remove(QStringLiteral("sub")));
    EXPECT_TRUE(folder.MoveAside(QStringLiteral("sub")).isEmpty());
    // The file behind the link holds 6 bytes. The answer is -1 because the link is not followed
    // and is no plain file itself.
    EXPECT_EQ(folder.FileSize(QStringLiteral("link.pdf")), -1);
    EXPECT_EQ(folder.FileSize(QStringLiteral("sub")), -1);

    // The link is moved and removed as a link; what it leads to is untouched.
    const QString aside = folder.MoveAside(QStringLiteral("link.pdf"));
    // Here the result is a name inside the folder, not a full path as with safefile::MoveAside, so
    // it can go straight into Remove.
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(aside.startsWith(QLatin1Char('.')));
    EXPECT_TRUE(folder.Remove(aside));
    EXPECT_EQ(ReadAll(outside), QByteArray("SECRET"));
    EXPECT_EQ(Entries(saves), (QMap<QString, QByteArray>{{"sub", "<dir>"}}));
    EXPECT_EQ(Entries(parent), (QMap<QString, QByteArray>{{"saves", "<dir>"}}));
}

TEST_F(OpenedFolderTest, LongNamesGoAsideAndTemporaryFilesAreHidden) {
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(saves);
    // 251 + 4 = 255 characters, the usual limit for one name. A name for setting the file aside
    // therefore cannot be made by adding to the old one.
    const QString longName = QString(251, QLatin1Char('n')) + QStringLiteral(".pdf");
    ASSERT_TRUE(Create(folder, longName, "OLD"));
    const QString aside = folder.MoveAside(longName);
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_FALSE(folder.EntryExists(longName));
    // Puts the old file back, so that the last step has something to replace.
    ASSERT_TRUE(folder.Move(aside, longName));

    QFile part;
    QString partName;
    ASSERT_TRUE(folder.CreateTemporary(part, &partName));
    EXPECT_TRUE(partName.startsWith(QLatin1Char('.')));
    EXPECT_EQ(part.write("NEW"), 3);
    // QFile buffers what is written; closing brings the 3 bytes to disk before the file takes its
    // final name.
    part.close();
    ASSERT_TRUE(folder.Move(partName, longName)) << "a finished body takes the old file's place in one step";
    EXPECT_EQ(Entries(saves), (QMap<QString, QByteArray>{{longName, "NEW"}}));
}

// Putting a file in place exchanges the two names where the system can, and
// removes what then stands under the old one: the target's old entry is gone
// and nothing else is left, whatever stood at the target.
TEST_F(OpenedFolderTest, AMovedFileReplacesAFileOrALinkAndLeavesNothingBehind) {
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(saves);
    ASSERT_TRUE(WriteFile(outside, "SECRET"));
    ASSERT_TRUE(Create(folder, QStringLiteral("old.pdf"), "OLD"));
    ASSERT_TRUE(QFile::link(outside, saves + QStringLiteral("/link.pdf")));
    ASSERT_TRUE(Create(folder, QStringLiteral("a.part"), "A"));
    ASSERT_TRUE(Create(folder, QStringLiteral("b.part"), "B"));

    EXPECT_TRUE(folder.Move(QStringLiteral("a.part"), QStringLiteral("old.pdf")));
    // The target is a link, and the entry itself is replaced: link.pdf becomes a plain file and
    // the content outside stays as it was.
    EXPECT_TRUE(folder.Move(QStringLiteral("b.part"), QStringLiteral("link.pdf")));
    EXPECT_FALSE(QFileInfo(saves + QStringLiteral("/link.pdf")).isSymLink());
    EXPECT_EQ(ReadAll(outside), QByteArray("SECRET"));
    EXPECT_EQ(Entries(saves), (QMap<QString, QByteArray>{{"old.pdf", "A"}, {"link.pdf", "B"}}));

    // A name moved onto itself stays as it is.
    EXPECT_TRUE(folder.Move(QStringLiteral("old.pdf"), QStringLiteral("old.pdf")));
    // Exchanging the names and then removing the old one would delete the only file here, so this
    // case needs its own treatment.
    EXPECT_EQ(Entries(saves), (QMap<QString, QByteArray>{{"old.pdf", "A"}, {"link.pdf", "B"}}));
}

TEST_F(OpenedFolderTest, CopiesShareTheOpeningAfterTheFirstIsGone) {
    safefile::OpenedFolder copy;
    EXPECT_FALSE(copy.IsOpen());
    QFile file;
    // A folder that was not opened refuses to create files instead of falling back on the current
    // directory.
    EXPECT_FALSE(copy.CreateNew(file, QStringLiteral("x.pdf")));
    {
        const safefile::OpenedFolder first = safefile::OpenedFolder::Open(saves);
        // The original is destroyed at the end of this block, so the copy alone has to keep the
        // folder open.
        copy = first;
    }
    // With the old path gone, the copy can succeed only through the shared opening, not by opening
    // the path again.
    ASSERT_TRUE(QDir().rename(saves, moved));
    ASSERT_TRUE(Create(copy, QStringLiteral("x.pdf"), "X"));
    EXPECT_EQ(Entries(moved), (QMap<QString, QByteArray>{{"x.pdf", "X"}}));
}

}  // namespace
