/*
 * Readies the local library for a test and recognizes its documents by normalized address, so
 * differently written paths still match. The site has to start first, because the home page
 * setting is taken from its address.
 */
#include "support/librarysession.h"

#include <QUrl>
#include <algorithm>

#include "app/appinfo.h"
#include "app/settingsstore.h"
#include "publishersite.h"
#include "support/testhome.h"

bool SameAddress(const QString& a, const QString& b) {
    return QUrl(a).adjusted(QUrl::NormalizePathSegments) == QUrl(b).adjusted(QUrl::NormalizePathSegments);
}

bool StartLibrarySession(PublisherSite& site) {
    if (!site.Start()) return false;
    appinfo::SetHomePageUrl(site.Url(QStringLiteral("/")));
    Store().Write(SettingKeys::PromptSaveFolderOnHarvest, QStringLiteral("0"));
    return true;
}

bool WaitForDocument(const QStringList& completed, const QString& url, int timeoutMs) {
    return WaitUntil(
        [&] {
            // The list is held by reference and searched afresh on each poll, so documents added
            // by events during the wait are found.
            return std::any_of(completed.begin(), completed.end(),
                               [&](const QString& done) { return SameAddress(done, url); });
        },
        timeoutMs);
}
