#pragma once
// The program put together: the browser engine's environment, the long-lived
// services, the windows of every room and how they reach each other, and the
// orderly tear-down. This is the one place that knows all rooms; the rooms
// themselves only know the window hub and the core objects they are handed.
#include <memory>

class DownloadSession;
class ListJournal;
struct ListJournalAtStart;

// Before the application object: the sandbox switch when running as root and
// the shared OpenGL contexts the browser engine wants.
void PrepareBrowserEngineEnvironment();

// Makes the built-in pictures and sounds (resources/resources.qrc) available;
// the linker drops a static library's resource initialiser unless it is called.
void InitProgramResources();

// Deletes every top-level window (and so every browser page) now.
void CloseAllWindows();

// What the start does with the unfinished items of the last run: ask, or
// restore them and start downloading without asking.
enum class ListRestore { Ask, ResumeWithoutAsking };

// The long-lived services of the running program, made before any window and
// ended after the last one has been deleted: the download session (with the
// browser engine's download plugged in for sites that let only a browser
// through) and, for the program itself, the list journal. The windows get
// them through the factories registered with the window hub.
class ProgramServices {
public:
    enum class Journal { None, Keep };
    // With Journal::Keep the journal of the last run is read now (a damaged
    // one set aside) and the lists are kept in the journal from here on.
    explicit ProgramServices(Journal journal = Journal::None);
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    DownloadSession& Downloads() { return *m_downloads; }

    // Registers the factories of the program's windows and dialogs.
    void RegisterWindows();

    // The journal's news of the last run, once the cover stands: a damaged
    // journal is told; unfinished items are offered back with a question (or
    // restored without one) into the download session, whose window is shown,
    // and the search window's analysis list. With ResumeWithoutAsking the
    // restored download list is also started.
    void OfferLastLists(ListRestore restore);
    // At the program's end, before the windows go: the last changes written,
    // and the lists left in the journal as they stood.
    void StopJournal();

private:
    std::unique_ptr<DownloadSession> m_downloads;
    std::unique_ptr<ListJournal> m_journal;
    std::unique_ptr<ListJournalAtStart> m_lastRun;
};
