#include "download/partialbody.h"

#include <QByteArray>
#include <QFileInfo>

#include "platform/safefile.h"

PartialBody::~PartialBody() {
    Discard();
}

bool PartialBody::Begin(const QString& target) {
    Discard();
    m_target = target;
    m_size = 0;
    if (target.isEmpty()) return false;
    return safefile::CreateTemporaryBeside(m_file, target);
}

bool PartialBody::Restart() {
    if (!IsOpen()) return false;
    if (m_size == 0) return true;  // nothing written yet
    m_size = 0;
    // Emptied in place: the file keeps its name, so nothing else can take it
    // meanwhile.
    return m_file.resize(0) && m_file.seek(0);
}

bool PartialBody::Append(const QByteArray& bytes) {
    if (!IsOpen()) return false;
    if (bytes.isEmpty()) return true;
    const qint64 written = m_file.write(bytes);
    if (written > 0) m_size += written;
    return written == bytes.size();
}

QString PartialBody::Path() const {
    return IsOpen() ? m_file.fileName() : QString();
}

bool PartialBody::Commit() {
    if (!IsOpen()) return false;
    const QString path = m_file.fileName();
    bool whole = m_file.flush();
    m_file.close();
    whole = whole && m_file.error() == QFileDevice::NoError;
    // The folder can vanish, or the file be removed, under an open file: the
    // bytes then went nowhere, and the name must show it.
    const QFileInfo written(path);
    whole = whole && written.isFile() && !written.isSymLink() && written.size() == m_size;
    if (whole && safefile::Replace(path, m_target)) return true;
    safefile::Remove(path);
    return false;
}

void PartialBody::Discard() {
    if (!IsOpen()) return;
    const QString path = m_file.fileName();
    m_file.close();
    safefile::Remove(path);
}
