/*
 * Turns the download and analysis lists into journal bytes and back, keeps a claim log of one JSON
 * record a line, and works out from plain values what a start should restore. Writing appends
 * straight to one byte array; reading goes through the JSON parser and small readers that return
 * false at the first fault. One fault discards a whole journal, while in the log it costs just
 * that line. A start decodes the journal and the log, replays the records over the contents and
 * then settles the claims. The functions share constant tables but no changing state.
 */
#include "shell/listjournalformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QLatin1String kFormatName("quillmere-lists");
// Compared for equality on reading, so raising it turns away older journals as well as newer ones.
// Fields that may be absent, such as running and records, need no new version.
constexpr int kFormatVersion = 1;

struct StateName {
    ItemState state;
    const char* name;
};
// Used in both directions, by NameOfState and StateOfName. A state without a row here would be
// written as waiting and so come back as Waiting.
constexpr StateName kStateNames[] = {
    {ItemState::Waiting, "waiting"},
    {ItemState::Downloading, "downloading"},
    {ItemState::Done, "done"},
    {ItemState::Failed, "failed"},
};

QString NameOfState(ItemState state) {
    for (const StateName& entry : kStateNames)
        if (entry.state == state) return QLatin1String(entry.name);
    return QLatin1String("waiting");
}

// The match is exact, case included. An unknown name gives nullopt, and ReadDownload then refuses
// the item rather than assume a state.
std::optional<ItemState> StateOfName(const QString& name) {
    for (const StateName& entry : kStateNames)
        if (name == QLatin1String(entry.name)) return entry.state;
    return std::nullopt;
}

// The analysis item's fields in the order the journal names them.
struct AnalysisField {
    const char* name;
    QString AnalysisItem::*member;
};
// EncodeListJournal and ReadAnalysis walk this same table. ReadAnalysis requires every name in it,
// so a new row would make journals written without that field unreadable.
const AnalysisField kAnalysisFields[] = {
    {"key", &AnalysisItem::key},       {"title", &AnalysisItem::title},
    {"type", &AnalysisItem::type},     {"status", &AnalysisItem::status},
    {"folder", &AnalysisItem::folder}, {"reserved", &AnalysisItem::reserved},
    {"tag", &AnalysisItem::tag},
};

// The article metadata's text fields in the order the journal names them;
// the authors come as a list after them.
struct MetadataField {
    const char* name;
    QString ArticleMetadata::*member;
};
// These fields are optional in both directions: empty ones are not written and absent ones are
// skipped, so a new row does not turn older journals away.
const MetadataField kMetadataFields[] = {
    {"title", &ArticleMetadata::title},         {"publicationDate", &ArticleMetadata::publicationDate},
    {"journal", &ArticleMetadata::journal},     {"volume", &ArticleMetadata::volume},
    {"issue", &ArticleMetadata::issue},         {"firstPage", &ArticleMetadata::firstPage},
    {"lastPage", &ArticleMetadata::lastPage},   {"doi", &ArticleMetadata::doi},
    {"publisher", &ArticleMetadata::publisher}, {"pdfUrl", &ArticleMetadata::pdfUrl},
};
const char* const kAuthorsName = "authors";
const char* const kMetadataName = "metadata";

// A JSON string: UTF-8 with the quote, the backslash and control characters
// escaped, and a lone surrogate (no character of its own) written as an
// escape so that it reads back as it was. Straight from UTF-16, without a
// copy of each text.
void AppendJsonString(QByteArray& out, const QString& text) {
    static const char kHex[] = "0123456789abcdef";
    const char16_t* const units = reinterpret_cast<const char16_t*>(text.utf16());
    // The loop ends by this count and not at a terminator, so a zero unit inside the text is
    // escaped like other control characters.
    const qsizetype count = text.size();
    // Room for the worst case (every unit escaped as six bytes), given back below.
    const qsizetype start = out.size();
    // Two quotes and six bytes a unit: three units get 20 bytes. The writes through p are not
    // checked, so no branch may exceed this; a surrogate pair stays within it, with four bytes for
    // two units.
    out.resize(start + 2 + 6 * count);
    // Taken after the resize, which may move the buffer.
    char* p = out.data() + start;
    const auto escape = [&p](char16_t unit) {
        *p++ = '\\';
        *p++ = 'u';
        // Highest four bits first: 0x001F gives the digits 001f.
        for (int shift = 12; shift >= 0; shift -= 4) *p++ = kHex[(unit >> shift) & 0xF];
    };
    *p++ = '"';
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        // The branches follow the lengths of UTF-8. U+00E9, for example, takes the two-byte one:
        // 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
        if (unit < 0x80) {
            if (unit == '"' || unit == '\\') {
                *p++ = '\\';
                *p++ = char(unit);
            } else if (unit < 0x20) {
                escape(unit);
            } else {
                *p++ = char(unit);
            }
        } else if (unit < 0x800) {
            *p++ = char(0xC0 | (unit >> 6));
            *p++ = char(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < count && QChar::isLowSurrogate(units[i + 1])) {
            // The increment consumes the low surrogate, which the next round would otherwise
            // escape as a lone one. D83D DE00 becomes U+1F600, written F0 9F 98 80.
            const char32_t point = QChar::surrogateToUcs4(unit, units[++i]);
            *p++ = char(0xF0 | (point >> 18));
            *p++ = char(0x80 | ((point >> 12) & 0x3F));
            *p++ = char(0x80 | ((point >> 6) & 0x3F));
            *p++ = char(0x80 | (point & 0x3F));
        } else if (QChar::isSurrogate(unit)) {
            // Pairs were taken by the branch above, so only unpaired surrogates arrive here. The
            // three-byte form below would make invalid UTF-8 of them.
            escape(unit);
        } else {
            *p++ = char(0xE0 | (unit >> 12));
            *p++ = char(0x80 | ((unit >> 6) & 0x3F));
            *p++ = char(0x80 | (unit & 0x3F));
        }
    }
    *p++ = '"';
    // Without this the unwritten rest would follow the text: a two-letter text uses 4 of its 14
    // bytes.
    out.truncate(p - out.constData());
}

// ,"metadata":{...} with the fields that are not empty; nothing for empty
// metadata, so the journal of a list without any stays as it always was.
void AppendMetadata(QByteArray& out, const ArticleMetadata& metadata) {
    if (metadata.IsEmpty()) return;
    // The leading comma means that the item's object must already hold a field; both callers write
    // the required ones first.
    out += ",\"";
    out += kMetadataName;
    out += "\":{";
    bool first = true;
    // The flag follows what was written, not the table row, because empty fields are skipped: with
    // only a doi, the object opens with the doi and no comma. Names go out unescaped, so the
    // tables must hold plain ones.
    const auto name = [&out, &first](const char* field) {
        out += first ? "\"" : ",\"";
        first = false;
        out += field;
        out += "\":";
    };
    for (const MetadataField& field : kMetadataFields) {
        if ((metadata.*field.member).isEmpty()) continue;
        name(field.name);
        AppendJsonString(out, metadata.*field.member);
    }
    if (!metadata.authors.isEmpty()) {
        name(kAuthorsName);
        out += '[';
        for (qsizetype i = 0; i < metadata.authors.size(); ++i) {
            if (i > 0) out += ',';
            AppendJsonString(out, metadata.authors.at(i));
        }
        out += ']';
    }
    out += '}';
}

// ,"claim":{"path":...,"replaces":{"size":...,"modified":...}}
void AppendClaim(QByteArray& out, const FileClaim& claim) {
    out += ",\"claim\":{\"path\":";
    AppendJsonString(out, claim.path);
    // Left out, not written as null, when nothing stood at the path: ReadClaim takes an absent
    // field as none but refuses a null.
    if (claim.replaces) {
        out += ",\"replaces\":{\"size\":" + QByteArray::number(claim.replaces->size) +
               ",\"modified\":" + QByteArray::number(claim.replaces->modifiedMs) + '}';
    }
    out += '}';
}

// One download item as the journal and the claim log write it.
void AppendDownload(QByteArray& out, const DownloadItem& item, const FileClaim* claim) {
    out += "{\"key\":";
    AppendJsonString(out, item.key);
    out += ",\"tag\":";
    AppendJsonString(out, item.tag);
    out += ",\"state\":";
    AppendJsonString(out, NameOfState(item.state));
    out += ",\"texts\":[";
    // The texts are stored by position, so the number and order of the columns belong to the
    // format. ReadDownload refuses an array of another length, but it cannot notice columns that
    // changed places.
    for (int column = 0; column < DownloadColumn::Count; ++column) {
        if (column > 0) out += ',';
        AppendJsonString(out, item.Text(column));
    }
    out += ']';
    if (claim) AppendClaim(out, *claim);
    AppendMetadata(out, item.metadata);
    out += '}';
}

// Numbers the journal writes are whole and well inside what a JSON reader
// keeps exactly.
constexpr double kLargestWholeNumber = 9007199254740992.0;  // 2^53

// Writes *out only on success. With a lowest of 0, the value 1.5 fails because its floor is 1, and
// -1 fails the range.
bool ReadWholeNumber(const QJsonValue& value, double lowest, qint64* out) {
    if (!value.isDouble()) return false;
    const double number = value.toDouble();
    // Up to 2^53 every whole number has a double of its own; above it neighbours start to merge.
    // The bound also keeps the cast to qint64 in range, as a double too large for it would be
    // undefined behaviour.
    if (!std::isfinite(number) || number != std::floor(number) || number < lowest ||
        number > kLargestWholeNumber)
        return false;
    *out = qint64(number);
    return true;
}

// A claim object; false when it is malformed.
bool ReadClaim(const QJsonValue& value, FileClaim* claim) {
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    const QJsonValue path = object.value(QLatin1String("path"));
    if (!path.isString() || path.toString().isEmpty()) return false;
    claim->path = path.toString();
    const QJsonValue replaces = object.value(QLatin1String("replaces"));
    if (replaces.isUndefined()) return true;
    if (!replaces.isObject()) return false;
    const QJsonObject identity = replaces.toObject();
    FileIdentity replaced;
    // A size of -1 is legal because FileIdentity uses it for anything but a plain file, and a time
    // before 1970 is negative.
    if (!ReadWholeNumber(identity.value(QLatin1String("size")), -1, &replaced.size) ||
        !ReadWholeNumber(identity.value(QLatin1String("modified")), -kLargestWholeNumber,
                         &replaced.modifiedMs))
        return false;
    claim->replaces = replaced;
    return true;
}

// An absent field fails as well, since its value is Undefined and not a string. An empty text
// passes; callers that need more check it themselves.
bool ReadString(const QJsonObject& object, const char* name, QString* out) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString()) return false;
    *out = value.toString();
    return true;
}

// The item's metadata: none is empty metadata; when there is one, every
// field it names must be of its kind (a text, or a list of texts for the
// authors).
bool ReadMetadata(const QJsonObject& item, ArticleMetadata* metadata) {
    const QJsonValue value = item.value(QLatin1String(kMetadataName));
    if (value.isUndefined()) return true;
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    for (const MetadataField& field : kMetadataFields) {
        const QJsonValue text = object.value(QLatin1String(field.name));
        if (text.isUndefined()) continue;
        if (!text.isString()) return false;
        metadata->*field.member = text.toString();
    }
    const QJsonValue authors = object.value(QLatin1String(kAuthorsName));
    if (authors.isUndefined()) return true;
    if (!authors.isArray()) return false;
    for (const QJsonValue& author : authors.toArray()) {
        if (!author.isString()) return false;
        // Appends, so the metadata must come in without authors. The callers pass items made fresh
        // for each reading.
        metadata->authors.append(author.toString());
    }
    return true;
}

// A download item; its claim, when it has one, into *claim (unless claim is
// nullptr, where a claim is not expected and passed over).
bool ReadDownload(const QJsonValue& value, DownloadItem* item, std::optional<FileClaim>* claim = nullptr) {
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    if (claim) {
        const QJsonValue claimValue = object.value(QLatin1String("claim"));
        if (!claimValue.isUndefined()) {
            FileClaim read;
            if (!ReadClaim(claimValue, &read)) return false;
            *claim = read;
        }
    }
    QString stateName;
    // Claims and log records find their item by its key, so an item without one is refused.
    if (!ReadString(object, "key", &item->key) || item->key.isEmpty()) return false;
    if (!ReadString(object, "tag", &item->tag) || !ReadString(object, "state", &stateName)) return false;
    const std::optional<ItemState> state = StateOfName(stateName);
    if (!state) return false;
    item->state = *state;
    const QJsonValue texts = object.value(QLatin1String("texts"));
    if (!texts.isArray() || texts.toArray().size() != DownloadColumn::Count) return false;
    const QJsonArray array = texts.toArray();
    for (int column = 0; column < DownloadColumn::Count; ++column) {
        if (!array.at(column).isString()) return false;
        item->Text(column) = array.at(column).toString();
    }
    return ReadMetadata(object, &item->metadata);
}

// Every field in the table must be present, but only the key must also hold text.
bool ReadAnalysis(const QJsonValue& value, AnalysisItem* item) {
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    for (const AnalysisField& field : kAnalysisFields)
        if (!ReadString(object, field.name, &(item->*field.member))) return false;
    return !item->key.isEmpty() && ReadMetadata(object, &item->metadata);
}

// Builds a fresh reading, so items that DecodeListJournal had already taken in are dropped and the
// contents come back empty.
ListJournalReading Unreadable(const QString& problem) {
    ListJournalReading reading;
    reading.problem = problem;
    return reading;
}

}  // namespace

QByteArray EncodeListJournal(const ListJournalContents& contents) {
    // Written by hand rather than through a JSON document: the journal is
    // rewritten up to once a second while a long list downloads, and this is
    // several times faster. DecodeListJournal reads it with the JSON parser.
    QByteArray out;
    // An estimate that saves regrowth, not a limit: ten items reserve 2688 bytes, and longer texts
    // still make the array grow.
    out.reserve(qsizetype(256 * (contents.downloads.size() + contents.analyses.size()) + 128));
    out += "{\"format\":";
    AppendJsonString(out, kFormatName);
    out += ",\"version\":" + QByteArray::number(kFormatVersion);
    // Written only when they say something, so that the journal of a stopped
    // list without claims is the same as before they existed.
    if (contents.downloadsRunning) out += ",\"running\":true";
    if (contents.recordsThrough > 0) out += ",\"records\":" + QByteArray::number(contents.recordsThrough);
    out += ",\"downloads\":[";
    bool first = true;
    for (const DownloadItem& item : contents.downloads) {
        if (!first) out += ',';
        first = false;
        // Saves a lookup for each item when there are no claims; cend() means no claim either way.
        // Claims are written only through their items, so one whose key is not in the list does
        // not reach the bytes.
        const auto claim =
            contents.claims.isEmpty() ? contents.claims.cend() : contents.claims.constFind(item.key);
        AppendDownload(out, item, claim == contents.claims.cend() ? nullptr : &claim.value());
    }
    out += "],\"analysis\":[";
    first = true;
    for (const AnalysisItem& item : contents.analyses) {
        out += first ? "{" : ",{";
        first = false;
        bool firstField = true;
        for (const AnalysisField& field : kAnalysisFields) {
            out += firstField ? "\"" : ",\"";
            firstField = false;
            out += field.name;
            out += "\":";
            AppendJsonString(out, item.*field.member);
        }
        AppendMetadata(out, item.metadata);
        out += '}';
    }
    out += "]}";
    return out;
}

ListJournalReading DecodeListJournal(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Unreadable(QStringLiteral("not JSON: ") + error.errorString());
    if (!document.isObject()) return Unreadable(QStringLiteral("not an object"));
    const QJsonObject root = document.object();
    // A missing format, or one that is not a text, gives an empty string here and is refused too.
    if (root.value(QLatin1String("format")).toString() != kFormatName)
        return Unreadable(QStringLiteral("not a list journal"));
    const QJsonValue version = root.value(QLatin1String("version"));
    if (!version.isDouble() || version.toDouble() != kFormatVersion)
        return Unreadable(QStringLiteral("unknown version"));
    const QJsonValue downloads = root.value(QLatin1String("downloads"));
    const QJsonValue analyses = root.value(QLatin1String("analysis"));
    if (!downloads.isArray() || !analyses.isArray()) return Unreadable(QStringLiteral("lists missing"));

    ListJournalReading reading;
    const QJsonValue running = root.value(QLatin1String("running"));
    if (!running.isUndefined() && !running.isBool())
        return Unreadable(QStringLiteral("malformed running flag"));
    reading.contents.downloadsRunning = running.toBool(false);
    const QJsonValue records = root.value(QLatin1String("records"));
    if (!records.isUndefined() && !ReadWholeNumber(records, 0, &reading.contents.recordsThrough))
        return Unreadable(QStringLiteral("malformed record number"));
    for (const QJsonValue& value : downloads.toArray()) {
        DownloadItem item;
        std::optional<FileClaim> claim;
        if (!ReadDownload(value, &item, &claim)) return Unreadable(QStringLiteral("malformed download item"));
        // Has to come before the move below, which may leave item.key empty.
        if (claim) reading.contents.claims.insert(item.key, *claim);
        reading.contents.downloads.push_back(std::move(item));
    }
    for (const QJsonValue& value : analyses.toArray()) {
        AnalysisItem item;
        if (!ReadAnalysis(value, &item)) return Unreadable(QStringLiteral("malformed analysis item"));
        reading.contents.analyses.push_back(std::move(item));
    }
    // Set last, after every check has passed, so readable contents are always whole.
    reading.readable = true;
    return reading;
}

ListJournalContents UnfinishedPart(const ListJournalContents& contents) {
    // Starts empty instead of as a copy, which is what leaves the claims, the running flag and
    // recordsThrough behind.
    ListJournalContents unfinished;
    for (const DownloadItem& item : contents.downloads) {
        // Failed items are kept, and keep their state.
        if (item.state == ItemState::Done) continue;
        DownloadItem kept = item;
        if (kept.state == ItemState::Downloading) {
            // Cut off mid-transfer: waits for its turn again, like an item
            // that was never started.
            kept.state = ItemState::Waiting;
            kept.ClearProgress();
        }
        unfinished.downloads.push_back(std::move(kept));
    }
    for (const AnalysisItem& item : contents.analyses) {
        if (item.status == kStatusSucceeded) continue;
        AnalysisItem kept = item;
        // Only a status of analysing is cleared; other unsuccessful ones stay as they were.
        if (kept.status == kStatusAnalysing) kept.status.clear();
        unfinished.analyses.push_back(std::move(kept));
    }
    return unfinished;
}

// --- the claim log -----------------------------------------------------------------

namespace {

// Leaves the object open: each encoder adds its fields with a leading comma, then the closing
// brace and the line break.
QByteArray RecordHead(qint64 number) {
    return "{\"n\":" + QByteArray::number(number);
}

}  // namespace

QByteArray EncodeClaimRecord(qint64 number, const QString& key, const FileClaim& claim) {
    QByteArray out = RecordHead(number);
    out += ",\"claim\":";
    AppendJsonString(out, key);
    out += ",\"path\":";
    AppendJsonString(out, claim.path);
    if (claim.replaces) {
        out += ",\"replaces\":{\"size\":" + QByteArray::number(claim.replaces->size) +
               ",\"modified\":" + QByteArray::number(claim.replaces->modifiedMs) + '}';
    }
    // This is the only line break in the record, because AppendJsonString escapes those inside
    // texts. DecodeClaimLog depends on that to split the log.
    out += "}\n";
    return out;
}

QByteArray EncodeEndedRecord(qint64 number, const DownloadItem& item) {
    QByteArray out = RecordHead(number);
    out += ",\"ended\":";
    // Written without a claim, since the end of the transfer is what removes it in ReplayClaimLog.
    AppendDownload(out, item, nullptr);
    out += "}\n";
    return out;
}

QByteArray EncodeRunningRecord(qint64 number, bool running) {
    return RecordHead(number) + (running ? ",\"running\":true}\n" : ",\"running\":false}\n");
}

namespace {

std::optional<ClaimLogRecord> ReadRecord(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    ClaimLogRecord record;
    // Numbers start at 1 because a recordsThrough of 0 means that the journal holds none.
    if (!ReadWholeNumber(object.value(QLatin1String("n")), 1, &record.number)) return std::nullopt;
    const QJsonValue key = object.value(QLatin1String("claim"));
    const QJsonValue ended = object.value(QLatin1String("ended"));
    const QJsonValue running = object.value(QLatin1String("running"));
    // The field present decides the kind, tested in this order: a text under claim wins over
    // ended, and ended over running.
    if (key.isString()) {
        record.kind = ClaimLogRecord::Kind::Claim;
        record.key = key.toString();
        // The claim's fields stand beside the key in the record itself.
        if (record.key.isEmpty() || !ReadClaim(object, &record.claim)) return std::nullopt;
        return record;
    }
    if (!ended.isUndefined()) {
        record.kind = ClaimLogRecord::Kind::Ended;
        if (!ReadDownload(ended, &record.item)) return std::nullopt;
        // Copied up so that ReplayClaimLog can look up both kinds by record.key.
        record.key = record.item.key;
        return record;
    }
    if (running.isBool()) {
        record.kind = ClaimLogRecord::Kind::Running;
        record.running = running.toBool();
        return record;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ClaimLogRecord> DecodeClaimLog(const QByteArray& bytes) {
    std::vector<ClaimLogRecord> records;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        // A last line without its line break was cut off while it was written.
        if (end < 0) break;
        // A damaged or empty line is dropped alone, and the lines after it still count.
        if (std::optional<ClaimLogRecord> record = ReadRecord(bytes.mid(start, end - start)))
            records.push_back(std::move(*record));
        start = end + 1;
    }
    return records;
}

ListJournalContents ReplayClaimLog(ListJournalContents journal, const std::vector<ClaimLogRecord>& records) {
    // Finds an item without scanning the list for each record. Replaying changes items but never
    // adds, removes or moves one, so the rows stay right. If a key occurs twice, the later row is
    // the one found.
    QHash<QString, size_t> rowOfKey;
    rowOfKey.reserve(qsizetype(journal.downloads.size()));
    for (size_t row = 0; row < journal.downloads.size(); ++row)
        rowOfKey.insert(journal.downloads[row].key, row);
    const auto itemOf = [&](const QString& key) -> DownloadItem* {
        const auto found = rowOfKey.constFind(key);
        return found == rowOfKey.cend() ? nullptr : &journal.downloads[found.value()];
    };
    // Kept apart from journal.recordsThrough so that the test below compares with the journal's
    // own mark throughout. With a mark of 5 and records 7 and 6 in that order, both are applied
    // and this ends at 7.
    qint64 through = journal.recordsThrough;
    for (const ClaimLogRecord& record : records) {
        // These are in the journal already; applying one again could bring back a claim that has
        // since been settled.
        if (record.number <= journal.recordsThrough) continue;
        through = std::max(through, record.number);
        switch (record.kind) {
            case ClaimLogRecord::Kind::Claim:
                // Replaces an earlier claim of the same key, so the latest one is settled.
                journal.claims.insert(record.key, record.claim);
                if (DownloadItem* item = itemOf(record.key)) item->state = ItemState::Downloading;
                break;
            case ClaimLogRecord::Kind::Ended:
                journal.claims.remove(record.key);
                if (DownloadItem* item = itemOf(record.key)) {
                    // Only fields that ReadDownload fills are copied, so anything else the
                    // journal's item holds stays.
                    item->tag = record.item.tag;
                    item->state = record.item.state;
                    item->texts = record.item.texts;
                    item->metadata = record.item.metadata;
                }
                break;
            case ClaimLogRecord::Kind::Running:
                journal.downloadsRunning = record.running;
                break;
        }
    }
    journal.recordsThrough = through;
    return journal;
}

// --- settling a claim against the disk -------------------------------------------

ClaimSettlement SettleClaim(const FileClaim& claim, const ClaimedPathState& state) {
    ClaimSettlement settlement;
    const bool replaces = claim.replaces.has_value();
    // Tells the old file from a new one by size and time together. If the claim noted 500 bytes at
    // time 1000, the same pair now is the old file, and 800 bytes is not. Reservation counts too,
    // because the old file may itself have been empty or held just those two bytes.
    const bool theReplacedFile = replaces &&
                                 (state.holds == ClaimedPathState::Holds::File ||
                                  state.holds == ClaimedPathState::Holds::Reservation) &&
                                 state.identity == *claim.replaces;
    switch (state.holds) {
        case ClaimedPathState::Holds::File:
            // Leaves every flag false, so the claim is not completed and the file at the path is
            // not touched.
            if (theReplacedFile || state.bodyBeside) break;
            settlement.completed = true;
            settlement.removeReplacedAside = replaces && state.replacedAside;
            break;
        case ClaimedPathState::Holds::Reservation:
            // Looks like a placeholder but was there before the transfer, so it must not be
            // removed.
            if (theReplacedFile) break;
            settlement.removeReservation = true;
            // Can be set together with removeReservation: the placeholder occupies the very name
            // the old file returns to.
            settlement.putBackReplaced = replaces && state.replacedAside;
            break;
        case ClaimedPathState::Holds::Nothing:
            settlement.putBackReplaced = replaces && state.replacedAside;
            break;
        case ClaimedPathState::Holds::Other:
            break;
    }
    return settlement;
}
