#pragma once
// The all-users side of the cache viewer: which folders of which users hold
// this program's browser cache, the walks that list their subfolders and files,
// and the removals that empty them. Only the program's own cache folder is
// looked at in each home, never another program's; walks and removals never
// follow links (platform/folderwalk.h).
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/folderwalk.h"
#include "platform/userhomes.h"

// The folder that holds the users' profile folders, by the host description:
// on Windows 7, 8 and 10 the cache folder's text up to the first separator at
// or after its fourth character ("C:\Users\"); on other Windows systems the
// text up to "Documents and Settings" and the separator after it ("" when it
// has none). nullopt on a host that is not Windows: the users' homes then
// come from the system's user list.
std::optional<QString> ProfilesFolderFor(const QString& hostDescription, const QString& cacheFolder);

// Where the cache viewer looks: the browser engine's cache folder of this
// program for the current user, the current user, and the users whose homes
// may hold another copy of it.
struct CacheLocations {
    QString cacheRoot;
    UserHome me;
    QList<UserHome> homes;
};

// Whether a file name is one of the engine's cookie stores, which no removal
// ever touches even if it were found in a cache folder.
bool IsCookieStoreFile(const QString& fileName);

// One user's cache folder; its files and subfolders are removed only inside it.
struct UserCacheFolder {
    QString userName;
    QString folder;
};

// A subfolder found in a user's cache folder, with that cache folder.
struct CacheSubfolder {
    QString root;
    QString path;
};

struct AllUsersCaches {
    QList<UserCacheFolder> userFolders;  // the current user's own first
    QList<CacheSubfolder> subfolders;    // in the order found, parents before their children
};

// CollectAllUsersCacheFolders: the current user's cache folder (myCacheFolder)
// and, for every other user folder, the folder at the same place below that
// user's home, when it is a folder reached without a link; with every subfolder
// of each. User folders are the subfolders of the profiles folder when the host
// description names one (ProfilesFolderFor), else the homes given.
AllUsersCaches CollectAllUsersCacheFolders(const QString& hostDescription, const UserHome& me,
                                           const QString& myCacheFolder, const QList<UserHome>& homes);

// ListSubfolders: appends the subfolders of an absolute folder (hidden ones
// too, never through a link), and with recursive theirs after all of its own.
void ListSubfolders(const QString& folder, QStringList& list, bool recursive);

// ListFiles: the files below folder in the same order of walking (the
// engine's cookie stores left out).
void ListFiles(const QString& folder, QList<FolderEntry>& list, bool recursive);

// ForceRemove: removes the file at path inside root whatever its attributes;
// errors are ignored (false).
bool ForceRemove(const QString& root, const QString& path);

// RemoveEmptyFolders: removes every empty folder of the list, children before their
// parents; folders that still hold files stay.
void RemoveEmptyFolders(const QList<CacheSubfolder>& folders);
