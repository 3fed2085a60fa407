#pragma once
// One running transfer of one download item, as its owner sees it: started
// once, cancelled at any time, and reporting its end exactly once. What the
// transfer learns is written into the item; the signal only says that it is over.
#include <QObject>
#include <QString>

#include "download/downloaditem.h"

class ItemTransfer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ItemTransfer() override = default;

    virtual DownloadItemId Item() const = 0;
    // Begins the transfer; finished is never emitted from inside Start().
    virtual void Start() = 0;
    // The user's stop: the item ends Failed as cancelled, and finished(false)
    // is emitted before cancel() returns. Nothing happens after the end.
    virtual void cancel() = 0;
    // The connection is busy with a request whose answer has not begun.
    virtual bool IsExecuting() const = 0;

Q_SIGNALS:
    // A text for status panel 3, one per change of the connection's state.
    void connectionStateChanged(const QString& text);
    // done: the item ended Done (downloaded, or skipped as too large).
    void finished(bool done);
};
