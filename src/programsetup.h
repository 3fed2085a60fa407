#pragma once
// The program put together: the browser engine's environment, the windows of
// every room and how they reach each other, and the orderly tear-down. This is
// the one place that knows all rooms; the rooms themselves only know the
// window hub and the core objects they are handed.
class DownloadSession;

// Before the application object: the sandbox switch when running as root and
// the shared OpenGL contexts the browser engine wants.
void PrepareBrowserEngineEnvironment();

// Makes the built-in pictures and sounds (resources/resources.qrc) available;
// the linker drops a static library's resource initialiser unless it is called.
void InitProgramResources();

// Registers the factories of the program's windows (search, download, ...).
void RegisterProgramWindows();

// The download window's session, the window loaded (not shown) when it is
// not loaded yet: where the analysis hands its items.
DownloadSession* OpenDownloadSession();

// Deletes every top-level window (and so every browser page) now.
void CloseAllWindows();

// The list journal (app/listjournal.h) of the running program. At start the
// journal of the last run is read: a damaged one is set aside and the user
// told so; unfinished items are offered back with a question (or restored
// without one), into the download window, which is shown, and the search
// window's analysis list. From then on both lists are kept in the journal as
// their windows load and change. With ResumeWithoutAsking the restored
// download list is also started.
enum class ListRestore { Ask, ResumeWithoutAsking };
void StartListJournal(ListRestore restore);
// At the program's end, before the windows go: the last changes written, and
// the lists left in the journal as they stood.
void StopListJournal();
