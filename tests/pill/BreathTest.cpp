#include "pill/Breath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

using namespace velled;

namespace {

void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// The step a value stands on, or -1 between steps.
int stepOf(qreal value, int steps)
{
    const qreal k = value * steps;
    return std::abs(k - std::round(k)) < 1e-6 ? int(std::round(k)) : -1;
}

} // namespace

// Up and back down in whole, even steps of the value: closer together in time where the
// easing is fast, the top at half the cycle and the bottom at its end.
TEST(Breath, WakesWhereTheValueHasMovedByAWholeStep)
{
    for (const auto& [oneWay, steps] : {std::pair{3600, 5}, std::pair{4000, 2}, std::pair{1000, 1}}) {
        SCOPED_TRACE(testing::Message() << oneWay << " ms, " << steps << " steps");
        const Breath breath(oneWay, steps);
        const std::vector<int>& wakes = breath.wakes();
        ASSERT_EQ(int(wakes.size()), 2 * steps);
        EXPECT_EQ(wakes[size_t(steps - 1)], oneWay);
        EXPECT_EQ(wakes.back(), 2 * oneWay);
        for (size_t i = 0; i < wakes.size(); ++i) {
            const int k = int(i) < steps ? int(i) + 1 : 2 * steps - int(i) - 1;
            EXPECT_NEAR(breath.valueAt(wakes[i]), qreal(k) / steps, 1e-3) << "wake " << i;
            if (i > 0) {
                EXPECT_GT(wakes[i], wakes[i - 1]);
            }
        }
        if (steps >= 3) {
            EXPECT_LT(wakes[size_t(steps / 2)] - wakes[size_t(steps / 2 - 1)], wakes[0])
                << "a middle step takes as long as the first";
        }
    }
}

// Running, every value handed on stands on a step and differs from the one before, even
// when the timer is late; paused, nothing comes, and it carries on from where it was.
TEST(Breath, HandsOnOnlyWholeStepsAndRestsWhilePaused)
{
    const int steps = 3;
    Breath breath(150, steps);
    std::vector<qreal> values;
    breath.onValue = [&](qreal v) {
        values.push_back(v);
        // The machine is busy for a while after the second step (2/3 on the way up, at
        // 90 ms): the next wake comes past the top, where 2/3 comes round again on the
        // way down (210 to 240 ms).
        if (values.size() == 2)
            QThread::msleep(135);
    };
    breath.start();
    EXPECT_TRUE(values.empty()) << "starting hands on nothing: the marks stand at the start";
    runFor(700);
    ASSERT_GE(values.size(), 4u) << "two cycles should wake it several times";
    EXPECT_GE(stepOf(values.front(), steps), 1);
    for (size_t i = 1; i < values.size(); ++i) {
        EXPECT_GE(stepOf(values[i], steps), 0) << "value " << values[i] << " between steps";
        EXPECT_NE(values[i], values[i - 1]) << "woke without a change";
    }

    breath.pause();
    const size_t before = values.size();
    runFor(250);
    EXPECT_EQ(values.size(), before);
    EXPECT_EQ(breath.state(), Breath::State::paused);
    breath.start();
    runFor(350);
    EXPECT_GT(values.size(), before + 1);
    breath.stop();
    EXPECT_EQ(breath.state(), Breath::State::stopped);
}
