#pragma once
// The request of a transfer, decided in one place for both methods: the body
// byte for byte ("identity": its declared length stays the length of what
// arrives; a server that compresses anyway is decoded by the receive
// pipeline), HTTP/1.1, and always from the server, nothing kept in a cache on
// the way. It is sent through the fetch entry (platform/fetch.h), which puts
// the program's identity ahead of these headers and holds the redirect rule.
// A request for the rest of kept bytes carries Range and If-Range, so that
// only the very file they came from continues them. Each method adds what is
// its own (the Referer of method 1, whether redirections are followed).
#include <QByteArray>
#include <QNetworkRequest>

class QUrl;

// rangeFrom > 0: everything from that byte on, if validator still names the file.
QNetworkRequest TransferRequest(const QUrl& url, qint64 rangeFrom = 0, const QByteArray& validator = {});
