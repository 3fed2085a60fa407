#pragma once
// Gives a control its required name (its objectName) as it is created.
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
