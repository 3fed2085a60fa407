#pragma once
// Keeps the program's cookie jar in step with the browser profile's cookie
// store, so that the program's own requests (page fetches, transfers) carry the
// session of a user who signed in inside the browser.
//
// Browser to jar: every cookie the store adds or removes, in the order the store
// reports them (an overwrite arrives as removal, then addition). The store does
// not report the cookies it restores from disk at start; the jar's own file
// (PersistentCookieJar) holds those.
// Jar to browser: cookies set by responses to the program's own requests go
// into the store as well, so that the browser does not keep a stale session.
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QUrl>

class PersistentCookieJar;
class QWebEngineCookieStore;
class QWebEngineProfile;

class CookieBridge : public QObject {
    Q_OBJECT
public:
    CookieBridge(QWebEngineCookieStore* store, PersistentCookieJar* jar, QObject* parent = nullptr);

private:
    void OnBrowserCookieAdded(const QNetworkCookie& cookie);
    void OnBrowserCookieRemoved(const QNetworkCookie& cookie);
    void OnJarCookiesReceived(const QList<QNetworkCookie>& cookies, const QUrl& url);

    QPointer<QWebEngineCookieStore> m_store;
    QPointer<PersistentCookieJar> m_jar;
};

// Connects the profile's cookie store to the program's cookie jar
// (ProgramCookieJar()). Call once, right after the profile is made and before
// any page uses it, so that no cookie goes unseen.
void BridgeProgramCookies(QWebEngineProfile* profile);
