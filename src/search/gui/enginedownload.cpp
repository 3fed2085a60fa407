#include "search/gui/enginedownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "download/listitemfiles.h"
#include "download/transferreasons.h"
#include "platform/fetchpolicy.h"
#include "platform/siterefusal.h"
#include "search/gui/browserprofile.h"
#include "search/gui/quietpage.h"

namespace {

constexpr qint64 kCopyPieceBytes = 1024 * 1024;
const QString kStagedName = QStringLiteral("body");
// After a load that ended without a page, the file to save comes at once, or not at all.
constexpr int kNoFileGraceMs = 1500;

}  // namespace

EngineDownload::EngineDownload(DownloadListModel* list, DownloadItemId item, const QString& address,
                               const QString& targetPath, const Settings& settings, QObject* parent)
    : ItemTransfer(parent),
      m_list(list),
      m_item(item),
      m_address(address.trimmed()),
      m_targetPath(targetPath),
      m_settings(settings),
      m_pipeline(settings.maxFileSizeMB) {
    m_noFile.setSingleShot(true);
    m_noFile.setInterval(kNoFileGraceMs);
    connect(&m_noFile, &QTimer::timeout, this, [this] {
        if (!m_download) Fail(TransferReason::EngineGotPage());
    });
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this,
            [this] { Fail(TransferReason::EngineFailed(QStringLiteral("超时"))); });
}

// The pipeline gives up the placeholder as it goes.
EngineDownload::~EngineDownload() {
    StopEngine();
}

void EngineDownload::Start() {
    if (m_running || m_ended) return;
    m_running = true;
    if (m_list) m_list->SetReason(m_item, QString());
    const QUrl url(m_address);
    const QFileInfo target(m_targetPath);
    m_staging =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillmere-download-XXXXXX"));
    // The name counts as taken from now on; a file already there stays until
    // the new one replaces it.
    m_pipeline.SetTarget(target.fileName());
    const bool held = m_pipeline.OpenFolder(m_targetPath.isEmpty() ? QString() : target.path()) &&
                      m_pipeline.Reserve(ReceivePipeline::Reservation::Placeholder);
    if (!fetchpolicy::IsFetchable(url) || !held || !m_staging->isValid()) {
        QTimer::singleShot(0, this, [this] { Fail(QString()); });
        return;
    }
    m_page = new QuietPage(SharedBrowserProfile());
    connect(SharedBrowserProfile(), &QWebEngineProfile::downloadRequested, this,
            &EngineDownload::OnDownloadRequested);
    connect(m_page, &QWebEnginePage::loadFinished, this, &EngineDownload::OnLoadFinished);
    m_stall.start(m_settings.stallLimitMs);
    // A navigation, as the browser makes when the user opens the address.
    m_page->load(url);
}

void EngineDownload::OnDownloadRequested(QWebEngineDownloadRequest* download) {
    if (!m_running || !m_page || download->page() != m_page || m_download) return;
    m_download = download;
    m_noFile.stop();
    download->setDownloadDirectory(m_staging->path());
    download->setDownloadFileName(kStagedName);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, &EngineDownload::OnProgress);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, &EngineDownload::OnProgress);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            &EngineDownload::OnDownloadFinished);
    download->accept();
    m_stall.start(m_settings.stallLimitMs);
}

void EngineDownload::OnLoadFinished(bool ok) {
    if (!m_running || m_download || !m_page) return;
    const QString title = m_page->title();
    // A bot check's page: its script passes it and loads the file.
    if (IsChallengeTitle(title)) {
        m_lastTitle = title;
        return;
    }
    // A page the browser shows is no file. A navigation that turns into a
    // download ends without a page (ok is false) and the download follows at
    // once; an error page ends the same way, and no download follows.
    if (ok)
        Fail(TransferReason::EngineGotPage());
    else
        m_noFile.start();
}

void EngineDownload::OnProgress() {
    if (!m_running || !m_download) return;
    m_stall.start(m_settings.stallLimitMs);
    const qint64 received = m_download->receivedBytes();
    const qint64 total = m_download->totalBytes();
    if (m_pipeline.CheckSize(double(qMax(received, total))) == ReceiveOutcome::TooLarge)
        return SkipTooLarge(received, total);
    if (!m_list) return;
    m_list->Modify(m_item, [&](DownloadItem& item) {
        item.Text(DownloadColumn::Size) = total > 0 ? QString::number(total) : ItemText::SizeUnknown();
        item.Text(DownloadColumn::Downloaded) = QString::number(received);
        item.Text(DownloadColumn::Percent) =
            total > 0 ? QString::number(received * 100 / total) + QLatin1Char('%') : QString();
    });
}

void EngineDownload::SkipTooLarge(qint64 received, qint64 total) {
    // As both methods show a file above the size limit.
    StopEngine();
    if (m_list) {
        m_list->Modify(m_item, [&](DownloadItem& item) {
            item.state = ItemState::Done;
            item.Text(DownloadColumn::Size) = total > 0 ? QString::number(total) : ItemText::SizeUnknown();
            item.Text(DownloadColumn::Downloaded) = QString::number(received);
            item.Text(DownloadColumn::Percent) = ItemText::TooLargeSkipped();
        });
    }
    End(true);
}

void EngineDownload::OnDownloadFinished() {
    if (!m_running || !m_download || !m_download->isFinished()) return;
    if (m_download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
        Fail(TransferReason::EngineFailed(m_download->interruptReasonString()));
        return;
    }
    const QString staged = QDir(m_download->downloadDirectory()).filePath(m_download->downloadFileName());
    const qint64 length = m_download->receivedBytes();
    if (length <= 0 || QFileInfo(staged).size() != length) {
        Fail(TransferReason::NoBody());
        return;
    }
    Settle(Receive(staged));
}

ReceiveOutcome EngineDownload::Receive(const QString& staged) {
    // What the engine saved is judged as any answer is: a refusal page is no file.
    AnswerHeaders answer;
    answer.httpStatus = 200;
    m_pipeline.TakeHeaders(answer);
    QFile source(staged);
    if (!source.open(QIODevice::ReadOnly) || !m_pipeline.BeginBody()) return ReceiveOutcome::WriteFailed;
    ReceiveOutcome outcome = m_pipeline.StartBody(false, QByteArray());
    while (outcome == ReceiveOutcome::Receiving && !source.atEnd()) {
        const QByteArray piece = source.read(kCopyPieceBytes);
        if (piece.isEmpty()) return ReceiveOutcome::WriteFailed;
        outcome = m_pipeline.Feed(piece);
    }
    return outcome == ReceiveOutcome::Receiving ? m_pipeline.Finish() : outcome;
}

void EngineDownload::Settle(ReceiveOutcome outcome) {
    if (outcome == ReceiveOutcome::TooLarge)
        return SkipTooLarge(m_download->receivedBytes(), m_download->totalBytes());
    if (outcome != ReceiveOutcome::Complete) return Fail(m_pipeline.Reason());
    const QString length = QString::number(m_pipeline.ReceivedBytes());
    StopEngine();
    if (m_list) {
        m_list->Modify(m_item, [&](DownloadItem& item) {
            item.state = ItemState::Done;
            item.Text(DownloadColumn::Size) = length;
            item.Text(DownloadColumn::Downloaded) = length;
            item.Text(DownloadColumn::Percent) = ItemText::Complete();
        });
        CorrectFileType(*m_list, m_item);
    }
    End(true);
}

void EngineDownload::cancel() {
    if (m_ended) return;
    StopEngine();
    m_pipeline.Abandon();
    m_ended = true;
    m_running = false;
    Q_EMIT finished(TransferResult(false, TransferResult::Ending::Abandoned));
}

void EngineDownload::Fail(const QString& reason) {
    if (m_ended) return;
    StopEngine();
    m_pipeline.Abandon();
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

void EngineDownload::StopEngine() {
    m_stall.stop();
    m_noFile.stop();
    // Only a started download has a page and listens to the profile (which
    // is not to be made again here, at the program's end say).
    if (m_page)
        disconnect(SharedBrowserProfile(), &QWebEngineProfile::downloadRequested, this,
                   &EngineDownload::OnDownloadRequested);
    if (m_download) {
        disconnect(m_download, nullptr, this, nullptr);
        if (!m_download->isFinished()) m_download->cancel();
        m_download = nullptr;
    }
    if (m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        m_page->deleteLater();
        m_page = nullptr;
    }
    // The staged file goes with its folder.
    m_staging.reset();
}

ItemTransfer* MakeEngineDownload(DownloadListModel* list, DownloadItemId item, const QString& address,
                                 const QString& targetPath, double maxFileSizeMB, QObject* parent) {
    EngineDownload::Settings settings;
    settings.maxFileSizeMB = maxFileSizeMB;
    return new EngineDownload(list, item, address, targetPath, settings, parent);
}
