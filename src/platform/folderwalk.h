#pragma once
// Walking and emptying folder trees that may belong to someone else (the
// cache viewer walks every user's cache folders). Nothing here ever follows a
// symbolic link: links are neither listed nor entered, and a removal opens each
// folder from its root downwards refusing links, so a folder swapped for a
// link after it was listed never leads a removal out of the tree.
#include <QList>
#include <QString>

struct FolderEntry {
    QString path;  // folder path, separator, name
    bool isFolder = false;
    qint64 size = 0;  // of a file
};

// The files and folders directly inside folder, hidden ones included, in the
// order of their names; links and special files are left out. Empty
// when folder is itself a link or cannot be read.
QList<FolderEntry> FolderEntriesNoFollow(const QString& folder);

// Whether path is a folder and none of its parts below base is a link
// (base itself may be reached through links).
bool IsPlainFolderBelow(const QString& base, const QString& path);

// Removes the file at path, which must lie inside root, walking from root
// without following links. False when path is not inside root, when a link or
// a non-folder is met on the way, or when the removal fails.
bool RemoveFileBelow(const QString& root, const QString& path);

// Removes the folder at path inside root when it is empty, walking as above.
bool RemoveEmptyFolderBelow(const QString& root, const QString& path);
