#pragma once
// A download made by the browser engine itself (browser/gui/enginefilefetch.h),
// for sites that let only a real browser through: our plain requests keep
// meeting a bot check although the user passed it in the search window. The
// download session plugs it in for such hosts.
//
// The item's file is never written by path, and nothing is under its final
// name until the file is complete: the engine saves into a staging folder of
// its own; the finished file's bytes are then fed to the receive pipeline
// (download/receivepipeline.h), as a transfer's body is, which judges them,
// holds the size limit and the complete-file rule and puts them in place in
// the save folder as it was opened when the transfer began. The name is
// claimed at the start with the two placeholder bytes 01 00 (as the
// multi-connection method does), so that transfers started meanwhile number
// their names past it; a transfer that does not complete removes its
// placeholder again.
//
// finished is emitted exactly once, never from inside Start().
#include <QPointer>
#include <QString>

#include "browser/gui/enginefilefetch.h"
#include "download/downloadlistmodel.h"
#include "download/itemtransfer.h"
#include "download/receivepipeline.h"

class EngineDownload : public ItemTransfer {
    Q_OBJECT
public:
    struct Settings {
        // Bodies above this many megabytes are skipped ("大文件，跳过").
        double maxFileSizeMB = 10;
        // The transfer gives up after this long without a new byte (or
        // without a file to save at all).
        int stallLimitMs = 120000;
    };

    // targetPath: the file the item becomes, chosen by the same-name policy.
    EngineDownload(DownloadListModel* list, DownloadItemId item, const QString& address,
                   const QString& targetPath, const Settings& settings, QObject* parent = nullptr);
    ~EngineDownload() override;

    DownloadItemId Item() const override { return m_item; }
    void Start() override;
    // Ends the download at once, keeping no file; the item is left as it is.
    void cancel() override;
    bool IsExecuting() const override { return m_fetch.IsWaitingForFile(); }

private:
    void OnProgress(qint64 received, qint64 total);
    void OnSaved(const QString& staged, qint64 length);
    void OnFailed(EngineFileFetch::Failure failure, const QString& detail);
    // Feeds the staged file to the pipeline and puts it in place.
    ReceiveOutcome Receive(const QString& staged);
    // Shows what the pipeline reported (the transfer has ended).
    void Settle(ReceiveOutcome outcome, qint64 received, qint64 total);
    void SkipTooLarge(qint64 received, qint64 total);
    void Fail(const QString& reason);
    void End(bool done);

    QPointer<DownloadListModel> m_list;
    const DownloadItemId m_item;
    const QString m_address;
    const QString m_targetPath;
    const Settings m_settings;

    ReceivePipeline m_pipeline;
    EngineFileFetch m_fetch;
    qint64 m_received = 0;
    qint64 m_total = -1;
    bool m_running = false;
    bool m_ended = false;
};

// The transfer for the download session's engine fall-back.
ItemTransfer* MakeEngineDownload(DownloadListModel* list, DownloadItemId item, const QString& address,
                                 const QString& targetPath, double maxFileSizeMB, QObject* parent);
