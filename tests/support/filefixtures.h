#pragma once
// Files for tests: cache entry files written byte by byte in the engine's
// layout (for tests that must not wait for the engine), and plain files with
// chosen contents and times.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct FixtureEntry {
    QByteArray key;  // as the engine stores it, e.g. "1/0/https://site.test/a.pdf"
    QByteArray body;
    QByteArray headers{"HTTP/1.1 200 OK\0Content-Type: application/pdf\0\0", 48};
    bool keyHash = true;  // the key's SHA-256 stored before the last end record
    quint32 version = 5;
};

// The bytes of one "_0" entry file.
QByteArray EntryFileBytes(const FixtureEntry& entry);

// Writes the entry into the entries folder below cacheRoot as "<16 hex>_0"
// (the hex from the key), with "_1" and "_s" files beside it when asked;
// returns the "_0" file's path.
QString WriteFixtureEntry(const QString& cacheRoot, const FixtureEntry& entry, bool withOtherStreams = false);

// A file with these bytes (folders created).
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);
// A file with these bytes and this modification time.
void WriteFileAt(const QString& path, const QByteArray& bytes, const QDateTime& modified);
// The names of the files in a folder (hidden ones too), sorted.
QStringList FileNamesIn(const QString& folder);
