// Copying files into a folder: the five same-name rules and the numbered names
// on real files, a run stopped in the middle, a folder that cannot be written.
#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "support/filefailures.h"
#include "support/filefixtures.h"
#include "support/testhome.h"
#include "tools/copyrun.h"

namespace {

// Whole seconds, since copied times are compared in seconds. The two times lie far apart, so they
// can never count as equal.
const QDateTime kOld = QDateTime::fromSecsSinceEpoch(1600000000);
const QDateTime kNew = QDateTime::fromSecsSinceEpoch(1700000000);

// Runs a copy to its end.
void RunCopy(const QStringList& sources, const QString& folder, SameNameOption option) {
    // CopyRun is given the folder with a closing slash, whereas CopyTargetFor in the rule test
    // gets it without one.
    CopyRun run(sources, folder + QLatin1Char('/'), option);
    // The spy has to be in place before Start, or a run that finishes quickly could signal before
    // anyone counts it.
    QSignalSpy finished(&run, &CopyRun::Finished);
    run.Start();
    // A failed ASSERT leaves only this helper. The calling test goes on to its own checks.
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }, 10000));
}

struct RuleCase {
    const char* name;
    const char* source;  // file name in the source folder
    QByteArray sourceBytes;
    QDateTime sourceTime;
    // A list of pairs and not a map, so a case can be written inline. The bytes also fix the size
    // that the size rules compare.
    QList<QPair<const char*, QByteArray>> existing;  // files already in the destination (time kOld)
    SameNameOption option;
    const char* expectedTarget;  // "" when nothing is copied
};

class CopyRules : public ::testing::TestWithParam<RuleCase> {};

// Checks a rule twice, once as the target computed in advance and once as the files a real run
// leaves behind. The two must agree.
TEST_P(CopyRules, PutTheCopyWhereTheRuleSays) {
    const RuleCase& c = GetParam();
    const QString from = testhome::MakeFolder(QStringLiteral("from"));
    const QString to = testhome::MakeFolder(QStringLiteral("to"));
    const QString source = from + QLatin1Char('/') + QLatin1String(c.source);
    WriteFileAt(source, c.sourceBytes, c.sourceTime);
    // What the destination held at the start, used below both for the expected names and to prove
    // that the other files were left alone.
    QMap<QString, QByteArray> before;
    for (const auto& [name, bytes] : c.existing) {
        WriteFileAt(to + QLatin1Char('/') + QLatin1String(name), bytes, kOld);
        before.insert(QLatin1String(name), bytes);
    }

    // Asked before the run, because the answer depends on what the folder holds. In the Rename
    // case it is paper[001].pdf now, but would be paper[002].pdf once the copy exists.
    EXPECT_EQ(CopyTargetFor(source, to, c.option),
              *c.expectedTarget ? to + QLatin1Char('/') + QLatin1String(c.expectedTarget) : QString());
    RunCopy({source}, to, c.option);

    QStringList expectedNames = before.keys();
    // An overwritten file is already among the names. Adding it again would make the expected list
    // one too long.
    if (*c.expectedTarget && !before.contains(QLatin1String(c.expectedTarget)))
        expectedNames << QLatin1String(c.expectedTarget);
    expectedNames.sort();
    EXPECT_EQ(FileNamesIn(to), expectedNames);
    for (const QString& name : FileNamesIn(to)) {
        const QString path = to + QLatin1Char('/') + name;
        // When nothing is copied expectedTarget is empty and matches no file name, so each file
        // falls to the else branch and must be unchanged.
        if (name == QLatin1String(c.expectedTarget)) {
            EXPECT_EQ(ReadBytes(path), c.sourceBytes) << qPrintable(name);
            // The copy takes over the time of its source. OverwriteIfSameSizeAndTime depends on
            // this: with a fresh time, copying the same file again would look like a different
            // one.
            EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), c.sourceTime.toSecsSinceEpoch());
        } else {
            EXPECT_EQ(ReadBytes(path), before.value(name)) << qPrintable(name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyRules,
    ::testing::Values(RuleCase{"NewName", "paper.pdf", "new", kNew, {}, SameNameOption::Skip, "paper.pdf"},
                      RuleCase{
                          "Skip", "paper.pdf", "new", kNew, {{"paper.pdf", "old"}}, SameNameOption::Skip, ""},
                      RuleCase{"Overwrite",
                               "paper.pdf",
                               "new!",
                               kNew,
                               {{"paper.pdf", "old"}},
                               SameNameOption::Overwrite,
                               "paper.pdf"},
                      RuleCase{"OverwriteWithoutExtension",
                               "data",
                               "new",
                               kNew,
                               {{"data", "old"}},
                               SameNameOption::Overwrite,
                               "data"},
                      RuleCase{"Rename",
                               "paper.pdf",
                               "new",
                               kNew,
                               {{"paper.pdf", "old"}},
                               SameNameOption::AutoRename,
                               "paper[001].pdf"},
                      RuleCase{"RenameNextFree",
                               "paper.pdf",
                               "new",
                               kNew,
                               {{"paper.pdf", "old"}, {"paper[001].pdf", "old 1"}},
                               SameNameOption::AutoRename,
                               "paper[002].pdf"},
                      RuleCase{"RenameWithoutExtension",
                               "data",
                               "new",
                               kNew,
                               {{"data", "old"}},
                               SameNameOption::AutoRename,
                               "data[001]"},
                      RuleCase{"NumberedSourceStartsFromItsStem",
                               "paper[003].pdf",
                               "new",
                               kNew,
                               {{"paper[003].pdf", "old"}},
                               SameNameOption::AutoRename,
                               "paper.pdf"},
                      RuleCase{"NumberedSourceCollidesAfterNumbering",
                               "paper[001].pdf",
                               "new",
                               kNew,
                               {{"paper[001].pdf", "old 1"}, {"paper.pdf", "old"}},
                               SameNameOption::AutoRename,
                               "paper[002].pdf"},
                      RuleCase{"SizeAndTimeEqualOverwrites",
                               "paper.pdf",
                               "new",
                               kOld,
                               {{"paper.pdf", "old"}},
                               SameNameOption::OverwriteIfSameSizeAndTime,
                               "paper.pdf"},
                      RuleCase{"SizeEqualTimeDifferentRenames",
                               "paper.pdf",
                               "new",
                               kNew,
                               {{"paper.pdf", "old"}},
                               SameNameOption::OverwriteIfSameSizeAndTime,
                               "paper[001].pdf"},
                      RuleCase{"SizeDifferentTimeEqualRenames",
                               "paper.pdf",
                               "newer",
                               kOld,
                               {{"paper.pdf", "old"}},
                               SameNameOption::OverwriteIfSameSizeAndTime,
                               "paper[001].pdf"},
                      RuleCase{"SameSizeOverwrites",
                               "paper.pdf",
                               "new",
                               kNew,
                               {{"paper.pdf", "old"}},
                               SameNameOption::OverwriteIfSameSize,
                               "paper.pdf"},
                      RuleCase{"OtherSizeRenames",
                               "paper.pdf",
                               "newer",
                               kNew,
                               {{"paper.pdf", "old"}},
                               SameNameOption::OverwriteIfSameSize,
                               "paper[001].pdf"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(CopyRun, SameNamesFromSeveralFoldersGetSuccessiveNumbersAndTheDestinationItselfIsPassedOver) {
    const QString to = testhome::MakeFolder(QStringLiteral("to"));
    WriteFileAt(to + QStringLiteral("/paper.pdf"), "old", kOld);
    WriteFileAt(to + QStringLiteral("/own.pdf"), "own", kOld);
    QStringList sources;
    // Three files share one name and hold their folder's name as content, which tells afterwards
    // which source received which number.
    for (const char* folder : {"a", "b", "c"}) {
        const QString path = testhome::MakeFolder(QLatin1String(folder)) + QStringLiteral("/paper.pdf");
        WriteFileAt(path, QByteArray(folder), kNew);
        sources << path;
    }
    // The destination named another way: the same folder.
    sources << testhome::Root() + QStringLiteral("/a/../to/own.pdf");
    RunCopy(sources, to, SameNameOption::AutoRename);
    EXPECT_EQ(
        FileNamesIn(to),
        (QStringList{QStringLiteral("own.pdf"), QStringLiteral("paper.pdf"), QStringLiteral("paper[001].pdf"),
                     QStringLiteral("paper[002].pdf"), QStringLiteral("paper[003].pdf")}));
    // The third source got the third number, so numbers follow the order of the list, and each
    // copy sees the names taken by those before it.
    EXPECT_EQ(ReadBytes(to + QStringLiteral("/paper[003].pdf")), QByteArray("c"));
    EXPECT_EQ(ReadBytes(to + QStringLiteral("/own.pdf")), QByteArray("own"));
}

TEST(CopyRun, StopInTheMiddleOfAFileLeavesNoPartOfIt) {
    const QString from = testhome::MakeFolder(QStringLiteral("from"));
    const QString to = testhome::MakeFolder(QStringLiteral("to"));
    WriteFileAt(from + QStringLiteral("/small.pdf"), "small", kNew);
    // Five pieces long, so the run can be stopped with most of the file still to come.
    WriteFileAt(from + QStringLiteral("/large.pdf"), QByteArray(5 * CopyRun::kPieceSize, 'L'), kNew);
    WriteFileAt(from + QStringLiteral("/later.pdf"), "later", kNew);
    // An earlier copy under the same name, with Overwrite chosen below: the hardest case, since a
    // copy written straight into the target would already have destroyed it at the stop.
    WriteFileAt(to + QStringLiteral("/large.pdf"), "the earlier copy", kOld);
    CopyRun run({from + QStringLiteral("/small.pdf"), from + QStringLiteral("/large.pdf"),
                 from + QStringLiteral("/later.pdf")},
                to + QLatin1Char('/'), SameNameOption::Overwrite);
    QSignalSpy finished(&run, &CopyRun::Finished);
    QStringList shown;
    qint64 copiedAtStop = 0;
    QObject::connect(&run, &CopyRun::CurrentFile, [&](const QString& name) { shown << name; });
    // Stops the run from inside its own signal, at the first piece of large.pdf. Pieces of
    // small.pdf are ignored, and a copiedAtStop above 0 keeps Stop from being called twice.
    // shown.last() needs an entry, so CurrentFile must come before a file's first piece.
    QObject::connect(&run, &CopyRun::PieceCopied, [&](qint64 bytes) {
        if (shown.last() != QLatin1String("large.pdf") || copiedAtStop) return;
        copiedAtStop = bytes;
        run.Stop();
    });
    run.Start();
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }, 10000));
    EXPECT_EQ(copiedAtStop, CopyRun::kPieceSize);  // one piece of five was written
    // later.pdf is never announced: the stop ends the whole run, not just the current file, and
    // Finished is still sent.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("small.pdf"), QStringLiteral("large.pdf")}));
    // small.pdf was complete before the stop and stays. No partial or temporary file lies beside
    // the two.
    EXPECT_EQ(FileNamesIn(to), (QStringList{QStringLiteral("large.pdf"), QStringLiteral("small.pdf")}));
    EXPECT_EQ(ReadBytes(to + QStringLiteral("/large.pdf")), QByteArray("the earlier copy"));
    // Once Finished has been sent the run must no longer count as running, even when it was
    // stopped early.
    EXPECT_FALSE(run.IsRunning());
}

TEST(CopyRun, FolderThatCannotBeWrittenGetsNothingAndTheRunGoesOn) {
    const QString from = testhome::MakeFolder(QStringLiteral("from"));
    const QString to = testhome::MakeFolder(QStringLiteral("to"));
    WriteFileAt(from + QStringLiteral("/a.pdf"), "a", kNew);
    WriteFileAt(from + QStringLiteral("/b.pdf"), "b", kNew);
    // Needs a name, because the folder is meant to stay read-only until the end of the test; an
    // unnamed object would be gone before the copy began.
    ReadOnlyFolderScope readOnly(to);
    // With two sources a failure on the first is not the end of the list. The helper also waits
    // for Finished, so a run that got stuck on the error would fail there.
    RunCopy({from + QStringLiteral("/a.pdf"), from + QStringLiteral("/b.pdf")}, to,
            SameNameOption::Overwrite);
    EXPECT_TRUE(FileNamesIn(to).isEmpty());
}

}  // namespace
