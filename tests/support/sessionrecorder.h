#pragma once
// What a download session reports to its views, recorded; and the options a
// test gives the session, one at a time.
#include <QList>
#include <QObject>
#include <QTimer>
#include <QStringList>
#include <vector>

#include "download/downloadsession.h"

class SessionRecorder {
public:
    explicit SessionRecorder(DownloadSession& session) {
        QObject* c = &m_context;
        QObject::connect(&session, &DownloadSession::schedulerRunningChanged, c, [this](bool on) { timerOn = on; });
        QObject::connect(&session, &DownloadSession::startEnabled, c, [this](bool on) { startEnabled = on; });
        QObject::connect(&session, &DownloadSession::indicatorVisible, c, [this](bool on) { indicator = on; });
        QObject::connect(&session, &DownloadSession::activity, c, [this](const QString& t) { activity << t; });
        QObject::connect(&session, &DownloadSession::connectionState, c, [this](const QString& t) { connection << t; });
        QObject::connect(&session, &DownloadSession::summary, c, [this](const QString& t) { summary = t; });
        QObject::connect(&session, &DownloadSession::transferRate, c, [this](const QString& t) { rates << t; });
        QObject::connect(&session, &DownloadSession::scrollRequested, c, [this](DownloadItemId i) { scrolled << i; });
        QObject::connect(&session, &DownloadSession::cueRequested, c, [this](Cue cue) { cues.push_back(cue); });
    }

    bool timerOn = false;
    bool startEnabled = true;
    bool indicator = false;
    QStringList activity;
    QStringList connection;
    QString summary;
    QStringList rates;
    QList<DownloadItemId> scrolled;
    std::vector<Cue> cues;

private:
    QObject m_context;  // the connections end with the recorder
};

// One option of the session set, the others kept.
template <typename Field, typename Value>
void SetOption(DownloadSession& session, Field DownloadOptions::*field, const Value& value) {
    DownloadOptions options = session.Options();
    options.*field = static_cast<Field>(value);
    session.SetOptions(options);
}

// The scheduler on or off without a tick of its own, as a run that has been
// going for a while leaves it: the scheduler runs exactly while its timer
// Timer_Down is on.
inline void SetSchedulerTimer(DownloadSession& session, bool on) {
    auto* timer = session.findChild<QTimer*>(QStringLiteral("Timer_Down"));
    if (on)
        timer->start();
    else
        timer->stop();
}
