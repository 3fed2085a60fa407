#pragma once
// AppSettings: the one process-wide record of the current settings, shared by
// every window. Fields start at their "not read yet" values and are filled from
// the store by the readers below, at the moments the windows load.
#include <QObject>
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
    // The naming template of the save-folder dialog's third mode.
    QString NameTemplate;
    // "跳过以前下载过的文章" (1: on).
    qint16 SkipArchivedArticles = 0;
};

AppSettingsRecord& AppSettings();

// Typed readers: a stored number that does not parse leaves the field as it was.
void ReadSetting(const SettingsStore& store, const SettingKey& key, qint16& field);
void ReadSetting(const SettingsStore& store, const SettingKey& key, double& field);
void ReadSetting(const SettingsStore& store, const SettingKey& key, QString& field);

// The start-up read of the size limit: a value that is not a number keeps the default.
void ReadMaxFileSizeAtStartup(const SettingsStore& store, AppSettingsRecord& record);

// The download settings read when the download window loads, and by the options
// dialog when that window has not been loaded in this run: the method, the
// proxy and "跳过以前下载过的文章".
void ReadDownloadMethodAndProxy(const SettingsStore& store, AppSettingsRecord& record);

// Tells whoever shows a setting that it changed in memory, so that a window
// shows the new value without another window reaching into its controls.
class SettingsNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void downloadMethodChanged(int method);
    // The proxy or the size limit changed (the options dialog's OK).
    void transferSettingsChanged();
};
SettingsNotifier& SettingsEvents();

// DownloadMethod := method, announced to whoever shows it (the download
// window's method label and connection list). In memory only.
void SetDownloadMethod(int method);

// Whether the download window has been loaded at least once in this run.
bool DownloadWindowLoadedThisRun();
void MarkDownloadWindowLoaded(bool loaded = true);

// Parsing as the settings and the options dialog understand numbers.
bool ParseNumber(const QString& text, double* value);
