#pragma once
// Stateless file and path helpers shared by the windows. Paths are native: on
// Linux "/" plays the part of the Windows backslash and a path starts at "/".
#include <QString>

// The native folder separator as text ("/" on Linux, "\" on Windows).
QString PathSeparator();
// The path with the separator appended unless it already ends with one.
QString WithTrailingSeparator(const QString& path);

bool FileExists(const QString& path);
bool FolderExists(const QString& path);

// Creates the folder path level by level, each level cleaned with
// SanitizeFileName. Returns the path as created, without trailing separator,
// or "" on failure. A level that is nothing but forbidden characters shows
// "文件夹名称有误！不能创建文件夹！" and ends the walk.
QString CreateFolderPath(const QString& path);

// Makes a text fit to be one file or folder name: no separators or reserved
// characters, no control characters (C0, DEL, C1: line breaks, tabs, NUL,
// escape sequences) and no bidirectional formatting characters (which make a
// name display as something it is not), no leading or trailing dots, at most
// 200 ANSI bytes, and short enough for the file system to take a numbering
// suffix and an extension after it. Nothing usable gives "".
QString SanitizeFileName(const QString& text);

// The name a download's file gets when its name cleans away to nothing.
QString FallbackFileName();

// SanitizeFileName for the name of a file: a text that cleans to nothing (or
// to blanks only) gives FallbackFileName(), never a hidden ".pdf".
QString CleanFileName(const QString& text);

// The longest file name the file system takes: 255 bytes of UTF-8 on Linux,
// 255 UTF-16 code units on Windows.
bool FitsFileSystem(const QString& fileName);

// The stem cut (never inside a character) so that stem, suffix, "." and
// extension together fit the file system (FitsFileSystem); the suffix and the
// extension are kept whole.
QString FitFileNameStem(const QString& stem, const QString& suffix, const QString& extension);

// The text cut to at most maxBytes bytes in the ANSI code page, never inside a character.
QString TruncateAnsiBytes(const QString& text, int maxBytes);

// The text cut to at most maxBytes bytes of UTF-8, never inside a character.
QString TruncateUtf8Bytes(const QString& text, int maxBytes);

struct PathParts {
    QString folder;  // with trailing separator, or ""
    QString baseName;
    QString extension;  // without the dot
};
PathParts SplitPathParts(const QString& path);

struct NumberSuffix {
    QString stem;
    QString number;  // the trimmed text between the brackets, or ""
};
NumberSuffix SplitNumberSuffix(const QString& baseName);

// The folder the folder chooser opens on: the parent of the start path, or the
// root when the start path is empty or that parent does not exist.
QString BrowseStartFolder(const QString& startPath);

// Whether the text reads as a number (used for bracketed counters and ports).
bool IsNumericText(const QString& text);
