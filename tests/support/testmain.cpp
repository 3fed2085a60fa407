// The main of the test programs with windows: one offscreen QApplication (the
// browser engine allows no second one), the program's browser profile, and a
// temporary home for each test case.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "app/gui/windowhub.h"
#include "app/windownames.h"
#include "download/downloadsession.h"
#include "download/gui/filedownloadwindow.h"
#include "shell/gui/programsetup.h"
#include "browser/gui/browserprofile.h"
#include "support/testhome.h"
#include "support/testprogram.h"

namespace {

void DeleteLeftoverWindows() {
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<ProgramServices>& ServicesSlot() {
    static std::unique_ptr<ProgramServices> services;
    return services;
}

// Fresh program services for every test case, after its home is made; they
// end after the test's windows, before its home goes.
class ProgramPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { RestartTestProgram(ProgramServices::Journal::None); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        DeleteLeftoverWindows();
        ServicesSlot().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void PrepareProcessEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir runtimeDir;
    QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-gpu --disable-background-networking --disable-component-update");
    qputenv("QT_LOGGING_RULES", "qt.webenginecontext.debug=false;qt.qpa.*=false");
}

}  // namespace

ProgramServices& TestProgram() {
    return *ServicesSlot();
}

ProgramServices& RestartTestProgram(ProgramServices::Journal journal) {
    if (ServicesSlot()) {
        DeleteLeftoverWindows();
        ServicesSlot().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ServicesSlot() = std::make_unique<ProgramServices>(journal);
    ServicesSlot()->RegisterWindows();
    return *ServicesSlot();
}

DownloadSession& TestDownloads() {
    return TestProgram().Downloads();
}

FileDownloadWindow* LoadDownloadWindow() {
    return qobject_cast<FileDownloadWindow*>(LoadWindow(windownames::kDownload));
}

int main(int argc, char** argv) {
    PrepareProcessEnvironment();
    PrepareBrowserEngineEnvironment();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    InitProgramResources();
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The browser profile lives as long as the process, so its storage gets a
    // folder of the process rather than the first test's home.
    QTemporaryDir browserFolder;
    SetBrowserProfileFolder(browserFolder.path());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TemporaryHomePerTest(&DeleteLeftoverWindows));
    // Ends of test cases reach the listeners in reverse order: the program's
    // services end before the home.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramPerTest);
    const int result = RUN_ALL_TESTS();
    DeleteLeftoverWindows();
    ReleaseBrowserProfile();
    return result;
}
