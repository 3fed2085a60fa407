#pragma once
// A small scriptable HTTP/1.1 server on 127.0.0.1 for tests and the offline
// demo. Each route answers with a response description that can also misbehave
// on purpose: answer late or never, cut the body, reset the connection, declare
// a wrong length, stream slowly or without end.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>
#include <functional>
#include <optional>

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;
    QByteArray target;  // as sent: a path, or an absolute URL when sent to a proxy
    QString path;       // decoded path of the target
    QUrlQuery query;
    HeaderList headers;  // in the order received
    QByteArray body;

    QByteArray Header(const QByteArray& name) const;  // first value, name compared without case
    bool IsProxyRequest() const { return target.startsWith("http://") || target.startsWith("https://"); }
};

struct HttpResponse {
    int status = 200;
    QByteArray reason = "OK";
    HeaderList headers;
    QByteArray body;

    // Content-Length: the body's size unless declaredLength says otherwise; none
    // at all with sendContentLength false (the body then ends with the connection).
    bool sendContentLength = true;
    std::optional<qint64> declaredLength;
    bool chunked = false;  // Transfer-Encoding: chunked instead of a length

    int delayMs = 0;           // wait before the status line
    bool neverAnswer = false;  // read the request, then stay silent
    bool resetBeforeHeaders = false;
    int cutAfterHeaderBytes = -1;   // send only this much of the header block, then reset
    qint64 cutAfterBodyBytes = -1;  // send only this much of the body, then close (or reset)
    bool resetOnCut = false;
    bool endlessBody = false;     // keep sending chunkSize blocks until the client goes
    int chunkSize = 64 * 1024;    // body is written in blocks of this size...
    int chunkIntervalMs = 0;      // ...with this pause between them
    int idleAfterBodyBytes = -1;  // after this much of the body, stall (keep the connection open)

    HttpResponse& Header(const QByteArray& name, const QByteArray& value) {
        headers.append({name, value});
        return *this;
    }
    static HttpResponse Text(const QByteArray& body,
                             const QByteArray& contentType = "text/html; charset=utf-8");
    static HttpResponse Status(int status, const QByteArray& reason, const QByteArray& body = QByteArray());
    static HttpResponse Redirect(const QByteArray& location, int status = 302);
    // body served as a file that carries the validator etag (as its ETag, or
    // as its Last-Modified date when etag does not begin with a quote; none
    // when empty) and honours "Range: bytes=N-": the rest of the body with
    // 206 and its Content-Range, as long as If-Range (when sent) names the
    // validator; 416 when N is past the end; the whole body with 200 otherwise.
    static HttpResponse RangedFile(const HttpRequest& request, const QByteArray& body,
                                   const QByteArray& contentType, const QByteArray& etag);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    // Port 0 takes a free port. Only loopback addresses are accepted.
    bool Listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 Port() const;
    QString BaseUrl() const;  // "http://127.0.0.1:PORT"
    QString Url(const QString& pathAndQuery) const;

    // Exact path match first, then the longest registered prefix ending in "/",
    // then the fallback (404 by default).
    void Route(const QString& path, HttpHandler handler);
    void SetFallback(HttpHandler handler);

    const QList<HttpRequest>& Requests() const { return m_requests; }
    void ClearRequests() { m_requests.clear(); }
    int OpenConnections() const;

Q_SIGNALS:
    void RequestReceived(const HttpRequest& request);

private:
    class Connection;
    void OnNewConnection();
    HttpResponse Answer(const HttpRequest& request);

    QTcpServer m_server;
    QList<QPair<QString, HttpHandler>> m_routes;
    HttpHandler m_fallback;
    QList<HttpRequest> m_requests;
};
