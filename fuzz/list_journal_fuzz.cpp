// libFuzzer target: the readers of the list journal and of its claim log, on
// any bytes a damaged or tampered file could hold. It checks: a journal read
// is whole (every download item has a key and a known state, every analysis
// item a key, every claim a path); what is read writes back to bytes that
// read back the same, the items' metadata, claims, running flag and record
// number included, and an item without metadata is written without any; the
// part offered back at start holds no finished item and nothing still
// "downloading", and keeps every item's metadata; an unreadable journal says
// why and gives no items at all. The same bytes read as a claim log give
// records numbered from 1 whose claims have a key and a path, each of which
// writes back to a line that reads back the same; replayed over the journal
// they never take its record number back, and leave every item in a known
// state.
#include <QByteArray>
#include <cstdint>

#include "shell/listjournalformat.h"
#include "fuzzcheck.h"

using fuzzcheck::Require;

namespace {

bool SameContents(const ListJournalContents& a, const ListJournalContents& b) {
    if (a.downloads.size() != b.downloads.size() || a.analyses.size() != b.analyses.size()) return false;
    for (size_t i = 0; i < a.downloads.size(); ++i) {
        const DownloadItem& x = a.downloads[i];
        const DownloadItem& y = b.downloads[i];
        if (x.key != y.key || x.tag != y.tag || x.state != y.state || x.texts != y.texts ||
            x.metadata != y.metadata)
            return false;
    }
    if (a.claims != b.claims || a.downloadsRunning != b.downloadsRunning ||
        a.recordsThrough != b.recordsThrough)
        return false;
    for (size_t i = 0; i < a.analyses.size(); ++i) {
        const AnalysisItem& x = a.analyses[i];
        const AnalysisItem& y = b.analyses[i];
        if (x.key != y.key || x.title != y.title || x.type != y.type || x.status != y.status ||
            x.folder != y.folder || x.reserved != y.reserved || x.tag != y.tag || x.metadata != y.metadata)
            return false;
    }
    return true;
}

bool SameRecord(const ClaimLogRecord& a, const ClaimLogRecord& b) {
    if (a.number != b.number || a.kind != b.kind) return false;
    switch (a.kind) {
        case ClaimLogRecord::Kind::Claim:
            return a.key == b.key && a.claim == b.claim;
        case ClaimLogRecord::Kind::Ended:
            return a.item.key == b.item.key && a.item.tag == b.item.tag && a.item.state == b.item.state &&
                   a.item.texts == b.item.texts && a.item.metadata == b.item.metadata;
        case ClaimLogRecord::Kind::Running:
            return a.running == b.running;
    }
    return false;
}

QByteArray LineOf(const ClaimLogRecord& record) {
    switch (record.kind) {
        case ClaimLogRecord::Kind::Claim:
            return EncodeClaimRecord(record.number, record.key, record.claim);
        case ClaimLogRecord::Kind::Ended:
            return EncodeEndedRecord(record.number, record.item);
        case ClaimLogRecord::Kind::Running:
            return EncodeRunningRecord(record.number, record.running);
    }
    return QByteArray();
}

void CheckClaimLog(const QByteArray& bytes, const ListJournalContents& journal) {
    const std::vector<ClaimLogRecord> records = DecodeClaimLog(bytes);
    for (const ClaimLogRecord& record : records) {
        Require(record.number >= 1, "a record has a number from 1 on");
        if (record.kind == ClaimLogRecord::Kind::Claim)
            Require(!record.key.isEmpty() && !record.claim.path.isEmpty(), "a claim has a key and a path");
        if (record.kind == ClaimLogRecord::Kind::Ended)
            Require(!record.item.key.isEmpty(), "an ended item has a key");
        const QByteArray line = LineOf(record);
        Require(line.endsWith('\n') && line.count('\n') == 1, "a record is one line");
        const std::vector<ClaimLogRecord> again = DecodeClaimLog(line);
        Require(again.size() == 1 && SameRecord(again[0], record), "a record writes back the same");
    }
    const ListJournalContents replayed = ReplayClaimLog(journal, records);
    Require(replayed.recordsThrough >= journal.recordsThrough, "a replay never takes the record number back");
    Require(replayed.downloads.size() == journal.downloads.size(), "a replay adds and removes no item");
    for (const DownloadItem& item : replayed.downloads)
        Require(int(item.state) >= int(ItemState::Waiting) && int(item.state) <= int(ItemState::Failed),
                "a replayed item has a known state");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const ListJournalReading reading = DecodeListJournal(bytes);
    CheckClaimLog(bytes, reading.contents);
    if (!reading.readable) {
        Require(!reading.problem.isEmpty(), "an unreadable journal says why");
        Require(reading.contents.IsEmpty(), "an unreadable journal gives no items");
        return 0;
    }
    for (const DownloadItem& item : reading.contents.downloads) {
        Require(!item.key.isEmpty(), "a download item has a key");
        Require(int(item.state) >= int(ItemState::Waiting) && int(item.state) <= int(ItemState::Failed),
                "a download item has a known state");
    }
    for (const AnalysisItem& item : reading.contents.analyses)
        Require(!item.key.isEmpty(), "an analysis item has a key");
    for (const FileClaim& claim : reading.contents.claims)
        Require(!claim.path.isEmpty(), "a claim has a path");

    const QByteArray written = EncodeListJournal(reading.contents);
    const ListJournalReading again = DecodeListJournal(written);
    Require(again.readable && SameContents(again.contents, reading.contents),
            "what is read writes back the same");
    bool anyMetadata = false;
    for (const DownloadItem& item : reading.contents.downloads) anyMetadata |= !item.metadata.IsEmpty();
    for (const AnalysisItem& item : reading.contents.analyses) anyMetadata |= !item.metadata.IsEmpty();
    Require(anyMetadata || !written.contains("\"metadata\":"), "items without metadata are written without");

    const ListJournalContents unfinished = UnfinishedPart(reading.contents);
    for (const DownloadItem& item : unfinished.downloads)
        Require(item.state == ItemState::Waiting || item.state == ItemState::Failed,
                "only waiting and failed items are offered back");
    for (const AnalysisItem& item : unfinished.analyses)
        Require(item.status != kStatusSucceeded && item.status != kStatusAnalysing,
                "analysed items stay behind and cut analyses start over");
    // An item offered back keeps its metadata: the items are found by key
    // (keys are unique in a list the program wrote; a tampered journal may
    // repeat one, and then some item of that key has it).
    for (const DownloadItem& kept : unfinished.downloads) {
        bool found = false;
        for (const DownloadItem& item : reading.contents.downloads)
            found |= item.key == kept.key && item.metadata == kept.metadata;
        Require(found, "a download item offered back keeps its metadata", kept.key);
    }
    for (const AnalysisItem& kept : unfinished.analyses) {
        bool found = false;
        for (const AnalysisItem& item : reading.contents.analyses)
            found |= item.key == kept.key && item.metadata == kept.metadata;
        Require(found, "an analysis item offered back keeps its metadata", kept.key);
    }
    return 0;
}
