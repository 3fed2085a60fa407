// Quillmere: start-up. Options that need no display are answered before the
// application object exists.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/appinfo.h"
#include "shell/gui/coverwindow.h"
#include "app/gui/dialogprompter.h"
#include "app/gui/windowhub.h"
#include "platform/datafolder.h"
#include "platform/memoryallocator.h"
#include "shell/gui/programsetup.h"
#include "browser/gui/browserprofile.h"

namespace {

const char* const kUsage =
    "Usage: quillmere [options]\n"
    "\n"
    "Options:\n"
    "  --home-page URL   open URL as the search window's home page\n"
    "                    (default https://onlinelibrary.wiley.com/)\n"
    "  --data-folder DIR keep the program's data (list journal, folder history,\n"
    "                    cue sounds) in DIR instead of the user's data folder\n"
    "  --resume-lists    restore the unfinished lists of the last run without\n"
    "                    asking, and start downloading them\n"
    "  --version         print the version and exit\n"
    "  --help            print this help and exit\n";

struct CommandLine {
    bool version = false;
    bool help = false;
    bool resumeLists = false;
    QString homePage;
    QString dataFolder;
    QString error;
};

// An option with a value, as "--name value" or "--name=value". True when arg
// is that option; *i moves past a separate value; error names what is missing.
bool TakeValue(int argc, char** argv, int* i, const char* name, const char* missing, QString* value,
               QString* error) {
    const char* arg = argv[*i];
    const size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0) return false;
    if (arg[length] == '=') {
        *value = QString::fromLocal8Bit(arg + length + 1);
        return true;
    }
    if (arg[length] != '\0') return false;
    if (*i + 1 >= argc) {
        *error = QString::fromLatin1(name) + QStringLiteral(" needs ") + QString::fromLatin1(missing);
        return true;
    }
    *value = QString::fromLocal8Bit(argv[++*i]);
    return true;
}

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc && line.error.isEmpty(); ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            line.version = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line.help = true;
        } else if (std::strcmp(arg, "--resume-lists") == 0) {
            line.resumeLists = true;
        } else if (TakeValue(argc, argv, &i, "--home-page", "an address", &line.homePage, &line.error) ||
                   TakeValue(argc, argv, &i, "--data-folder", "a folder", &line.dataFolder, &line.error)) {
            // Taken, value or error.
        }
        // Anything else (Qt's own -platform, --webEngineArgs ...) is left to Qt.
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: the allocator serves the transfers' pieces
    // from memory it keeps (platform/memoryallocator.h).
    ConfigureMemoryAllocator();
    const CommandLine line = ParseCommandLine(argc, argv);
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "quillmere: %s\n\n%s", qPrintable(line.error), kUsage);
        return 2;
    }
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (line.version) {
        std::printf("%s %s\n", appinfo::kTitle, qPrintable(appinfo::VersionText()));
        return 0;
    }
    if (!line.homePage.isEmpty()) appinfo::SetHomePageUrl(line.homePage);
    if (!line.dataFolder.isEmpty()) {
        const QString folder = QDir(line.dataFolder).absolutePath();
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "quillmere: cannot make the data folder %s\n", qPrintable(folder));
            return 2;
        }
        OverrideProgramDataFolder(QDir::toNativeSeparators(folder));
    }

    PrepareBrowserEngineEnvironment();
    QApplication app(argc, argv);
    InitProgramResources();
    QApplication::setApplicationName(appinfo::Title());
    QApplication::setOrganizationName(appinfo::Title());
    // The installed menu entry (<id>.desktop, the id given by the build): lets
    // the desktop match the program's windows to its entry and icon.
    QApplication::setDesktopFileName(QStringLiteral(QUILLMERE_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillmere.png")));
    QApplication::setQuitOnLastWindowClosed(false);
    InstallPrompter(std::make_unique<DialogPrompter>());

    // The browser profile is made before anything goes out, so that the update
    // check and every request of the program's own carry the browser's identity.
    SharedBrowserProfile();
    int code = 0;
    {
        // The services outlive every window.
        ProgramServices services(ProgramServices::Journal::Keep);
        services.RegisterWindows();
        auto* cover = new CoverWindow;
        cover->Start();
        // The lists of the last run are offered back once the cover stands.
        const ListRestore restore = line.resumeLists ? ListRestore::ResumeWithoutAsking : ListRestore::Ask;
        QTimer::singleShot(0, &app, [&services, restore] { services.OfferLastLists(restore); });
        code = app.exec();

        // The lists stay in the journal as they stood at the end.
        services.StopJournal();
        // Windows (and their browser pages) go before the services and the
        // browser profile.
        CloseAllWindows();
    }
    ReleaseBrowserProfile();
    return code;
}
