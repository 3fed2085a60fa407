#include "download/transferrequest.h"

#include <QUrl>

#include "download/resumeanswer.h"

QNetworkRequest TransferRequest(const QUrl& url, qint64 rangeFrom, const QByteArray& validator) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    if (rangeFrom > 0) {
        request.setRawHeader("Range", RangeFrom(rangeFrom));
        request.setRawHeader("If-Range", validator);
    }
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}
