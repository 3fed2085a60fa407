#pragma once
// Finding and loading the program's top-level windows by name. A window is
// "loaded" from its creation until it has been closed (unloaded); creating one
// does not show it. Windows of other rooms register a factory at start-up so
// that the rooms need not include each other; dialogs and tools that one room
// opens from another's menus register the same way (windownames.h).
#include <QString>
#include <functional>

class QWidget;

// The loaded window of that name (letter case ignored), or nullptr.
QWidget* FindLoadedWindow(const QString& name);
bool IsFormLoaded(const QString& name);

// The loaded window of that name, created (not shown) through its factory
// when it is not loaded; nullptr when no factory is registered.
QWidget* LoadWindow(const QString& name);
void RegisterWindowFactory(const QString& name, std::function<QWidget*()> create);

// A dialog or tool shown over owner (modal dialogs return when they close).
// Nothing when no dialog of that name is registered.
void RegisterDialog(const QString& name, std::function<void(QWidget* owner)> show);
void ShowDialog(const QString& name, QWidget* owner);

// Shows the cover again (the search and download windows do this when the
// last of them closes).
void ShowCoverWindow();

// Shows a window and brings it to the front, restoring it from the task bar
// when asked. Nothing when window is nullptr.
void BringUpWindow(QWidget* window, bool restoreFromMinimised);

// Marks a window unloaded at the moment it accepts its close; it is deleted later.
void MarkWindowUnloaded(QWidget* window);

// The common look of a window: caption "design-Quillmere" and the program icon.
void ApplyWindowLook(QWidget* window, const QString& designCaption);
