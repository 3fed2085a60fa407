#include "shell/listjournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <optional>

#include "app/filehelpers.h"
#include "app/filenaming.h"
#include "download/downloadlistmodel.h"
#include "download/downloadsession.h"
#include "download/filetypedetect.h"
#include "download/partialbody.h"
#include "platform/clock.h"
#include "platform/datafolder.h"
#include "platform/safefile.h"

namespace {

// A journal larger than this is not read (the program writes nothing near it).
constexpr qint64 kMaxJournalBytes = 512LL * 1024 * 1024;
// Nor a claim log larger than this (it is emptied at every journal write).
constexpr qint64 kMaxClaimLogBytes = 64LL * 1024 * 1024;

// The bytes a transfer holds a name with: method 2's placeholder, or none at
// all (method 1's reservation).
const QByteArray kPlaceholderBytes("\x01\x00", 2);

QByteArray ReadUpTo(const QString& path, qint64 limit, bool* ok) {
    QFile file(path);
    *ok = QFileInfo(path).isFile() && file.size() <= limit && file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

}  // namespace

QString ListJournalFile() {
    return ProgramDataFolder() + QStringLiteral("/ListJournal.json");
}

QString ClaimLogFileOf(const QString& journalPath) {
    const QFileInfo info(journalPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".claims");
}

QString RestoreListsQuestion(int downloadItems, int analysisItems) {
    QStringList parts;
    if (downloadItems > 0) parts << QStringLiteral("下载列表%1项").arg(downloadItems);
    if (analysisItems > 0) parts << QStringLiteral("分析列表%1项").arg(analysisItems);
    return QStringLiteral("上次退出时还有未完成的项目（%1），要恢复吗？")
        .arg(parts.join(QStringLiteral("，")));
}

QString DamagedJournalMessage(const QString& setAsidePath) {
    const QString damaged = QStringLiteral("上次保存的列表记录已损坏，无法恢复");
    if (setAsidePath.isEmpty()) return damaged + QStringLiteral("。");
    return damaged + QStringLiteral("，已另存为：\n%1").arg(setAsidePath);
}

ListJournalAtStart OpenListJournal(const QString& path, const QDateTime& now) {
    ListJournalAtStart result;
    bool logRead = false;
    const std::vector<ClaimLogRecord> records =
        DecodeClaimLog(ReadUpTo(ClaimLogFileOf(path), kMaxClaimLogBytes, &logRead));
    for (const ClaimLogRecord& record : records)
        result.lastRecord = std::max(result.lastRecord, record.number);
    if (!safefile::EntryExists(path)) return result;
    bool read = false;
    const QByteArray bytes = ReadUpTo(path, kMaxJournalBytes, &read);
    std::optional<ListJournalReading> reading;
    if (read) reading = DecodeListJournal(bytes);
    if (reading && reading->readable) {
        result.outcome = ListJournalAtStart::Outcome::Read;
        result.lastRecord = std::max(result.lastRecord, reading->contents.recordsThrough);
        result.contents = ReplayClaimLog(std::move(reading->contents), records);
        return result;
    }
    const QString base = path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    for (int number = 2; safefile::EntryExists(aside) && number < 1000; ++number)
        aside = base + QStringLiteral("-%1").arg(number);
    if (!safefile::EntryExists(aside) && safefile::Move(path, aside)) {
        result.outcome = ListJournalAtStart::Outcome::SetAside;
        result.setAsidePath = aside;
    } else {
        result.outcome = ListJournalAtStart::Outcome::Unreadable;
    }
    return result;
}

std::optional<FileIdentity> FileIdentityAt(const QString& path) {
    if (path.isEmpty() || !safefile::EntryExists(path)) return std::nullopt;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) return FileIdentity{-1, 0};
    return FileIdentity{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

namespace {

bool HoldsReservation(const QString& path, qint64 size) {
    if (size == 0) return true;
    if (size != kPlaceholderBytes.size()) return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(size) == kPlaceholderBytes;
}

// The hidden file in the folder that a transfer moved the replaced file to,
// found by the replaced file's identity; "" when there is none.
QString FindMovedAside(const QString& folder, const FileIdentity& replaced) {
    const QFileInfoList candidates = QDir(folder).entryInfoList(
        {QStringLiteral(".quillmere-*.old")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& candidate : candidates)
        if (FileIdentityAt(candidate.filePath()) == replaced) return candidate.fileName();
    return QString();
}

// The item done with the file its transfer put in place: named after it, and
// renamed to its true type when its transfer had no time to do so.
void MarkDoneWithFile(DownloadItem& item, const QString& path, qint64 size) {
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    const QString suffix = QLatin1Char('.') + item.Type();
    QString name;
    QString type = item.Type();
    if (!type.isEmpty() && fileName.size() > suffix.size() && fileName.endsWith(suffix))
        name = fileName.left(fileName.size() - suffix.size());
    else
        type = SplitFileName(fileName, &name);
    item.state = ItemState::Done;
    item.Text(DownloadColumn::Name) = name;
    item.Text(DownloadColumn::Type) = type;
    item.Text(DownloadColumn::Folder) = WithTrailingSeparator(QDir::toNativeSeparators(info.path()));
    item.Text(DownloadColumn::Size) = QString::number(size);
    item.Text(DownloadColumn::Downloaded) = QString::number(size);
    item.Text(DownloadColumn::Percent) = ItemText::Complete();
    ItemFileFields fields{item.Folder(), item.Name(), item.Type(), item.Text(DownloadColumn::Flag),
                          ChooseAddress(item.key)};
    if (CorrectFileType(fields)) {
        item.Text(DownloadColumn::Name) = fields.name;
        item.Text(DownloadColumn::Type) = fields.type;
    }
}

// Settles one claim on the disk; true when its transfer had put the file in place.
bool SettleOnDisk(const QString& key, const FileClaim& claim) {
    const QFileInfo info(claim.path);
    const QString folderPath = info.path();
    const QString name = info.fileName();
    ClaimedPathState state;
    if (const std::optional<FileIdentity> identity = FileIdentityAt(claim.path)) {
        state.identity = *identity;
        if (identity->size < 0)
            state.holds = ClaimedPathState::Holds::Other;
        else if (HoldsReservation(claim.path, identity->size))
            state.holds = ClaimedPathState::Holds::Reservation;
        else
            state.holds = ClaimedPathState::Holds::File;
    }
    state.bodyBeside = PartialBody::BodyExists(folderPath, ChooseAddress(key));
    const QString aside = claim.replaces ? FindMovedAside(folderPath, *claim.replaces) : QString();
    state.replacedAside = !aside.isEmpty();

    const ClaimSettlement settlement = SettleClaim(claim, state);
    // Within the folder as it is opened now: nothing is followed through a link.
    const safefile::OpenedFolder folder = safefile::OpenedFolder::Open(folderPath);
    if (settlement.removeReservation) folder.Remove(name);
    if (settlement.putBackReplaced) folder.Move(aside, name);
    if (settlement.removeReplacedAside) folder.Remove(aside);
    return settlement.completed;
}

}  // namespace

ListJournalContents SettleLastRun(ListJournalContents lastRun) {
    QHash<QString, size_t> rowOfKey;
    for (size_t row = 0; row < lastRun.downloads.size(); ++row)
        if (!rowOfKey.contains(lastRun.downloads[row].key)) rowOfKey.insert(lastRun.downloads[row].key, row);
    for (auto claim = lastRun.claims.cbegin(); claim != lastRun.claims.cend(); ++claim) {
        const bool completed = SettleOnDisk(claim.key(), claim.value());
        const auto row = rowOfKey.constFind(claim.key());
        if (!completed || row == rowOfKey.cend()) continue;
        DownloadItem& item = lastRun.downloads[row.value()];
        const std::optional<FileIdentity> identity = FileIdentityAt(claim.value().path);
        MarkDoneWithFile(item, claim.value().path, identity ? identity->size : 0);
    }
    // A journal of an earlier version knows no claims: what a transfer held
    // its item's name with stands at the item's own name.
    for (const DownloadItem& item : lastRun.downloads) {
        if (item.state != ItemState::Downloading || lastRun.claims.contains(item.key)) continue;
        const QString path = ItemFilePath(item);
        const std::optional<FileIdentity> identity = FileIdentityAt(path);
        if (identity && identity->size >= 0 && HoldsReservation(path, identity->size)) {
            const QFileInfo info(path);
            safefile::OpenedFolder::Open(info.path()).Remove(info.fileName());
        }
    }
    lastRun.claims.clear();
    return lastRun;
}

int RestoreDownloadItems(DownloadListModel& list, const std::vector<DownloadItem>& items) {
    int added = 0;
    for (const DownloadItem& item : items) {
        const DownloadItemId id = list.Add(item.key, item.Name(), item.Type(), item.Folder(), item.tag);
        if (id == 0) continue;
        ++added;
        list.Modify(id, [&item](DownloadItem& restored) {
            restored.state = item.state;
            restored.texts = item.texts;
            restored.metadata = item.metadata;
        });
    }
    return added;
}

int RestoreAnalysisItems(AnalysisListModel& list, const std::vector<AnalysisItem>& items) {
    // In one insertion, with their statuses.
    return list.AddHarvested(QVector<AnalysisItem>(items.begin(), items.end()));
}

// --- the journal while the program runs -------------------------------------------

ListJournal::ListJournal(const QString& path, Clock& clock, qint64 lastRecord, QObject* parent)
    : QObject(parent),
      m_path(path),
      m_logPath(ClaimLogFileOf(path)),
      m_clock(clock),
      m_timer(new QTimer(this)),
      m_log(m_logPath),
      m_lastRecord(lastRecord) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ListJournal::WriteIfDue);
    m_wakeUp = [this](qint64 delayMs) { m_timer->start(int(delayMs)); };
}

void ListJournal::WatchDownloads(DownloadSession* session) {
    m_session = session;
    WatchDownloadList(session ? &session->List() : nullptr);
    if (!session || m_detached) return;
    connect(session, &DownloadSession::schedulerRunningChanged, this, &ListJournal::OnSchedulerChanged);
}

void ListJournal::WatchDownloadList(DownloadListModel* list) {
    m_downloads = list;
    Watch(list);
    if (!list || m_detached) return;
    // The progress of a transfer changes its row many times a second, and
    // the journal keeps none of it: such changes of an item the journal
    // already holds as downloading are passed over. The end of a claimed
    // item's transfer is logged at once, before anything else happens.
    disconnect(list, &QAbstractItemModel::dataChanged, this, nullptr);
    connect(list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) {
                if (!m_downloads) return;
                const bool logging = !m_claims.isEmpty() || !m_endedSinceWrite.isEmpty();
                bool changed = false;
                for (int row = top.row(); row <= bottom.row(); ++row) {
                    const DownloadItem* item = m_downloads->At(row);
                    if (!item) continue;
                    if (logging) NoteItemChange(*item);
                    if (item->state != ItemState::Downloading || !m_recordedDownloading.contains(item->id)) {
                        changed = true;
                        if (!logging) break;
                    }
                }
                if (changed) MarkChanged();
            });
    connect(list, &DownloadListModel::fileClaimed, this, &ListJournal::OnFileClaimed);
}

void ListJournal::WatchAnalysisList(AnalysisListModel* list) {
    m_analyses = list;
    Watch(list);
}

void ListJournal::Watch(QAbstractItemModel* model) {
    if (!model || m_detached) return;
    const auto changed = [this] { MarkChanged(); };
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    // The list goes with its window: the journal then holds it empty.
    connect(model, &QObject::destroyed, this, changed);
    MarkChanged();
}

void ListJournal::Detach() {
    if (m_downloads) disconnect(m_downloads, nullptr, this, nullptr);
    if (m_session) disconnect(m_session, nullptr, this, nullptr);
    if (m_analyses) disconnect(m_analyses, nullptr, this, nullptr);
    m_detached = true;
    m_dirty = false;
    m_timer->stop();
}

void ListJournal::MarkChanged() {
    if (m_detached) return;
    m_dirty = true;
    if (m_wakePending) return;
    m_wakePending = true;
    const qint64 due = m_everWritten ? m_lastWriteMs + kMinWriteIntervalMs : m_clock.NowMs();
    m_wakeUp(std::max<qint64>(0, due - m_clock.NowMs()));
}

void ListJournal::WriteIfDue() {
    m_wakePending = false;
    if (!m_dirty || m_detached) return;
    const qint64 now = m_clock.NowMs();
    if (m_everWritten && now - m_lastWriteMs < kMinWriteIntervalMs) {
        m_wakePending = true;
        m_wakeUp(m_lastWriteMs + kMinWriteIntervalMs - now);
        return;
    }
    Write();
}

void ListJournal::Flush() {
    if (m_dirty && !m_detached) Write();
}

void ListJournal::Write() {
    m_dirty = false;
    m_everWritten = true;
    m_lastWriteMs = m_clock.NowMs();
    const QByteArray bytes = EncodeListJournal(Snapshot());
    if (bytes == m_lastBytes) return;
    // A failed write leaves the previous journal, and the log beside it; the
    // next change tries again.
    if (!safefile::WriteWhole(m_path, bytes)) return;
    m_lastBytes = bytes;
    ++m_writes;
    // The journal holds every record so far: the log starts over. A kill
    // before this leaves records the journal names as held already.
    EmptyLog();
    m_endedSinceWrite.clear();
}

ListJournalContents ListJournal::Snapshot() {
    ListJournalContents contents;
    m_recordedDownloading.clear();
    if (m_downloads) {
        contents.downloads.reserve(size_t(m_downloads->Count()));
        QHash<DownloadItemId, FileClaim> claims;
        for (int row = 0; row < m_downloads->Count(); ++row) {
            DownloadItem item = *m_downloads->At(row);
            // Progress changes every moment and is not restored: leaving it
            // out spares the writes it alone would cause.
            if (item.state == ItemState::Downloading) {
                m_recordedDownloading.insert(item.id);
                item.ClearProgress();
                const auto claim = m_claims.constFind(item.id);
                if (claim != m_claims.cend()) {
                    contents.claims.insert(item.key, claim.value());
                    claims.insert(item.id, claim.value());
                }
            }
            contents.downloads.push_back(std::move(item));
        }
        // Claims of items that have left the list meanwhile are over.
        m_claims.swap(claims);
    }
    if (m_analyses)
        for (int row = 0; row < m_analyses->Count(); ++row)
            contents.analyses.push_back(m_analyses->Item(row));
    contents.downloadsRunning = m_session && m_session->IsSchedulerOn();
    contents.recordsThrough = m_lastRecord;
    return contents;
}

// --- the claim log ----------------------------------------------------------------

void ListJournal::OnFileClaimed(DownloadItemId id, const QString& path) {
    const DownloadItem* item = m_downloads ? m_downloads->Find(id) : nullptr;
    if (!item || m_detached) return;
    // What stands there now is what the finished file would replace.
    const FileClaim claim{path, FileIdentityAt(path)};
    m_claims.insert(id, claim);
    m_endedSinceWrite.remove(id);
    AppendRecord(EncodeClaimRecord(++m_lastRecord, item->key, claim));
    MarkChanged();
}

void ListJournal::NoteItemChange(const DownloadItem& item) {
    if (item.state != ItemState::Downloading && m_claims.remove(item.id)) {
        AppendRecord(EncodeEndedRecord(++m_lastRecord, item));
        m_endedSinceWrite.insert(item.id, LoggedEnd{item.state, item.texts});
        return;
    }
    const auto ended = m_endedSinceWrite.find(item.id);
    if (ended == m_endedSinceWrite.end() || (ended->state == item.state && ended->texts == item.texts))
        return;
    AppendRecord(EncodeEndedRecord(++m_lastRecord, item));
    *ended = LoggedEnd{item.state, item.texts};
}

void ListJournal::OnSchedulerChanged(bool on) {
    if (m_detached) return;
    AppendRecord(EncodeRunningRecord(++m_lastRecord, on));
    MarkChanged();
}

bool ListJournal::OpenLog() {
    // Unbuffered: each record goes to the system in the one write that adds it.
    return m_log.isOpen() || m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void ListJournal::AppendRecord(const QByteArray& line) {
    if (m_detached || !OpenLog()) return;
    m_log.write(line);
}

void ListJournal::EmptyLog() {
    if (!m_log.isOpen() && !QFile::exists(m_logPath)) return;
    if (OpenLog()) m_log.resize(0);
}
