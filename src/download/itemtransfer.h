#pragma once
// One running transfer of one download item, as the download session sees it,
// whichever method runs it: started once, cancelled at any time, and reporting
// its end exactly once. What the transfer learns is written into the item; the
// signal only says that it is over and how the end is to be taken.
#include <QMetaType>
#include <QObject>
#include <QString>

#include "download/downloaditem.h"
#include "platform/siterefusal.h"

// How a transfer ended, as far as the session's bookkeeping is concerned.
struct TransferResult {
    enum class Ending {
        // Its outcome stands in the item: the end is shown ("完成下载:"), the
        // cues and the automatic login follow, and the interval counts from it.
        Reported,
        // Over without a report of its own (an error, a time-out, a file too
        // large for the size limit): only the interval counts from it.
        Quiet,
        // Given up by a stop or an unload: nothing follows.
        Abandoned,
    };
    TransferResult(bool itemDone = false, Ending howEnded = Ending::Reported)
        : done(itemDone), ending(howEnded) {}

    // The item ended Done (downloaded, or skipped as too large).
    bool done = false;
    Ending ending = Ending::Reported;
    // What the site answered, for the record of its host: the address asked,
    // whether an HTTP answer came at all, and whether it refused us.
    QString address;
    bool answered = false;
    SiteVerdict verdict;
};
Q_DECLARE_METATYPE(TransferResult)

class ItemTransfer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ItemTransfer() override = default;

    virtual DownloadItemId Item() const = 0;
    // Begins the transfer; finished is never emitted from inside Start().
    virtual void Start() = 0;
    // The user's stop. Emits finished before it returns; nothing happens after
    // the end. Method 1 writes "下载取消" into its item; method 2 leaves the
    // item as it is (the stop then fails every Downloading item itself).
    virtual void cancel() = 0;
    // The connection is busy with a request whose answer has not begun (or,
    // in method 1, with its whole-body fetch).
    virtual bool IsExecuting() const = 0;

Q_SIGNALS:
    // A text for status panel 3, one per change of the connection's state.
    void connectionStateChanged(const QString& text);
    void finished(const TransferResult& result);
};
