// Every transfer tells its list which file it makes its own before anything
// under that name changes (DownloadListModel::ClaimFile), so that the list
// journal can note the claim first: both methods, for a name that is free and
// for one whose old file the finished download replaces.
#include <gtest/gtest.h>
#include <QFile>
#include <vector>

#include "download/downloadsession.h"
#include "httpserver.h"
#include "support/sessionrecorder.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::ReadAll;
using transfertest::WriteFile;

struct ClaimCase {
    const char* name;
    DownloadMethod method;
    SameNameAction policy;
    bool oldFile;  // a file of the item's name stands in the folder
};

void PrintTo(const ClaimCase& c, std::ostream* out) {
    *out << c.name;
}

// What the disk held at the claimed path when the claim came.
struct SeenClaim {
    DownloadItemId item;
    QString path;
    bool existed;
    QByteArray content;
};

class TransfersClaimFirst : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(TransfersClaimFirst, BeforeThePlaceholderOrTheOldFileMoves) {
    const ClaimCase& c = GetParam();
    HttpServer server;
    ASSERT_TRUE(server.Listen());
    const QByteArray body = transfertest::PdfBody(30000);
    server.Route("/papers/", [&body](const HttpRequest&) {
        HttpResponse response;
        response.body = body;
        response.Header("Content-Type", "application/pdf");
        return response;
    });
    const QString folder = testhome::MakeFolder("papers");
    const QByteArray old("the user's own file");
    if (c.oldFile) ASSERT_TRUE(WriteFile(folder + "/Title.pdf", old));

    DownloadSession session;
    SetOption(session, &DownloadOptions::method, c.method);
    SetOption(session, &DownloadOptions::sameNamePolicy, c.policy);
    const DownloadItemId id = session.List().Add(server.Url("/papers/1.pdf"), "Title", "pdf", folder + "/",
                                                 "http://referrer.test/");
    std::vector<SeenClaim> claims;
    QObject::connect(&session.List(), &DownloadListModel::fileClaimed,
                     [&](DownloadItemId item, const QString& path) {
                         claims.push_back({item, path, QFile::exists(path), ReadAll(path)});
                     });

    session.Start();
    ASSERT_TRUE(WaitUntil([&] { return session.List().IsListFinished(); }, 20000));

    const DownloadItem* item = session.List().Find(id);
    ASSERT_EQ(item->state, ItemState::Done);
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims[0].item, id);
    EXPECT_EQ(claims[0].path, ItemFilePath(*item));
    EXPECT_EQ(ReadAll(claims[0].path), body);
    // Nothing had changed at the name yet: no placeholder or reservation, the
    // old file still whole in its place.
    EXPECT_EQ(claims[0].existed, c.oldFile);
    EXPECT_EQ(claims[0].content, c.oldFile ? old : QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Methods, TransfersClaimFirst,
    ::testing::Values(
        ClaimCase{"Method1FreeName", DownloadMethod::Single, SameNameAction::Rename, false},
        ClaimCase{"Method1ReplacingAnOldFile", DownloadMethod::Single, SameNameAction::Overwrite, true},
        ClaimCase{"Method2FreeName", DownloadMethod::Parallel, SameNameAction::Rename, false},
        ClaimCase{"Method2ReplacingAnOldFile", DownloadMethod::Parallel, SameNameAction::Overwrite, true}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return info.param.name; });

}  // namespace
