/*
 * Turns the reachability reports of a feed made by the service factories into one online flag.
 * Both constructors lead to follow(), which installs the feed and takes its current value once;
 * later reports come through the callback and end in the same applyReachability(), so the flag and
 * its signal change in one place.
 */
#include "platform/NetworkMonitor.h"

#include "platform/Observable.h"
#include "platform/ServiceFactories.h"

#include <QPointer>

namespace velled {

NetworkMonitor::NetworkMonitor(QObject* parent)
    : QObject(parent)
{
    follow(false, {});
}

NetworkMonitor::NetworkMonitor(const QString& backendName, QObject* parent)
    : QObject(parent)
{
    if (!backendName.isEmpty())
        follow(true, backendName);
}

NetworkMonitor::~NetworkMonitor() = default;

void NetworkMonitor::follow(bool byName, const QString& backendName)
{
    const ServiceFactories* factories = serviceFactories();
    if (!factories || !factories->makeReachabilityFeed)
        return;
    // A report that comes after this object is gone finds a null pointer here and is dropped.
    QPointer<NetworkMonitor> self(this);
    m_feed.reset(factories->makeReachabilityFeed(byName, backendName, [self](int reachability) {
        if (self)
            self->applyReachability(QNetworkInformation::Reachability(reachability));
    }));
    if (!m_feed->reportsReachability())
        return;
    m_hasBackend = true;
    applyReachability(QNetworkInformation::Reachability(m_feed->reachability()));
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
    // Reached only by a number outside the enum, since the feed's int is cast unchecked; it counts
    // as online.
    return true;
}

void NetworkMonitor::applyReachability(QNetworkInformation::Reachability reachability)
{
    if (setIfChanged(m_isOnline, isOnlineFor(reachability)))
        Q_EMIT isOnlineChanged(m_isOnline);
}

} // namespace velled
