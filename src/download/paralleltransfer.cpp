/*
 * Runs one item's download through a single Downloader and writes what happens into the item's row
 * of the list. Start hands the address and target to the control, whose four signals then come
 * back to the On... handlers. Each handler drops events once m_ended is set and looks the item up
 * again, because the list or the item may be gone by then. The handlers and cancel() all finish
 * through End, which emits the result.
 */
#include "download/paralleltransfer.h"

#include "download/listitemfiles.h"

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
    m_control->SetSizeLimit(settings.maxFileSizeMB);
    // With this as the context object, Qt drops the connections when the transfer is destroyed, so
    // the lambdas never run on a dead object.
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
    // The target is the item's from here on; the control makes its placeholder now.
    if (item) m_list->ClaimFile(m_item, m_targetPath);
    // Without a list or a matching item the read still begins, with an empty tag and no file
    // claimed; its completion or error then ends as Quiet.
    m_control->BeginDownload(m_address, m_targetPath, item ? item->tag : QString());
}

void ParallelTransfer::cancel() {
    if (m_ended) return;
    m_control->Release();
    End(false, TransferResult::Ending::Abandoned);
}

bool ParallelTransfer::IsExecuting() const {
    // End sets m_ended before it emits, so this already answers false inside the slots of
    // finished.
    return !m_ended && m_control->IsRunning();
}

QString ParallelTransfer::PercentText(qint64 curBytes, qint64 maxBytes) {
    if (maxBytes <= 0) return QString();
    // Integer division rounds down: 999 of 1000 gives 99900 / 1000 = "99%". With curBytes no
    // larger than maxBytes, only equal counts give "100%", which OnComplete relies on.
    return QString::number(curBytes * 100 / maxBytes) + QLatin1Char('%');
}

void ParallelTransfer::ShowProgress(qint64 curBytes, qint64 maxBytes) {
    if (!m_list) return;
    m_totalShown = true;
    m_list->Modify(m_item, [&](DownloadItem& changed) {
        changed.Text(DownloadColumn::Size) = QString::number(maxBytes);
        changed.Text(DownloadColumn::Downloaded) = QString::number(curBytes);
        changed.Text(DownloadColumn::Percent) = PercentText(curBytes, maxBytes);
    });
}

void ParallelTransfer::OnProgress(qint64 curBytes, qint64 maxBytes) {
    // An unknown total (0 or less) or a count above it leaves the columns as they were.
    if (m_ended || !m_list || !m_list->Find(m_item) || !(maxBytes > 0 && curBytes <= maxBytes)) return;
    ShowProgress(curBytes, maxBytes);
}

void ParallelTransfer::SkipTooLarge() {
    if (m_list) {
        m_list->Modify(m_item, [](DownloadItem& changed) {
            changed.state = ItemState::Done;
            changed.Text(DownloadColumn::Percent) = ItemText::TooLargeSkipped();
        });
    }
    // A skipped file counts as done although no file was received.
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
    // The text decides, not the byte counts: 500 of 1000 reads "50%" and fails. When the final
    // counts are unusable, the text left by earlier progress is what gets compared.
    m_list->Modify(m_item, [](DownloadItem& changed) {
        if (changed.Text(DownloadColumn::Percent) == ItemText::Complete())
            changed.state = ItemState::Done;
        else
            MarkFailed(changed);
    });
    CorrectFileType(*m_list, m_item);
    InsertBaseHref(*m_list, m_item);
    // Looked up afresh after the changes above; an item no longer found counts as not done.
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
            MarkFailed(changed);
            // An empty type leaves the column's earlier text in place.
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
    // A declared total stays as its progress showed it; a body of undeclared
    // length that outgrew the limit shows as the single-connection method
    // shows it.
    m_list->Modify(m_item, [&](DownloadItem& changed) {
        if (!m_totalShown) changed.Text(DownloadColumn::Size) = ItemText::SizeUnknown();
        changed.Text(DownloadColumn::Downloaded) = QString::number(curBytes);
    });
    SkipTooLarge();
}

void ParallelTransfer::End(bool done, TransferResult::Ending ending) {
    // Set before the emit, so a slot that calls cancel() returns at once instead of ending the
    // transfer twice.
    m_ended = true;
    TransferResult result{done, ending};
    result.address = m_control->Address();
    result.answered = m_control->Answered();
    result.verdict = m_control->Verdict();
    Q_EMIT finished(result);
}
