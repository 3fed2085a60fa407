#include "download/downloader.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "download/filenaming.h"
#include "download/resumeanswer.h"
#include "download/transferreasons.h"
#include "download/transferrequest.h"
#include "platform/clock.h"
#include "platform/fetchpolicy.h"
#include "platform/programnetwork.h"
#include "platform/safefile.h"

namespace {

// Progress goes to the list at most this often per transfer: the list only
// needs to look alive, and six busy transfers must not flood it.
constexpr qint64 kProgressEveryMs = 100;
// What the network stack may hold for a read beyond what it has handed over.
// Six reads run at once, and the network thread sets aside several times this
// much per read while it waits for the user-interface thread, so the memory a
// busy moment costs grows with it; the throughput does not gain above this.
constexpr qint64 kReadAhead = 256 * 1024;
const QByteArray kPlaceholder("\x01\x00", 2);

// Only a plain file of our two bytes goes, from the folder as it was opened
// (wherever it now is); anything else found under the name is left alone.
bool RemovePlaceholderIn(const safefile::OpenedFolder& folder, const QString& name) {
    return folder.FileSize(name) == kPlaceholder.size() && folder.Remove(name);
}

// The answers the network stack follows (after OnRedirected allowed it).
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
    m_verdict = SiteVerdict();
    // From here on the folder is the one opened now, wherever it goes.
    const QFileInfo target(saveFile);
    m_folder = saveFile.isEmpty() ? safefile::OpenedFolder() : safefile::OpenedFolder::Open(target.path());
    m_fileName = target.fileName();
    m_reportedBytes = -1;
    m_sinceProgress.invalidate();

    // The name counts as taken from now on.
    const bool canWrite = WritePlaceholder();

    // The watchdog counts from the start.
    m_lastRead = 0;
    m_readAtLastTick = 0;
    m_lastActivityMs = m_clock.NowMs();
    m_watchdog.start();

    m_address = CleanAddress(address);
    m_url = QUrl(m_address);

    // A target that cannot be written, an address that is not a web address,
    // or a folder that takes no file for the body beside the target ends the
    // transfer before anything is read.
    // The body is the one an earlier attempt at the address kept, if any:
    // the first read then asks for the rest.
    if (!canWrite || !fetchpolicy::IsFetchable(m_url) || !m_network ||
        !m_body.Begin(m_folder, m_fileName, address) || !StartRead(Phase::Reading, true))
        FailLater(CannotLoadCode());
}

void Downloader::CancelAsyncRead() {
    EndReads();
}

void Downloader::Release() {
    if (IsRunning())
        EndTransfer();
    else
        StopReadingAndDropFile();
}

bool Downloader::WritePlaceholder() {
    if (!m_folder.IsOpen()) return false;
    // Created only where nothing is: a file (or link) already at the target is
    // never opened, and is replaced only by the finished body.
    QFile file;
    if (m_folder.CreateNew(file, m_fileName)) {
        m_placeholder = true;
        const bool written = file.write(kPlaceholder) == kPlaceholder.size();
        file.close();
        return written && file.error() == QFileDevice::NoError;
    }
    // Anything but a folder may be replaced by the finished body.
    return m_folder.FileSize(m_fileName) >= 0 || QFileInfo(m_saveFile).isSymLink();
}

QNetworkRequest Downloader::ReadRequest() const {
    QNetworkRequest request = TransferRequest(m_url);
    if (m_rangeFrom > 0) {
        // The rest of the kept bytes, but only of the very file they came from.
        request.setRawHeader("Range", RangeFrom(m_rangeFrom));
        request.setRawHeader("If-Range", m_body.Validator());
    }
    fetchpolicy::CheckRedirects(request);
    return request;
}

bool Downloader::StartRead(Phase phase, bool resume) {
    m_phase = phase;
    m_rangeFrom = resume && m_body.CanResume() ? m_body.Size() : 0;
    if (m_rangeFrom == 0 && !m_body.Restart()) return false;
    m_answerTaken = false;
    m_total = -1;
    m_coded = m_rangeFrom;  // the kept bytes count as taken
    m_decoder = BodyDecoder();
    m_watch.Reset();
    m_readRefused = false;
    m_errorPageType.clear();
    m_reply = m_network->get(ReadRequest());
    // The network thread reads ahead at most this much for the control: when
    // the user-interface thread is busy, bytes wait in the socket rather
    // than pile up in memory.
    m_reply->setReadBufferSize(kReadAhead);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Downloader::OnMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::OnReadFinished);
    // A refused redirection ends the reply; OnReadFinished then ends the transfer.
    fetchpolicy::WatchRedirects(m_reply, [this](const QUrl&) { m_readRefused = true; });
    return true;
}

void Downloader::OnMetaData() {
    if (!m_reply) return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The headers of a redirection hop say nothing about the body; where it
    // leads is checked here already, since the network stack gives up on an
    // address it cannot fetch before it asks.
    if (IsRedirectStatus(status) && m_reply->hasRawHeader("Location")) {
        // The reply then ends by itself (or asks OnRedirected, which ends it).
        const QUrl target = m_reply->url().resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
        if (!fetchpolicy::IsRedirectAllowed(m_reply->url(), target)) m_readRefused = true;
        return;
    }
    if (status == 416 && m_rangeFrom > 0) {
        // The kept bytes are the whole file already, or more than it has
        // now: the whole body is asked for again.
        RestartWithoutRange();
        return;
    }
    m_watch.TakeHeaders(*m_reply);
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
    // A success that the site marked as its bot check is no file either.
    if (FailIfRefused()) return;
    // The body's coding, against our wish for none: decoded as it comes, or
    // refused before a byte is kept when it cannot be read.
    m_decoder = BodyDecoder(m_reply->rawHeader("Content-Encoding"));
    if (!m_decoder.IsSupported()) {
        FailBecause(TransferReason::CodingUnreadable(m_decoder.CodingName()));
        return;
    }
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
    // A coded body's declared length is not the length of the file: nothing
    // to show progress against.
    if (m_phase != Phase::Reading || !m_decoder.IsIdentity()) return;

    // The first report with a total goes out at once, so that a file above the
    // size limit is refused before its body is read.
    const QPointer<Downloader> self(this);
    const int generation = m_generation;
    EmitProgress(true);
    if (!self || generation != m_generation || !m_reply) return;
    if (m_bodyLimit >= 0 && m_total > m_bodyLimit) TooLarge(m_body.Size());
}

bool Downloader::TakeAnswer(int status) {
    m_answerTaken = true;
    m_rangeTotal = -1;
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding");
    if (m_rangeFrom > 0) {
        const ResumeVerdict verdict =
            JudgeResumeAnswer({m_rangeFrom, m_body.Validator(), status, m_reply->rawHeader("Content-Range"),
                               m_reply->rawHeader("ETag"), encoding});
        if (verdict.append) {
            m_rangeTotal = verdict.total;
            m_body.SetAnswer(m_reply->rawHeader("Content-Type"), m_body.Validator());
            return true;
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
        m_coded = 0;
        if (!m_body.Restart()) {
            Fail(CannotLoadCode());
            return false;
        }
    }
    const bool resumable = m_phase == Phase::Reading;
    m_body.SetAnswer(m_reply->rawHeader("Content-Type"),
                     resumable ? ResumeValidatorOf(m_reply->rawHeader("ETag"),
                                                   m_reply->rawHeader("Last-Modified"), encoding)
                               : QByteArray());
    return true;
}

void Downloader::RestartWithoutRange() {
    EndReads();
    m_rangeFrom = 0;
    if (!StartRead(m_phase, false)) Fail(CannotLoadCode());
}

void Downloader::OnReadyRead() {
    if (!m_reply) return;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0) return;
    if (m_readRefused) {
        // The body of a refused answer is not kept; its beginning tells why.
        if (m_watch.HeadFull())
            m_reply->skip(available);
        else
            m_watch.TakeBody(m_reply->read(available));
        return;
    }
    // Straight on to the disk. Asked for exactly what it holds, the reply
    // hands a single buffered piece over without copying it.
    const QByteArray bytes = m_reply->read(available);
    // The watchdog counts every byte, whether a total is known or not: a body
    // that is still arriving is never taken for a stalled one.
    m_lastRead += bytes.size();
    if (!TakeBody(bytes)) return;
    if (m_phase == Phase::Reading && m_total > 0 && m_decoder.IsIdentity()) EmitProgress(false);
}

bool Downloader::TakeBody(const QByteArray& coded) {
    m_coded += coded.size();
    qint64 tooLarge = -1;
    bool written = true;
    // The limit holds for what the file would become, piece by piece, so a
    // small body that inflates without end stops at the limit.
    const BodyDecoder::Result decoded = m_decoder.Feed(coded, [&](QByteArrayView piece) {
        if (m_bodyLimit >= 0 && m_body.Size() + piece.size() > m_bodyLimit) {
            tooLarge = m_body.Size() + piece.size();
            return false;
        }
        m_watch.TakeBody(piece);
        written = m_body.Append(piece);
        return written;
    });
    if (tooLarge >= 0) {
        TooLarge(tooLarge);
        return false;
    }
    if (!written) {
        Fail(CannotLoadCode());
        return false;
    }
    if (decoded == BodyDecoder::Result::Corrupt) {
        FailBecause(TransferReason::CodingBroken(m_decoder.CodingName()));
        return false;
    }
    return true;
}

void Downloader::EmitProgress(bool force) {
    const qint64 bytes = m_body.Size();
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
    const bool failed = reply->error() != QNetworkReply::NoError;

    if (m_readRefused) {
        if (!FailIfRefused()) Fail(CannotLoadCode());
        return;
    }
    // A page that refuses us (an "Access Denied" page sent as a success)
    // never takes the file's place.
    if (FailIfRefused()) return;
    if (m_phase == Phase::Fallback) {
        FinishFallback(failed);
        return;
    }
    const qint64 bytes = m_body.Size();
    if (m_total > 0 && m_coded > 0) {
        const bool whole = m_coded >= m_total;
        if (!m_decoder.IsIdentity()) {
            // A coded body is complete when its coding says so; the file's
            // length is what it decoded to.
            if (!whole) {
                Fail(CannotLoadCode());  // cut short: what is missing cannot be decoded
            } else if (!m_decoder.IsComplete()) {
                FailBecause(TransferReason::CodingBroken(m_decoder.CodingName()));
            } else if (bytes == 0) {
                FailBecause(TransferReason::NoBody());
            } else if (!PutBodyInPlace()) {
                Fail(CannotLoadCode());
            } else {
                EndTransfer();
                Q_EMIT DownloadComplete(bytes, bytes, m_saveFile);
            }
            return;
        }
        if (whole && !PutBodyInPlace()) {
            Fail(CannotLoadCode());
            return;
        }
        // A body cut short keeps no file: the completion's counts tell the
        // window that it is incomplete.
        EndTransfer();
        Q_EMIT DownloadComplete(bytes, m_total, m_saveFile);
        return;
    }
    // The read brought no total or no bytes: fetch the whole body once more.
    EndReads();
    if (!StartRead(Phase::Fallback)) Fail(CannotLoadCode());
}

void Downloader::FinishFallback(bool failed) {
    // A fetch that broke off may have brought a part only: that is no file.
    const qint64 length = m_body.Size();
    if (!failed && !m_decoder.IsComplete()) {
        FailBecause(TransferReason::CodingBroken(m_decoder.CodingName()));
        return;
    }
    if (!failed && length == 0) {
        FailBecause(TransferReason::NoBody());
        return;
    }
    if (failed || length == 0 || !PutBodyInPlace()) {
        Fail(CannotLoadCode());
        return;
    }
    EndTransfer();
    Q_EMIT DownloadComplete(length, length, m_saveFile);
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

bool Downloader::PutBodyInPlace() {
    // The body takes the target's place in one step: an old file there stays
    // whole until then, and a link planted at the target is replaced, never
    // written through.
    if (!m_body.Commit()) {
        // A page sent as the PDF is reported as the page it is, as an error
        // page would be.
        m_failureReason = CompleteFileReason(m_body.Verdict());
        m_errorPageType = m_body.RefusedType();
        return false;
    }
    m_placeholder = false;
    return true;
}

void Downloader::EndReads() {
    DiscardReply(m_reply, this);
}

void Downloader::RemovePlaceholder() {
    if (!m_placeholder) return;
    m_placeholder = false;
    RemovePlaceholderIn(m_folder, m_fileName);
}

bool RemoveTransferPlaceholder(const QString& path) {
    const QFileInfo info(path);
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(info.path());
    // Method 1 reserves its name with an empty file.
    if (folder.FileSize(info.fileName()) == 0) return folder.Remove(info.fileName());
    return RemovePlaceholderIn(folder, info.fileName());
}

void Downloader::EndTransfer() {
    m_phase = Phase::Ended;
    ++m_generation;
    StopReadingAndDropFile();
}

void Downloader::StopReadingAndDropFile() {
    m_watchdog.stop();
    m_progressLater.stop();
    EndReads();
    RemovePlaceholder();
    // What arrived stays for the next attempt when it can be resumed.
    m_body.Keep();
}

void Downloader::Fail(const QString& missCode) {
    EndTransfer();
    Q_EMIT DownloadError(missCode, m_saveFile);
}

void Downloader::FailBecause(const QString& reason) {
    m_failureReason = reason;
    Fail(CannotLoadCode());
}

bool Downloader::FailIfRefused() {
    const SiteVerdict verdict = m_watch.Judge();
    if (verdict.refusal == SiteRefusal::None) return false;
    m_verdict = verdict;
    // A bot check or a rate limit says nothing about the page the address
    // stands for: its answer is not kept as a web page of the item.
    if (verdict.refusal != SiteRefusal::AccessDenied) m_errorPageType.clear();
    FailBecause(RefusalReason(verdict.refusal));
    return true;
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

void Downloader::TooLarge(qint64 bytes) {
    // Never worth resuming.
    m_body.Discard();
    EndTransfer();
    Q_EMIT DownloadTooLarge(bytes, m_saveFile);
}
