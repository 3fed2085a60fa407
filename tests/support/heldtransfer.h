#pragma once
// A method-1 transfer that stays at its request until it is cancelled: the
// session then counts as downloading (busy flag set, connection executing).
#include "download/downloadsession.h"
#include "download/itemtransfer.h"

class HeldTransfer : public ItemTransfer {
public:
    HeldTransfer(DownloadItemId item, int* cancels, QObject* parent)
        : ItemTransfer(parent), m_item(item), m_cancels(cancels) {}
    DownloadItemId Item() const override { return m_item; }
    void Start() override {}
    void cancel() override {
        if (m_ended) return;
        m_ended = true;
        if (m_cancels) ++*m_cancels;
        Q_EMIT finished({false, TransferResult::Ending::Reported});
    }
    bool IsExecuting() const override { return !m_ended; }

private:
    DownloadItemId m_item;
    int* m_cancels;
    bool m_ended = false;
};

// Every transfer the session starts from now on is held.
inline void HoldTransfers(DownloadSession& session, int* cancels = nullptr) {
    session.SetTransferFactory([cancels](const TransferOrder& order, QObject* parent) {
        return new HeldTransfer(order.item, cancels, parent);
    });
}

// Starts a held transfer of the item in the session.
inline void HoldTransfer(DownloadSession& session, DownloadItemId item, int* cancels = nullptr) {
    HoldTransfers(session, cancels);
    session.StartSingleTransfer(item);
}
