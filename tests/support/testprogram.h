#pragma once
// The program's services for the test case that runs now: each test with
// windows gets fresh ones (a download session, the windows' factories), made
// before the test and ended after its windows have gone.
#include "shell/gui/programsetup.h"

class DownloadSession;
class FileDownloadWindow;

ProgramServices& TestProgram();
// The test's services made again (the windows closed first), with or without
// the list journal: the start of the program as the journal sees it.
ProgramServices& RestartTestProgram(ProgramServices::Journal journal);
// The program's download session, which the download window views.
DownloadSession& TestDownloads();

// The download window, loaded through the window hub (not shown).
FileDownloadWindow* LoadDownloadWindow();
