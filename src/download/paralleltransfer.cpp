#include "download/paralleltransfer.h"

#include "download/listitemfiles.h"

namespace {

constexpr double kBytesPerMB = 1024.0 * 1024.0;

}  // namespace

ParallelTransfer::ParallelTransfer(DownloadListModel* list, DownloadItemId item, int slot,
                                   const QString& address, const QString& targetPath,
                                   QNetworkAccessManager* network, Clock& clock, const Settings& settings,
                                   QObject* parent)
    : ItemTransfer(parent),
      m_list(list),
      m_item(item),
      m_address(address),
      m_targetPath(targetPath),
      m_settings(settings),
      m_control(new Downloader(slot, network, clock, this)) {
    m_control->setObjectName(QStringLiteral("Downloader1"));
    m_control->SetWatchdog(settings.watchdog);
    m_control->SetBodyLimit(BodyLimitBytes());
    connect(m_control, &Downloader::DownloadProgress, this,
            [this](qint64 cur, qint64 max, const QString&) { OnProgress(cur, max); });
    connect(m_control, &Downloader::DownloadComplete, this,
            [this](qint64 cur, qint64 max, const QString&) { OnComplete(cur, max); });
    connect(m_control, &Downloader::DownloadError, this,
            [this](const QString&, const QString&) { OnError(); });
    connect(m_control, &Downloader::DownloadTooLarge, this,
            [this](qint64 cur, const QString&) { OnTooLarge(cur); });
}

// The control is a child: it ends its read and removes its placeholder as it goes.
ParallelTransfer::~ParallelTransfer() = default;

void ParallelTransfer::Start() {
    if (m_list) m_list->SetReason(m_item, QString());
    const DownloadItem* item = m_list ? m_list->Find(m_item) : nullptr;
    m_control->BeginDownload(m_address, m_targetPath, item ? item->tag : QString());
}

void ParallelTransfer::cancel() {
    if (m_ended) return;
    m_control->Release();
    End(false, TransferResult::Ending::Abandoned);
}

bool ParallelTransfer::IsExecuting() const {
    return !m_ended && m_control->IsRunning();
}

qint64 ParallelTransfer::BodyLimitBytes() const {
    // The limit compares size / 1024 / 1024 with the setting by greater-than,
    // so a body of exactly the limit is still taken.
    const double megabytes = m_settings.maxFileSizeMB;
    if (!(megabytes > 0)) return 0;
    if (megabytes >= 8.0 * 1024 * 1024) return -1;  // beyond any real file
    return qint64(megabytes * kBytesPerMB);
}

QString ParallelTransfer::PercentText(qint64 curBytes, qint64 maxBytes) {
    if (maxBytes <= 0) return QString();
    return QString::number(curBytes * 100 / maxBytes) + QLatin1Char('%');
}

void ParallelTransfer::ShowProgress(qint64 curBytes, qint64 maxBytes) {
    if (!m_list) return;
    m_list->Modify(m_item, [&](DownloadItem& changed) {
        changed.Text(DownloadColumn::Size) = QString::number(maxBytes);
        changed.Text(DownloadColumn::Downloaded) = QString::number(curBytes);
        changed.Text(DownloadColumn::Percent) = PercentText(curBytes, maxBytes);
    });
}

void ParallelTransfer::OnProgress(qint64 curBytes, qint64 maxBytes) {
    if (m_ended || !m_list || !m_list->Find(m_item) || !(maxBytes > 0 && curBytes <= maxBytes)) return;
    ShowProgress(curBytes, maxBytes);
    if (double(maxBytes) / kBytesPerMB > m_settings.maxFileSizeMB) {
        // Unloading ends the read and takes the placeholder away.
        m_control->Release();
        SkipTooLarge();
    }
}

void ParallelTransfer::SkipTooLarge() {
    if (m_list) {
        m_list->Modify(m_item, [](DownloadItem& changed) {
            changed.state = ItemState::Done;
            changed.Text(DownloadColumn::Percent) = ItemText::TooLargeSkipped();
        });
    }
    End(true, TransferResult::Ending::Quiet);
}

void ParallelTransfer::OnComplete(qint64 curBytes, qint64 maxBytes) {
    if (m_ended) return;
    // An item that has left the list meanwhile still frees its slot.
    if (!m_list || !m_list->Find(m_item)) {
        End(false, TransferResult::Ending::Quiet);
        return;
    }
    if (maxBytes > 0 && curBytes <= maxBytes) ShowProgress(curBytes, maxBytes);
    m_list->Modify(m_item, [](DownloadItem& changed) {
        changed.state = changed.Text(DownloadColumn::Percent) == ItemText::Complete() ? ItemState::Done
                                                                                      : ItemState::Failed;
    });
    CorrectFileType(*m_list, m_item);
    InsertBaseHref(*m_list, m_item);
    const DownloadItem* ended = m_list->Find(m_item);
    End(ended && ended->state == ItemState::Done, TransferResult::Ending::Reported);
}

void ParallelTransfer::OnError() {
    if (m_ended) return;
    bool webPage = false;
    if (m_list && m_list->Find(m_item)) {
        const QString type = m_control->ErrorPageType();
        webPage = IsWebPageType(type);
        m_list->Modify(m_item, [&](DownloadItem& changed) {
            changed.state = ItemState::Failed;
            if (!type.isEmpty()) changed.Text(DownloadColumn::Type) = type;
            changed.reason = m_control->FailureReason();
        });
    }
    End(false, webPage ? TransferResult::Ending::Reported : TransferResult::Ending::Quiet);
}

void ParallelTransfer::OnTooLarge(qint64 curBytes) {
    if (m_ended) return;
    if (!m_list || !m_list->Find(m_item)) {
        End(false, TransferResult::Ending::Quiet);
        return;
    }
    // As the single-connection method shows a body of undeclared length that
    // outgrew the limit.
    m_list->Modify(m_item, [&](DownloadItem& changed) {
        changed.Text(DownloadColumn::Size) = ItemText::SizeUnknown();
        changed.Text(DownloadColumn::Downloaded) = QString::number(curBytes);
    });
    SkipTooLarge();
}

void ParallelTransfer::End(bool done, TransferResult::Ending ending) {
    m_ended = true;
    TransferResult result{done, ending};
    result.address = m_control->Address();
    result.answered = m_control->Answered();
    result.verdict = m_control->Verdict();
    Q_EMIT finished(result);
}
