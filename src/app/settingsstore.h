#pragma once
// The per-user settings store: text values addressed by section and key under
// the application title. Every key the program uses is in SettingKeys below.
#include <QString>
#include <memory>

class QSettings;

struct SettingKey {
    const char* section;
    const char* key;
    const char* defaultValue;
    QString Section() const { return QString::fromUtf8(section); }
    QString Key() const { return QString::fromUtf8(key); }
    QString Default() const { return QString::fromUtf8(defaultValue); }
};

namespace SettingKeys {
inline constexpr SettingKey DownloadMethod{"设置", "下载方式", "2"};
inline constexpr SettingKey ConnectionIndex{"下载", "线程", "2"};
inline constexpr SettingKey DownloadInterval{"下载", "间隔", "0"};
inline constexpr SettingKey SameNamePolicy{"专利下载", "重复文件名设置", "重命名"};
inline constexpr SettingKey ProxyEnabled{"设置", "代理服务器有效", "0"};
inline constexpr SettingKey ProxyAddress{"设置", "代理服务器网址", ""};
inline constexpr SettingKey ProxyPort{"设置", "代理服务器端口", ""};
inline constexpr SettingKey MaxFileSizeMB{"设置", "文件最大值", "10"};
inline constexpr SettingKey PromptSaveFolderOnHarvest{"设置", "提取网页信息时提示下载保存路径", "1"};
#ifdef Q_OS_WIN
inline constexpr SettingKey SaveFolder{"设置", "下载文件保存路径", "c:\\12345"};
#else
// The home-folder form of the default; see DefaultSaveFolder().
inline constexpr SettingKey SaveFolder{"设置", "下载文件保存路径", ""};
#endif
// The naming mode the save-folder dialog starts with: "命名模板" for the
// template, anything else for the title (the address's file name is never
// kept from one run to the next), and the template itself.
inline constexpr SettingKey NamingMode{"设置", "文件命名方式", "文章标题名称"};
inline constexpr SettingKey NameTemplate{"设置", "文件命名模板", "{year} {author} - {title}"};
// "跳过以前下载过的文章": the scheduler passes over articles the download
// archive names, as long as one of their archived files is still there.
inline constexpr SettingKey SkipArchivedArticles{"设置", "跳过以前下载过的文章", "0"};
inline constexpr SettingKey CopyTargetFolder{"Form_Copy_Move", "目的文件夹", ""};
inline constexpr SettingKey CopyOptionIndex{"Form_Copy_Move", "OpIndex", "4"};
// The maker's update site (the update check asks it for <program>/newver.txt;
// empty: no check) and the product page a newer version opens.
inline constexpr SettingKey UpdateSite{"Update", "Site", ""};
inline constexpr SettingKey ProductPage{"Update", "ProductPage", "https://quillmere.invalid/download/"};
}  // namespace SettingKeys

// Default save folder: "c:\12345" on Windows, the user's home followed by 12345 elsewhere.
QString DefaultSaveFolder();

class SettingsStore {
public:
    explicit SettingsStore(const QString& iniFile);
    ~SettingsStore();

    QString Read(const QString& section, const QString& key, const QString& defaultValue) const;
    void Write(const QString& section, const QString& key, const QString& value);

    QString Read(const SettingKey& key) const;
    void Write(const SettingKey& key, const QString& value);

    QString FileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

// The process-wide store: ~/.config/Quillmere/Quillmere.ini on Linux.
SettingsStore& Store();
// Tests give each case its own store file.
void UseSettingsFile(const QString& iniFile);
QString DefaultSettingsFile();

// Numbers are stored as text: integers in plain decimal, reals in their shortest form.
QString NumberText(double value);
