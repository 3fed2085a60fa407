/*
 * Keeps a network cookie jar in a JSON file between runs. Changes made through the jar pass the
 * insert, update and delete overrides, which mark it dirty and start a timer; the timer, or the
 * destructor at the latest, calls Save. Load merges the file into the cookies already held. The
 * path is asked for anew at each Load and Save, and an empty one means that nothing is read or
 * written.
 */
#include "platform/persistentcookiejar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "platform/safefile.h"

namespace {

// A browser keeps a few thousand cookies at most; a bigger file is not ours.
constexpr qint64 kMaxFileBytes = 16LL * 1024 * 1024;
// A file with another version, or none, reads as holding no cookies, so raising this number gives
// up what was saved before.
constexpr int kFormatVersion = 1;

// Session cookies can stand in for a login, so no other account may read the file.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool IsExpired(const QNetworkCookie& cookie, const QDateTime& now) {
    // A session cookie has no date to compare, so that is asked first. Such cookies never expire
    // here and are saved like the rest.
    return !cookie.isSessionCookie() && cookie.expirationDate() < now;
}

QString SameSiteName(QNetworkCookie::SameSite value) {
    switch (value) {
        case QNetworkCookie::SameSite::None:
            return QStringLiteral("None");
        case QNetworkCookie::SameSite::Lax:
            return QStringLiteral("Lax");
        case QNetworkCookie::SameSite::Strict:
            return QStringLiteral("Strict");
        case QNetworkCookie::SameSite::Default:
            break;
    }
    // The empty text for Default makes the writer leave the entry out, and SameSiteFromName turns
    // a missing entry back into Default.
    return {};
}

QNetworkCookie::SameSite SameSiteFromName(const QString& name) {
    if (name == QLatin1String("None")) return QNetworkCookie::SameSite::None;
    if (name == QLatin1String("Lax")) return QNetworkCookie::SameSite::Lax;
    if (name == QLatin1String("Strict")) return QNetworkCookie::SameSite::Strict;
    return QNetworkCookie::SameSite::Default;
}

// Whether the cookie goes into a request's Cookie header as it is: its
// "name=value" reads back as this one cookie. No server can set one that does
// not (a name with "=" or ";", a value with ";" or a line break, blanks around
// either), so only a damaged or tampered file holds such a cookie, and sent
// as it is it would add other cookies or header lines to every request.
bool FitsCookieHeader(const QNetworkCookie& cookie) {
    // A value of "1; b=2" under the name "a" would go out as "a=1; b=2"; read back, the value is
    // just "1", so the cookie is refused. A line break in the value would read back as a second
    // cookie.
    const QList<QNetworkCookie> sent =
        QNetworkCookie::parseCookies(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    return sent.size() == 1 && sent.first().name() == cookie.name() && sent.first().value() == cookie.value();
}

}  // namespace

QByteArray CookiesToFileBytes(const QList<QNetworkCookie>& cookies) {
    QJsonArray list;
    for (const QNetworkCookie& cookie : cookies) {
        QJsonObject entry;
        // Names and values are bytes of any kind: base64 keeps them intact.
        entry.insert(QStringLiteral("name"), QString::fromLatin1(cookie.name().toBase64()));
        entry.insert(QStringLiteral("value"), QString::fromLatin1(cookie.value().toBase64()));
        entry.insert(QStringLiteral("domain"), cookie.domain());
        entry.insert(QStringLiteral("path"), cookie.path());
        // A missing "expires" is what marks a session cookie in the file. The milliseconds are
        // written as text, and the reader expects text.
        if (!cookie.isSessionCookie())
            entry.insert(QStringLiteral("expires"),
                         QString::number(cookie.expirationDate().toUTC().toMSecsSinceEpoch()));
        if (cookie.isSecure()) entry.insert(QStringLiteral("secure"), true);
        if (cookie.isHttpOnly()) entry.insert(QStringLiteral("httpOnly"), true);
        const QString sameSite = SameSiteName(cookie.sameSitePolicy());
        if (!sameSite.isEmpty()) entry.insert(QStringLiteral("sameSite"), sameSite);
        list.append(entry);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), kFormatVersion);
    root.insert(QStringLiteral("cookies"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QList<QNetworkCookie> CookiesFromFileBytes(const QByteArray& bytes) {
    QList<QNetworkCookie> cookies;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Damaged JSON yields a document that is no object, and so an empty list.
    if (!document.isObject()) return cookies;
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("version")).toInt() != kFormatVersion) return cookies;
    const QJsonArray list = root.value(QStringLiteral("cookies")).toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject entry = value.toObject();
        const QString domain = entry.value(QStringLiteral("domain")).toString();
        const QByteArray name =
            QByteArray::fromBase64(entry.value(QStringLiteral("name")).toString().toLatin1());
        // A cookie without a domain would match no host at all; one without a
        // name cannot be told apart from others of its domain.
        if (domain.isEmpty() || name.isEmpty()) continue;
        QNetworkCookie cookie(
            name, QByteArray::fromBase64(entry.value(QStringLiteral("value")).toString().toLatin1()));
        if (!FitsCookieHeader(cookie)) continue;
        cookie.setDomain(domain);
        const QString path = entry.value(QStringLiteral("path")).toString();
        cookie.setPath(path.isEmpty() ? QStringLiteral("/") : path);
        const QString expires = entry.value(QStringLiteral("expires")).toString();
        if (!expires.isEmpty()) {
            bool ok = false;
            const qint64 ms = expires.toLongLong(&ok);
            // The whole cookie is dropped: kept without its date, it would become a session cookie
            // and never expire.
            if (!ok) continue;
            cookie.setExpirationDate(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
        }
        // The writer leaves out flags that are false, and a missing entry reads as false.
        cookie.setSecure(entry.value(QStringLiteral("secure")).toBool());
        cookie.setHttpOnly(entry.value(QStringLiteral("httpOnly")).toBool());
        cookie.setSameSitePolicy(SameSiteFromName(entry.value(QStringLiteral("sameSite")).toString()));
        cookies.append(cookie);
    }
    return cookies;
}

PersistentCookieJar::PersistentCookieJar(std::function<QString()> filePath, QObject* parent)
    : QNetworkCookieJar(parent), m_filePath(std::move(filePath)) {
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { Save(); });
}

PersistentCookieJar::PersistentCookieJar(const QString& filePath, QObject* parent)
    : PersistentCookieJar(std::function<QString()>([filePath] { return filePath; }), parent) {}

PersistentCookieJar::~PersistentCookieJar() {
    // Catches changes whose delay has not run out, and those made while automatic saving was off.
    if (m_dirty) Save();
}

// True means that the file was read, even if it added no cookie. On false the jar is unchanged.
bool PersistentCookieJar::Load() {
    const QString path = m_filePath ? m_filePath() : QString();
    if (path.isEmpty()) return false;
    QFile file(path);
    if (!file.exists() || file.size() > kMaxFileBytes) return false;
    if (!file.open(QIODevice::ReadOnly)) return false;
    // An older copy may have been written with looser rights: tighten them.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (file.permissions() & others) file.setPermissions(kOwnerOnly);
    const QList<QNetworkCookie> stored = CookiesFromFileBytes(file.readAll());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> current = allCookies();
    bool added = false;
    for (const QNetworkCookie& cookie : stored) {
        if (IsExpired(cookie, now)) continue;
        // A cookie already in the jar wins over a stored one with the same name, domain and path.
        // As current grows along the way, the first of two equal entries in the file wins too.
        const bool present = std::any_of(current.cbegin(), current.cend(), [&](const QNetworkCookie& c) {
            return c.hasSameIdentifier(cookie);
        });
        if (present) continue;
        current.append(cookie);
        added = true;
    }
    // setAllCookies does not go through insertCookie, so loading neither marks the jar dirty nor
    // starts a save.
    if (added) setAllCookies(current);
    return true;
}

bool PersistentCookieJar::Save() {
    // This write covers whatever the timer was waiting for. If it fails, m_dirty stays as it was,
    // so the destructor can try again, or the next change starts the timer anew.
    m_saveTimer.stop();
    const QString path = m_filePath ? m_filePath() : QString();
    if (path.isEmpty()) return false;
    DropExpired();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!safefile::WriteWhole(path, CookiesToFileBytes(allCookies()), kOwnerOnly)) return false;
    m_dirty = false;
    return true;
}

// A negative delay turns automatic saving off and cancels a waiting save, but the dirty mark
// stays. A new positive delay counts from the next change; a timer already running keeps its old
// one.
void PersistentCookieJar::SetSaveDelay(int ms) {
    m_saveDelayMs = ms;
    if (ms < 0) m_saveTimer.stop();
}

// Filters a copy; expired cookies stay in the jar itself until the next Save.
QList<QNetworkCookie> PersistentCookieJar::Cookies() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> cookies;
    for (const QNetworkCookie& cookie : allCookies())
        if (!IsExpired(cookie, now)) cookies.append(cookie);
    return cookies;
}

void PersistentCookieJar::Clear() {
    if (allCookies().isEmpty()) return;
    setAllCookies({});
    // Needed here because setAllCookies calls none of the overrides that mark a change.
    MarkChanged();
}

bool PersistentCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    QList<QNetworkCookie> accepted;
    for (QNetworkCookie cookie : cookies) {
        // Fills in a missing domain and path from the URL, which the check below needs. It works
        // on a copy, and the base class gets the cookies as they came.
        cookie.normalize(url);
        if (validateCookie(cookie, url)) accepted.append(cookie);
    }
    const bool added = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    // Sent after the base class has stored the cookies, so a receiver finds the jar up to date.
    // The list can hold expired cookies, by which a site deletes one.
    if (!accepted.isEmpty()) Q_EMIT CookiesReceived(accepted, url);
    return added;
}

bool PersistentCookieJar::insertCookie(const QNetworkCookie& cookie) {
    const bool inserted = QNetworkCookieJar::insertCookie(cookie);
    // Marked whatever the result: false can also mean that an expired cookie has just removed its
    // stored twin.
    MarkChanged();
    return inserted;
}

bool PersistentCookieJar::updateCookie(const QNetworkCookie& cookie) {
    const bool updated = QNetworkCookieJar::updateCookie(cookie);
    if (updated) MarkChanged();
    return updated;
}

bool PersistentCookieJar::deleteCookie(const QNetworkCookie& cookie) {
    const bool deleted = QNetworkCookieJar::deleteCookie(cookie);
    if (deleted) MarkChanged();
    return deleted;
}

void PersistentCookieJar::MarkChanged() {
    m_dirty = true;
    // Each change starts the wait over, so a burst ends in one save: with a delay of 1000, changes
    // at 0 and 600 ms are written at 1600.
    if (m_saveDelayMs >= 0) m_saveTimer.start(m_saveDelayMs);
}

void PersistentCookieJar::DropExpired() {
    const QList<QNetworkCookie> all = allCookies();
    const QList<QNetworkCookie> kept = Cookies();
    // Cookies() only leaves entries out, so equal counts mean that nothing expired. Since
    // setAllCookies marks no change, Save does not start its own timer again.
    if (kept.size() != all.size()) setAllCookies(kept);
}
