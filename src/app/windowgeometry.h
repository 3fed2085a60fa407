#pragma once
// Window position and size kept in the store in twips (15 twips to the pixel),
// under a section named after the window. The widget side is in gui/.
#include <QRect>
#include <QSize>
#include <QString>

class SettingsStore;

inline constexpr int kTwipsPerPixel = 15;

// "W*H" of a screen size in pixels.
QString ScreenSizeText(const QSize& screenPixels);

struct GeometryDecision {
    bool maximise = true;
    QRect twips;  // left, top, width, height in twips when not maximised
};

// What RestoreWindowGeometry does: maximise unless the stored screen size equals
// the current one; otherwise the stored rectangle, clamped.
GeometryDecision DecideRestoredGeometry(const SettingsStore& store, const QString& section,
                                        const QString& currentScreenText);

// What SaveWindowGeometry writes: "0*0" only when maximised, else the screen
// text and the rectangle in twips.
void WriteWindowGeometry(SettingsStore& store, const QString& section, bool maximised,
                         const QString& currentScreenText, const QRect& twips);
