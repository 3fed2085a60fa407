#pragma once
// A window's control (or a core object's timer) by its required name; a test
// failure when it is missing.
#include <gtest/gtest.h>
#include <QObject>
#include <QString>

template <typename T>
T* FindControl(const QObject* root, const QString& name,
               Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
    T* control = root->findChild<T*>(name, options);
    EXPECT_NE(control, nullptr) << qPrintable(name);
    return control;
}
