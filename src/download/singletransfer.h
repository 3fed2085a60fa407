#pragma once
// Method 1: one download item over one HTTP connection. The transfer sends the
// item's referring page as Referer, looks at the response headers before it
// commits to a file, refuses files above the size limit, takes the file type
// from the headers, names the target by the same-name policy and streams the
// body into the file as it arrives. A body of undeclared length whose status
// line is not "200 OK" is fetched again whole, following redirections.
//
// Everything the transfer finds out is written into its item in the download
// list; finished(done) is emitted once, never from inside Start(). The owner
// deletes the transfer afterwards (deleting a running transfer abandons it,
// leaving nothing under the target's name).
//
// The body streams into a hidden file beside the target (PartialBody) and
// takes the target's place only once it is complete and the complete-file
// rule accepts it; a PDF it refuses fails with the rule's reason in the item.
// A transfer that ends without a complete file (a stall, a stop, a reset, an
// unload) keeps what arrived there when the answer carried a validator, and
// the next transfer of the same address asks for the rest with Range and
// If-Range: a 206 with the matching Content-Range is appended, any other
// answer starts over from the first byte (a 206 that does not fit is asked
// for again whole).
//
// An item is Done only with a body that is there: an empty body (a length of
// 0, or no length and no bytes) and a body cut short or broken (a bad chunk)
// fail, and no file is kept. A body that the server sent in a content coding
// although we asked for none (gzip, deflate) is decoded as it streams; the
// size limit applies to the decoded bytes, and a coding that cannot be
// decoded fails the item with its reason in the connection state.
//
// Files are never written through a link: the save folder is opened once when
// the target is chosen and every file of the transfer is created, renamed and
// removed relative to that opening, so a folder renamed or swapped for a link
// meanwhile never receives the file elsewhere (the transfer then fails and
// takes its file back). The target is created exclusively, and an old file
// that is to be replaced is moved aside first and put back when the transfer
// fails, so a failed download never costs the user a file.
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "download/downloadlistmodel.h"
#include "download/filenaming.h"
#include "download/itemtransfer.h"
#include "download/partialbody.h"
#include "download/siteanswerwatch.h"
#include "platform/bodydecoder.h"
#include "platform/safefile.h"

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

struct SingleTransferSettings {
    SameNameAction policy = SameNameAction::Rename;
    // AppSettings().MaxFileSizeMB: bodies above this many megabytes are skipped.
    double maxFileSizeMB = 10;
};

// The time limits; the defaults are the ones users get.
struct SingleTransferLimits {
    // From sending the request to the response headers.
    qint64 headerWaitMs = 30000;
    // Without a growing file (or, before the first byte of a fetch, without
    // any answer) the transfer gives up.
    qint64 stallMs = 120000;
};

// The connection state text of status panel 3 for a state of the connection
// (0 to 12); 11 and unknown states carry the response code and text.
QString ConnectionStateText(int state, int responseCode = 0, const QString& responseText = QString());

// The Referer sent for an item: its tag, or else the address up to the first
// "/" after "://" (the whole address when there is none).
QString RefererFor(const QString& tag, const QString& address);

// The status-line test of the transfer: the first header line holds both "200"
// and "OK", letter case ignored.
bool IsStatus200Ok(const QString& statusLine);

class SingleTransfer : public ItemTransfer {
    Q_OBJECT
public:
    // manager nullptr: there is no usable connection (for instance a proxy is
    // switched on without a usable address); the transfer then fails as if no
    // response had come.
    SingleTransfer(DownloadListModel* list, DownloadItemId item, QNetworkAccessManager* manager,
                   const SingleTransferSettings& settings, const SingleTransferLimits& limits = {},
                   QObject* parent = nullptr);
    ~SingleTransfer() override;

    DownloadItemId Item() const override { return m_item; }

    // Sends the request. The item is expected to be Downloading with columns
    // 2 to 4 empty (the scheduler leaves it so).
    void Start() override;
    // The user's stop: the partial body stays beside the target for a resume
    // (or goes when it cannot be resumed), the item reads "下载取消" and is
    // Failed. finished(false) is emitted before cancel() returns.
    void cancel() override;

    // The response headers are awaited, or the whole-body fetch runs.
    bool IsExecuting() const override;
    bool IsFinished() const { return m_phase == Phase::Finished; }

private:
    // ErrorBody: an error answer's first bytes are read to tell whether the
    // site refused us (nothing of it is written).
    enum class Phase { Idle, AwaitingHeaders, Streaming, WholeFetch, ErrorBody, Finished };

    void OnHeaders();
    void OnReadyRead();
    void OnReplyFinished();
    void OnWatchdog();
    void OnRedirectRefused(const QUrl& target);
    void OnWholeFetchHeaders();

    // Naming, steps 3 to 5: false when the transfer has already ended.
    bool ChooseTarget(const QString& typeFromHeaders);
    // Whether the answer to a request for the rest of kept bytes continues
    // them; false when the whole body has been asked for instead.
    bool JudgeResumption(int status, bool redirection);
    void AskForTheWholeBody();
    void BeginStreaming();
    void BeginWholeFetch();
    bool OpenTarget();
    // Takes bytes of the body as they came off the connection: decodes them,
    // appends them to the file, shows the progress and applies the size
    // limit. False when the transfer has ended.
    bool TakeBody(const QByteArray& coded);
    // Appends decoded bytes to the file; false when the disk refused them.
    bool Append(QByteArrayView bytes);
    // Puts the complete body in place; on false the transfer has ended
    // (with the complete-file rule's reason when that refused it).
    bool CommitBody();
    // Whether the size of the file is only known at its end.
    bool SizeUnknown() const;
    void CompleteStreaming();
    void CompleteWholeFetch();
    void FinishSucceeded();
    bool TargetHoldsTheBody() const;

    // The endings. Each writes the item, settles the file and emits finished.
    void FailNoResponse();
    void FailWith(const QString& sizeText);
    // FailWith "下载失败", the reason shown as the connection's error state
    // and kept in the item.
    void FailBecause(const QString& reason);
    // The reason as the connection's error state and with the item.
    void TellReason(const QString& reason);
    void SkipTooLarge();
    void FailWholeFetch();
    // An error answer (status 400 and above): its first bytes are read
    // before the item fails, to tell a refusal from an ordinary error.
    void BeginErrorBody(const QString& webPageType, bool inWholeFetch);
    void EndErrorBody();
    // The site refused us (judged on the answer so far): fail with its reason.
    // True when it did.
    bool FailIfRefused();
    void Finish(bool done);

    void SendConnectionState(const QString& text);
    void ReportReplyError();
    void DropReply();
    // The partial body is kept for a resume (or deleted when it cannot be
    // resumed), the name given up and a file moved aside put back.
    void DiscardTarget();
    void ModifyItem(const std::function<void(DownloadItem&)>& change);
    QNetworkReply* Get(const QUrl& url, bool followRedirects);

    QPointer<DownloadListModel> m_list;
    DownloadItemId m_item;
    QPointer<QNetworkAccessManager> m_manager;
    SingleTransferSettings m_settings;
    SingleTransferLimits m_limits;

    Phase m_phase = Phase::Idle;
    QString m_address;
    QPointer<QNetworkReply> m_reply;
    bool m_dropping = false;  // our own abort is under way: its signals mean nothing
    QTimer m_watchdog;
    QElapsedTimer m_sinceProgress;
    QString m_lastStateText;

    double m_declaredSize = 0;
    qint64 m_declaredBytes = 0;  // of the body as sent (coded, when it is)
    qint64 m_coded = 0;          // bytes of the body taken off the connection
    qint64 m_received = 0;       // bytes written to the file
    BodyDecoder m_decoder;
    bool m_overLimit = false;  // the decoded body passed the size limit
    SiteAnswerWatch m_watch;   // what the answer said, to judge it
    SiteVerdict m_verdict;     // the refusal that ended the transfer, if one did
    QString m_errorPageType;   // ErrorBody: the type the error page named
    bool m_errorInWholeFetch = false;

    safefile::OpenedFolder m_folder;
    QString m_fileName;          // the target within m_folder
    QString m_target;            // its path, as the item's columns name it
    QString m_aside;             // the old file at the target, moved out of the way (a name in m_folder)
    PartialBody m_body;          // the bytes, beside the target until they are complete
    bool m_fileCreated = false;  // the target's name is taken by us

    // Resuming: the kept bytes the first request continues (0: none), the
    // validator sent with them, whether the answer continues them, and the
    // file's length its Content-Range gave (-1: not given).
    qint64 m_rangeFrom = 0;
    QByteArray m_rangeValidator;
    bool m_resumed = false;
    qint64 m_rangeTotal = -1;
};
