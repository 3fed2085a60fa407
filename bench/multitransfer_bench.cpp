// Drives the multi-connection method (method 2) of the real download window
// (offscreen) against a real server and prints figures;
// bench/multitransfer_bench.sh runs it against nginx beside curl --parallel.
//
//   multitransfer_bench <base address> <count> <folder> [connections] [passes]
//
// The items <base>/f<i>.bin go into the folder with the same-name policy
// "覆盖", interval 0 and the chosen number of connections (6 unless told);
// with several passes, one after the other in the same program, each into a
// folder of its own (pass<n>/), one line per pass.
// "开始下载" is clicked (its first tick runs at once) and the window's own
// Timer_Down ticks on. Printed, as one line of key=value pairs:
//   seconds        from the tick that started the first transfers until the
//                  list is finished (every file written)
//   from_start     the same from the click on "开始下载"
//   cpu_seconds    processor time of the whole process (every thread, user
//                  and system) from the click until the list is finished
//   rss_before_kib resident memory before the start, peak_kib the peak
//                  during the run, growth_kib the difference
// Settings and data go to a temporary folder; the program's cookie jar and
// network set-up are used as in the program.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shell/listjournal.h"
#include "app/appsettings.h"
#include "app/settingsstore.h"
#include "download/downloadlistmodel.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "platform/clock.h"
#include "platform/datafolder.h"
#include "platform/memoryallocator.h"
#include "shell/gui/programsetup.h"
#include "browser/gui/browserprofile.h"

#include "listwatch.h"
#include "processmemory.h"

namespace {

// A control of the window by its object name; the benchmark cannot go on without it.
template <typename T>
T* Control(QWidget* window, const char* name) {
    T* control = window->findChild<T*>(QLatin1String(name));
    if (!control) {
        std::fprintf(stderr, "multitransfer_bench: the window has no %s\n", name);
        std::exit(2);
    }
    return control;
}

// One pass: the items into the folder, "开始下载", until the list is finished.
bool Pass(DownloadSession& session, FileDownloadWindow* window, int pass, const QString& base, int count,
          const QString& folder, int connections) {
    DownloadListModel& list = session.List();
    list.Clear();
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        list.Add(QStringLiteral("%1/f%2.bin?pass=%3").arg(base).arg(i).arg(pass),
                 QStringLiteral("f%1").arg(i), QStringLiteral("bin"), folder, QString());

    QElapsedTimer sinceStart;
    const ListFinishWatch watch(list);
    // Let the window and the network stack settle before the measurement.
    QCoreApplication::processEvents();
    const qint64 rssBefore = StatusKiB("VmRSS");
    ResetPeak();
    const double cpuBefore = ProcessCpuSeconds();
    sinceStart.start();
    Control<QPushButton>(window, "Command4")->click();  // "开始下载": the scheduler's timer on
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
        "method2 pass=%d connections=%d items=%d done=%d failed=%d bytes=%lld seconds=%.3f from_start=%.3f "
        "cpu_seconds=%.3f mibps=%.1f rss_before_kib=%lld peak_kib=%lld growth_kib=%lld\n",
        pass, connections, count, counts.done, counts.failed, bytes, seconds, fromStart, cpu,
        bytes / 1048576.0 / seconds, rssBefore, peak, peak - rssBefore);
    std::fflush(stdout);
    return counts.done == count;
}

int Run(const QString& base, int count, const QString& folder, int connections, int passes) {
    // The window takes the method and the size limit from the settings store as it loads.
    Store().Write(SettingKeys::DownloadMethod, QStringLiteral("2"));
    Store().Write(SettingKeys::MaxFileSizeMB, QStringLiteral("4096"));
    DownloadSession session(&SystemClock());
    auto* window = new FileDownloadWindow(session);
    // The list journal watches the list as in the program;
    // QUILLMERE_BENCH_JOURNAL=off leaves it out, for a comparison.
    std::unique_ptr<ListJournal> journal;
    if (qgetenv("QUILLMERE_BENCH_JOURNAL") != "off") {
        journal = std::make_unique<ListJournal>(ListJournalFile(), SystemClock());
        journal->WatchDownloadList(&session.List());
    }
    auto* connectionList = Control<QComboBox>(window, "Combo1");
    connectionList->setEnabled(true);
    connectionList->setCurrentIndex(connectionList->findText(QString::number(connections)));
    Control<QComboBox>(window, "Combo2")->setCurrentIndex(0);    // interval 0
    Control<QRadioButton>(window, "Option2")->setChecked(true);  // 覆盖
    bool ok = true;
    for (int pass = 1; pass <= passes; ++pass)
        ok = Pass(session, window, pass, base, count,
                  passes == 1 ? folder : folder + QStringLiteral("pass%1/").arg(pass), connections) &&
             ok;
    delete window;
    if (journal) std::fprintf(stderr, "journal writes=%d\n", journal->WriteCount());
    return ok ? 0 : 1;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("QT_LOGGING_RULES", "qt.webenginecontext.debug=false;qt.qpa.*=false");
    // The window's login panel holds a browser page: the engine is prepared
    // as in the program, with a throwaway profile.
    PrepareBrowserEngineEnvironment();
    QApplication app(argc, argv);
    InitProgramResources();
    SetBrowserProfileFolder(home.filePath(QStringLiteral("browser")));
    UseSettingsFile(home.filePath(QStringLiteral("settings.ini")));
    OverrideProgramDataFolder(home.filePath(QStringLiteral("data")));
    QDir().mkpath(home.filePath(QStringLiteral("data")));
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.size() <= 6) {
        const int connections = args.size() >= 5 ? args[4].toInt() : 6;
        const int passes = args.size() >= 6 ? args[5].toInt() : 1;
        if (connections >= 1 && connections <= 6 && passes >= 1) {
            const int result = Run(args[1], args[2].toInt(), args[3], connections, passes);
            ReleaseBrowserProfile();
            return result;
        }
    }
    std::fprintf(stderr,
                 "usage: multitransfer_bench <base address> <count> <folder> [connections 1-6] [passes]\n");
    return 2;
}
