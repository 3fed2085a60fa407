#include "download/transferrate.h"

#include <algorithm>
#include <cmath>

#include "download/downloadlistmodel.h"

namespace {

constexpr qint64 kMaxSecondsLeft = 100LL * 3600 - 1;

// The bytes of a size or progress column, or nothing for a word or a blank.
std::optional<qint64> BytesOf(const QString& text) {
    bool ok = false;
    const qint64 bytes = text.toLongLong(&ok);
    if (!ok || bytes < 0) return std::nullopt;
    return bytes;
}

}  // namespace

void TransferRateMeter::Record(qint64 nowMs, qint64 totalBytes) {
    if (!m_samples.empty() && (totalBytes < m_samples.back().second || nowMs < m_samples.back().first))
        m_samples.clear();
    m_samples.emplace_back(nowMs, totalBytes);
    // Keep one sample at or before the window's start, so the window is whole.
    while (m_samples.size() > 2 && m_samples[1].first <= nowMs - kWindowMs) m_samples.pop_front();
}

double TransferRateMeter::BytesPerSecond() const {
    if (m_samples.size() < 2) return 0;
    const auto& oldest = m_samples.front();
    const auto& newest = m_samples.back();
    const qint64 spanMs = newest.first - oldest.first;
    if (spanMs <= 0) return 0;
    return double(newest.second - oldest.second) * 1000.0 / double(spanMs);
}

std::optional<qint64> EstimateRemainingBytes(const DownloadListModel& list) {
    qint64 known = 0;         // what is left of items of known size
    qint64 unknownItems = 0;  // items whose size is not known yet
    qint64 receivedOfUnknown = 0;
    qint64 sizeSum = 0;
    qint64 sizeCount = 0;
    for (int row = 0; row < list.Count(); ++row) {
        const DownloadItem& item = *list.At(row);
        if (item.state == ItemState::Failed) continue;
        const std::optional<qint64> size = BytesOf(item.Text(DownloadColumn::Size));
        if (size && item.state != ItemState::Waiting) {
            sizeSum += *size;
            ++sizeCount;
        }
        if (item.state == ItemState::Done) continue;
        const qint64 received = BytesOf(item.Text(DownloadColumn::Downloaded)).value_or(0);
        if (size && item.state == ItemState::Downloading) {
            known += std::max<qint64>(0, *size - received);
        } else {
            ++unknownItems;
            if (item.state == ItemState::Downloading) receivedOfUnknown += received;
        }
    }
    if (unknownItems == 0) return known;
    if (sizeCount == 0) return std::nullopt;
    const qint64 average = sizeSum / sizeCount;
    return known + std::max<qint64>(0, average * unknownItems - receivedOfUnknown);
}

std::optional<qint64> SecondsLeft(qint64 remainingBytes, double bytesPerSecond) {
    if (remainingBytes <= 0) return 0;
    if (!(bytesPerSecond > 0)) return std::nullopt;
    const double seconds = std::ceil(double(remainingBytes) / bytesPerSecond);
    if (seconds > double(kMaxSecondsLeft)) return std::nullopt;
    return qint64(seconds);
}

QString RateText(double bytesPerSecond) {
    static const char* const kUnits[] = {"KB/s", "MB/s", "GB/s"};
    double value = bytesPerSecond > 0 ? bytesPerSecond : 0;
    if (value < 1024) return QStringLiteral("%1 B/s").arg(qint64(std::llround(value)));
    int unit = 0;
    value /= 1024;
    while (value >= 1024 && unit < 2) {
        value /= 1024;
        ++unit;
    }
    // One decimal below ten; rounding up to 10.0 shows as a whole 10.
    const bool decimal = std::round(value * 10) / 10 < 10;
    const QString number =
        decimal ? QString::number(value, 'f', 1) : QString::number(qint64(std::llround(value)));
    return number + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString TimeLeftText(qint64 seconds) {
    seconds = std::clamp<qint64>(seconds, 0, kMaxSecondsLeft);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg(minutes, 2, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutesSeconds : minutesSeconds;
}

QString ListRateText(double bytesPerSecond, std::optional<qint64> secondsLeft) {
    const QString rate = RateText(bytesPerSecond);
    return secondsLeft ? rate + QStringLiteral(" 剩余 ") + TimeLeftText(*secondsLeft) : rate;
}

QString ConnectionPanelText(const QString& ownText, const QString& rateText) {
    if (ownText.isEmpty()) return rateText;
    if (rateText.isEmpty()) return ownText;
    return ownText + QStringLiteral("  ") + rateText;
}
