/*
 * Stands shell scripts in for external programs and reads back how they were called. The
 * constructor points PATH at a temporary folder, Add writes a script there, and every script
 * started overwrites the same arguments.txt, which LastArguments polls. PATH belongs to the whole
 * process, so nested scopes must end in reverse order.
 */
#include "support/fakeprogram.h"

#include <QFile>

#include "support/testhome.h"

namespace {

QString ArgumentsFile(const QString& folder) {
    return folder + QStringLiteral("/arguments.txt");
}

}  // namespace

FakeProgramPath::FakeProgramPath() : m_oldPath(qgetenv("PATH")) {
    qputenv("PATH", QFile::encodeName(m_folder.path()));
}

FakeProgramPath::~FakeProgramPath() {
    qputenv("PATH", m_oldPath);
}

QString FakeProgramPath::Add(const QString& name) {
    const QString path = m_folder.path() + QLatin1Char('/') + name;
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) return QString();
    // Shell built-ins only: the search path holds nothing else. The last
    // line marks the list complete.
    script.write(
        "#!/bin/sh\n"
        "{ printf '%s\\n' \"$@\"; printf '%s\\n' '--end--'; } > \"${0%/*}/arguments.txt\"\n");
    script.close();
    // The file is closed first because Linux refuses to execute a file that is still open for
    // writing.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList FakeProgramPath::LastArguments(int timeoutMs) const {
    const QString file = ArgumentsFile(m_folder.path());
    QStringList lines;
    const auto complete = [&] {
        QFile read(file);
        if (!read.open(QIODevice::ReadOnly)) return false;
        lines = QString::fromUtf8(read.readAll()).split(QLatin1Char('\n'));
        // Arguments a and b split into a, b, --end-- and an empty piece after the final newline; a
        // half-written file fails here and is read again.
        return lines.size() >= 2 && lines.last().isEmpty() &&
               lines[lines.size() - 2] == QStringLiteral("--end--");
    };
    if (!WaitUntil(complete, timeoutMs)) return {};
    // A start without arguments gives one empty string, since printf still prints one line; a
    // timeout gives an empty list.
    return lines.mid(0, lines.size() - 2);
}
