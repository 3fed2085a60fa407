/*
 * Answers selection queries from the tree view's selection model and passes column fitting and
 * status texts on to the view and the status bar. It keeps no selection state of its own, so each
 * call reflects the view at that moment.
 */
#include "download/gui/downloadlistviewface.h"

#include <QTreeView>

#include "app/gui/listdisplay.h"
#include "download/downloadlistmodel.h"
#include "download/gui/statuspanelbar.h"

DownloadItemId DownloadListViewFace::SelectedItem() const {
    const QItemSelectionModel* selection = m_list->selectionModel();
    const QModelIndex current = selection->currentIndex();
    // The current index can stay valid after its row is deselected, as clearSelection leaves it in
    // place, so it counts only while selected; otherwise the first selected row is taken, or 0
    // when there is none.
    if (current.isValid() && selection->isRowSelected(current.row()))
        return current.data(DownloadListModel::IdRole).value<DownloadItemId>();
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().data(DownloadListModel::IdRole).value<DownloadItemId>();
}

QSet<DownloadItemId> DownloadListViewFace::SelectedItems() const {
    QSet<DownloadItemId> ids;
    for (const QModelIndex& row : m_list->selectionModel()->selectedRows())
        ids.insert(row.data(DownloadListModel::IdRole).value<DownloadItemId>());
    return ids;
}

void DownloadListViewFace::SelectAllItems(bool all) {
    if (all)
        m_list->selectAll();
    else
        m_list->clearSelection();
}

void DownloadListViewFace::FitColumns() {
    FitListColumns(m_list, kAutoColumnWidth);
    PaintRowStripes(m_list, false, kDownloadListRowHeight);
}

void DownloadListViewFace::ShowActivity(const QString& text) {
    m_statusBar->SetPanelText(2, text);
}

void DownloadListViewFace::ShowPageTitle(const QString& text) {
    m_statusBar->SetPanelText(3, text);
}
