// The download archive: how an article is named (tables), the file written
// whole and read back, a damaged one set aside, which finished items make a
// row, and the download session over a real local server in both methods: a
// second run over the same list skips the articles whose files are there
// and downloads again the one whose file was removed.
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <functional>

#include "download/downloadarchive.h"
#include "download/downloadsession.h"
#include "httpserver.h"
#include "platform/clock.h"
#include "platform/hostaccess.h"
#include "support/sessionrecorder.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::Listing;
using transfertest::PdfBody;
using transfertest::ReadAll;
using transfertest::WriteFile;

// --- naming an article ------------------------------------------------------------------------

struct AddressRow {
    const char* name;
    const char* address;
    // An empty text means that the address cannot name an article.
    const char* normalised;
};

void PrintTo(const AddressRow& row, std::ostream* out) {
    *out << row.name;
}

// The result serves for comparison, not for opening: the scheme is gone, and an escaped blank
// becomes a real one. In the DotSegments row the two dots cancel x and the single dot vanishes,
// which leaves a/b. A query stays because it can be what tells two articles apart.
const AddressRow kAddresses[] = {
    {"SchemeDropped", "https://lib.example/doi/abs/1", "lib.example/doi/abs/1"},
    {"HttpIsHttps", "http://lib.example/doi/abs/1", "lib.example/doi/abs/1"},
    {"HostCaseAndWww", "https://WWW.Lib.Example/a", "lib.example/a"},
    {"DefaultPortDropped", "https://lib.example:443/a", "lib.example/a"},
    {"OtherPortKept", "http://127.0.0.1:8765/a", "127.0.0.1:8765/a"},
    {"FragmentAndTrailingSlashDropped", "https://lib.example/a/#top", "lib.example/a"},
    {"DotSegments", "https://lib.example/x/../a/./b", "lib.example/a/b"},
    {"EscapesInOneForm", "https://lib.example/a%20b", "lib.example/a b"},
    {"QueryKept", "https://lib.example/a?id=7", "lib.example/a?id=7"},
    {"BlanksAround", "  https://lib.example/a  ", "lib.example/a"},
    {"NotTheWeb", "file:///etc/passwd", ""},
    {"NoAddress", "", ""},
};

class ArchiveAddresses : public ::testing::TestWithParam<AddressRow> {};

TEST_P(ArchiveAddresses, Normalised) {
    EXPECT_EQ(NormalisedArticleAddress(QString::fromUtf8(GetParam().address)),
              QString::fromUtf8(GetParam().normalised));
}

INSTANTIATE_TEST_SUITE_P(Rows, ArchiveAddresses, ::testing::ValuesIn(kAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyRow {
    const char* name;
    const char* doi;
    const char* article;
    const char* file;
    // The prefix tells how the article was named, doi: or url:. The empty key means that nothing
    // was known to name it by.
    const char* key;
};

void PrintTo(const KeyRow& row, std::ostream* out) {
    *out << row.name;
}

// A DOI in the metadata is taken ahead of the addresses, with a resolver prefix removed and in
// lower case, since DOIs ignore case. Otherwise a DOI is looked for inside an address. Where there
// is none, the article's page is preferred to the file's address.
const KeyRow kKeys[] = {
    {"DoiOfTheMetadataInLowerCase", "10.1002/ABC.123", "https://lib.example/x", "https://cdn.example/f.pdf",
     "doi:10.1002/abc.123"},
    {"DoiWithResolverPrefix", "https://doi.org/10.1002/abc.123", "", "", "doi:10.1002/abc.123"},
    {"DoiOfTheArticleAddress", "", "https://lib.example/doi/abs/10.1002/ABC.9", "", "doi:10.1002/abc.9"},
    {"DoiOfTheFileAddress", "", "", "https://lib.example/doi/pdf/10.1002/abc.9", "doi:10.1002/abc.9"},
    {"ArticleAddressWithoutDoi", "", "https://lib.example/article/9", "https://cdn.example/f.pdf",
     "url:lib.example/article/9"},
    {"FileAddressLast", "", "", "https://cdn.example/f.pdf", "url:cdn.example/f.pdf"},
    {"NothingKnown", "", "", "", ""},
};

class ArchiveKeys : public ::testing::TestWithParam<KeyRow> {};

TEST_P(ArchiveKeys, Key) {
    ArticleMetadata metadata;
    metadata.doi = QString::fromUtf8(GetParam().doi);
    EXPECT_EQ(ArchiveKey(metadata, QString::fromUtf8(GetParam().article), QString::fromUtf8(GetParam().file)),
              QString::fromUtf8(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Rows, ArchiveKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the file ----------------------------------------------------------------------------------

ArchiveRow Row(const QString& article, const QString& path, qint64 size = 10) {
    // The fixed time has 250 milliseconds in it, so a format that kept whole seconds would fail
    // the comparison of rows.
    return {article, path, size, QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 250), Qt::UTC)};
}

TEST(ArchiveFile, RowsComeBackAsTheyWere) {
    // The first size does not fit in 32 bits, and the path has characters outside ASCII. The
    // second row has size 0, which must not be taken for a missing value.
    const std::vector<ArchiveRow> rows = {Row("doi:10.1/a", "/p/论文 a.pdf", 1234567890123),
                                          Row("url:lib.example/x", "/p/b.pdf", 0)};
    EXPECT_EQ(DecodeDownloadArchive(EncodeDownloadArchive(rows)), rows);
    // An archive without rows is still an archive: the result holds an empty list, unlike the
    // refusals in the next test, which hold no value.
    EXPECT_EQ(DecodeDownloadArchive(EncodeDownloadArchive({})), std::vector<ArchiveRow>{});
}

// In order: nothing at all, an archive cut off in the middle, another format, another version,
// JSON that is no object, and a block of zero bytes.
TEST(ArchiveFile, WhatIsNoArchiveIsRefused) {
    for (const QByteArray bytes :
         {QByteArray(), QByteArray("{\"format\":\"quillmere-download-archive\",\"version\":1,\"ro"),
          QByteArray("{\"format\":\"quillmere-lists\",\"version\":1,\"rows\":[]}"),
          QByteArray("{\"format\":\"quillmere-download-archive\",\"version\":2,\"rows\":[]}"),
          QByteArray("[1,2,3]"), QByteArray(300, '\0')})
        EXPECT_FALSE(DecodeDownloadArchive(bytes).has_value()) << bytes.left(60).toStdString();
}

TEST(ArchiveFile, RecordedRowsAreOnDiskAtOnce) {
    const QString path = testhome::DataFolder() + "/DownloadArchive.json";
    {
        DownloadArchive archive(path);
        EXPECT_EQ(archive.Count(), 0);
        ASSERT_TRUE(archive.Record(Row("doi:10.1/a", "/p/a.pdf")));
        ASSERT_TRUE(archive.Record(Row("doi:10.1/b", "/p/b.pdf")));
        // Nothing else holds it: a second archive reads the same file now.
        EXPECT_EQ(DownloadArchive(path).Rows(), archive.Rows());
    }
    // Read once more after the writing archive is gone, so its end has not altered the file
    // either.
    EXPECT_EQ(DownloadArchive(path).Count(), 2);
    // Only the archive stands in the folder: no file of the writing is left.
    EXPECT_EQ(QDir(testhome::DataFolder()).entryList({"DownloadArchive*", ".*"}, QDir::Files | QDir::Hidden),
              QStringList{"DownloadArchive.json"});
}

// A row is identified by article and path together. The third call meets the same pair as the
// first and replaces its size 1 with 3, while the fourth has another path and adds a row: four
// calls, three rows.
TEST(ArchiveFile, TheSameFileAgainReplacesItsRowAnotherFileAddsOne) {
    DownloadArchive archive(testhome::DataFolder() + "/DownloadArchive.json");
    ASSERT_TRUE(archive.Record(Row("doi:10.1/a", "/p/a.pdf", 1)));
    ASSERT_TRUE(archive.Record(Row("doi:10.1/b", "/p/b.pdf", 2)));
    ASSERT_TRUE(archive.Record(Row("doi:10.1/a", "/p/a.pdf", 3)));
    ASSERT_TRUE(archive.Record(Row("doi:10.1/a", "/q/a.pdf", 4)));
    ASSERT_EQ(archive.Count(), 3);
    const std::vector<ArchiveRow> rows = archive.RowsOf("doi:10.1/a");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].size, 3);
    EXPECT_EQ(rows[1].path, "/q/a.pdf");
    EXPECT_EQ(archive.RowsOf("doi:10.1/b").size(), 1u);
}

TEST(ArchiveFile, ExistingFileIsTheNewestThatIsStillThere) {
    const QString folder = testhome::MakeFolder("p") + "/";
    DownloadArchive archive(testhome::DataFolder() + "/DownloadArchive.json");
    ASSERT_TRUE(WriteFile(folder + "old.pdf", "x"));
    ASSERT_TRUE(archive.Record(Row("doi:10.1/a", folder + "old.pdf")));
    // Recorded without being created, so the newest row points to nothing and the older one has to
    // serve.
    ASSERT_TRUE(archive.Record(Row("doi:10.1/a", folder + "new.pdf")));
    EXPECT_EQ(archive.ExistingFileOf("doi:10.1/a"), folder + "old.pdf") << "the newer one is gone";
    ASSERT_TRUE(WriteFile(folder + "new.pdf", "x"));
    // Nothing was recorded in between. The answer changed because the disk is looked at when the
    // question is asked.
    EXPECT_EQ(archive.ExistingFileOf("doi:10.1/a"), folder + "new.pdf");
    // A folder in a file's place is no file.
    ASSERT_TRUE(QDir().mkpath(folder + "gone.pdf"));
    ASSERT_TRUE(archive.Record(Row("doi:10.1/c", folder + "gone.pdf")));
    EXPECT_EQ(archive.ExistingFileOf("doi:10.1/c"), QString());
    EXPECT_EQ(archive.ExistingFileOf("doi:10.1/none"), QString());
    // An item that cannot be named has an empty key, and that must not match anything.
    EXPECT_EQ(archive.ExistingFileOf(QString()), QString());
}

TEST(ArchiveFile, ClearedOnDiskToo) {
    const QString path = testhome::DataFolder() + "/DownloadArchive.json";
    DownloadArchive archive(path);
    ASSERT_TRUE(archive.Record(Row("doi:10.1/a", "/p/a.pdf")));
    ASSERT_TRUE(archive.Clear());
    EXPECT_EQ(archive.Count(), 0);
    EXPECT_EQ(archive.ExistingFileOf("doi:10.1/a"), QString());
    EXPECT_EQ(DownloadArchive(path).Count(), 0);
    // Clearing leaves the file in place, without rows.
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(ArchiveFile, DamagedArchiveIsSetAsideAndTheArchiveStartsEmpty) {
    const QString path = testhome::DataFolder() + "/DownloadArchive.json";
    // Valid at the start and cut off in the middle, as a broken write would leave it.
    ASSERT_TRUE(WriteFile(path, "{\"format\":\"quillmere-download-archive\",\"ver"));
    DownloadArchive archive(path);
    EXPECT_EQ(archive.Count(), 0);
    ASSERT_FALSE(archive.SetAsidePath().isEmpty());
    EXPECT_TRUE(archive.SetAsidePath().startsWith(path + ".damaged-"));
    // The damaged bytes survive unchanged under the new name. The old name is free afterwards, so
    // the next Record() can write a new archive without destroying them.
    EXPECT_EQ(ReadAll(archive.SetAsidePath()), "{\"format\":\"quillmere-download-archive\",\"ver");
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_TRUE(archive.Record(Row("doi:10.1/a", "/p/a.pdf")));
    EXPECT_EQ(DownloadArchive(path).Count(), 1);
}

TEST(ArchiveFile, AFailedWriteKeepsTheRowInMemoryAndTheOldFile) {
    const QString folder = testhome::MakeFolder("locked");
    DownloadArchive archive(folder + "/DownloadArchive.json");
    ASSERT_TRUE(archive.Record(Row("doi:10.1/a", "/p/a.pdf")));
    // Locked after the first row was written, so the disk holds one good archive when the second
    // write fails.
    ASSERT_TRUE(transfertest::LockFolder(folder));
    QString failure;
    EXPECT_FALSE(archive.Record(Row("doi:10.1/b", "/p/b.pdf"), &failure));
    transfertest::UnlockAll();
    EXPECT_FALSE(failure.isEmpty());
    // The two counts differ on purpose: the running program goes on knowing both rows, while the
    // disk still has the last complete state with one.
    EXPECT_EQ(archive.Count(), 2);
    EXPECT_EQ(DownloadArchive(folder + "/DownloadArchive.json").Count(), 1);
}

// --- which finished items make a row ------------------------------------------------------------

struct FinishedRow {
    const char* name;
    ItemState state;
    const char* type;
    // The text of the Percent column. Skipped items end as Done too, so this text is what sets
    // them apart from a real download.
    const char* outcome;
    bool fileThere;
    // Whether the item is expected to make a row in the archive.
    bool row;
};

void PrintTo(const FinishedRow& row, std::ostream* out) {
    *out << row.name;
}

// Done is not enough by itself. The item also has to be a PDF in any letter case, to have been
// downloaded in this run and not skipped, and to have its file on disk.
const FinishedRow kFinished[] = {
    {"DownloadedPdf", ItemState::Done, "pdf", "100%", true, true},
    {"TypeInCapitals", ItemState::Done, "PDF", "100%", true, true},
    {"WebPage", ItemState::Done, "htm", "100%", true, false},
    {"Failed", ItemState::Failed, "pdf", "下载失败", true, false},
    {"Waiting", ItemState::Waiting, "pdf", "", true, false},
    {"FoundAlreadyThere", ItemState::Done, "pdf", "已存在，跳过", true, false},
    {"TooLarge", ItemState::Done, "pdf", "大文件，跳过", true, false},
    {"SkippedAsDownloadedBefore", ItemState::Done, "pdf", "以前已下载，跳过", true, false},
    {"FileGone", ItemState::Done, "pdf", "100%", false, false},
};

class ArchiveFinishedItems : public ::testing::TestWithParam<FinishedRow> {};

TEST_P(ArchiveFinishedItems, Row) {
    const FinishedRow& row = GetParam();
    const QString folder = testhome::MakeFolder("p") + "/";
    DownloadItem item;
    // The key holds the file's address and the tag the article's page. The metadata is left empty,
    // so the expected doi:10.1002/abc has to come from the page's address.
    item.key = "https://cdn.example/f.pdf";
    item.tag = "https://lib.example/doi/abs/10.1002/abc";
    item.state = row.state;
    item.Text(DownloadColumn::Name) = "论文";
    item.Text(DownloadColumn::Type) = QString::fromUtf8(row.type);
    item.Text(DownloadColumn::Folder) = folder;
    item.Text(DownloadColumn::Percent) = QString::fromUtf8(row.outcome);
    // Written at the path the item itself gives, as the row is expected to name that same path.
    // The content is 10 bytes long, which is the size checked below.
    if (row.fileThere) ASSERT_TRUE(WriteFile(ItemFilePath(item), "%PDF-12345"));
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    const std::optional<ArchiveRow> made = FinishedPdfRow(item, now);
    // Fatal on a mismatch, so the lines after it can rely on the expected answer. Where no row was
    // expected, the test ends with the next line.
    ASSERT_EQ(made.has_value(), row.row);
    if (!made) return;
    EXPECT_EQ(made->article, "doi:10.1002/abc");
    EXPECT_EQ(made->path, ItemFilePath(item));
    EXPECT_EQ(made->size, 10);
    EXPECT_EQ(made->finished, now);
}

INSTANTIATE_TEST_SUITE_P(Rows, ArchiveFinishedItems, ::testing::ValuesIn(kFinished),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the session over a real server ----------------------------------------------------------------

// A session of one method downloading into "papers" from a local server that
// serves /doi/pdf/10.9999/qm.<n> as a PDF of its own, recording into (and,
// with the option, skipping by) an archive read from the data folder.
class ArchiveRig {
public:
    ArchiveRig(int method, DownloadArchive& archive, bool skipDownloadedBefore)
        : hosts(clock), folder(testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/')) {
        EXPECT_TRUE(server.Listen());
        // Serves each path that has no route of its own. The number after the last dot picks the
        // body: /doi/pdf/10.9999/qm.2 gives Body(2). A test can still override single articles
        // with Route().
        server.SetFallback([](const HttpRequest& request) {
            return HttpResponse::Text(Body(request.path.section('.', -1).toInt()), "application/pdf");
        });
        SetOption(session, &DownloadOptions::method, DownloadMethodFromNumber(method));
        SetOption(session, &DownloadOptions::connectionCount, 2);
        SetOption(session, &DownloadOptions::skipDownloadedBefore, skipDownloadedBefore);
        session.SetSingleTransferLimits({5000, 5000});
        session.SetHostAccess(&hosts);
        // The session gets a pointer, so the archive has to outlive the rig. It belongs to the
        // test, which can then inspect it after the rig is gone.
        session.SetArchive(&archive);
    }

    // The number goes into the size asked for, so that the articles can be told apart by their
    // content.
    static QByteArray Body(int n) { return PdfBody(3000 + n); }
    // One item per article, as the analysis makes them: the PDF's address,
    // the article's page, its DOI in the metadata.
    void AddArticles(int count) {
        for (int n = 0; n < count; ++n) {
            const QString doi = QStringLiteral("10.9999/qm.%1").arg(n);
            const DownloadItemId id =
                session.List().Add(server.Url("/doi/pdf/" + doi), QStringLiteral("article %1").arg(n),
                                   QStringLiteral("pdf"), folder, server.Url("/doi/abs/" + doi));
            // The DOI is added in a second step because Add() takes no metadata. It is the same
            // DOI as in both addresses.
            session.List().Modify(id, [&](DownloadItem& item) { item.metadata.doi = doi; });
        }
    }
    bool RunToTheEnd() {
        session.Start();
        return WaitUntil(
            [&] {
                // The test plays the part of the timer: whenever the session has asked for one, as
                // the recorder notes, it is ticked by hand.
                if (view.timerOn) session.Tick();
                // A finished list is not enough. The transfers must have stopped and the first
                // slot must be free before the rig may be taken down or its results read.
                return session.List().IsListFinished() && !session.TransfersRunning() &&
                       !session.IsSlotBusy(0);
            },
            15000);
    }
    // Rows keep the order in which the articles were added, so row n is article n.
    const DownloadItem& At(int row) const { return *session.List().At(row); }

    // Comes before the host access and the session, which are both built with it. Members are
    // created in the order of their declaration.
    ManualClock clock;
    HostAccess hosts;
    HttpServer server;
    QString folder;
    DownloadSession session{&clock};
    // Declared after the session it watches, so it is built later and destroyed earlier.
    SessionRecorder view{session};
};

class ArchiveSecondRun : public ::testing::TestWithParam<int> {};

TEST_P(ArchiveSecondRun, SkipsWhatExistsAndDownloadsAgainWhatWasRemoved) {
    const QString path = testhome::DataFolder() + "/DownloadArchive.json";
    QString folder;
    {
        // The inner block ends the first session and its archive completely. What the second run
        // knows can thus come from the disk alone.
        DownloadArchive archive(path);
        ArchiveRig first(GetParam(), archive, true);
        // Kept for use after the rig is gone. The second rig asks for a folder of the same name
        // and is expected to find the same files there.
        folder = first.folder;
        first.AddArticles(3);
        ASSERT_TRUE(first.RunToTheEnd());
        for (int n = 0; n < 3; ++n) EXPECT_EQ(first.At(n).Text(DownloadColumn::Percent), "100%") << n;
        EXPECT_EQ(archive.Count(), 3);
    }
    // The next run (a new archive read from the disk) over the same articles,
    // while one of the files has been removed.
    ASSERT_TRUE(QFile::remove(folder + "article 1.pdf"));
    DownloadArchive archive(path);
    ASSERT_EQ(archive.Count(), 3);
    ArchiveRig second(GetParam(), archive, true);
    second.AddArticles(3);
    ASSERT_TRUE(second.RunToTheEnd());

    // The articles whose files are still there. They end as Done without a request, so their size
    // has to be taken from the existing file, and the reason holds its path.
    for (int n : {0, 2}) {
        const DownloadItem& item = second.At(n);
        EXPECT_EQ(item.state, ItemState::Done) << n;
        EXPECT_EQ(item.Text(DownloadColumn::Percent), "以前已下载，跳过") << n;
        EXPECT_EQ(item.reason, folder + QStringLiteral("article %1.pdf").arg(n)) << n;
        EXPECT_EQ(item.Text(DownloadColumn::Size), QString::number(ArchiveRig::Body(n).size())) << n;
        EXPECT_EQ(item.Text(DownloadColumn::Downloaded), item.Text(DownloadColumn::Size)) << n;
        // The file comes from the earlier run, so this item must not count as its owner.
        EXPECT_FALSE(ItemOwnsItsFile(item));
    }
    EXPECT_EQ(second.At(1).Text(DownloadColumn::Percent), "100%");
    // Only the removed one was asked for, and it is back under its name.
    ASSERT_EQ(second.server.Requests().size(), 1);
    EXPECT_TRUE(second.server.Requests()[0].path.endsWith("qm.1"));
    const QMap<QString, QByteArray> files = Listing(folder);
    EXPECT_EQ(files.keys(), (QStringList{"article 0.pdf", "article 1.pdf", "article 2.pdf"}));
    EXPECT_EQ(files.value("article 1.pdf"), ArchiveRig::Body(1));
    EXPECT_EQ(archive.Count(), 3) << "the file again at its path: its row replaced";
}

TEST_P(ArchiveSecondRun, WithoutTheOptionEverythingIsDownloadedAgain) {
    const QString path = testhome::DataFolder() + "/DownloadArchive.json";
    DownloadArchive archive(path);
    {
        ArchiveRig first(GetParam(), archive, false);
        first.AddArticles(2);
        ASSERT_TRUE(first.RunToTheEnd());
    }
    ASSERT_EQ(archive.Count(), 2) << "recorded whether or not the option is on";
    ArchiveRig second(GetParam(), archive, false);
    second.AddArticles(2);
    ASSERT_TRUE(second.RunToTheEnd());
    EXPECT_EQ(second.server.Requests().size(), 2);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(second.At(n).Text(DownloadColumn::Percent), "100%");
        // The plain names are taken by the first run, so the new files get a number added.
        EXPECT_EQ(second.At(n).Name(), QStringLiteral("article %1[001]").arg(n))
            << "the same-name policy, as ever";
    }
    // The numbered names are new paths, so their rows are added beside the first two and replace
    // none.
    EXPECT_EQ(archive.Count(), 4);
}

TEST_P(ArchiveSecondRun, AFailedOrWebPageEndMakesNoRow) {
    DownloadArchive archive(testhome::DataFolder() + "/DownloadArchive.json");
    ArchiveRig rig(GetParam(), archive, true);
    // Article 0 fails with a 404, article 1 ends as a web page, and article 2 falls through to the
    // normal PDF. The option is on, but the archive starts empty, so nothing is skipped.
    rig.server.Route("/doi/pdf/10.9999/qm.0",
                     [](const HttpRequest&) { return HttpResponse::Status(404, "Not Found", "gone"); });
    rig.server.Route("/doi/pdf/10.9999/qm.1", [](const HttpRequest&) {
        return HttpResponse::Text(transfertest::HtmlPage(), "text/html; charset=utf-8");
    });
    rig.AddArticles(3);
    ASSERT_TRUE(rig.RunToTheEnd());
    EXPECT_EQ(rig.At(0).state, ItemState::Failed);
    EXPECT_NE(rig.At(1).Type(), "pdf");
    // Fatal on a mismatch, because the next line reads the first row.
    ASSERT_EQ(archive.Count(), 1);
    EXPECT_EQ(archive.Rows()[0].article, "doi:10.9999/qm.2");
}

INSTANTIATE_TEST_SUITE_P(Methods, ArchiveSecondRun, ::testing::Values(1, 2),
                         [](const auto& info) { return "Method" + std::to_string(info.param); });

}  // namespace
