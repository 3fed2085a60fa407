#include "download/partialbody.h"

#include <QFileInfo>

PartialBody::~PartialBody() {
    Discard();
}

bool PartialBody::Begin(const safefile::OpenedFolder& folder, const QString& targetName) {
    Discard();
    m_folder = folder;
    m_targetName = targetName;
    m_partName.clear();
    m_size = 0;
    if (targetName.isEmpty() || !m_folder.IsOpen()) return false;
    return m_folder.CreateTemporary(m_file, &m_partName);
}

bool PartialBody::Begin(const QString& target) {
    const QFileInfo info(target);
    return Begin(safefile::OpenedFolder::Open(info.path()), info.fileName());
}

bool PartialBody::Restart() {
    if (!IsOpen()) return false;
    if (m_size == 0) return true;  // nothing written yet
    m_size = 0;
    // Emptied in place: the file keeps its name, so nothing else can take it
    // meanwhile.
    return m_file.resize(0) && m_file.seek(0);
}

bool PartialBody::Append(QByteArrayView bytes) {
    if (!IsOpen()) return false;
    if (bytes.isEmpty()) return true;
    const qint64 written = m_file.write(bytes.data(), bytes.size());
    if (written > 0) m_size += written;
    return written == bytes.size();
}

QString PartialBody::Path() const {
    return IsOpen() ? m_folder.PathOf(m_partName) : QString();
}

bool PartialBody::Commit() {
    if (!IsOpen()) return false;
    bool whole = m_file.flush();
    m_file.close();
    whole = whole && m_file.error() == QFileDevice::NoError;
    // The folder can vanish, or the file be removed, under an open file: the
    // bytes then went nowhere. A folder renamed or swapped for a link is no
    // longer where the item's path leads, so the body is not put in place there.
    whole = whole && m_folder.FileSize(m_partName) == m_size && m_folder.StillAtPath();
    if (whole && m_folder.Move(m_partName, m_targetName)) return true;
    m_folder.Remove(m_partName);
    return false;
}

void PartialBody::Discard() {
    if (!IsOpen()) return;
    m_file.close();
    m_folder.Remove(m_partName);
}
