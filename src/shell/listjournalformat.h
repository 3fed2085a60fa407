#pragma once
// The list journal's format: the download list and the analysis list as one
// small JSON document with a format name and a version, and the part of it a
// later start offers back. Pure functions of plain data: reading takes any
// bytes and either gives the whole contents or says why it cannot (damage, a
// newer version, a malformed item), never part of a list.
//
// Each item may carry the article's metadata as an object of its own
// ("metadata", only the fields that are known); journals written before
// items had any read as items without metadata, and a journal without any
// metadata is the same as theirs. The same holds for what came later: a
// download item that was downloading carries its transfer's claim ("claim":
// the file it makes its own, and what stood there), and the journal says
// whether the downloads were running ("running") and up to which record of
// the claim log it holds ("records"); a journal without them reads as one of
// a stopped list with no claims, and is written as it always was.
//
// The claim log (listjournal.h tells why it exists) is a text file of one
// record a line, each a small JSON object with its number "n": a claim
// ("claim": the item's key, "path", "replaces"), the end of a claimed item's
// transfer ("ended": the item as it was left), or the scheduler going on or
// off ("running"). The start replays the records the journal does not hold
// yet over it, and then settles every claim against the disk by SettleClaim.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "download/downloaditem.h"
#include "search/analysislist.h"

// What tells a file that stood at a path from one put there later (a
// finished download): its size and its last modification.
struct FileIdentity {
    qint64 size = 0;        // -1 for anything but a plain file (a link, a folder)
    qint64 modifiedMs = 0;  // milliseconds since the epoch
    bool operator==(const FileIdentity& other) const {
        return size == other.size && modifiedMs == other.modifiedMs;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The file a transfer of a download item claimed, noted before anything under
// its name changed: where it is, and what stood there at that moment (the
// file the finished download was to replace), if anything.
struct FileClaim {
    QString path;
    std::optional<FileIdentity> replaces;
    bool operator==(const FileClaim& other) const { return path == other.path && replaces == other.replaces; }
    bool operator!=(const FileClaim& other) const { return !(*this == other); }
};

struct ListJournalContents {
    std::vector<DownloadItem> downloads;  // ids are not kept
    std::vector<AnalysisItem> analyses;
    // The claims of download items whose transfers were under way, by key.
    QHash<QString, FileClaim> claims;
    // The downloads were running: the scheduler was on.
    bool downloadsRunning = false;
    // The last record of the claim log that the journal holds already (0: none).
    qint64 recordsThrough = 0;
    bool IsEmpty() const { return downloads.empty() && analyses.empty(); }
};

// The journal's bytes for the two lists.
QByteArray EncodeListJournal(const ListJournalContents& contents);

struct ListJournalReading {
    bool readable = false;
    ListJournalContents contents;
    QString problem;  // why it is not readable, "" when readable
};
// Reads a journal's bytes; never throws, whatever the bytes.
ListJournalReading DecodeListJournal(const QByteArray& bytes);

// What a later start offers back: download items that are not Done (items
// that were Downloading come back Waiting, their size and progress cleared)
// and analysis items that have not been analysed successfully (an analysis
// cut short comes back not analysed). Neither claims nor the running flag
// come with it.
ListJournalContents UnfinishedPart(const ListJournalContents& contents);

// --- the claim log -----------------------------------------------------------------

struct ClaimLogRecord {
    enum class Kind {
        Claim,    // a transfer of the item keyed `key` claimed `claim`
        Ended,    // the transfer of a claimed item ended, leaving it as `item`
        Running,  // the scheduler went on or off (`running`)
    };
    qint64 number = 0;  // 1 and up, growing from record to record
    Kind kind = Kind::Claim;
    QString key;
    FileClaim claim;
    DownloadItem item;
    bool running = false;
};

// One record as its line, the line break included.
QByteArray EncodeClaimRecord(qint64 number, const QString& key, const FileClaim& claim);
QByteArray EncodeEndedRecord(qint64 number, const DownloadItem& item);
QByteArray EncodeRunningRecord(qint64 number, bool running);

// The records of a claim log's bytes, in their order. Only whole lines count:
// a line that cannot be read (the last one of a write cut off, or a damaged
// one) is passed over; never throws, whatever the bytes.
std::vector<ClaimLogRecord> DecodeClaimLog(const QByteArray& bytes);

// The journal with the records it does not hold yet (numbers above its
// recordsThrough) applied in order:
//   - a claim becomes the claim of its key, and the item of that key (when
//     the journal has one) was downloading;
//   - an ended transfer gives its item the state and texts it was left with,
//     and its claim is settled;
//   - the running flag follows the scheduler.
// recordsThrough then names the last record applied. Records of keys the
// journal does not list still leave their claims (their placeholders are
// the disk's to settle all the same).
ListJournalContents ReplayClaimLog(ListJournalContents journal, const std::vector<ClaimLogRecord>& records);

// --- settling a claim against the disk -------------------------------------------

// What stands at a claimed path when the program starts again.
struct ClaimedPathState {
    enum class Holds {
        Nothing,
        // A plain file of no bytes, or of the two bytes 01 00: what a
        // transfer holds a name with.
        Reservation,
        File,   // any other plain file
        Other,  // a folder, a link, anything but a plain file
    };
    Holds holds = Holds::Nothing;
    FileIdentity identity;  // of a Reservation or a File
    // The body of the item's address is still beside the path (arriving or
    // kept): its transfer never put it in place.
    bool bodyBeside = false;
    // The file the claim was to replace lies moved aside in the same folder
    // (a transfer moves an old file out of the way while the new one comes).
    bool replacedAside = false;
};

// What the start does about one claim.
struct ClaimSettlement {
    // The transfer put its file in place: the item is done, with that file.
    bool completed = false;
    // A placeholder of the transfer's stands at the path: it goes.
    bool removeReservation = false;
    // The file moved aside goes back under its name.
    bool putBackReplaced = false;
    // The file moved aside was replaced for good: its copy goes.
    bool removeReplacedAside = false;
};

// The rules: a file at the path that is neither a reservation nor the file
// the claim found there, with no body of the item's left beside it, is the
// finished download. A reservation is the transfer's own unless it is the
// very file the claim found there. Anything else (nothing, the old file, a
// folder or a link) means the transfer did not finish, and an old file moved
// aside comes back.
ClaimSettlement SettleClaim(const FileClaim& claim, const ClaimedPathState& state);
