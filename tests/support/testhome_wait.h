/*
 * Polls a condition while running the Qt event loop, so a test can wait for timers, signals and
 * child processes up to a time limit.
 */
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        /* A plain processEvents() leaves deleteLater() objects alive here, so they are deleted
           explicitly. */
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}
