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
        auto dropped = clock.after(1s, nullptr, [&] { ++calls; });
    }
    Timeout reassigned = clock.after(1s, nullptr, [&] { ++calls; });
    reassigned = clock.after(2s, nullptr, [&] { calls += 10; });
    clock.advance(5s);
    EXPECT_EQ(calls, 10);
    EXPECT_FALSE(reassigned.isActive());
}

TEST(FakeClock, CallScheduledFromACallRunsInTheSameAdvance)
{
    test::FakeClock clock;
    int calls = 0;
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
    while (!fired && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(cancelledFired);
    EXPECT_FALSE(t.isActive());
}

} // namespace
