#pragma once
// Method 1: one download item over one HTTP connection. The transfer sends the
// item's referring page as Referer, looks at the response headers before it
// commits to a file, refuses files above the size limit, takes the file type
// from the headers, names the target by the same-name policy and streams the
// body into the receive pipeline (receivepipeline.h) as it arrives, which
// decodes it, judges the site's answer, holds the size limit, keeps the body
// beside the target and puts the complete file in place. A body of
// undeclared length whose status line is not "200 OK" is fetched again whole,
// following redirections.
//
// Everything the transfer finds out is written into its item in the download
// list; finished(done) is emitted once, never from inside Start(). The owner
// deletes the transfer afterwards (deleting a running transfer abandons it,
// leaving nothing under the target's name).
//
// What is its own: the connection and its state texts, the columns, the
// naming, and the resume request: bytes an earlier attempt kept are asked for
// with Range and If-Range; a 206 with the matching Content-Range is appended,
// any other answer starts over from the first byte (a 206 that does not fit
// is asked for again whole). The target's name is held by an empty file made
// new; under the policy "覆盖" an old file there is moved aside first and put
// back when the transfer ends without a file, so a failed download never costs
// the user a file. A failed item never reads 100%.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "download/downloadlistmodel.h"
#include "app/filenaming.h"
#include "download/itemtransfer.h"
#include "download/receivepipeline.h"
#include "download/singletransferrules.h"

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

private:
    // ErrorBody: an error answer's first bytes are read to tell whether the
    // site refused us (nothing of it is written).
    enum class Phase { Idle, AwaitingHeaders, Streaming, WholeFetch, ErrorBody, Finished };

    QNetworkReply* Get(const QUrl& url, bool followRedirects);
    void OnHeaders();
    // Whether the answer to a request for the rest of kept bytes continues
    // them; false when the whole body has been asked for instead.
    bool JudgeResumption(int status, bool redirection);
    void AskForTheWholeBody();
    // Naming, steps 3 to 5: false when the transfer has already ended.
    bool ChooseTarget(const QString& typeFromHeaders);
    void BeginStreaming();
    void BeginWholeFetch();
    // Takes the target's name and starts the body; false when it cannot.
    bool OpenTarget();
    void OnWholeFetchHeaders();
    void OnRedirectRefused(const QUrl& target);
    // An error answer (status 400 and above): its first bytes are read
    // before the item fails, to tell a refusal from an ordinary error.
    void BeginErrorBody(const QString& webPageType, bool inWholeFetch);
    void EndErrorBody();
    void OnReadyRead();
    void OnReplyFinished();
    void OnWatchdog();
    // Whether the size of the file is only known at its end.
    bool SizeUnknown() const;

    // Shows what the pipeline reported; true when the transfer has ended.
    bool Settle(ReceiveOutcome outcome);
    void Succeed();
    void SkipTooLarge();
    // The item fails: sizeText in column 2 unless it is null, or columns 2
    // to 4 cleared (the whole-body fetch).
    void Fail(const QString& sizeText, bool clearProgress = false);
    void FailNoResponse() { Fail(QString()); }
    void FailWholeFetch() { Fail(QString(), true); }
    // The reason as the connection's error state and with the item.
    void TellReason(const QString& reason);
    void Finish(bool done);

    void SendConnectionState(const QString& text);
    void ReportReplyError();
    void DropReply();
    void ModifyItem(const std::function<void(DownloadItem&)>& change);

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

    ReceivePipeline m_pipeline;
    bool m_targetOpen = false;
    QString m_errorPageType;  // ErrorBody: the type the error page named
    bool m_errorInWholeFetch = false;

    // Resuming: the kept bytes the first request continues (0: none), the
    // validator sent with them, whether the answer continues them, and the
    // file's length its Content-Range gave (-1: not given).
    qint64 m_rangeFrom = 0;
    QByteArray m_rangeValidator;
    bool m_resumed = false;
    qint64 m_rangeTotal = -1;
};
