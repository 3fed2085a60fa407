#pragma once
// The program put together: the browser engine's environment, the long-lived
// services, the windows of every room and how they reach each other, and the
// orderly tear-down. This is the one place that knows all rooms; the rooms
// themselves only know the window hub and the core objects they are handed.
#include <QtGlobal>
#include <memory>

class DownloadArchive;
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
// ended after the last one has been deleted: the download archive (in the
// data folder), the download session (with the browser engine's download
// plugged in for sites that let only a browser through, and the archive)
// and, for the program itself, the list journal. The windows get
// them through the factories registered with the window hub.
class ProgramServices {
public:
    enum class Journal { None, Keep };
    // With Journal::Keep the journal of the last run is read now (a damaged
    // one set aside); it stays on disk as it is until OfferLastLists, from
    // which on the lists are kept in the journal.
    explicit ProgramServices(Journal journal = Journal::None);
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    DownloadSession& Downloads() { return *m_downloads; }
    DownloadArchive& Archive() { return *m_archive; }

    // Registers the factories of the program's windows and dialogs.
    void RegisterWindows();

    // The journal's news of the last run, once the cover stands: a damaged
    // journal is told; the last run is settled against the disk (what its
    // transfers had put in place is done, their placeholders go); unfinished
    // items are offered back with a question (or restored without one) into
    // the download session, whose window is shown, and the search window's
    // analysis list. The restored download list starts downloading when the
    // downloads were running as the last run ended, and always with
    // ResumeWithoutAsking; otherwise it waits for "开始下载". The journal of
    // this run starts here.
    void OfferLastLists(ListRestore restore);
    // At the program's end, before the windows go: the last changes written,
    // and the lists left in the journal as they stood.
    void StopJournal();

private:
    void StartJournal(qint64 lastRecord);

    // Made first, ended last: the session records into it.
    std::unique_ptr<DownloadArchive> m_archive;
    std::unique_ptr<DownloadSession> m_downloads;
    std::unique_ptr<ListJournal> m_journal;
    std::unique_ptr<ListJournalAtStart> m_lastRun;
};
