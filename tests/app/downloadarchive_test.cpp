// The download archive in the program: its part of the options dialog (the
// option "跳过以前下载过的文章" reaching the download session, the archive
// emptied after a question), and the real program killed mid-run and run
// again over the same list: no archive row is lost, the second run skips
// what is there and downloads again what was removed.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <map>

#include "app/appsettings.h"
#include "app/settingsstore.h"
#include "download/downloadarchive.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "httpserver.h"
#include "shell/gui/optionsdialog.h"
#include "shell/listjournal.h"
#include "support/findcontrol.h"
#include "support/programrun.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"
#include "support/testprogram.h"
#include "support/transfersupport.h"

namespace {

using transfertest::ReadAll;
using transfertest::WriteFile;

ArchiveRow Row(const QString& article, const QString& path) {
    return {article, path, 5, QDateTime::currentDateTimeUtc()};
}

// --- the options dialog --------------------------------------------------------------------------

TEST(OptionsDialogArchive, OffByDefaultAndTheCountOfTheProgramsArchive) {
    DownloadArchive& archive = TestProgram().Archive();
    EXPECT_EQ(archive.Path(), testhome::DataFolder() + "/DownloadArchive.json");
    ASSERT_TRUE(archive.Record(Row("doi:10.1/a", "/p/a.pdf")));
    ASSERT_TRUE(archive.Record(Row("doi:10.1/b", "/p/b.pdf")));
    OptionsDialog dialog(&archive);
    EXPECT_EQ(FindControl<QCheckBox>(&dialog, "Check3")->text(), QStringLiteral("跳过以前下载过的文章"));
    EXPECT_FALSE(FindControl<QCheckBox>(&dialog, "Check3")->isChecked());
    EXPECT_EQ(FindControl<QLabel>(&dialog, "Label5")->text(), QStringLiteral("下载存档中有2条记录"));
    EXPECT_TRUE(FindControl<QPushButton>(&dialog, "Command3")->isEnabled());
}

TEST(OptionsDialogArchive, ClearingAsksFirstAndEmptiesTheArchiveOnDisk) {
    DownloadArchive& archive = TestProgram().Archive();
    ASSERT_TRUE(archive.Record(Row("doi:10.1/a", "/p/a.pdf")));
    OptionsDialog dialog(&archive);
    Prompts().yesNoAnswers = {false, true};
    FindControl<QPushButton>(&dialog, "Command3")->click();
    EXPECT_EQ(archive.Count(), 1) << "answered No";
    FindControl<QPushButton>(&dialog, "Command3")->click();
    EXPECT_EQ(archive.Count(), 0);
    EXPECT_EQ(DownloadArchive(archive.Path()).Count(), 0);
    ASSERT_EQ(Prompts().messages.size(), 2u);
    EXPECT_EQ(Prompts().messages[0].text, kConfirmClearArchive);
    EXPECT_EQ(Prompts().messages[0].look, MessageLook::Question);
    EXPECT_EQ(FindControl<QLabel>(&dialog, "Label5")->text(), QStringLiteral("下载存档中有0条记录"));
    EXPECT_FALSE(FindControl<QPushButton>(&dialog, "Command3")->isEnabled());
    // Clearing is done at once; "关闭" keeps it so.
    FindControl<QPushButton>(&dialog, "Command2")->click();
    EXPECT_EQ(archive.Count(), 0);
}

TEST(OptionsDialogArchive, TheOptionIsStoredWithOkAndReachesTheLoadedDownloadWindowsSession) {
    auto* download = new FileDownloadWindow(TestDownloads());
    EXPECT_FALSE(TestDownloads().Options().skipDownloadedBefore);
    {
        OptionsDialog dialog(&TestProgram().Archive());
        FindControl<QCheckBox>(&dialog, "Check3")->setChecked(true);
        FindControl<QPushButton>(&dialog, "Command2")->click();  // "关闭" takes nothing
    }
    EXPECT_FALSE(TestDownloads().Options().skipDownloadedBefore);
    EXPECT_EQ(Store().Read(SettingKeys::SkipArchivedArticles), QStringLiteral("0"));
    {
        OptionsDialog dialog(&TestProgram().Archive());
        FindControl<QCheckBox>(&dialog, "Check3")->setChecked(true);
        FindControl<QPushButton>(&dialog, "Command1")->click();
    }
    EXPECT_EQ(Store().Read(SettingKeys::SkipArchivedArticles), QStringLiteral("1"));
    EXPECT_EQ(AppSettings().SkipArchivedArticles, 1);
    EXPECT_TRUE(TestDownloads().Options().skipDownloadedBefore);
    OptionsDialog again(&TestProgram().Archive());
    EXPECT_TRUE(FindControl<QCheckBox>(&again, "Check3")->isChecked());
    delete download;
}

TEST(OptionsDialogArchive, ADownloadWindowLoadedLaterReadsTheStoredOption) {
    Store().Write(SettingKeys::SkipArchivedArticles, QStringLiteral("1"));
    auto* download = new FileDownloadWindow(TestDownloads());
    EXPECT_TRUE(TestDownloads().Options().skipDownloadedBefore);
    delete download;
}

// --- the real program, killed and run again ------------------------------------------------------

constexpr int kArticles = 40;

QByteArray ArticleBody(int number) {
    QByteArray body("%PDF-1.4\n");
    QRandomGenerator generator(quint32(7000 + number));
    while (body.size() < 48 * 1024 - 7) body.append(char(generator.bounded(256)));
    return body + "\n%%EOF\n";
}

QString Doi(int number) {
    return QStringLiteral("10.9999/qm.%1").arg(number);
}

QString ArticleName(int number) {
    return QStringLiteral("article-%1").arg(number, 2, 10, QLatin1Char('0'));
}

// The whole list, every article waiting, as the analysis makes them.
ListJournalContents WholeList(const HttpServer& server, const QString& folder) {
    ListJournalContents contents;
    for (int number = 0; number < kArticles; ++number) {
        DownloadItem item;
        item.key = server.Url("/doi/pdf/" + Doi(number));
        item.tag = server.Url("/doi/abs/" + Doi(number));
        item.state = ItemState::Waiting;
        item.Text(DownloadColumn::Name) = ArticleName(number);
        item.Text(DownloadColumn::Type) = QStringLiteral("pdf");
        item.Text(DownloadColumn::Folder) = folder;
        item.metadata.doi = Doi(number);
        item.metadata.title = ArticleName(number);
        contents.downloads.push_back(item);
    }
    return contents;
}

QString ArchivePath() {
    return testhome::DataFolder() + "/DownloadArchive.json";
}

QString JournalPath() {
    return testhome::DataFolder() + "/ListJournal.json";
}

// The archive on disk by article; nullopt while it cannot be read.
std::optional<std::map<QString, ArchiveRow>> ArchiveOnDisk() {
    const std::optional<std::vector<ArchiveRow>> rows = DecodeDownloadArchive(ReadAll(ArchivePath()));
    if (!rows) return std::nullopt;
    std::map<QString, ArchiveRow> byArticle;
    for (const ArchiveRow& row : *rows) byArticle[row.article] = row;
    return byArticle;
}

int JournalDone() {
    int done = 0;
    for (const DownloadItem& item : DecodeListJournal(ReadAll(JournalPath())).contents.downloads)
        done += item.state == ItemState::Done ? 1 : 0;
    return done;
}

int ArticleNumber(const QString& path) {
    return path.section('.', -1).toInt();
}

TEST(DownloadArchiveProgram, AKilledRunLosesNoRowAndTheNextRunSkipsWhatIsThere) {
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route("/doi/pdf/", [](const HttpRequest& request) {
        HttpResponse response =
            HttpResponse::Text(ArticleBody(ArticleNumber(request.path)), "application/pdf");
        // About a quarter of a second per article, so that the kill finds
        // the run midway.
        response.chunkSize = 4 * 1024;
        response.chunkIntervalMs = 20;
        return response;
    });
    server.Route("/",
                 [](const HttpRequest&) { return HttpResponse::Text("<html><body>home</body></html>"); });
    const QString folder = testhome::MakeFolder("papers") + "/";
    ASSERT_TRUE(WriteFile(JournalPath(), EncodeListJournal(WholeList(server, folder))));

    // First run: killed while it downloads, some way into the list. The
    // archive is read as often as the test can while it runs; every row
    // seen once must still be there after the kill.
    std::map<QString, ArchiveRow> seen;
    std::optional<std::map<QString, ArchiveRow>> atKill;
    {
        ProgramRun run(server.Url("/"));
        ASSERT_TRUE(run.Started());
        const bool midway = WaitUntil(
            [&] {
                if (const auto now = ArchiveOnDisk())
                    for (const auto& [article, row] : *now) seen[article] = row;
                // ...and the list journal, written at most once a second,
                // has some of them as done.
                return seen.size() >= size_t(kArticles / 3) && JournalDone() > 0;
            },
            120000);
        ASSERT_TRUE(midway) << "archived " << seen.size();
        ASSERT_TRUE(run.Running());
        run.Kill();
        atKill = ArchiveOnDisk();
    }
    ASSERT_TRUE(atKill.has_value()) << "the archive is whole after a kill";
    ASSERT_LT(atKill->size(), size_t(kArticles)) << "killed mid-run";
    for (const auto& [article, row] : seen) EXPECT_EQ(atKill->count(article), 1u) << article.toStdString();
    // Every item the list journal had as done is archived, with its file.
    const ListJournalContents journal = DecodeListJournal(ReadAll(JournalPath())).contents;
    int done = 0;
    for (const DownloadItem& item : journal.downloads) {
        if (item.state != ItemState::Done) continue;
        ++done;
        EXPECT_EQ(atKill->count("doi:" + item.metadata.doi), 1u) << item.Name().toStdString();
    }
    EXPECT_GT(done, 0) << "journal items " << journal.downloads.size() << " archived " << atKill->size();
    for (const auto& [article, row] : *atKill) {
        const int number = ArticleNumber(article);
        EXPECT_EQ(row.path, folder + ArticleName(number) + ".pdf");
        EXPECT_EQ(ReadAll(row.path), ArticleBody(number)) << row.path.toStdString();
        EXPECT_EQ(row.size, ArticleBody(number).size());
    }

    // Second run over the same whole list, with "跳过以前下载过的文章" on,
    // after two archived files were removed; this time into another folder:
    // an article whose file is anywhere it was saved is not fetched again.
    {
        SettingsStore settings(ProgramRun::SettingsFile());
        settings.Write(SettingKeys::SkipArchivedArticles, QStringLiteral("1"));
    }
    QSet<int> removed;
    QSet<int> kept;
    for (const auto& [article, row] : *atKill) {
        if (removed.size() < 2) {
            ASSERT_TRUE(QFile::remove(row.path));
            removed.insert(ArticleNumber(article));
        } else {
            kept.insert(ArticleNumber(article));
        }
    }
    // The same list again, as a new search gives it: a journal of its own,
    // without the claims the killed run left of its transfers.
    const QString again = testhome::MakeFolder("papers-again") + "/";
    ASSERT_TRUE(WriteFile(JournalPath(), EncodeListJournal(WholeList(server, again))));
    QFile::remove(testhome::DataFolder() + "/ListJournal.claims");
    server.ClearRequests();
    {
        ProgramRun run(server.Url("/"));
        ASSERT_TRUE(run.Started());
        const auto allArchivedAgain = [&] {
            const auto now = ArchiveOnDisk();
            if (!now || now->size() != size_t(kArticles)) return false;
            for (const auto& [article, row] : *now)
                if (!kept.contains(ArticleNumber(article)) && !row.path.startsWith(again)) return false;
            return true;
        };
        if (!WaitUntil(allArchivedAgain, 120000)) {
            QStringList missing;
            const auto now = ArchiveOnDisk();
            for (int number = 0; number < kArticles; ++number)
                if (!now || !now->count("doi:" + Doi(number))) missing << ArticleName(number);
            for (const DownloadItem& item : DecodeListJournal(ReadAll(JournalPath())).contents.downloads)
                if (missing.contains(item.Name()))
                    missing << QStringLiteral("%1: state %2 %3 %4")
                                   .arg(item.Name())
                                   .arg(int(item.state))
                                   .arg(item.Text(DownloadColumn::Percent), item.reason);
            FAIL() << "not archived again: " << missing.join(", ").toStdString();
        }
        ASSERT_TRUE(run.Running());
        run.Kill();
    }
    // The articles whose files were there were not asked for; the removed
    // ones and those never finished were, and are in the new folder.
    QSet<int> asked;
    for (const HttpRequest& request : server.Requests())
        if (request.path.startsWith("/doi/pdf/")) asked.insert(ArticleNumber(request.path));
    const QMap<QString, QByteArray> files = transfertest::Listing(again);
    for (int number = 0; number < kArticles; ++number) {
        EXPECT_EQ(asked.contains(number), !kept.contains(number)) << number;
        const QString name = ArticleName(number) + ".pdf";
        if (kept.contains(number))
            EXPECT_FALSE(files.contains(name)) << number;
        else
            EXPECT_TRUE(files.value(name) == ArticleBody(number)) << number;
    }
    EXPECT_EQ(files.size(), kArticles - kept.size()) << transfertest::Describe(files).toStdString();
    for (const int number : kept)
        EXPECT_EQ(ReadAll(folder + ArticleName(number) + ".pdf"), ArticleBody(number)) << "left as it was";
    EXPECT_EQ(ArchiveOnDisk()->size(), size_t(kArticles));
}

}  // namespace
