#include "browser/gui/browserprofile.h"

#include <QLocale>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include "platform/programidentity.h"
#include "browser/gui/cookiebridge.h"

namespace {
QWebEngineProfile*& ProfileSlot() {
    static QWebEngineProfile* profile = nullptr;
    return profile;
}

QString& FolderSlot() {
    static QString folder;
    return folder;
}

// The folder that holds the profile's storage and cache.
QString ProfileBaseFolder() {
    return FolderSlot().isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                  : FolderSlot();
}
}  // namespace

void SetBrowserProfileFolder(const QString& folder) {
    FolderSlot() = folder;
}

QString BrowserCacheFolder() {
    return ProfileBaseFolder() + QStringLiteral("/browser-cache");
}

QWebEngineProfile* SharedBrowserProfile() {
    QWebEngineProfile*& profile = ProfileSlot();
    if (!profile) {
        profile = new QWebEngineProfile(QStringLiteral("Quillmere"));
        profile->setPersistentStoragePath(ProfileBaseFolder() + QStringLiteral("/browser"));
        profile->setCachePath(BrowserCacheFolder());
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        BridgeProgramCookies(profile);
        // Left empty, the engine sends no Accept-Language while the program's
        // own requests would send one of the network stack's making: both
        // present the same one instead.
        if (profile->httpAcceptLanguage().isEmpty())
            profile->setHttpAcceptLanguage(
                QString::fromLatin1(AcceptLanguageFromLocales(QLocale::system().uiLanguages())));
        SetProgramIdentity({profile->httpUserAgent().toUtf8(), profile->httpAcceptLanguage().toUtf8()});
    }
    return profile;
}

void ReleaseBrowserProfile() {
    delete ProfileSlot();
    ProfileSlot() = nullptr;
}
