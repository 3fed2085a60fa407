/*
 * Accepts loopback connections, parses one HTTP request from each and plays back the response a
 * handler describes. OnNewConnection gives each socket a Connection, which buffers input until the
 * request is complete and then calls Answer to record it and choose a handler. The returned
 * HttpResponse stays in the Connection while SendHead and ContinueBody write it piece by piece,
 * driven by bytesWritten and timers, until Finish or Reset ends the connection. A Connection is a
 * child of its socket and the socket a child of m_server, and both clean-up and the open
 * connection count rely on that chain.
 */
#include "httpserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

QByteArray HttpRequest::Header(const QByteArray& name) const {
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return header.second;
    return {};
}

HttpResponse HttpResponse::Text(const QByteArray& body, const QByteArray& contentType) {
    HttpResponse response;
    response.body = body;
    response.Header("Content-Type", contentType);
    return response;
}

HttpResponse HttpResponse::Status(int status, const QByteArray& reason, const QByteArray& body) {
    HttpResponse response = Text(body);
    response.status = status;
    response.reason = reason;
    return response;
}

HttpResponse HttpResponse::Redirect(const QByteArray& location, int status) {
    HttpResponse response = Status(status, "Found");
    response.Header("Location", location);
    return response;
}

HttpResponse HttpResponse::RangedFile(const HttpRequest& request, const QByteArray& body,
                                      const QByteArray& contentType, const QByteArray& etag) {
    HttpResponse response = Text(body, contentType);
    if (!etag.isEmpty()) response.Header(etag.startsWith('"') ? "ETag" : "Last-Modified", etag);
    response.Header("Accept-Ranges", "bytes");
    const QByteArray range = request.Header("Range").trimmed();
    const QByteArray ifRange = request.Header("If-Range").trimmed();
    // Only the open-ended form is served in part: "bytes=0-4" and "bytes=-5" fail this test and
    // get the whole body with 200.
    if (!range.startsWith("bytes=") || !range.endsWith('-')) return response;
    // A client holding part of a different version must get the whole body, not a tail that does
    // not fit what it has.
    if (!ifRange.isEmpty() && ifRange != etag) return response;
    bool ok = false;
    // The 7 is the six-character prefix plus the final dash: "bytes=5-" has 8 characters, so one,
    // "5", is parsed. "bytes=-" leaves nothing to convert and falls back to the whole body.
    const qint64 from = range.mid(6, range.size() - 7).toLongLong(&ok);
    if (!ok || from < 0) return response;
    if (from >= body.size()) {
        HttpResponse refused = Status(416, "Range Not Satisfiable");
        refused.Header("Content-Range", "bytes */" + QByteArray::number(body.size()));
        return refused;
    }
    response.status = 206;
    response.reason = "Partial Content";
    response.body = body.mid(from);
    // The last position is inclusive: a 10-byte body resumed from 5 gives "bytes 5-9/10".
    response.Header("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                         QByteArray::number(body.size() - 1) + '/' +
                                         QByteArray::number(body.size()));
    return response;
}

namespace {

// Closing with SO_LINGER 0 makes the peer see a reset instead of an orderly end.
void Reset(QTcpSocket* socket) {
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        linger option{1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    }
    socket->abort();
}

}  // namespace

// One client connection: reads one request, writes one response, closes.
class HttpServer::Connection : public QObject {
public:
    // As a child of the socket the connection is deleted with it, which also cancels the timers
    // that use it as context.
    Connection(HttpServer* server, QTcpSocket* socket) : QObject(socket), m_server(server), m_socket(socket) {
        connect(socket, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { ContinueBody(); });
    }

private:
    // Runs again for each arriving piece and parses the buffer from the start, until the header
    // block and the declared body are both there.
    void OnReadyRead() {
        // One request per connection: later input is drained and dropped.
        if (m_answered) {
            m_socket->readAll();
            return;
        }
        m_buffer += m_socket->readAll();
        const int end = int(m_buffer.indexOf("\r\n\r\n"));
        if (end < 0) return;
        HttpRequest request;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = int(line.indexOf(':'));
            // Splits at the first colon, so "Host: a:80" keeps its port in the value. Lines
            // without a name are skipped.
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const qint64 bodyLength = request.Header("Content-Length").toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With end 100 and 110 bytes buffered, 6 body bytes
        // are present, so a declared length of 10 waits for more. A missing length counts as 0.
        if (m_buffer.size() - end - 4 < bodyLength) return;
        request.body = m_buffer.mid(end + 4, bodyLength);
        // QUrl needs a scheme and host to split path from query, so a plain path gets a dummy host
        // that is never used.
        const QUrl url = request.IsProxyRequest()
                             ? QUrl(QString::fromLatin1(request.target))
                             : QUrl(QStringLiteral("http://host") + QString::fromLatin1(request.target));
        request.path = url.path();
        request.query = QUrlQuery(url);
        m_answered = true;
        m_response = m_server->Answer(request);
        if (m_response.neverAnswer) return;
        if (m_response.delayMs > 0) {
            QTimer::singleShot(m_response.delayMs, this, [this] { SendHead(); });
        } else {
            SendHead();
        }
    }

    void SendHead() {
        const HttpResponse& r = m_response;
        if (r.resetBeforeHeaders) return Reset(m_socket);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
        for (const auto& header : r.headers) head += header.first + ": " + header.second + "\r\n";
        if (r.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (r.sendContentLength && !r.endlessBody) {
            // A declaredLength of 20 on a 10-byte body is sent as it is, and the client sees the
            // connection end 10 bytes early.
            head +=
                "Content-Length: " + QByteArray::number(r.declaredLength.value_or(r.body.size())) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        if (r.cutAfterHeaderBytes >= 0) {
            m_socket->write(head.left(r.cutAfterHeaderBytes));
            m_socket->flush();
            // Reset discards unsent data, so the partial header gets 50 ms to leave first.
            // m_headSent stays false, which keeps bytesWritten from starting the body.
            QTimer::singleShot(50, m_socket, [socket = m_socket] { Reset(socket); });
            return;
        }
        m_socket->write(head);
        m_headSent = true;
        ContinueBody();
    }

    // Writes the next block of the body once the previous one has left.
    void ContinueBody() {
        if (!m_headSent || m_finished || m_waiting) return;
        // Only one block is in flight at a time, so an endless body cannot pile up in memory.
        // bytesWritten calls back here when the buffer drains.
        if (m_socket->bytesToWrite() > 0) return;
        const HttpResponse& r = m_response;
        // A limit of -1 means no end. A cut can only shorten: a body of 100 with a cut at 40 stops
        // at 40, with a cut at 200 it stops at 100.
        qint64 limit = r.endlessBody ? -1 : r.body.size();
        if (r.cutAfterBodyBytes >= 0 && (limit < 0 || r.cutAfterBodyBytes < limit))
            limit = r.cutAfterBodyBytes;
        // Tested before the limit, so a stall placed exactly at the body's size also keeps the
        // connection open.
        if (r.idleAfterBodyBytes >= 0 && m_sent >= r.idleAfterBodyBytes) return;  // stall, connection kept
        if (limit >= 0 && m_sent >= limit)
            return Finish(r.cutAfterBodyBytes >= 0 && r.cutAfterBodyBytes < r.body.size());
        qint64 size = r.chunkSize;
        if (limit >= 0) size = qMin(size, limit - m_sent);
        if (r.idleAfterBodyBytes >= 0) size = qMin<qint64>(size, r.idleAfterBodyBytes - m_sent);
        QByteArray block = r.endlessBody ? QByteArray(int(size), 'x') : r.body.mid(m_sent, size);
        // Counts body bytes only, hence before the chunk framing is added. The chunk size is
        // hexadecimal: 65536 bytes are announced as "10000".
        m_sent += block.size();
        if (r.chunked) block = QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n";
        m_socket->write(block);
        if (r.chunkIntervalMs > 0) {
            m_waiting = true;
            QTimer::singleShot(r.chunkIntervalMs, this, [this] {
                m_waiting = false;
                ContinueBody();
            });
        }
    }

    void Finish(bool cut) {
        // Set first, because later bytesWritten signals would otherwise enter ContinueBody and
        // finish twice.
        m_finished = true;
        if (cut && m_response.resetOnCut) return Reset(m_socket);
        // The zero-length chunk marks a complete body, so a cut one goes without it and the client
        // can tell.
        if (m_response.chunked && !cut) m_socket->write("0\r\n\r\n");
        m_socket->disconnectFromHost();
    }

    QPointer<HttpServer> m_server;
    QTcpSocket* m_socket;
    QByteArray m_buffer;
    HttpResponse m_response;
    bool m_answered = false;
    bool m_headSent = false;
    bool m_finished = false;
    bool m_waiting = false;
    qint64 m_sent = 0;
};

HttpServer::HttpServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::OnNewConnection);
    m_fallback = [](const HttpRequest&) {
        return HttpResponse::Status(404, "Not Found", "<html><body>not found</body></html>");
    };
}

HttpServer::~HttpServer() {
    // Runs while m_server still exists, since the sockets are its children.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) socket->abort();
}

bool HttpServer::Listen(quint16 port, const QHostAddress& address) {
    if (!address.isLoopback()) return false;
    return m_server.listen(address, port);
}

// The port really in use, so with Listen(0) it is known only after listening has begun.
quint16 HttpServer::Port() const {
    return m_server.serverPort();
}
QString HttpServer::BaseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}
QString HttpServer::Url(const QString& pathAndQuery) const {
    return BaseUrl() + pathAndQuery;
}

void HttpServer::Route(const QString& path, HttpHandler handler) {
    // A path is registered once: a second call replaces the handler.
    for (auto& route : m_routes) {
        if (route.first == path) {
            route.second = std::move(handler);
            return;
        }
    }
    m_routes.append({path, std::move(handler)});
}

void HttpServer::SetFallback(HttpHandler handler) {
    m_fallback = std::move(handler);
}

int HttpServer::OpenConnections() const {
    return int(m_server.findChildren<QTcpSocket*>().size());
}

void HttpServer::OnNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(&m_server);
        new Connection(this, socket);
    }
}

// Records the request before choosing a handler, so unmatched paths are in the record too.
HttpResponse HttpServer::Answer(const HttpRequest& request) {
    m_requests.append(request);
    Q_EMIT RequestReceived(request);
    const HttpHandler* best = nullptr;
    int bestLength = -1;
    for (const auto& route : m_routes) {
        if (route.first == request.path) return route.second ? route.second(request) : m_fallback(request);
        // For "/doi/x", the routes "/" and "/doi/" both match, and length 5 beats 1. best points
        // into m_routes, so the list must not change until the handler returns.
        if (route.first.endsWith(QLatin1Char('/')) && request.path.startsWith(route.first) &&
            route.first.size() > bestLength) {
            best = &route.second;
            bestLength = int(route.first.size());
        }
    }
    if (best && *best) return (*best)(request);
    return m_fallback(request);
}
