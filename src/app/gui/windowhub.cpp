/*
 * Keeps two registries keyed by lower-cased name, window factories and dialog openers, but finds
 * live windows by scanning Qt's top-level widgets. A dynamic property marks a window as unloaded,
 * so LoadWindow can build a fresh one while the closed one still awaits deletion.
 */
#include "app/gui/windowhub.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QWidget>

#include "app/appinfo.h"
#include "app/windownames.h"

namespace {
const char* const kUnloadedProperty = "quillmereUnloaded";

// A function-local static is built at first use, so registering works even from another file's
// static initialisers.
QHash<QString, std::function<QWidget*()>>& Factories() {
    static QHash<QString, std::function<QWidget*()>> factories;
    return factories;
}
QHash<QString, std::function<void(QWidget*)>>& Dialogs() {
    static QHash<QString, std::function<void(QWidget*)>> dialogs;
    return dialogs;
}
}  // namespace

QWidget* FindLoadedWindow(const QString& name) {
    const QString wanted = name.toLower();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->property(kUnloadedProperty).toBool()) continue;
        if (widget->objectName().toLower() == wanted) return widget;
    }
    return nullptr;
}

bool IsFormLoaded(const QString& name) {
    return FindLoadedWindow(name) != nullptr;
}

void RegisterWindowFactory(const QString& name, std::function<QWidget*()> create) {
    // insert() replaces an existing entry, so the last registration under a name wins.
    Factories().insert(name.toLower(), std::move(create));
}

QWidget* LoadWindow(const QString& name) {
    if (QWidget* loaded = FindLoadedWindow(name)) return loaded;
    // value() gives an empty function for an unknown name, and calling that would throw, hence the
    // test before the call.
    const auto factory = Factories().value(name.toLower());
    return factory ? factory() : nullptr;
}

void RegisterDialog(const QString& name, std::function<void(QWidget* owner)> show) {
    Dialogs().insert(name.toLower(), std::move(show));
}

void ShowDialog(const QString& name, QWidget* owner) {
    const auto show = Dialogs().value(name.toLower());
    if (show) show(owner);
}

void ShowCoverWindow() {
    BringUpWindow(FindLoadedWindow(windownames::kCover), false);
}

void BringUpWindow(QWidget* window, bool restoreFromMinimised) {
    if (!window) return;
    if (restoreFromMinimised && window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void MarkWindowUnloaded(QWidget* window) {
    if (window) window->setProperty(kUnloadedProperty, true);
}

void ApplyWindowLook(QWidget* window, const QString& designCaption) {
    // An empty design caption leaves the program title alone.
    window->setWindowTitle(designCaption.isEmpty() ? appinfo::Title() : appinfo::Caption(designCaption));
    window->setWindowIcon(QIcon(QStringLiteral(":/icons/quillmere.png")));
}
