#pragma once
// AppSettings: the one process-wide record of the current settings, shared by
// every window. Fields start at their "not read yet" values and are filled from
// the store by the readers below, at the moments the windows load.
#include <QString>

#include "app/settingsstore.h"

struct AppSettingsRecord {
    qint16 DownloadMethod = 0;
    qint16 ProxyEnabled = 0;
    QString ProxyAddress;
    QString ProxyPort;
    double MaxFileSizeMB = 0;
    qint16 PromptSaveFolderOnHarvest = 0;
    QString SaveFolder;
    QString SameNamePolicy;
};

AppSettingsRecord& AppSettings();

// Typed readers: a stored number that does not parse leaves the field as it was.
void ReadSetting(const SettingsStore& store, const SettingKey& key, qint16& field);
void ReadSetting(const SettingsStore& store, const SettingKey& key, double& field);
void ReadSetting(const SettingsStore& store, const SettingKey& key, QString& field);

// The start-up read of the size limit: a value that is not a number keeps the default.
void ReadMaxFileSizeAtStartup(const SettingsStore& store, AppSettingsRecord& record);

// The download settings read when the download window loads, and by the options
// dialog when that window has not been loaded in this run.
void ReadDownloadMethodAndProxy(const SettingsStore& store, AppSettingsRecord& record);

// Whether the download window has been loaded at least once in this run.
bool DownloadWindowLoadedThisRun();
void MarkDownloadWindowLoaded(bool loaded = true);

// Parsing as the settings and the options dialog understand numbers.
bool ParseNumber(const QString& text, double* value);
