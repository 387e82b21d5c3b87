// The logind backend against a private message bus with a stand-in for logind.
#include "store/LogindSleepMonitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace velled;

namespace {

// Hands out the write end of a pipe as the inhibitor lock; the lock is released when
// every copy of it is closed, which the read end sees as end of file.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // One entry per Inhibit call, the four arguments joined with '|', so a test can compare the
    // whole request as a single string and count the calls.
    QStringList calls;
    QList<int> readEnds;

    // Closes the read ends, which stay with the fake. The write ends were handed out and closed in
    // Inhibit.
    ~FakeLogind() override
    {
        for (int fd : readEnds)
            ::close(fd);
    }

    // Answers at once, without blocking. While a copy of the write end is open the pipe is empty
    // and open, poll with a zero timeout returns 0, and the read is skipped. Once the last copy is
    // closed poll returns 1 and read returns 0, which is end of file. Nothing is written to the
    // pipe, so a byte would mean something other than a release.
    bool released(int index) const
    {
        pollfd p{readEnds[index], POLLIN, 0};
        char c;
        return ::poll(&p, 1, 0) == 1 && ::read(readEnds[index], &c, 1) == 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        calls.append(QStringList{what, who, why, mode}.join(QLatin1Char('|')));
        int fds[2];
        // Close-on-exec keeps a child process from inheriting a copy, which would hold the lock
        // open unseen.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        readEnds.append(fds[0]);
        // QDBusUnixFileDescriptor duplicates the descriptor it is given, so the original has to be
        // closed here. Left open, it would keep the pipe from reaching end of file and released()
        // would stay false.
        QDBusUnixFileDescriptor lock(fds[1]);
        ::close(fds[1]);
        return lock;
    }
};

// The fake and the monitor both live on this thread, so calls, replies and signals move forward
// only while events are processed here. The condition is tested before the first round, and the
// answer is false once ten seconds have passed.
bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(LogindSleepMonitor, FollowsPrepareForSleepAndHoldsTheSleepUpOnlyUntilItIsHandled)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess daemon;
    // On an abstract socket: the socket file the stock configuration makes in /tmp would
    // outlive the killed daemon.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                  QStringLiteral("--address=unix:abstract=/velled-tests/") + QUuid::createUuid().toString(QUuid::Id128)});
    // The daemon prints its address on standard output, and that line is needed before anything
    // can connect.
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // The fake and the monitor get separate named connections, so their messages really pass
        // through the daemon. The inner scope destroys both objects before their connections are
        // dropped by name below.
        QDBusConnection logindBus = QDBusConnection::connectToBus(address, QStringLiteral("velled-test-logind"));
        ASSERT_TRUE(logindBus.isConnected());
        FakeLogind logind;
        // The object is exported before the service name is claimed, so whoever finds the name can
        // already call Inhibit.
        ASSERT_TRUE(logindBus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(logindBus.registerService(QStringLiteral("org.freedesktop.login1")));

        LogindSleepMonitor monitor(QDBusConnection::connectToBus(address, QStringLiteral("velled-test-app")));
        ASSERT_TRUE(monitor.isConnected());
        QList<bool> heard;
        // The lambda runs inside the emission, so it sees the lock as it is while a receiver is
        // still at work. On waking, with sleeping false, nothing is demanded of the lock.
        QObject::connect(&monitor, &LogindSleepMonitor::prepareForSleep, [&](bool sleeping) {
            // The lock is still held while the store handles the announcement.
            EXPECT_TRUE(!sleeping || monitor.holdsInhibitor());
            heard.append(sleeping);
        });
        ASSERT_TRUE(waitFor([&] { return monitor.holdsInhibitor(); }));
        EXPECT_EQ(logind.calls,
                  QStringList{QStringLiteral("sleep|Velled|Pausing the running focus session|delay")});
        EXPECT_FALSE(logind.released(0));

        const auto announce = [&](bool sleeping) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForSleep"));
            signal << sleeping;
            logindBus.send(signal);
        };
        announce(true);
        // The entry is added during the emission, but the condition is looked at again only after
        // processEvents has returned. By then the monitor has finished with the signal, so the
        // lock can be checked directly below.
        ASSERT_TRUE(waitFor([&] { return heard.size() == 1; }));
        EXPECT_EQ(heard, QList<bool>{true});
        EXPECT_FALSE(monitor.holdsInhibitor());
        EXPECT_TRUE(waitFor([&] { return logind.released(0); }));

        announce(false);
        // Waking makes the monitor ask for a new lock, whose reply arrives later than the signal.
        // Hence the wait for both, and a total of two Inhibit calls: one at the start and one
        // after the wake.
        ASSERT_TRUE(waitFor([&] { return heard.size() == 2 && monitor.holdsInhibitor(); }));
        EXPECT_EQ(heard, (QList<bool>{true, false}));
        EXPECT_EQ(logind.calls.size(), 2);
    }
    // Qt keeps a named connection until it is disconnected by that name, even when the
    // QDBusConnection objects are gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("velled-test-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("velled-test-app"));
    daemon.kill();
    daemon.waitForFinished(5000);
}

TEST(LogindSleepMonitor, WithoutABusItStaysQuiet)
{
    // The socket path does not exist, so the monitor is given a connection that was not
    // established and has to come up without a lock.
    LogindSleepMonitor monitor(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                             QStringLiteral("velled-test-none")));
    EXPECT_FALSE(monitor.isConnected());
    EXPECT_FALSE(monitor.holdsInhibitor());
}

} // namespace

#include "LogindSleepMonitorTest.moc"
