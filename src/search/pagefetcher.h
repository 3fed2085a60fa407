#pragma once
// Fetching one web page as text outside the embedded browser, and the two text
// helpers that travel with it. The fetch goes through a network manager passed
// in by the caller (normally ProgramNetwork(), which carries the browser's
// cookies), never blocks the event loop and reports once through a callback.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "platform/siterefusal.h"

class QNetworkAccessManager;
class QNetworkReply;

// How long one fetch may take from sending the request to the end of the body.
constexpr int kPageFetchLimitMs = 60000;
// A reading page is a few hundred kilobytes; a body beyond this is not a page
// the program can use, and reading it on would only eat memory.
constexpr qint64 kPageFetchMaxBytes = 64LL * 1024 * 1024;

// How one fetch ended.
struct PageAnswer {
    QString text;         // the decoded body; "" on any failure
    int httpStatus = 0;   // 0 without an HTTP answer
    SiteVerdict verdict;  // whether the site refused us (bot check, rate limit, denial)
    // The address the page finally came from, after redirections: relative
    // addresses in it are relative to this. Empty without an HTTP answer.
    QUrl finalUrl;
};

// The bytes decoded in the named charset (any name the codec layer knows:
// "utf-8", "GBK", "GB18030", "ISO-8859-1", ...). An unknown name gives "".
// Bytes that are invalid in the charset become U+FFFD; a leading byte order
// mark is dropped.
QString BytesToText(const QByteArray& bytes, const QString& charset);

// The text without any carriage return, line feed or NUL character.
QString StripLineBreaks(const QString& text);

// The scheme and host part of an address ("https://a.b/c/d" gives "https://a.b").
QString SiteRootOf(const QString& address);

// One fetch of one page. Finished is emitted exactly once, never from inside
// Start(): with the decoded body, or with "" on any failure (no network, an
// address that is not http or https, the time limit, a body under 2 bytes, a
// body cut short). The text does not depend on the HTTP status: an error
// page's body is returned like any other; the answer's verdict says besides
// whether it was a refusal (even one with too short a body). The charset
// given is used whatever the response declares.
class PageFetch : public QObject {
    Q_OBJECT
public:
    explicit PageFetch(QNetworkAccessManager* manager, QObject* parent = nullptr);
    ~PageFetch() override;

    void Start(const QString& address, const QString& charset, const QString& referer,
               int limitMs = kPageFetchLimitMs);
    // Ends the fetch now with "" (Finished is still emitted, asynchronously).
    void Cancel();
    bool IsRunning() const { return m_running; }

Q_SIGNALS:
    void Finished(const PageAnswer& answer);

private:
    void OnReadyRead();
    void OnReplyFinished();
    void End(const PageAnswer& answer);
    void DropReply();

    QPointer<QNetworkAccessManager> m_manager;
    QNetworkReply* m_reply = nullptr;
    QTimer m_limit;
    QByteArray m_body;
    QString m_charset;
    bool m_running = false;
};

// Starts a fetch and calls done(text) once when it ends. Nothing is called when
// context is destroyed first; the fetch is then abandoned. The returned fetch
// deletes itself after done has run; keep it in a QPointer to cancel it.
PageFetch* FetchPageText(QNetworkAccessManager* manager, const QString& address, const QString& charset,
                         const QString& referer, QObject* context, std::function<void(const QString&)> done,
                         int limitMs = kPageFetchLimitMs);
// The same, reporting the whole answer.
PageFetch* FetchPage(QNetworkAccessManager* manager, const QString& address, const QString& charset,
                     const QString& referer, QObject* context, std::function<void(const PageAnswer&)> done,
                     int limitMs = kPageFetchLimitMs);
