/*
 * Checks how reachability reports turn into one online flag and one change signal. The static
 * mapping is tested by itself, then reports are fed straight into a monitor without a backend, and
 * last they are emitted from Qt's backend object, where they take effect only once the event loop
 * runs. The backend name passed to the constructor decides which of the two paths a monitor uses.
 */
#include "platform/NetworkMonitor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace velled;
using Reach = QNetworkInformation::Reachability;

namespace {

TEST(NetworkMonitor, OnlyNoNetworkOrALocalLinkIsOffline)
{
    const struct {
        Reach reachability;
        bool online;
    } cases[] = {
        {Reach::Online, true},
        {Reach::Site, true},
        {Reach::Unknown, true},
        {Reach::Local, false},
        {Reach::Disconnected, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.reachability));
        EXPECT_EQ(NetworkMonitor::isOnlineFor(c.reachability), c.online);
    }
}

TEST(NetworkMonitor, StartsOnlineWithoutABackendAndNotifiesOnlyRealChanges)
{
    NetworkMonitor monitor(QStringLiteral("no-such-backend"));
    EXPECT_FALSE(monitor.hasBackend());
    EXPECT_TRUE(monitor.isOnline());

    QList<bool> changes;
    QObject::connect(&monitor, &NetworkMonitor::isOnlineChanged, [&](bool online) { changes.append(online); });
    // The counts are running totals: Local after Disconnected stays at 1 because offline remains
    // offline, and Site raises it to 2.
    const struct {
        Reach report;
        bool online;
        int notifications;
    } steps[] = {
        {Reach::Online, true, 0},
        {Reach::Disconnected, false, 1},
        {Reach::Local, false, 1},
        {Reach::Site, true, 2},
        {Reach::Unknown, true, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(int(s.report));
        monitor.applyReachability(s.report);
        EXPECT_EQ(monitor.isOnline(), s.online);
        EXPECT_EQ(changes.size(), s.notifications);
    }
    EXPECT_EQ(changes, (QList<bool>{false, true}));
}

TEST(NetworkMonitor, ReportsFromTheBackendApplyOnTheEventLoopInOrder)
{
    NetworkMonitor monitor(QStringLiteral("glib"));
    if (!monitor.hasBackend())
        GTEST_SKIP() << "no glib reachability backend here";
    // instance() is null until a backend is loaded, so the skip has to come first.
    QNetworkInformation* backend = QNetworkInformation::instance();
    // Settles a known online state before the list is connected, so the machine's own state cannot
    // add a change.
    Q_EMIT backend->reachabilityChanged(Reach::Online);
    QCoreApplication::processEvents();
    ASSERT_TRUE(monitor.isOnline());

    QList<bool> changes;
    QObject::connect(&monitor, &NetworkMonitor::isOnlineChanged, [&](bool online) { changes.append(online); });
    // Down and up again before the GUI thread gets to run.
    Q_EMIT backend->reachabilityChanged(Reach::Disconnected);
    Q_EMIT backend->reachabilityChanged(Reach::Online);
    EXPECT_TRUE(changes.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    EXPECT_TRUE(monitor.isOnline());
}

} // namespace
