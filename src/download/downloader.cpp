#include "download/downloader.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/filenaming.h"
#include "download/resumeanswer.h"
#include "download/transferrequest.h"
#include "platform/clock.h"
#include "platform/fetch.h"
#include "platform/programnetwork.h"

namespace {

// Progress goes to the list at most this often per transfer: the list only
// needs to look alive, and six busy transfers must not flood it.
constexpr qint64 kProgressEveryMs = 100;
// What the network stack may hold for a read beyond what it has handed over.
// Six reads run at once, and the network thread sets aside several times this
// much per read while it waits for the user-interface thread, so the memory a
// busy moment costs grows with it; the throughput does not gain above this.
constexpr qint64 kReadAhead = 256 * 1024;

// The answers the network stack follows (when the fetch entry lets it).
bool IsRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

}  // namespace

QString Downloader::TimeoutCode() {
    return QStringLiteral("超时");
}

QString Downloader::CannotLoadCode() {
    return QStringLiteral("无法下载");
}

QString Downloader::CleanAddress(const QString& address) {
    return QString(address)
        .replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive)
        .trimmed();
}

Downloader::Downloader(int index, QNetworkAccessManager* network, Clock& clock, QObject* parent)
    : QObject(parent), m_index(index), m_network(network), m_clock(clock) {
    m_watchdog.setInterval(m_watchdogSettings.periodMs);
    connect(&m_watchdog, &QTimer::timeout, this, &Downloader::OnWatchdogTick);
    m_progressLater.setSingleShot(true);
    connect(&m_progressLater, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::Reading && m_reply && m_total > 0) EmitProgress(false);
    });
}

Downloader::~Downloader() {
    Release();
}

void Downloader::SetWatchdog(const Watchdog& watchdog) {
    m_watchdogSettings = watchdog;
    m_watchdog.setInterval(qMax(1, watchdog.periodMs));
}

void Downloader::BeginDownload(const QString& address, const QString& saveFile,
                               const QString& referringPage) {
    Q_UNUSED(referringPage);
    // A control runs one transfer: a new one replaces what is still running.
    if (IsRunning()) Release();
    ++m_generation;
    m_phase = Phase::Reading;
    m_saveFile = saveFile;
    m_total = -1;
    m_readRefused = false;
    m_failureReason.clear();
    m_reportedBytes = -1;
    m_sinceProgress.invalidate();
    // From here on the folder is the one opened now, wherever it goes, and
    // the name counts as taken.
    m_pipeline = std::make_unique<ReceivePipeline>(m_maxFileSizeMB);
    const QFileInfo target(saveFile);
    m_pipeline->SetTarget(target.fileName());
    const bool canWrite = !saveFile.isEmpty() && m_pipeline->OpenFolder(target.path()) &&
                          m_pipeline->Reserve(ReceivePipeline::Reservation::Placeholder);

    // The watchdog counts from the start.
    m_lastRead = 0;
    m_readAtLastTick = 0;
    m_lastActivityMs = m_clock.NowMs();
    m_watchdog.start();

    m_address = CleanAddress(address);
    m_url = QUrl(m_address);

    // A target that cannot be written, a folder that takes no file for the
    // body beside the target, or an address that is not a web address (the
    // fetch entry sends nothing there) ends the transfer before anything is
    // read. The body is the one an earlier attempt at the address kept, if
    // any: the first read then asks for the rest.
    if (!canWrite || !m_pipeline->BeginBody(address) || !StartRead(Phase::Reading, true))
        FailLater(CannotLoadCode());
}

void Downloader::CancelAsyncRead() {
    EndReads();
}

void Downloader::Release() {
    EndTransfer();
}

bool Downloader::StartRead(Phase phase, bool resume) {
    m_phase = phase;
    m_rangeFrom = resume && m_pipeline->CanResume() ? m_pipeline->BodySize() : 0;
    if (m_rangeFrom == 0 && !m_pipeline->RestartBody()) return false;
    m_answerTaken = false;
    m_total = -1;
    // A new request: nothing an earlier answer said counts for it.
    m_pipeline->TakeHeaders({});
    m_readRefused = false;
    m_errorPageType.clear();
    fetch::Sending sending;
    // A refused redirection ends the reply; OnReadFinished then ends the transfer.
    sending.refusedRedirect = [this](const QUrl&) { m_readRefused = true; };
    // The network thread reads ahead at most this much for the control: when
    // the user-interface thread is busy, bytes wait in the socket rather
    // than pile up in memory.
    sending.readAheadBytes = kReadAhead;
    m_reply =
        fetch::Send(m_network, TransferRequest(m_url, m_rangeFrom, m_pipeline->BodyValidator()), sending);
    if (!m_reply) return false;
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Downloader::OnMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::OnReadFinished);
    return true;
}

void Downloader::OnMetaData() {
    if (!m_reply) return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The headers of a redirection hop say nothing about the body; the fetch
    // entry has judged where it leads.
    if (IsRedirectStatus(status) && m_reply->hasRawHeader("Location")) return;
    if (status == 416 && m_rangeFrom > 0) {
        // The kept bytes are the whole file already, or more than it has
        // now: the whole body is asked for again.
        RestartWithoutRange();
        return;
    }
    m_pipeline->TakeHeaders(AnswerHeadersOf(*m_reply));
    if (status < 200 || status > 299) {
        // An error page is not the file, whatever it holds: its beginning is
        // only looked at (a bot check? a rate limit?) and the reply left to
        // end by itself (the network stack marks it failed; an abort on top
        // would be a second error). What kind of page it was is kept for the
        // item.
        m_readRefused = true;
        if (status >= 400) {
            const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            m_errorPageType = ExtensionFromResponse(StatusLineOf(status, reason), m_reply->rawHeaderPairs());
        }
        return;
    }
    // A success that the site marked as its bot check is no file either, and
    // a body in a coding that cannot be read is refused before a byte is kept.
    if (Settle(m_pipeline->Judge()) || Settle(m_pipeline->CheckCoding())) return;
    if (!m_answerTaken && !TakeAnswer(status)) return;
    bool known = false;
    const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (!known || declared <= 0) return;
    // A continued body counts from the kept bytes on.
    m_total = m_rangeFrom + declared;
    if (m_rangeTotal > 0 && m_rangeTotal != m_total) {
        // The piece and the file's length disagree: start over.
        RestartWithoutRange();
        return;
    }
    m_pipeline->ExpectLength(m_total);
    if (m_phase != Phase::Reading) return;
    // The first report with a total goes out at once, so that a file above
    // the size limit is refused only after it was shown. A coded body's
    // declared length is not the length of the file: nothing to show
    // progress against.
    if (m_pipeline->IsIdentity()) {
        const QPointer<Downloader> self(this);
        const int generation = m_generation;
        EmitProgress(true);
        if (!self || generation != m_generation || !m_reply) return;
    }
    Settle(m_pipeline->CheckSize(double(m_total)));
}

bool Downloader::TakeAnswer(int status) {
    m_answerTaken = true;
    m_rangeTotal = -1;
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding");
    if (m_rangeFrom > 0) {
        const QByteArray kept = m_pipeline->BodyValidator();
        const ResumeVerdict verdict =
            JudgeResumeAnswer({m_rangeFrom, kept, status, m_reply->rawHeader("Content-Range"),
                               m_reply->rawHeader("ETag"), encoding});
        if (verdict.append) {
            m_rangeTotal = verdict.total;
            return !Settle(m_pipeline->StartBody(true, kept));
        }
        if (status == 206) {
            // A piece that does not continue the kept bytes is of no use:
            // the whole body is asked for again.
            RestartWithoutRange();
            return false;
        }
        // The whole body follows (the file changed, or the server ignores
        // ranges): it replaces the kept bytes.
        m_rangeFrom = 0;
    }
    // Only the first read's body can be continued later.
    const QByteArray validator =
        m_phase == Phase::Reading
            ? ResumeValidatorOf(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"), encoding)
            : QByteArray();
    return !Settle(m_pipeline->StartBody(false, validator));
}

void Downloader::RestartWithoutRange() {
    EndReads();
    if (!StartRead(m_phase, false)) Fail(CannotLoadCode());
}

void Downloader::OnReadyRead() {
    if (!m_reply) return;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0) return;
    if (m_readRefused) {
        // The body of a refused answer is not kept; its beginning tells why.
        if (m_pipeline->WatchFull())
            m_reply->skip(available);
        else
            m_pipeline->WatchOnly(m_reply->read(available));
        return;
    }
    // Straight on to the disk.
    const QByteArray bytes = TakeBuffered(*m_reply);
    // The watchdog counts every byte, whether a total is known or not: a body
    // that is still arriving is never taken for a stalled one.
    m_lastRead += bytes.size();
    if (Settle(m_pipeline->Feed(bytes))) return;
    if (m_phase == Phase::Reading && m_total > 0 && m_pipeline->IsIdentity()) EmitProgress(false);
}

void Downloader::EmitProgress(bool force) {
    const qint64 bytes = m_pipeline->ReceivedBytes();
    if (!force) {
        if (bytes == m_reportedBytes) return;
        const qint64 since = m_sinceProgress.isValid() ? m_sinceProgress.elapsed() : kProgressEveryMs;
        if (since < kProgressEveryMs) {
            if (!m_progressLater.isActive()) m_progressLater.start(int(kProgressEveryMs - since));
            return;
        }
    }
    m_progressLater.stop();
    m_reportedBytes = bytes;
    m_sinceProgress.start();
    Q_EMIT DownloadProgress(bytes, m_total, m_saveFile);
}

void Downloader::OnReadFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply || sender() != reply) return;
    OnReadyRead();                 // what is still buffered
    if (m_reply != reply) return;  // ended meanwhile (too large, or the disk refused)
    if (m_readRefused) {
        if (!Settle(m_pipeline->Judge())) Fail(CannotLoadCode());
        return;
    }
    // A page that refuses us (an "Access Denied" page sent as a success)
    // never takes the file's place.
    if (Settle(m_pipeline->Judge())) return;
    // A fetch that broke off may have brought a part only: that is no file.
    if (m_phase == Phase::Fallback) {
        Settle(m_pipeline->Finish(reply->error() != QNetworkReply::NoError));
        return;
    }
    if (m_total > 0 && m_pipeline->CodedBytes() > 0) {
        Settle(m_pipeline->Finish());
        return;
    }
    // The read brought no total or no bytes: fetch the whole body once more.
    EndReads();
    if (!StartRead(Phase::Fallback)) Fail(CannotLoadCode());
}

bool Downloader::Settle(ReceiveOutcome outcome) {
    if (outcome == ReceiveOutcome::Receiving) return false;
    const qint64 bytes = m_pipeline->ReceivedBytes();
    // The first read's file bytes, counted against its declared total.
    const bool counted = m_phase == Phase::Reading && m_total > 0 && m_pipeline->IsIdentity();
    switch (outcome) {
        case ReceiveOutcome::Complete:
            EndTransfer();
            Q_EMIT DownloadComplete(bytes, counted ? m_total : bytes, m_saveFile);
            return true;
        case ReceiveOutcome::TooLarge:
            EndTransfer();
            Q_EMIT DownloadTooLarge(bytes, m_saveFile);
            return true;
        case ReceiveOutcome::CutShort:
            // A body cut short keeps no file: the completion's counts tell
            // the window that it is incomplete. What is missing of a coded
            // one cannot be counted.
            if (!counted) break;
            EndTransfer();
            Q_EMIT DownloadComplete(bytes, m_total, m_saveFile);
            return true;
        default:
            break;
    }
    m_failureReason = m_pipeline->Reason();
    m_errorPageType = m_pipeline->PageTypeAfter(m_errorPageType);
    Fail(CannotLoadCode());
    return true;
}

void Downloader::OnWatchdogTick() {
    if (!IsRunning()) {
        m_watchdog.stop();
        return;
    }
    const qint64 now = m_clock.NowMs();
    if (m_lastRead != m_readAtLastTick) {
        m_readAtLastTick = m_lastRead;
        m_lastActivityMs = now;
        return;
    }
    if (now - m_lastActivityMs >= m_watchdogSettings.inactivityLimitMs) Fail(TimeoutCode());
}

void Downloader::EndReads() {
    DiscardReply(m_reply, this);
}

void Downloader::EndTransfer() {
    m_phase = Phase::Ended;
    ++m_generation;
    m_watchdog.stop();
    m_progressLater.stop();
    EndReads();
    // The placeholder goes; what arrived stays for the next attempt when it
    // can be resumed.
    if (m_pipeline) m_pipeline->Abandon();
}

void Downloader::Fail(const QString& missCode) {
    EndTransfer();
    Q_EMIT DownloadError(missCode, m_saveFile);
}

void Downloader::FailLater(const QString& missCode) {
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, missCode] {
            if (generation == m_generation && IsRunning()) Fail(missCode);
        },
        Qt::QueuedConnection);
}
