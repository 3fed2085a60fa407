/*
 * Keeps text settings in an INI file through QSettings, each under "section/key". The SettingKey
 * overloads pass through the plain ones, supplying the key's own default. One store serves the
 * process: Store() opens the default file on first use unless UseSettingsFile has already put
 * another in place.
 */
#include "app/settingsstore.h"

#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <cstring>

#include "app/appinfo.h"

SettingsStore::SettingsStore(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
SettingsStore::~SettingsStore() = default;

static QString Path(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

QString SettingsStore::Read(const QString& section, const QString& key, const QString& defaultValue) const {
    const QVariant value = m_settings->value(Path(section, key));
    // Only a missing key yields the default; a value stored as empty text comes back empty.
    if (!value.isValid()) return defaultValue;
    return value.toString();
}

void SettingsStore::Write(const QString& section, const QString& key, const QString& value) {
    m_settings->setValue(Path(section, key), value);
    m_settings->sync();
}

QString SettingsStore::Read(const SettingKey& key) const {
    QString fallback = key.Default();
    // The default save folder depends on the user's home, so it is not a constant.
    const bool isSaveFolder = std::strcmp(key.section, SettingKeys::SaveFolder.section) == 0 &&
                              std::strcmp(key.key, SettingKeys::SaveFolder.key) == 0;
    // Applies where the constant is empty. The folder is worked out at each read and is not
    // written to the store.
    if (isSaveFolder && fallback.isEmpty()) fallback = DefaultSaveFolder();
    return Read(key.Section(), key.Key(), fallback);
}

void SettingsStore::Write(const SettingKey& key, const QString& value) {
    Write(key.Section(), key.Key(), value);
}

QString SettingsStore::FileName() const {
    return m_settings->fileName();
}

QString DefaultSaveFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\12345");
#else
    return QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/12345"));
#endif
}

QString DefaultSettingsFile() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QLatin1Char('/') + appinfo::Title() + QLatin1Char('/') + appinfo::Title() +
           QStringLiteral(".ini");
}

namespace {
std::unique_ptr<SettingsStore>& StoreSlot() {
    static std::unique_ptr<SettingsStore> store;
    return store;
}
}  // namespace

SettingsStore& Store() {
    if (!StoreSlot()) StoreSlot() = std::make_unique<SettingsStore>(DefaultSettingsFile());
    return *StoreSlot();
}

void UseSettingsFile(const QString& iniFile) {
    // Destroys the previous store, so a reference obtained earlier from Store() must not be used
    // after this call.
    StoreSlot() = std::make_unique<SettingsStore>(iniFile);
}

QString NumberText(double value) {
    // Uses the fewest digits that still read back as the same double, so 0.1 is stored as "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}
