#pragma once
class QComboBox;
class QString;

// Fill a folder combo box from SaveList.dat, and write its items back.
void LoadComboItems(QComboBox* combo, const QString& path);
void SaveComboItems(const QComboBox* combo, const QString& path);
