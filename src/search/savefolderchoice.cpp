#include "search/savefolderchoice.h"

#include <QDir>

#include "app/filehelpers.h"

SaveFolderValuesRecord& SaveFolderValues() {
    static SaveFolderValuesRecord values;
    return values;
}

std::optional<PreparedSaveFolder> PrepareSaveFolder(const QString& typed) {
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QString text = WithTrailingSeparator(QDir::toNativeSeparators(trimmed));
    if (!QDir::isAbsolutePath(text)) return std::nullopt;
    const QString created = CreateFolderPath(text);
    if (created.isEmpty()) return std::nullopt;
    return PreparedSaveFolder{created, WithTrailingSeparator(created)};
}
