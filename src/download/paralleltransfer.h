#pragma once
// Method 2 for one item: one slot's transfer control Downloader (member of the
// control array Downloader1) reading one address, and the handlers that turn
// the control's events into the item's columns and state. The download session
// runs up to six of these side by side, one per slot.
//
// - A progress with a usable total fills columns 2 to 4; a body above the
//   size limit (the control tells) skips the file as too large (Done,
//   "大文件，跳过").
// - A completion makes the item Done when column 4 reads exactly "100%",
//   Failed otherwise; the received file then gets its true type and, for a
//   saved page, its base address. The end is reported.
// - An error makes the item Failed without a text; a complete body that the
//   complete-file rule refused leaves its reason in the item. A failed item
//   never reads 100%. An error answer
//   that was a web page keeps its type in the item and its end is reported,
//   so that the page rules see it as they do in method 1.
//
// finished is emitted once, from the control's event or from cancel(); the
// control has ended its read and removed its placeholder by then.
#include <QPointer>

#include "download/downloader.h"
#include "download/downloadlistmodel.h"
#include "download/itemtransfer.h"

class ParallelTransfer : public ItemTransfer {
    Q_OBJECT
public:
    struct Settings {
        // MaxFileSizeMB of the settings.
        double maxFileSizeMB = 10;
        Downloader::Watchdog watchdog;
    };

    ParallelTransfer(DownloadListModel* list, DownloadItemId item, int slot, const QString& address,
                     const QString& targetPath, QNetworkAccessManager* network, Clock& clock,
                     const Settings& settings, QObject* parent = nullptr);
    ~ParallelTransfer() override;

    DownloadItemId Item() const override { return m_item; }
    int Slot() const { return m_control->Index(); }
    // BeginDownload on the control.
    void Start() override;
    // Unloads the control: the read ends, the placeholder goes, the item is
    // left as it is, and the end is abandoned.
    void cancel() override;
    bool IsExecuting() const override;

    // The slot's control, for watching its events.
    Downloader* Control() const { return m_control; }

    // The percent text of a progress: the integer part of cur / max x 100
    // followed by "%" ("99%" for 990 of 1000).
    static QString PercentText(qint64 curBytes, qint64 maxBytes);

private:
    void OnProgress(qint64 curBytes, qint64 maxBytes);
    void OnComplete(qint64 curBytes, qint64 maxBytes);
    void OnError();
    void OnTooLarge(qint64 curBytes);
    // Columns 2 to 4 from a progress with a usable total.
    void ShowProgress(qint64 curBytes, qint64 maxBytes);
    void SkipTooLarge();
    void End(bool done, TransferResult::Ending ending);

    QPointer<DownloadListModel> m_list;
    const DownloadItemId m_item;
    const QString m_address;
    const QString m_targetPath;
    const Settings m_settings;
    Downloader* m_control;
    bool m_totalShown = false;  // a progress showed a declared total
    bool m_ended = false;
};
