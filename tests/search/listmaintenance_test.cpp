// The analysis list's maintenance without widgets: removal in runs, the export
// and page-source bytes, the size text, text files written whole or not at all.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/ansicodec.h"
#include "platform/safefile.h"
#include "search/analysislist.h"
#include "search/listmaintenance.h"
#include "support/filefailures.h"
#include "support/scriptedprompter.h"
#include "support/filefixtures.h"
#include "support/testhome.h"

namespace {

// Checks the list's removal, its exported bytes, the size text and whole-file writing, with the
// lists in memory and the files in a test folder. Fill gives rows keys numbered by the list's
// count; the tests then compare titles, row numbers or bytes with expected values written out by
// hand. The failure cases share one test body and differ in the function that prepares the
// trouble. What that function puts in the scope has to live through both save attempts and is
// released before the folder is compared.
struct Row {
    QString title;
    QString status;
};

// The key's number is the list's count at that moment, so repeated calls on one list go on
// numbering and the keys stay distinct. After a removal the count could repeat a key still in the
// list, so fill first and remove afterwards. Setting the status at Count() - 1 relies on the new
// row having been appended.
void Fill(AnalysisListModel& list, const QVector<Row>& rows) {
    for (const Row& row : rows) {
        const QString key = QStringLiteral("http://127.0.0.1:9/doi/10.1/%1/pdf").arg(list.Count());
        list.AddHarvested(row.title, key, QStringLiteral("http://127.0.0.1:9/page/1"), QStringLiteral("pdf"),
                     QString(), QString());
        list.SetStatus(list.Count() - 1, row.status);
    }
}

QStringList Titles(const AnalysisListModel& list) {
    QStringList titles;
    for (int row = 0; row < list.Count(); ++row) titles << list.Item(row).title;
    return titles;
}

// Everything in the folder, hidden files and sub-folders included.
QStringList EntriesIn(const QString& folder) {
    // Without the Hidden flag a leftover temporary file with a leading dot would slip past the
    // comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// --- removal ------------------------------------------------------------------------

TEST(AnalysisListRemoval, RemovesScatteredRunsKeepsOrderAndKeyIndex) {
    AnalysisListModel list;
    // Watches the model's signals through the whole test; in Fatal mode a breach of the model
    // rules aborts at once. It is declared after the list, so it is destroyed first.
    QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::Fatal};
    Fill(list, {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""}, {"g", ""}});
    QSignalSpy counts(&list, &AnalysisListModel::CountChanged);
    QSignalSpy removals(&list, &QAbstractItemModel::rowsRemoved);

    const QStringList gone{"a", "c", "d", "g"};
    EXPECT_EQ(list.RemoveWhere([&](const AnalysisItem& item) { return gone.contains(item.title); }), 4);

    EXPECT_EQ(Titles(list), (QStringList{"b", "e", "f"}));
    // c and d are neighbours at rows 2 and 3 and must leave in one signal, so four rows make three
    // signals.
    EXPECT_EQ(removals.count(), 3);  // the runs g, c-d and a
    // One CountChanged for the whole call, carrying the final count 7 - 4 = 3. The assert guards
    // the next line, which reads the first signal.
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.first().first().toInt(), 3);
    // The keys still carry the old numbers 1, 4 and 5 while their rows are now 0, 1 and 2, so an
    // index not renumbered after the removal fails here.
    for (int row = 0; row < list.Count(); ++row) EXPECT_EQ(list.RowOfKey(list.Item(row).key), row);
    // A removed key can be harvested again; it comes at the end.
    const QString firstKey = QStringLiteral("http://127.0.0.1:9/doi/10.1/0/pdf");
    EXPECT_FALSE(list.ContainsKey(firstKey));
    EXPECT_TRUE(
        list.AddHarvested(QStringLiteral("a"), firstKey, QString(), QStringLiteral("pdf"), QString(), QString()));
    // Three rows remain at 0 to 2, so the key taken up again stands at row 3, not at its old row
    // 0.
    EXPECT_EQ(list.RowOfKey(firstKey), 3);

    // Drops what the new row signalled, so the zero below speaks of the removal that matched
    // nothing.
    counts.clear();
    EXPECT_EQ(list.RemoveWhere([](const AnalysisItem&) { return false; }), 0);
    EXPECT_EQ(counts.count(), 0);
    // The three survivors and the row added again make four.
    EXPECT_EQ(list.RemoveWhere([](const AnalysisItem&) { return true; }), 4);
    EXPECT_EQ(list.Count(), 0);
}

// --- export and page source ---------------------------------------------------------

TEST(AnalysisListExport, GbkLinesEndedByCrLfWithQuestionMarksForWhatGbkLacks) {
    AnalysisListModel list;
    Fill(list, {{QStringLiteral("中文标题 A"), QStringLiteral("成功")},
                {QStringLiteral("Never analysed"), QString()},
                {QStringLiteral("Coral ♫ reefs 😀!"), QStringLiteral("失败")}});
    EXPECT_EQ(AnalysisListExportText(list), QStringLiteral("中文标题 A-【pdf】成功\r\n"
                                                           "Never analysed-【pdf】\r\n"
                                                           "Coral ♫ reefs 😀!-【pdf】失败\r\n"));
    // 中文标题 D6D0 CEC4 B1EA CCE2, 【 A1BE, 】 A1BF, 成功 B3C9 B9A6, 失败 CAA7 B0DC.
    // A character GBK lacks is one "?", an emoji (two UTF-16 units) too.
    const QByteArray open = Hex("a1be");
    const QByteArray close = Hex("a1bf");
    // The expected bytes are put together from hex instead of being encoded from the text, so a
    // wrong codec cannot give the same wrong bytes on both sides.
    const QByteArray expected = Hex("d6d0cec4b1eacce2") + " A-" + open + "pdf" + close + Hex("b3c9b9a6") +
                                "\r\n" + "Never analysed-" + open + "pdf" + close + "\r\n" +
                                "Coral ? reefs ?!-" + open + "pdf" + close + Hex("caa7b0dc") + "\r\n";
    EXPECT_EQ(AnalysisListExportBytes(list), expected);
    // An empty list gives no bytes at all, not a lone line end.
    EXPECT_EQ(AnalysisListExportBytes(AnalysisListModel()), QByteArray());
}

TEST(AnalysisListExport, PageSourceKeepsWhatGbkLacksAsCharacterReferences) {
    // ♫ is U+266B, decimal 9835, and 😀 is U+1F600, decimal 128512: the surrogate pair becomes one
    // reference. The "&amp;" already in the source passes through without being escaped a second
    // time.
    EXPECT_EQ(PageSourceBytes(QStringLiteral("<p title=\"中文\">♫ 😀 &amp;</p>")),
              "<p title=\"" + Hex("d6d0cec4") + "\">&#9835; &#128512; &amp;</p>");
    // Half a surrogate pair names no character.
    const QString lone = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
    // The half is not written as a reference to its own number, 55357, but falls back to the
    // question mark.
    EXPECT_EQ(PageSourceBytes(lone), QByteArray("a?b"));
}

TEST(AnalysisListExport, WhatCountsAsHeldFollowsTheCodePageInUse) {
    // The lines below hold for Latin-1 alone, so a refused codec name ends the test. There é is
    // the single byte E9, while 中, U+4E2D or decimal 20013, has no place.
    ASSERT_TRUE(ansi::SetCodecName(QStringLiteral("ISO-8859-1")));
    const QString text = QStringLiteral("café 中");
    EXPECT_EQ(ansi::EncodeForFile(text, ansi::Unencodable::QuestionMark), QByteArray("caf\xe9 ?"));
    EXPECT_EQ(ansi::EncodeForFile(text, ansi::Unencodable::CharacterReference),
              QByteArray("caf\xe9 &#20013;"));
}

// A size and the text expected for it. The name becomes part of the test's name, so it must be
// unique in its suite and made of letters, digits or underscores; the same goes for the other case
// tables.
struct SizeCase {
    const char* name;
    qint64 bytes;
    const char* text;
};

class KilobyteTextTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(KilobyteTextTest, OneDecimalWithThousandsSeparators) {
    EXPECT_EQ(KilobyteText(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Sizes, KilobyteTextTest,
                         ::testing::Values(SizeCase{"Empty", 0, "0.0KB"}, SizeCase{"FewBytes", 51, "0.0KB"},
                                           SizeCase{"HalfTenthRoundsUp", 52, "0.1KB"},
                                           SizeCase{"TwoAndAHalf", 2560, "2.5KB"},
                                           SizeCase{"QuarterPastOneRoundsUp", 1280, "1.3KB"},
                                           SizeCase{"JustBelowAThousand", 1023999, "1,000.0KB"},
                                           SizeCase{"OverAThousand", 1234567, "1,205.6KB"},
                                           SizeCase{"OneGigabyte", 1073741824, "1,048,576.0KB"}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// --- written whole or not at all ------------------------------------------------------

TEST(WholeFile, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    const QString folder = testhome::MakeFolder(QStringLiteral("out"));
    const QString path = folder + QStringLiteral("/list.txt");
    // The first content is 5000 bytes and the second 5, so a write over the old file without
    // cutting it would leave a tail of "o".
    ASSERT_TRUE(safefile::WriteWhole(path, QByteArray(5000, 'o')));
    ASSERT_TRUE(safefile::WriteWhole(path, "new\r\n"));
    EXPECT_EQ(ReadBytes(path), QByteArray("new\r\n"));
    EXPECT_EQ(EntriesIn(folder), QStringList{QStringLiteral("list.txt")});
    EXPECT_FALSE(safefile::WriteWhole(QString(), "x"));
}

// Each failure: the export ends without a message, nothing new stands in the
// folder, and a file of the chosen name keeps its old content.
struct FailureCase {
    const char* name;
    // Prepares the failure for the file name in the folder; returns the path
    // to save to and keeps the failure alive in the returned scope.
    std::function<QString(const QString& folder, std::shared_ptr<void>& scope)> prepare;
};

class ExportFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ExportFailureTest, LeavesNoFileNoMessageAndTheOldFileAsItWas) {
    const QString folder = testhome::MakeFolder(QStringLiteral("exports"));
    const QByteArray old = "the old export\r\n";
    ASSERT_TRUE(safefile::WriteWhole(folder + QStringLiteral("/list.txt"), old));

    AnalysisListModel list;
    // In GBK each line takes 51 bytes, so 200 rows make 10200 bytes. That is well above the limit
    // of 1000 in the disk-full case, as are the 3000 letters of the page source below.
    for (int i = 0; i < 200; ++i)
        Fill(list, {{QStringLiteral("中文标题 long enough to need a few blocks"), ""}});
    std::shared_ptr<void> scope;
    const QString path = GetParam().prepare(folder, scope);
    // The export takes no path and gets it from this queued answer; SavePageSource is handed the
    // same path directly.
    Prompts().fileAnswers.push_back(path);
    EXPECT_FALSE(ExportAnalysisList(list));
    EXPECT_FALSE(
        SavePageSource(path, QStringLiteral("<html>中文%1</html>").arg(QString(3000, QLatin1Char('x')))));
    // Ends the read-only or size-limit state before the folder is compared. A shared_ptr<void>
    // made by make_shared still runs the destructor of the real scope type.
    scope.reset();

    EXPECT_TRUE(Prompts().messages.empty());
    EXPECT_EQ(EntriesIn(folder), QStringList{QStringLiteral("list.txt")});
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/list.txt")), old);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ExportFailureTest,
    ::testing::Values(FailureCase{"FolderVanished",
                                  [](const QString& folder, std::shared_ptr<void>&) {
                                      const QString gone = folder + QStringLiteral("/gone");
                                      QDir().mkpath(gone);
                                      QDir(gone).removeRecursively();
                                      return gone + QStringLiteral("/list.txt");
                                  }},
                      FailureCase{"FolderIsAFile",
                                  [](const QString& folder, std::shared_ptr<void>&) {
                                      // list.txt is an existing file, so the path uses it as a
                                      // folder; the attempt must not harm that file.
                                      return folder + QStringLiteral("/list.txt/list.txt");
                                  }},
                      FailureCase{"ReadOnlyFolder",
                                  [](const QString& folder, std::shared_ptr<void>& scope) {
                                      scope = std::make_shared<ReadOnlyFolderScope>(folder);
                                      return folder + QStringLiteral("/list.txt");
                                  }},
                      FailureCase{"DiskFullHalfWay",
                                  [](const QString& folder, std::shared_ptr<void>& scope) {
                                      // The limit lies below the size of both outputs, so neither
                                      // can be written in full.
                                      scope = std::make_shared<FileSizeLimitScope>(1000);
                                      return folder + QStringLiteral("/list.txt");
                                  }}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
