#include "download/receivepipeline.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "download/filetypedetect.h"
#include "download/transferreasons.h"
#include "platform/killpoint.h"

namespace {

constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;
const QByteArray kPlaceholder("\x01\x00", 2);

qint64 ReservationSize(ReceivePipeline::Reservation kind) {
    return kind == ReceivePipeline::Reservation::EmptyFile ? 0 : kPlaceholder.size();
}

}  // namespace

AnswerHeaders AnswerHeadersOf(const QNetworkReply& reply) {
    AnswerHeaders headers;
    headers.httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    headers.contentType = reply.rawHeader("Content-Type");
    headers.contentEncoding = reply.rawHeader("Content-Encoding");
    headers.retryAfter = reply.rawHeader("Retry-After");
    headers.cfMitigated = reply.rawHeader("cf-mitigated");
    return headers;
}

QByteArray TakeBuffered(QNetworkReply& reply) {
    const qint64 available = reply.bytesAvailable();
    return available > 0 ? reply.read(available) : QByteArray();
}

bool RemoveTransferPlaceholder(const QString& path) {
    const QFileInfo info(path);
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(info.path());
    const qint64 size = folder.FileSize(info.fileName());
    return (size == ReservationSize(ReceivePipeline::Reservation::EmptyFile) ||
            size == ReservationSize(ReceivePipeline::Reservation::Placeholder)) &&
           folder.Remove(info.fileName());
}

ReceivePipeline::ReceivePipeline(double maxFileSizeMB) : m_maxFileSizeMB(maxFileSizeMB) {}

ReceivePipeline::~ReceivePipeline() {
    Abandon();
}

// --- where the file goes -----------------------------------------------------------

bool ReceivePipeline::OpenFolder(const QString& path) {
    m_folder = path.isEmpty() ? safefile::OpenedFolder() : safefile::OpenedFolder::Open(path);
    return m_folder.IsOpen();
}

void ReceivePipeline::SetTarget(const QString& name) {
    m_target = name;
}

bool ReceivePipeline::MoveOldFileAside() {
    m_aside = m_folder.MoveAside(m_target);
    return !m_aside.isEmpty();
}

bool ReceivePipeline::Reserve(Reservation kind) {
    if (!m_folder.IsOpen()) return false;
    // Made here and now, never opened through whatever stands at the name.
    QFile file;
    if (m_folder.CreateNew(file, m_target)) {
        m_reserved = true;
        m_reservation = kind;
        const QByteArray bytes = kind == Reservation::Placeholder ? kPlaceholder : QByteArray();
        const bool written = file.write(bytes) == bytes.size();
        file.close();
        killpoint::Passed(killpoint::Step::Placeholder);
        return written && file.error() == QFileDevice::NoError;
    }
    // Anything but a folder may be replaced by the finished body.
    return kind == Reservation::Placeholder &&
           (m_folder.FileSize(m_target) >= 0 || QFileInfo(m_folder.PathOf(m_target)).isSymLink());
}

bool ReceivePipeline::BeginBody(const QString& address) {
    return m_body.Begin(m_folder, m_target, address);
}

void ReceivePipeline::ReleaseTarget() {
    // In the folder as it was opened, wherever it is now; only our own
    // reservation goes, whatever else came to stand at the name stays.
    if (m_reserved && m_folder.FileSize(m_target) == ReservationSize(m_reservation))
        m_folder.Remove(m_target);
    m_reserved = false;
    if (!m_aside.isEmpty()) {
        m_folder.Move(m_aside, m_target);
        m_aside.clear();
    }
}

// --- one answer --------------------------------------------------------------------------

void ReceivePipeline::TakeHeaders(const AnswerHeaders& headers) {
    // A new answer (after a redirection hop, say): its own body follows.
    m_head.clear();
    m_answer = SiteAnswer();
    m_answer.httpStatus = headers.httpStatus;
    m_answer.retryAfter = headers.retryAfter;
    m_answer.cfMitigated = headers.cfMitigated;
    m_contentType = headers.contentType;
    m_decoder = BodyDecoder(headers.contentEncoding);
    m_expected = -1;
}

void ReceivePipeline::ExpectLength(qint64 total) {
    m_expected = total > 0 ? total : -1;
}

bool ReceivePipeline::ExceedsSizeLimit(double bytes) const {
    return bytes / kBytesPerMegabyte > m_maxFileSizeMB;
}

ReceiveOutcome ReceivePipeline::CheckCoding() {
    if (HasEnded() || m_decoder.IsSupported()) return m_outcome;
    return End(ReceiveOutcome::CodingUnreadable);
}

ReceiveOutcome ReceivePipeline::CheckSize(double bytes) {
    if (HasEnded() || !ExceedsSizeLimit(bytes)) return m_outcome;
    return End(ReceiveOutcome::TooLarge);
}

ReceiveOutcome ReceivePipeline::Judge() {
    if (HasEnded()) return m_outcome;
    SiteAnswer answer = m_answer;
    // A body the rules cannot read anything in (a PDF, any file) is not
    // decoded as text for them.
    if (BodyCanTellRefusal(m_head)) answer.body = QString::fromUtf8(m_head);
    const SiteVerdict verdict = JudgeSiteAnswer(answer, QDateTime::currentDateTimeUtc());
    if (verdict.refusal == SiteRefusal::None) return m_outcome;
    m_verdict = verdict;
    return End(ReceiveOutcome::Refused);
}

void ReceivePipeline::WatchOnly(QByteArrayView bytes) {
    const qsizetype room = kJudgedHeadBytes - m_head.size();
    if (room > 0) m_head.append(bytes.first(qMin(room, bytes.size())));
}

ReceiveOutcome ReceivePipeline::StartBody(bool continuesKept, const QByteArray& validator) {
    if (HasEnded()) return m_outcome;
    if (!continuesKept && !m_body.Restart()) return End(ReceiveOutcome::WriteFailed);
    m_body.SetValidator(validator);
    // A continued body counts from the kept bytes on.
    m_coded = m_body.Size();
    m_received = m_body.Size();
    return m_outcome;
}

ReceiveOutcome ReceivePipeline::Feed(QByteArrayView coded) {
    if (HasEnded()) return m_outcome;
    // A server that sends more than it declared gets exactly what it declared.
    if (m_expected > 0) coded = coded.first(qBound<qint64>(0, m_expected - m_coded, coded.size()));
    if (coded.isEmpty()) return m_outcome;
    m_coded += coded.size();
    bool tooLarge = false;
    bool written = true;
    // The limit holds for what the file would become, piece by piece, so that
    // a small body that inflates without end stops at the limit.
    const BodyDecoder::Result decoded = m_decoder.Feed(coded, [&](QByteArrayView piece) {
        if (ExceedsSizeLimit(double(m_received + piece.size()))) {
            m_received += piece.size();
            tooLarge = true;
            return false;
        }
        written = m_body.Append(piece);
        if (!written) return false;
        m_received += piece.size();
        WatchOnly(piece);
        return true;
    });
    if (tooLarge) return End(ReceiveOutcome::TooLarge);
    if (!written) return End(ReceiveOutcome::WriteFailed);
    if (decoded == BodyDecoder::Result::Corrupt) return End(ReceiveOutcome::CodingBroken);
    return m_outcome;
}

// --- the end ----------------------------------------------------------------------------

ReceiveOutcome ReceivePipeline::Finish(bool connectionFailed) {
    if (HasEnded()) return m_outcome;
    // A page that refuses us (an "Access Denied" page sent as a success)
    // never takes the file's place.
    if (Judge() == ReceiveOutcome::Refused) return m_outcome;
    // What is missing cannot come any more (nor be decoded).
    if (connectionFailed || (m_expected > 0 && m_coded < m_expected)) return End(ReceiveOutcome::CutShort);
    // An empty body is no download, whatever its length said; a coded body
    // must end where its coding ends.
    if (m_coded == 0) return End(ReceiveOutcome::NoBody);
    if (!m_decoder.IsComplete()) return End(ReceiveOutcome::CodingBroken);
    if (m_received == 0) return End(ReceiveOutcome::NoBody);
    if (!m_body.Seal()) return End(ReceiveOutcome::WriteFailed);
    m_fileVerdict = CheckCompleteFile();
    if (m_fileVerdict != CompleteFileVerdict::Complete) return End(ReceiveOutcome::NotComplete);
    if (!PutInPlace()) return End(ReceiveOutcome::WriteFailed);
    m_outcome = ReceiveOutcome::Complete;
    return m_outcome;
}

CompleteFileVerdict ReceivePipeline::CheckCompleteFile() {
    CompleteFileFacts facts;
    facts.type = QFileInfo(m_target).suffix();
    facts.contentType = m_contentType;
    // Only the ends of the body are read, and only where the rule looks at all.
    if (!CompleteFileRuleApplies(facts.type)) return CompleteFileVerdict::Complete;
    const qint64 size = m_body.Size();
    const QByteArray head = m_body.Read(0, kDetectionHeadBytes);
    facts.head = head.left(kCompleteFileHeadBytes);
    facts.tail = m_body.Read(size - kCompleteFileTailBytes, kCompleteFileTailBytes);
    const CompleteFileVerdict verdict = JudgeCompleteFile(facts);
    if (verdict == CompleteFileVerdict::NotAPdf) {
        const QByteArray endBlock =
            size > kEndTagBlockBytes ? facts.tail.right(kEndTagBlockBytes) : QByteArray();
        m_refusedType = DetectFileType(head + '\0', size, endBlock);
    }
    return verdict;
}

bool ReceivePipeline::PutInPlace() {
    // The body takes the target's place in one step: an old file or a
    // placeholder there stays whole until then, and a link planted at the
    // target is replaced, never written through.
    if (!m_body.Commit()) return false;
    killpoint::Passed(killpoint::Step::Commit);
    m_reserved = false;
    // The folder can vanish under the file (the bytes then went nowhere), or
    // be renamed or swapped for a link: its path then names another place
    // than the one the file is in, and the item would point there.
    if (!m_folder.StillAtPath() || m_folder.FileSize(m_target) != m_received) {
        m_folder.Remove(m_target);
        return false;
    }
    if (!m_aside.isEmpty()) m_folder.Remove(m_aside);
    m_aside.clear();
    return true;
}

void ReceivePipeline::Abandon() {
    if (!HasEnded()) End(ReceiveOutcome::Abandoned);
}

ReceiveOutcome ReceivePipeline::End(ReceiveOutcome outcome) {
    m_outcome = outcome;
    // What was cut off can be continued later; bytes that came to nothing
    // usable (refused, broken, too large) are not worth continuing.
    const bool worthKeeping = outcome == ReceiveOutcome::CutShort || outcome == ReceiveOutcome::WriteFailed ||
                              outcome == ReceiveOutcome::Abandoned;
    if (worthKeeping)
        m_body.Keep();
    else
        m_body.Discard();
    ReleaseTarget();
    return outcome;
}

QString ReceivePipeline::Reason() const {
    switch (m_outcome) {
        case ReceiveOutcome::Refused:
            return RefusalReason(m_verdict.refusal);
        case ReceiveOutcome::CodingUnreadable:
            return TransferReason::CodingUnreadable(m_decoder.CodingName());
        case ReceiveOutcome::CodingBroken:
            return TransferReason::CodingBroken(m_decoder.CodingName());
        case ReceiveOutcome::NotComplete:
            return CompleteFileReason(m_fileVerdict);
        case ReceiveOutcome::NoBody:
            return TransferReason::NoBody();
        default:
            return QString();
    }
}

QString ReceivePipeline::PageTypeAfter(const QString& errorPageType) const {
    if (m_outcome == ReceiveOutcome::NotComplete) return m_refusedType;
    if (m_outcome == ReceiveOutcome::Refused && m_verdict.refusal == SiteRefusal::AccessDenied)
        return errorPageType;
    return QString();
}
