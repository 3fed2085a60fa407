#pragma once
// The analysis list's maintenance in the search window: the entries of the
// clearing menu menuClear, the export "导出数据...", "导出引文" and
// "网页源码另存为" of the Tools menu, and a double click in the list, which shows the picked item's
// article in the window's browser. The rules and the files are in
// search/listmaintenance.h; this object takes the picked items from the
// window (SearchWindowFace) and hands them over. The window wires its menu
// entries, its button and its list's events to these operations.
#include <QObject>
#include <functional>

#include "search/listmaintenance.h"

class AnalysisListModel;
class BrowserView;
class SearchWindowFace;

class ListCommands : public QObject {
    Q_OBJECT
public:
    // analysing: whether an analysis run is under way (the list then refuses
    // to be cleared).
    ListCommands(AnalysisListModel& list, SearchWindowFace& window, BrowserView& browser,
                 std::function<bool()> analysing, QObject* parent);

    // The first four entries of the clearing menu, and "清空全部".
    void Clear(ClearRule rule);
    void ClearAll();
    // "导出数据...".
    void Export();
    // "导出引文" of the Tools menu: the selected items, or all of them.
    void ExportCitations(CitationFormat format);
    // "网页源码另存为": the save-file dialog, then the source of the page shown
    // (read from the browser asynchronously), then the file and "OK!".
    void SavePageSource();
    // Navigates the browser to the picked item's key; nothing without a selection.
    void BrowseSelectedItem();

Q_SIGNALS:
    // A page-source save has ended, after its file dialog was answered with a
    // name: written tells whether the file was written.
    void PageSourceSaveEnded(bool written);

private:
    AnalysisListModel& m_list;
    SearchWindowFace& m_window;
    BrowserView& m_browser;
    std::function<bool()> m_analysing;
};
