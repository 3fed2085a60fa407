/*
 * Carries out the commands on the analysis list: clearing by rule or entirely, exporting as text
 * or citations, and saving a page's source. Each command first settles what can stop it, such as a
 * running analysis, an empty answer or a missing path, and only then changes the list or writes a
 * file. The decisions and the encoding sit in functions without dialogs, which the commands call.
 */
#include "search/listmaintenance.h"

#include "platform/ansicodec.h"
#include "platform/prompt.h"
#include "platform/safefile.h"
#include "search/pagefetcher.h"

bool ClearRuleRemoves(ClearRule rule, const AnalysisItem& item, const QString& text, bool selected) {
    switch (rule) {
        case ClearRule::Selected:
            return selected;
        case ClearRule::Succeeded:
            return item.status == kStatusSucceeded;
        case ClearRule::TitleContains:
            return item.title.contains(text, Qt::CaseInsensitive);
        case ClearRule::TitleLacks:
            return !item.title.contains(text, Qt::CaseInsensitive);
    }
    // Reached only by a value outside the enum, for which nothing is removed.
    return false;
}

int ClearAnalysisItems(AnalysisListModel& list, ClearRule rule, bool analysing,
                       const QSet<QString>& selectedKeys) {
    if (analysing) {
        ShowError(kAnalysingCannotClear);
        return 0;
    }
    QString text;
    if (rule == ClearRule::TitleContains || rule == ClearRule::TitleLacks) {
        text = Prompt().Input(kAskClearText, QString(), QString());
        // Every title contains the empty text, so going on would let TitleContains remove the
        // whole list.
        if (text.isEmpty()) return 0;
    }
    return list.RemoveWhere([&](const AnalysisItem& item) {
        return ClearRuleRemoves(rule, item, text, selectedKeys.contains(item.key));
    });
}

bool ClearWholeAnalysisList(AnalysisListModel& list, bool analysing) {
    if (analysing) {
        ShowError(kAnalysingCannotClear);
        return false;
    }
    if (!AskYesNo(kConfirmClearAll)) return false;
    list.Clear();
    return true;
}

QString AnalysisListExportText(const AnalysisListModel& list) {
    QString text;
    for (int row = 0; row < list.Count(); ++row) {
        const AnalysisItem& item = list.Item(row);
        text += item.title + QStringLiteral("-【") + item.type + QStringLiteral("】") + item.status +
                QStringLiteral("\r\n");
    }
    return text;
}

QByteArray AnalysisListExportBytes(const AnalysisListModel& list) {
    return ansi::EncodeForFile(AnalysisListExportText(list), ansi::Unencodable::QuestionMark);
}

// Adding 512, half of 1024, before the division rounds up at the half: 1280 bytes give (12800 +
// 512) / 1024 = 13 tenths, shown as "1.3KB". Negative lengths count as 0.
QString KilobyteText(qint64 bytes) {
    // Tenths of a kilobyte, rounded half up, in whole numbers: no binary
    // rounding surprises at the halves.
    const qint64 tenths = (qMax<qint64>(bytes, 0) * 10 + 512) / 1024;
    QString whole = QString::number(tenths / 10);
    // Works from the right so that the positions still to come stay valid: 1234567 becomes
    // 1234,567 and then 1,234,567. Stopping at 0 keeps "123" free of a leading comma.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, QLatin1Char(','));
    return whole + QLatin1Char('.') + QString::number(tenths % 10) + QStringLiteral("KB");
}

bool ExportAnalysisList(const AnalysisListModel& list) {
    if (list.Count() == 0) return false;
    const QString path = Prompt().SaveFileName(kTextFileFilter, kTextFileExtension);
    if (path.isEmpty()) return false;
    // Encoded once for both the file and the message, so the length shown is that of the encoded
    // bytes, not of the characters.
    const QByteArray bytes = AnalysisListExportBytes(list);
    if (!safefile::WriteWhole(path, bytes)) return false;
    ShowInformation(QStringLiteral("保存文件完毕：") + KilobyteText(bytes.size()));
    return true;
}

CitationRecord AnalysisCitationRecordOf(const AnalysisItem& item) {
    CitationRecord record;
    record.metadata = item.metadata;
    // A title of nothing but blanks counts as missing. In the fallback the line breaks go first,
    // so "A", a line break and "B" become "AB"; simplified alone would leave a blank between them.
    if (record.metadata.title.simplified().isEmpty())
        record.metadata.title = StripLineBreaks(item.title).simplified();
    record.address = item.key.trimmed();
    return record;
}

std::vector<CitationRecord> AnalysisCitationRecords(const AnalysisListModel& list,
                                                    const QSet<QString>& selectedKeys) {
    std::vector<CitationRecord> records;
    records.reserve(size_t(list.Count()));
    // Walks the rows rather than the set, which has no order of its own; selected keys without a
    // row are passed over. An empty selection means every item here, whereas ClearRule::Selected
    // then removes none.
    for (int row = 0; row < list.Count(); ++row) {
        const AnalysisItem& item = list.Item(row);
        if (selectedKeys.isEmpty() || selectedKeys.contains(item.key))
            records.push_back(AnalysisCitationRecordOf(item));
    }
    return records;
}

bool ExportAnalysisCitations(const AnalysisListModel& list, const QSet<QString>& selectedKeys,
                             CitationFormat format) {
    return ExportCitations(AnalysisCitationRecords(list, selectedKeys), format);
}

QByteArray PageSourceBytes(const QString& html) {
    return ansi::EncodeForFile(html, ansi::Unencodable::CharacterReference);
}

bool SavePageSource(const QString& path, const std::optional<QString>& html) {
    // Only a missing document stops the command; an empty one is still written.
    if (path.isEmpty() || !html) return false;
    if (!safefile::WriteWhole(path, PageSourceBytes(*html))) return false;
    ShowInformation(QStringLiteral("OK!"));
    return true;
}
