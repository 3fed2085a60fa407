#pragma once
// How many script dialogs (alert, confirm, prompt) a page may open one right
// after the other before the rest are suppressed, as browsers offer: a page
// that opens them in a loop would otherwise hold the user in front of one
// modal box after another. A dialog opened soon after the previous one was
// closed continues the run; a pause longer than that starts a new one. Once
// suppressed, the page's dialogs stay suppressed until another document loads.
//
// Pure bookkeeping over an injected Clock; the browser facade asks it.
#include <QtGlobal>

class Clock;

class ScriptDialogLimit {
public:
    struct Rules {
        int dialogsInARow = 3;  // shown; the next one of the run is suppressed
        qint64 pauseMs = 2000;  // a dialog opened later than this after the last one closed starts over
    };

    explicit ScriptDialogLimit(const Clock& clock, Rules rules);
    explicit ScriptDialogLimit(const Clock& clock) : ScriptDialogLimit(clock, Rules()) {}

    // A dialog is asked for: true to show it, false to suppress it.
    bool Allow();
    // The dialog shown last was closed.
    void Closed();
    // A new document: its dialogs are counted afresh.
    void Reset();
    // The page's dialogs are being suppressed now.
    bool Suppressing() const { return m_suppressing; }

private:
    const Clock& m_clock;
    Rules m_rules;
    int m_inARow = 0;
    qint64 m_lastClosedMs = 0;
    bool m_suppressing = false;
};
