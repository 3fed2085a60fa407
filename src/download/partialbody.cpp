#include "download/partialbody.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace {

// The first line of a resume record, so that nothing else is taken for one.
const QByteArray kRecordMark = "quillmere resume 1";
// A record is a few lines; anything longer is not ours.
constexpr qint64 kRecordLimit = 16 * 1024;
// A body's record is written once the body has grown this large (or when it
// is kept): a small body arrives whole before a record would pay, and after a
// crash it is fetched again in a moment.
constexpr qint64 kRecordAfterBytes = 256 * 1024;

// ".quillmere-<16 hex digits of the address's digest>.<kind>".
QString KeptName(const QString& address, QLatin1String kind) {
    const QByteArray digest =
        QCryptographicHash::hash(address.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral(".quillmere-") + QString::fromLatin1(digest) + QLatin1Char('.') + kind;
}

QString BodyNameFor(const QString& address) {
    return KeptName(address, QLatin1String("part"));
}

QString RecordNameFor(const QString& address) {
    return KeptName(address, QLatin1String("resume"));
}

// The validator a record holds for address, "" when it is not a record for it.
QByteArray ValidatorInRecord(const QByteArray& record, const QString& address) {
    const QList<QByteArray> lines = record.split('\n');
    if (lines.size() < 3 || lines[0] != kRecordMark || lines[1] != address.trimmed().toUtf8()) return {};
    return lines[2].trimmed();
}

QByteArray ReadRecordIn(const safefile::OpenedFolder& folder, const QString& name) {
    QFile file;
    if (!folder.OpenExisting(file, name, QIODevice::ReadOnly)) return {};
    return file.read(kRecordLimit);
}

}  // namespace

PartialBody::~PartialBody() {
    Keep();
}

bool PartialBody::Begin(const QString& target) {
    return Begin(target, QString());
}

bool PartialBody::Begin(const QString& target, const QString& address) {
    const QFileInfo info(target);
    if (target.isEmpty()) {
        Keep();
        return false;
    }
    return Begin(safefile::OpenedFolder::Open(info.path()), info.fileName(), address);
}

bool PartialBody::Begin(const safefile::OpenedFolder& folder, const QString& name, const QString& address) {
    Keep();
    m_folder = folder;
    m_name = name;
    m_address = address.trimmed();
    m_validator.clear();
    m_recordWritten = false;
    m_size = 0;
    m_sealed = false;
    m_bodyName.clear();
    m_recordName.clear();
    if (!m_folder.IsOpen() || name.isEmpty()) return false;
    if (m_address.isEmpty()) return m_folder.CreateTemporary(m_file, &m_bodyName);
    m_bodyName = BodyNameFor(m_address);
    m_recordName = RecordNameFor(m_address);
    if (OpenKept()) return true;
    // Whatever stands at the names (a broken record, a link, a stray file)
    // makes way for a new body.
    m_folder.Remove(m_bodyName);
    RemoveRecord();
    return m_folder.CreateNew(m_file, m_bodyName);
}

bool PartialBody::OpenKept() {
    if (!m_folder.OpenExisting(m_file, m_bodyName, QIODevice::WriteOnly | QIODevice::Append)) return false;
    m_size = m_file.size();
    m_validator = ValidatorInRecord(ReadRecord(), m_address);
    m_recordWritten = !m_validator.isEmpty();
    // Bytes whose origin is not known cannot be continued.
    if (m_validator.isEmpty() && !Restart()) {
        m_file.close();
        return false;
    }
    return true;
}

QByteArray PartialBody::ReadRecord() const {
    return ReadRecordIn(m_folder, m_recordName);
}

void PartialBody::WriteRecord() {
    // Written whole beside it and put in place in one step, so that a record
    // is never half there.
    QFile part;
    QString partName;
    m_recordWritten = true;
    if (!m_folder.CreateTemporary(part, &partName)) return;
    const QByteArray record = kRecordMark + '\n' + m_address.toUtf8() + '\n' + m_validator + '\n';
    const bool written = part.write(record) == record.size() && part.flush();
    part.close();
    if (!written || !m_folder.Move(partName, m_recordName)) m_folder.Remove(partName);
}

void PartialBody::RemoveRecord() {
    if (!m_recordName.isEmpty()) m_folder.Remove(m_recordName);
}

bool PartialBody::Restart() {
    if (!IsOpen()) return false;
    if (!m_validator.isEmpty()) {
        m_validator.clear();
        m_recordWritten = false;
        RemoveRecord();
    }
    if (m_size == 0) return true;  // nothing written yet
    m_size = 0;
    // Emptied in place: the file keeps its name, so nothing else can take it
    // meanwhile.
    return m_file.resize(0) && m_file.seek(0);
}

void PartialBody::SetValidator(const QByteArray& validator) {
    if (m_recordName.isEmpty() || validator == m_validator) return;
    m_validator = validator;
    m_recordWritten = false;
    RemoveRecord();
    if (!m_validator.isEmpty() && m_size >= kRecordAfterBytes) WriteRecord();
}

bool PartialBody::Append(QByteArrayView bytes) {
    if (!IsOpen()) return false;
    if (bytes.isEmpty()) return true;
    const qint64 written = m_file.write(bytes.data(), bytes.size());
    if (written > 0) m_size += written;
    if (!m_recordWritten && m_size >= kRecordAfterBytes && CanResume()) WriteRecord();
    return written == bytes.size();
}

bool PartialBody::CanResume() const {
    return IsOpen() && !m_recordName.isEmpty() && m_size > 0 && !m_validator.isEmpty();
}

QString PartialBody::Target() const {
    return m_folder.IsOpen() ? m_folder.PathOf(m_name) : QString();
}

QString PartialBody::Path() const {
    return IsOpen() ? m_folder.PathOf(m_bodyName) : QString();
}

bool PartialBody::Seal() {
    if (m_sealed) return true;
    if (!IsOpen()) return false;
    bool whole = m_file.flush();
    m_file.close();
    whole = whole && m_file.error() == QFileDevice::NoError;
    // The file can be removed, or replaced, under an open file: the bytes
    // then went nowhere, and the name must show it.
    // A folder renamed or swapped for a link is no longer where the item's
    // path leads, so the body is not put in place there.
    whole = whole && m_folder.FileSize(m_bodyName) == m_size && m_folder.StillAtPath();
    if (!whole) {
        m_folder.Remove(m_bodyName);
        RemoveRecord();
        return false;
    }
    m_sealed = true;
    return true;
}

QByteArray PartialBody::Read(qint64 offset, qint64 length) const {
    QFile reader;
    if (!m_sealed || !m_folder.OpenExisting(reader, m_bodyName, QIODevice::ReadOnly)) return {};
    if (!reader.seek(qMax<qint64>(0, offset))) return {};
    return reader.read(qMax<qint64>(0, length));
}

bool PartialBody::Commit() {
    if (!Seal()) return false;
    m_sealed = false;
    if (m_folder.Move(m_bodyName, m_name)) {
        RemoveRecord();
        return true;
    }
    m_folder.Remove(m_bodyName);
    RemoveRecord();
    return false;
}

void PartialBody::Discard() {
    if (!IsOpen() && !m_sealed) return;
    m_sealed = false;
    m_file.close();
    m_folder.Remove(m_bodyName);
    RemoveRecord();
}

void PartialBody::Keep() {
    // A sealed body is whole: it is put in place or of no use.
    if (!IsOpen()) return Discard();
    if (!CanResume()) return Discard();
    if (!m_recordWritten) WriteRecord();
    m_file.close();
}

PartialBody::Kept PartialBody::Peek(const QString& folderPath, const QString& address) {
    Kept kept;
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(folderPath);
    if (!folder.IsOpen() || address.trimmed().isEmpty()) return kept;
    const qint64 size = folder.FileSize(BodyNameFor(address));
    const QByteArray validator = ValidatorInRecord(ReadRecordIn(folder, RecordNameFor(address)), address);
    if (size <= 0 || validator.isEmpty()) return kept;
    kept.size = size;
    kept.validator = validator;
    return kept;
}

void PartialBody::RemoveKept(const QString& folderPath, const QString& address) {
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(folderPath);
    if (!folder.IsOpen() || address.trimmed().isEmpty()) return;
    folder.Remove(BodyNameFor(address));
    folder.Remove(RecordNameFor(address));
}

bool PartialBody::BodyExists(const QString& folderPath, const QString& address) {
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(folderPath);
    return folder.IsOpen() && !address.trimmed().isEmpty() && folder.EntryExists(BodyNameFor(address));
}
