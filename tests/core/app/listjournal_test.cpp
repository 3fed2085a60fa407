// The list journal: its format read back whatever the bytes, the unfinished
// part offered at start, damaged journals set aside, and the writer's pace
// under a manual clock.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>

#include "shell/listjournal.h"
#include "download/downloadlistmodel.h"
#include "platform/clock.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::ReadAll;
using transfertest::WriteFile;

DownloadItem MakeDownload(const QString& key, ItemState state, const QString& percent = QString()) {
    DownloadItem item;
    item.key = key;
    item.tag = QStringLiteral("http://127.0.0.1/doi/") + key;
    item.state = state;
    item.Text(DownloadColumn::Name) =
        QStringLiteral("标题 \"") + key + QStringLiteral("\"\n\t\\ \x01 𝛼 é") + QChar(0xD800);
    item.Text(DownloadColumn::Type) = QStringLiteral("pdf");
    item.Text(DownloadColumn::Size) = percent.isEmpty() ? QString() : QStringLiteral("2048");
    item.Text(DownloadColumn::Downloaded) = percent.isEmpty() ? QString() : QStringLiteral("1024");
    item.Text(DownloadColumn::Percent) = percent;
    item.Text(DownloadColumn::Folder) = QStringLiteral("/home/用户/文献");
    return item;
}

AnalysisItem MakeAnalysis(const QString& key, const QString& status) {
    return AnalysisItem{key,
                        QStringLiteral("题目 ") + key,
                        QStringLiteral("pdf"),
                        status,
                        QStringLiteral("/tmp/x"),
                        QString(),
                        QStringLiteral("http://127.0.0.1/results?page=1")};
}

bool SameDownload(const DownloadItem& a, const DownloadItem& b) {
    return a.key == b.key && a.tag == b.tag && a.state == b.state && a.texts == b.texts &&
           a.metadata == b.metadata;
}

bool SameAnalysis(const AnalysisItem& a, const AnalysisItem& b) {
    return a.key == b.key && a.title == b.title && a.type == b.type && a.status == b.status &&
           a.folder == b.folder && a.reserved == b.reserved && a.tag == b.tag && a.metadata == b.metadata;
}

// An analysed article's record: names beyond ASCII and the journal's
// characters, the issue not known.
ArticleMetadata AnalysedMetadata() {
    ArticleMetadata m;
    m.title = QStringLiteral("Misfolded \"protein\" aggregates\\ 𝛼");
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

ListJournalContents SampleContents() {
    ListJournalContents contents;
    contents.downloads = {MakeDownload("a|b", ItemState::Waiting),
                          MakeDownload("c", ItemState::Downloading, "37%"),
                          MakeDownload("d", ItemState::Done, "100%"),
                          MakeDownload("e", ItemState::Failed, ItemText::DownloadFailed())};
    contents.downloads[0].metadata = AnalysedMetadata();
    contents.downloads[3].metadata.authors = QStringList{QStringLiteral("Only An Author")};
    contents.analyses = {MakeAnalysis("k1", QString()), MakeAnalysis("k2", kStatusSucceeded),
                         MakeAnalysis("k3", kStatusFailed), MakeAnalysis("k4", kStatusAnalysing)};
    contents.analyses[0].metadata.publicationDate = QStringLiteral("12 March 2021");
    contents.analyses[1].metadata = AnalysedMetadata();
    return contents;
}

}  // namespace

TEST(ListJournalFormat, ReadsBackWhatItWrote) {
    const ListJournalContents contents = SampleContents();
    const ListJournalReading reading = DecodeListJournal(EncodeListJournal(contents));
    ASSERT_TRUE(reading.readable) << reading.problem.toStdString();
    ASSERT_EQ(reading.contents.downloads.size(), contents.downloads.size());
    for (size_t i = 0; i < contents.downloads.size(); ++i)
        EXPECT_TRUE(SameDownload(reading.contents.downloads[i], contents.downloads[i])) << i;
    ASSERT_EQ(reading.contents.analyses.size(), contents.analyses.size());
    for (size_t i = 0; i < contents.analyses.size(); ++i)
        EXPECT_TRUE(SameAnalysis(reading.contents.analyses[i], contents.analyses[i])) << i;

    const ListJournalReading empty = DecodeListJournal(EncodeListJournal({}));
    EXPECT_TRUE(empty.readable);
    EXPECT_TRUE(empty.contents.IsEmpty());
}

TEST(ListJournalFormat, AnythingDamagedIsUnreadableAsAWhole) {
    const QByteArray good = EncodeListJournal(SampleContents());
    const QByteArray item = R"({"key":"k","tag":"","state":"waiting","texts":["","","","","","",""]})";
    const auto journal = [](const QByteArray& downloads,
                            const QByteArray& head = R"("format":"quillmere-lists","version":1)") {
        return "{" + head + R"(,"downloads":[)" + downloads + R"(],"analysis":[]})";
    };
    ASSERT_TRUE(DecodeListJournal(journal(item)).readable);
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    QByteArray flipped = good;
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
    ASSERT_TRUE(partial.readable);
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
    const ListJournalAtStart reopened = OpenListJournal(path, QDateTime::currentDateTime());
    ASSERT_EQ(reopened.outcome, ListJournalAtStart::Outcome::Read);
    const ListJournalContents offered = UnfinishedPart(reopened.contents);
    DownloadListModel downloads;
    ASSERT_EQ(RestoreDownloadItems(downloads, offered.downloads), 3);
    const DownloadItem* first = downloads.At(0);
    EXPECT_EQ(first->metadata, AnalysedMetadata());
    EXPECT_EQ(first->metadata.authors.at(1), QStringLiteral("王小明"));
    EXPECT_TRUE(first->metadata.issue.isEmpty());
    EXPECT_EQ(first->metadata.Year(), 2021);
    EXPECT_TRUE(downloads.At(1)->metadata.IsEmpty());
    AnalysisListModel analyses;
    ASSERT_EQ(RestoreAnalysisItems(analyses, offered.analyses), 3);
    EXPECT_EQ(analyses.Item(0).metadata.publicationDate, "12 March 2021");
}

TEST(ListJournalFormat, UnfinishedPartOfFiftyItems) {
    ListJournalContents contents;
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

    const ListJournalContents unfinished = UnfinishedPart(contents);
    ASSERT_EQ(unfinished.downloads.size(), 30u);
    for (const DownloadItem& item : unfinished.downloads) EXPECT_NE(item.state, ItemState::Done);
    // Cut off mid-transfer: Waiting again and never started, names and folders kept.
    for (int i = 0; i < 3; ++i) {
        const DownloadItem& item = unfinished.downloads[size_t(i)];
        EXPECT_EQ(item.state, ItemState::Waiting);
        EXPECT_TRUE(item.NotStarted());
        EXPECT_EQ(item.Name(), contents.downloads[size_t(20 + i)].Name());
        EXPECT_EQ(item.Folder(), contents.downloads[size_t(20 + i)].Folder());
    }
    // A failed item keeps its words for the re-download rules.
    EXPECT_EQ(unfinished.downloads[3].state, ItemState::Failed);
    EXPECT_EQ(unfinished.downloads[3].Text(DownloadColumn::Percent), ItemText::DownloadFailed());

    ASSERT_EQ(unfinished.analyses.size(), 3u);
    EXPECT_EQ(unfinished.analyses[0].key, "k1");
    EXPECT_EQ(unfinished.analyses[1].status, kStatusFailed);
    EXPECT_EQ(unfinished.analyses[2].status, QString());  // an analysis cut short
}

TEST(ListJournalFormat, QuestionNamesWhatWasLeft) {
    EXPECT_EQ(RestoreListsQuestion(30, 0), "上次退出时还有未完成的项目（下载列表30项），要恢复吗？");
    EXPECT_EQ(RestoreListsQuestion(30, 4),
              "上次退出时还有未完成的项目（下载列表30项，分析列表4项），要恢复吗？");
    EXPECT_EQ(RestoreListsQuestion(0, 4), "上次退出时还有未完成的项目（分析列表4项），要恢复吗？");
}

TEST(ListJournalAtStartup, DamagedJournalIsSetAsideMissingAndGoodOnesAreNot) {
    const QString path = testhome::DataFolder() + "/ListJournal.json";
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 30, 5));

    EXPECT_EQ(OpenListJournal(path, now).outcome, ListJournalAtStart::Outcome::Missing);

    ASSERT_TRUE(WriteFile(path, EncodeListJournal(SampleContents())));
    const ListJournalAtStart good = OpenListJournal(path, now);
    EXPECT_EQ(good.outcome, ListJournalAtStart::Outcome::Read);
    EXPECT_EQ(good.contents.downloads.size(), 4u);
    EXPECT_TRUE(QFile::exists(path));

    ASSERT_TRUE(WriteFile(path, "{\"format\":\"quillmere-lists\",\"vers"));
    const ListJournalAtStart first = OpenListJournal(path, now);
    EXPECT_EQ(first.outcome, ListJournalAtStart::Outcome::SetAside);
    EXPECT_EQ(first.setAsidePath, path + ".damaged-20261215-103005");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ReadAll(first.setAsidePath), "{\"format\":\"quillmere-lists\",\"vers");
    EXPECT_EQ(DamagedJournalMessage("/d/ListJournal.json.damaged-x"),
              "上次保存的列表记录已损坏，无法恢复，已另存为：\n/d/ListJournal.json.damaged-x");
    EXPECT_EQ(DamagedJournalMessage(QString()), "上次保存的列表记录已损坏，无法恢复。");

    // A second damaged journal in the same second does not take the first one's place.
    ASSERT_TRUE(WriteFile(path, "garbage"));
    const ListJournalAtStart second = OpenListJournal(path, now);
    EXPECT_EQ(second.setAsidePath, path + ".damaged-20261215-103005-2");
    EXPECT_EQ(ReadAll(first.setAsidePath), "{\"format\":\"quillmere-lists\",\"vers");
}

TEST(ListJournalAtStartup, RestoredItemsKeepStatesAndTextsAndSkipKeysAlreadyListed) {
    DownloadListModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.Add("c", "already", "pdf", "/x", "");
    const ListJournalContents contents = SampleContents();
    EXPECT_EQ(RestoreDownloadItems(list, contents.downloads), 3);
    ASSERT_EQ(list.Count(), 4);
    for (int row = 1; row < 4; ++row) {
        const DownloadItem& restored = *list.At(row);
        const DownloadItem& source = contents.downloads[size_t(row == 1 ? 0 : row)];
        EXPECT_TRUE(SameDownload(restored, source)) << row;
    }

    AnalysisListModel analyses;
    EXPECT_EQ(RestoreAnalysisItems(analyses, contents.analyses), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(SameAnalysis(analyses.Item(row), contents.analyses[size_t(row)])) << row;
}

namespace {

// A journal on a manual clock whose wake-ups the test fires itself.
struct JournalFixture {
    JournalFixture() : journal(testhome::DataFolder() + "/ListJournal.json", clock) {
        journal.SetWakeUp([this](qint64 delay) { wakeUps.push_back(delay); });
    }
    // Fires the pending wake-up after its delay has passed.
    void FireWakeUp() {
        ASSERT_FALSE(wakeUps.empty());
        clock.Advance(wakeUps.back());
        wakeUps.clear();
        journal.WriteIfDue();
    }
    ListJournalContents OnDisk() const { return DecodeListJournal(ReadAll(journal.Path())).contents; }

    ManualClock clock;
    ListJournal journal;
    std::vector<qint64> wakeUps;
};

}  // namespace

TEST(ListJournalWriter, BurstsOfChangesAreWrittenAtMostOnceASecond) {
    JournalFixture fixture;
    DownloadListModel list;
    fixture.journal.WatchDownloadList(&list);
    ASSERT_EQ(fixture.wakeUps, std::vector<qint64>{0});
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.journal.WriteCount(), 1);
    EXPECT_TRUE(QFile::exists(fixture.journal.Path()));

    // A burst: every change in the next second asks for one wake-up, due a
    // second after the first write.
    fixture.clock.Advance(200);
    for (int i = 0; i < 200; ++i) list.Add(QStringLiteral("http://h/%1.pdf").arg(i), "n", "pdf", "/f", "");
    ASSERT_EQ(fixture.wakeUps, std::vector<qint64>{800});
    // Woken early (a timer firing before its time): no write yet.
    fixture.journal.WriteIfDue();
    EXPECT_EQ(fixture.journal.WriteCount(), 1);
    ASSERT_EQ(fixture.wakeUps.size(), 2u);
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.journal.WriteCount(), 2);
    EXPECT_EQ(fixture.OnDisk().downloads.size(), 200u);
    EXPECT_FALSE(fixture.journal.HasPendingChange());

    // Progress of a running transfer changes nothing the journal keeps: it
    // does not even wake the journal. Its end does.
    const DownloadItemId id = list.IdAt(0);
    list.SetState(id, ItemState::Downloading);
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.journal.WriteCount(), 3);
    EXPECT_EQ(fixture.OnDisk().downloads[0].state, ItemState::Downloading);
    for (int bytes = 1; bytes <= 5; ++bytes)
        list.SetText(id, DownloadColumn::Downloaded, QString::number(bytes * 1000));
    EXPECT_FALSE(fixture.journal.HasPendingChange());
    EXPECT_TRUE(fixture.wakeUps.empty());
    list.SetState(id, ItemState::Done);
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.journal.WriteCount(), 4);
    EXPECT_EQ(fixture.OnDisk().downloads[0].state, ItemState::Done);
    EXPECT_EQ(fixture.OnDisk().downloads[0].Text(DownloadColumn::Downloaded), "5000");

    // Flush writes what waits at once, whatever the clock.
    list.Remove(id);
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
    fixture.FireWakeUp();
    EXPECT_TRUE(fixture.OnDisk().downloads.empty());
    EXPECT_EQ(fixture.OnDisk().analyses.size(), 1u);

    // What an analysis learns of an article is written too.
    analyses.SetMetadata(0, AnalysedMetadata());
    fixture.FireWakeUp();
    EXPECT_EQ(fixture.OnDisk().analyses[0].metadata, AnalysedMetadata());

    // At the program's end the lists stay in the journal as they stood.
    analyses.AddHarvested("t2", "http://h/b", "", "pdf", "", "");
    fixture.journal.Flush();
    fixture.journal.Detach();
    analyses.Clear();
    fixture.journal.Flush();
    fixture.clock.Advance(5000);
    fixture.journal.WriteIfDue();
    EXPECT_EQ(fixture.OnDisk().analyses.size(), 2u);
}
