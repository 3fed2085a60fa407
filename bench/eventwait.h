#pragma once
// Waiting in a benchmark's main as the program waits: the event loop sleeps
// until something happens, and the condition is looked at after each turn
// (and at least every 10 ms). A loop over processEvents() that returns at
// once would keep a processor busy the whole time and, on a small machine,
// take it from the browser engine's own processes that the benchmark
// measures.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(10);
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
