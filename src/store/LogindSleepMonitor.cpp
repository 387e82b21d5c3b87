/*
 * Relays logind's sleep and wake announcements and holds a delay lock in between, so listeners can
 * act before the machine sleeps. The lock is requested asynchronously at construction, dropped
 * once sleep is announced, and requested again on wake.
 */
#include "store/LogindSleepMonitor.h"

#include "files/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace velled {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_connected = m_bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                                SLOT(onPrepareForSleep(bool)));
    // Without the signal nothing here would release the lock at sleep, so none is taken.
    if (m_connected)
        takeInhibitor();
}

void LogindSleepMonitor::takeInhibitor()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Velled")
         << QStringLiteral("Pausing the running focus session") << QStringLiteral("delay");
    // Ties the reply to this request: if it gets 1 and a sleep raises the counter to 2 first, the
    // late lock is discarded.
    const int generation = ++m_generation;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        // A sleep announced meanwhile makes this lock stale: it would hold the sleep up.
        if (generation != m_generation)
            return;
        if (reply.isError()) {
            log::debug(logLifecycle(), QStringLiteral("no sleep inhibitor: %1").arg(reply.error().message()));
            return;
        }
        m_inhibitor = reply.value();
        emit inhibitorChanged();
    });
}

void LogindSleepMonitor::onPrepareForSleep(bool sleeping)
{
    // Must come before the release: directly connected slots finish while the lock still delays
    // sleep; queued ones get no such guarantee.
    emit prepareForSleep(sleeping);
    if (sleeping) {
        ++m_generation;
        // Handled: let the machine go to sleep.
        m_inhibitor = QDBusUnixFileDescriptor();
        emit inhibitorChanged();
    } else {
        takeInhibitor();
    }
}

} // namespace velled
