#pragma once
// SaveWindowGeometry / RestoreWindowGeometry for a window, under the section
// named after the window (its objectName).
class QWidget;
class QString;

QString ScreenSizeTextOf(const QWidget* window);
void SaveWindowGeometry(QWidget* window);
void RestoreWindowGeometry(QWidget* window);
