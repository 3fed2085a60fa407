#pragma once
// Where a download item's file goes and what it is called: the same-name
// policy, the numbered names used on a collision, and the file extension taken
// from the response headers. Plain text work plus existence tests; no state.
//
// Nothing read from a header or an address ever chooses a folder: a
// Content-Disposition file name gives only its extension (Latin letters), and
// an address gives only its last segment, which the caller cleans with
// SanitizeFileName before it becomes a name.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace safefile {
class OpenedFolder;
}

// What to do when the target file already exists. The download window's three
// option buttons "跳过", "覆盖" and "重命名" set it; the setting stores the caption.
enum class SameNameAction { Skip, Overwrite, Rename };

// The action of a stored or shown caption: "跳过" and "覆盖" (spaces around them
// ignored) choose skip and overwrite; any other text means rename.
SameNameAction SameNameActionFromText(const QString& caption);
QString SameNameActionText(SameNameAction action);

// The target path for folder, name and extension under the policy. With rename
// and the file taken, the name is numbered "[001]", "[002]"... (a trailing
// bracketed number in the name is where counting starts). The file name is
// cut to fit the file system, number and extension included. *newName (if
// given) receives the base name the path uses. An empty folder gives no path ("").
QString ChooseSavePath(const QString& folder, const QString& name, const QString& extension,
                       SameNameAction policy, QString* newName = nullptr);

// The same choice made in a folder opened for the transfer: the file name
// within it (the folder's entries decide which names are taken).
QString TargetFileName(const safefile::OpenedFolder& folder, const QString& name, const QString& extension,
                       SameNameAction policy, QString* newName = nullptr);

// "application/pdf" -> "pdf"; lowercase Latin letters, at most five, or "".
QString MimeTypeToExtension(const QString& mediaType);

// The Content-Disposition value of a response-header block whose lines are
// separated by CR LF, or "".
QString ContentDispositionOf(const QString& headerBlock);

// The extension of the file name a Content-Disposition value names (letters
// only, at most five, their case kept), or "". Only the extension is used.
QString DispositionFileExtension(const QString& contentDisposition);

// The text without CR, LF, NUL and TAB characters, trimmed.
QString StripControlChars(const QString& text);

// The extension the response headers suggest, or "" to keep the item's type.
QString ExtensionFromHeaders(const QString& contentType, const QString& headerBlock);

// A header block ("Name: value" lines joined by CR LF) from the raw header pairs
// of a network reply, for the two pickers above.
QString ComposeHeaderBlock(const QList<QPair<QByteArray, QByteArray>>& headers);

// The status line of a response as the transfers read it ("HTTP/1.1 200 OK").
QString StatusLineOf(int status, const QString& reason);

// ExtensionFromHeaders for a whole response: its Content-Type, and its
// header block under its status line.
QString ExtensionFromResponse(const QString& statusLine, const QList<QPair<QByteArray, QByteArray>>& headers);

// The file a save folder (with or without its trailing separator), a base name
// and a type (the extension without its dot, may be empty) make; "" without a
// folder, rather than a path relative to wherever the program happens to run.
QString ItemFilePath(const QString& folder, const QString& name, const QString& type);

// The path itself when nothing is there, else the first free "[0001]",
// "[0002]"... variant. Hidden and read-only files, folders and links count as
// taken.
QString UniqueNumberedPath(const QString& path);

// The extension of a path or file name (at most six characters after the last
// dot, else none); *baseName receives the name without it.
QString SplitFileName(const QString& path, QString* baseName = nullptr);

// The last segment of an address ("/" and "\" both separate), without its
// extension when dropExtension is set. A query string is not treated apart.
QString FileNameFromUrl(const QString& address, bool dropExtension);
