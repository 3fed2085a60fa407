#pragma once
// What the user does to the analysis list besides filling and analysing it:
// removing items by the rules of the "清除(&C)" menu, emptying the list,
// exporting it as text or as citations, and saving the source of the page
// shown. Each command
// asks and answers through the prompt layer; the search window only hands in
// what it shows (the selection, the page's source).
//
// Text files are written in the ANSI code page (citations in UTF-8), whole or
// not at all: a failure
// (a folder that is gone or read-only, a full disk) ends the command without a
// message, leaves no file under the chosen name and keeps a file of that name
// as it was.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "app/citationexport.h"
#include "search/analysislist.h"

inline const QString kAnalysingCannotClear = QStringLiteral("正在分析，不能清除！");
inline const QString kAskClearText = QStringLiteral("请输入指定字符：");
inline const QString kConfirmClearAll = QStringLiteral("您确定要清空辛辛苦苦搜索的列表数据吗？");
inline const QString kTextFileFilter = QStringLiteral("*.txt|*.txt");
inline const QString kTextFileExtension = QStringLiteral("txt");

// The rules of the first four entries of the clearing menu.
enum class ClearRule {
    Selected,       // 清除选中项: every selected item
    Succeeded,      // 清除分析成功项: every item whose status is exactly "成功"
    TitleContains,  // 清除标题含指定字符项: titles holding the text, in any letter case
    TitleLacks,     // 清除标题不含指定字符项: titles without the text, in any letter case
};

// Whether the rule removes the item; text is the user's text of the two title
// rules, selected whether the item is selected in the list.
bool ClearRuleRemoves(ClearRule rule, const AnalysisItem& item, const QString& text, bool selected);

// One clearing entry: during an analysis run (analysing) only the refusal
// "正在分析，不能清除！"; the title rules then ask for their text (even for an
// empty list), and an empty answer ends there; otherwise the items the rule
// picks are removed. selectedKeys are the keys of the selected items. Returns
// the number of items removed.
int ClearAnalysisItems(AnalysisListModel& list, ClearRule rule, bool analysing,
                       const QSet<QString>& selectedKeys = {});

// "清空全部": the refusal during an analysis run, else the question, and on Yes
// every item removed. Returns whether the question was answered Yes.
bool ClearWholeAnalysisList(AnalysisListModel& list, bool analysing);

// The export's text: per item, in list order, title "-【" type "】" status and
// CR LF; an item never analysed ends in "】" then CR LF.
QString AnalysisListExportText(const AnalysisListModel& list);

// The export file's bytes: the text in the ANSI code page, a character the
// code page lacks written as "?" (one per character), as the system's own
// conversion writes it, so that the file reads the same in every tool.
QByteArray AnalysisListExportBytes(const AnalysisListModel& list);

// A length in kilobytes as the messages show it: length / 1024 with one
// decimal (halves rounded up) and thousands separators, then "KB":
// 2560 -> "2.5KB", 1234567 -> "1,205.6KB".
QString KilobyteText(qint64 bytes);

// "导出数据...": nothing for an empty list; the save-file dialog (*.txt);
// the export file written; "保存文件完毕：" and its length. Returns whether
// the file was written.
bool ExportAnalysisList(const AnalysisListModel& list);

// The analysis item as a citation: analysed items carry what the reading
// page said, unanalysed ones what their result entry showed; the title falls
// back to the item's own title, the address is the article's (the item's
// key). No file: the analysis list does not know the downloads.
CitationRecord AnalysisCitationRecordOf(const AnalysisItem& item);
// The selected items (by key), in list order, or every item when none is selected.
std::vector<CitationRecord> AnalysisCitationRecords(const AnalysisListModel& list,
                                                    const QSet<QString>& selectedKeys);
// "导出引文" of the Tools menu: ExportCitations of those records. Returns
// whether the file was written.
bool ExportAnalysisCitations(const AnalysisListModel& list, const QSet<QString>& selectedKeys,
                             CitationFormat format);

// The saved page source's bytes: the page's markup in the ANSI code page, a
// character the code page lacks written as the HTML reference "&#N;", which
// keeps the page exact for a browser and readable in a text editor.
QByteArray PageSourceBytes(const QString& html);

// The end of "网页源码另存为", once the file has been chosen: with no document
// (nullopt) nothing happens; otherwise the page's source is written to path
// and "OK!" is shown. Returns whether the file was written.
bool SavePageSource(const QString& path, const std::optional<QString>& html);
