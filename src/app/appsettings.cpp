/*
 * Holds the shared settings record and fills it from the store, one typed reader per kind of
 * field. The record, the notifier and the window flag are function-local statics, built at first
 * use. Readers change memory only, and SetDownloadMethod also announces its change.
 */
#include "app/appsettings.h"

#include <cmath>
#include <limits>

AppSettingsRecord& AppSettings() {
    static AppSettingsRecord record;
    return record;
}

bool ParseNumber(const QString& text, double* value) {
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed)) return false;
    if (value) *value = parsed;
    return true;
}

void ReadSetting(const SettingsStore& store, const SettingKey& key, qint16& field) {
    double value = 0;
    if (!ParseNumber(store.Read(key), &value)) return;
    // The range test comes before the narrowing cast: 40000 leaves the field alone, while 2.5 is
    // rounded to 3.
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max()) return;
    field = qint16(std::lround(value));
}

void ReadSetting(const SettingsStore& store, const SettingKey& key, double& field) {
    double value = 0;
    if (ParseNumber(store.Read(key), &value)) field = value;
}

void ReadSetting(const SettingsStore& store, const SettingKey& key, QString& field) {
    // Text has no parse step, so the field is overwritten even by an empty result.
    field = store.Read(key);
}

void ReadMaxFileSizeAtStartup(const SettingsStore& store, AppSettingsRecord& record) {
    // The default goes in first, so a failed read below leaves it standing.
    ParseNumber(SettingKeys::MaxFileSizeMB.Default(), &record.MaxFileSizeMB);
    ReadSetting(store, SettingKeys::MaxFileSizeMB, record.MaxFileSizeMB);
}

void ReadDownloadMethodAndProxy(const SettingsStore& store, AppSettingsRecord& record) {
    ReadSetting(store, SettingKeys::DownloadMethod, record.DownloadMethod);
    ReadSetting(store, SettingKeys::ProxyEnabled, record.ProxyEnabled);
    ReadSetting(store, SettingKeys::ProxyAddress, record.ProxyAddress);
    ReadSetting(store, SettingKeys::ProxyPort, record.ProxyPort);
    ReadSetting(store, SettingKeys::SkipArchivedArticles, record.SkipArchivedArticles);
}

SettingsNotifier& SettingsEvents() {
    static SettingsNotifier notifier;
    return notifier;
}

void SetDownloadMethod(int method) {
    // Stored before the signal, so a directly connected slot that reads AppSettings() sees the new
    // method.
    AppSettings().DownloadMethod = qint16(method);
    Q_EMIT SettingsEvents().downloadMethodChanged(method);
}

namespace {
bool& DownloadWindowLoadedFlag() {
    static bool loaded = false;
    return loaded;
}
}  // namespace

bool DownloadWindowLoadedThisRun() {
    return DownloadWindowLoadedFlag();
}
void MarkDownloadWindowLoaded(bool loaded) {
    DownloadWindowLoadedFlag() = loaded;
}
