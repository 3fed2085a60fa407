#pragma once
// The network managers the transfers of the download window use. Both carry
// the program's cookie jar, so a login made in the browser applies to every
// download. A proxy is a property of a manager in Qt, so proxied transfers
// get a manager of their own, set up again whenever the proxy text changes.
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>

#include "download/downloadoptions.h"

class QNetworkAccessManager;

// The proxy to use for a choice: no proxy when it is off; an HTTP proxy on
// address:port when it is on. *usable is false when the proxy is on but its
// address is empty or its port is not a number from 1 to 65535: the transfer
// must then fail rather than go out without the proxy the user asked for.
QNetworkProxy ProxyFor(const ProxyChoice& choice, bool* usable);

class TransferNetwork : public QObject {
    Q_OBJECT
public:
    // direct: the manager for transfers without a proxy (the program's shared
    // one when nullptr). It is not owned.
    explicit TransferNetwork(QNetworkAccessManager* direct = nullptr, QObject* parent = nullptr);
    ~TransferNetwork() override;

    // The manager for a transfer under this proxy choice, or nullptr when the
    // proxy is on but unusable.
    QNetworkAccessManager* ManagerFor(const ProxyChoice& choice);

private:
    QPointer<QNetworkAccessManager> m_direct;
    QNetworkAccessManager* m_proxied = nullptr;
    QNetworkProxy m_proxy;
};
