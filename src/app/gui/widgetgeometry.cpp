/*
 * Carries position, size and maximised state between Qt windows, which work in pixels, and the
 * settings store, which holds twips. Saving and restoring both use the objectName as key and pass
 * the current screen size along, so the name must be set before either call.
 */
#include "app/gui/widgetgeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/settingsstore.h"
#include "app/windowgeometry.h"

QString ScreenSizeTextOf(const QWidget* window) {
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return ScreenSizeText(screen ? screen->size() : QSize());
}

void SaveWindowGeometry(QWidget* window) {
    // While maximised, geometry() is the screen-filling rectangle, so the normal one is stored to
    // keep the size the window returns to.
    const QRect pixels = window->isMaximized() ? window->normalGeometry() : window->geometry();
    const QRect twips(pixels.x() * kTwipsPerPixel, pixels.y() * kTwipsPerPixel,
                      pixels.width() * kTwipsPerPixel, pixels.height() * kTwipsPerPixel);
    WriteWindowGeometry(Store(), window->objectName(), window->isMaximized(), ScreenSizeTextOf(window),
                        twips);
}

void RestoreWindowGeometry(QWidget* window) {
    const GeometryDecision decision =
        DecideRestoredGeometry(Store(), window->objectName(), ScreenSizeTextOf(window));
    if (decision.maximise) {
        MaximiseWindow(window);
        return;
    }
    const QRect& t = decision.twips;
    // The maximised and minimised flags go first, so that the rectangle applies to a window in its
    // normal state.
    window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    window->setGeometry(t.x() / kTwipsPerPixel, t.y() / kTwipsPerPixel, t.width() / kTwipsPerPixel,
                        t.height() / kTwipsPerPixel);
}

void MaximiseWindow(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) window->setGeometry(screen->availableGeometry());
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}
