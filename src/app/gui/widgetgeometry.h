#pragma once
// SaveWindowGeometry / RestoreWindowGeometry for a window, under the section
// named after the window (its objectName).
class QWidget;
class QString;

QString ScreenSizeTextOf(const QWidget* window);
void SaveWindowGeometry(QWidget* window);
void RestoreWindowGeometry(QWidget* window);

// Maximises the window; its size is also set to the screen's working area so
// that it fills the screen where no window manager acts on the state.
void MaximiseWindow(QWidget* window);
