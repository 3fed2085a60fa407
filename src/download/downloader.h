#pragma once
// Downloader: the transfer control of one slot of the multi-connection method.
// It reads one address asynchronously into the receive pipeline
// (receivepipeline.h), which decodes the body, judges the site's answer,
// holds the size limit, collects the body in a hidden file beside its target
// (memory stays flat however large the body is) and puts the whole body in
// place of the target in one step at the end. The control reports progress
// and gives up after a long time without a byte. When the read ends without
// a total size or without any bytes, it fetches the whole body once more (the
// fall-back) and completes with the length of that body.
//
// An empty body, a body cut short and a body the complete-file rule refuses
// are never a complete file; a coding that cannot be read, a body that breaks
// off inside its coding and a refusal by the site fail with a reason
// (FailureReason()).
//
// The target file is marked as taken from the first moment: BeginDownload
// creates it with the two placeholder bytes 01 00, so that the naming of
// transfers started meanwhile sees the name in use. A transfer that ends
// without a complete file (error, time-out, a body cut short, too large,
// released) removes its placeholder again, so that no two-byte file is ever
// taken for a finished download. What arrived stays in its hidden file when
// it can be resumed: the next transfer of the same address asks for the rest
// with Range and If-Range and appends it when the answer is exactly that
// rest; any other answer starts the body over. A file that was already at the
// target (the same-name policy "覆盖") is left as it is until the new body
// replaces it in one step, and stays untouched when the transfer fails.
//
// All on the user-interface thread; events are only raised from the event
// loop, never from inside BeginDownload. A receiver that wants to end the
// transfer from inside an event releases the control with deleteLater()
// (or calls Release() and deletes it later): nothing here touches the
// control after an event that released it.
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <limits>
#include <memory>

#include "download/receivepipeline.h"

class Clock;
class QNetworkReply;

class Downloader : public QObject {
    Q_OBJECT
public:
    // The time-out codes of DownloadError.
    static QString TimeoutCode();     // "超时"
    static QString CannotLoadCode();  // "无法下载"

    // How often the watchdog looks and how long it lets a transfer go
    // without a new byte. Tests shorten both.
    struct Watchdog {
        int periodMs = 1000;
        qint64 inactivityLimitMs = 300 * 1000;
    };

    // index: the slot number, 0 for the member that never transfers.
    Downloader(int index, QNetworkAccessManager* network, Clock& clock, QObject* parent = nullptr);
    // Unloading ends the reads, stops the watchdog and removes the placeholder
    // and the partial body of a transfer that did not complete.
    ~Downloader() override;

    int Index() const { return m_index; }
    void SetWatchdog(const Watchdog& watchdog);
    // Bodies above this many megabytes end the transfer with DownloadTooLarge:
    // a declared total right after its first progress report, any other body
    // as it grows beyond the limit.
    void SetSizeLimit(double maxFileSizeMB) { m_maxFileSizeMB = maxFileSizeMB; }

    // Starts a transfer of address into saveFile. The referring page is
    // accepted and not sent: the asynchronous read sends none.
    void BeginDownload(const QString& address, const QString& saveFile, const QString& referringPage);
    // Ends every read of the control. The watchdog keeps running, so a
    // transfer cancelled this way still ends with "超时" after the limit.
    void CancelAsyncRead();
    // Ends the transfer without any event: reads ended, watchdog off,
    // placeholder and partial body removed unless the file was completed.
    void Release();

    // Between BeginDownload and the transfer's last event.
    bool IsRunning() const { return m_phase == Phase::Reading || m_phase == Phase::Fallback; }
    // The address as requested ("&amp;" replaced, trimmed).
    QString Address() const { return m_address; }
    // The file type named by the headers of an error answer (4xx, 5xx) of the
    // last read, or of a page the complete-file rule refused as no PDF; ""
    // when there was none: a refused download of a web page still tells what
    // it was.
    QString ErrorPageType() const { return m_errorPageType; }
    // Why the last transfer failed, in words, when there is more to say than
    // its code ("" otherwise).
    QString FailureReason() const { return m_failureReason; }
    // Whether the last read got an HTTP answer, and whether the site refused
    // us with it (a bot check, a rate limit, a denial). A refused transfer
    // ends with DownloadError and keeps no file, whatever the status said.
    bool Answered() const { return m_pipeline && m_pipeline->Answered(); }
    SiteVerdict Verdict() const { return m_pipeline ? m_pipeline->Verdict() : SiteVerdict(); }

    // "&amp;" replaced by "&" (letter case ignored), then trimmed.
    static QString CleanAddress(const QString& address);

Q_SIGNALS:
    // A progress report of a read whose total is known (the first one as soon
    // as the response headers are in, with the bytes read so far).
    void DownloadProgress(qint64 curBytes, qint64 maxBytes, const QString& saveFile);
    // The read ended. With curBytes equal to maxBytes the file is in place;
    // with fewer bytes the body was cut short and no file was kept.
    void DownloadComplete(qint64 curBytes, qint64 maxBytes, const QString& saveFile);
    // The transfer failed: "超时" after the inactivity limit, "无法下载" when
    // nothing usable could be read or written. No file was kept.
    void DownloadError(const QString& missCode, const QString& saveFile);
    // The body is above the size limit, by its declared total or as it grew
    // (curBytes: what it would have had); the read has ended and no file was
    // kept.
    void DownloadTooLarge(qint64 curBytes, const QString& saveFile);

private:
    enum class Phase { Idle, Reading, Fallback, Ended };

    // Starts a read of the address. With resume, a body that can be resumed
    // is continued (the read asks for the rest); otherwise the body collected
    // so far is dropped.
    bool StartRead(Phase phase, bool resume = false);
    // Looks at the first answer of a read: whether it continues the kept
    // bytes or replaces them. False when the read has been started again or
    // the transfer has ended.
    bool TakeAnswer(int status);
    void RestartWithoutRange();
    void OnMetaData();
    void OnReadyRead();
    void OnReadFinished();
    void OnWatchdogTick();
    // Turns what the pipeline reported into the control's events; true when
    // the transfer has ended.
    bool Settle(ReceiveOutcome outcome);
    void EndReads();
    // Ends the transfer (reads, watchdog, what the pipeline holds) before its
    // last event.
    void EndTransfer();
    void Fail(const QString& missCode);
    void FailLater(const QString& missCode);
    void EmitProgress(bool force);

    const int m_index;
    QPointer<QNetworkAccessManager> m_network;
    Clock& m_clock;
    Watchdog m_watchdogSettings;
    double m_maxFileSizeMB = std::numeric_limits<double>::infinity();  // no bound

    Phase m_phase = Phase::Idle;
    QString m_saveFile;
    QString m_address;
    QUrl m_url;
    // Counts transfers, so that a late step of an ended one does nothing.
    int m_generation = 0;
    QNetworkReply* m_reply = nullptr;
    // The body of the transfer on its way to the target; one per transfer.
    std::unique_ptr<ReceivePipeline> m_pipeline;
    qint64 m_total = -1;  // declared total of the read, -1 when none
    QString m_failureReason;
    bool m_readRefused = false;  // an error status or a refused redirect
    QString m_errorPageType;     // what the headers of an error answer named
    // Resuming: the first byte the read asked for (0: the whole body), and
    // the file's length as the answer's Content-Range gave it (-1: not given).
    qint64 m_rangeFrom = 0;
    qint64 m_rangeTotal = -1;
    bool m_answerTaken = false;  // the read's answer has been looked at

    // The watchdog: bytes seen over the whole transfer, the value the
    // previous tick saw, and when a byte was last seen.
    QTimer m_watchdog;
    qint64 m_lastRead = 0;
    qint64 m_readAtLastTick = 0;
    qint64 m_lastActivityMs = 0;

    // Progress is shown at most this often; a report held back goes out when
    // the time is up, so the last bytes before a pause are shown too.
    QElapsedTimer m_sinceProgress;
    QTimer m_progressLater;
    qint64 m_reportedBytes = -1;
};
