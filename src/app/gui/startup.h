#pragma once
// Program-wide start and end of the GUI: the browser engine's environment,
// the window factories of every room, and the orderly tear-down.

// Before the application object: the sandbox switch when running as root and
// the shared OpenGL contexts the browser engine wants.
void PrepareBrowserEngineEnvironment();

// Makes the built-in pictures and sounds (resources/resources.qrc) available;
// the linker drops a static library's resource initialiser unless it is called.
void InitProgramResources();

// Registers the factories of the program's windows (search, download, ...).
void RegisterProgramWindows();

// Deletes every top-level window (and so every browser page) now.
void CloseAllWindows();
