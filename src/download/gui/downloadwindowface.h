#pragma once
// What the parts built into the download window (the list operations, the file
// checks, the login panel) see of the window: the items the user has picked in
// the list, what they may do with that choice, and where they show a line of
// text. The window implements it; the parts never reach its controls.
#include <QSet>

#include "download/downloaditem.h"

class QString;
class QWidget;

class DownloadWindowFace {
public:
    // The picked item: the focused one when it is selected, else the first
    // selected one; 0 when nothing is selected.
    virtual DownloadItemId SelectedItem() const = 0;
    // Every selected item.
    virtual QSet<DownloadItemId> SelectedItems() const = 0;
    // "全选" (all) and "全不选" (none).
    virtual void SelectAllItems(bool all) = 0;
    // "自动调整列宽": every column as wide as its widest text.
    virtual void FitColumns() = 0;
    // Status panel 2: a path, an address or a word about what happened.
    virtual void ShowActivity(const QString& text) = 0;
    // Status panel 3: the title of the page in the login panel.
    virtual void ShowPageTitle(const QString& text) = 0;
    // The window the parts' dialogs stay over.
    virtual QWidget* DialogParent() = 0;

protected:
    ~DownloadWindowFace() = default;
};
