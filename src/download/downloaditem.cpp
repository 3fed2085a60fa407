/*
 * Rules for a single download item: how it is marked failed, which file it names and owns, and
 * which candidate address in its key comes next.
 */
#include "download/downloaditem.h"

#include <QStringList>

#include "app/filehelpers.h"
#include "app/filenaming.h"

void MarkFailed(DownloadItem& item) {
    item.state = ItemState::Failed;
    QString& percent = item.Text(DownloadColumn::Percent);
    if (percent.endsWith(ItemText::Complete())) percent.clear();
}

QString ItemFilePath(const DownloadItem& item) {
    return ItemFilePath(item.Folder(), item.Name(), item.Type());
}

bool ItemOwnsItsFile(const DownloadItem& item) {
    const QString& outcome = item.Text(DownloadColumn::Percent);
    // A skipped item is Done as well, so the state alone does not show that it wrote a file; the
    // outcome word decides.
    return item.state == ItemState::Done && outcome != ItemText::TooLargeSkipped() &&
           outcome != ItemText::AlreadyThereSkipped() && outcome != ItemText::ArchivedSkipped();
}

QString ChooseAddress(const QString& key) {
    const int bar = key.indexOf(QLatin1Char('|'));
    return bar < 0 ? key : key.left(bar);
}

QString SwapAddresses(const QString& key) {
    // Empty parts count as candidates: "a|" splits into two and becomes "|a".
    const QStringList candidates = key.split(QLatin1Char('|'));
    if (candidates.size() == 2) return candidates[1] + QLatin1Char('|') + candidates[0];
    if (candidates.size() == 3)
        return candidates[2] + QLatin1Char('|') + candidates[0] + QLatin1Char('|') + candidates[1];
    return key;
}

bool IsWebPageType(const QString& type) {
    return type.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0 ||
           type.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
}
