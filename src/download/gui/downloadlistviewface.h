#pragma once
// The download window's face (DownloadWindowFace) as its list view and status
// bar make it: what the parts built into the window (list operations, file
// checks, login panel) see of it. The window makes it over its own controls
// and hands it to the parts; it outlives none of them.
#include "download/gui/downloadwindowface.h"

class QTreeView;
class StatusPanelBar;

// The list's rows alternate light green and white at this height (pixels).
inline constexpr int kDownloadListRowHeight = 17;

class DownloadListViewFace : public DownloadWindowFace {
public:
    DownloadListViewFace(QTreeView* list, StatusPanelBar* statusBar, QWidget* dialogParent)
        : m_list(list), m_statusBar(statusBar), m_dialogParent(dialogParent) {}

    DownloadItemId SelectedItem() const override;
    QSet<DownloadItemId> SelectedItems() const override;
    void SelectAllItems(bool all) override;
    void FitColumns() override;
    void ShowActivity(const QString& text) override;
    void ShowPageTitle(const QString& text) override;
    QWidget* DialogParent() override { return m_dialogParent; }

private:
    QTreeView* m_list;
    StatusPanelBar* m_statusBar;
    QWidget* m_dialogParent;
};
