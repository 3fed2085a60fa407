/*
 * Stands in for the download window: it hands the session the options a test has set and keeps
 * what the session reports. Switches and the summary hold just the latest value, while activity,
 * connection and rate texts, scroll requests and cues are appended in call order, so a test can
 * check sequences too.
 */
#pragma once
// The download window as its session sees it, with every report recorded and
// the options set by the test.
#include <QList>
#include <QStringList>
#include <vector>

#include "download/downloadsession.h"

class RecordingView : public DownloadSessionView {
public:
    DownloadOptions Options() const override { return options; }
    void ClearAutomaticOptions() override {
        // Changes the same options that Options returns, so the session's next query sees both
        // switches off.
        options.autoStart = false;
        options.autoRedownload = false;
    }
    void SetSchedulerTimerOn(bool on) override { timerOn = on; }
    void SetStartEnabled(bool enabled) override { startEnabled = enabled; }
    void SetIndicatorVisible(bool visible) override { indicator = visible; }
    void ShowActivity(const QString& text) override { activity << text; }
    void ShowConnectionState(const QString& text) override { connection << text; }
    void ShowSummary(const QString& text) override { summary = text; }
    void ShowTransferRate(const QString& text) override { rates << text; }
    void ScrollIntoView(DownloadItemId item) override { scrolled << item; }
    void PlayCue(Cue cue) override { cues.push_back(cue); }

    DownloadOptions options;
    bool timerOn = false;
    // Starts true, so false proves that the session disabled starting.
    bool startEnabled = true;
    bool indicator = false;
    QStringList activity;
    QStringList connection;
    QString summary;
    QStringList rates;
    QList<DownloadItemId> scrolled;
    std::vector<Cue> cues;
};
