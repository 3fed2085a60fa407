#include "browser/gui/cookiebridge.h"

#include <QDateTime>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include "platform/persistentcookiejar.h"
#include "platform/programnetwork.h"

CookieBridge::CookieBridge(QWebEngineCookieStore* store, PersistentCookieJar* jar, QObject* parent)
    : QObject(parent), m_store(store), m_jar(jar) {
    if (!store || !jar) return;
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &CookieBridge::OnBrowserCookieAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &CookieBridge::OnBrowserCookieRemoved);
    connect(jar, &PersistentCookieJar::CookiesReceived, this, &CookieBridge::OnJarCookiesReceived);
}

void CookieBridge::OnBrowserCookieAdded(const QNetworkCookie& cookie) {
    // The store names the domain of every cookie: ".host" for a domain cookie,
    // "host" for a host-only one, which is what the jar's matching expects.
    if (!m_jar || cookie.domain().isEmpty()) return;
    m_jar->insertCookie(cookie);
}

void CookieBridge::OnBrowserCookieRemoved(const QNetworkCookie& cookie) {
    if (!m_jar) return;
    m_jar->deleteCookie(cookie);
}

void CookieBridge::OnJarCookiesReceived(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    if (!m_store) return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (QNetworkCookie cookie : cookies) {
        if (!cookie.isSessionCookie() && cookie.expirationDate() < now) {
            m_store->deleteCookie(cookie, url);
            continue;
        }
        // A host-only cookie must stay host-only: given a domain, the store
        // would widen it to the host's subdomains.
        if (!cookie.domain().startsWith(QLatin1Char('.'))) cookie.setDomain(QString());
        m_store->setCookie(cookie, url);
    }
}

void BridgeProgramCookies(QWebEngineProfile* profile) {
    if (!profile) return;
    new CookieBridge(profile->cookieStore(), ProgramCookieJar(), profile);
}
