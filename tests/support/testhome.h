#pragma once
// Every test case runs in a temporary home of its own: HOME, the settings
// file, the program's data folder, with the process-wide records reset and a
// scripted prompter installed. These give the test its paths.
#include <gtest/gtest.h>
#include <QString>
#include <functional>

namespace testhome {
QString Root();        // the temporary home folder (HOME)
QString DataFolder();  // the program's data folder ("beside the program")
QString SettingsFile();
// A fresh sub-folder of the home for the test's own files.
QString MakeFolder(const QString& name);
}  // namespace testhome

// Gives every test case its temporary home; afterEachTest runs at the end of
// every case, before the home goes.
class TemporaryHomePerTest : public ::testing::EmptyTestEventListener {
public:
    explicit TemporaryHomePerTest(std::function<void()> afterEachTest = {});
    void OnTestStart(const ::testing::TestInfo& info) override;
    void OnTestEnd(const ::testing::TestInfo& info) override;

private:
    std::function<void()> m_afterEachTest;
};

// Processes pending events until the condition holds or the time runs out.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 5000);

#include "support/testhome_wait.h"
