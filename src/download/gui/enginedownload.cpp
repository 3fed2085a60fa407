/*
 * Downloads one list item through the browser engine and brings the result into the save folder by
 * way of the receive pipeline. Start claims the name and reserves a placeholder before the engine
 * fetches; progress reports update the item's columns, and the saved staging file is copied piece
 * by piece into the pipeline, whose outcome decides how the item ends. Completion, failure and the
 * size limit meet in End, while cancel reports by itself and leaves the item alone. m_ended marks
 * the end, after which Start, Fail and cancel do nothing.
 */
#include "download/gui/enginedownload.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "download/listitemfiles.h"
#include "download/transferreasons.h"

namespace {

// Bounds the memory a copy needs: a file of 2.5 MiB goes through in three reads, the last of them
// half full.
constexpr qint64 kCopyPieceBytes = 1024 * 1024;

}  // namespace

// m_pipeline and m_fetch are built from m_settings and m_address, so those members must stay
// declared before them.
EngineDownload::EngineDownload(DownloadListModel* list, DownloadItemId item, const QString& address,
                               const QString& targetPath, const Settings& settings, QObject* parent)
    : ItemTransfer(parent),
      m_list(list),
      m_item(item),
      m_address(address.trimmed()),
      m_targetPath(targetPath),
      m_settings(settings),
      m_pipeline(settings.maxFileSizeMB),
      m_fetch(m_address, settings.stallLimitMs) {
    connect(&m_fetch, &EngineFileFetch::progress, this, &EngineDownload::OnProgress);
    connect(&m_fetch, &EngineFileFetch::saved, this, &EngineDownload::OnSaved);
    connect(&m_fetch, &EngineFileFetch::failed, this, &EngineDownload::OnFailed);
}

// The pipeline gives up the placeholder as it goes.
EngineDownload::~EngineDownload() = default;

void EngineDownload::Start() {
    if (m_running || m_ended) return;
    m_running = true;
    if (m_list) m_list->SetReason(m_item, QString());
    const QFileInfo target(m_targetPath);
    // The name counts as taken from now on, and is the item's; a file already
    // there stays until the new one replaces it.
    if (m_list) m_list->ClaimFile(m_item, m_targetPath);
    m_pipeline.SetTarget(target.fileName());
    // The placeholder is reserved only once the folder is open. An empty target path is handed on
    // as an empty folder name.
    const bool held = m_pipeline.OpenFolder(m_targetPath.isEmpty() ? QString() : target.path()) &&
                      m_pipeline.Reserve(ReceivePipeline::Reservation::Placeholder);
    if (!held) {
        // Queued, so that finished comes after Start has returned. With this as context, the call
        // is dropped if the object is deleted first.
        QTimer::singleShot(0, this, [this] { Fail(QString()); });
        return;
    }
    m_fetch.Start();
}

void EngineDownload::OnProgress(qint64 received, qint64 total) {
    m_received = received;
    m_total = total;
    // An announced size above the limit ends the transfer at the first report, before the bytes
    // arrive. With an unknown total of -1 the received count decides.
    if (m_pipeline.CheckSize(double(qMax(received, total))) == ReceiveOutcome::TooLarge)
        return SkipTooLarge(received, total);
    if (!m_list) return;
    m_list->Modify(m_item, [&](DownloadItem& item) {
        item.Text(DownloadColumn::Size) = total > 0 ? QString::number(total) : ItemText::SizeUnknown();
        item.Text(DownloadColumn::Downloaded) = QString::number(received);
        // Whole-number division rounds down: 999 of 1000 bytes shows 99%, and 100% needs every
        // byte. The test on total also keeps zero out of the division.
        item.Text(DownloadColumn::Percent) =
            total > 0 ? QString::number(received * 100 / total) + QLatin1Char('%') : QString();
    });
}

void EngineDownload::SkipTooLarge(qint64 received, qint64 total) {
    // As both methods show a file above the size limit.
    m_fetch.Stop();
    if (m_list) {
        m_list->Modify(m_item, [&](DownloadItem& item) {
            item.state = ItemState::Done;
            item.Text(DownloadColumn::Size) = total > 0 ? QString::number(total) : ItemText::SizeUnknown();
            item.Text(DownloadColumn::Downloaded) = QString::number(received);
            item.Text(DownloadColumn::Percent) = ItemText::TooLargeSkipped();
        });
    }
    // A skipped file counts as done, so the item does not join the failed ones.
    End(true);
}

void EngineDownload::OnSaved(const QString& staged, qint64 length) {
    if (length <= 0) return Fail(TransferReason::NoBody());
    Settle(Receive(staged), length, m_total);
}

void EngineDownload::OnFailed(EngineFileFetch::Failure failure, const QString& detail) {
    // NotFetchable leaves the reason empty; the other cases give the user a text to read.
    switch (failure) {
        case EngineFileFetch::Failure::NotFetchable:
            return Fail(QString());
        case EngineFileFetch::Failure::PageShown:
            return Fail(TransferReason::EngineGotPage());
        case EngineFileFetch::Failure::EngineError:
            return Fail(TransferReason::EngineFailed(detail));
        case EngineFileFetch::Failure::TimedOut:
            return Fail(TransferReason::EngineFailed(QStringLiteral("超时")));
    }
}

ReceiveOutcome EngineDownload::Receive(const QString& staged) {
    // What the engine saved is judged as any answer is: a refusal page is no file.
    AnswerHeaders answer;
    // The engine hands over a file without its status line, so the pipeline is told of a plain
    // success and judges by the content.
    answer.httpStatus = 200;
    m_pipeline.TakeHeaders(answer);
    QFile source(staged);
    if (!source.open(QIODevice::ReadOnly) || !m_pipeline.BeginBody()) return ReceiveOutcome::WriteFailed;
    ReceiveOutcome outcome = m_pipeline.StartBody(false, QByteArray());
    while (outcome == ReceiveOutcome::Receiving && !source.atEnd()) {
        const QByteArray piece = source.read(kCopyPieceBytes);
        // No bytes before the end of the file means the read failed. Without this return the loop
        // would go round forever.
        if (piece.isEmpty()) return ReceiveOutcome::WriteFailed;
        outcome = m_pipeline.Feed(piece);
    }
    // Finish runs only while the pipeline is still receiving; an outcome that ended the loop early
    // is passed on unchanged.
    return outcome == ReceiveOutcome::Receiving ? m_pipeline.Finish() : outcome;
}

void EngineDownload::Settle(ReceiveOutcome outcome, qint64 received, qint64 total) {
    if (outcome == ReceiveOutcome::TooLarge) return SkipTooLarge(received, total);
    if (outcome != ReceiveOutcome::Complete) return Fail(m_pipeline.Reason());
    const QString length = QString::number(m_pipeline.ReceivedBytes());
    m_fetch.Stop();
    if (m_list) {
        m_list->Modify(m_item, [&](DownloadItem& item) {
            item.state = ItemState::Done;
            item.Text(DownloadColumn::Size) = length;
            item.Text(DownloadColumn::Downloaded) = length;
            item.Text(DownloadColumn::Percent) = ItemText::Complete();
        });
        // Runs after the item is marked done and outside the Modify callback, when the file is
        // already in place.
        CorrectFileType(*m_list, m_item);
    }
    End(true);
}

void EngineDownload::cancel() {
    if (m_ended) return;
    m_fetch.Stop();
    m_pipeline.Abandon();
    // Set before the signal, so a receiver that calls cancel again from its handler finds nothing
    // left to do.
    m_ended = true;
    m_running = false;
    Q_EMIT finished(TransferResult(false, TransferResult::Ending::Abandoned));
}

void EngineDownload::Fail(const QString& reason) {
    // The failure queued by Start can arrive after a cancel; this keeps finished from being
    // emitted a second time.
    if (m_ended) return;
    m_fetch.Stop();
    m_pipeline.Abandon();
    // The list may be gone before the transfer. The item is then left out, but the end is still
    // reported.
    if (m_list) {
        m_list->Modify(m_item, [&](DownloadItem& item) {
            MarkFailed(item);
            item.reason = reason;
        });
    }
    End(false);
}

void EngineDownload::End(bool done) {
    m_ended = true;
    m_running = false;
    TransferResult result(done, TransferResult::Ending::Reported);
    result.address = m_address;
    Q_EMIT finished(result);
}

ItemTransfer* MakeEngineDownload(DownloadListModel* list, DownloadItemId item, const QString& address,
                                 const QString& targetPath, double maxFileSizeMB, QObject* parent) {
    // Only the size limit is passed in; the stall limit keeps its default of 120000 ms, two
    // minutes.
    EngineDownload::Settings settings;
    settings.maxFileSizeMB = maxFileSizeMB;
    return new EngineDownload(list, item, address, targetPath, settings, parent);
}
