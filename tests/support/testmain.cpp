// The main of the test programs with windows: one offscreen QApplication (the
// browser engine allows no second one), the program's browser profile, and a
// temporary home for each test case.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "programsetup.h"
#include "search/gui/browserprofile.h"
#include "support/testhome.h"

namespace {

void DeleteLeftoverWindows() {
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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
    const int result = RUN_ALL_TESTS();
    DeleteLeftoverWindows();
    ReleaseBrowserProfile();
    return result;
}
