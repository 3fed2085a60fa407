#include "download/singletransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "app/filehelpers.h"
#include "download/listitemfiles.h"
#include "download/resumeanswer.h"
#include "download/transferrequest.h"
#include "platform/fetch.h"

namespace {

// Bounds what the network stack holds for us between two reads.
constexpr qint64 kReadBufferBytes = 512 * 1024;

// "Content-Length" read as the transfer reads it: a number, else 0.
double DeclaredSizeOf(const QByteArray& contentLength) {
    bool ok = false;
    const double value = QString::fromLatin1(contentLength).trimmed().toDouble(&ok);
    return ok && value > 0 && qIsFinite(value) ? value : 0;
}

// A declared length in bytes, held within what a file can have.
qint64 BytesOf(double length) {
    return qint64(qMin(length, 9.0e18));
}

int HttpStatusOf(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

SingleTransfer::SingleTransfer(DownloadListModel* list, DownloadItemId item, QNetworkAccessManager* manager,
                               const SingleTransferSettings& settings, const SingleTransferLimits& limits,
                               QObject* parent)
    : ItemTransfer(parent),
      m_list(list),
      m_item(item),
      m_manager(manager),
      m_settings(settings),
      m_limits(limits),
      m_pipeline(settings.maxFileSizeMB) {
    // Fine enough for both limits, and at most once a second for the real ones.
    const qint64 shortest = qMax<qint64>(1, qMin(m_limits.headerWaitMs, m_limits.stallMs));
    m_watchdog.setInterval(int(qBound<qint64>(qint64(5), shortest / 4, qint64(1000))));
    connect(&m_watchdog, &QTimer::timeout, this, &SingleTransfer::OnWatchdog);
}

// The pipeline gives up what it holds as it goes.
SingleTransfer::~SingleTransfer() {
    DropReply();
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
    if (item) {
        m_address = ChooseAddress(item->key).trimmed();
        // Bytes an earlier attempt kept: the request asks for the rest.
        const PartialBody::Kept kept = PartialBody::Peek(item->Folder(), m_address);
        m_rangeFrom = kept.size;
        m_rangeValidator = kept.validator;
        // Only web addresses are fetched (the fetch entry refuses the rest): a
        // file: or ftp: key must not read local files or leave the machine by
        // another road.
        m_reply = Get(QUrl(m_address, QUrl::TolerantMode), false);
    }
    if (m_reply) return;
    QTimer::singleShot(0, this, [this] {
        if (m_phase == Phase::AwaitingHeaders && !m_reply) FailNoResponse();
    });
}

QNetworkReply* SingleTransfer::Get(const QUrl& url, bool followRedirects) {
    const DownloadItem* item = m_list ? m_list->Find(m_item) : nullptr;
    QNetworkRequest request = TransferRequest(url, followRedirects ? 0 : m_rangeFrom, m_rangeValidator);
    request.setRawHeader("Referer", RefererFor(item ? item->tag : QString(), m_address).toUtf8());
    fetch::Sending sending;
    if (followRedirects)
        sending.refusedRedirect = [this](const QUrl& target) { OnRedirectRefused(target); };
    else
        sending.redirects = fetch::Redirects::Manual;
    sending.readAheadBytes = kReadBufferBytes;
    QNetworkReply* reply = fetch::Send(m_manager, request, sending);
    if (!reply) return nullptr;
    connect(reply, &QNetworkReply::socketStartedConnecting, this,
            [this] { SendConnectionState(ConnectionStateText(ConnectionState::Connecting)); });
    connect(reply, &QNetworkReply::requestSent, this,
            [this] { SendConnectionState(ConnectionStateText(ConnectionState::RequestSent)); });
    connect(reply, &QNetworkReply::metaDataChanged, this,
            followRedirects ? &SingleTransfer::OnWholeFetchHeaders : &SingleTransfer::OnHeaders);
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
    SendConnectionState(ConnectionStateText(ConnectionState::Receiving));

    // The headers of a redirection describe the notice, not the file: its
    // length and type say nothing about what the address finally delivers.
    const bool redirection = status >= 300 && status < 400;
    if (!JudgeResumption(status, redirection)) return;
    if (!redirection) m_pipeline.TakeHeaders(AnswerHeadersOf(*m_reply));
    double declared = redirection ? 0 : DeclaredSizeOf(m_reply->rawHeader("Content-Length"));
    if (m_resumed) {
        // The piece is the rest of the file: its length counts from the kept
        // bytes on, and must agree with the file's length when it is given.
        declared = declared > 0 ? double(m_rangeFrom + BytesOf(declared)) : 0;
        if (m_rangeTotal > 0 && m_rangeTotal != BytesOf(declared)) return AskForTheWholeBody();
    }
    m_pipeline.ExpectLength(BytesOf(declared));
    if (Settle(m_pipeline.CheckSize(declared))) return;
    const QString type =
        redirection ? QString() : ExtensionFromResponse(statusLine, m_reply->rawHeaderPairs());
    if (status >= 400) return BeginErrorBody(type, false);
    // A success that the site marked as its bot check is no file either.
    if (Settle(m_pipeline.Judge())) return;
    const bool streamed = !redirection && (declared > 0 || IsStatus200Ok(statusLine));
    // Nothing is named or created for a body that cannot be read.
    if (streamed && Settle(m_pipeline.CheckCoding())) return;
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
    if (!m_reply) FailNoResponse();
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
    if (!m_pipeline.OpenFolder(created)) {
        // The folder column is kept: an empty one would put the file at the root.
        ModifyItem([&](DownloadItem& changed) { changed.Text(DownloadColumn::Name) = name; });
        Fail(ItemText::DownloadFailed());
        return false;
    }
    const QString folder = WithTrailingSeparator(created);
    const QString type = typeFromHeaders.isEmpty() ? item->Type() : typeFromHeaders;
    QString finalName = name;
    // Without the rename policy the target is the item's own name.
    const bool rename = m_settings.policy == SameNameAction::Rename;
    const QString fileName =
        TargetFileName(m_pipeline.Folder(), name, type,
                       rename ? SameNameAction::Rename : SameNameAction::Overwrite, &finalName);
    m_pipeline.SetTarget(fileName);
    ModifyItem([&](DownloadItem& changed) {
        changed.Text(DownloadColumn::Name) = finalName;
        changed.Text(DownloadColumn::Folder) = folder;
        changed.Text(DownloadColumn::Type) = type;
    });
    // The name is the item's from here on, before anything there changes.
    if (m_list) m_list->ClaimFile(m_item, m_pipeline.Folder().PathOf(fileName));
    // The old file makes room, but only for as long as the new one is not
    // complete: a failed transfer puts it back.
    if (rename || !m_pipeline.Folder().EntryExists(fileName) || m_pipeline.MoveOldFileAside()) return true;
    const QString length = QString::number(qMax<qint64>(0, m_pipeline.Folder().FileSize(fileName)));
    DropReply();
    m_pipeline.Abandon();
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
    m_targetOpen = true;
    // The name is taken from now on, by a file made new; the bytes go to the
    // body beside it.
    if (!m_pipeline.Reserve(ReceivePipeline::Reservation::EmptyFile) || !m_pipeline.BeginBody(m_address))
        return false;
    // The kept bytes must still be the ones the request continued.
    if (m_resumed && (m_pipeline.BodySize() != m_rangeFrom || m_pipeline.BodyValidator() != m_rangeValidator))
        return false;
    // Only a streamed body of the file's own bytes can be continued later.
    const bool resumable = m_phase == Phase::Streaming && m_pipeline.IsIdentity();
    const QByteArray validator =
        m_resumed   ? m_rangeValidator
        : resumable ? ResumeValidatorOf(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"),
                                        m_reply->rawHeader("Content-Encoding"))
                    : QByteArray();
    return m_pipeline.StartBody(m_resumed, validator) == ReceiveOutcome::Receiving;
}

bool SingleTransfer::SizeUnknown() const {
    // A coded body's declared length is not the length of the file.
    return m_phase == Phase::WholeFetch || m_pipeline.ExpectedLength() <= 0 || !m_pipeline.IsIdentity();
}

void SingleTransfer::BeginStreaming() {
    m_phase = Phase::Streaming;
    // A continued body starts with the kept bytes.
    ModifyItem([&](DownloadItem& item) {
        item.Text(DownloadColumn::Size) =
            SizeUnknown() ? ItemText::SizeUnknown() : QString::number(m_pipeline.ExpectedLength());
        item.Text(DownloadColumn::Downloaded) = QString::number(m_rangeFrom);
    });
    if (!OpenTarget()) return Fail(ItemText::DownloadFailed());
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
    if (!m_reply) FailWholeFetch();
}

void SingleTransfer::OnRedirectRefused(const QUrl& target) {
    if (m_phase != Phase::WholeFetch || !m_reply || m_dropping) return;
    SendConnectionState(ConnectionStateText(ConnectionState::Error, HttpStatusOf(m_reply), target.scheme()));
    FailWholeFetch();
}

void SingleTransfer::OnWholeFetchHeaders() {
    if (m_phase != Phase::WholeFetch || !m_reply || m_dropping) return;
    const int status = HttpStatusOf(m_reply);
    if (status >= 300 && status < 400) return;  // a hop; the fetch entry's watch decides
    SendConnectionState(ConnectionStateText(ConnectionState::Receiving));
    m_pipeline.TakeHeaders(AnswerHeadersOf(*m_reply));
    if (status >= 400) return BeginErrorBody(QString(), true);
    if (!Settle(m_pipeline.Judge())) Settle(m_pipeline.CheckCoding());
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
    if (Settle(m_pipeline.Judge())) return;
    // An error page is not the file the item stands for: the item fails and
    // nothing is written. A web-page type is kept so that the page cue and
    // the automatic login still see what came back.
    const int status = HttpStatusOf(m_reply);
    const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    SendConnectionState(ConnectionStateText(ConnectionState::Error, status, reason));
    if (m_errorInWholeFetch) return FailWholeFetch();
    if (!m_errorPageType.isEmpty())
        ModifyItem([&](DownloadItem& item) { item.Text(DownloadColumn::Type) = m_errorPageType; });
    Fail(ItemText::DownloadFailed());
}

void SingleTransfer::OnReadyRead() {
    if (m_dropping || !m_reply) return;
    if (m_phase == Phase::ErrorBody) {
        // Only the beginning is looked at; nothing of it is written.
        m_pipeline.WatchOnly(TakeBuffered(*m_reply));
        if (m_pipeline.WatchFull()) EndErrorBody();
        return;
    }
    if (m_phase != Phase::Streaming && m_phase != Phase::WholeFetch) return;
    const QByteArray bytes = TakeBuffered(*m_reply);
    const int status = HttpStatusOf(m_reply);
    // The body of a hop or of a refusal is not the file's.
    if (bytes.isEmpty() || (m_phase == Phase::WholeFetch && (status < 200 || status >= 300))) return;
    if (!m_targetOpen && !OpenTarget()) return Fail(ItemText::DownloadFailed());
    const qint64 before = m_pipeline.ReceivedBytes();
    const ReceiveOutcome outcome = m_pipeline.Feed(bytes);
    const qint64 received = m_pipeline.ReceivedBytes();
    if (received > before) {
        m_sinceProgress.restart();
        ModifyItem([&](DownloadItem& item) {
            item.Text(DownloadColumn::Downloaded) = QString::number(received);
            if (!SizeUnknown())
                item.Text(DownloadColumn::Percent) =
                    QString::number(received * 100 / m_pipeline.ExpectedLength()) + QLatin1Char('%');
        });
    }
    if (Settle(outcome)) return;
    const qint64 expected = m_pipeline.ExpectedLength();
    if (m_phase == Phase::Streaming && expected > 0 && m_pipeline.CodedBytes() >= expected)
        Settle(m_pipeline.Finish());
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
    if (m_phase == Phase::ErrorBody) return EndErrorBody();
    if (m_phase != Phase::Streaming && m_phase != Phase::WholeFetch) return;
    const bool failed = m_reply->error() != QNetworkReply::NoError;
    if (failed) ReportReplyError();
    const ReceiveOutcome outcome = m_pipeline.Finish(failed);
    // The connection ended before the declared length: the missing bytes
    // cannot come any more.
    if (outcome == ReceiveOutcome::CutShort && !failed)
        SendConnectionState(
            ConnectionStateText(ConnectionState::Error, HttpStatusOf(m_reply), QStringLiteral("Connection closed")));
    Settle(outcome);
}

void SingleTransfer::OnWatchdog() {
    const qint64 quiet = m_sinceProgress.elapsed();
    if (m_phase == Phase::AwaitingHeaders) {
        if (quiet > m_limits.headerWaitMs) FailNoResponse();
    } else if (m_phase == Phase::Streaming || m_phase == Phase::WholeFetch || m_phase == Phase::ErrorBody) {
        if (quiet > m_limits.stallMs) Fail(ItemText::DownloadFailed());
    }
}

bool SingleTransfer::Settle(ReceiveOutcome outcome) {
    switch (outcome) {
        case ReceiveOutcome::Receiving:
            return false;
        case ReceiveOutcome::Complete:
            Succeed();
            return true;
        case ReceiveOutcome::TooLarge:
            SkipTooLarge();
            return true;
        default:
            break;
    }
    const bool whole = m_phase == Phase::WholeFetch;
    const QString reason = m_pipeline.Reason();
    if (!reason.isEmpty() && !(whole && outcome == ReceiveOutcome::NoBody)) TellReason(reason);
    const QString type = m_pipeline.PageTypeAfter(m_errorPageType);
    if (!type.isEmpty()) ModifyItem([&](DownloadItem& item) { item.Text(DownloadColumn::Type) = type; });
    // The whole-body fetch shows a body that did not come as no download at all.
    const bool nothing = outcome == ReceiveOutcome::CutShort || outcome == ReceiveOutcome::NoBody ||
                         outcome == ReceiveOutcome::CodingBroken ||
                         outcome == ReceiveOutcome::CodingUnreadable;
    if (whole && nothing)
        FailWholeFetch();
    else
        Fail(ItemText::DownloadFailed());
    return true;
}

void SingleTransfer::Succeed() {
    DropReply();
    const QString bytes = QString::number(m_pipeline.ReceivedBytes());
    const bool whole = m_phase == Phase::WholeFetch;
    ModifyItem([&](DownloadItem& item) {
        item.state = ItemState::Done;
        if (whole) {
            item.Text(DownloadColumn::Size) = bytes;
            item.Text(DownloadColumn::Downloaded) = bytes;
            item.Text(DownloadColumn::Percent) = ItemText::Complete();
        } else if (item.Text(DownloadColumn::Size) == ItemText::SizeUnknown() &&
                   IsNumericText(item.Text(DownloadColumn::Downloaded))) {
            item.Text(DownloadColumn::Size) = item.Text(DownloadColumn::Downloaded);
            item.Text(DownloadColumn::Percent) = ItemText::Complete();
        }
    });
    SendConnectionState(ConnectionStateText(ConnectionState::ResponseReceived));
    SendConnectionState(ConnectionStateText(ConnectionState::Completed));
    // The received file gets its true type.
    if (m_list) {
        CorrectFileType(*m_list, m_item);
        InsertBaseHref(*m_list, m_item);
    }
    Finish(true);
}

void SingleTransfer::SkipTooLarge() {
    DropReply();
    ModifyItem([](DownloadItem& item) {
        item.state = ItemState::Done;
        item.Text(DownloadColumn::Percent) = ItemText::TooLargeSkipped();
    });
    Finish(true);
}

void SingleTransfer::Fail(const QString& sizeText, bool clearProgress) {
    if (m_phase == Phase::Finished) return;
    DropReply();
    m_pipeline.Abandon();
    ModifyItem([&](DownloadItem& item) {
        MarkFailed(item);
        if (clearProgress) item.ClearProgress();
        if (!sizeText.isNull()) item.Text(DownloadColumn::Size) = sizeText;
    });
    Finish(false);
}

void SingleTransfer::TellReason(const QString& reason) {
    SendConnectionState(ConnectionStateText(ConnectionState::Error, m_reply ? HttpStatusOf(m_reply) : 0, reason));
    if (m_list) m_list->SetReason(m_item, reason);
}

void SingleTransfer::cancel() {
    Fail(ItemText::DownloadCancelled());
}

void SingleTransfer::Finish(bool done) {
    m_phase = Phase::Finished;
    m_watchdog.stop();
    TransferResult result{done, TransferResult::Ending::Reported};
    result.address = m_address;
    result.answered = m_pipeline.Answered();
    result.verdict = m_pipeline.Verdict();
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
    SendConnectionState(ConnectionStateText(ConnectionState::Error, status.isValid() ? status.toInt() : int(m_reply->error()),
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
