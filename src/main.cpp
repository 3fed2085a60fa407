// Quillmere: start-up. Options that need no display are answered before the
// application object exists.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/appinfo.h"
#include "app/gui/coverwindow.h"
#include "app/gui/dialogprompter.h"
#include "app/gui/windowhub.h"
#include "programsetup.h"
#include "search/gui/browserprofile.h"

namespace {

const char* const kUsage =
    "Usage: quillmere [options]\n"
    "\n"
    "Options:\n"
    "  --home-page URL   open URL as the search window's home page\n"
    "                    (default https://onlinelibrary.wiley.com/)\n"
    "  --version         print the version and exit\n"
    "  --help            print this help and exit\n";

struct CommandLine {
    bool version = false;
    bool help = false;
    QString homePage;
    QString error;
};

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            line.version = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line.help = true;
        } else if (std::strcmp(arg, "--home-page") == 0) {
            if (i + 1 >= argc) {
                line.error = QStringLiteral("--home-page needs an address");
                break;
            }
            line.homePage = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(arg, "--home-page=", 12) == 0) {
            line.homePage = QString::fromLocal8Bit(arg + 12);
        }
        // Anything else (Qt's own -platform, --webEngineArgs ...) is left to Qt.
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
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

    PrepareBrowserEngineEnvironment();
    QApplication app(argc, argv);
    InitProgramResources();
    QApplication::setApplicationName(appinfo::Title());
    QApplication::setOrganizationName(appinfo::Title());
    // The installed menu entry (quillmere.desktop): lets the desktop match
    // the program's windows to its entry and icon.
    QApplication::setDesktopFileName(QStringLiteral("quillmere"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillmere.png")));
    QApplication::setQuitOnLastWindowClosed(false);
    InstallPrompter(std::make_unique<DialogPrompter>());
    RegisterProgramWindows();

    // The browser profile is made before anything goes out, so that the update
    // check and every request of the program's own carry the browser's identity.
    SharedBrowserProfile();
    auto* cover = new CoverWindow;
    cover->Start();
    const int code = app.exec();

    // Windows (and their browser pages) go before the browser profile.
    CloseAllWindows();
    ReleaseBrowserProfile();
    return code;
}
