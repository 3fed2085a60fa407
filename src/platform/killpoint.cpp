/*
 * Ends the process at a chosen passage of a chosen step. The setting is read from the environment
 * on the first call of Passed and kept, so later changes to the variable have no effect.
 */
#include "platform/killpoint.h"

#include <QByteArray>
#include <QtGlobal>
#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

struct Armed {
    bool armed = false;
    killpoint::Step step = killpoint::Step::Placeholder;
    int count = 0;
};

Armed ReadVariable() {
    Armed result;
    const QByteArray value = qgetenv("QUILLMERE_KILL_AFTER");
    // Catches both a missing colon (-1) and an empty step name (0).
    const qsizetype colon = value.indexOf(':');
    if (colon <= 0) return result;
    const QByteArray name = value.left(colon);
    bool ok = false;
    const int count = value.mid(colon + 1).toInt(&ok);
    if (!ok || count < 1) return result;
    if (name == "placeholder")
        result.step = killpoint::Step::Placeholder;
    else if (name == "commit")
        result.step = killpoint::Step::Commit;
    else
        return result;
    result.armed = true;
    result.count = count;
    return result;
}

const Armed& Hook() {
    static const Armed hook = ReadVariable();
    return hook;
}

std::atomic<int> g_passed{0};

// Neither call returns: the process ends here.
void KillThisProgram() {
#ifdef Q_OS_WIN
    ::TerminateProcess(::GetCurrentProcess(), 137);
#else
    std::raise(SIGKILL);
#endif
}

}  // namespace

namespace killpoint {

void Passed(Step step) {
    const Armed& hook = Hook();
    if (!hook.armed || hook.step != step) return;
    // fetch_add gives the number before this passage, hence the + 1: with a count of 2 the first
    // passage yields 1 and the second 2. Threads passing together get different numbers, so one of
    // them hits the count.
    if (g_passed.fetch_add(1) + 1 == hook.count) KillThisProgram();
}

}  // namespace killpoint
