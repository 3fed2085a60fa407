// Drives the single-connection transfer (method 1) of a download session
// against a real server and prints figures; bench/transfer_bench.sh runs it
// against nginx beside curl.
//
//   transfer_bench single <address> <folder>
//       one item into the folder, named after the address's file.
//   transfer_bench many <base address> <count> <folder>
//       <count> items <base>/f<i>.bin.
//
// Both go through the scheduler in method 1 with interval 0, "覆盖" and the
// scheduler tick of 1 s, from "开始下载" until the list is finished. Output
// is one line of key=value pairs:
//   seconds        from the first tick (the first item Downloading) until the
//                  list is finished
//   from_start     the same from the click on "开始下载"
//   mibps          bytes received per second, from the first tick
//   cpu_seconds    processor time of the whole process (every thread, user
//                  and system) from the click until the list is finished
//   rss_before_kib resident memory before the start, peak_kib the peak
//                  during the run, growth_kib the difference
// Settings and data go to a temporary folder; the program's cookie jar is
// used as in the program.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "shell/listjournal.h"
#include "app/settingsstore.h"
#include "download/downloadlistmodel.h"
#include "download/downloadsession.h"
#include "platform/clock.h"
#include "platform/datafolder.h"
#include "platform/memoryallocator.h"

#include "listwatch.h"
#include "processmemory.h"

namespace {

// The options as the download window sets them for this run: method 1,
// interval 0, "覆盖", and no size limit that matters.
DownloadOptions BenchOptions() {
    DownloadOptions options;
    options.method = DownloadMethod::Single;
    options.intervalSeconds = 0;
    options.sameNamePolicy = SameNameAction::Overwrite;
    options.maxFileSizeMB = 1024 * 1024;
    return options;
}

// The items (address, name) into the folder, "开始下载", until the list is finished.
int RunSession(const QList<QPair<QString, QString>>& items, const QString& folder, const char* label) {
    DownloadSession session(&SystemClock());
    session.SetOptions(BenchOptions());
    session.Open();
    DownloadListModel& list = session.List();
    for (const auto& [address, name] : items)
        list.Add(address, name, QStringLiteral("bin"), folder, QString());
    // The list journal watches the list as in the program;
    // QUILLMERE_BENCH_JOURNAL=off leaves it out, for a comparison.
    std::unique_ptr<ListJournal> journal;
    if (qgetenv("QUILLMERE_BENCH_JOURNAL") != "off") {
        journal = std::make_unique<ListJournal>(ListJournalFile(), SystemClock());
        journal->WatchDownloadList(&list);
    }

    QElapsedTimer sinceStart;
    const ListFinishWatch watch(list);
    // Let the network stack set itself up before the measurement starts.
    QCoreApplication::processEvents();
    const qint64 rssBefore = StatusKiB("VmRSS");
    ResetPeak();
    const double cpuBefore = ProcessCpuSeconds();
    sinceStart.start();
    session.Start();  // "开始下载"
    QCoreApplication::exec();
    const double seconds =
        watch.SinceFirstTick().isValid() ? watch.SinceFirstTick().nsecsElapsed() / 1e9 : -1;
    const double fromStart = sinceStart.nsecsElapsed() / 1e9;
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const qint64 peak = StatusKiB("VmHWM");

    const ItemStateCounts counts = list.CountStates();
    qint64 bytes = 0;
    for (int row = 0; row < list.Count(); ++row)
        bytes += list.At(row)->Text(DownloadColumn::Downloaded).toLongLong();
    std::printf(
        "%s items=%d done=%d failed=%d bytes=%lld seconds=%.3f from_start=%.3f cpu_seconds=%.3f mibps=%.1f "
        "rss_before_kib=%lld peak_kib=%lld growth_kib=%lld journal_writes=%d\n",
        label, int(items.size()), counts.done, counts.failed, bytes, seconds, fromStart, cpu,
        bytes / 1048576.0 / seconds, rssBefore, peak, peak - rssBefore, journal ? journal->WriteCount() : -1);
    return counts.done == int(items.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does first thing.
    ConfigureMemoryAllocator();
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
    if (args.size() == 4 && args[1] == QLatin1String("single"))
        // Named after the address's file: <name>.bin arrives as <name>.bin.
        return RunSession({{args[2], QFileInfo(QUrl(args[2]).path()).completeBaseName()}}, args[3],
                          "method1");
    if (args.size() == 5 && args[1] == QLatin1String("many")) {
        QList<QPair<QString, QString>> items;
        for (int i = 0; i < args[3].toInt(); ++i)
            items.append({QStringLiteral("%1/f%2.bin").arg(args[2]).arg(i), QStringLiteral("f%1").arg(i)});
        return RunSession(items, args[4], "method1_many");
    }
    std::fprintf(stderr,
                 "usage: transfer_bench single <address> <folder>\n"
                 "       transfer_bench many <base address> <count> <folder>\n");
    return 2;
}
