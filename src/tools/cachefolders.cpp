/*
 * Finds the cache folder of the current user and its counterparts in other users' homes, lists
 * what lies below them, and removes files and emptied folders. CollectAllUsersCacheFolders() works
 * out where the current folder lies below its own home and looks at the same place in the other
 * homes, which come from a profiles folder or from the given list. The listings share Walk(),
 * which puts parents before their children; RemoveEmptyFolders() relies on that order and goes
 * through it backwards.
 */
#include "tools/cachefolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const kDocumentsAndSettings = "Documents and Settings";

bool NamesWindowsWithUsersFolder(const QString& hostDescription) {
    for (const char* name : {"windows 8", "windows 7", "windows 10"})
        if (hostDescription.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

bool IsSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

QString Joined(const QString& folder, const QString& relative) {
    return QDir::cleanPath(folder + QLatin1Char('/') + relative);
}

// The place of the cache folder below the home, or nullopt when it lies elsewhere.
std::optional<QString> RelativeToHome(const QString& home, const QString& folder) {
    const QString cleanHome = QDir::cleanPath(home);
    const QString cleanFolder = QDir::cleanPath(folder);
    // The separator added to the home keeps "/home/anna/x" from passing as a folder below
    // "/home/ann". With that home, "/home/ann/.cache/x" gives ".cache/x".
    if (!cleanFolder.startsWith(cleanHome + QLatin1Char('/'))) return std::nullopt;
    return cleanFolder.mid(cleanHome.size() + 1);
}

// Either output may be null when the caller does not want it. The entries of a folder are handled
// completely before its subfolders are entered, so a folder is appended before anything below it.
void Walk(const QString& folder, QStringList* folders, QList<FolderEntry>* files, bool recursive) {
    QStringList found;
    for (const FolderEntry& entry : FolderEntriesNoFollow(folder)) {
        const QString name = QFileInfo(entry.path).fileName();
        // An entry of this name is passed over in any letter case, and if it is a folder it is not
        // entered either.
        if (name.compare(QLatin1String("pagefile.sys"), Qt::CaseInsensitive) == 0) continue;
        if (entry.isFolder) {
            found << entry.path;
            if (folders) folders->append(entry.path);
        } else if (files && !IsCookieStoreFile(name)) {
            files->append(entry);
        }
    }
    if (!recursive) return;
    for (const QString& subfolder : found) Walk(subfolder, folders, files, true);
}

}  // namespace

bool IsCookieStoreFile(const QString& fileName) {
    return fileName.compare(QLatin1String("Cookies"), Qt::CaseInsensitive) == 0 ||
           fileName.compare(QLatin1String("Cookies-journal"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> ProfilesFolderFor(const QString& hostDescription, const QString& cacheFolder) {
    if (NamesWindowsWithUsersFolder(hostDescription)) {
        // Starting at index 3 steps over the separator of the drive root: in "C:\Users\ann\cache"
        // the next one is at index 8, and left(9) gives "C:\Users\".
        for (int i = 3; i < cacheFolder.size(); ++i)
            if (IsSeparator(cacheFolder.at(i))) return cacheFolder.left(i + 1);
        return QString();
    }
    if (hostDescription.contains(QLatin1String("windows"), Qt::CaseInsensitive)) {
        const int at = int(cacheFolder.indexOf(QLatin1String(kDocumentsAndSettings)));
        const int end = at + int(qstrlen(kDocumentsAndSettings));
        // A separator has to follow the name directly, so a longer folder name that merely begins
        // with it gives "".
        if (at < 0 || end >= cacheFolder.size() || !IsSeparator(cacheFolder.at(end))) return QString();
        return cacheFolder.left(end + 1);
    }
    return std::nullopt;
}

AllUsersCaches CollectAllUsersCacheFolders(const QString& hostDescription, const UserHome& me,
                                           const QString& myCacheFolder, const QList<UserHome>& homes) {
    AllUsersCaches caches;
    const QString mine = QDir::cleanPath(myCacheFolder);
    // A missing or linked folder of the current user is left out, but its path still serves to
    // find the folders of the others.
    if (QFileInfo(mine).isDir() && !QFileInfo(mine).isSymLink())
        caches.userFolders.append({me.userName, mine});

    QList<UserHome> others;
    if (const std::optional<QString> profiles = ProfilesFolderFor(hostDescription, myCacheFolder)) {
        QStringList userFolders;
        // An empty profiles path means that no other users are looked at; the list in homes is not
        // used as a substitute.
        if (!profiles->isEmpty()) ListSubfolders(*profiles, userFolders, false);
        for (const QString& folder : userFolders) others.append({QFileInfo(folder).fileName(), folder});
    } else {
        others = homes;
    }
    // If the current cache folder lies outside the user's home, there is no matching place in
    // other homes and the result holds the current user's folder at most.
    if (const std::optional<QString> place = RelativeToHome(me.home, mine)) {
        for (const UserHome& user : others) {
            const QString folder = Joined(user.home, *place);
            // The current user's home can appear among the others; skipping its folder avoids
            // listing it twice.
            if (folder == mine || !IsPlainFolderBelow(user.home, folder)) continue;
            caches.userFolders.append({user.userName, folder});
        }
    }
    for (const UserCacheFolder& user : caches.userFolders) {
        QStringList subfolders;
        ListSubfolders(user.folder, subfolders, true);
        for (const QString& path : subfolders) caches.subfolders.append({user.folder, path});
    }
    return caches;
}

void ListSubfolders(const QString& folder, QStringList& list, bool recursive) {
    // A relative path, the empty one included, would depend on the working directory, so it lists
    // nothing.
    if (!QDir::isAbsolutePath(folder)) return;
    Walk(folder, &list, nullptr, recursive);
}

void ListFiles(const QString& folder, QList<FolderEntry>& list, bool recursive) {
    Walk(folder, nullptr, &list, recursive);
}

bool ForceRemove(const QString& root, const QString& path) {
    // Deleting needs no change of the file's own permissions here: the
    // folder's decide, and a read-only file goes like any other.
    return RemoveFileBelow(root, path);
}

void RemoveEmptyFolders(const QList<CacheSubfolder>& folders) {
    // Going backwards removes children first: for the list "a", "a/b", the folder "a/b" goes
    // first, which may leave "a" empty and removable in turn.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        if (!it->path.isEmpty()) RemoveEmptyFolderBelow(it->root, it->path);
}
