#include "download/transfernetwork.h"

#include <QNetworkAccessManager>

#include "platform/programnetwork.h"

QNetworkProxy ProxyFor(const ProxyChoice& choice, bool* usable) {
    if (usable) *usable = true;
    if (!choice.enabled) return QNetworkProxy(QNetworkProxy::NoProxy);
    bool ok = false;
    const uint port = choice.port.trimmed().toUInt(&ok);
    const QString host = choice.address.trimmed();
    if (!ok || port == 0 || port > 65535 || host.isEmpty()) {
        if (usable) *usable = false;
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port));
}

TransferNetwork::TransferNetwork(QNetworkAccessManager* direct, QObject* parent)
    : QObject(parent), m_direct(direct) {}

TransferNetwork::~TransferNetwork() = default;

QNetworkAccessManager* TransferNetwork::ManagerFor(const ProxyChoice& choice) {
    bool usable = true;
    const QNetworkProxy proxy = ProxyFor(choice, &usable);
    if (!usable) return nullptr;
    if (proxy.type() == QNetworkProxy::NoProxy) {
        if (!m_direct) m_direct = ProgramNetwork();
        return m_direct;
    }
    if (m_proxied && !(m_proxy == proxy)) {
        // Replies still running on the old manager keep it alive until they end.
        m_proxied->deleteLater();
        m_proxied = nullptr;
    }
    if (!m_proxied) {
        m_proxied = NewProgramNetworkManager(this);
        m_proxied->setProxy(proxy);
        m_proxy = proxy;
    }
    return m_proxied;
}
