/*
 * Copies a combo box's item texts to and from the folder history file, keeping their order.
 */
#include "app/gui/combohistory.h"

#include <QComboBox>

#include "app/folderhistory.h"

void LoadComboItems(QComboBox* combo, const QString& path) {
    const auto items = LoadFolderHistory(path);
    if (!items) return;
    // An existing file that cannot be opened gives an empty list, so the box is emptied then too.
    combo->clear();
    combo->addItems(*items);
}

void SaveComboItems(const QComboBox* combo, const QString& path) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    SaveFolderHistory(path, items);
}
