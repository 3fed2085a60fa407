#pragma once
#include <QString>

// The program's data folder: where the list journal (ListJournal.json), the
// folder history (SaveList.dat) and the cue sounds are kept. Ends without a
// separator.
//
// The folder given with --data-folder always wins. Otherwise, on Windows the
// folder beside the program when it is writable (a portable install), else the
// per-user data folder. Elsewhere always the per-user data folder (the
// XDG data home), unless a file named `portable` stands beside the program:
// then the Windows rule applies. An installed program therefore never writes
// into the folder it was installed to, whoever runs it.
QString ProgramDataFolder();

// The folder named on the command line (--data-folder); tests point the data
// folder at their own temporary home with it. Empty goes back to the rule.
void OverrideProgramDataFolder(const QString& folder);

// What the choice is made from.
struct DataFolderFacts {
    QString chosenFolder;   // --data-folder, or empty
    QString programFolder;  // the executable's folder
    bool programFolderWritable = false;
    bool portableMarker = false;  // a file named `portable` in programFolder
    QString userDataFolder;       // the per-user data folder
    bool windows = false;         // the Windows rule applies without a marker
};

// The data folder those facts give (pure: nothing is read or made).
QString ChooseDataFolder(const DataFolderFacts& facts);

// Reads from the disk what the choice needs to know about a program folder:
// whether it is writable and whether the `portable` marker stands in it.
void LookAtProgramFolder(const QString& programFolder, DataFolderFacts* facts);

// The name of the marker file beside the program.
inline constexpr char kPortableMarkerName[] = "portable";
