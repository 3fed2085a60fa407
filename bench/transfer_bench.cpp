// Drives the single-connection transfer (method 1) against a real server and
// prints figures; bench/transfer_bench.sh runs it against nginx beside curl.
//
//   transfer_bench single <address> <folder>
//       one transfer of one item into the folder: seconds, bytes, MiB/s and
//       the growth of the resident memory while it ran.
//   transfer_bench many <base address> <count> <folder>
//       <count> items <base>/f<i>.bin through the scheduler in method 1 with
//       interval 0 and the scheduler tick of 1 s, timed from "开始下载" (the
//       tick switched on) until the list is finished.
//
// Output is one line of key=value pairs. Settings and data go to a temporary
// folder; the program's cookie jar is used as in the program.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/settingsstore.h"
#include "download/downloadlistmodel.h"
#include "download/downloadsession.h"
#include "download/singletransfer.h"
#include "download/transfernetwork.h"
#include "platform/clock.h"
#include "platform/datafolder.h"
#include "platform/programnetwork.h"

#include "processmemory.h"

namespace {

int RunSingle(const QString& address, const QString& folder) {
    DownloadListModel list;
    const DownloadItemId id =
        list.Add(address, QStringLiteral("big"), QStringLiteral("bin"), folder, QString());
    list.SetState(id, ItemState::Downloading);
    TransferNetwork network;
    SingleTransferSettings settings;
    settings.policy = SameNameAction::Overwrite;
    settings.maxFileSizeMB = 1024 * 1024;
    SingleTransfer transfer(&list, id, network.ManagerFor({}), settings);
    bool done = false;
    QElapsedTimer clock;
    QObject::connect(&transfer, &ItemTransfer::finished, [&](const TransferResult& result) {
        done = result.done;
        QCoreApplication::exit(0);
    });
    // Let the network stack set itself up before the measurement starts.
    QCoreApplication::processEvents();
    const qint64 rssBefore = StatusKiB("VmRSS");
    ResetPeak();
    clock.start();
    transfer.Start();
    QCoreApplication::exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 peak = StatusKiB("VmHWM");
    const qint64 bytes = list.Find(id)->Text(DownloadColumn::Downloaded).toLongLong();
    std::printf(
        "method1 done=%d bytes=%lld seconds=%.3f mibps=%.1f rss_before_kib=%lld peak_kib=%lld "
        "growth_kib=%lld\n",
        done ? 1 : 0, bytes, seconds, bytes / 1048576.0 / seconds, rssBefore, peak, peak - rssBefore);
    return done ? 0 : 1;
}

// The window as the download session sees it: method 1, interval 0, "覆盖",
// and Timer_Down a real 1 s timer.
class BenchView : public DownloadSessionView {
public:
    BenchView() { m_tick.setInterval(1000); }
    QTimer& Tick() { return m_tick; }

    DownloadOptions Options() const override {
        DownloadOptions options;
        options.method = 1;
        options.intervalSeconds = 0;
        options.sameNamePolicy = QStringLiteral("覆盖");
        options.maxFileSizeMB = 10;
        return options;
    }
    void ClearAutomaticOptions() override {}
    void SetSchedulerTimerOn(bool on) override {
        if (on)
            m_tick.start();
        else
            m_tick.stop();
    }
    void SetIndicatorVisible(bool) override {}
    void SetStartEnabled(bool) override {}
    void ShowActivity(const QString&) override {}
    void ShowConnectionState(const QString&) override {}
    void ShowSummary(const QString&) override {}
    void ScrollIntoView(DownloadItemId) override {}
    void PlayCue(Cue) override {}

private:
    QTimer m_tick;
};

int RunMany(const QString& base, int count, const QString& folder) {
    BenchView view;
    DownloadSession session(&view, &SystemClock());
    DownloadListModel& list = session.List();
    for (int i = 0; i < count; ++i)
        list.Add(QStringLiteral("%1/f%2.bin").arg(base).arg(i), QStringLiteral("f%1").arg(i),
                 QStringLiteral("bin"), folder, QString());
    QObject::connect(&view.Tick(), &QTimer::timeout, &session, &DownloadSession::Tick);
    QElapsedTimer clock;
    QObject::connect(&list, &QAbstractItemModel::dataChanged, [&] {
        if (list.检测是否下载列表完毕()) QCoreApplication::exit(0);
    });
    clock.start();
    session.Start();  // "开始下载"
    QCoreApplication::exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const ItemStateCounts counts = list.CountStates();
    std::printf("method1_many items=%d done=%d failed=%d seconds=%.3f\n", count, counts.done, counts.failed,
                seconds);
    return counts.done == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own files (settings, cookie jar) go to a throwaway home.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QCoreApplication app(argc, argv);
    UseSettingsFile(home.filePath(QStringLiteral("settings.ini")));
    OverrideProgramDataFolder(home.filePath(QStringLiteral("data")));
    QDir().mkpath(home.filePath(QStringLiteral("data")));
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("single")) return RunSingle(args[2], args[3]);
    if (args.size() == 5 && args[1] == QLatin1String("many"))
        return RunMany(args[2], args[3].toInt(), args[4]);
    std::fprintf(stderr,
                 "usage: transfer_bench single <address> <folder>\n"
                 "       transfer_bench many <base address> <count> <folder>\n");
    return 2;
}
