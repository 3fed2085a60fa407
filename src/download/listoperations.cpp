/*
 * Carries out the user's manual operations on the download list. Session operations first ask
 * RefusedByGuard, which shows the refusal itself, so a caller only has to return; -1 or false then
 * means nothing was touched. Sorting and shuffling both compute a vector of old row numbers in
 * their new order and hand it to the list's Reorder, while removal and bulk edits pass a callback
 * to RemoveIf or ModifyEach. The opening functions look the item up by id, and do nothing when it
 * is gone, before they check the disk and call the desktop.
 */
#include "download/listoperations.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "app/filehelpers.h"
#include "download/downloadsession.h"
#include "download/filetypecommands.h"
#include "download/redownload.h"
#include "platform/ansicodec.h"
#include "platform/prompt.h"
#include "platform/safefile.h"

namespace {

// Digits a number is padded to before the point, so that text order is
// numeric order for everything below a terabyte.
constexpr int kPaddedDigits = 12;

// The number a cell reads as; thousands separators are allowed.
std::optional<double> CellNumber(const QString& text) {
    QString plain = text.trimmed();
    plain.remove(QLatin1Char(','));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "9" -> "000000000009", "12.5" -> "000000000012.5", "-3" -> "-000000000003".
QString PaddedNumber(double value) {
    // Six decimals guarantee a point in the text, so the loop that strips zeros stops there and
    // never eats zeros of the whole part: 100 goes "100.000000", "100.", "100".
    QString digits = QString::number(std::fabs(value), 'f', 6);
    while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    if (digits.endsWith(QLatin1Char('.'))) digits.chop(1);
    const int point = digits.indexOf(QLatin1Char('.'));
    // Only digits before the point count towards the width. 12.5 has 2 of them and gets 10 zeros
    // in front; a number with 12 or more whole digits is left at its own length.
    const int whole = point < 0 ? int(digits.size()) : point;
    if (whole < kPaddedDigits) digits.prepend(QString(kPaddedDigits - whole, QLatin1Char('0')));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

// The common case without parsing: digits, perhaps with thousands separators
// (and "%" signs when they are to be ignored). The same key as PaddedNumber.
bool PadPlainDigits(QStringView text, bool ignorePercent, QString* key) {
    // The first pass only checks and counts, so key is written only once the text is known to
    // qualify. A sign, a decimal point or a letter ends it with false, and NumberOrText then takes
    // the slower parsing path.
    text = text.trimmed();
    int digits = 0;
    bool leading = true;  // leading zeros are not counted
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            leading = leading && c == QLatin1Char('0');
            if (!leading) ++digits;
        } else if (c != QLatin1Char(',') && !(ignorePercent && c == QLatin1Char('%'))) {
            return false;
        }
    }
    // Here leading is still true when no digit from 1 to 9 was met. "0" and "000" are numbers and
    // get a key of twelve zeros; an empty text or a lone "," is not.
    if (leading && !text.contains(QLatin1Char('0'))) return false;  // no digit at all
    const int width = std::max(kPaddedDigits, digits);
    key->fill(QLatin1Char('0'), width);
    // The digits are right-aligned: "1,234" has 4, so writing starts at place 8 of 12 and gives
    // "000000001234". The second pass skips the same leading zeros as the first, otherwise at
    // would run past the end of the key.
    int at = width - digits;
    leading = true;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
        leading = leading && c == QLatin1Char('0');
        if (!leading) (*key)[at++] = c;
    }
    return true;
}

// Tries the digits-only path first and parses just what that path rejects, such as "12.5". A text
// that is no number comes back as it is, apart from the percent signs removed when ignorePercent
// is set.
QString NumberOrText(const QString& text, bool ignorePercent) {
    QString key;
    if (PadPlainDigits(text, ignorePercent, &key)) return key;
    const QString plain = ignorePercent ? QString(text).remove(QLatin1Char('%')) : text;
    const std::optional<double> number = CellNumber(plain);
    return number ? PaddedNumber(*number) : plain;
}

// Opens the file with its application, or shows missingText.
void OpenExistingFile(const QString& path, const QString& missingText, DesktopOpener& desktop) {
    // The missing text is a parameter because a double click and the open command word it
    // differently.
    if (FileExists(path))
        desktop.OpenFile(path);
    else
        ShowError(missingText);
}

}  // namespace

// --- guards ----------------------------------------------------------------------

bool GuardHolds(const DownloadSession& session, ListGuard guard) {
    switch (guard) {
        case ListGuard::DownloadActivity:
            return session.IsDownloadingActive();
        case ListGuard::SchedulerOrTransfer:
            // Parallel transfers may outlive the busy flag; the order stays
            // fixed for as long as any of them works.
            return session.IsSchedulerOn() || session.TransferBusy() || session.TransfersRunning();
        case ListGuard::Transfer:
            return session.TransferBusy();
    }
    // Reached only by a value outside the enumeration, which then blocks nothing.
    return false;
}

// Tests and reports in one step, so it belongs at the very start of an operation, before any
// question is asked or any state changes. Nothing is shown when the guard does not hold.
bool RefusedByGuard(const DownloadSession& session, ListGuard guard) {
    if (!GuardHolds(session, guard)) return false;
    switch (guard) {
        case ListGuard::DownloadActivity:
            ShowInformation(kStopDownloadingFirst);
            break;
        case ListGuard::SchedulerOrTransfer:
            ShowInformation(kStopBeforeSorting);
            break;
        case ListGuard::Transfer:
            ShowError(kStopBeforeSetting);
            break;
    }
    return true;
}

// --- sorting ---------------------------------------------------------------------

Qt::SortOrder NextSortOrder(Qt::SortOrder previous) {
    return previous == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
}

// "1,024" becomes "000000001024" and so sorts after "000000000512", where the plain texts would
// sort the other way round. Digits come before Chinese characters in Unicode, so in ascending
// order the numbers stand ahead of texts such as "未知".
QString SortKeyText(int column, const QString& text) {
    switch (column) {
        case DownloadColumn::Size:
        case DownloadColumn::Downloaded:
            return NumberOrText(text, false);
        case DownloadColumn::Percent:
            return NumberOrText(text, true);
        default:
            return text;
    }
}

// Element k of the result is the present row of the item that belongs at place k: keys "b", "a",
// "c" in ascending order give 1, 0, 2. Keys are built once per row, not in the comparison, which
// runs many more times than there are rows.
std::vector<int> SortedRowOrder(const DownloadListModel& list, int column, Qt::SortOrder order) {
    const int count = list.Count();
    std::vector<std::pair<QString, int>> keyed;
    keyed.reserve(size_t(count));
    // A column outside the range gives every row the same empty key, and the stable sort then
    // returns the present order.
    const bool known = column >= 0 && column < DownloadColumn::Count;
    for (int row = 0; row < count; ++row)
        keyed.emplace_back(known ? SortKeyText(column, list.At(row)->Text(column)).toCaseFolded() : QString(),
                           row);
    const bool ascending = order == Qt::AscendingOrder;
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        const int compared = QString::compare(a.first, b.first);
        // Descending order swaps the test instead of reversing the finished result, so rows with
        // equal keys keep their list order in both directions. Equal keys must give false either
        // way, as std::stable_sort requires.
        return ascending ? compared < 0 : compared > 0;
    });
    std::vector<int> rows;
    rows.reserve(keyed.size());
    for (const auto& entry : keyed) rows.push_back(entry.second);
    return rows;
}

void SortByColumn(DownloadListModel& list, int column, Qt::SortOrder order) {
    if (list.Count() < 2) return;
    list.Reorder(SortedRowOrder(list, column, order));
}

// The guard comes before the flip because direction belongs to the caller and must still match
// what the list shows after a refusal. Once past the guard it flips even when the list has fewer
// than two rows and SortByColumn leaves it alone.
bool SortOnColumnClick(DownloadSession& session, int column, Qt::SortOrder& direction) {
    if (RefusedByGuard(session, ListGuard::SchedulerOrTransfer)) return false;
    direction = NextSortOrder(direction);
    SortByColumn(session.List(), column, direction);
    return true;
}

// --- removing and cancelling -------------------------------------------------------

int RemoveItems(DownloadSession& session, RemoveRule rule, const QSet<DownloadItemId>& selected) {
    // -1 means refused, while 0 means the operation ran and found nothing to remove.
    if (RefusedByGuard(session, ListGuard::DownloadActivity)) return -1;
    DownloadListModel& list = session.List();
    if (list.IsEmpty()) return 0;
    // The predicate acts as well as decides: the kept bodies of a chosen item are deleted while
    // the item can still be read. The selected set matters to the Selected rule alone.
    return list.RemoveIf([&](const DownloadItem& item) {
        bool removed = false;
        switch (rule) {
            case RemoveRule::Selected:
                removed = selected.contains(item.id);
                break;
            case RemoveRule::Failed:
                removed = item.state == ItemState::Failed;
                break;
            case RemoveRule::Done:
                removed = item.state == ItemState::Done;
                break;
        }
        // An item that leaves the list is never resumed.
        if (removed) RemoveKeptBodies(item);
        return removed;
    });
}

bool ClearWholeList(DownloadSession& session) {
    if (RefusedByGuard(session, ListGuard::DownloadActivity)) return false;
    if (!Prompt().Message(kConfirmClearList, MessageLook::YesNo)) return false;
    // Nothing in the list will ever resume what cut transfers kept.
    for (int row = 0; row < session.List().Count(); ++row) RemoveKeptBodies(*session.List().At(row));
    // Clearing comes last because the loop above needs the items to find what was kept for them.
    session.List().Clear();
    return true;
}

int CancelSelectedItems(DownloadSession& session, const QSet<DownloadItemId>& selected) {
    if (RefusedByGuard(session, ListGuard::Transfer)) return -1;
    return session.List().ModifyEach([&](DownloadItem& item) {
        // Only Waiting items change, so a selected item that is done or already failed is neither
        // altered nor counted. As Failed, a cancelled item can be queued again by OpenOrRequeue.
        if (item.state != ItemState::Waiting || !selected.contains(item.id)) return false;
        item.state = ItemState::Failed;
        return true;
    });
}

int RedownloadItemsSmallerThanAsked(DownloadListModel& list) {
    // Read as the size columns are: blanks around and thousands separators allowed.
    const std::optional<double> limit = CellNumber(Prompt().Input(kAskNumber, QString(), QString()));
    // The test is for the presence of a number, not its value, so an answer of 0 is passed on as a
    // limit and does not count as a cancel.
    return limit ? RedownloadItemsSmallerThan(list, *limit) : -1;
}

// --- shuffling -------------------------------------------------------------------------

std::vector<int> ShuffledRowOrder(int count, QRandomGenerator& random, int maxMoves) {
    // A negative count becomes 0 first, because std::clamp needs its upper bound to be no lower
    // than its lower one and the vectors below need a valid size.
    count = std::max(count, 0);
    const int moves = std::clamp(maxMoves, 0, count);
    // The first `moves` places of the pool become the picks, each drawn from
    // the items not picked yet.
    std::vector<int> pool(size_t(count), 0);
    // A Fisher-Yates shuffle stopped after the wanted number of picks. With count 5 and 2 moves,
    // offsets 3 and 0 turn the pool 0 1 2 3 4 into 3 1 2 0 4 and then leave it so; the picks are 3
    // and 1, and the result is 0 2 4 3 1.
    std::iota(pool.begin(), pool.end(), 0);
    for (int pick = 0; pick < moves; ++pick) {
        // bounded(n) yields 0 to n - 1, so drawn lies between pick and count - 1. The argument is
        // at least 1 because pick stays below moves, which is at most count.
        const int drawn = pick + int(random.bounded(quint32(count - pick)));
        std::swap(pool[size_t(pick)], pool[size_t(drawn)]);
    }
    // The rest of the pool has been disturbed by the swaps, so the unpicked rows are gathered by
    // flag in ascending order instead of being copied from it.
    std::vector<bool> moved(size_t(count), false);
    for (int pick = 0; pick < moves; ++pick) moved[size_t(pool[size_t(pick)])] = true;

    std::vector<int> order;
    order.reserve(size_t(count));
    for (int row = 0; row < count; ++row)
        if (!moved[size_t(row)]) order.push_back(row);
    order.insert(order.end(), pool.begin(), pool.begin() + moves);
    return order;
}

void ShuffleItems(DownloadListModel& list, QRandomGenerator& random) {
    if (list.Count() < 2) return;
    list.Reorder(ShuffledRowOrder(list.Count(), random));
}

bool ShuffleList(DownloadSession& session, QRandomGenerator& random) {
    // The completion message follows even for a list of one item or none, where ShuffleItems has
    // nothing to do.
    if (RefusedByGuard(session, ListGuard::DownloadActivity)) return false;
    ShuffleItems(session.List(), random);
    ShowInformation(kShuffleDone);
    return true;
}

// --- exporting names -------------------------------------------------------------------

QString NameExportText(const DownloadListModel& list, NameExport which) {
    QString text;
    for (int row = 0; row < list.Count(); ++row) {
        const DownloadItem* item = list.At(row);
        if (which == NameExport::Unfinished && item->state == ItemState::Done) continue;
        text += item->Name() + QStringLiteral("\r\n");
    }
    return text;
}

bool ExportNames(const DownloadListModel& list, NameExport which) {
    // Only a list without items stops here. When the filter leaves no name, the user is still
    // asked for a file and an empty text is exported.
    if (list.IsEmpty()) return false;
    const QString path = Prompt().SaveFileName(QStringLiteral("*.txt|*.txt"), QStringLiteral("txt"));
    // An empty path means that the dialog was cancelled, which ends the export without a message.
    if (path.isEmpty()) return false;
    const QByteArray bytes =
        ansi::EncodeForFile(NameExportText(list, which), ansi::Unencodable::QuestionMark);
    QString failure;
    if (safefile::WriteWhole(path, bytes, std::nullopt, &failure)) return true;
    ShowError(failure);
    return false;
}

// --- exporting citations -----------------------------------------------------------------

QString CitationFileOf(const DownloadItem& item) {
    if (item.state != ItemState::Done) return {};
    // The percent column of a Done item also tells how it ended. The archived case is tested first
    // because its path stands in reason, whereas the other cases derive it from the item itself.
    const QString& outcome = item.Text(DownloadColumn::Percent);
    QString path;
    if (outcome == ItemText::ArchivedSkipped())
        path = item.reason;
    else if (ItemOwnsItsFile(item) || outcome == ItemText::AlreadyThereSkipped())
        path = ItemFilePath(item);
    return !path.isEmpty() && FileExists(path) ? QFileInfo(path).absoluteFilePath() : QString();
}

CitationRecord CitationRecordOf(const DownloadItem& item) {
    CitationRecord record;
    record.metadata = item.metadata;
    // A title made only of blanks counts as missing. The fallback goes into the record; the item
    // is const and keeps its own metadata.
    if (record.metadata.title.simplified().isEmpty()) record.metadata.title = item.Name();
    record.address = item.tag.trimmed().isEmpty() ? ChooseAddress(item.key).trimmed() : item.tag.trimmed();
    record.file = CitationFileOf(item);
    return record;
}

std::vector<CitationRecord> DownloadCitationRecords(const DownloadListModel& list,
                                                    const QSet<DownloadItemId>& selected) {
    std::vector<CitationRecord> records;
    records.reserve(size_t(list.Count()));
    for (int row = 0; row < list.Count(); ++row) {
        const DownloadItem* item = list.At(row);
        // An empty set means every item, but a set whose ids are no longer in the list yields no
        // records at all.
        if (selected.isEmpty() || selected.contains(item->id)) records.push_back(CitationRecordOf(*item));
    }
    return records;
}

bool ExportDownloadCitations(const DownloadListModel& list, const QSet<DownloadItemId>& selected,
                             CitationFormat format) {
    return ExportCitations(DownloadCitationRecords(list, selected), format);
}

// --- clicking and opening --------------------------------------------------------------

QString ItemClickPanelText(const DownloadItem& item) {
    const QString path = ItemFilePath(item);
    return FileExists(path) ? path : QString();
}

void OpenOrRequeue(DownloadListModel& list, DownloadItemId id, DesktopOpener& desktop) {
    const DownloadItem* item = list.Find(id);
    // The id may belong to an item that has since left the list; the call then does nothing.
    if (!item) return;
    if (item->state == ItemState::Done)
        OpenExistingFile(ItemFilePath(*item), kFileMissing, desktop);
    else if (item->state == ItemState::Failed)
        RequeueFailedItem(list, id);
}

void OpenItemFile(const DownloadListModel& list, DownloadItemId id, DesktopOpener& desktop) {
    const DownloadItem* item = list.Find(id);
    if (item) OpenExistingFile(ItemFilePath(*item), kThisFileMissing, desktop);
}

void OpenItemFolder(const DownloadListModel& list, DownloadItemId id, DesktopOpener& desktop) {
    const DownloadItem* item = list.Find(id);
    if (!item) return;
    if (!FolderExists(item->Folder())) {
        ShowError(kFolderMissing);
        return;
    }
    const QString path = ItemFilePath(*item);
    // The folder is known to exist here. A missing file is no error in this case: the folder
    // simply opens without a selection.
    const bool opened =
        FileExists(path) ? desktop.OpenFolderAndSelect(path) : desktop.OpenFolder(item->Folder());
    if (!opened) ShowError(kOpenFailed);
}

void OpenItemInTextEditor(const DownloadListModel& list, DownloadItemId id, DesktopOpener& desktop) {
    const DownloadItem* item = list.Find(id);
    if (!item) return;
    const QString path = ItemFilePath(*item);
    // This check must precede the size test, since QFileInfo gives size 0 for a missing file and
    // that would pass the limit.
    if (!FileExists(path)) {
        ShowError(kThisFileMissing);
        return;
    }
    // A file of exactly 2,097,152 bytes still opens; one byte more is refused.
    if (QFileInfo(path).size() > kTextEditorLimitBytes) {
        ShowError(kTooLargeForEditor);
        return;
    }
    if (!desktop.OpenInTextEditor(path)) ShowError(kOpenFailed);
}

// --- replacing text in every address ---------------------------------------------------

bool AcceptReplaceText(const QString& find) {
    // Trimming serves this test only. A text with blanks around it is accepted and is later
    // searched for with those blanks.
    if (!find.trimmed().isEmpty()) return true;
    ShowError(kEnterText);
    return false;
}

AddressReplaceOutcome ReplaceInAddresses(DownloadListModel& list, const QString& find,
                                         const QString& replacement) {
    AddressReplaceOutcome outcome;
    // QString::replace with an empty search text would insert the replacement around every
    // character, so an empty find leaves all items alone and returns zero counts.
    if (find.isEmpty()) return outcome;
    outcome.changed = list.ModifyEach([&](DownloadItem& item) {
        // The new texts are built on copies, because QString::replace works in place and the item
        // must stay whole if the change is turned down below.
        const QString key = QString(item.key).replace(find, replacement, Qt::CaseInsensitive);
        const QString tag = QString(item.tag).replace(find, replacement, Qt::CaseInsensitive);
        if (key == item.key && tag == item.tag) return false;
        const DownloadItemId owner = list.FindKey(key);
        // 0 means that no item holds the key. When only the tag changed, the lookup finds the item
        // itself, which is no conflict. Replacing "a" by "b" in "a/1" while another item holds
        // "b/1" is one: the item is counted and keeps both texts.
        if (owner != 0 && owner != item.id) {
            ++outcome.keptForDuplicate;
            return false;
        }
        item.key = key;
        item.tag = tag;
        return true;
    });
    return outcome;
}

// Only keptForDuplicate shapes the text; the number of changed items is not shown.
QString AddressReplaceDoneText(const AddressReplaceOutcome& outcome) {
    if (outcome.keptForDuplicate == 0) return kAddressesReplaced;
    return kAddressesReplaced + QStringLiteral("\n有%1项替换后的网址与列表中的其他项相同，保留了原网址。")
                                    .arg(outcome.keptForDuplicate);
}
