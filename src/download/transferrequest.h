#pragma once
// The request of a transfer, decided in one place for both methods: the
// program's identity (the embedded browser's User-Agent and Accept-Language,
// so that a clearance the user earned in the search window holds for the
// download too), the body byte for byte ("identity": its declared length stays
// the length of what arrives; a server that compresses anyway is decoded by
// the transfer), HTTP/1.1, and always from the server, nothing kept in a
// cache on the way. Each method adds what is its own (the Referer of method 1,
// the redirection handling).
#include <QNetworkRequest>

class QUrl;

QNetworkRequest TransferRequest(const QUrl& url);
