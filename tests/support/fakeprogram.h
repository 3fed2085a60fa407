#pragma once
// Programs the code under test would start, replaced by a script that writes
// the arguments it was given, one a line, into a file beside itself. While a
// FakeProgramPath lives, the search path holds nothing but its own folder, so
// no real program of the machine is ever started.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class FakeProgramPath {
public:
    FakeProgramPath();
    ~FakeProgramPath();
    FakeProgramPath(const FakeProgramPath&) = delete;
    FakeProgramPath& operator=(const FakeProgramPath&) = delete;

    QString Folder() const { return m_folder.path(); }
    // Puts a fake program of that name on the path; returns its full path.
    QString Add(const QString& name);
    // The arguments of the last start of any fake program, once it has
    // written them (waits up to timeoutMs); empty when none was started.
    QStringList LastArguments(int timeoutMs = 5000) const;

private:
    QTemporaryDir m_folder;
    QByteArray m_oldPath;
};
