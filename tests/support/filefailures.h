#pragma once
// Making file writes fail on purpose, also for a test that runs as root (whom
// permission bits do not stop). Each scope undoes itself when it ends.
#include <QString>

// The folder's permission bits are set to read and search only; a thread of
// root also loses, for this scope, the capabilities that let it write there
// anyway. Only the thread that made the scope is affected.
class ReadOnlyFolderScope {
public:
    explicit ReadOnlyFolderScope(const QString& folder);
    ~ReadOnlyFolderScope();
    ReadOnlyFolderScope(const ReadOnlyFolderScope&) = delete;
    ReadOnlyFolderScope& operator=(const ReadOnlyFolderScope&) = delete;

private:
    QString m_folder;
    struct Saved;
    Saved* m_saved;
};

// No file of the process may grow beyond maxBytes while the scope lasts: a
// write past it fails (the signal that would end the process is ignored), as
// on a full disk.
class FileSizeLimitScope {
public:
    explicit FileSizeLimitScope(long long maxBytes);
    ~FileSizeLimitScope();
    FileSizeLimitScope(const FileSizeLimitScope&) = delete;
    FileSizeLimitScope& operator=(const FileSizeLimitScope&) = delete;

private:
    long long m_oldSoft = 0;
    long long m_oldHard = 0;
    bool m_applied = false;
    void (*m_oldHandler)(int) = nullptr;
};
