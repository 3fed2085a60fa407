#pragma once
// Every test case runs in a temporary home of its own: HOME, the settings
// file, the program's data folder. These give the test its paths.
#include <QString>

namespace testhome {
QString Root();        // the temporary home folder (HOME)
QString DataFolder();  // the program's data folder ("beside the program")
QString SettingsFile();
// A fresh sub-folder of the home for the test's own files.
QString MakeFolder(const QString& name);
}  // namespace testhome

// Processes pending events until the condition holds or the time runs out.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 5000);

#include "support/testhome_wait.h"
