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
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "shell/listjournalformat.h"

class Clock;
class DownloadListModel;
class QAbstractItemModel;
class QTimer;

// The journal of this program: "ListJournal.json" in the program's data folder.
QString ListJournalFile();

// The question asked at start when the journal holds unfinished items.
QString RestoreListsQuestion(int downloadItems, int analysisItems);
// Told once when a journal could not be read: where it was set aside, or,
// when even that failed (setAsidePath ""), only that it is lost.
QString DamagedJournalMessage(const QString& setAsidePath);

// The journal at start-up: read, or set aside when it cannot be read.
struct ListJournalAtStart {
    enum class Outcome { Missing, Read, SetAside, Unreadable };
    Outcome outcome = Outcome::Missing;
    ListJournalContents contents;  // the whole journal when Read
    QString setAsidePath;          // where a damaged journal now lies (SetAside)
};
// A journal that cannot be read is renamed beside itself to
// "<name>.damaged-<yyyyMMdd-HHmmss>" (a number added when that is taken);
// Unreadable when even that fails (the file stays, and is overwritten by the
// next write).
ListJournalAtStart OpenListJournal(const QString& path, const QDateTime& now);

// The last run ended while items were downloading: method 2 keeps a
// placeholder at the name of each, which would make the restored item's own
// name look taken ("跳过" would even take it for the finished file). Removes
// those placeholders (only they: a file of any other content stays). Returns
// how many were removed.
int RemoveLeftPlaceholders(const ListJournalContents& lastRun);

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

    ListJournal(const QString& path, Clock& clock, QObject* parent = nullptr);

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
    // Files written so far (a write of unchanged bytes is skipped and not counted).
    int WriteCount() const { return m_writes; }
    bool HasPendingChange() const { return m_dirty; }

private:
    void Watch(QAbstractItemModel* model);
    void MarkChanged();
    void Write();
    // The lists as the journal keeps them; notes the items written as downloading.
    ListJournalContents Snapshot();

    QString m_path;
    Clock& m_clock;
    QPointer<DownloadListModel> m_downloads;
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
};
