/*
 * Pins down how delayed calls behave on the fake clock, which tests move by hand, and on the
 * system clock, which runs on the Qt event loop. after() returns a handle that owns the pending
 * call: cancelling, destroying or replacing it drops the call, and so does destroying the context
 * object. This is why the tests keep every handle in a variable, even one they do not use again.
 */
#include "support/FakeClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;

namespace {

TEST(FakeClock, RunsDueCallsInOrderWithTheirOwnNow)
{
    test::FakeClock clock;
    const QDateTime start = clock.now();
    QObject context;
    QList<qint64> firedAtSecs;
    auto late = clock.after(3s, &context, [&] { firedAtSecs.append(start.secsTo(clock.now())); });
    auto early = clock.after(1s, &context, [&] { firedAtSecs.append(start.secsTo(clock.now())); });
    // The clock moves by 2 s, yet the call sees the time it was due, 1 s. The next advance goes
    // from 2 s to 7 s and runs the other call at 3 s.
    clock.advance(2s);
    EXPECT_EQ(firedAtSecs, (QList<qint64>{1}));
    clock.advance(5s);
    EXPECT_EQ(firedAtSecs, (QList<qint64>{1, 3}));
    EXPECT_EQ(start.secsTo(clock.now()), 7);
}

TEST(FakeClock, CancelledOrOrphanedCallsNeverRun)
{
    test::FakeClock clock;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    auto cancelled = clock.after(1s, context.get(), [&] { ++calls; });
    cancelled.cancel();
    auto orphaned = clock.after(1s, context.get(), [&] { ++calls; });
    context.reset();
    {
        // The handle dies with this block, and the call with it. A null context is allowed; then
        // the handle alone decides.
        auto dropped = clock.after(1s, nullptr, [&] { ++calls; });
    }
    Timeout reassigned = clock.after(1s, nullptr, [&] { ++calls; });
    // Adding 10 instead of 1 tells the calls apart: a total of 10 means that the replacement ran
    // once and none of the others did.
    reassigned = clock.after(2s, nullptr, [&] { calls += 10; });
    clock.advance(5s);
    EXPECT_EQ(calls, 10);
    EXPECT_FALSE(reassigned.isActive());
}

TEST(FakeClock, CallScheduledFromACallRunsInTheSameAdvance)
{
    test::FakeClock clock;
    int calls = 0;
    // Declared outside the callback, because a handle local to it would be destroyed on return and
    // cancel the inner call. That call is due at 2 s, within the advance of 3 s.
    Timeout second;
    auto first = clock.after(1s, nullptr, [&] { second = clock.after(1s, nullptr, [&] { ++calls; }); });
    clock.advance(3s);
    EXPECT_EQ(calls, 1);
}

TEST(SystemClock, FiresOnTheEventLoopAndRespectsCancel)
{
    QObject context;
    bool fired = false;
    bool cancelledFired = false;
    auto cancelled = Clock::system().after(1ms, &context, [&] { cancelledFired = true; });
    cancelled.cancel();
    auto t = Clock::system().after(1ms, &context, [&] { fired = true; });
    QElapsedTimer waited;
    waited.start();
    // The limit of 10 s makes a timer that does not fire fail the test instead of hanging it.
    while (!fired && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(cancelledFired);
    EXPECT_FALSE(t.isActive());
}

TEST(SystemClock, CallsDueAfterASleepRunOnWake)
{
    // Boot time runs on while the machine sleeps; the monotonic timers do not.
    qint64 boot = 1'000'000;
    // Boot time is in milliseconds and read through the reference, so raising the variable acts as
    // sleep.
    SystemClock clock([&] { return boot; });
    QObject context;
    QStringList fired;
    auto notice = clock.after(30s, &context, [&] { fired << QStringLiteral("notice cleared"); });
    auto done = clock.after(1500ms, &context, [&] { fired << QStringLiteral("done face cleared"); });
    auto later = clock.after(60s, &context, [&] { fired << QStringLiteral("later"); });
    auto cancelled = clock.after(1s, &context, [&] { fired << QStringLiteral("cancelled"); });
    cancelled.cancel();

    boot += 40'000; // slept 40 s
    clock.checkDeadlines();
    // At 40 s the calls for 30 s and 1.5 s are overdue and the one for 60 s is not. They run in
    // the order they were scheduled, not by due time.
    EXPECT_EQ(fired, (QStringList{QStringLiteral("notice cleared"), QStringLiteral("done face cleared")}));
    EXPECT_FALSE(notice.isActive());
    EXPECT_TRUE(later.isActive());

    // The stopped timers that would have fired late do not fire again.
    QElapsedTimer waited;
    waited.start();
    // A short live timer keeps the event loop running for a while, giving a leftover timer the
    // chance to show up as a fourth entry.
    auto soon = clock.after(20ms, &context, [&] { fired << QStringLiteral("soon"); });
    while (soon.isActive() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(fired.size(), 3);
    EXPECT_EQ(fired.last(), QStringLiteral("soon"));
}

} // namespace

TEST(SystemClock, NowInUtcIsTheSameMomentAsNow)
{
    SystemClock clock;
    const QDateTime local = clock.now();
    const QDateTime utc = clock.nowUtc();
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    // msecsTo compares moments whatever their zones. The slack of a second covers the time between
    // the two readings.
    EXPECT_LE(std::abs(local.msecsTo(utc)), 1000);
}
