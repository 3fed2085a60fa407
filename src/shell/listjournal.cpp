#include "shell/listjournal.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <optional>

#include "download/downloader.h"
#include "download/downloadlistmodel.h"
#include "platform/clock.h"
#include "platform/datafolder.h"
#include "platform/safefile.h"

namespace {

// A journal larger than this is not read (the program writes nothing near it).
constexpr qint64 kMaxJournalBytes = 512LL * 1024 * 1024;

}  // namespace

QString ListJournalFile() {
    return ProgramDataFolder() + QStringLiteral("/ListJournal.json");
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
    QFile file(path);
    if (!safefile::EntryExists(path)) return result;
    std::optional<ListJournalReading> reading;
    if (QFileInfo(path).isFile() && file.size() <= kMaxJournalBytes && file.open(QIODevice::ReadOnly))
        reading = DecodeListJournal(file.readAll());
    file.close();
    if (reading && reading->readable) {
        result.outcome = ListJournalAtStart::Outcome::Read;
        result.contents = std::move(reading->contents);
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

int RemoveLeftPlaceholders(const ListJournalContents& lastRun) {
    int removed = 0;
    for (const DownloadItem& item : lastRun.downloads) {
        const QString path = ItemFilePath(item);
        if (item.state == ItemState::Downloading && !path.isEmpty() && RemoveTransferPlaceholder(path))
            ++removed;
    }
    return removed;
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
    int added = 0;
    for (const AnalysisItem& item : items) {
        if (!list.AddHarvested(item.title, item.key, item.tag, item.type, item.folder, item.reserved,
                          item.metadata))
            continue;
        ++added;
        if (!item.status.isEmpty()) list.SetStatus(list.Count() - 1, item.status);
    }
    return added;
}

// --- the journal while the program runs -------------------------------------------

ListJournal::ListJournal(const QString& path, Clock& clock, QObject* parent)
    : QObject(parent), m_path(path), m_clock(clock), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ListJournal::WriteIfDue);
    m_wakeUp = [this](qint64 delayMs) { m_timer->start(int(delayMs)); };
}

void ListJournal::WatchDownloadList(DownloadListModel* list) {
    m_downloads = list;
    Watch(list);
    if (!list || m_detached) return;
    // The progress of a transfer changes its row many times a second, and
    // the journal keeps none of it: such changes of an item the journal
    // already holds as downloading are passed over.
    disconnect(list, &QAbstractItemModel::dataChanged, this, nullptr);
    connect(list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) {
                if (!m_downloads) return;
                for (int row = top.row(); row <= bottom.row(); ++row) {
                    const DownloadItem* item = m_downloads->At(row);
                    if (item && (item->state != ItemState::Downloading ||
                                 !m_recordedDownloading.contains(item->id))) {
                        MarkChanged();
                        return;
                    }
                }
            });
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
    // A failed write leaves the previous journal; the next change tries again.
    if (!safefile::WriteWhole(m_path, bytes)) return;
    m_lastBytes = bytes;
    ++m_writes;
}

ListJournalContents ListJournal::Snapshot() {
    ListJournalContents contents;
    m_recordedDownloading.clear();
    if (m_downloads) {
        contents.downloads.reserve(size_t(m_downloads->Count()));
        for (int row = 0; row < m_downloads->Count(); ++row) {
            DownloadItem item = *m_downloads->At(row);
            // Progress changes every moment and is not restored: leaving it
            // out spares the writes it alone would cause.
            if (item.state == ItemState::Downloading) {
                m_recordedDownloading.insert(item.id);
                item.ClearProgress();
            }
            contents.downloads.push_back(std::move(item));
        }
    }
    if (m_analyses)
        for (int row = 0; row < m_analyses->Count(); ++row)
            contents.analyses.push_back(m_analyses->Item(row));
    return contents;
}
