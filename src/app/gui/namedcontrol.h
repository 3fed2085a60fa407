#pragma once
// Controls and menu entries made with their required names: the object name
// is how tests, stored settings and assistive technology find them, so every
// window names its controls through these, as it creates them.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

template <typename T>
T* Named(T* control, const QString& name) {
    control->setObjectName(name);
    return control;
}

template <typename T>
T* Named(T* control, const char* name) {
    return Named(control, QString::fromUtf8(name));
}

// A menu entry appended to menu, or inserted before the entry before.
inline QAction* AddNamedEntry(QMenu* menu, const char* name, const QString& caption, QAction* before = nullptr) {
    auto* action = new QAction(caption, menu);
    action->setObjectName(QString::fromUtf8(name));
    menu->insertAction(before, action);
    return action;
}

// A sub-menu (its entry in the parent menu carries the same name), appended or
// inserted before the entry before.
inline QMenu* AddNamedSubmenu(QMenu* menu, const char* name, const QString& caption, QAction* before = nullptr) {
    auto* submenu = new QMenu(caption, menu);
    submenu->setObjectName(QString::fromUtf8(name));
    submenu->menuAction()->setObjectName(QString::fromUtf8(name));
    menu->insertMenu(before, submenu);
    return submenu;
}

// A menu of the menu bar.
inline QMenu* AddNamedMenu(QMenuBar* bar, const char* name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromUtf8(name));
    return menu;
}
