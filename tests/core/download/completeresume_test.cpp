// Downloads a user can trust across interruptions: the complete-file rule and
// the resume rule on plain data, then both methods against a real local
// server, checked on the item and on every entry of the save folder.
#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <functional>
#include <memory>
#include <tuple>

#include "download/completefile.h"
#include "download/downloaditem.h"
#include "download/downloadlistmodel.h"
#include "download/downloadsession.h"
#include "download/listoperations.h"
#include "download/paralleltransfer.h"
#include "download/partialbody.h"
#include "download/redownload.h"
#include "download/resumeanswer.h"
#include "download/singletransfer.h"
#include "download/transfernetwork.h"
#include "httpserver.h"
#include "platform/clock.h"
#include "support/filefailures.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"
#include "support/transfersupport.h"

using namespace transfertest;

namespace {

// --- the complete-file rule --------------------------------------------------------

struct CompleteRow {
    // Becomes the last part of the test's name, so it has to be unique among the rows and made of
    // letters and digits, as GoogleTest demands of parameter names.
    const char* name;
    const char* type;
    // The raw header value as a server would send it. It may be empty, as in the two marker rows,
    // and the check still runs because the item's type is pdf.
    QByteArray contentType;
    QByteArray body;
    CompleteFileVerdict verdict;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a test fails.
// Without it the struct would be dumped as raw bytes.
void PrintTo(const CompleteRow& row, std::ostream* out) {
    *out << row.name;
}

// The rule sees just the two ends of a body, so the rows are cut here in the same way. For a body
// shorter than the limits, left() and right() both return all of it and the two ends overlap. An
// empty body gives two empty ends.
CompleteFileFacts FactsOf(const CompleteRow& row) {
    return {QString::fromLatin1(row.type), row.contentType, row.body.left(kCompleteFileHeadBytes),
            row.body.right(kCompleteFileTailBytes)};
}

// 9 bytes of header line, 5000 of filling and 6 for the line break and marker, 5015 in all. Taking
// the first 3000 bytes therefore keeps a valid start and loses the end marker.
const QByteArray kPdf = "%PDF-1.7\n" + QByteArray(5000, 'a') + "\n%%EOF";

class CompleteFileRule : public ::testing::TestWithParam<CompleteRow> {};

TEST_P(CompleteFileRule, Verdict) {
    EXPECT_EQ(JudgeCompleteFile(FactsOf(GetParam())), GetParam().verdict);
}

// The two marker rows pin the edge of the window. The marker is 5 bytes long: with 1019 blanks
// after it, it starts exactly at the first of the last 1024 bytes and counts. With 1020 blanks its
// first byte falls outside and the PDF is judged cut short. Other rows show that the type and the
// content type are compared without regard to case, and that parameters after the semicolon are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Rows, CompleteFileRule,
    ::testing::Values(CompleteRow{"WholePdf", "pdf", "application/pdf", kPdf, CompleteFileVerdict::Complete},
                      CompleteRow{"TrailingBlankLines", "PDF", "application/pdf", kPdf + "\r\n\n  \n",
                                  CompleteFileVerdict::Complete},
                      // An incremental update leaves an earlier marker; the last one counts.
                      CompleteRow{"MarkerJustInsideTheLastKilobyte", "pdf", "",
                                  kPdf + QByteArray(1024 - 5, ' '), CompleteFileVerdict::Complete},
                      CompleteRow{"MarkerJustOutsideTheLastKilobyte", "pdf", "",
                                  kPdf + QByteArray(1024 - 4, ' '), CompleteFileVerdict::PdfCutShort},
                      CompleteRow{"CutShort", "pdf", "application/octet-stream", kPdf.left(3000),
                                  CompleteFileVerdict::PdfCutShort},
                      CompleteRow{"HtmlSentAsPdf", "pdf", "Application/PDF; charset=binary", HtmlPage(),
                                  CompleteFileVerdict::NotAPdf},
                      CompleteRow{"EmptySentAsPdf", "pdf", "application/pdf", "",
                                  CompleteFileVerdict::NotAPdf},
                      // A page where a PDF was expected is named for what it is afterwards.
                      CompleteRow{"HtmlSentAsHtmlUnderPdfType", "pdf", "text/html", HtmlPage(),
                                  CompleteFileVerdict::Complete},
                      CompleteRow{"OtherTypesAreNotLookedAt", "htm", "application/pdf", "no pdf at all",
                                  CompleteFileVerdict::Complete}),
    [](const ::testing::TestParamInfo<CompleteRow>& info) { return std::string(info.param.name); });

// A plain TEST may share the name of the fixture above, because the parameterised tests run under
// the prefixed suite name Rows/CompleteFileRule. The empty text for Complete matters too: a
// finished item is expected to have no reason.
TEST(CompleteFileRule, EveryRefusalHasAReasonInChinese) {
    EXPECT_TRUE(CompleteFileReason(CompleteFileVerdict::Complete).isEmpty());
    EXPECT_TRUE(CompleteFileReason(CompleteFileVerdict::PdfCutShort).contains(QStringLiteral("不完整")));
    EXPECT_TRUE(CompleteFileReason(CompleteFileVerdict::NotAPdf).contains(QStringLiteral("不是 PDF")));
}

// --- the resume rule ------------------------------------------------------------------

struct ResumeRow {
    const char* name;
    // In order: bytes already kept, the validator stored with them, then the answer's status,
    // Content-Range, ETag and Content-Encoding.
    ResumeAnswerFacts facts;
    bool append;
    // The full length of the file, not of the piece. The value -1 stands both for an unknown
    // length and for a refused answer, so it says nothing without append.
    qint64 total;
};

void PrintTo(const ResumeRow& row, std::ostream* out) {
    *out << row.name;
}

class ResumeRule : public ::testing::TestWithParam<ResumeRow> {};

// Both members are compared because a refused answer and an accepted one of unknown length share
// the total -1.
TEST_P(ResumeRule, Verdict) {
    const ResumeVerdict verdict = JudgeResumeAnswer(GetParam().facts);
    EXPECT_EQ(verdict.append, GetParam().append);
    EXPECT_EQ(verdict.total, GetParam().total);
}

// Positions in Content-Range are inclusive, so 400-999/1000 is the last 600 bytes of 1000, and it
// fits 400 kept bytes. With a total of 900 the last position 999 lies past the end and the piece
// is refused. A missing ETag in the answer is accepted, but a different one is not, even with
// status 206. With nothing kept there is nothing to append to, although the range starts at the
// right place.
INSTANTIATE_TEST_SUITE_P(
    Rows, ResumeRule,
    ::testing::Values(
        ResumeRow{"TheRest", {400, "\"v1\"", 206, "bytes 400-999/1000", "\"v1\"", ""}, true, 1000},
        ResumeRow{
            "TheRestOfUnknownLength", {400, "\"v1\"", 206, "bytes 400-999/*", "", "identity"}, true, -1},
        ResumeRow{
            "ByDate", {400, "Tue, 15 Dec 2026 08:00:00 GMT", 206, "Bytes 400-999/1000", "", ""}, true, 1000},
        ResumeRow{"WholeBodyWith200", {400, "\"v1\"", 200, "", "\"v2\"", ""}, false, -1},
        ResumeRow{
            "PieceStartingElsewhere", {400, "\"v1\"", 206, "bytes 0-999/1000", "\"v1\"", ""}, false, -1},
        ResumeRow{"PieceBeyondItsTotal", {400, "\"v1\"", 206, "bytes 400-999/900", "\"v1\"", ""}, false, -1},
        ResumeRow{"UnreadableRange", {400, "\"v1\"", 206, "bytes 400-/1000", "\"v1\"", ""}, false, -1},
        ResumeRow{"MultipartRanges", {400, "\"v1\"", 206, "", "\"v1\"", ""}, false, -1},
        ResumeRow{
            "ChangedTagDespiteIfRange", {400, "\"v1\"", 206, "bytes 400-999/1000", "\"v2\"", ""}, false, -1},
        ResumeRow{"CodedPiece", {400, "\"v1\"", 206, "bytes 400-999/1000", "\"v1\"", "gzip"}, false, -1},
        ResumeRow{"NothingKept", {0, "\"v1\"", 206, "bytes 0-999/1000", "\"v1\"", ""}, false, -1}),
    [](const ::testing::TestParamInfo<ResumeRow>& info) { return std::string(info.param.name); });

// If-Range needs a validator that promises identical bytes. A weak tag, marked W/, does not
// promise that, so the date takes its place, and without a date the result is empty. A strong tag
// wins when both are there.
TEST(ResumeRule, TheValidatorIsAStrongTagElseTheDate) {
    EXPECT_EQ(ResumeValidatorOf("\"abc\"", "Tue, 15 Dec 2026 08:00:00 GMT", ""), QByteArray("\"abc\""));
    EXPECT_EQ(ResumeValidatorOf("W/\"abc\"", "Tue, 15 Dec 2026 08:00:00 GMT", ""),
              QByteArray("Tue, 15 Dec 2026 08:00:00 GMT"));
    EXPECT_EQ(ResumeValidatorOf("W/\"abc\"", "", ""), QByteArray());
    EXPECT_EQ(ResumeValidatorOf("\"abc\"", "", "gzip"), QByteArray()) << "a coded body is not resumed";
    // Positions count from 0: the 1234 bytes already kept are 0 to 1233, so the next one wanted is
    // 1234. The open end asks for all the rest.
    EXPECT_EQ(RangeFrom(1234), QByteArray("bytes=1234-"));
}

// --- both methods against the server -------------------------------------------------

const QString kAddressPath = QStringLiteral("/paper.pdf");

// One item, transferred by either method as the session would start it.
class MethodRig {
public:
    // Each rig saves into a folder of its own, named after the row.
    explicit MethodRig(int method, const char* row = "papers")
        : method(method),
          folder(testhome::MakeFolder(QString::fromLatin1(row)) + QLatin1Char('/')),
          parallelNetwork(new QNetworkAccessManager) {
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failed listen is reported here and the constructor goes on.
        EXPECT_TRUE(server.Listen());
        // The route looks up the member answer at each request instead of copying it. A test can
        // thus set it after construction and swap it between two attempts. It has to be set before
        // the first Start().
        server.Route(kAddressPath, [this](const HttpRequest& request) { return answer(request); });
        // The name and type together give the target Paper.pdf, which the tests look for in the
        // folder.
        id = list.Add(server.Url(kAddressPath), QStringLiteral("Paper"), QStringLiteral("pdf"), folder,
                      QString());
    }

    // Starts a transfer of the item; Wait() or Stop() ends it.
    void Start() {
        // The same item is run twice in the resume tests. Wiping the reason and the progress texts
        // makes sure that what a test reads afterwards was written by the new attempt.
        list.Modify(id, [](DownloadItem& item) {
            item.state = ItemState::Downloading;
            item.reason.clear();
            item.Text(DownloadColumn::Size).clear();
            item.Text(DownloadColumn::Downloaded).clear();
            item.Text(DownloadColumn::Percent).clear();
        });
        // Has to be reset before the transfer starts. Otherwise the flag left by the first attempt
        // would let Wait() return at once on the second.
        ended = false;
        if (method == 1) {
            // Assigning the new transfer destroys the one from an earlier attempt, so at most one
            // remains in the rig.
            transfer =
                std::make_unique<SingleTransfer>(&list, id, network.ManagerFor({}), SingleTransferSettings{},
                                                 SingleTransferLimits{5000, 5000});
        } else {
            // Method 2 is given the address and the full target path, while method 1 gets the list
            // and the id and no path. The clock handed over is a manual one that no test in this
            // rig moves.
            ParallelTransfer::Settings settings;
            settings.watchdog = {5, 300 * 1000};
            transfer = std::make_unique<ParallelTransfer>(&list, id, 1, server.Url(kAddressPath),
                                                          folder + QStringLiteral("Paper.pdf"),
                                                          parallelNetwork.get(), clock, settings);
        }
        // Connected before Start(), so that an end reported during Start() itself is not missed.
        // The result is ignored because the tests judge the outcome by the item and the folder.
        QObject::connect(transfer.get(), &ItemTransfer::finished,
                         [this](const TransferResult&) { ended = true; });
        transfer->Start();
    }
    // True means that the transfer ended, whether in success or failure. False means that the time
    // ran out, which callers treat as fatal.
    bool Wait() {
        return WaitUntil([this] { return ended; }, 15000);
    }
    // Can be called again on the same rig: the second run finds in the folder whatever the first
    // one kept there.
    bool Run() {
        Start();
        return Wait();
    }
    // The user's stop, as the session gives it.
    void Stop() {
        // The state is set to Failed only if the transfer left it at Downloading, so a final state
        // written during the cancel is not overwritten. Destroying the transfer comes last, before
        // the caller looks at what was kept.
        transfer->cancel();
        if (list.Find(id)->state == ItemState::Downloading) list.SetState(id, ItemState::Failed);
        transfer.reset();
    }

    // Looks the item up anew on each call and dereferences the result, so the rig's item has to be
    // still in the list.
    const DownloadItem& Item() const { return *list.Find(id); }
    // Picks out the attempts to resume. Compared with the number of all requests, it shows how
    // often the whole file was asked for.
    QList<HttpRequest> RangeRequests() const {
        QList<HttpRequest> ranged;
        for (const HttpRequest& request : server.Requests())
            if (!request.Header("Range").isEmpty()) ranged << request;
        return ranged;
    }
    // The hidden entries of the save folder.
    int HiddenEntries() const {
        // Entries that start with a dot. A kept transfer has two of them, the bytes and their
        // record.
        int hidden = 0;
        for (const QString& name : Listing(folder).keys())
            hidden += name.startsWith(QLatin1Char('.')) ? 1 : 0;
        return hidden;
    }

    const int method;
    HttpServer server;
    DownloadListModel list;
    // Ends in a slash, so file names are appended to it directly.
    QString folder;
    DownloadItemId id = 0;
    TransferNetwork network;
    std::unique_ptr<QNetworkAccessManager> parallelNetwork;
    ManualClock clock;
    // Declared after the list, the network managers and the clock it was given. Members are
    // destroyed in reverse order, so a transfer still held at the end goes before the things it
    // points to.
    std::unique_ptr<ItemTransfer> transfer;
    bool ended = false;
    HttpHandler answer;
};

// Gives names such as Method1, because the bare number would not tell a reader of the test output
// what it counts.
std::string MethodName(const ::testing::TestParamInfo<int>& info) {
    return "Method" + std::to_string(info.param);
}

// --- the complete-file check in both methods ----

struct CheckRow {
    const char* name;
    QByteArray body;
    QByteArray contentType;
    // What the rule says about the body. The test takes from it both the expected state and the
    // expected wording.
    CompleteFileVerdict verdict;
};

// The parameter is the method number. The bodies are looped over inside the test, so a trace has
// to name the row that failed.
class CompleteFileCheck : public ::testing::TestWithParam<int> {};

TEST_P(CompleteFileCheck, RefusedBodiesFailWithTheirReasonAndLeaveNoFile) {
    // A proper header line but no end marker anywhere in its 4009 bytes.
    const QByteArray unfinished = "%PDF-1.4\n" + QByteArray(4000, 'q');
    const CheckRow rows[] = {
        {"PdfMissingItsEnd", unfinished, "application/pdf", CompleteFileVerdict::PdfCutShort},
        {"HtmlSentAsPdf", HtmlPage(), "application/pdf", CompleteFileVerdict::NotAPdf},
        {"CompletePdfWithTrailingBlankLines", PdfBody(4000) + "\r\n\r\n\n", "application/pdf",
         CompleteFileVerdict::Complete},
    };
    for (const CheckRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new rig for each row gives each one a folder, item and server of its own, so a
        // leftover from one row cannot disturb the listing of the next.
        MethodRig rig(GetParam(), row.name);
        rig.answer = [&](const HttpRequest&) { return HttpResponse::Text(row.body, row.contentType); };
        ASSERT_TRUE(rig.Run());
        const QMap<QString, QByteArray> files = Listing(rig.folder);
        if (row.verdict == CompleteFileVerdict::Complete) {
            EXPECT_EQ(rig.Item().state, ItemState::Done);
            // Compares the whole folder, not just the one file. The trailing blank lines have to
            // be saved as they came, and no hidden entry may remain.
            EXPECT_EQ(files, (QMap<QString, QByteArray>{{QStringLiteral("Paper.pdf"), row.body}}));
            EXPECT_TRUE(rig.Item().reason.isEmpty());
            continue;
        }
        EXPECT_EQ(rig.Item().state, ItemState::Failed);
        // The listing includes hidden entries, so this also shows that a refused body is not kept
        // for a later resume.
        EXPECT_TRUE(files.isEmpty()) << Describe(files).toStdString();
        const QString reason = CompleteFileReason(row.verdict);
        EXPECT_EQ(rig.Item().reason, reason);
        // The row's tool tip, and what the status bar shows for the selected item.
        EXPECT_EQ(
            rig.list.data(rig.list.IndexOf(rig.id, DownloadColumn::Percent), Qt::ToolTipRole).toString(),
            reason);
        // The same text is also served through a role of its own, asked for here without naming a
        // column.
        EXPECT_EQ(rig.list.data(rig.list.IndexOf(rig.id), DownloadListModel::ReasonRole).toString(), reason);
        // A page under the PDF's label is still seen as the page it is.
        EXPECT_EQ(rig.Item().Type(), row.verdict == CompleteFileVerdict::NotAPdf ? QStringLiteral("htm")
                                                                                 : QStringLiteral("pdf"));
        // The columns keep their usual texts.
        EXPECT_NE(rig.Item().Text(DownloadColumn::Percent), reason);
    }
}

INSTANTIATE_TEST_SUITE_P(BothMethods, CompleteFileCheck, ::testing::Values(1, 2), MethodName);

// --- resuming in both methods ----

const QByteArray kTag = "\"v1\"";

// What the server does on the second attempt, after the first was cut at 40%.
struct ResumeCase {
    const char* name;
    // The answer to the second attempt's requests; body is the first answer's body.
    std::function<HttpResponse(const HttpRequest&, const QByteArray& body)> second;
    // The file the second attempt must leave.
    std::function<QByteArray(const QByteArray& body)> expected;
    // Requests the second attempt makes, and how many of them ask for a range.
    int requests;
    // Has to be at least 1, since the test reads the first ranged request after checking this
    // number.
    int rangeRequests;
};

// Seven bytes are swapped for seven others, so the length stays the same and cannot give the
// change away. Position 100 lies within the part kept from the first attempt: a file glued
// together from old and new bytes would lack the change and be caught.
QByteArray Changed(const QByteArray& body) {
    QByteArray changed = body;
    changed.replace(100, 7, "CHANGED");
    return changed;
}

class Resume : public ::testing::TestWithParam<int> {};

// Each case runs two attempts on one rig. The first is cut and must leave its bytes behind, the
// second must produce exactly the expected file with the expected number of requests.
TEST_P(Resume, ACutTransferIsContinuedOrStartedOverCleanly) {
    const QByteArray body = PdfBody(200000);
    const ResumeCase cases[] = {
        {"ContinuedWith206",
         [](const HttpRequest& request, const QByteArray& whole) {
             // The normal course: the server honours the range and one request brings the rest.
             return HttpResponse::RangedFile(request, whole, "application/pdf", kTag);
         },
         [](const QByteArray& whole) { return whole; }, 1, 1},
        {"ServerIgnoresTheRange",
         [](const HttpRequest&, const QByteArray& whole) {
             // A full answer with status 200 to a ranged request. The kept bytes have to be
             // dropped, since appending the whole body to them would repeat the beginning.
             return HttpResponse::Text(whole, "application/pdf").Header("ETag", kTag);
         },
         [](const QByteArray& whole) { return whole; }, 1, 1},
        {"ChangedTagStartsOver",
         [](const HttpRequest& request, const QByteArray& whole) {
             // The file now has another tag. One request must be enough, so the changed file has
             // to arrive whole in answer to the ranged request itself.
             return HttpResponse::RangedFile(request, Changed(whole), "application/pdf", "\"v2\"");
         },
         Changed, 1, 1},
        {"MismatchedContentRangeStartsOver",
         [](const HttpRequest& request, const QByteArray& whole) {
             // The repeated request without a range gets the full file. This is why the case
             // counts two requests, of which one is ranged.
             if (request.Header("Range").isEmpty())
                 return HttpResponse::Text(whole, "application/pdf").Header("ETag", kTag);
             // The piece lacks the first 1000 bytes, and its Content-Range says so truthfully. Its
             // one fault is that it does not begin where the client asked, so the case tests the
             // comparison of the start position.
             HttpResponse piece = HttpResponse::Text(whole.mid(1000), "application/pdf").Header("ETag", kTag);
             piece.status = 206;
             piece.reason = "Partial Content";
             return piece.Header("Content-Range", "bytes 1000-" + QByteArray::number(whole.size() - 1) + '/' +
                                                      QByteArray::number(whole.size()));
         },
         [](const QByteArray& whole) { return whole; }, 2, 1},
    };
    // Multiplied before dividing, to stay in whole numbers: a size of 200000 gives 80000.
    const qint64 cut = body.size() * 4 / 10;
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MethodRig rig(GetParam(), c.name);
        rig.answer = [&](const HttpRequest&) {
            // The tag is what makes the cut body worth keeping. Without a validator nothing would
            // remain for the second attempt.
            HttpResponse first = HttpResponse::Text(body, "application/pdf").Header("ETag", kTag);
            first.cutAfterBodyBytes = cut;
            return first;
        };
        ASSERT_TRUE(rig.Run());
        EXPECT_EQ(rig.Item().state, ItemState::Failed);
        // Kept beside the target, never under its name.
        const QMap<QString, QByteArray> kept = Listing(rig.folder);
        EXPECT_FALSE(kept.contains(QStringLiteral("Paper.pdf"))) << Describe(kept).toStdString();
        EXPECT_EQ(rig.HiddenEntries(), 2) << Describe(kept).toStdString();
        // The kept bytes are looked up by folder and address, not by target name. Their number has
        // to equal the cut exactly, or the next range would leave a gap or an overlap.
        EXPECT_EQ(PartialBody::Peek(rig.folder, rig.server.Url(kAddressPath)).size, cut);

        // From here on the server's record covers the second attempt alone, as the counts below
        // need.
        rig.server.ClearRequests();
        rig.answer = [&](const HttpRequest& request) { return c.second(request, body); };
        ASSERT_TRUE(rig.Run());
        EXPECT_EQ(rig.Item().state, ItemState::Done);
        EXPECT_EQ(rig.Item().Text(DownloadColumn::Percent), ItemText::Complete());
        const QMap<QString, QByteArray> files = Listing(rig.folder);
        EXPECT_EQ(files.keys(), QStringList{QStringLiteral("Paper.pdf")}) << Describe(files).toStdString();
        // Compared inside EXPECT_TRUE so that a failure prints a short message and not the two
        // long bodies.
        EXPECT_TRUE(files.value(QStringLiteral("Paper.pdf")) == c.expected(body)) << "the file differs";
        EXPECT_EQ(rig.server.Requests().size(), c.requests);
        const QList<HttpRequest> ranged = rig.RangeRequests();
        // Fatal on a mismatch, because the next lines read the first element.
        ASSERT_EQ(ranged.size(), c.rangeRequests);
        EXPECT_EQ(ranged[0].Header("Range"), RangeFrom(cut));
        // The stored tag goes along with the range, which lets the server send the whole file
        // instead when it has changed.
        EXPECT_EQ(ranged[0].Header("If-Range"), kTag);
    }
}

TEST_P(Resume, TheDateServesWhenThereIsNoTag) {
    const QByteArray body = PdfBody(100000);
    const QByteArray date = "Tue, 15 Dec 2026 08:00:00 GMT";
    MethodRig rig(GetParam());
    rig.answer = [&](const HttpRequest& request) {
        HttpResponse answer = HttpResponse::RangedFile(request, body, "application/pdf", date);
        // One handler serves both attempts: the request without a range is cut, the ranged one is
        // not. A second attempt that asked for the whole file again would be cut again and fail.
        if (request.Header("Range").isEmpty()) answer.cutAfterBodyBytes = 30000;
        return answer;
    };
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.Item().state, ItemState::Failed);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.Item().state, ItemState::Done);
    EXPECT_EQ(Listing(rig.folder), (QMap<QString, QByteArray>{{QStringLiteral("Paper.pdf"), body}}));
    // The requests were not cleared, so this covers both attempts. The first one must not have
    // asked for a range.
    ASSERT_EQ(rig.RangeRequests().size(), 1);
    EXPECT_EQ(rig.RangeRequests()[0].Header("If-Range"), date);
}

TEST_P(Resume, StopThenStartResumes) {
    const QByteArray body = PdfBody(300000);
    MethodRig rig(GetParam());
    rig.answer = [&](const HttpRequest& request) {
        HttpResponse answer = HttpResponse::RangedFile(request, body, "application/pdf", kTag);
        if (request.Header("Range").isEmpty()) {
            // Slowed down so that there is time to stop in the middle: 300000 bytes in pieces of
            // 4096 are 74 pieces, 5 ms apart. The ranged answer comes at full speed.
            answer.chunkSize = 4096;
            answer.chunkIntervalMs = 5;
        }
        return answer;
    };
    rig.Start();
    // Method 2 shows progress at most ten times a second.
    ASSERT_TRUE(WaitUntil([&] { return rig.Item().Text(DownloadColumn::Downloaded).toLongLong() >= 40000; }));
    rig.Stop();
    EXPECT_EQ(rig.Item().state, ItemState::Failed);
    // Read after Stop(), when the transfer is gone, and before the next run uses the bytes up.
    // More may have arrived than the progress text showed, so the test demands at least 40000 and
    // then uses the exact number for the expected range.
    const qint64 kept = PartialBody::Peek(rig.folder, rig.server.Url(kAddressPath)).size;
    EXPECT_GE(kept, 40000);
    EXPECT_FALSE(Listing(rig.folder).contains(QStringLiteral("Paper.pdf")));

    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.Item().state, ItemState::Done);
    EXPECT_EQ(Listing(rig.folder), (QMap<QString, QByteArray>{{QStringLiteral("Paper.pdf"), body}}));
    ASSERT_EQ(rig.RangeRequests().size(), 1);
    EXPECT_EQ(rig.RangeRequests()[0].Header("Range"), RangeFrom(kept));
}

TEST_P(Resume, ABodyWithoutAValidatorOrTooLargeIsNeverKept) {
    MethodRig rig(GetParam());
    // No ETag is set on this cut answer. Nothing could later prove that the remaining bytes belong
    // to the same file, so the folder has to end up empty, hidden entries included.
    rig.answer = [&](const HttpRequest&) {
        HttpResponse answer = HttpResponse::Text(PdfBody(50000), "application/pdf");
        answer.cutAfterBodyBytes = 20000;
        return answer;
    };
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.Item().state, ItemState::Failed);
    EXPECT_TRUE(Listing(rig.folder).isEmpty()) << Describe(Listing(rig.folder)).toStdString();
}

TEST_P(Resume, ReDownloadingRemovesWhatWasKept) {
    MethodRig rig(GetParam());
    rig.answer = [&](const HttpRequest&) {
        HttpResponse answer = HttpResponse::Text(PdfBody(50000), "application/pdf").Header("ETag", kTag);
        answer.cutAfterBodyBytes = 20000;
        return answer;
    };
    ASSERT_TRUE(rig.Run());
    ASSERT_EQ(rig.HiddenEntries(), 2);
    // The automatic retry keeps it; the menu entry does not.
    EXPECT_EQ(RedownloadFailedItems(rig.list, KeptBodies::Keep), 1);
    EXPECT_EQ(rig.HiddenEntries(), 2);
    // The function works on failed items, so the state is put back before the second call.
    rig.list.SetState(rig.id, ItemState::Failed);
    // Called without the second argument, it removes the kept bytes along with their record.
    EXPECT_EQ(RedownloadFailedItems(rig.list), 1);
    EXPECT_TRUE(Listing(rig.folder).isEmpty()) << Describe(Listing(rig.folder)).toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothMethods, Resume, ::testing::Values(1, 2), MethodName);

// --- a failed item never reads 100% ----

// One way a transfer fails after (some of) the body came.
struct FailureRow {
    const char* name;
    // Sent unchanged to each request of the row, however often the transfer asks.
    HttpResponse answer;
    qint64 diskLimit = 0;  // files may not grow beyond this (0: no limit)
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

// Takes the answer by value and returns the changed copy, so it can wrap an answer inside the
// table below.
HttpResponse CutAt(HttpResponse response, qint64 bytes) {
    response.cutAfterBodyBytes = bytes;
    return response;
}

// The body in three pieces far enough apart that each is shown as it comes
// (method 2 shows progress at most ten times a second),
// the last one as 100%.
HttpResponse Slowly(HttpResponse response) {
    // The added 1 rounds up, so that no fourth piece is left over. The row PdfWithoutItsEnd has
    // 20009 bytes: pieces of 6670, 6670 and 6669. Plain division would give 6669 and leave 2 bytes
    // over.
    response.chunkSize = int(response.body.size() / 3 + 1);
    response.chunkIntervalMs = 250;
    return response;
}

// CodingBroken loses 6 bytes of the 8-byte gzip trailer, so the compressed data is all there but
// its closing check cannot be read. The executable's first bytes are built with an explicit length
// because they contain a zero byte, which would otherwise end the string. DiskFull sends 300000
// bytes against a limit of 100000.
const FailureRow kFailures[] = {
    {"CutShort", CutAt(HttpResponse::Text(PdfBody(50000), "application/pdf"), 20000)},
    {"CodedAndCutShort",
     CutAt(HttpResponse::Text(Gzip(PdfBody(50000)), "application/pdf").Header("Content-Encoding", "gzip"),
           Gzip(PdfBody(50000)).size() / 2)},
    // Every byte came, and then the complete-file rule refused the body.
    {"ExecutableSentAsAPdf",
     Slowly(HttpResponse::Text(QByteArray("MZ\x90\x00", 4) + QByteArray(20000, 'x'), "application/pdf"))},
    {"PageSentAsAPdf", Slowly(HttpResponse::Text(HtmlPage(), "application/pdf"))},
    {"PdfWithoutItsEnd",
     Slowly(HttpResponse::Text("%PDF-1.4\n" + QByteArray(20000, 'q'), "application/pdf"))},
    {"CodingBroken", HttpResponse::Text(Gzip(PdfBody(20000)).chopped(6), "application/pdf")
                         .Header("Content-Encoding", "gzip")},
    {"NoGzipUnderGzip",
     HttpResponse::Text(PdfBody(20000), "application/pdf").Header("Content-Encoding", "gzip")},
    // Every byte came, and then the site's answer was judged a refusal.
    {"AccessDeniedPageAsASuccess",
     Slowly(HttpResponse::Text("<html><head><title>Access Denied</title></head><body>" +
                               QByteArray(5000, ' ') + "</body></html>"))},
    {"BotCheckMarkedOnASuccess",
     HttpResponse::Text(PdfBody(20000), "application/pdf").Header("cf-mitigated", "challenge")},
    {"DiskFull", HttpResponse::Text(PdfBody(300000), "application/pdf"), 100000},
};

class FailedItemPercent : public ::testing::TestWithParam<std::tuple<int, FailureRow>> {};

TEST_P(FailedItemPercent, NeverReads100) {
    const auto& [method, row] = GetParam();
    MethodRig rig(method, row.name);
    // A copy under a name of its own, because C++17 does not let a lambda capture a structured
    // binding.
    const HttpResponse answer = row.answer;
    rig.answer = [answer](const HttpRequest&) { return answer; };
    {
        // The limit lasts just for the transfer: the block ends it before the checks begin. Rows
        // with 0 create no scope at all.
        std::unique_ptr<FileSizeLimitScope> disk;
        if (row.diskLimit > 0) disk = std::make_unique<FileSizeLimitScope>(row.diskLimit);
        ASSERT_TRUE(rig.Run());
    }
    const DownloadItem& item = rig.Item();
    EXPECT_EQ(item.state, ItemState::Failed);
    // Tests the end of the text, so a 100% with something in front of it is caught as well.
    EXPECT_FALSE(item.Text(DownloadColumn::Percent).endsWith(QStringLiteral("100%")))
        << item.Text(DownloadColumn::Percent).toStdString();
    EXPECT_FALSE(Listing(rig.folder).contains(QStringLiteral("Paper.pdf")))
        << Describe(Listing(rig.folder)).toStdString();
}

// Two methods times ten rows make twenty tests, with names such as Method2_DiskFull.
INSTANTIATE_TEST_SUITE_P(BothMethods, FailedItemPercent,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::ValuesIn(kFailures)),
                         [](const auto& info) {
                             return "Method" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// --- what is kept, on its own --------------------------------------------------------

// Leaves bytes of address in folder as a cut transfer would.
void KeepBytes(const QString& folder, const QString& address, const QByteArray& bytes) {
    // The object goes out of scope with neither Commit() nor Discard(), and that is what leaves
    // the bytes and their record behind. The validator is set before the bytes are added. A failed
    // ASSERT ends just this helper, not the calling test.
    PartialBody body;
    ASSERT_TRUE(body.Begin(folder + QStringLiteral("x.pdf"), address));
    body.SetValidator(kTag);
    ASSERT_TRUE(body.Append(bytes));
}

TEST(KeptBody, TakenUpByTheSameAddressOnlyAndNeverThroughALink) {
    const QString folder = testhome::MakeFolder(QStringLiteral("kept")) + QLatin1Char('/');
    const QString address = QStringLiteral("http://site.test/a.pdf");
    KeepBytes(folder, address, "%PDF-1.4 first part");
    EXPECT_EQ(Listing(folder).size(), 2) << "the bytes and their record";
    EXPECT_EQ(PartialBody::Peek(folder, address).size, 19);
    EXPECT_EQ(PartialBody::Peek(folder, address).validator, kTag);
    EXPECT_EQ(PartialBody::Peek(folder, QStringLiteral("http://site.test/b.pdf")).size, 0);

    PartialBody again;
    // The blank in front of the address must make no difference: it still finds the bytes kept
    // under the plain address.
    ASSERT_TRUE(again.Begin(folder + QStringLiteral("x.pdf"), QStringLiteral(" ") + address));
    EXPECT_TRUE(again.CanResume());
    // Goes on after the 19 bytes already there. The committed file has to hold both parts, and the
    // listing shows that body and record are gone.
    ASSERT_TRUE(again.Append(" and the rest\n%%EOF"));
    ASSERT_TRUE(again.Commit());
    EXPECT_EQ(
        Listing(folder),
        (QMap<QString, QByteArray>{{QStringLiteral("x.pdf"), "%PDF-1.4 first part and the rest\n%%EOF"}}));

    // A link planted at the body's name is removed, never written through.
    KeepBytes(folder, address, "%PDF-1.4 part");
    const QString outside = testhome::MakeFolder(QStringLiteral("outside")) + QStringLiteral("/secret");
    ASSERT_TRUE(WriteFile(outside, "SECRET"));
    // The test does not assume the hidden name but finds it by its ending. The body has to be
    // removed before the link is made, since QFile::link() does not replace an existing file.
    QString bodyName;
    for (const QString& name : Listing(folder).keys())
        if (name.endsWith(QLatin1String(".part"))) bodyName = name;
    ASSERT_FALSE(bodyName.isEmpty());
    ASSERT_TRUE(QFile::remove(folder + bodyName));
    ASSERT_TRUE(QFile::link(outside, folder + bodyName));
    // The link leads to a file of 6 bytes, so a size of 0 shows that it was not followed.
    EXPECT_EQ(PartialBody::Peek(folder, address).size, 0);
    PartialBody planted;
    ASSERT_TRUE(planted.Begin(folder + QStringLiteral("y.pdf"), address));
    EXPECT_FALSE(planted.CanResume());
    ASSERT_TRUE(planted.Append("new"));
    planted.Discard();
    // Both the writing and the discarding have taken place by now, and neither may have reached
    // the file behind the link.
    EXPECT_EQ(ReadAll(outside), QByteArray("SECRET"));
}

TEST(KeptBody, ALargeBodyCanBeResumedWhileItStillArrives) {
    // A program that dies mid-transfer leaves the record of a large body.
    const QString folder = testhome::MakeFolder(QStringLiteral("crash")) + QLatin1Char('/');
    const QString address = QStringLiteral("http://site.test/big.pdf");
    PartialBody body;
    ASSERT_TRUE(body.Begin(folder + QStringLiteral("big.pdf"), address));
    body.SetValidator(kTag);
    // 100 KiB leave no record yet, but 300 KiB in total do. The object is still open at both
    // checks, so the record has to be written during the transfer and not at its end.
    ASSERT_TRUE(body.Append(QByteArray(100 * 1024, 'a')));
    EXPECT_EQ(PartialBody::Peek(folder, address).size, 0) << "a small body is not worth a record yet";
    ASSERT_TRUE(body.Append(QByteArray(200 * 1024, 'b')));
    EXPECT_EQ(PartialBody::Peek(folder, address).validator, kTag);
    body.Discard();
    EXPECT_TRUE(Listing(folder).isEmpty());
}

TEST(KeptBody, ClearingAndRemovingItemsTakeItAway) {
    const QString folder = testhome::MakeFolder(QStringLiteral("list")) + QLatin1Char('/');
    DownloadSession session;
    // One item with two candidate addresses, separated by a bar. The bytes are kept under the
    // second one below, so a removal that looked at the first alone would leave them behind.
    const DownloadItemId first =
        session.List().Add(QStringLiteral("http://site.test/1.pdf|http://mirror.test/1.pdf"),
                           QStringLiteral("one"), QStringLiteral("pdf"), folder, QString());
    session.List().Add(QStringLiteral("http://site.test/2.pdf"), QStringLiteral("two"), QStringLiteral("pdf"),
                       folder, QString());
    KeepBytes(folder, QStringLiteral("http://mirror.test/1.pdf"), "%PDF-1.4 one");
    KeepBytes(folder, QStringLiteral("http://site.test/2.pdf"), "%PDF-1.4 two");
    // Two kept bodies with two entries each.
    ASSERT_EQ(Listing(folder).size(), 4);

    EXPECT_EQ(RemoveItems(session, RemoveRule::Selected, {first}), 1);
    EXPECT_EQ(Listing(folder).size(), 2) << "every candidate address of a removed item";
    // Answering no must leave both the list and the kept bytes alone. The same call with yes then
    // takes away what is left.
    Prompts().yesNoAnswers = {false};
    EXPECT_FALSE(ClearWholeList(session));
    EXPECT_EQ(Listing(folder).size(), 2);
    Prompts().yesNoAnswers = {true};
    EXPECT_TRUE(ClearWholeList(session));
    EXPECT_TRUE(Listing(folder).isEmpty()) << Describe(Listing(folder)).toStdString();
}

}  // namespace
