#pragma once
// A cookie jar that keeps its cookies in a file readable by the user only, so
// that a login made in the browser survives a restart of the program for the
// program's own requests too. Choosing which cookie goes with which request
// (domain, host-only, path, secure, expiry) is QNetworkCookieJar's work.
// Nothing here logs a cookie: names and values are secrets.
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

class PersistentCookieJar : public QNetworkCookieJar {
    Q_OBJECT
public:
    // The file is asked for at every load and save (the per-user data folder
    // can move in tests). An empty path keeps the jar in memory only.
    explicit PersistentCookieJar(std::function<QString()> filePath, QObject* parent = nullptr);
    explicit PersistentCookieJar(const QString& filePath, QObject* parent = nullptr);
    // Writes what has changed since the last save.
    ~PersistentCookieJar() override;

    // Adds the unexpired cookies of the file; a cookie already in the jar with
    // the same name, domain and path is kept as it is (it is newer). A missing
    // or unreadable file adds nothing. Returns whether the file was read.
    bool Load();
    // Writes every unexpired cookie to the file now, replacing it atomically.
    bool Save();
    // Changes are saved this long after the last one (negative: only by Save()).
    void SetSaveDelay(int ms);
    bool HasUnsavedChanges() const { return m_dirty; }

    // Every unexpired cookie in the jar.
    QList<QNetworkCookie> Cookies() const;
    void Clear();

    // Cookies set by the responses to the program's own requests; the ones the
    // jar accepted are announced so that the browser can learn them too.
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;
    bool insertCookie(const QNetworkCookie& cookie) override;
    bool updateCookie(const QNetworkCookie& cookie) override;
    bool deleteCookie(const QNetworkCookie& cookie) override;

Q_SIGNALS:
    // Cookies a response set (normalised against its address), expired ones
    // included: those delete.
    void CookiesReceived(const QList<QNetworkCookie>& cookies, const QUrl& url);

private:
    void MarkChanged();
    void DropExpired();

    std::function<QString()> m_filePath;
    QTimer m_saveTimer;
    int m_saveDelayMs = 1000;
    bool m_dirty = false;
};

// The file format, exposed for the tests: one JSON document.
QByteArray CookiesToFileBytes(const QList<QNetworkCookie>& cookies);
QList<QNetworkCookie> CookiesFromFileBytes(const QByteArray& bytes);
