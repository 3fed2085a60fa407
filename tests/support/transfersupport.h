#pragma once
// Shared pieces of the transfer tests: bodies, what a save folder holds, and
// folders that refuse to be written.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace transfertest {

// A body that the type detection reads as a PDF, exactly size bytes long,
// ending with the "%%EOF" marker when it is long enough to hold one.
QByteArray PdfBody(qint64 size);
// A small web page that the type detection reads as "htm".
QByteArray HtmlPage();

// The bytes in a content coding a server may send: gzip, deflate with the
// zlib wrapping, raw deflate.
QByteArray Gzip(const QByteArray& bytes);
QByteArray ZlibDeflate(const QByteArray& bytes);
QByteArray RawDeflate(const QByteArray& bytes);

// The bytes of a file ("" when it cannot be read), and a file written whole.
QByteArray ReadAll(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);

// Every entry of the folder (hidden ones included) by name: a file gives its
// content, a link "-> " and where it points, a folder "<dir>".
QMap<QString, QByteArray> Listing(const QString& folder);
QString Describe(const QMap<QString, QByteArray>& listing);
QByteArray LinkEntry(const QString& target);

// Tricks played on a save folder while a transfer writes into it. Each
// returns where the folder (with the files opened in it) now is, "" when the
// trick could not be played: the folder renamed to "renamed" beside it, and
// also a link put in its place that leads to the home's folder "elsewhere",
// which holds a file of the given name reading "NOT YOURS".
QString RenameFolderAway(const QString& folder, const QString& parent);
QString SwapFolderForALink(const QString& folder, const QString& parent, const QString& plantedName);

// Makes the folder refuse new entries, renames and deletions, also for root
// (which ignores permission bits): the immutable attribute then. Undone by
// UnlockAll(), which the test's tear-down must call.
bool LockFolder(const QString& folder);
void UnlockAll();

}  // namespace transfertest
