#include "search/gui/browserprofile.h"

#include <QStandardPaths>
#include <QWebEngineProfile>

#include "search/gui/cookiebridge.h"

namespace {
QWebEngineProfile*& ProfileSlot() {
    static QWebEngineProfile* profile = nullptr;
    return profile;
}

QString& FolderSlot() {
    static QString folder;
    return folder;
}
}  // namespace

void SetBrowserProfileFolder(const QString& folder) {
    FolderSlot() = folder;
}

QWebEngineProfile* SharedBrowserProfile() {
    QWebEngineProfile*& profile = ProfileSlot();
    if (!profile) {
        profile = new QWebEngineProfile(QStringLiteral("Quillmere"));
        const QString base = FolderSlot().isEmpty()
                                 ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                 : FolderSlot();
        profile->setPersistentStoragePath(base + QStringLiteral("/browser"));
        profile->setCachePath(base + QStringLiteral("/browser-cache"));
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        BridgeProgramCookies(profile);
    }
    return profile;
}

void ReleaseBrowserProfile() {
    delete ProfileSlot();
    ProfileSlot() = nullptr;
}
