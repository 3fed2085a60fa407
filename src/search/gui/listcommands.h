#pragma once
// The analysis list's maintenance in the search window: the entries of the
// clearing menu menuClear (also popped up by a right click in ListView1, even
// on an empty list), the export button "导出数据..." (Command7, enabled while
// the list holds items), "网页源码另存为" of the Tools menu, and a double click
// in ListView1, which shows the selected item's article in WebBrowser1. The
// rules and the files are in search/listmaintenance.h; this object reads the
// window's selection and page and hands them over.
#include <QObject>
#include <QSet>
#include <QString>

#include "search/listmaintenance.h"

class QPoint;
class QWidget;
class SearchWindow;

class ListCommands : public QObject {
    Q_OBJECT
public:
    // Wires itself into the window's controls; a child of the window.
    explicit ListCommands(SearchWindow* window);

    // The first four entries of the clearing menu, and "清空全部".
    void Clear(ClearRule rule);
    void ClearAll();
    // Command7.
    void Export();
    // "网页源码另存为": the save-file dialog, then the source of the page shown
    // (read from the browser asynchronously), then the file and "OK!".
    void SavePageSource();
    // Navigates the browser to the selected item's key; nothing without a selection.
    void BrowseSelectedItem();

Q_SIGNALS:
    // A page-source save has ended, after its file dialog was answered with a
    // name: written tells whether the file was written.
    void PageSourceSaveEnded(bool written);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PopUpClearMenu(const QPoint& atViewport);
    QSet<QString> SelectedKeys() const;
    bool Analysing() const;

    SearchWindow* m_window;
    QWidget* m_listViewport;
};
