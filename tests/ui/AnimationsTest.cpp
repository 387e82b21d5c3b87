/*
 * Checks the spring curve, the animation that plays it, the easing curve and the switch that turns
 * animations off. The curve is tested by itself first; SpringAnimation is then stepped with
 * setCurrentTime and compared with it, so no real time passes. The on/off switch is static state,
 * so the test that clears it first asserts that it is on and sets it again before its last check.
 */
#include "ui/Animations.h"

#include <QPointF>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace velled;

namespace {

TEST(Spring, StartsAtZeroAndSettlesAtOne)
{
    struct Case {
        Spring spring;
        bool overshoots;
    } cases[] = {
        {{0.35, 0.8}, true},
        {{0.55, 0.825}, true},
        {{0.5, 0.3}, true},
        {{0.4, 1.0}, false},
        {{0.4, 1.6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spring.response << "/" << c.spring.dampingFraction);
        EXPECT_DOUBLE_EQ(c.spring.valueAt(0), 0);
        const double settle = c.spring.settlingTime();
        EXPECT_GT(settle, 0);
        EXPECT_NEAR(c.spring.valueAt(settle), 1, 0.001);
        EXPECT_NEAR(c.spring.valueAt(settle * 3), 1, 0.001);
        // At 90 % of the time the value must still be off by more than half the 0.001 tolerance,
        // so a settling time that is far too long fails.
        EXPECT_GT(std::abs(1 - c.spring.valueAt(settle * 0.9)), 0.0005) << "settling time is not too late";

        // The peak is taken from 400 samples up to the settling time. Damping fractions below 1
        // must pass the end value; 1.0 and 1.6 may exceed it only by rounding.
        double peak = 0;
        for (int i = 1; i <= 400; ++i)
            peak = std::max(peak, c.spring.valueAt(settle * i / 400.0));
        if (c.overshoots)
            EXPECT_GT(peak, 1.001);
        else
            EXPECT_LE(peak, 1.0 + 1e-9);
        EXPECT_EQ(c.spring.durationMs(), int(std::ceil(settle * 1000)));
    }
    // Slower springs and bouncier springs take longer.
    EXPECT_GT((Spring{0.8, 0.8}).settlingTime(), (Spring{0.4, 0.8}).settlingTime());
    EXPECT_GT((Spring{0.4, 0.3}).settlingTime(), (Spring{0.4, 0.9}).settlingTime());
    // No response: it is already there.
    EXPECT_EQ((Spring{0, 1}).durationMs(), 0);
    EXPECT_DOUBLE_EQ((Spring{0, 1}).valueAt(0.01), 1);
}

TEST(SpringAnimation, FollowsTheSpringBetweenItsValues)
{
    const Spring spring{0.5, 0.5};
    SpringAnimation anim(spring);
    anim.setStartValue(QPointF(0, 0));
    anim.setEndValue(QPointF(100, 40));
    EXPECT_EQ(anim.duration(), spring.durationMs());

    double maxX = 0;
    for (int t = 0; t <= anim.duration(); t += 10) {
        anim.setCurrentTime(t);
        maxX = std::max(maxX, anim.currentValue().toPointF().x());
        const double expected = spring.valueAt(t / 1000.0);
        EXPECT_NEAR(anim.currentValue().toPointF().y(), 40 * expected, 1e-6);
    }
    EXPECT_GT(maxX, 100) << "the value overshoots like the spring";
    // Steps of 10 ms can miss the last moment. The spring is only near 1 there, yet the animation
    // must give its end value itself.
    anim.setCurrentTime(anim.duration());
    EXPECT_EQ(anim.currentValue().toPointF(), QPointF(100, 40));
}

TEST(Animations, OffMeansAtTheEndAtOnce)
{
    ASSERT_TRUE(Animations::enabled());
    Animations::setEnabled(false);

    QVariantAnimation finite;
    finite.setStartValue(0.0);
    finite.setEndValue(1.0);
    finite.setDuration(400);
    int finished = 0;
    // Connected before the start, because the signal has to come during that call: the count is
    // read right after it.
    QObject::connect(&finite, &QAbstractAnimation::finished, [&] { ++finished; });
    Animations::start(&finite);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(finite.state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(finite.currentValue().toDouble(), 1.0);

    QVariantAnimation endless;
    endless.setStartValue(0.92);
    endless.setEndValue(1.0);
    endless.setDuration(4000);
    // A loop count of -1 repeats without end, so there is no final value to jump to; the animation
    // must rest at its start value, 0.92.
    endless.setLoopCount(-1);
    Animations::start(&endless);
    EXPECT_EQ(endless.state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(endless.currentValue().toDouble(), 0.92);

    Animations::setEnabled(true);
    QVariantAnimation running;
    running.setStartValue(0.0);
    running.setEndValue(1.0);
    running.setDuration(400);
    Animations::start(&running);
    EXPECT_EQ(running.state(), QAbstractAnimation::Running);
}

TEST(Animations, EaseInEaseOutIsSymmetric)
{
    const QEasingCurve curve = Animations::easeInEaseOut();
    EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.5, 1e-3);
    EXPECT_LT(curve.valueForProgress(0.2), 0.2);
    // Symmetry about the midpoint: the progress gained by 0.2 equals what is still missing at 0.8,
    // so the two values add up to 1.
    EXPECT_NEAR(curve.valueForProgress(0.2) + curve.valueForProgress(0.8), 1, 1e-3);
}

} // namespace
