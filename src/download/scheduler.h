#pragma once
// The download scheduler: decides when the next waiting item starts, with
// which method and in how many parallel transfers, and keeps the indicators
// and automatic options going. It transfers nothing itself; it asks its
// session to run method 1 (one item at a time) or to fill the slots of
// method 2, and reads the session's state.
//
// The session forwards the window's two timers: Timer_Down to Tick() and
// Timer1 to Housekeeping(). The interval counts on a monotonic clock from the
// end of the last transfer (or the session's start). With interval 0 the next
// item starts as soon as a transfer ends, without waiting for the next tick.
#include <QObject>

#include "download/downloaditem.h"
#include "download/downloadoptions.h"
#include "download/filenaming.h"

class DownloadSession;

class DownloadScheduler : public QObject {
    Q_OBJECT
public:
    // A child of the session it schedules.
    explicit DownloadScheduler(DownloadSession& session);

    void Tick();          // Timer_Down
    void Housekeeping();  // Timer1

    // A transfer has ended and its slot is free: with interval 0 the next one
    // starts once the ending event is over, never from inside it.
    void TransferEnded();

private:
    void TickSingle(const DownloadOptions& options);
    void TickSlots(const DownloadOptions& options);
    // The first Waiting item that needs downloading, cleaned on the way.
    DownloadItemId ChooseNext(SameNameAction policy, bool createFolders);

    DownloadSession& m_session;
    bool m_refillPending = false;
};
