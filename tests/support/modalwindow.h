#pragma once
// Acting on a modal window that an action is about to open: the action runs
// its own event loop, so the test's part runs from a timer inside it.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Calls act once with the first modal window that appears while trigger runs,
// then closes that window if act left it open. Gives up (closing whatever
// modal window is up) after timeoutMs. True when act was called.
inline bool WithModalWindow(const std::function<void()>& trigger, const std::function<void(QWidget*)>& act,
                            int timeoutMs = 10000) {
    bool called = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || called) return;
        called = true;
        poll.stop();
        act(modal);
        if (modal->isVisible()) modal->close();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    poll.start();
    giveUp.start(timeoutMs);
    trigger();
    return called;
}
