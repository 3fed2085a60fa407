// Where a transfer's body lives while it arrives: a hidden file beside the
// target, put in place in one step or taken away, on real files.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "download/partialbody.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::Listing;
using transfertest::ReadAll;
using transfertest::WriteFile;

class PartialBodyTest : public ::testing::Test {
protected:
    PartialBodyTest() : folder(testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/')) {}
    QString folder;
};

TEST_F(PartialBodyTest, GathersBesideTheTargetAndTakesItsPlaceWhole) {
    const QString target = folder + QStringLiteral("paper.pdf");
    ASSERT_TRUE(WriteFile(target, QByteArray("\x01\x00", 2)));  // the placeholder
    PartialBody body;
    ASSERT_TRUE(body.Begin(target));
    ASSERT_TRUE(body.Append("%PDF-1.4 "));
    ASSERT_TRUE(body.Append(QByteArray(100000, 'x')));
    EXPECT_EQ(body.Size(), 9 + 100000);
    const QString part = QFileInfo(body.Path()).fileName();
    EXPECT_TRUE(part.startsWith(QLatin1Char('.'))) << part.toStdString();
    EXPECT_EQ(QFileInfo(body.Path()).absolutePath(), QFileInfo(target).absolutePath());
    // The target keeps what it held until the body is complete.
    EXPECT_EQ(ReadAll(target), QByteArray("\x01\x00", 2));
    EXPECT_EQ(Listing(folder).size(), 2);

    // A read that starts over begins at the first byte again.
    ASSERT_TRUE(body.Restart());
    EXPECT_EQ(body.Size(), 0);
    ASSERT_TRUE(body.Append("%PDF-1.4 again\n%%EOF\n"));
    ASSERT_TRUE(body.Commit());
    EXPECT_FALSE(body.IsOpen());
    EXPECT_EQ(Listing(folder), (QMap<QString, QByteArray>{{"paper.pdf", "%PDF-1.4 again\n%%EOF\n"}}));
}

TEST_F(PartialBodyTest, ALinkAtTheTargetIsReplacedNeverWrittenThrough) {
    const QString outside = testhome::MakeFolder(QStringLiteral("elsewhere")) + QStringLiteral("/secret");
    ASSERT_TRUE(WriteFile(outside, "KEEP"));
    const QString target = folder + QStringLiteral("link.pdf");
    ASSERT_TRUE(QFile::link(outside, target));
    PartialBody body;
    ASSERT_TRUE(body.Begin(target));
    ASSERT_TRUE(body.Append("%PDF-1.4 new\n%%EOF"));
    ASSERT_TRUE(body.Commit());
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(ReadAll(target), QByteArray("%PDF-1.4 new\n%%EOF"));
    EXPECT_EQ(ReadAll(outside), QByteArray("KEEP"));
}

TEST_F(PartialBodyTest, AnUnfinishedBodyLeavesNothingAndTheTargetAsItWas) {
    const QString target = folder + QStringLiteral("old.pdf");
    ASSERT_TRUE(WriteFile(target, "OLD CONTENT"));
    const QMap<QString, QByteArray> before = Listing(folder);

    // Discarded, and dropped with its owner.
    PartialBody discarded;
    ASSERT_TRUE(discarded.Begin(target));
    ASSERT_TRUE(discarded.Append("partial"));
    discarded.Discard();
    EXPECT_EQ(discarded.Path(), QString());
    auto dropped = std::make_unique<PartialBody>();
    ASSERT_TRUE(dropped->Begin(target));
    ASSERT_TRUE(dropped->Append("partial"));
    dropped.reset();
    EXPECT_EQ(Listing(folder), before);

    // A body whose file was taken away under it is no body.
    PartialBody removed;
    ASSERT_TRUE(removed.Begin(target));
    ASSERT_TRUE(removed.Append("partial"));
    ASSERT_TRUE(QFile::remove(removed.Path()));
    EXPECT_FALSE(removed.Commit());
    EXPECT_EQ(Listing(folder), before);

    // A folder that is gone takes no body at all.
    PartialBody nowhere;
    EXPECT_FALSE(nowhere.Begin(folder + QStringLiteral("gone/x.pdf")));
    EXPECT_FALSE(nowhere.Append("x"));
    EXPECT_FALSE(nowhere.Commit());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("gone")));
}

}  // namespace
