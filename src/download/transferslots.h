#pragma once
// The parallel transfers of the multi-connection method as the scheduler sees
// them: slots 1 to 6, each free or running one transfer of one item. Slot 0
// exists and never transfers.
#include <QString>
#include <functional>

#include "download/downloaditem.h"

class TransferSlots {
public:
    virtual ~TransferSlots() = default;

    // Busy while the slot's transfer control is loaded.
    virtual bool IsSlotBusy(int slot) const = 0;

    // Loads the slot's transfer control and starts reading address into
    // targetPath for the item; the slot stays busy until that transfer ends.
    virtual void 多线程下载(int slot, DownloadItemId item, const QString& address, const QString& targetPath) = 0;

    // Unloads the controls of slots 1 to 6; each abandons its transfer.
    virtual void UnloadAll() = 0;

    // Loaded transfer controls, the never-transferring one of slot 0 included
    // (so 1 when nothing runs).
    virtual int CountDownloaderControls() const = 0;

    // Called after a transfer has ended and its slot is free again, so that
    // the scheduler can refill the slot at once when the interval is 0.
    std::function<void(int slot)> onSlotFreed;
};
