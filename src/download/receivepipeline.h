#pragma once
// ReceivePipeline: the one road by which a download's body becomes its file,
// whichever transfer brings it (method 1, method 2, the browser engine's own
// download). The transfer keeps what is its own: its connection, its columns
// and texts, its resume requests and its fall-backs. It hands the pipeline
// what each answer said and the body's bytes as they come, and the pipeline
//   - decodes a content coding the server used although we asked for none
//     (gzip, deflate: BodyDecoder), so that the size limit and the file see
//     the file's own bytes;
//   - keeps the status, the Retry-After and cf-mitigated headers and the
//     first bytes of the body, to judge whether the site refused us (a bot
//     check, a rate limit, a denial) by the rule the page fetcher follows too;
//   - holds the size limit, on a declared length and on the decoded bytes;
//   - appends the bytes to the body beside the target (PartialBody), which is
//     kept for a resume when the transfer ends without a file and the body
//     can be continued;
//   - at the end applies the complete-file rule (completefile.h) and puts the
//     body in place under the target's name.
//
// Every step that ends the transfer reports its outcome; the pipeline then
// settles the files at once (the body kept or discarded, the target's name
// given up, an old file moved aside put back) and takes nothing more. A
// transfer that ends for a reason of its own (no answer, a stall, a stop, an
// error page) calls Abandon(), as the destructor does.
//
// Files are never written through a link: the save folder is opened once
// (OpenFolder) and the reservation of the name, the body and the finished
// file are created, renamed and removed relative to that opening, so that a
// folder renamed or swapped for a link meanwhile never receives the file
// elsewhere; a folder that is no longer where its path leads gets no file.
//
// A plain object on the calling thread: no signals, no timers. Feed is the
// hot path: the bytes go from the caller's buffer through the decoder into
// the body's file without a copy of their own.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "download/completefile.h"
#include "download/partialbody.h"
#include "platform/bodydecoder.h"
#include "platform/safefile.h"
#include "platform/siterefusal.h"

class QNetworkReply;

// What the pipeline needs of an answer's headers.
struct AnswerHeaders {
    int httpStatus = 0;  // 0: no answer (yet)
    QByteArray contentType;
    QByteArray contentEncoding;
    QByteArray retryAfter;
    QByteArray cfMitigated;
};

// The headers of a reply as they stand (status 0 before they are in).
AnswerHeaders AnswerHeadersOf(const QNetworkReply& reply);

// Everything the reply holds now. Asked for exactly that, the reply hands a
// single buffered piece over as it is, without a copy (readAll() copies every
// piece, into a block twice its size).
QByteArray TakeBuffered(QNetworkReply& reply);

enum class ReceiveOutcome {
    Receiving,         // not ended yet
    Complete,          // the body is the target's file now
    TooLarge,          // above the size limit, declared or as it grew; nothing kept
    Refused,           // the site refused us (Verdict()); nothing kept
    CodingUnreadable,  // a content coding that cannot be decoded
    CodingBroken,      // the body is not valid in its coding, or ends before its coding does
    NotComplete,       // the complete-file rule refused the body (FileVerdict())
    CutShort,          // the connection ended before the body did; kept when it can be resumed
    NoBody,            // the answer brought no byte of the file
    WriteFailed,       // the folder or the disk did not take the file; kept when it can be resumed
    Abandoned,         // the transfer gave up for a reason of its own; kept when it can be resumed
};

// Removes what a transfer holds its target's name with, when that is what
// stands at path: the placeholder's two bytes or the empty reservation (a
// plain file of that size); anything else is left alone. For items a killed
// run left downloading. True when one was removed.
bool RemoveTransferPlaceholder(const QString& path);

class ReceivePipeline {
public:
    // How a transfer holds its target's name while the body arrives, so that
    // the naming of transfers started meanwhile sees it taken.
    enum class Reservation {
        // An empty file made new under the name; nothing may stand there.
        EmptyFile,
        // The two bytes 01 00 made new under the name. A file already there
        // holds the name as well, and stays until the body replaces it.
        Placeholder,
    };

    // How many bytes of an answer's body are kept to judge it: enough for a
    // check page's title and script.
    static constexpr qsizetype kJudgedHeadBytes = 16 * 1024;

    // Bodies above maxFileSizeMB megabytes (bytes / 1024 / 1024, compared by
    // greater-than) are too large.
    explicit ReceivePipeline(double maxFileSizeMB);
    // An unfinished transfer is settled as by Abandon().
    ~ReceivePipeline();
    ReceivePipeline(const ReceivePipeline&) = delete;
    ReceivePipeline& operator=(const ReceivePipeline&) = delete;

    // --- where the file goes --------------------------------------------------
    // Opens the save folder at path; every file of the transfer lives in this
    // opening from now on. False when it cannot be opened.
    bool OpenFolder(const QString& path);
    const safefile::OpenedFolder& Folder() const { return m_folder; }
    // The target's name in the folder.
    void SetTarget(const QString& name);
    // Moves a file at the target out of the way for as long as the new one is
    // not in place; it comes back when the transfer ends without a file.
    // False when it could not be moved.
    bool MoveOldFileAside();
    // Takes the target's name. False when it cannot be held.
    bool Reserve(Reservation kind);
    // Begins the body beside the target: what an earlier attempt at address
    // kept there is taken up again ("" for a body nobody resumes).
    bool BeginBody(const QString& address = QString());
    // The bytes in the body (kept ones included), and what they came with.
    qint64 BodySize() const { return m_body.Size(); }
    QByteArray BodyValidator() const { return m_body.Validator(); }
    bool CanResume() const { return m_body.CanResume(); }
    // Drops the bytes in the body (a read that starts from the first byte).
    bool RestartBody() { return m_body.Restart(); }

    // --- one answer -----------------------------------------------------------
    // The headers of an answer (not those of a redirection's hop): what the
    // site said is kept for Judge(), and its body is decoded by its
    // Content-Encoding. Empty headers: a new request, not answered yet.
    void TakeHeaders(const AnswerHeaders& headers);
    // An HTTP answer came (its headers at least).
    bool Answered() const { return m_answer.httpStatus != 0; }
    // The body comes as the file's own bytes (no content coding).
    bool IsIdentity() const { return m_decoder.IsIdentity(); }
    // The length the answer declared for its body as sent, kept bytes
    // included (<= 0: none). A body is cut short below it and cut at it.
    void ExpectLength(qint64 total);
    qint64 ExpectedLength() const { return m_expected; }

    // The checks of an answer before its body. Each returns Receiving, or the
    // outcome that has ended the transfer.
    // A coding the pipeline cannot decode ends with CodingUnreadable.
    ReceiveOutcome CheckCoding();
    // A declared or counted size above the limit ends with TooLarge.
    ReceiveOutcome CheckSize(double bytes);
    // The site refused us, by what has been kept of the answer: Refused.
    ReceiveOutcome Judge();

    // Bytes of an error answer's body: only its beginning is kept, to judge
    // it; nothing is written.
    void WatchOnly(QByteArrayView bytes);
    bool WatchFull() const { return m_head.size() >= kJudgedHeadBytes; }

    // The answer's body begins: it continues the kept bytes, or replaces them
    // from the first byte. validator: what a later resume sends as If-Range
    // ("" when the body cannot be resumed). WriteFailed when the body cannot
    // be started over.
    ReceiveOutcome StartBody(bool continuesKept, const QByteArray& validator);
    // Bytes of the body as they came off the connection: decoded, held to the
    // size limit and appended. Receiving, or TooLarge, CodingBroken, WriteFailed.
    ReceiveOutcome Feed(QByteArrayView coded);
    // Bytes of the body as sent, and as decoded (kept bytes included; a piece
    // that passed the size limit counts without being written).
    qint64 CodedBytes() const { return m_coded; }
    qint64 ReceivedBytes() const { return m_received; }

    // The body has ended (connectionFailed: the connection broke off). Judges
    // the whole answer and the whole body and puts it in place: Complete, or
    // Refused, CutShort, NoBody, CodingBroken, NotComplete, WriteFailed.
    ReceiveOutcome Finish(bool connectionFailed = false);
    // Ends the transfer without a file for a reason of the transfer's own.
    void Abandon();

    // --- the end ----------------------------------------------------------------
    ReceiveOutcome Outcome() const { return m_outcome; }
    bool HasEnded() const { return m_outcome != ReceiveOutcome::Receiving; }
    // The refusal that ended the transfer (None unless Refused).
    SiteVerdict Verdict() const { return m_verdict; }
    CompleteFileVerdict FileVerdict() const { return m_fileVerdict; }
    // What the user reads about the outcome: the refusal's, the coding's, the
    // complete-file rule's or the empty body's words; "" for the others.
    QString Reason() const;
    // The type the item keeps after the outcome, so that the page rules (the
    // cues, the automatic login) still see a web page that came back: a
    // denial keeps the type its error page named (errorPageType), a body the
    // complete-file rule refused as no PDF the type its bytes have ("htm" for
    // a page sent under the PDF's label); "" for any other outcome, and for a
    // bot check or a rate limit, which say nothing about the page the address
    // stands for.
    QString PageTypeAfter(const QString& errorPageType) const;

private:
    ReceiveOutcome End(ReceiveOutcome outcome);
    bool ExceedsSizeLimit(double bytes) const;
    CompleteFileVerdict CheckCompleteFile();
    bool PutInPlace();
    void ReleaseTarget();

    const double m_maxFileSizeMB;
    ReceiveOutcome m_outcome = ReceiveOutcome::Receiving;

    safefile::OpenedFolder m_folder;
    QString m_target;  // the target's name in m_folder
    QString m_aside;   // an old file at the target, moved out of the way
    bool m_reserved = false;
    Reservation m_reservation = Reservation::Placeholder;
    PartialBody m_body;

    SiteAnswer m_answer;  // of the current answer; its body is m_head
    QByteArray m_head;
    QByteArray m_contentType;
    BodyDecoder m_decoder;
    qint64 m_expected = -1;
    qint64 m_coded = 0;
    qint64 m_received = 0;

    SiteVerdict m_verdict;
    CompleteFileVerdict m_fileVerdict = CompleteFileVerdict::Complete;
    QString m_refusedType;
};
