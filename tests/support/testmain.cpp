// The main of every test executable: one offscreen QApplication (the browser
// engine allows no second one), and a temporary home for each test case.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "app/appsettings.h"
#include "app/gui/startup.h"
#include "app/settingsstore.h"
#include "platform/ansicodec.h"
#include "platform/datafolder.h"
#include "search/gui/browserprofile.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

namespace {

std::unique_ptr<QTemporaryDir>& HomeSlot() {
    static std::unique_ptr<QTemporaryDir> home;
    return home;
}

void DeleteLeftoverWindows() {
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class TemporaryHomePerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        HomeSlot() = std::make_unique<QTemporaryDir>();
        const QString root = HomeSlot()->path();
        qputenv("HOME", QFile::encodeName(root));
        QDir(root).mkpath(QStringLiteral("data"));
        UseSettingsFile(testhome::SettingsFile());
        OverrideProgramDataFolder(testhome::DataFolder());
        AppSettings() = AppSettingsRecord();
        MarkDownloadWindowLoaded(false);
        ansi::SetCodecName(QStringLiteral("GBK"));
        InstallPrompter(std::make_unique<ScriptedPrompter>());
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        DeleteLeftoverWindows();
        HomeSlot().reset();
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

namespace testhome {
QString Root() {
    return HomeSlot() ? HomeSlot()->path() : QDir::tempPath();
}
QString DataFolder() {
    return Root() + QStringLiteral("/data");
}
QString SettingsFile() {
    return Root() + QStringLiteral("/settings.ini");
}
QString MakeFolder(const QString& name) {
    const QString path = Root() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}
}  // namespace testhome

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new TemporaryHomePerTest);
    const int result = RUN_ALL_TESTS();
    DeleteLeftoverWindows();
    ReleaseBrowserProfile();
    return result;
}
