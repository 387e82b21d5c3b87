/*
 * Drives the scheduler that decides at launch and after a sleep whether to bring up the morning
 * screen. The scheduler asks the store whether the screen is due, logs the decision and then runs
 * the callback, which here answers at once by marking the store active. The clock is fake and
 * moved by hand, and the log lines are compared in full, so the order of steps is under test as
 * well as the outcome.
 */
#include "day/DayStartScheduler.h"
#include "DayTestSupport.h"
#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;
using test::local;

namespace {

const QString lifecycle = QStringLiteral("lifecycle");

// Member order matters: the store takes references to defaults and clock, and the scheduler to the
// store, so each must be built after what it uses. The callback captures this, so a wired fixture
// must stay where it is.
struct Fixture {
    explicit Fixture(QDateTime start = local(2026, 3, 10, 9, 0)) : clock(std::move(start)) {}
    MemoryDefaults defaults;
    test::FakeClock clock;
    DayStartStore store{defaults, clock, [] { return true; }};
    DayStartScheduler scheduler{store, clock};
    int shown = 0;
    void wire()
    {
        scheduler.setMorningScreen([this] {
            ++shown;
            store.markActive(); // the user answers at once
        });
    }
};

TEST(DayStartScheduler, LaunchShowsTheMorningScreenOnceADay)
{
    Fixture f;
    f.wire();
    test::LogCapture logs;
    f.scheduler.start();
    f.scheduler.start(); // a second start does nothing
    EXPECT_EQ(f.shown, 1);
    // The decision is logged before the callback runs, so it still reads unanswered although the
    // callback then marks the day active.
    EXPECT_EQ(logs.messages(lifecycle),
              (QStringList{QStringLiteral("DayStartScheduler started"),
                           QStringLiteral("DayStartScheduler eval(app-launch): shouldShow=yes, state=unanswered"),
                           QStringLiteral("DayStartStore: markActive (morning screen → .active)")}));

    // A relaunch later the same velled-day asks nothing.
    Fixture later(local(2026, 3, 10, 15, 0));
    later.defaults = f.defaults;
    // The fixture's own store was built before the defaults were copied in, so a fresh store and
    // scheduler stand in for the relaunched program.
    DayStartStore store(later.defaults, later.clock, [] { return true; });
    DayStartScheduler relaunched(store, later.clock);
    int shown = 0;
    relaunched.setMorningScreen([&] { ++shown; });
    logs.clear();
    relaunched.start();
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(logs.contains(lifecycle, QStringLiteral("DayStartScheduler eval(app-launch): shouldShow=no, state=active")));
}

TEST(DayStartScheduler, OnlyALongSleepBringsTheMorningScreenBack)
{
    const struct {
        const char* name;
        bool willSleep;
        std::chrono::seconds sleep;
        QString wakeLine;
        bool evaluates;
    } cases[] = {
        {"3 h 59 min", true, 4h - 1min, QStringLiteral("DayStartScheduler: didWake (sleep=14340s)"), false},
        {"4 h minus a fraction", true, 4h - 1s, QStringLiteral("DayStartScheduler: didWake (sleep=14399s)"), false},
        {"exactly 4 h", true, 4h, QStringLiteral("DayStartScheduler: didWake (sleep=14400s)"), true},
        {"a wake without a sleep", false, 10h, QStringLiteral("DayStartScheduler: didWake (sleep=0s)"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Answered Tuesday evening; the sleep ends on Wednesday morning.
        Fixture f(local(2026, 3, 10, 22, 0));
        f.wire();
        f.store.markOff();
        f.scheduler.start();
        // Each sleep here starts at or after Wednesday's 04:00 boundary, yet the rollover is
        // expected only after the willSleep line: going to sleep does not roll the day over,
        // waking does.
        f.clock.setNow(local(2026, 3, 11, 8, 0) - c.sleep);
        test::LogCapture logs;
        if (c.willSleep)
            f.scheduler.willSleep();
        // The extra 500 ms make this sleep 14399.5 s. It must be logged as 14399 and stay below
        // the 4 h limit of 14400, so rounding up would fail here.
        f.clock.setNow(local(2026, 3, 11, 8, 0) + (c.sleep == 4h - 1s ? 500ms : 0ms));
        f.scheduler.didWake();
        QStringList expected;
        if (c.willSleep)
            expected << QStringLiteral("DayStartScheduler: willSleep");
        // The wake rolls the day over first, so the new day's screen can show.
        expected << QStringLiteral("DayStartStore: currentDayMarker → new velled-day")
                 << QStringLiteral("DayStartStore: velled-day rollover → .unanswered") << c.wakeLine;
        if (c.evaluates)
            expected << QStringLiteral("DayStartScheduler eval(wake-long-sleep): shouldShow=yes, state=unanswered")
                     << QStringLiteral("DayStartStore: markActive (morning screen → .active)");
        EXPECT_EQ(logs.messages(lifecycle), expected);
        EXPECT_EQ(f.shown, c.evaluates ? 1 : 0);
    }
}

TEST(DayStartScheduler, WithoutAMorningScreenItStillLogs)
{
    Fixture f;
    test::LogCapture logs;
    f.scheduler.start();
    EXPECT_TRUE(logs.contains(lifecycle, QStringLiteral("DayStartScheduler eval(app-launch): shouldShow=yes, state=unanswered")));
    EXPECT_EQ(f.store.dayState(), DayState::unanswered);
}

} // namespace
