#include "platform/NetworkMonitor.h"

#include "platform/Observable.h"

namespace velled {

NetworkMonitor::NetworkMonitor(QObject* parent)
    : QObject(parent)
{
    // NetworkManager first; where it does not run, any backend that knows reachability.
    follow(QNetworkInformation::loadDefaultBackend()
           || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability));
}

NetworkMonitor::NetworkMonitor(const QString& backendName, QObject* parent)
    : QObject(parent)
{
    follow(!backendName.isEmpty() && QNetworkInformation::loadBackendByName(backendName));
}

void NetworkMonitor::follow(bool loaded)
{
    QNetworkInformation* info = loaded ? QNetworkInformation::instance() : nullptr;
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return;
    m_hasBackend = true;
    // Reports may come from another thread; they are applied on ours, in order.
    connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkMonitor::applyReachability,
            Qt::QueuedConnection);
    applyReachability(info->reachability());
}

bool NetworkMonitor::isOnlineFor(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
        return false;
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        return true;
    }
    return true;
}

void NetworkMonitor::applyReachability(QNetworkInformation::Reachability reachability)
{
    if (setIfChanged(m_isOnline, isOnlineFor(reachability)))
        Q_EMIT isOnlineChanged(m_isOnline);
}

} // namespace velled
