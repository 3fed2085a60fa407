// libFuzzer target: the reader of the list journal, on any bytes a damaged or
// tampered journal could hold. It checks: a journal read is whole (every
// download item has a key and a known state, every analysis item a key); what
// is read writes back to bytes that read back the same, the items' metadata
// included, and an item without metadata is written without any; the part
// offered back at start holds no finished item and nothing still
// "downloading", and keeps every item's metadata; and an unreadable journal
// says why and gives no items at all.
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
    for (size_t i = 0; i < a.analyses.size(); ++i) {
        const AnalysisItem& x = a.analyses[i];
        const AnalysisItem& y = b.analyses[i];
        if (x.key != y.key || x.title != y.title || x.type != y.type || x.status != y.status ||
            x.folder != y.folder || x.reserved != y.reserved || x.tag != y.tag || x.metadata != y.metadata)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ListJournalReading reading =
        DecodeListJournal(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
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
