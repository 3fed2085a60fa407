#pragma once
#include <QString>

// The folder "beside the program": the executable's folder when it is writable
// (a portable install), else the per-user data folder. Holds SaveList.dat and
// the cue sounds. Ends without a separator.
QString ProgramDataFolder();

// Tests point the data folder at their own temporary home.
void OverrideProgramDataFolder(const QString& folder);
