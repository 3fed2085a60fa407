/*
 * Gives each test a temporary folder and points the process at it. OnTestStart fills the slot that
 * holds the folder, and the path functions read that slot on every call, so a path kept from one
 * test is stale in the next. OnTestEnd empties the slot, which deletes the folder and its
 * contents.
 */
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "shell/processstate.h"
#include "app/settingsstore.h"
#include "platform/datafolder.h"
#include "support/scriptedprompter.h"

namespace {

std::unique_ptr<QTemporaryDir>& HomeSlot() {
    static std::unique_ptr<QTemporaryDir> home;
    return home;
}

}  // namespace

namespace testhome {

QString Root() {
    // Between tests the slot is empty, and paths fall back to the system's temporary folder.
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

TemporaryHomePerTest::TemporaryHomePerTest(std::function<void()> afterEachTest)
    : m_afterEachTest(std::move(afterEachTest)) {}

void TemporaryHomePerTest::OnTestStart(const ::testing::TestInfo&) {
    // The slot is filled first because SettingsFile and DataFolder below build their paths from
    // it.
    HomeSlot() = std::make_unique<QTemporaryDir>();
    const QString root = HomeSlot()->path();
    qputenv("HOME", QFile::encodeName(root));
    QDir(root).mkpath(QStringLiteral("data"));
    UseSettingsFile(testhome::SettingsFile());
    OverrideProgramDataFolder(testhome::DataFolder());
    ResetProcessState();
    InstallPrompter(std::make_unique<ScriptedPrompter>());
}

void TemporaryHomePerTest::OnTestEnd(const ::testing::TestInfo&) {
    if (m_afterEachTest) m_afterEachTest();
    HomeSlot().reset();
}
