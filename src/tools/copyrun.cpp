/*
 * Copies a list of files into one folder piece by piece, driven by zero-length timers so that the
 * event loop runs between the steps. Step() is the centre: it begins the next file, copies one
 * piece of the current one, or emits Finished. A set m_target means that a file is in progress,
 * and m_awaitingTarget that a file has been announced but its target is not yet chosen. Data goes
 * to a temporary file beside the target, which EndFile() either moves into place or removes. A run
 * can be started once.
 */
#include "tools/copyrun.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "app/filehelpers.h"
#include "platform/safefile.h"

namespace {

QString NameOf(const PathParts& parts, const QString& baseName) {
    return parts.extension.isEmpty() ? baseName : baseName + QLatin1Char('.') + parts.extension;
}

bool SameSize(const QFileInfo& a, const QFileInfo& b) {
    return a.exists() && b.exists() && a.size() == b.size();
}

bool SameTime(const QFileInfo& a, const QFileInfo& b) {
    const QDateTime ta = a.lastModified();
    const QDateTime tb = b.lastModified();
    // Whole seconds: what every file system keeps.
    return ta.isValid() && tb.isValid() && ta.toSecsSinceEpoch() == tb.toSecsSinceEpoch();
}

}  // namespace

std::optional<SameNameOption> SameNameOptionFromIndex(int index) {
    if (index < 1 || index > 5) return std::nullopt;
    return SameNameOption(index);
}

QString NumberedCopyTarget(const QString& source, const QString& folder) {
    const PathParts parts = SplitPathParts(source);
    // Numbering starts again from the stem, so that a source which already has a number does not
    // collect a second one.
    const QString stem = SplitNumberSuffix(parts.baseName).stem;
    const QString base = WithTrailingSeparator(folder);
    QString candidate = base + NameOf(parts, stem);
    // The plain name is tried before any number. The number is padded to three digits, "[007]",
    // and simply grows wider from "[1000]" on. The name is not reserved, merely found free at this
    // moment.
    for (int n = 1; safefile::EntryExists(candidate); ++n)
        candidate = base + NameOf(parts, stem + QStringLiteral("[%1]").arg(n, 3, 10, QLatin1Char('0')));
    return candidate;
}

// An empty result tells BeginFile() to leave the file out. The option matters only when the target
// name is already taken.
QString CopyTargetFor(const QString& source, const QString& folder, SameNameOption option) {
    const PathParts parts = SplitPathParts(source);
    const QString target = WithTrailingSeparator(folder) + NameOf(parts, parts.baseName);
    if (!safefile::EntryExists(target)) return target;
    const QFileInfo existing(target);
    const QFileInfo from(source);
    switch (option) {
        case SameNameOption::Skip:
            return QString();
        case SameNameOption::Overwrite:
            return target;
        case SameNameOption::AutoRename:
            return NumberedCopyTarget(source, folder);
        case SameNameOption::OverwriteIfSameSizeAndTime:
            return SameSize(from, existing) && SameTime(from, existing) ? target
                                                                        : NumberedCopyTarget(source, folder);
        case SameNameOption::OverwriteIfSameSize:
            return SameSize(from, existing) ? target : NumberedCopyTarget(source, folder);
    }
    return QString();
}

bool IsSameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    // The canonical path of a missing folder is empty; without this test two missing folders would
    // count as the same one.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

CopyRun::CopyRun(const QStringList& sources, const QString& folder, SameNameOption option, QObject* parent)
    : QObject(parent), m_sources(sources), m_folder(WithTrailingSeparator(folder)), m_option(option) {}

void CopyRun::Start() {
    if (m_running || m_finished) return;
    m_running = true;
    Schedule();
}

void CopyRun::Stop() {
    if (!m_running) return;
    m_running = false;
    // The unfinished temporary file is dropped at once, while Finished is left to the scheduled
    // step, so it is not emitted from inside this call.
    EndFile(false);
    Schedule();
}

void CopyRun::Schedule() {
    QTimer::singleShot(0, this, &CopyRun::Step);
}

void CopyRun::Step() {
    // Stop() schedules a step although one may already be waiting. The first of them finishes the
    // run and the other returns here, which keeps Finished from being emitted twice.
    if (m_finished) return;
    // m_next moves past the last source as soon as that file is opened, so m_target has to be
    // tested too: with one source, m_next is already 1 while its pieces are still being copied.
    if (!m_running || (m_next >= m_sources.size() && !m_target && !m_awaitingTarget)) {
        m_running = false;
        m_finished = true;
        Q_EMIT Finished();
        return;
    }
    if (m_target) {
        CopyPiece();
    } else {
        BeginFile();
    }
    if (!m_finished) Schedule();
}

void CopyRun::BeginFile() {
    if (!m_awaitingTarget) {
        const QString source = m_sources.at(m_next);
        // The position counts from 1 and is sent before the same-folder test, so files left out
        // still move the progress on.
        Q_EMIT Position(m_next + 1);
        const PathParts parts = SplitPathParts(source);
        if (IsSameFolder(parts.folder, m_folder)) {
            ++m_next;
            return;
        }
        // The name is shown first; the target is chosen on the next step, once
        // the window has had its turn.
        Q_EMIT CurrentFile(NameOf(parts, parts.baseName));
        m_awaitingTarget = true;
        return;
    }
    m_awaitingTarget = false;
    const QString source = m_sources.at(m_next++);
    const QString target = CopyTargetFor(source, m_folder, m_option);
    if (target.isEmpty()) return;
    m_source = std::make_unique<QFile>(source);
    m_target = std::make_unique<QFile>();
    m_targetPath = target;
    // The source is opened first, so an unreadable one leaves no temporary file behind. m_target
    // is already set here, which EndFile() needs in order to clean up.
    if (!m_source->open(QIODevice::ReadOnly) || !safefile::CreateTemporaryBeside(*m_target, target))
        EndFile(false);
}

void CopyRun::CopyPiece() {
    const QByteArray piece = m_source->read(kPieceSize);
    // An empty piece is either the end or a read error, and atEnd() decides which. An empty source
    // arrives here on its first read and is kept as an empty copy.
    if (piece.isEmpty()) {
        EndFile(m_source->atEnd());
        return;
    }
    if (m_target->write(piece) != piece.size()) {
        EndFile(false);
        return;
    }
    // The signal comes last because a slot may call Stop(), which destroys m_source and m_target.
    Q_EMIT PieceCopied(m_source->pos());
}

void CopyRun::EndFile(bool keep) {
    if (!m_target) return;
    const QString part = m_target->fileName();
    if (m_target->isOpen()) {
        // The data is flushed before the time is set, since a later write would change the
        // modification time again. If either fails, the copy is discarded.
        keep = keep && m_target->flush() &&
               m_target->setFileTime(QFileInfo(*m_source).lastModified(), QFileDevice::FileModificationTime);
        m_target->close();
        keep = keep && m_target->error() == QFileDevice::NoError;
        // The file is closed and its error state checked before the replacement, so a failed copy
        // leaves an existing target as it was.
        if (!keep || !safefile::Replace(part, m_targetPath)) safefile::Remove(part);
    }
    // Clearing m_target is what lets the next Step() go on to the following file.
    m_target.reset();
    m_source.reset();
}
