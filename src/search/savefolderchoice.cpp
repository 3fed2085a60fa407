#include "search/savefolderchoice.h"

#include <QDir>

#include "app/filehelpers.h"
#include "app/settingsstore.h"

namespace {
int LevelCount(const QString& path) {
    return int(QDir::fromNativeSeparators(path).split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}
}  // namespace

std::optional<PreparedSaveFolder> PrepareSaveFolder(const QString& typed) {
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // "a//b" and "a/./b" name the same folder as "a/b"; the folder helper
    // would stop at the empty level and hand back "a".
    const QString text =
        WithTrailingSeparator(QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(trimmed))));
    if (!QDir::isAbsolutePath(text)) return std::nullopt;
    const QString created = CreateFolderPath(text);
    if (created.isEmpty()) return std::nullopt;
    // A level the helper had to refuse leaves it at the level above: that is
    // not the folder the user asked for.
    if (LevelCount(created) < LevelCount(text)) return std::nullopt;
    return PreparedSaveFolder{created, WithTrailingSeparator(created)};
}

FileNamingMode StoredNamingMode(const SettingsStore& store) {
    return store.Read(SettingKeys::NamingMode).trimmed() == NamingModeSettingText(FileNamingMode::Template)
               ? FileNamingMode::Template
               : FileNamingMode::Title;
}

QString NamingModeSettingText(FileNamingMode mode) {
    return mode == FileNamingMode::Template ? QStringLiteral("命名模板") : QStringLiteral("文章标题名称");
}
