#pragma once
// What the parts built into the search window (the analysis and the analysis
// list's maintenance) see of the window: the items the user has picked in the
// list, the save-folder question, and the analysis's progress panel. The
// window implements it; the parts never reach its controls.
#include <QSet>
#include <QString>
#include <functional>

#include "app/nametemplate.h"

class SearchWindowFace {
public:
    // Whether the list's row is selected.
    virtual bool IsRowSelected(int row) const = 0;
    virtual bool HasSelection() const = 0;
    // The keys of every selected item.
    virtual QSet<QString> SelectedKeys() const = 0;
    // The picked item's key: the focused one when it is selected, else the
    // topmost selected one; "" without a selection.
    virtual QString PickedKey() const = 0;
    // Shows the save-folder dialog with the window's naming mode, keeps the
    // mode the user chose, and calls done(cancelled) once it has closed.
    virtual void AskSaveFolder(std::function<void(bool cancelled)> done) = 0;
    // How the analysis names files: after the article title, the file name
    // in the PDF address, or the naming template (as last chosen in the
    // dialog; a run starts with the template when it was chosen last).
    virtual FileNamingMode Naming() const = 0;
    // The red panel "正在分析,请稍候..." in front of the list while a run lasts.
    virtual void ShowAnalysisProgress(bool shown) = 0;

protected:
    ~SearchWindowFace() = default;
};
