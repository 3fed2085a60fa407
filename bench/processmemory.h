#pragma once
// The benchmark's own memory and processor time, read from the system (Linux).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <ctime>

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline qint64 StatusKiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the peak resident size afresh, so that VmHWM covers what follows.
inline void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Processor time of the whole process (every thread, user and system) in
// seconds: on a machine shared with other work it tells what the run cost,
// where the wall-clock time also tells how long it had to wait.
inline double ProcessCpuSeconds() {
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return -1;
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}
