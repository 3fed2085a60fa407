#include "download/singletransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "app/filehelpers.h"
#include "download/listitemfiles.h"
#include "download/resumeanswer.h"
#include "download/transferreasons.h"
#include "download/transferrequest.h"
#include "platform/fetchpolicy.h"
#include "platform/safefile.h"

namespace {

constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;
// Bounds what the network stack holds for us between two reads.
constexpr qint64 kReadBufferBytes = 512 * 1024;

// "Content-Length" read as the transfer reads it: a number, else 0.
double DeclaredSizeOf(const QByteArray& contentLength) {
    bool ok = false;
    const double value = QString::fromLatin1(contentLength).trimmed().toDouble(&ok);
    return ok && value > 0 && qIsFinite(value) ? value : 0;
}

int HttpStatusOf(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

QString ConnectionStateText(int state, int responseCode, const QString& responseText) {
    switch (state) {
        case 0:
            return QStringLiteral("0 无状态可报告。");
        case 1:
            return QStringLiteral("1 正在查询所指定的主机的 IP 地址...");
        case 2:
            return QStringLiteral("2 已成功地找到所指定的主机的 IP 地址。");
        case 3:
            return QStringLiteral("3 正在与主机连接...");
        case 4:
            return QStringLiteral("4 已与主机连接成功。");
        case 5:
            return QStringLiteral("5 正在向主机发送请求...");
        case 6:
            return QStringLiteral("6 发送请求已成功。");
        case 7:
            return QStringLiteral("7 正在接收主机的响应...");
        case 8:
            return QStringLiteral("8 已成功地接收到主机的响应。");
        case 9:
            return QStringLiteral("9 正在解除与主机的连接...");
        case 10:
            return QStringLiteral("10 已成功地与主机解除了连接。");
        case 11:
            return QStringLiteral("11 与主机通讯时出现了错误:%1:%2").arg(responseCode).arg(responseText);
        case 12:
            return QStringLiteral("12 该请求已经完成，并且所有数据均已接收到。");
        default:
            return QStringLiteral("%1:%2").arg(responseCode).arg(responseText);
    }
}

QString RefererFor(const QString& tag, const QString& address) {
    if (!tag.isEmpty()) return tag;
    const int schemeEnd = address.indexOf(QLatin1String("://"));
    const int slash = address.indexOf(QLatin1Char('/'), schemeEnd < 0 ? 0 : schemeEnd + 3);
    return slash < 0 ? address : address.left(slash);
}

bool IsStatus200Ok(const QString& statusLine) {
    return statusLine.contains(QLatin1String("200")) &&
           statusLine.contains(QLatin1String("OK"), Qt::CaseInsensitive);
}

SingleTransfer::SingleTransfer(DownloadListModel* list, DownloadItemId item, QNetworkAccessManager* manager,
                               const SingleTransferSettings& settings, const SingleTransferLimits& limits,
                               QObject* parent)
    : ItemTransfer(parent),
      m_list(list),
      m_item(item),
      m_manager(manager),
      m_settings(settings),
      m_limits(limits) {
    // Fine enough for both limits, and at most once a second for the real ones.
    const qint64 shortest = qMax<qint64>(1, qMin(m_limits.headerWaitMs, m_limits.stallMs));
    m_watchdog.setInterval(int(qBound<qint64>(qint64(5), shortest / 4, qint64(1000))));
    connect(&m_watchdog, &QTimer::timeout, this, &SingleTransfer::OnWatchdog);
}

SingleTransfer::~SingleTransfer() {
    if (m_phase == Phase::Idle || m_phase == Phase::Finished) return;
    DropReply();
    DiscardTarget();
}

bool SingleTransfer::IsExecuting() const {
    return m_phase == Phase::AwaitingHeaders || m_phase == Phase::WholeFetch;
}

void SingleTransfer::ModifyItem(const std::function<void(DownloadItem&)>& change) {
    if (m_list) m_list->Modify(m_item, change);
}

void SingleTransfer::Start() {
    if (m_phase != Phase::Idle) return;
    if (m_list) m_list->SetReason(m_item, QString());
    const DownloadItem* item = m_list ? m_list->Find(m_item) : nullptr;
    m_phase = Phase::AwaitingHeaders;
    m_sinceProgress.start();
    m_watchdog.start();
    const QUrl url = item ? QUrl(选择url(item->key).trimmed(), QUrl::TolerantMode) : QUrl();
    m_address = item ? 选择url(item->key).trimmed() : QString();
    // Only web addresses are fetched: a file: or ftp: key must not read local
    // files or leave the machine by another road.
    if (!item || !m_manager || !fetchpolicy::IsFetchable(url)) {
        QTimer::singleShot(0, this, [this] {
            if (m_phase == Phase::AwaitingHeaders && !m_reply) FailNoResponse();
        });
        return;
    }
    // Bytes an earlier attempt kept: the request asks for the rest.
    const PartialBody::Kept kept = PartialBody::Peek(item->Folder(), m_address);
    m_rangeFrom = kept.size;
    m_rangeValidator = kept.validator;
    m_reply = Get(url, false);
}

QNetworkReply* SingleTransfer::Get(const QUrl& url, bool followRedirects) {
    const DownloadItem* item = m_list ? m_list->Find(m_item) : nullptr;
    QNetworkRequest request = TransferRequest(url);
    request.setRawHeader("Referer", RefererFor(item ? item->tag : QString(), m_address).toUtf8());
    if (followRedirects)
        fetchpolicy::CheckRedirects(request);
    else
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!followRedirects && m_rangeFrom > 0) {
        // The rest of the kept bytes, but only of the very file they came from.
        request.setRawHeader("Range", RangeFrom(m_rangeFrom));
        request.setRawHeader("If-Range", m_rangeValidator);
    }

    QNetworkReply* reply = m_manager->get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::socketStartedConnecting, this,
            [this] { SendConnectionState(ConnectionStateText(3)); });
    connect(reply, &QNetworkReply::requestSent, this,
            [this] { SendConnectionState(ConnectionStateText(6)); });
    if (followRedirects) {
        connect(reply, &QNetworkReply::metaDataChanged, this, &SingleTransfer::OnWholeFetchHeaders);
        fetchpolicy::WatchRedirects(reply, [this](const QUrl& target) { OnRedirectRefused(target); });
    } else {
        connect(reply, &QNetworkReply::metaDataChanged, this, &SingleTransfer::OnHeaders);
    }
    connect(reply, &QNetworkReply::readyRead, this, &SingleTransfer::OnReadyRead);
    connect(reply, &QNetworkReply::finished, this, &SingleTransfer::OnReplyFinished);
    return reply;
}

void SingleTransfer::OnHeaders() {
    if (m_phase != Phase::AwaitingHeaders || !m_reply || m_dropping) return;
    const QVariant statusAttribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) return;
    const int status = statusAttribute.toInt();
    const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QString statusLine = StatusLineOf(status, reason);
    SendConnectionState(ConnectionStateText(7));

    // The headers of a redirection describe the notice, not the file: its
    // length and type say nothing about what the address finally delivers.
    const bool redirection = status >= 300 && status < 400;
    if (!JudgeResumption(status, redirection)) return;
    m_decoder = BodyDecoder(redirection ? QByteArray() : m_reply->rawHeader("Content-Encoding"));
    m_declaredSize = redirection ? 0 : DeclaredSizeOf(m_reply->rawHeader("Content-Length"));
    m_declaredBytes = qint64(m_declaredSize);
    if (m_resumed) {
        // The piece is the rest of the file: its length counts from the kept
        // bytes on, and must agree with the file's length when it is given.
        m_declaredBytes = m_declaredBytes > 0 ? m_rangeFrom + m_declaredBytes : 0;
        m_declaredSize = double(m_declaredBytes);
        if (m_rangeTotal > 0 && m_rangeTotal != m_declaredBytes) return AskForTheWholeBody();
    }
    if (m_declaredSize / kBytesPerMegabyte > m_settings.maxFileSizeMB) {
        SkipTooLarge();
        return;
    }
    const QString type =
        redirection ? QString() : ExtensionFromResponse(statusLine, m_reply->rawHeaderPairs());
    if (!redirection) m_watch.TakeHeaders(*m_reply);
    if (status >= 400) {
        BeginErrorBody(type, false);
        return;
    }
    // A success that the site marked as its bot check is no file either.
    if (FailIfRefused()) return;
    const bool streamed = !redirection && (m_declaredSize > 0 || IsStatus200Ok(statusLine));
    if (streamed && !m_decoder.IsSupported()) {
        // Nothing is named or created for a body that cannot be read.
        FailBecause(TransferReason::CodingUnreadable(m_decoder.CodingName()));
        return;
    }
    if (!ChooseTarget(type)) return;
    if (streamed)
        BeginStreaming();
    else
        BeginWholeFetch();
}

bool SingleTransfer::JudgeResumption(int status, bool redirection) {
    if (m_rangeFrom <= 0) return true;
    if (status == 416) {
        // The kept bytes are the whole file already, or more than it has now.
        AskForTheWholeBody();
        return false;
    }
    const ResumeVerdict verdict =
        JudgeResumeAnswer({m_rangeFrom, m_rangeValidator, status, m_reply->rawHeader("Content-Range"),
                           m_reply->rawHeader("ETag"), m_reply->rawHeader("Content-Encoding")});
    if (!verdict.append && status == 206) {
        // A piece that does not continue the kept bytes is of no use.
        AskForTheWholeBody();
        return false;
    }
    m_resumed = verdict.append && !redirection;
    m_rangeTotal = verdict.total;
    // Anything but the rest of the file replaces the kept bytes.
    if (!m_resumed) m_rangeFrom = 0;
    return true;
}

void SingleTransfer::AskForTheWholeBody() {
    DropReply();
    m_rangeFrom = 0;
    m_resumed = false;
    m_sinceProgress.restart();
    m_reply = Get(QUrl(m_address, QUrl::TolerantMode), false);
}

bool SingleTransfer::ChooseTarget(const QString& typeFromHeaders) {
    const DownloadItem* item = m_list ? m_list->Find(m_item) : nullptr;
    if (!item) {
        FailNoResponse();
        return false;
    }
    const QString name = CleanFileName(item->Name());
    const QString created = CreateFolderPath(item->Folder());
    // From here on the folder is the one opened now, wherever it goes.
    if (!created.isEmpty()) m_folder = safefile::OpenedFolder::Open(created);
    if (!m_folder.IsOpen()) {
        // The folder column is kept: an empty one would put the file at the root.
        ModifyItem([&](DownloadItem& changed) { changed.Text(DownloadColumn::Name) = name; });
        FailWith(ItemText::DownloadFailed());
        return false;
    }
    const QString folder = WithTrailingSeparator(created);
    const QString type = typeFromHeaders.isEmpty() ? item->Type() : typeFromHeaders;
    QString finalName = name;
    // Without the rename policy the target is the item's own name.
    const bool rename = m_settings.policy == SameNameAction::Rename;
    m_fileName = TargetFileName(m_folder, name, type,
                                rename ? SameNameAction::Rename : SameNameAction::Overwrite, &finalName);
    m_target = folder + m_fileName;
    ModifyItem([&](DownloadItem& changed) {
        changed.Text(DownloadColumn::Name) = finalName;
        changed.Text(DownloadColumn::Folder) = folder;
        changed.Text(DownloadColumn::Type) = type;
    });
    if (rename || !m_folder.EntryExists(m_fileName)) return true;

    // The old file makes room, but only for as long as the new one is not
    // complete: a failed transfer puts it back.
    m_aside = m_folder.MoveAside(m_fileName);
    if (!m_aside.isEmpty()) return true;
    const QString length = QString::number(qMax<qint64>(0, m_folder.FileSize(m_fileName)));
    DropReply();
    ModifyItem([&](DownloadItem& changed) {
        changed.state = ItemState::Failed;
        changed.Text(DownloadColumn::Size) = length;
        changed.Text(DownloadColumn::Downloaded) = length;
        changed.Text(DownloadColumn::Percent) = ItemText::CannotReplace();
    });
    Finish(false);
    return false;
}

bool SingleTransfer::OpenTarget() {
    // The name is taken from now on: created here and now, never opened
    // through whatever is at it. The bytes go to the body beside it.
    QFile reservation;
    if (!m_folder.CreateNew(reservation, m_fileName)) return false;
    reservation.close();
    m_fileCreated = true;
    if (!m_body.Begin(m_folder, m_fileName, m_address)) return false;
    const QByteArray contentType = m_reply ? m_reply->rawHeader("Content-Type") : QByteArray();
    if (m_resumed) {
        // The kept bytes must still be the ones the request continued.
        if (m_body.Size() != m_rangeFrom || m_body.Validator() != m_rangeValidator) return false;
        m_body.SetAnswer(contentType, m_rangeValidator);
        return true;
    }
    if (!m_body.Restart()) return false;
    // Only a streamed body of the file's own bytes can be continued later.
    const bool resumable = m_phase == Phase::Streaming && m_reply && m_decoder.IsIdentity();
    m_body.SetAnswer(contentType, resumable ? ResumeValidatorOf(m_reply->rawHeader("ETag"),
                                                                m_reply->rawHeader("Last-Modified"),
                                                                m_reply->rawHeader("Content-Encoding"))
                                            : QByteArray());
    return true;
}

bool SingleTransfer::Append(QByteArrayView bytes) {
    return m_body.Append(bytes);
}

bool SingleTransfer::CommitBody() {
    if (m_body.Commit()) return true;
    const QString reason = CompleteFileReason(m_body.Verdict());
    if (reason.isEmpty()) {
        FailWith(ItemText::DownloadFailed());
        return false;
    }
    // A page sent as the PDF keeps its type, as an error page does, so that
    // the page cue and the automatic login still see what came back.
    const QString type = m_body.RefusedType();
    if (!type.isEmpty()) ModifyItem([&](DownloadItem& item) { item.Text(DownloadColumn::Type) = type; });
    FailBecause(reason);
    return false;
}

bool SingleTransfer::SizeUnknown() const {
    // A coded body's declared length is not the length of the file.
    return m_phase == Phase::WholeFetch || m_declaredBytes <= 0 || !m_decoder.IsIdentity();
}

void SingleTransfer::BeginStreaming() {
    m_phase = Phase::Streaming;
    // A continued body starts with the kept bytes.
    m_coded = m_rangeFrom;
    m_received = m_rangeFrom;
    ModifyItem([&](DownloadItem& item) {
        item.Text(DownloadColumn::Size) =
            SizeUnknown() ? ItemText::SizeUnknown() : QString::number(m_declaredBytes);
        item.Text(DownloadColumn::Downloaded) = QString::number(m_received);
    });
    if (!OpenTarget()) {
        FailWith(ItemText::DownloadFailed());
        return;
    }
    m_sinceProgress.restart();
    // Whatever arrived with the headers.
    OnReadyRead();
}

void SingleTransfer::BeginWholeFetch() {
    ModifyItem([&](DownloadItem& item) { item.Text(DownloadColumn::Size) = ItemText::SizeUnknown(); });
    DropReply();
    // The whole body, from its first byte.
    m_rangeFrom = 0;
    m_resumed = false;
    m_phase = Phase::WholeFetch;
    m_sinceProgress.restart();
    m_reply = Get(QUrl(m_address, QUrl::TolerantMode), true);
}

void SingleTransfer::OnRedirectRefused(const QUrl& target) {
    if (m_phase != Phase::WholeFetch || !m_reply || m_dropping) return;
    SendConnectionState(ConnectionStateText(11, HttpStatusOf(m_reply), target.scheme()));
    FailWholeFetch();
}

void SingleTransfer::OnWholeFetchHeaders() {
    if (m_phase != Phase::WholeFetch || !m_reply || m_dropping) return;
    const int status = HttpStatusOf(m_reply);
    if (status >= 300 && status < 400) return;  // a hop; redirected() decides
    SendConnectionState(ConnectionStateText(7));
    m_watch.TakeHeaders(*m_reply);
    if (status >= 400) {
        BeginErrorBody(QString(), true);
        return;
    }
    if (FailIfRefused()) return;
    m_decoder = BodyDecoder(m_reply->rawHeader("Content-Encoding"));
    if (!m_decoder.IsSupported()) {
        TellReason(TransferReason::CodingUnreadable(m_decoder.CodingName()));
        FailWholeFetch();
    }
}

void SingleTransfer::BeginErrorBody(const QString& webPageType, bool inWholeFetch) {
    m_phase = Phase::ErrorBody;
    m_errorPageType = webPageType;
    m_errorInWholeFetch = inWholeFetch;
    m_sinceProgress.restart();
    OnReadyRead();
}

void SingleTransfer::EndErrorBody() {
    if (m_phase != Phase::ErrorBody || !m_reply) return;
    if (FailIfRefused()) return;
    // An error page is not the file the item stands for: the item fails and
    // nothing is written. A web-page type is kept so that the page cue and
    // the automatic login still see what came back.
    const int status = HttpStatusOf(m_reply);
    const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    SendConnectionState(ConnectionStateText(11, status, reason));
    if (m_errorInWholeFetch) {
        FailWholeFetch();
        return;
    }
    if (!m_errorPageType.isEmpty())
        ModifyItem([&](DownloadItem& item) { item.Text(DownloadColumn::Type) = m_errorPageType; });
    FailWith(ItemText::DownloadFailed());
}

bool SingleTransfer::FailIfRefused() {
    const SiteVerdict verdict = m_watch.Judge();
    if (verdict.refusal == SiteRefusal::None) return false;
    m_verdict = verdict;
    // A denial keeps the page's type, as any error page does (the automatic
    // login may answer it); a bot check or a rate limit says nothing about
    // the page the address stands for.
    if (verdict.refusal == SiteRefusal::AccessDenied && !m_errorPageType.isEmpty())
        ModifyItem([&](DownloadItem& item) { item.Text(DownloadColumn::Type) = m_errorPageType; });
    FailBecause(RefusalReason(verdict.refusal));
    return true;
}

void SingleTransfer::OnReadyRead() {
    if (m_dropping || !m_reply) return;
    if (m_phase == Phase::ErrorBody) {
        // Only the beginning is looked at; nothing of it is written.
        m_watch.TakeBody(m_reply->readAll());
        if (m_watch.HeadFull()) EndErrorBody();
        return;
    }
    if (m_phase != Phase::Streaming && m_phase != Phase::WholeFetch) return;
    QByteArray bytes = m_reply->readAll();
    if (m_phase == Phase::WholeFetch) {
        const int status = HttpStatusOf(m_reply);
        if (status < 200 || status >= 300) return;  // the body of a hop or of a refusal
    }
    if (bytes.isEmpty()) return;
    if (m_phase == Phase::WholeFetch && !m_fileCreated && !OpenTarget()) {
        FailWith(ItemText::DownloadFailed());
        return;
    }
    // A server that sends more than it declared gets exactly what it declared.
    if (m_phase == Phase::Streaming && m_declaredBytes > 0)
        bytes.truncate(int(qMax<qint64>(0, m_declaredBytes - m_coded)));
    if (!TakeBody(bytes)) return;
    if (m_phase == Phase::Streaming && m_declaredBytes > 0 && m_coded >= m_declaredBytes) CompleteStreaming();
}

bool SingleTransfer::TakeBody(const QByteArray& coded) {
    if (coded.isEmpty()) return true;
    m_coded += coded.size();
    const qint64 before = m_received;
    bool written = true;
    // The limit holds for what the file would become, piece by piece, so a
    // small body that inflates without end stops at the limit.
    const bool limited = SizeUnknown();
    const BodyDecoder::Result decoded = m_decoder.Feed(coded, [&](QByteArrayView piece) {
        if (!Append(piece)) {
            written = false;
            return false;
        }
        m_received += piece.size();
        m_watch.TakeBody(piece);
        m_overLimit = limited && double(m_received) / kBytesPerMegabyte > m_settings.maxFileSizeMB;
        return !m_overLimit;
    });
    if (!written) {
        FailWith(ItemText::DownloadFailed());
        return false;
    }
    if (m_received > before) {
        m_sinceProgress.restart();
        ModifyItem([&](DownloadItem& item) {
            item.Text(DownloadColumn::Downloaded) = QString::number(m_received);
            if (!SizeUnknown())
                item.Text(DownloadColumn::Percent) =
                    QString::number(m_received * 100 / m_declaredBytes) + QLatin1Char('%');
        });
    }
    if (m_overLimit) {
        SkipTooLarge();
        return false;
    }
    if (decoded == BodyDecoder::Result::Corrupt) {
        FailBecause(TransferReason::CodingBroken(m_decoder.CodingName()));
        return false;
    }
    return true;
}

void SingleTransfer::OnReplyFinished() {
    if (m_dropping || !m_reply) return;
    if (m_phase == Phase::AwaitingHeaders) {
        const QNetworkReply* reply = m_reply;
        OnHeaders();
        if (m_reply != reply) return;  // asked again, for the whole body
        if (m_phase == Phase::AwaitingHeaders) {
            ReportReplyError();
            FailNoResponse();
            return;
        }
        if (m_phase != Phase::Streaming && m_phase != Phase::ErrorBody) return;
    }
    OnReadyRead();
    if (!m_reply) return;
    if (m_phase == Phase::ErrorBody) {
        EndErrorBody();
        return;
    }
    const bool failed = m_reply->error() != QNetworkReply::NoError;
    if (m_phase == Phase::Streaming) {
        if (failed) {
            ReportReplyError();
            FailWith(ItemText::DownloadFailed());
        } else if (m_declaredBytes > 0 && m_coded < m_declaredBytes) {
            // The connection ended before the declared length: the missing
            // bytes cannot come any more.
            SendConnectionState(
                ConnectionStateText(11, HttpStatusOf(m_reply), QStringLiteral("Connection closed")));
            FailWith(ItemText::DownloadFailed());
        } else {
            CompleteStreaming();
        }
    } else if (m_phase == Phase::WholeFetch) {
        if (failed) ReportReplyError();
        if (failed || m_received == 0) {
            FailWholeFetch();
        } else if (!m_decoder.IsComplete()) {
            TellReason(TransferReason::CodingBroken(m_decoder.CodingName()));
            FailWholeFetch();
        } else {
            CompleteWholeFetch();
        }
    }
}

void SingleTransfer::OnWatchdog() {
    const qint64 quiet = m_sinceProgress.elapsed();
    if (m_phase == Phase::AwaitingHeaders) {
        if (quiet > m_limits.headerWaitMs) FailNoResponse();
    } else if (m_phase == Phase::Streaming || m_phase == Phase::WholeFetch || m_phase == Phase::ErrorBody) {
        if (quiet > m_limits.stallMs) FailWith(ItemText::DownloadFailed());
    }
}

void SingleTransfer::CompleteStreaming() {
    // An empty body is no download, whatever its length said; a coded body
    // must end where its coding ends.
    if (m_received == 0) return FailBecause(TransferReason::NoBody());
    if (!m_decoder.IsComplete()) return FailBecause(TransferReason::CodingBroken(m_decoder.CodingName()));
    // A page that refuses us (an "Access Denied" page sent as a success) is
    // not kept under the item's name.
    if (FailIfRefused()) return;
    if (!CommitBody()) return;
    DropReply();
    if (!TargetHoldsTheBody()) {
        FailWith(ItemText::DownloadFailed());
        return;
    }
    ModifyItem([&](DownloadItem& item) {
        item.state = ItemState::Done;
        if (item.Text(DownloadColumn::Size) == ItemText::SizeUnknown() &&
            IsNumericText(item.Text(DownloadColumn::Downloaded))) {
            item.Text(DownloadColumn::Size) = item.Text(DownloadColumn::Downloaded);
            item.Text(DownloadColumn::Percent) = ItemText::Complete();
        }
    });
    FinishSucceeded();
}

void SingleTransfer::CompleteWholeFetch() {
    if (FailIfRefused()) return;
    if (!CommitBody()) return;
    DropReply();
    if (!TargetHoldsTheBody()) {
        FailWith(ItemText::DownloadFailed());
        return;
    }
    const QString bytes = QString::number(m_received);
    ModifyItem([&](DownloadItem& item) {
        item.state = ItemState::Done;
        item.Text(DownloadColumn::Size) = bytes;
        item.Text(DownloadColumn::Downloaded) = bytes;
        item.Text(DownloadColumn::Percent) = ItemText::Complete();
    });
    FinishSucceeded();
}

// The common end of a transfer whose file arrived whole: the old file kept
// aside is no longer needed, and the received file gets its true type.
void SingleTransfer::FinishSucceeded() {
    if (!m_aside.isEmpty()) m_folder.Remove(m_aside);
    m_aside.clear();
    SendConnectionState(ConnectionStateText(8));
    SendConnectionState(ConnectionStateText(12));
    if (m_list) {
        CorrectFileType(*m_list, m_item);
        InsertBaseHref(*m_list, m_item);
    }
    Finish(true);
}

bool SingleTransfer::TargetHoldsTheBody() const {
    // The folder can vanish under an open file (the bytes then went nowhere),
    // or be renamed or swapped for a link: its path then names another place
    // than the one the file is in, and the item would point there.
    return m_folder.StillAtPath() && m_folder.FileSize(m_fileName) == m_received;
}

void SingleTransfer::FailNoResponse() {
    if (m_phase == Phase::Finished) return;
    DropReply();
    DiscardTarget();
    ModifyItem([](DownloadItem& item) { item.state = ItemState::Failed; });
    Finish(false);
}

void SingleTransfer::FailWith(const QString& sizeText) {
    if (m_phase == Phase::Finished) return;
    DropReply();
    DiscardTarget();
    ModifyItem([&](DownloadItem& item) {
        item.state = ItemState::Failed;
        item.Text(DownloadColumn::Size) = sizeText;
    });
    Finish(false);
}

void SingleTransfer::FailBecause(const QString& reason) {
    if (m_phase == Phase::Finished) return;
    TellReason(reason);
    // Bytes that came to nothing usable are not worth continuing.
    m_body.Discard();
    FailWith(ItemText::DownloadFailed());
}

void SingleTransfer::TellReason(const QString& reason) {
    SendConnectionState(ConnectionStateText(11, m_reply ? HttpStatusOf(m_reply) : 0, reason));
    if (m_list) m_list->SetReason(m_item, reason);
}

void SingleTransfer::SkipTooLarge() {
    if (m_phase == Phase::Finished) return;
    DropReply();
    // Kept under the item's name, a truncated body would pass for a finished
    // download with the next "跳过"; nor is it worth continuing.
    m_body.Discard();
    DiscardTarget();
    ModifyItem([](DownloadItem& item) {
        item.state = ItemState::Done;
        item.Text(DownloadColumn::Percent) = ItemText::TooLargeSkipped();
    });
    Finish(true);
}

void SingleTransfer::FailWholeFetch() {
    if (m_phase == Phase::Finished) return;
    DropReply();
    DiscardTarget();
    ModifyItem([](DownloadItem& item) {
        item.state = ItemState::Failed;
        item.ClearProgress();
    });
    Finish(false);
}

void SingleTransfer::cancel() {
    if (m_phase == Phase::Finished) return;
    FailWith(ItemText::DownloadCancelled());
}

void SingleTransfer::Finish(bool done) {
    m_phase = Phase::Finished;
    m_watchdog.stop();
    TransferResult result{done, TransferResult::Ending::Reported};
    result.address = m_address;
    result.answered = m_watch.Answered();
    result.verdict = m_verdict;
    Q_EMIT finished(result);
}

void SingleTransfer::SendConnectionState(const QString& text) {
    if (text == m_lastStateText) return;
    m_lastStateText = text;
    Q_EMIT connectionStateChanged(text);
}

void SingleTransfer::ReportReplyError() {
    if (!m_reply || m_reply->error() == QNetworkReply::NoError) return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    SendConnectionState(ConnectionStateText(11, status.isValid() ? status.toInt() : int(m_reply->error()),
                                            m_reply->errorString()));
}

void SingleTransfer::DropReply() {
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // abort() reports synchronously; nothing of it is news to us.
    m_dropping = true;
    disconnect(reply, nullptr, this, nullptr);
    // An error page is reported as an error by the network stack on its own,
    // even after an abort (which then draws a warning); deleting the reply
    // ends its request just as well.
    const bool errorPage = HttpStatusOf(reply) >= 400;
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError && !errorPage) reply->abort();
    reply->deleteLater();
    m_dropping = false;
}

void SingleTransfer::DiscardTarget() {
    // What arrived stays beside the target when it can be continued.
    m_body.Keep();
    // In the folder as it was opened, wherever it is now.
    if (m_fileCreated) {
        m_folder.Remove(m_fileName);
        m_fileCreated = false;
    }
    if (!m_aside.isEmpty()) {
        m_folder.Move(m_aside, m_fileName);
        m_aside.clear();
    }
}
