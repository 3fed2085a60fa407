// The receive pipeline on its own, over real files in a temporary folder: one
// row per way a body can end (whole, too large, refused, broken, incomplete,
// cut short, empty, refused by the disk), each checked on its outcome, its
// reason and on every entry of the save folder afterwards.
#include <gtest/gtest.h>
#include <QFile>
#include <QList>
#include <QMap>
#include <functional>
#include <memory>

#include "download/partialbody.h"
#include "download/receivepipeline.h"
#include "support/filefailures.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

namespace {

using transfertest::Describe;
using transfertest::Gzip;
using transfertest::HtmlPage;
using transfertest::Listing;
using transfertest::PdfBody;

// BeginBody files the body under this address and PartialBody::Peek looks for kept bytes with it,
// so both have to use the same string.
const QString kAddress = QStringLiteral("http://site.test/paper.pdf");
const QString kTarget = QStringLiteral("paper.pdf");
const QByteArray kTag = "\"v1\"";
const QByteArray kOld = "OLD FILE";

AnswerHeaders Answer(const QByteArray& contentType, const QByteArray& coding = QByteArray()) {
    AnswerHeaders headers;
    headers.httpStatus = 200;
    headers.contentType = contentType;
    headers.contentEncoding = coding;
    return headers;
}

// The body in pieces as a connection would hand them over.
QList<QByteArray> Pieces(const QByteArray& body, int pieceBytes = 1000) {
    // mid() stops at the end of the data: 2500 bytes at the default size give 1000, 1000 and 500.
    // An empty body gives no pieces, so Feed is not called. pieceBytes must be above zero or the
    // loop would not advance.
    QList<QByteArray> pieces;
    for (int at = 0; at < body.size(); at += pieceBytes) pieces << body.mid(at, pieceBytes);
    return pieces;
}

// One case of the table. Rows are filled by position up to the reason and by name after it, so a
// new member belongs at the end, with a default.
struct PipelineRow {
    const char* name;
    AnswerHeaders headers;
    QList<QByteArray> pieces;
    ReceiveOutcome outcome;
    // The visible entries of the save folder afterwards (hidden ones are the
    // kept body, counted by keptBytes).
    QMap<QString, QByteArray> files;
    // Compared for equality, so the empty default is a check too: the TooLarge and CutShort rows
    // require that no reason is given.
    const char* reason = "";
    qint64 declared = 0;  // the answer's declared length (0: none)
    // One unit is 1024 * 1024 bytes and the limit itself is allowed: with 1 here, 1048576 declared
    // bytes complete and 1048577 are too large.
    double maxFileSizeMB = 10;
    bool connectionFailed = false;
    QByteArray validator = {};  // sent with the body for a later resume
    ReceivePipeline::Reservation reservation = ReceivePipeline::Reservation::Placeholder;
    bool oldFile = false;    // "paper.pdf" holds kOld before the transfer
    bool moveAside = false;  // it is moved aside for the new one
    qint64 keptBytes = 0;    // what a later attempt at the address finds kept
    const char* pageType = "";
    qint64 diskLimit = 0;  // files may not grow beyond this (0: no limit)
    qint64 received = -1;  // ReceivedBytes() afterwards (-1: not looked at)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PipelineRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const PipelineRow& row, std::ostream* out) {
    *out << row.name;
}

std::vector<PipelineRow> Rows() {
    const QByteArray pdf = PdfBody(3000);
    const QMap<QString, QByteArray> thePdf{{kTarget, pdf}};
    const QByteArray big = PdfBody(1024 * 1024 + 1);
    std::vector<PipelineRow> rows;
    rows.push_back({"WholeBodyTakesThePlaceholdersPlace", Answer("application/pdf"), Pieces(pdf),
                    ReceiveOutcome::Complete, thePdf});
    {
        PipelineRow row{"GzipIsDecodedOnItsWay", Answer("application/pdf", "gzip"), Pieces(Gzip(pdf), 100),
                        ReceiveOutcome::Complete, thePdf};
        // ReceivedBytes counts decoded bytes: the PDF's size is expected, not that of the gzip
        // data fed in.
        row.received = pdf.size();
        rows.push_back(row);
    }
    {
        PipelineRow row{"MoreThanDeclaredIsCutAtTheDeclaredLength", Answer("application/pdf"),
                        Pieces(pdf + "trailing garbage"), ReceiveOutcome::Complete, thePdf};
        row.declared = pdf.size();
        rows.push_back(row);
    }
    {
        PipelineRow row{"DeclaredAboveTheLimit", Answer("application/pdf"), {}, ReceiveOutcome::TooLarge, {}};
        // No piece is fed, so nothing but the declared length can end this transfer as too large.
        row.declared = big.size();
        row.maxFileSizeMB = 1;
        rows.push_back(row);
    }
    {
        PipelineRow row{"DeclaredExactlyAtTheLimit",
                        Answer("application/pdf"),
                        Pieces(PdfBody(1024 * 1024), 65536),
                        ReceiveOutcome::Complete,
                        {{kTarget, PdfBody(1024 * 1024)}}};
        row.declared = 1024 * 1024;
        row.maxFileSizeMB = 1;
        rows.push_back(row);
    }
    {
        // CheckSize gets 0 here, as no length is declared, so the limit has to be noticed while
        // feeding: 16 pieces of 65536 bytes reach exactly 1048576, and the seventeenth, a single
        // byte, goes over.
        PipelineRow row{"GrowingPastTheLimit",
                        Answer("application/pdf"),
                        Pieces(big, 65536),
                        ReceiveOutcome::TooLarge,
                        {}};
        row.maxFileSizeMB = 1;
        row.validator = kTag;  // never worth continuing
        rows.push_back(row);
    }
    {
        // Four megabytes of zeros shrink to a few kilobytes of gzip, far below the limit of 1 MB.
        // The row passes only if the decoded bytes are measured.
        PipelineRow row{"InflatingPastTheLimit",
                        Answer("application/pdf", "gzip"),
                        Pieces(Gzip(QByteArray(4 * 1024 * 1024, '\0'))),
                        ReceiveOutcome::TooLarge,
                        {}};
        row.maxFileSizeMB = 1;
        rows.push_back(row);
    }
    {
        // Judge runs before the first piece and sees status 200 with text/html, like any page. The
        // denial can be told only from the body's text.
        PipelineRow row{"AccessDeniedPageAsASuccess",
                        Answer("text/html"),
                        {"<html><head><title>Access Denied</title></head><body>no</body></html>"},
                        ReceiveOutcome::Refused,
                        {},
                        "拒绝访问"};
        row.pageType = "html";  // a denial keeps its page's type
        rows.push_back(row);
    }
    {
        AnswerHeaders marked = Answer("application/pdf");
        marked.cfMitigated = "challenge";
        PipelineRow row{"SuccessMarkedAsTheBotCheck", marked, Pieces(pdf),
                        ReceiveOutcome::Refused,      {},     "需人机验证"};
        rows.push_back(row);
    }
    rows.push_back({"CodingThatCannotBeRead",
                    Answer("application/pdf", "br"),
                    Pieces(pdf),
                    ReceiveOutcome::CodingUnreadable,
                    {},
                    "无法解码的内容编码 br"});
    rows.push_back({"GzipThatIsNoGzip",
                    Answer("application/pdf", "gzip"),
                    Pieces(pdf),
                    ReceiveOutcome::CodingBroken,
                    {},
                    "按内容编码 gzip 解码失败"});
    // A gzip stream ends with 8 bytes of checksum and length. Taking 6 away leaves the compressed
    // data whole, so the entire PDF can be decoded and the body must still count as broken.
    rows.push_back({"GzipEndingBeforeItsEnd",
                    Answer("application/pdf", "gzip"),
                    Pieces(Gzip(pdf).chopped(6)),
                    ReceiveOutcome::CodingBroken,
                    {},
                    "按内容编码 gzip 解码失败"});
    {
        PipelineRow row{
            "PageSentAsAPdf", Answer("application/pdf"), {HtmlPage()}, ReceiveOutcome::NotComplete, {}, ""};
        row.reason = "服务器以 PDF 类型发送，但内容不是 PDF 文件，文件未保存";
        // The type comes from the content here: the test hands in "html" and expects "htm" back.
        row.pageType = "htm";
        rows.push_back(row);
    }
    {
        // The content type does not say PDF, so the end marker is demanded because of the first
        // bytes. With no declared length and no failed connection, the 4009 bytes count as a
        // finished body, not as a cut one.
        PipelineRow row{"PdfWithoutItsEnd",
                        Answer("application/octet-stream"),
                        {"%PDF-1.4\n" + QByteArray(4000, 'q')},
                        ReceiveOutcome::NotComplete,
                        {}};
        row.reason = "PDF 文件不完整：结尾缺少 %%EOF 标记，文件未保存";
        row.validator = kTag;  // a complete body is never kept
        rows.push_back(row);
    }
    {
        PipelineRow row{"CutShortOfTheDeclaredLengthIsKept",
                        Answer("application/pdf"),
                        Pieces(pdf.left(2000)),
                        ReceiveOutcome::CutShort,
                        {}};
        row.declared = pdf.size();
        // The validator decides about keeping: the next row receives the same 2000 bytes without
        // one and leaves nothing behind.
        row.validator = kTag;
        row.keptBytes = 2000;
        rows.push_back(row);
    }
    {
        PipelineRow row{"BrokenConnectionWithoutAValidatorKeepsNothing",
                        Answer("application/pdf"),
                        Pieces(pdf.left(2000)),
                        ReceiveOutcome::CutShort,
                        {}};
        // Without a declared length a short body looks like a finished one. This flag, handed to
        // Finish, is what makes it CutShort.
        row.connectionFailed = true;
        rows.push_back(row);
    }
    rows.push_back(
        {"NoBytesAtAll", Answer("application/pdf"), {}, ReceiveOutcome::NoBody, {}, "没有收到文件内容"});
    {
        PipelineRow row{"DiskThatFillsUp",
                        Answer("application/pdf"),
                        Pieces(PdfBody(300000), 65536),
                        ReceiveOutcome::WriteFailed,
                        {}};
        // The first piece of 65536 bytes fits and the second would bring the file to 131072, so
        // writing fails in mid-body. The part already written has to go as well.
        row.diskLimit = 100000;
        rows.push_back(row);
    }
    {
        PipelineRow row{"OldFileStaysUntilTheNewOneReplacesIt", Answer("application/pdf"), Pieces(pdf),
                        ReceiveOutcome::Complete, thePdf};
        row.oldFile = true;
        rows.push_back(row);
    }
    {
        PipelineRow row{"OldFileStaysWhenTheTransferFails",
                        Answer("application/pdf"),
                        {HtmlPage()},
                        ReceiveOutcome::NotComplete,
                        {{kTarget, kOld}}};
        row.oldFile = true;
        row.reason = "服务器以 PDF 类型发送，但内容不是 PDF 文件，文件未保存";
        row.pageType = "htm";
        rows.push_back(row);
    }
    {
        PipelineRow row{"OldFileMovedAsideIsGoneWithTheNewOne", Answer("application/pdf"), Pieces(pdf),
                        ReceiveOutcome::Complete, thePdf};
        row.oldFile = true;
        row.moveAside = true;
        // Reserve puts an empty file under the name that the old file has given up. After success
        // the old file must be gone under its other name too, which the counts of visible and
        // hidden entries show.
        row.reservation = ReceivePipeline::Reservation::EmptyFile;
        rows.push_back(row);
    }
    {
        PipelineRow row{"OldFileMovedAsideComesBackWhenTheTransferFails",
                        Answer("application/pdf"),
                        Pieces(pdf.left(1000)),
                        ReceiveOutcome::CutShort,
                        {{kTarget, kOld}}};
        row.declared = pdf.size();
        row.oldFile = true;
        row.moveAside = true;
        row.reservation = ReceivePipeline::Reservation::EmptyFile;
        rows.push_back(row);
    }
    return rows;
}

class ReceivePipelineOutcome : public ::testing::TestWithParam<PipelineRow> {};

TEST_P(ReceivePipelineOutcome, OutcomeReasonAndSaveFolder) {
    const PipelineRow& row = GetParam();
    const QString folder = testhome::MakeFolder(QStringLiteral("papers"));
    // The order of the set-up matters: the old file exists before the folder is opened, and it is
    // moved aside before Reserve claims the same name.
    if (row.oldFile) {
        ASSERT_TRUE(transfertest::WriteFile(folder + QLatin1Char('/') + kTarget, kOld));
    }
    ReceivePipeline pipeline(row.maxFileSizeMB);
    ASSERT_TRUE(pipeline.OpenFolder(folder));
    pipeline.SetTarget(kTarget);
    if (row.moveAside) {
        ASSERT_TRUE(pipeline.MoveOldFileAside());
    }
    ASSERT_TRUE(pipeline.Reserve(row.reservation));
    ASSERT_TRUE(pipeline.BeginBody(kAddress));

    // The steps in the order a transfer takes them; the first that ends the
    // transfer is the outcome.
    ReceiveOutcome outcome = ReceiveOutcome::Receiving;
    // Once a step has ended the transfer, the later ones are not called. For a length declared
    // above the limit, Judge and CheckCoding return Receiving, CheckSize returns TooLarge, and
    // StartBody and Finish are skipped.
    const auto step = [&](const std::function<ReceiveOutcome()>& next) {
        if (outcome == ReceiveOutcome::Receiving) outcome = next();
    };
    {
        // The limit is set after Reserve and BeginBody, so it acts on the body's bytes and not on
        // the set-up. The scope object goes at the end of the block, before the folder is listed.
        std::unique_ptr<FileSizeLimitScope> disk;
        if (row.diskLimit > 0) disk = std::make_unique<FileSizeLimitScope>(row.diskLimit);
        pipeline.TakeHeaders(row.headers);
        pipeline.ExpectLength(row.declared);
        step([&] { return pipeline.Judge(); });
        step([&] { return pipeline.CheckCoding(); });
        step([&] { return pipeline.CheckSize(double(row.declared)); });
        step([&] { return pipeline.StartBody(false, row.validator); });
        for (const QByteArray& piece : row.pieces) step([&] { return pipeline.Feed(piece); });
        step([&] { return pipeline.Finish(row.connectionFailed); });
    }
    EXPECT_EQ(int(outcome), int(row.outcome));
    EXPECT_EQ(int(pipeline.Outcome()), int(row.outcome));
    EXPECT_EQ(pipeline.Reason(), QString::fromUtf8(row.reason));
    EXPECT_EQ(pipeline.PageTypeAfter(QStringLiteral("html")), QString::fromUtf8(row.pageType));
    if (row.received >= 0) {
        EXPECT_EQ(pipeline.ReceivedBytes(), row.received);
    }

    // Once ended, nothing more is taken.
    const QMap<QString, QByteArray> settled = Listing(folder);
    EXPECT_EQ(int(pipeline.Feed("more bytes")), int(row.outcome));
    EXPECT_EQ(int(pipeline.Finish()), int(row.outcome));
    pipeline.Abandon();
    EXPECT_EQ(Listing(folder), settled);

    QMap<QString, QByteArray> visible;
    int hidden = 0;
    for (auto it = settled.begin(); it != settled.end(); ++it) {
        if (it.key().startsWith(QLatin1Char('.')))
            ++hidden;
        else
            visible.insert(it.key(), it.value());
    }
    EXPECT_EQ(visible, row.files) << Describe(settled).toStdString();
    // Peek reports size 0 when nothing is kept, so this line also proves that the other rows leave
    // no body for a later attempt.
    EXPECT_EQ(PartialBody::Peek(folder, kAddress).size, row.keptBytes);
    // A kept body is its bytes and their record; nothing else hides.
    EXPECT_EQ(hidden, row.keptBytes > 0 ? 2 : 0) << Describe(settled).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, ReceivePipelineOutcome, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Continuing what an earlier attempt kept: the rest is appended, and the
// counts start from the kept bytes.
TEST(ReceivePipeline, AContinuedBodyStartsWithTheKeptBytes) {
    const QString folder = testhome::MakeFolder(QStringLiteral("papers"));
    const QByteArray pdf = PdfBody(5000);
    {
        // The block destroys the first pipeline without Finish or Abandon. Its destructor alone
        // has to keep the 2000 bytes and remove the placeholder.
        ReceivePipeline first(10);
        ASSERT_TRUE(first.OpenFolder(folder));
        first.SetTarget(kTarget);
        ASSERT_TRUE(first.Reserve(ReceivePipeline::Reservation::Placeholder));
        ASSERT_TRUE(first.BeginBody(kAddress));
        first.TakeHeaders(Answer("application/pdf"));
        first.ExpectLength(pdf.size());
        ASSERT_EQ(int(first.StartBody(false, kTag)), int(ReceiveOutcome::Receiving));
        ASSERT_EQ(int(first.Feed(pdf.left(2000))), int(ReceiveOutcome::Receiving));
        // Given up: dropped with its owner.
    }
    ASSERT_EQ(PartialBody::Peek(folder, kAddress).size, 2000);
    EXPECT_FALSE(Listing(folder).contains(kTarget)) << "no placeholder is left";

    ReceivePipeline again(10);
    ASSERT_TRUE(again.OpenFolder(folder));
    again.SetTarget(kTarget);
    ASSERT_TRUE(again.Reserve(ReceivePipeline::Reservation::Placeholder));
    ASSERT_TRUE(again.BeginBody(kAddress));
    EXPECT_TRUE(again.CanResume());
    EXPECT_EQ(again.BodyValidator(), kTag);
    again.TakeHeaders(Answer("application/pdf"));
    again.ExpectLength(pdf.size());
    // The first argument says that the answer continues the kept part. The counts start at 2000,
    // the remaining 3000 bytes are appended, and the result must equal the whole PDF.
    ASSERT_EQ(int(again.StartBody(true, kTag)), int(ReceiveOutcome::Receiving));
    EXPECT_EQ(again.ReceivedBytes(), 2000);
    EXPECT_EQ(again.CodedBytes(), 2000);
    ASSERT_EQ(int(again.Feed(pdf.mid(2000))), int(ReceiveOutcome::Receiving));
    ASSERT_EQ(int(again.Finish()), int(ReceiveOutcome::Complete));
    EXPECT_EQ(Listing(folder), (QMap<QString, QByteArray>{{kTarget, pdf}}));
}

// An error answer's body is only looked at: a check page is a refusal, an
// ordinary error page is no file either, and neither is written.
TEST(ReceivePipeline, AnErrorAnswerIsOnlyWatched) {
    const QString folder = testhome::MakeFolder(QStringLiteral("papers"));
    ReceivePipeline pipeline(10);
    ASSERT_TRUE(pipeline.OpenFolder(folder));
    pipeline.SetTarget(kTarget);
    ASSERT_TRUE(pipeline.Reserve(ReceivePipeline::Reservation::Placeholder));
    AnswerHeaders check;
    check.httpStatus = 503;
    pipeline.TakeHeaders(check);
    EXPECT_TRUE(pipeline.Answered());
    // The padding alone is as long as the judged head, so the page is sure to fill the watch,
    // while the title stands near the start where it is still seen.
    const QByteArray page = "<html><head><title>Just a moment...</title></head><body><script>x()</script>" +
                            QByteArray(ReceivePipeline::kJudgedHeadBytes, ' ') + "</body></html>";
    pipeline.WatchOnly(page);
    EXPECT_TRUE(pipeline.WatchFull());
    EXPECT_EQ(int(pipeline.Judge()), int(ReceiveOutcome::Refused));
    EXPECT_EQ(pipeline.Verdict().refusal, SiteRefusal::Challenge);
    EXPECT_EQ(pipeline.Reason(), QStringLiteral("需人机验证"));
    EXPECT_EQ(pipeline.PageTypeAfter(QStringLiteral("html")), QString())
        << "a check page says nothing of the page";
    // BeginBody was not called and neither was Abandon: the refusal itself has to take the
    // reserved placeholder away.
    EXPECT_TRUE(Listing(folder).isEmpty()) << Describe(Listing(folder)).toStdString();
}

// What a killed run left under an item's name: only a transfer's own
// reservation goes.
TEST(ReceivePipeline, OnlyATransfersReservationIsRemovedAfterAKill) {
    const QString folder = testhome::MakeFolder(QStringLiteral("papers")) + QLatin1Char('/');
    // The content decides, not the name: the two placeholder bytes or an empty file are removed,
    // anything else stays. The explicit length 2 is needed because the second byte is zero and
    // would end a plain string.
    const struct {
        const char* name;
        QByteArray content;
        bool removed;
    } cases[] = {
        {"placeholder.pdf", QByteArray("\x01\x00", 2), true},
        {"reservation.pdf", QByteArray(), true},
        {"real.pdf", "%PDF-1.4 a real file\n%%EOF", false},
    };
    for (const auto& c : cases) {
        const QString path = folder + QString::fromLatin1(c.name);
        ASSERT_TRUE(transfertest::WriteFile(path, c.content));
        EXPECT_EQ(RemoveTransferPlaceholder(path), c.removed) << c.name;
        EXPECT_EQ(QFile::exists(path), !c.removed) << c.name;
    }
}

}  // namespace
