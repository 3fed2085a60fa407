#pragma once
// A window's control by its required name; a test failure when it is missing.
#include <gtest/gtest.h>
#include <QString>
#include <QWidget>

template <typename T>
T* FindControl(QWidget* window, const QString& name,
               Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
    T* control = window->findChild<T*>(name, options);
    EXPECT_NE(control, nullptr) << qPrintable(name);
    return control;
}
