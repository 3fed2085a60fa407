#pragma once
// Whether the document shown is still the one that was last read. Reading a
// long result page takes the browser seconds, so the page is read once, as
// soon as it has loaded, and that reading serves every harvest of the page
// until the page changes. These scripts run in the program's own script
// world, where the page cannot see or alter what they leave behind.
//
// A reading starts with WatchPageScript: it names the reading with a token
// and watches the document from then on. Any change to the document's
// elements, attributes or texts, a new address (a page that rewrites its
// address without loading a new document) or a resize of the view (which may
// change the rendered text of links) ends the watch. PageUnchangedScript then
// evaluates to the token while nothing of this has happened, and to "" after,
// as in a document that was never read (a new document starts without any
// watch). Run the watch script and the reading as one script, so that no
// change can fall between them.
#include <QString>

// Starts a watch named token (letters and digits) on the document, ending
// the one before. Evaluates to nothing.
QString WatchPageScript(const QString& token);

// Evaluates to the token of the watch when the document has not changed
// since it started, "" otherwise.
const QString& PageUnchangedScript();
