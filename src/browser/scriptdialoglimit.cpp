#include "browser/scriptdialoglimit.h"

#include "platform/clock.h"

ScriptDialogLimit::ScriptDialogLimit(const Clock& clock, Rules rules) : m_clock(clock), m_rules(rules) {}

bool ScriptDialogLimit::Allow() {
    if (m_suppressing) return false;
    const bool continuesTheRun = m_inARow > 0 && m_clock.NowMs() - m_lastClosedMs <= m_rules.pauseMs;
    m_inARow = continuesTheRun ? m_inARow + 1 : 1;
    if (m_inARow > m_rules.dialogsInARow) {
        m_suppressing = true;
        return false;
    }
    return true;
}

void ScriptDialogLimit::Closed() {
    m_lastClosedMs = m_clock.NowMs();
}

void ScriptDialogLimit::Reset() {
    m_inARow = 0;
    m_suppressing = false;
}
