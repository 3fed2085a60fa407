#pragma once
// What tests that drive the search window on the local test library share.
#include <QString>
#include <QStringList>

class PublisherSite;

// Two addresses that name the same page ("/a/../b" and "/b").
bool SameAddress(const QString& a, const QString& b);

// Starts the library, makes it the search window's home page, asks for the
// save folder when analysis starts (not at harvest) and forgets earlier
// save-folder choices. False when the library could not start.
bool StartLibrarySession(PublisherSite& site);

// Waits until one of the documents completed so far (the list grows while
// waiting) is the given address.
bool WaitForDocument(const QStringList& completed, const QString& url, int timeoutMs);
