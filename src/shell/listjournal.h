#pragma once
// The list journal: the download list and the analysis list kept on disk as
// they change, so that a later start (after a normal end, a crash or a kill)
// can offer the unfinished items back.
//
// The journal is one small JSON file in the program's data folder (its format
// in listjournalformat.h). A journal that cannot be read is set aside at
// start-up under a name of its own instead of starting with a silently empty
// list.
//
// ListJournal watches the two lists while the program runs. Each change marks
// the journal dirty; the write follows on the next turn of the event loop, and
// never sooner than a second after the previous write, so that a burst of
// changes (transfers ending, an analysis run) costs at most one write a
// second; a transfer's progress, which the journal does not keep, does not
// even wake it. Writes replace the whole file in one step (safefile::WriteWhole): a
// kill at any moment leaves the previous journal or the new one, never half
// of one. A list whose window goes away is written as empty, like the list it
// was; Detach() at the program's end stops watching first, so the lists stay
// in the journal as they stood.
//
// The journal and the disk agree after a kill at any instant. A transfer
// changes the disk at once (a placeholder made, a finished body renamed into
// place, the file renamed to its true type) while the journal follows up to a
// second later, and a look at the disk alone cannot tell a finished download
// from a file of the user's that has the item's name. So the journal learns,
// before the disk changes, which file a transfer makes its own:
//   - The claim log ("ListJournal.claims" beside the journal) takes one line
//     when a transfer claims its file (DownloadListModel::ClaimFile, called
//     before the placeholder or the reservation is made, or the old file moved
//     aside): the item's key, the path, and the size and modification time of
//     the file standing there, if any. When a claimed item's transfer ends,
//     the item as it was left (done, with its name) takes a line too, and so
//     does every later change of it until the next write (the renaming to its
//     true type), and the scheduler going on or off. Each line is handed to
//     the system in one write as it happens: a kill -9 cannot undo it (only a
//     crash of the whole system could, and the log is not synced for that).
//   - Every journal write takes the log in: the claims of the items still
//     downloading are written with them, the journal names the last record it
//     holds, and the log is emptied after the journal is in place. So the log
//     stays a second long, and no transfer ever costs a whole journal write.
//   - At start the records after the journal's last one are replayed over it
//     (ReplayClaimLog), and SettleLastRun settles every claim against the disk
//     (SettleClaim's rules): a file at the claimed path that is neither a
//     placeholder nor the file that stood there, with the item's body gone
//     from beside it, is the finished download, and its item is done (named
//     after that file, and renamed to its true type when that had not
//     happened yet); a placeholder of a claim is removed; an old file a
//     transfer had moved aside is put back. The question then counts what is
//     really unfinished.
// The journal of the last run, and its log, stay as they are until its lists
// have been offered back: the new run's journal starts only then.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "shell/listjournalformat.h"

class Clock;
class DownloadListModel;
class DownloadSession;
class QAbstractItemModel;
class QTimer;

// The journal of this program: "ListJournal.json" in the program's data folder.
QString ListJournalFile();
// The claim log that goes with the journal at path: "ListJournal.claims" beside it.
QString ClaimLogFileOf(const QString& journalPath);

// The question asked at start when the journal holds unfinished items.
QString RestoreListsQuestion(int downloadItems, int analysisItems);
// Told once when a journal could not be read: where it was set aside, or,
// when even that failed (setAsidePath ""), only that it is lost.
QString DamagedJournalMessage(const QString& setAsidePath);

// The journal at start-up: read, or set aside when it cannot be read.
struct ListJournalAtStart {
    enum class Outcome { Missing, Read, SetAside, Unreadable };
    Outcome outcome = Outcome::Missing;
    // The whole journal when Read, with the claim log replayed over it.
    ListJournalContents contents;
    QString setAsidePath;  // where a damaged journal now lies (SetAside)
    // The last record number the journal or its log used: the next run's
    // records follow it.
    qint64 lastRecord = 0;
};
// A journal that cannot be read is renamed beside itself to
// "<name>.damaged-<yyyyMMdd-HHmmss>" (a number added when that is taken);
// Unreadable when even that fails (the file stays, and is overwritten by the
// next write). Neither file is changed otherwise.
ListJournalAtStart OpenListJournal(const QString& path, const QDateTime& now);

// What and where a file stands at path, for a claim: nothing when there is
// nothing; a link or a folder has size -1.
std::optional<FileIdentity> FileIdentityAt(const QString& path);

// The last run as the disk shows it ended (the journal's contents, the claim
// log replayed): every claim settled by SettleClaim (placeholders removed, old
// files moved aside put back, items whose files were put in place done), and
// the placeholder at the name of an item that was downloading without a
// claim (a journal of an earlier version) removed. The contents come back
// without claims.
ListJournalContents SettleLastRun(ListJournalContents lastRun);

// Appends restored items to the lists; items whose key is already there are
// skipped. Returns how many were added.
int RestoreDownloadItems(DownloadListModel& list, const std::vector<DownloadItem>& items);
int RestoreAnalysisItems(AnalysisListModel& list, const std::vector<AnalysisItem>& items);

class ListJournal : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMinWriteIntervalMs = 1000;
    // Asks to be woken after a delay (milliseconds); the journal then calls
    // WriteIfDue(). The default uses a single-shot timer of the journal's own.
    using WakeUp = std::function<void(qint64 delayMs)>;

    // lastRecord: the last record number of the journal found at start; the
    // claim log goes on from there.
    ListJournal(const QString& path, Clock& clock, qint64 lastRecord = 0, QObject* parent = nullptr);

    // The download session's list, its transfers' claims, and whether its
    // scheduler is on.
    void WatchDownloads(DownloadSession* session);
    void WatchDownloadList(DownloadListModel* list);
    void WatchAnalysisList(AnalysisListModel* list);
    // Stops watching both lists; nothing is written after this.
    void Detach();

    // Writes at once when anything changed since the last write.
    void Flush();
    // The wake-up's end: writes when a change waits and a second has passed
    // since the last write, else asks to be woken again.
    void WriteIfDue();

    void SetWakeUp(WakeUp wakeUp) { m_wakeUp = std::move(wakeUp); }
    QString Path() const { return m_path; }
    QString ClaimLogPath() const { return m_logPath; }
    // Files written so far (a write of unchanged bytes is skipped and not counted).
    int WriteCount() const { return m_writes; }
    bool HasPendingChange() const { return m_dirty; }

private:
    void Watch(QAbstractItemModel* model);
    void MarkChanged();
    void Write();
    // The lists as the journal keeps them; notes the items written as downloading.
    ListJournalContents Snapshot();

    // The claim log: a claim, the end of a claimed item's transfer (and its
    // later changes until the next write), the scheduler on or off.
    void OnFileClaimed(DownloadItemId id, const QString& path);
    void NoteItemChange(const DownloadItem& item);
    void OnSchedulerChanged(bool on);
    void AppendRecord(const QByteArray& line);
    bool OpenLog();
    void EmptyLog();

    QString m_path;
    QString m_logPath;
    Clock& m_clock;
    QPointer<DownloadListModel> m_downloads;
    QPointer<DownloadSession> m_session;
    QPointer<AnalysisListModel> m_analyses;
    WakeUp m_wakeUp;
    QTimer* m_timer;
    bool m_detached = false;
    bool m_dirty = false;
    bool m_wakePending = false;
    bool m_everWritten = false;
    qint64 m_lastWriteMs = 0;
    QByteArray m_lastBytes;
    QSet<DownloadItemId> m_recordedDownloading;
    int m_writes = 0;

    QFile m_log;
    qint64 m_lastRecord = 0;
    // The claims of transfers under way.
    QHash<DownloadItemId, FileClaim> m_claims;
    // Items whose transfer ended since the last write, as the log last has
    // them: later changes (the renaming to the true type) are logged too.
    struct LoggedEnd {
        ItemState state;
        std::array<QString, DownloadColumn::Count> texts;
    };
    QHash<DownloadItemId, LoggedEnd> m_endedSinceWrite;
};
