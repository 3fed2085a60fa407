#pragma once
// Transfer speed and time left, as pure rules over plain numbers: a meter
// that turns samples of "bytes received so far" into a speed over a sliding
// window, the estimate of the bytes a list still has to receive, and the short
// texts the status bar and the items' tool tips show ("1.2 MB/s 剩余 00:35").
#include <QString>
#include <QtGlobal>
#include <deque>
#include <optional>
#include <utility>

class DownloadListModel;

// Speed over the last few seconds from (time, bytes so far) samples. A total
// smaller than the previous one means the count began again (a transfer
// restarted): the meter then starts over from that sample.
class TransferRateMeter {
public:
    static constexpr qint64 kWindowMs = 3000;

    void Record(qint64 nowMs, qint64 totalBytes);
    // Bytes per second between the oldest sample in the window and the
    // newest; 0 until two samples lie at least a moment apart.
    double BytesPerSecond() const;
    void Reset() { m_samples.clear(); }

private:
    std::deque<std::pair<qint64, qint64>> m_samples;  // (ms, bytes), oldest first
};

// Bytes the list still has to receive: the rest of every Downloading item, and
// every Waiting item in full. Items whose size is not known yet count as the
// average size of the items whose size is known (finished or under way).
// Nothing when something is left but no size is known at all.
std::optional<qint64> EstimateRemainingBytes(const DownloadListModel& list);

// Seconds until remainingBytes have arrived at that speed; nothing without a
// speed, and nothing beyond 100 hours (no useful figure).
std::optional<qint64> SecondsLeft(qint64 remainingBytes, double bytesPerSecond);

// "0 B/s", "512 B/s", "9.5 KB/s", "850 KB/s", "1.2 MB/s", "1.1 GB/s": one
// decimal below ten, whole numbers above; units of 1024.
QString RateText(double bytesPerSecond);
// "00:35", "59:59", "1:00:00", "99:59:59".
QString TimeLeftText(qint64 seconds);
// Status panel 3 while transfers run: the speed, then the time left when it
// can be told ("1.2 MB/s 剩余 00:35").
QString ListRateText(double bytesPerSecond, std::optional<qint64> secondsLeft);
// Panel 3 with the speed after what the panel shows of its own (method 1's
// connection state, the login page's title); either may be empty.
QString ConnectionPanelText(const QString& ownText, const QString& rateText);
