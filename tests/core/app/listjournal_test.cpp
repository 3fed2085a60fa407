// The list journal: its format read back whatever the bytes, the unfinished
// part offered at start, damaged journals set aside, and the writer's pace
// under a manual clock.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "download/downloadlistmodel.h"
#include "download/downloadsession.h"
#include "platform/clock.h"
#include "shell/listjournal.h"
#include "support/heldtransfer.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::ReadAll;
using transfertest::WriteFile;

// The percent text decides the sizes as well: empty leaves both sizes empty, and anything else
// gives 1024 of 2048. The numbers are fixed and do not follow the text, so "37%" and "100%" get
// the same two sizes. Failed items pass their failure words here, since the Percent column carries
// those too.
DownloadItem MakeDownload(const QString& key, ItemState state, const QString& percent = QString()) {
    DownloadItem item;
    item.key = key;
    item.tag = QStringLiteral("http://127.0.0.1/doi/") + key;
    item.state = state;
    // The name gathers what is hard to write as JSON: quotes, a line break, a tab, a backslash, a
    // control character and a letter outside the basic plane. The last character is half a
    // surrogate pair, which plain UTF-8 cannot hold, so a simple conversion would lose it and the
    // round trip would fail.
    item.Text(DownloadColumn::Name) =
        QStringLiteral("标题 \"") + key + QStringLiteral("\"\n\t\\ \x01 𝛼 é") + QChar(0xD800);
    item.Text(DownloadColumn::Type) = QStringLiteral("pdf");
    item.Text(DownloadColumn::Size) = percent.isEmpty() ? QString() : QStringLiteral("2048");
    item.Text(DownloadColumn::Downloaded) = percent.isEmpty() ? QString() : QStringLiteral("1024");
    item.Text(DownloadColumn::Percent) = percent;
    item.Text(DownloadColumn::Folder) = QStringLiteral("/home/用户/文献");
    return item;
}

// The braces fill the fields in order: key, title, type, status, folder, reserved and tag. The
// metadata stays empty unless a test sets it afterwards.
AnalysisItem MakeAnalysis(const QString& key, const QString& status) {
    return AnalysisItem{key,
                        QStringLiteral("题目 ") + key,
                        QStringLiteral("pdf"),
                        status,
                        QStringLiteral("/tmp/x"),
                        QString(),
                        QStringLiteral("http://127.0.0.1/results?page=1")};
}

// Covers the texts of all columns and the metadata, so a field lost on the way shows up. QString
// compares null and empty as equal, so a text written as null and read back as "" still counts as
// the same.
bool SameDownload(const DownloadItem& a, const DownloadItem& b) {
    return a.key == b.key && a.tag == b.tag && a.state == b.state && a.texts == b.texts &&
           a.metadata == b.metadata;
}

// A field added to AnalysisItem has to be added here as well, or the round trip tests will not
// notice its loss.
bool SameAnalysis(const AnalysisItem& a, const AnalysisItem& b) {
    return a.key == b.key && a.title == b.title && a.type == b.type && a.status == b.status &&
           a.folder == b.folder && a.reserved == b.reserved && a.tag == b.tag && a.metadata == b.metadata;
}

// An analysed article's record: names beyond ASCII and the journal's
// characters, the issue not known.
ArticleMetadata AnalysedMetadata() {
    ArticleMetadata m;
    m.title = QStringLiteral("Misfolded \"protein\" aggregates\\ 𝛼");
    // The empty third author is there on purpose: the list must come back with three entries, not
    // with the blank one dropped.
    m.authors = QStringList{QStringLiteral("José Álvarez-Müller"), QStringLiteral("王小明"), QString()};
    m.publicationDate = QStringLiteral("2021/03/12");
    m.journal = QStringLiteral("测试研究学报");
    m.volume = QStringLiteral("41");
    m.firstPage = QStringLiteral("101");
    m.lastPage = QStringLiteral("112");
    m.doi = QStringLiteral("10.1002/abc.123");
    m.publisher = QStringLiteral("John Wiley & Sons");
    m.pdfUrl = QStringLiteral("https://lib.example/doi/pdf/10.1002/abc.123");
    return m;
}

// Many tests count on this order. The downloads are waiting, downloading, done and failed; the
// analyses are new, succeeded, failed and analysing. One of each list is finished, so the
// unfinished part has three downloads and three analyses. Adding or moving an item changes the
// expected counts and rows below.
ListJournalContents SampleContents() {
    ListJournalContents contents;
    // The first key holds a "|", so code that joined or split keys on that character would be
    // caught.
    contents.downloads = {MakeDownload("a|b", ItemState::Waiting),
                          MakeDownload("c", ItemState::Downloading, "37%"),
                          MakeDownload("d", ItemState::Done, "100%"),
                          MakeDownload("e", ItemState::Failed, ItemText::DownloadFailed())};
    contents.downloads[0].metadata = AnalysedMetadata();
    // Only the authors are set here, which tests a record where all the other fields are missing.
    contents.downloads[3].metadata.authors = QStringList{QStringLiteral("Only An Author")};
    contents.analyses = {MakeAnalysis("k1", QString()), MakeAnalysis("k2", kStatusSucceeded),
                         MakeAnalysis("k3", kStatusFailed), MakeAnalysis("k4", kStatusAnalysing)};
    // The date is free text in another form than the 2021/03/12 of the full record, and it must
    // come back word for word.
    contents.analyses[0].metadata.publicationDate = QStringLiteral("12 March 2021");
    contents.analyses[1].metadata = AnalysedMetadata();
    return contents;
}

}  // namespace

TEST(ListJournalFormat, ReadsBackWhatItWrote) {
    const ListJournalContents contents = SampleContents();
    // No file takes part: the encoded bytes go straight to the decoder, so a failure here lies in
    // the format itself.
    const ListJournalReading reading = DecodeListJournal(EncodeListJournal(contents));
    ASSERT_TRUE(reading.readable) << reading.problem.toStdString();
    // The sizes are asserted before the loop because the loop indexes both lists by the same
    // number. A shorter list would otherwise be read past its end.
    ASSERT_EQ(reading.contents.downloads.size(), contents.downloads.size());
    for (size_t i = 0; i < contents.downloads.size(); ++i)
        EXPECT_TRUE(SameDownload(reading.contents.downloads[i], contents.downloads[i])) << i;
    ASSERT_EQ(reading.contents.analyses.size(), contents.analyses.size());
    for (size_t i = 0; i < contents.analyses.size(); ++i)
        EXPECT_TRUE(SameAnalysis(reading.contents.analyses[i], contents.analyses[i])) << i;

    // Empty lists are a valid journal. Readable with nothing in it must stay different from
    // unreadable, which also comes with empty contents.
    const ListJournalReading empty = DecodeListJournal(EncodeListJournal({}));
    EXPECT_TRUE(empty.readable);
    EXPECT_TRUE(empty.contents.IsEmpty());
}

// One bad value makes the whole journal unreadable: no good items are saved from around it. A
// caller therefore has to look at the readable flag, since the empty contents alone do not tell
// damage from an empty list.
TEST(ListJournalFormat, AnythingDamagedIsUnreadableAsAWhole) {
    const QByteArray good = EncodeListJournal(SampleContents());
    const QByteArray item = R"({"key":"k","tag":"","state":"waiting","texts":["","","","","","",""]})";
    // Wraps the given downloads in an otherwise valid journal. A row can then break just one
    // thing, either an item or, through the second argument, the format name and version.
    const auto journal = [](const QByteArray& downloads,
                            const QByteArray& head = R"("format":"quillmere-lists","version":1)") {
        return "{" + head + R"(,"downloads":[)" + downloads + R"(],"analysis":[]})";
    };
    // Shows that the wrapper and the plain item are readable as they stand. Without this check
    // every row built from them could fail for some shared mistake and the test would still pass.
    ASSERT_TRUE(DecodeListJournal(journal(item)).readable);
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    // Changes the first opening bracket only, so the closing one no longer matches and the text
    // stops being JSON.
    flipped[flipped.indexOf('[')] = '{';
    const Row rows[] = {
        {"empty file", QByteArray()},
        {"zero bytes of a crash", QByteArray(64, '\0')},
        {"cut short", good.left(good.size() * 2 / 3)},
        {"a bracket turned into a brace", flipped},
        {"an array", "[]"},
        {"another program's JSON", R"({"format":"other","version":1,"downloads":[],"analysis":[]})"},
        {"a newer version", journal(item, R"("format":"quillmere-lists","version":2)")},
        {"version as text", journal(item, R"("format":"quillmere-lists","version":"1")")},
        {"lists missing", R"({"format":"quillmere-lists","version":1})"},
        {"unknown state", journal(R"({"key":"k","tag":"","state":"paused","texts":["","","","","","",""]})")},
        {"six texts", journal(R"({"key":"k","tag":"","state":"done","texts":["","","","","",""]})")},
        {"a number for a text",
         journal(R"({"key":"k","tag":"","state":"done","texts":["",1,"","","","",""]})")},
        {"empty key", journal(R"({"key":"","tag":"","state":"done","texts":["","","","","","",""]})")},
        {"tag missing", journal(R"({"key":"k","state":"done","texts":["","","","","","",""]})")},
        {"item not an object", journal(R"("k")")},
        {"analysis item without key",
         R"({"format":"quillmere-lists","version":1,"downloads":[],"analysis":[{"title":"t"}]})"},
        {"metadata not an object",
         journal(R"({"key":"k","tag":"","state":"done","texts":["","","","","","",""],
            "metadata":"x"})")},
        {"a number in the metadata", journal(R"({"key":"k","tag":"","state":"done",
            "texts":["","","","","","",""],"metadata":{"volume":41}})")},
        {"authors not a list", journal(R"({"key":"k","tag":"","state":"done","texts":["","","","","","",""],
            "metadata":{"authors":"A; B"}})")},
        {"an author not a text", journal(R"({"key":"k","tag":"","state":"done",
            "texts":["","","","","","",""],"metadata":{"authors":["A",null]}})")},
        {"analysis metadata not an object",
         R"({"format":"quillmere-lists","version":1,"downloads":[],"analysis":[{"key":"k","title":"t",
            "type":"pdf","status":"","folder":"","reserved":"","tag":"","metadata":[]}]})"},
    };
    // Each row needs all three results: not readable, a problem in words, and no contents. The
    // last one catches a decoder that fills in items before it meets the damage. The row's name
    // tells which case failed.
    for (const Row& row : rows) {
        const ListJournalReading reading = DecodeListJournal(row.bytes);
        EXPECT_FALSE(reading.readable) << row.name;
        EXPECT_FALSE(reading.problem.isEmpty()) << row.name;
        EXPECT_TRUE(reading.contents.IsEmpty()) << row.name;
    }
}

TEST(ListJournalFormat, JournalsWrittenBeforeMetadataReadAsTheyWere) {
    // A journal of the program before items kept any metadata.
    const QByteArray old =
        R"({"format":"quillmere-lists","version":1,"downloads":[{"key":"http://h/a.pdf","tag":"http://h/doi/x",)"
        R"("state":"waiting","texts":["标题","pdf","","","","/home/u/papers",""]}],"analysis":[{"key":)"
        R"("http://h/doi/pdf/1","title":"t","type":"pdf","status":"","folder":"","reserved":"","tag":"r"}]})";
    // This old text has neither metadata nor claims, yet carries version 1 like today's journals.
    // The later fields are therefore optional, and making one of them required would turn such a
    // journal into a damaged one.
    const ListJournalReading reading = DecodeListJournal(old);
    ASSERT_TRUE(reading.readable) << reading.problem.toStdString();
    ASSERT_EQ(reading.contents.downloads.size(), 1u);
    EXPECT_TRUE(reading.contents.downloads[0].metadata.IsEmpty());
    EXPECT_EQ(reading.contents.downloads[0].Name(), "标题");
    ASSERT_EQ(reading.contents.analyses.size(), 1u);
    EXPECT_TRUE(reading.contents.analyses[0].metadata.IsEmpty());
    // Items without metadata are written as they always were.
    EXPECT_EQ(EncodeListJournal(reading.contents), old);
    // Unknown fields of the record are passed over; missing ones are not known.
    const ListJournalReading partial = DecodeListJournal(
        QByteArray(old).replace(R"("tag":"r"})", R"("tag":"r","metadata":{"doi":"10.1/x","colour":"red"}})"));
    // The added record has a known field, doi, and an unknown one, colour. The unknown field must
    // not make the journal unreadable, though a known field of the wrong type does.
    ASSERT_TRUE(partial.readable);
    // Comparing the whole record, not just its doi, proves that the unknown field left no trace in
    // any other one.
    ArticleMetadata doiOnly;
    doiOnly.doi = "10.1/x";
    EXPECT_EQ(partial.contents.analyses[0].metadata, doiOnly);
}

// What the journal holds is what a later start gives back: the metadata of
// an analysed article read from the journal's file exactly, a missing field
// still missing.
TEST(ListJournalFormat, MetadataComesBackFromTheFileAfterARestart) {
    const QString path = testhome::DataFolder() + "/ListJournal.json";
    ASSERT_TRUE(WriteFile(path, EncodeListJournal(SampleContents())));
    // Goes the way of a real start: open the file, take the unfinished part, then restore into new
    // models. The tests above stop at the decoder.
    const ListJournalAtStart reopened = OpenListJournal(path, QDateTime::currentDateTime());
    ASSERT_EQ(reopened.outcome, ListJournalAtStart::Outcome::Read);
    const ListJournalContents offered = UnfinishedPart(reopened.contents);
    DownloadListModel downloads;
    // Three of the four downloads come back, since the done one is dropped by UnfinishedPart. Row
    // 0 is then "a|b" with the full metadata, and row 1 is "c", which had none.
    ASSERT_EQ(RestoreDownloadItems(downloads, offered.downloads), 3);
    const DownloadItem* first = downloads.At(0);
    EXPECT_EQ(first->metadata, AnalysedMetadata());
    EXPECT_EQ(first->metadata.authors.at(1), QStringLiteral("王小明"));
    EXPECT_TRUE(first->metadata.issue.isEmpty());
    // The year is taken from the text 2021/03/12, so it also shows that the date came back in a
    // form that can still be read.
    EXPECT_EQ(first->metadata.Year(), 2021);
    EXPECT_TRUE(downloads.At(1)->metadata.IsEmpty());
    AnalysisListModel analyses;
    // The succeeded analysis k2 is dropped, which leaves k1, k3 and k4. Row 0 is k1 with its
    // free-text date.
    ASSERT_EQ(RestoreAnalysisItems(analyses, offered.analyses), 3);
    EXPECT_EQ(analyses.Item(0).metadata.publicationDate, "12 March 2021");
}

// Restored analysis items come back with their statuses, in one insertion,
// leaving out those whose key is already in the list.
TEST(ListJournalFormat, RestoredAnalysesKeepTheirStatuses) {
    AnalysisListModel analyses;
    // Watches each change of the model and ends the run if the model breaks the rules of Qt's item
    // models, for example by announcing rows that do not match what it inserts.
    QAbstractItemModelTester tester(&analyses, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The second argument is the key. This entry takes row 0 and has an empty status, so a
    // restored k0 with its failed status could be told apart from it.
    analyses.AddHarvested("here", "k0", "", "pdf", "", "");
    // The spy is made after the first entry was added, so it counts the insertions of the restore
    // alone.
    QSignalSpy inserted(&analyses, &QAbstractItemModel::rowsInserted);
    const std::vector<AnalysisItem> items = {MakeAnalysis("k1", kStatusSucceeded),
                                             MakeAnalysis("k0", kStatusFailed), MakeAnalysis("k2", QString()),
                                             MakeAnalysis("k3", kStatusFailed)};
    // Four items are offered and three are taken, because k0 is listed already. The skipped one
    // stands in the middle, so the single insertion has to be sized after the known keys are
    // sorted out.
    EXPECT_EQ(RestoreAnalysisItems(analyses, items), 3);
    EXPECT_EQ(inserted.size(), 1);
    ASSERT_EQ(analyses.Count(), 4);
    EXPECT_EQ(analyses.Item(0).status, QString());  // the one already there is left as it was
    // The new rows follow the existing one in their given order: k1, k2 and k3 land on rows 1, 2
    // and 3, with no gap where k0 was skipped.
    EXPECT_EQ(analyses.Item(1).status, kStatusSucceeded);
    EXPECT_EQ(analyses.Item(2).status, QString());
    EXPECT_EQ(analyses.Item(3).status, kStatusFailed);
    EXPECT_EQ(analyses.Item(3).tag, QStringLiteral("http://127.0.0.1/results?page=1"));
}

TEST(ListJournalFormat, UnfinishedPartOfFiftyItems) {
    ListJournalContents contents;
    // The fifty split into 20 done, 3 downloading, 2 failed and 25 waiting. Dropping the done ones
    // leaves 30, and the kept ones keep their order, so entry 20 of the source becomes entry 0 of
    // the result.
    for (int i = 0; i < 50; ++i) {
        const QString key = QStringLiteral("http://127.0.0.1/p/%1.pdf").arg(i);
        if (i < 20)
            contents.downloads.push_back(MakeDownload(key, ItemState::Done, "100%"));
        else if (i < 23)
            contents.downloads.push_back(MakeDownload(key, ItemState::Downloading, "40%"));
        else if (i < 25)
            contents.downloads.push_back(MakeDownload(key, ItemState::Failed, ItemText::DownloadFailed()));
        else
            contents.downloads.push_back(MakeDownload(key, ItemState::Waiting));
    }
    contents.analyses = SampleContents().analyses;

    // The journal still says Downloading for a transfer that the end of the program cut off. No
    // transfer runs at the next start, so such an item has to go back to Waiting or nothing would
    // pick it up.
    const ListJournalContents unfinished = UnfinishedPart(contents);
    ASSERT_EQ(unfinished.downloads.size(), 30u);
    for (const DownloadItem& item : unfinished.downloads) EXPECT_NE(item.state, ItemState::Done);
    // Cut off mid-transfer: Waiting again and never started, names and folders kept.
    for (int i = 0; i < 3; ++i) {
        const DownloadItem& item = unfinished.downloads[size_t(i)];
        EXPECT_EQ(item.state, ItemState::Waiting);
        // The state alone is not enough: the 40% and the byte counts of the lost transfer have to
        // go as well for the item to count as not started.
        EXPECT_TRUE(item.NotStarted());
        EXPECT_EQ(item.Name(), contents.downloads[size_t(20 + i)].Name());
        EXPECT_EQ(item.Folder(), contents.downloads[size_t(20 + i)].Folder());
    }
    // A failed item keeps its words for the re-download rules.
    EXPECT_EQ(unfinished.downloads[3].state, ItemState::Failed);
    // The words live in the Percent column, the same one that is emptied for the interrupted
    // items, so the reset must not touch failed ones.
    EXPECT_EQ(unfinished.downloads[3].Text(DownloadColumn::Percent), ItemText::DownloadFailed());

    // Of the four sample analyses the succeeded k2 goes. The analysing k4 becomes entry 2 with an
    // empty status, as an analysis does not outlive the program either.
    ASSERT_EQ(unfinished.analyses.size(), 3u);
    EXPECT_EQ(unfinished.analyses[0].key, "k1");
    EXPECT_EQ(unfinished.analyses[1].status, kStatusFailed);
    EXPECT_EQ(unfinished.analyses[2].status, QString());  // an analysis cut short
}

// A list with nothing left is not named at all, so a count of 0 does not appear in the question.
// These texts are compared character by character, including the full-width punctuation.
TEST(ListJournalFormat, QuestionNamesWhatWasLeft) {
    EXPECT_EQ(RestoreListsQuestion(30, 0), "上次退出时还有未完成的项目（下载列表30项），要恢复吗？");
    EXPECT_EQ(RestoreListsQuestion(30, 4),
              "上次退出时还有未完成的项目（下载列表30项，分析列表4项），要恢复吗？");
    EXPECT_EQ(RestoreListsQuestion(0, 4), "上次退出时还有未完成的项目（分析列表4项），要恢复吗？");
}

TEST(ListJournalAtStartup, DamagedJournalIsSetAsideMissingAndGoodOnesAreNot) {
    const QString path = testhome::DataFolder() + "/ListJournal.json";
    // The time is passed in rather than read from the system, which makes the name of the
    // set-aside file predictable: 10:30:05 on 15 December 2026 gives 20261215-103005.
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 30, 5));

    // A journal that does not exist is an outcome of its own, kept apart from a damaged one so
    // that a first start brings no damage message.
    EXPECT_EQ(OpenListJournal(path, now).outcome, ListJournalAtStart::Outcome::Missing);

    ASSERT_TRUE(WriteFile(path, EncodeListJournal(SampleContents())));
    const ListJournalAtStart good = OpenListJournal(path, now);
    EXPECT_EQ(good.outcome, ListJournalAtStart::Outcome::Read);
    EXPECT_EQ(good.contents.downloads.size(), 4u);
    // Reading a good journal leaves its file in place. If it were moved or deleted here, a crash
    // before the next write would lose the lists.
    EXPECT_TRUE(QFile::exists(path));

    // The text stops in the middle of a field name, as a write that was cut off might leave it.
    ASSERT_TRUE(WriteFile(path, "{\"format\":\"quillmere-lists\",\"vers"));
    const ListJournalAtStart first = OpenListJournal(path, now);
    EXPECT_EQ(first.outcome, ListJournalAtStart::Outcome::SetAside);
    EXPECT_EQ(first.setAsidePath, path + ".damaged-20261215-103005");
    // The damaged file is moved and not copied. The path is free afterwards for the next journal,
    // while the bytes stay available under the new name, unchanged.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ReadAll(first.setAsidePath), "{\"format\":\"quillmere-lists\",\"vers");
    EXPECT_EQ(DamagedJournalMessage("/d/ListJournal.json.damaged-x"),
              "上次保存的列表记录已损坏，无法恢复，已另存为：\n/d/ListJournal.json.damaged-x");
    // An empty path means there is no set-aside copy to point to, so the message leaves out the
    // part about where it was saved.
    EXPECT_EQ(DamagedJournalMessage(QString()), "上次保存的列表记录已损坏，无法恢复。");

    // A second damaged journal in the same second does not take the first one's place.
    ASSERT_TRUE(WriteFile(path, "garbage"));
    const ListJournalAtStart second = OpenListJournal(path, now);
    // The clock has not moved, so the time alone gives the name already taken. The second file
    // gets "-2" added, and the check after it shows that the first one's bytes were not
    // overwritten.
    EXPECT_EQ(second.setAsidePath, path + ".damaged-20261215-103005-2");
    EXPECT_EQ(ReadAll(first.setAsidePath), "{\"format\":\"quillmere-lists\",\"vers");
}

TEST(ListJournalAtStartup, RestoredItemsKeepStatesAndTextsAndSkipKeysAlreadyListed) {
    DownloadListModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The key "c" is in the sample as well, so the restore has to skip that item and leave this
    // one at row 0.
    list.Add("c", "already", "pdf", "/x", "");
    const ListJournalContents contents = SampleContents();
    // The done item comes back here too. Restoring does not look at states; leaving out finished
    // items is the work of UnfinishedPart, which this test does not call.
    EXPECT_EQ(RestoreDownloadItems(list, contents.downloads), 3);
    ASSERT_EQ(list.Count(), 4);
    for (int row = 1; row < 4; ++row) {
        const DownloadItem& restored = *list.At(row);
        // Maps a row to its source, allowing for the skipped "c" at source 1. Row 1 is source 0,
        // and rows 2 and 3 are sources 2 and 3.
        const DownloadItem& source = contents.downloads[size_t(row == 1 ? 0 : row)];
        EXPECT_TRUE(SameDownload(restored, source)) << row;
    }

    AnalysisListModel analyses;
    // This list starts empty, so all four are taken and rows match the source one to one, the
    // analysing status included.
    EXPECT_EQ(RestoreAnalysisItems(analyses, contents.analyses), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(SameAnalysis(analyses.Item(row), contents.analyses[size_t(row)])) << row;
}

namespace {

// A journal on a manual clock whose wake-ups the test fires itself.
struct JournalFixture {
    // The wake-up is set in the constructor's body, when wakeUps has been built. The function
    // holds a pointer to this fixture, so a fixture must not be copied or moved while its journal
    // is in use.
    JournalFixture() : journal(testhome::DataFolder() + "/ListJournal.json", clock) {
        journal.SetWakeUp([this](qint64 delay) { wakeUps.push_back(delay); });
    }
    // Fires the pending wake-up after its delay has passed.
    void FireWakeUp() {
        // A missing wake-up fails the test here, so each call of this method also claims that the
        // step before it woke the journal. The assertion leaves only this method and the test
        // itself goes on.
        ASSERT_FALSE(wakeUps.empty());
        // Uses the newest delay asked for. Moving the clock by exactly that much checks that the
        // journal asked for enough time, since a delay too short would leave the write not yet
        // due.
        clock.Advance(wakeUps.back());
        // Emptied before the write, not after it, so that a wake-up asked for during WriteIfDue is
        // kept for the test to see.
        wakeUps.clear();
        journal.WriteIfDue();
    }
    // Decodes the file anew on each call and so shows what a restart would find, not what the
    // journal holds in memory. An unreadable file gives empty contents, so a test expecting an
    // empty list cannot tell the two apart here.
    ListJournalContents OnDisk() const { return DecodeListJournal(ReadAll(journal.Path())).contents; }

    // The journal is given this clock when it is built, so the clock has to be declared first.
    // Members are built in the order of their declaration and destroyed in reverse, which keeps
    // the clock alive as long as the journal.
    ManualClock clock;
    ListJournal journal;
    std::vector<qint64> wakeUps;
};

}  // namespace

TEST(ListJournalWriter, BurstsOfChangesAreWrittenAtMostOnceASecond) {
    JournalFixture fixture;
    DownloadListModel list;
    fixture.journal.WatchDownloadList(&list);
    // Watching a list counts as a change in itself. Nothing has been written yet, so there is no
    // second to wait for and the delay is 0.
    ASSERT_EQ(fixture.wakeUps, std::vector<qint64>{0});
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.journal.WriteCount(), 1);
    EXPECT_TRUE(QFile::exists(fixture.journal.Path()));

    // A burst: every change in the next second asks for one wake-up, due a
    // second after the first write.
    fixture.clock.Advance(200);
    // The first write was 200 ms ago and writes keep 1000 ms apart, so 800 ms remain. All 200
    // additions share that single wake-up, because one is pending already after the first.
    for (int i = 0; i < 200; ++i) list.Add(QStringLiteral("http://h/%1.pdf").arg(i), "n", "pdf", "/f", "");
    ASSERT_EQ(fixture.wakeUps, std::vector<qint64>{800});
    // Woken early (a timer firing before its time): no write yet.
    fixture.journal.WriteIfDue();
    EXPECT_EQ(fixture.journal.WriteCount(), 1);
    // Waking early uses up the pending wake-up, so the journal has to ask for another. Without
    // that second request the change would stay in memory until something else changed.
    ASSERT_EQ(fixture.wakeUps.size(), 2u);
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.journal.WriteCount(), 2);
    EXPECT_EQ(fixture.OnDisk().downloads.size(), 200u);
    // A write settles all the changes made before it. If the flag stayed set, the journal would go
    // on writing the same contents.
    EXPECT_FALSE(fixture.journal.HasPendingChange());

    // Progress of a running transfer changes nothing the journal keeps: it
    // does not even wake the journal. Its end does.
    const DownloadItemId id = list.IdAt(0);
    list.SetState(id, ItemState::Downloading);
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.journal.WriteCount(), 3);
    EXPECT_EQ(fixture.OnDisk().downloads[0].state, ItemState::Downloading);
    // The changed text is one the journal does store, yet it asks for no write. Otherwise a long
    // transfer would rewrite the whole journal every second just for its byte count.
    for (int bytes = 1; bytes <= 5; ++bytes)
        list.SetText(id, DownloadColumn::Downloaded, QString::number(bytes * 1000));
    EXPECT_FALSE(fixture.journal.HasPendingChange());
    EXPECT_TRUE(fixture.wakeUps.empty());
    list.SetState(id, ItemState::Done);
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.journal.WriteCount(), 4);
    EXPECT_EQ(fixture.OnDisk().downloads[0].state, ItemState::Done);
    // The last byte count reaches the file after all, carried along by the write that the change
    // of state caused. Progress is written late, not left out.
    EXPECT_EQ(fixture.OnDisk().downloads[0].Text(DownloadColumn::Downloaded), "5000");

    // Flush writes what waits at once, whatever the clock.
    list.Remove(id);
    // The clock has not moved since the last write, so WriteIfDue would still have to wait here.
    // Removing one of the 200 items leaves 199.
    fixture.journal.Flush();
    EXPECT_EQ(fixture.journal.WriteCount(), 5);
    EXPECT_EQ(fixture.OnDisk().downloads.size(), 199u);
}

TEST(ListJournalWriter, ListGoneWithItsWindowIsWrittenEmptyButNotAfterDetach) {
    JournalFixture fixture;
    AnalysisListModel analyses;
    fixture.journal.WatchAnalysisList(&analyses);
    {
        DownloadListModel list;
        fixture.journal.WatchDownloadList(&list);
        list.Add("http://h/1.pdf", "n", "pdf", "/f", "");
        analyses.AddHarvested("t", "http://h/a", "", "pdf", "", "");
        fixture.FireWakeUp();
        EXPECT_EQ(fixture.OnDisk().downloads.size(), 1u);
    }
    // FireWakeUp fails without a pending wake-up, so the destruction of the list has to count as a
    // change. The journal must let go of the dead list before this write, which records no
    // downloads but keeps the other list.
    fixture.FireWakeUp();
    EXPECT_TRUE(fixture.OnDisk().downloads.empty());
    EXPECT_EQ(fixture.OnDisk().analyses.size(), 1u);

    // What an analysis learns of an article is written too.
    analyses.SetMetadata(0, AnalysedMetadata());
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.OnDisk().analyses[0].metadata, AnalysedMetadata());

    // At the program's end the lists stay in the journal as they stood.
    analyses.AddHarvested("t2", "http://h/b", "", "pdf", "", "");
    // The order matters: Flush first, so that the second analysis is on disk, and Detach after it.
    // The other way round, the last changes would no longer reach the file.
    fixture.journal.Flush();
    fixture.journal.Detach();
    // Clearing stands for the lists being taken down at exit. The Flush, the five seconds and the
    // WriteIfDue that follow give the journal each chance to write the empty list, and it must use
    // none of them.
    analyses.Clear();
    fixture.journal.Flush();
    fixture.clock.Advance(5000);
    fixture.journal.WriteIfDue();
    EXPECT_EQ(fixture.OnDisk().analyses.size(), 2u);
}

// --- what the journal learns before the disk changes --------------------------------

TEST(ListJournalFormat, ClaimsTheRunningFlagAndTheRecordNumberReadBack) {
    ListJournalContents contents = SampleContents();
    // Claims are kept by the key of their item. This one found its name free, so it has no
    // identity of an old file; the next one has both a size and a modification time.
    contents.claims.insert("c", FileClaim{QStringLiteral("/home/用户/文献/标题.pdf"), std::nullopt});
    // The modification time does not fit into 32 bits, so it would come back changed if any step
    // on the way used a plain int.
    contents.claims.insert("a|b", FileClaim{"/p/x.pdf", FileIdentity{12345, 1700000000123}});
    contents.downloadsRunning = true;
    contents.recordsThrough = 4711;
    const QByteArray bytes = EncodeListJournal(contents);
    const ListJournalReading reading = DecodeListJournal(bytes);
    ASSERT_TRUE(reading.readable) << reading.problem.toStdString();
    EXPECT_EQ(reading.contents.claims, contents.claims);
    EXPECT_TRUE(reading.contents.downloadsRunning);
    EXPECT_EQ(reading.contents.recordsThrough, 4711);
    // Writing what was read gives the same bytes, so the order of the claims and of the fields
    // depends on the contents alone.
    EXPECT_EQ(EncodeListJournal(reading.contents), bytes);

    // Without them, the journal reads as a stopped list without claims.
    const ListJournalReading plain = DecodeListJournal(EncodeListJournal(SampleContents()));
    EXPECT_TRUE(plain.contents.claims.isEmpty());
    EXPECT_FALSE(plain.contents.downloadsRunning);
    EXPECT_EQ(plain.contents.recordsThrough, 0);
    // A value at its default is left out of the text altogether, not written as false or 0. This
    // is what keeps a journal without claims the same as one written before these fields existed.
    EXPECT_FALSE(EncodeListJournal(SampleContents()).contains("\"running\""));
    EXPECT_FALSE(EncodeListJournal(SampleContents()).contains("\"records\""));
}

TEST(ListJournalFormat, MalformedClaimsAndFlagsMakeTheJournalUnreadable) {
    // The first argument goes between the version and the downloads, the second inside the only
    // item. Both bring their own leading comma, so an empty one leaves valid JSON.
    const auto journal = [](const QByteArray& head, const QByteArray& claim) {
        return R"({"format":"quillmere-lists","version":1)" + head +
               R"(,"downloads":[{"key":"k","tag":"","state":"downloading","texts":["","","","","","",""])" +
               claim + R"(}],"analysis":[]})";
    };
    // These two journals must be readable, or the rows below would prove nothing. They also show
    // that a claim needs no old file and that a plain false and 0 are accepted, though the encoder
    // leaves them out.
    ASSERT_TRUE(DecodeListJournal(journal("", R"(,"claim":{"path":"/p/a.pdf"})")).readable);
    ASSERT_TRUE(DecodeListJournal(journal(R"(,"running":false,"records":0)", "")).readable);
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"claim not an object", journal("", R"(,"claim":"/p/a.pdf")")},
        {"claim without a path", journal("", R"(,"claim":{"replaces":{"size":1,"modified":2}})")},
        {"claim with an empty path", journal("", R"(,"claim":{"path":""})")},
        {"size as text", journal("", R"(,"claim":{"path":"/a","replaces":{"size":"1","modified":2}})")},
        {"size not whole", journal("", R"(,"claim":{"path":"/a","replaces":{"size":1.5,"modified":2}})")},
        {"size beyond what JSON keeps",
         journal("", R"(,"claim":{"path":"/a","replaces":{"size":1e300,"modified":2}})")},
        {"modification missing", journal("", R"(,"claim":{"path":"/a","replaces":{"size":1}})")},
        {"running as text", journal(R"(,"running":"yes")", "")},
        {"records negative", journal(R"(,"records":-3)", "")},
        {"records not whole", journal(R"(,"records":2.5)", "")},
    };
    // A damaged claim is not dropped quietly while its item is kept. Without its claim, a file
    // that the last run left half done could no longer be matched to its item, so the whole
    // journal is refused.
    for (const Row& row : rows) {
        const ListJournalReading reading = DecodeListJournal(row.bytes);
        EXPECT_FALSE(reading.readable) << row.name;
        EXPECT_TRUE(reading.contents.IsEmpty()) << row.name;
    }
}

// The log is judged line by line, unlike the journal, where one fault spoils everything. Lines are
// added one after another while transfers run, so a crash can cut the last one, and the records
// before it still have to count.
TEST(ClaimLog, WholeLinesAreReadAndDamagedOnesPassedOver) {
    DownloadItem ended = MakeDownload("a", ItemState::Done, "100%");
    // Seven lines go in, numbered 1, 2, 3, 0, 4, 5 and 6. The damaged 3, the impossible 0 and the
    // keyless 4 are dropped in the middle, and 6 has lost its line break, which leaves 1, 2 and 5.
    const QByteArray log =
        EncodeRunningRecord(1, true) + EncodeClaimRecord(2, "a", {"/p/a.pdf", std::nullopt}) +
        "{\"n\":3,\"claim\":\"b\",\"pa\n" +               // damaged in the middle
        "{\"n\":0,\"running\":false}\n" +                 // a number that no record has
        "{\"n\":4,\"claim\":\"\",\"path\":\"/p/x\"}\n" +  // no key
        EncodeEndedRecord(5, ended) +
        EncodeClaimRecord(6, "c", {"/p/c.pdf", FileIdentity{10, 20}}).chopped(1);  // cut off
    const std::vector<ClaimLogRecord> records = DecodeClaimLog(log);
    // Asserted, because the checks below index the records directly.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, ClaimLogRecord::Kind::Running);
    EXPECT_TRUE(records[0].running);
    EXPECT_EQ(records[1].kind, ClaimLogRecord::Kind::Claim);
    EXPECT_EQ(records[1].key, "a");
    EXPECT_EQ(records[1].claim, (FileClaim{"/p/a.pdf", std::nullopt}));
    EXPECT_EQ(records[2].kind, ClaimLogRecord::Kind::Ended);
    // Records keep the number they were written with and are not counted anew after the dropped
    // lines. The replay compares these numbers with the journal's, so a shifted one would be
    // skipped or applied wrongly.
    EXPECT_EQ(records[2].number, 5);
    // The end record carries the whole item, texts included, so a replay can put the result back
    // without asking the journal.
    EXPECT_TRUE(SameDownload(records[2].item, ended));
    // The cut-off line is whole once its line break is there.
    const std::vector<ClaimLogRecord> whole = DecodeClaimLog(log + "\n");
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(whole[3].claim, (FileClaim{"/p/c.pdf", FileIdentity{10, 20}}));
}

namespace {

// One row of the replay: records over a journal of three items (a waiting,
// b done, c failed), and what comes out.
struct ReplayCase {
    // Also becomes the name of the test, so it may hold letters and digits only, without spaces,
    // and must differ from the other rows.
    const char* name;
    // The number of the last record that the journal has taken in already. Records up to it must
    // have no effect.
    qint64 journalThrough;
    // Encoded lines, not decoded records, so each row passes through the log's text format as
    // well.
    std::vector<QByteArray> records;
    std::vector<ItemState> states;  // of a, b, c after the replay
    QStringList claimed;            // keys with a claim, sorted
    bool running;
    // The number expected after the replay: that of the last record, or the journal's own number
    // when the log is empty.
    qint64 through;
};

// GoogleTest finds this function through the type of its argument and uses it in failure messages.
// Without it, the bytes of the struct would be printed.
void PrintTo(const ReplayCase& c, std::ostream* out) {
    *out << c.name;
}

// Gives the item the text that goes with its end: "100%" when done, and the failure words for any
// other state.
DownloadItem EndedAs(const char* key, ItemState state) {
    return MakeDownload(key, state, state == ItemState::Done ? "100%" : ItemText::DownloadFailed());
}

class ClaimLogReplay : public ::testing::TestWithParam<ReplayCase> {};

}  // namespace

TEST_P(ClaimLogReplay, OverTheJournal) {
    const ReplayCase& c = GetParam();
    ListJournalContents journal;
    journal.downloads = {MakeDownload("a", ItemState::Waiting), MakeDownload("b", ItemState::Done, "100%"),
                         MakeDownload("c", ItemState::Failed, ItemText::DownloadFailed())};
    journal.recordsThrough = c.journalThrough;
    QByteArray log;
    for (const QByteArray& record : c.records) log += record;
    // Joins the lines into one log and decodes it, as a start does. The journal passed in is not
    // changed in place; the result comes back as new contents.
    const ListJournalContents replayed = ReplayClaimLog(journal, DecodeClaimLog(log));
    std::vector<ItemState> states;
    for (const DownloadItem& item : replayed.downloads) states.push_back(item.state);
    EXPECT_EQ(states, c.states);
    QStringList claimed = replayed.claims.keys();
    // Sorted so that the comparison with the row's list does not depend on the order in which the
    // container gives its keys.
    claimed.sort();
    EXPECT_EQ(claimed, c.claimed);
    EXPECT_EQ(replayed.downloadsRunning, c.running);
    EXPECT_EQ(replayed.recordsThrough, c.through);
}

const FileClaim kClaimA{"/p/a.pdf", std::nullopt};

// The row with journalThrough 2 shows the numbering rule: records 1 and 2 are skipped, so "a"
// stays Waiting although record 2 says it failed, while record 3 makes "c" Downloading and moves
// the number to 3. A claim sets its item to Downloading whatever it was before, and an end removes
// the claim. The claim of "z" is kept without an item, because its file on disk still has to be
// dealt with.
INSTANTIATE_TEST_SUITE_P(
    Rules, ClaimLogReplay,
    ::testing::Values(
        ReplayCase{"NothingLoggedLeavesTheJournal",
                   7,
                   {},
                   {ItemState::Waiting, ItemState::Done, ItemState::Failed},
                   {},
                   false,
                   7},
        ReplayCase{"AClaimMakesItsItemDownloading",
                   0,
                   {EncodeClaimRecord(1, "a", kClaimA)},
                   {ItemState::Downloading, ItemState::Done, ItemState::Failed},
                   {"a"},
                   false,
                   1},
        ReplayCase{"AnEndedTransferLeavesItsItemAsItEnded",
                   0,
                   {EncodeClaimRecord(1, "a", kClaimA), EncodeEndedRecord(2, EndedAs("a", ItemState::Done))},
                   {ItemState::Done, ItemState::Done, ItemState::Failed},
                   {},
                   false,
                   2},
        ReplayCase{"ADoneItemDownloadingAgainIsClaimedAgain",
                   0,
                   {EncodeClaimRecord(1, "b", {"/p/b.htm", std::nullopt})},
                   {ItemState::Waiting, ItemState::Downloading, ItemState::Failed},
                   {"b"},
                   false,
                   1},
        ReplayCase{"RecordsTheJournalHoldsArePassedOver",
                   2,
                   {EncodeClaimRecord(1, "a", kClaimA), EncodeEndedRecord(2, EndedAs("a", ItemState::Failed)),
                    EncodeClaimRecord(3, "c", {"/p/c.pdf", std::nullopt})},
                   {ItemState::Waiting, ItemState::Done, ItemState::Downloading},
                   {"c"},
                   false,
                   3},
        ReplayCase{"ClaimsOfItemsNotListedStayToBeSettled",
                   0,
                   {EncodeClaimRecord(1, "z", {"/p/z.pdf", std::nullopt})},
                   {ItemState::Waiting, ItemState::Done, ItemState::Failed},
                   {"z"},
                   false,
                   1},
        ReplayCase{"TheRunningFlagFollowsTheScheduler",
                   0,
                   {EncodeRunningRecord(1, true), EncodeClaimRecord(2, "a", kClaimA)},
                   {ItemState::Downloading, ItemState::Done, ItemState::Failed},
                   {"a"},
                   true,
                   2},
        ReplayCase{"StoppedAgain",
                   0,
                   {EncodeRunningRecord(1, true), EncodeRunningRecord(2, false)},
                   {ItemState::Waiting, ItemState::Done, ItemState::Failed},
                   {},
                   false,
                   2}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) { return info.param.name; });

namespace {

// One row of the settlement of a claim against what the disk shows.
struct SettleCase {
    // Becomes the test's name, under the same limits as in the replay rows.
    const char* name;
    bool replaces;  // the claim found a file (identity {100, 5000}) at the path
    ClaimedPathState::Holds holds;
    // What stands at the path now, as size and modification time. Compared with the claim's {100,
    // 5000}, it tells whether the old file is still the one there.
    FileIdentity identity;
    // Whether the downloaded body still lies next to the path. As long as it does, it has not been
    // put in place, so a file at the path came from somewhere else.
    bool bodyBeside;
    // Whether the old file was moved out of the way and still exists under its other name.
    bool replacedAside;
    ClaimSettlement expected;
};

void PrintTo(const SettleCase& c, std::ostream* out) {
    *out << c.name;
}

class ClaimSettling : public ::testing::TestWithParam<SettleCase> {};

}  // namespace

TEST_P(ClaimSettling, AgainstTheDisk) {
    const SettleCase& c = GetParam();
    FileClaim claim{"/p/Title.pdf", std::nullopt};
    // Without this line the claim says that the name was free. The same state of the disk can then
    // mean something else: a file at the path can be the finished download, with no old file to
    // confuse it with.
    if (c.replaces) claim.replaces = FileIdentity{100, 5000};
    // The state of the disk is handed in as values and the answer is only a decision. No file is
    // touched here, which lets the rows cover cases that are awkward to set up on a real disk.
    const ClaimSettlement settled = SettleClaim(claim, {c.holds, c.identity, c.bodyBeside, c.replacedAside});
    // The four answers are compared one by one, so a failure names the one that is wrong.
    EXPECT_EQ(settled.completed, c.expected.completed);
    EXPECT_EQ(settled.removeReservation, c.expected.removeReservation);
    EXPECT_EQ(settled.putBackReplaced, c.expected.putBackReplaced);
    EXPECT_EQ(settled.removeReplacedAside, c.expected.removeReplacedAside);
}

using Holds = ClaimedPathState::Holds;

// With an old file of {100, 5000}, finding {100, 5000} means nothing was replaced, while {100,
// 9000} means the download is in place: the same size is not enough, the time has to match too. In
// the last row the path looks like a reservation, but its identity is that of the old file, so it
// must stay. A moved-aside file is put back when the transfer did not finish and removed when it
// did.
INSTANTIATE_TEST_SUITE_P(
    Rules, ClaimSettling,
    ::testing::Values(
        // A name that was free when the transfer claimed it.
        SettleCase{"NothingThereYet", false, Holds::Nothing, {}, false, false, {}},
        SettleCase{"ThePlaceholderGoes",
                   false,
                   Holds::Reservation,
                   {2, 9000},
                   true,
                   false,
                   {false, true, false, false}},
        SettleCase{"TheEmptyReservationGoes",
                   false,
                   Holds::Reservation,
                   {0, 9000},
                   false,
                   false,
                   {false, true, false, false}},
        SettleCase{"TheFinishedFileIsDone",
                   false,
                   Holds::File,
                   {30000, 9000},
                   false,
                   false,
                   {true, false, false, false}},
        SettleCase{
            "AFileWhileTheBodyIsStillBesideIsNotOurs", false, Holds::File, {30000, 9000}, true, false, {}},
        SettleCase{"AFolderOrALinkStays", false, Holds::Other, {-1, 0}, false, false, {}},
        // A name whose old file the download was to replace.
        SettleCase{"TheOldFileStillThere", true, Holds::File, {100, 5000}, true, false, {}},
        SettleCase{"TheOldFileStillThereBodyGone", true, Holds::File, {100, 5000}, false, false, {}},
        SettleCase{"TheOldFileReplacedIsDone",
                   true,
                   Holds::File,
                   {100, 9000},
                   false,
                   false,
                   {true, false, false, false}},
        SettleCase{"ReplacedAndItsMovedAsideCopyGoes",
                   true,
                   Holds::File,
                   {30000, 9000},
                   false,
                   true,
                   {true, false, false, true}},
        SettleCase{"MovedAsideComesBackOverTheReservation",
                   true,
                   Holds::Reservation,
                   {0, 9000},
                   true,
                   true,
                   {false, true, true, false}},
        SettleCase{"MovedAsideComesBackToAnEmptyName",
                   true,
                   Holds::Nothing,
                   {},
                   false,
                   true,
                   {false, false, true, false}},
        SettleCase{"AnOldEmptyFileIsNoReservation", true, Holds::Reservation, {100, 5000}, false, false, {}}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return info.param.name; });

// The last run settled on real files: one item per rule, and the question
// counting what is really unfinished.
TEST(ListJournalAtStartup, LastRunSettledAgainstTheDisk) {
    const QString folder = testhome::MakeFolder("papers");
    const auto path = [&folder](const char* name) { return folder + "/" + name; };
    // Builds an item without sizes or percent, so whatever stands in those columns later was put
    // there by the settlement. The folder ends in a slash, unlike the one used by the path helper.
    const auto item = [&folder](const char* key, const char* name, const char* type, ItemState state) {
        DownloadItem made;
        made.key = QStringLiteral("http://h/") + key;
        made.state = state;
        made.Text(DownloadColumn::Name) = name;
        made.Text(DownloadColumn::Type) = type;
        made.Text(DownloadColumn::Folder) = folder + "/";
        return made;
    };
    const QByteArray pdf = transfertest::PdfBody(5000);
    // The length is given because the second byte is zero; without it the text would end after the
    // first byte.
    const QByteArray placeholder("\x01\x00", 2);
    // The order of the downloads below is the order of the rows checked at the end: done, typed,
    // held, mine, aside, old and user. The unlisted file has a claim but no row.
    ListJournalContents last;
    // Put in place before the journal heard of it (it still says waiting).
    last.downloads.push_back(item("done.pdf", "done", "pdf", ItemState::Waiting));
    ASSERT_TRUE(WriteFile(path("done.pdf"), pdf));
    last.claims.insert("http://h/done.pdf", {path("done.pdf"), std::nullopt});
    // Named by the rename policy, put in place with a type still to be corrected.
    last.downloads.push_back(item("typed", "typed", "dat", ItemState::Downloading));
    // The claim's path has "[001]" in it while the item is still called "typed". The settlement
    // has to take the name from the claim, or it would look for a file that does not exist.
    ASSERT_TRUE(WriteFile(path("typed[001].dat"), pdf));
    last.claims.insert("http://h/typed", {path("typed[001].dat"), std::nullopt});
    // A placeholder, made before the journal heard of the transfer.
    last.downloads.push_back(item("held.pdf", "held", "pdf", ItemState::Waiting));
    ASSERT_TRUE(WriteFile(path("held.pdf"), placeholder));
    last.claims.insert("http://h/held.pdf", {path("held.pdf"), std::nullopt});
    // The user's own file, to be replaced, still whole.
    last.downloads.push_back(item("mine.pdf", "mine", "pdf", ItemState::Downloading));
    ASSERT_TRUE(WriteFile(path("mine.pdf"), "the user's own"));
    // The identity is read after the file was written and before anything else touches it, so it
    // is the same when the claim is settled. That sameness is what marks the file as the user's
    // own.
    last.claims.insert("http://h/mine.pdf", {path("mine.pdf"), FileIdentityAt(path("mine.pdf"))});
    // The user's own file moved aside by method 1, the name held empty.
    last.downloads.push_back(item("aside.pdf", "aside", "pdf", ItemState::Downloading));
    ASSERT_TRUE(WriteFile(path("aside.pdf"), "older, moved aside"));
    // Has to come before the rename, since afterwards nothing stands at this path and the identity
    // of the old file could no longer be read from it.
    const FileClaim asideClaim{path("aside.pdf"), FileIdentityAt(path("aside.pdf"))};
    ASSERT_TRUE(QFile::rename(path("aside.pdf"), path(".quillmere-0123456789.old")));
    // The new empty file takes the old one's place at the name. Its identity differs from the
    // claimed one, so it is seen as a reservation and not as the user's file.
    ASSERT_TRUE(WriteFile(path("aside.pdf"), QByteArray()));
    last.claims.insert("http://h/aside.pdf", asideClaim);
    // A placeholder of an item added after the journal's last write.
    ASSERT_TRUE(WriteFile(path("unlisted.pdf"), placeholder));
    // No item goes with this key. The claim alone must be enough to find and remove the
    // placeholder, which would otherwise stay in the folder with nothing pointing to it.
    last.claims.insert("http://h/unlisted.pdf", {path("unlisted.pdf"), std::nullopt});
    // A journal of an earlier version: downloading, no claim, its placeholder.
    last.downloads.push_back(item("old.pdf", "old", "pdf", ItemState::Downloading));
    // With no claim to go by, the item's own state and its name, type and folder have to lead to
    // this file.
    ASSERT_TRUE(WriteFile(path("old.pdf"), placeholder));
    // Waiting, never claimed: a two-byte file of the user's at its name stays.
    last.downloads.push_back(item("user.pdf", "user", "pdf", ItemState::Waiting));
    // The same two bytes as for old.pdf, where they are removed. The difference is the state: a
    // waiting item without a claim gives no right to delete anything at its name.
    ASSERT_TRUE(WriteFile(path("user.pdf"), placeholder));

    // Unlike SettleClaim, this works on the disk: it deletes, renames and puts files back, and
    // returns the lists as they stand after that.
    const ListJournalContents settled = SettleLastRun(last);

    // All the claims are used up, so settling the result again would find no claim left to act on.
    EXPECT_TRUE(settled.claims.isEmpty());
    const DownloadItem& done = settled.downloads[0];
    EXPECT_EQ(done.state, ItemState::Done);
    EXPECT_EQ(done.Name(), "done");
    // The size comes from the file on disk, 5000 bytes, as the item had none of its own.
    EXPECT_EQ(done.Text(DownloadColumn::Size), "5000");
    EXPECT_EQ(done.Text(DownloadColumn::Percent), ItemText::Complete());
    const DownloadItem& typed = settled.downloads[1];
    EXPECT_EQ(typed.state, ItemState::Done);
    // The item takes over the name the file really got. Its type is set right from the file's
    // contents: PDF data under .dat turns the item and the file into .pdf.
    EXPECT_EQ(typed.Name(), "typed[001]");
    EXPECT_EQ(typed.Type(), "pdf");
    EXPECT_EQ(ItemFilePath(typed), path("typed[001].pdf"));
    // Rows 2 to 6 are the five unfinished ones. Counting any of them as done would drop it from
    // the question at start and the user would not hear of it.
    for (size_t row = 2; row < settled.downloads.size(); ++row)
        EXPECT_NE(settled.downloads[row].state, ItemState::Done) << row;

    const QMap<QString, QByteArray> files = transfertest::Listing(folder);
    EXPECT_EQ(files.value("done.pdf"), pdf);
    EXPECT_EQ(files.value("typed[001].pdf"), pdf);
    EXPECT_FALSE(files.contains("held.pdf"));
    EXPECT_EQ(files.value("mine.pdf"), "the user's own");
    // The old contents are back under their own name, and the copy with the hidden name is gone,
    // so the file was moved back and not copied.
    EXPECT_EQ(files.value("aside.pdf"), "older, moved aside");
    EXPECT_FALSE(files.contains(".quillmere-0123456789.old"));
    EXPECT_FALSE(files.contains("unlisted.pdf"));
    EXPECT_FALSE(files.contains("old.pdf"));
    EXPECT_EQ(files.value("user.pdf"), placeholder);

    // The question counts what is really unfinished: held, mine, aside, old, user.
    EXPECT_EQ(UnfinishedPart(settled).downloads.size(), 5u);
}

namespace {

// Reads the log from disk each time, so the tests see what a crash at that moment would leave
// behind.
QByteArray LogOf(const ListJournal& journal) {
    return ReadAll(journal.ClaimLogPath());
}

}  // namespace

// A claim and the end of its transfer are on disk the moment they happen, a
// second before the journal's next write takes them in; a burst of transfers
// costs lines, not journal writes.
TEST(ListJournalWriter, ClaimsAndEndsAreLoggedAtOnceAndTakenInByTheNextWrite) {
    JournalFixture fixture;
    DownloadListModel list;
    fixture.journal.WatchDownloadList(&list);
    const QString folder = testhome::MakeFolder("papers");
    const DownloadItemId id = list.Add("http://h/1.pdf", "one", "pdf", folder + "/", "");
    list.SetState(id, ItemState::Downloading);
    // Takes in the item and its state. From here on, anything that reaches the disk without
    // another FireWakeUp has come through the log.
    fixture.FireWakeUp();
    ASSERT_EQ(fixture.journal.WriteCount(), 1);
    // Going to Downloading writes no record by itself; the claim that follows does that.
    EXPECT_TRUE(LogOf(fixture.journal).isEmpty());

    // The user's file at the name: the claim notes what stood there.
    ASSERT_TRUE(WriteFile(folder + "/one.pdf", "old"));
    list.ClaimFile(id, folder + "/one.pdf");
    std::vector<ClaimLogRecord> records = DecodeClaimLog(LogOf(fixture.journal));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].key, "http://h/1.pdf");
    EXPECT_EQ(records[0].claim.path, folder + "/one.pdf");
    ASSERT_TRUE(records[0].claim.replaces.has_value());
    EXPECT_EQ(records[0].claim.replaces->size, 3);
    // The record is on disk though the journal was not written again, so the log does not wait for
    // the one-second pace.
    EXPECT_EQ(fixture.journal.WriteCount(), 1);

    // Its progress logs nothing; its end does, and so does the renaming to
    // its true type that follows.
    list.SetText(id, DownloadColumn::Downloaded, "1000");
    EXPECT_EQ(DecodeClaimLog(LogOf(fixture.journal)).size(), 1u);
    // State and text change in one step and give one record. With two separate calls, the record
    // could be written while the item was done but its percent still old.
    list.Modify(id, [](DownloadItem& item) {
        item.state = ItemState::Done;
        item.Text(DownloadColumn::Percent) = ItemText::Complete();
    });
    list.Modify(id, [](DownloadItem& item) { item.Text(DownloadColumn::Type) = "htm"; });
    records = DecodeClaimLog(LogOf(fixture.journal));
    // The claim, the end and the later change of type make three. The second change is logged
    // because the item has ended already, and a replay lets the later record stand.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].kind, ClaimLogRecord::Kind::Ended);
    EXPECT_EQ(records[1].item.state, ItemState::Done);
    EXPECT_EQ(records[2].item.Type(), "htm");
    EXPECT_EQ(records[2].number, 3);

    // The write takes them in, and the log starts over.
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.journal.WriteCount(), 2);
    EXPECT_TRUE(LogOf(fixture.journal).isEmpty());
    // The journal notes the last record it holds. Should the log still have its old lines at the
    // next start, they would be passed over by their numbers and not applied twice.
    EXPECT_EQ(fixture.OnDisk().recordsThrough, 3);
    EXPECT_EQ(fixture.OnDisk().downloads[0].Type(), "htm");

    // A claim of an item still downloading at the write goes into the journal.
    const DownloadItemId two = list.Add("http://h/2.pdf", "two", "pdf", folder + "/", "");
    list.SetState(two, ItemState::Downloading);
    list.ClaimFile(two, folder + "/two.pdf");
    // The numbering goes on at 4 although the log was emptied. Starting again at 1 would place new
    // records below the journal's 3, and a replay would skip them.
    EXPECT_EQ(DecodeClaimLog(LogOf(fixture.journal))[0].number, 4);
    // The transfer has not ended, so its claim must move into the journal before the log is
    // emptied. Otherwise a crash after this write would leave the file without any claim.
    fixture.FireWakeUp();
    ASSERT_TRUE(fixture.OnDisk().claims.contains("http://h/2.pdf"));
    EXPECT_EQ(fixture.OnDisk().claims.value("http://h/2.pdf"),
              (FileClaim{folder + "/two.pdf", std::nullopt}));

    // Two hundred small files in one burst: two lines each, no journal write.
    const int writes = fixture.journal.WriteCount();
    for (int i = 0; i < 200; ++i) {
        const DownloadItemId burst =
            list.Add(QStringLiteral("http://h/b%1.pdf").arg(i), "b", "pdf", folder + "/", "");
        list.SetState(burst, ItemState::Downloading);
        list.ClaimFile(burst, folder + QStringLiteral("/b%1.pdf").arg(i));
        list.SetState(burst, ItemState::Done);
    }
    EXPECT_EQ(fixture.journal.WriteCount(), writes);
    // The write above left the log empty, so these 400 are exactly one claim and one end for each
    // of the 200 items.
    EXPECT_EQ(DecodeClaimLog(LogOf(fixture.journal)).size(), 400u);
}

// A journal found at start goes on numbering its records after the last one
// it or its log used, so that the next start replays exactly what is new.
TEST(ListJournalAtStartup, RecordsGoOnFromTheLastRunsLastOne) {
    const QString path = testhome::DataFolder() + "/ListJournal.json";
    ListJournalContents last;
    last.downloads = {MakeDownload("a", ItemState::Waiting)};
    // Lies between the numbers of the two records in the log, 4 and 9, so one of them is old and
    // the other is new.
    last.recordsThrough = 5;
    ASSERT_TRUE(WriteFile(path, EncodeListJournal(last)));
    ASSERT_TRUE(WriteFile(ClaimLogFileOf(path),
                          EncodeClaimRecord(4, "a", {"/p/a", std::nullopt}) + EncodeRunningRecord(9, true)));
    const ListJournalAtStart opened = OpenListJournal(path, QDateTime::currentDateTime());
    ASSERT_EQ(opened.outcome, ListJournalAtStart::Outcome::Read);
    // The higher of the two sources counts: the journal ends at 5 and the log at 9.
    EXPECT_EQ(opened.lastRecord, 9);
    EXPECT_TRUE(opened.contents.claims.isEmpty()) << "record 4 is in the journal already";
    EXPECT_TRUE(opened.contents.downloadsRunning);

    ManualClock clock;
    // The last number is handed over by the caller. A journal made without it would not know which
    // numbers the last run had used.
    ListJournal journal(path, clock, opened.lastRecord);
    // Ignores the wake-ups, so the journal is not written during this test. A write would empty
    // the log and the records to be counted would be gone.
    journal.SetWakeUp([](qint64) {});
    DownloadListModel list;
    journal.WatchDownloadList(&list);
    const DownloadItemId id = list.Add("http://h/x.pdf", "x", "pdf", "/f/", "");
    list.SetState(id, ItemState::Downloading);
    list.ClaimFile(id, "/f/x.pdf");
    const std::vector<ClaimLogRecord> records = DecodeClaimLog(ReadAll(ClaimLogFileOf(path)));
    // The two lines of the last run are still there and the new claim comes after them. Old
    // records may go only when a write of the journal has taken them in.
    ASSERT_EQ(records.size(), 3u);
    // Follows 9, the last number in the log, and not 5, the journal's own. With 6, the new record
    // would stand below one written before it.
    EXPECT_EQ(records[2].number, 10);
}

// The scheduler going on and off is logged as it happens, and the journal
// says whether the downloads were running.
TEST(ListJournalWriter, TheSchedulerStateIsKept) {
    JournalFixture fixture;
    DownloadSession session;
    HoldTransfers(session);
    fixture.journal.WatchDownloads(&session);
    session.List().Add("http://127.0.0.1:9/1.pdf", "one", "pdf", testhome::MakeFolder("papers") + "/", "");
    // The first write comes before the start, so the journal on disk says stopped, and the later
    // change of the flag can only come from the scheduler.
    fixture.FireWakeUp();
    EXPECT_FALSE(fixture.OnDisk().downloadsRunning);

    session.Start();
    ASSERT_TRUE(session.IsSchedulerOn());
    // Read before the next wake-up is fired, so what is found here was logged at the moment of the
    // start.
    const std::vector<ClaimLogRecord> records = DecodeClaimLog(ReadAll(fixture.journal.ClaimLogPath()));
    ASSERT_FALSE(records.empty());
    // The running record comes first, ahead of any claim the started transfers may add, so a crash
    // right after the start still leaves word that downloads were on.
    EXPECT_EQ(records[0].kind, ClaimLogRecord::Kind::Running);
    EXPECT_TRUE(records[0].running);
    fixture.FireWakeUp();
    EXPECT_TRUE(fixture.OnDisk().downloadsRunning);

    // Stopping has to wake the journal by itself, or FireWakeUp would fail. A flag left at true
    // would make the next start believe that the downloads were still running.
    session.Stop();
    fixture.FireWakeUp();
    EXPECT_FALSE(fixture.OnDisk().downloadsRunning);
}
