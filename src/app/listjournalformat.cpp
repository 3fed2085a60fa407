/*
 * Turns the download and analysis lists into compact JSON and back, and picks out the items that
 * still need work. Decoding is all or nothing: one malformed item rejects the whole text with a
 * problem message, and readable is set only after the last item has passed. State names and
 * analysis field names come from tables that both directions use, so renaming an entry makes
 * journals written earlier unreadable.
 */
#include "app/listjournalformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace {

const QLatin1String kFormatName("quillmere-lists");
constexpr int kFormatVersion = 1;

struct StateName {
    ItemState state;
    const char* name;
};
constexpr StateName kStateNames[] = {
    {ItemState::Waiting, "waiting"},
    {ItemState::Downloading, "downloading"},
    {ItemState::Done, "done"},
    {ItemState::Failed, "failed"},
};

// A state missing from the table is written as "waiting", so the reader still accepts the item.
QString NameOfState(ItemState state) {
    for (const StateName& entry : kStateNames)
        if (entry.state == state) return QLatin1String(entry.name);
    return QLatin1String("waiting");
}

// The match is exact, and ReadDownload rejects an item whose state name is unknown.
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
// EncodeListJournal reads through these member pointers and ReadAnalysis writes through them, so
// one row serves both. The reader demands each row, so adding one rejects journals written without
// it.
const AnalysisField kAnalysisFields[] = {
    {"key", &AnalysisItem::key},       {"title", &AnalysisItem::title},
    {"type", &AnalysisItem::type},     {"status", &AnalysisItem::status},
    {"folder", &AnalysisItem::folder}, {"reserved", &AnalysisItem::reserved},
    {"tag", &AnalysisItem::tag},
};

// A missing key yields an undefined value, which is not a string, so absent, null and numeric
// values all return false and leave the output untouched. An empty string is accepted.
bool ReadString(const QJsonObject& object, const char* name, QString* out) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString()) return false;
    *out = value.toString();
    return true;
}

// On false the item may be partly filled, so the caller must discard it, as DecodeListJournal
// does.
bool ReadDownload(const QJsonValue& value, DownloadItem* item) {
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    QString stateName;
    if (!ReadString(object, "key", &item->key) || item->key.isEmpty()) return false;
    if (!ReadString(object, "tag", &item->tag) || !ReadString(object, "state", &stateName)) return false;
    const std::optional<ItemState> state = StateOfName(stateName);
    if (!state) return false;
    item->state = *state;
    const QJsonValue texts = object.value(QLatin1String("texts"));
    // Texts are stored by position without column names, so the count must match exactly; a
    // shorter or longer array could put texts under the wrong columns.
    if (!texts.isArray() || texts.toArray().size() != DownloadColumn::Count) return false;
    const QJsonArray array = texts.toArray();
    for (int column = 0; column < DownloadColumn::Count; ++column) {
        if (!array.at(column).isString()) return false;
        item->Text(column) = array.at(column).toString();
    }
    return true;
}

bool ReadAnalysis(const QJsonValue& value, AnalysisItem* item) {
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    for (const AnalysisField& field : kAnalysisFields)
        if (!ReadString(object, field.name, &(item->*field.member))) return false;
    // Only the key must be non-empty. Other fields may be "", such as the status that
    // UnfinishedPart clears.
    return !item->key.isEmpty();
}

// Starting from a fresh reading keeps items decoded before the failure out of the result.
ListJournalReading Unreadable(const QString& problem) {
    ListJournalReading reading;
    reading.problem = problem;
    return reading;
}

}  // namespace

QByteArray EncodeListJournal(const ListJournalContents& contents) {
    QJsonArray downloads;
    for (const DownloadItem& item : contents.downloads) {
        QJsonArray texts;
        for (const QString& text : item.texts) texts.append(text);
        QJsonObject object;
        object.insert(QLatin1String("key"), item.key);
        object.insert(QLatin1String("tag"), item.tag);
        object.insert(QLatin1String("state"), NameOfState(item.state));
        object.insert(QLatin1String("texts"), texts);
        downloads.append(object);
    }
    QJsonArray analyses;
    for (const AnalysisItem& item : contents.analyses) {
        QJsonObject object;
        for (const AnalysisField& field : kAnalysisFields)
            object.insert(QLatin1String(field.name), item.*field.member);
        analyses.append(object);
    }
    QJsonObject root;
    root.insert(QLatin1String("format"), kFormatName);
    root.insert(QLatin1String("version"), kFormatVersion);
    root.insert(QLatin1String("downloads"), downloads);
    root.insert(QLatin1String("analysis"), analyses);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

ListJournalReading DecodeListJournal(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Unreadable(QStringLiteral("not JSON: ") + error.errorString());
    if (!document.isObject()) return Unreadable(QStringLiteral("not an object"));
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("format")).toString() != kFormatName)
        return Unreadable(QStringLiteral("not a list journal"));
    const QJsonValue version = root.value(QLatin1String("version"));
    // JSON numbers are read as doubles: 1 and 1.0 pass, while 1.5, 2 and the string "1" are
    // refused.
    if (!version.isDouble() || version.toDouble() != kFormatVersion)
        return Unreadable(QStringLiteral("unknown version"));
    const QJsonValue downloads = root.value(QLatin1String("downloads"));
    const QJsonValue analyses = root.value(QLatin1String("analysis"));
    if (!downloads.isArray() || !analyses.isArray()) return Unreadable(QStringLiteral("lists missing"));

    ListJournalReading reading;
    for (const QJsonValue& value : downloads.toArray()) {
        DownloadItem item;
        if (!ReadDownload(value, &item)) return Unreadable(QStringLiteral("malformed download item"));
        reading.contents.downloads.push_back(std::move(item));
    }
    for (const QJsonValue& value : analyses.toArray()) {
        AnalysisItem item;
        if (!ReadAnalysis(value, &item)) return Unreadable(QStringLiteral("malformed analysis item"));
        reading.contents.analyses.push_back(std::move(item));
    }
    reading.readable = true;
    return reading;
}

// Works on copies and leaves its argument unchanged. Done downloads and succeeded analyses are
// dropped; failed downloads stay with their state and texts as they were.
ListJournalContents UnfinishedPart(const ListJournalContents& contents) {
    ListJournalContents unfinished;
    for (const DownloadItem& item : contents.downloads) {
        if (item.state == ItemState::Done) continue;
        DownloadItem kept = item;
        if (kept.state == ItemState::Downloading) {
            // Cut off mid-transfer: waits for its turn again, like an item
            // that was never started.
            kept.state = ItemState::Waiting;
            // Progress figures of the broken transfer would mislead on a waiting item, so these
            // three columns are emptied and the others kept.
            kept.Text(DownloadColumn::Size).clear();
            kept.Text(DownloadColumn::Downloaded).clear();
            kept.Text(DownloadColumn::Percent).clear();
        }
        unfinished.downloads.push_back(std::move(kept));
    }
    for (const AnalysisItem& item : contents.analyses) {
        if (item.status == kStatusSucceeded) continue;
        AnalysisItem kept = item;
        // No analysis is running any more, so that status is cleared; any other status is kept,
        // and the item keeps its place in the order.
        if (kept.status == kStatusAnalysing) kept.status.clear();
        unfinished.analyses.push_back(std::move(kept));
    }
    return unfinished;
}
