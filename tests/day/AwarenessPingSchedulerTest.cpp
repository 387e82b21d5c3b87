#include "day/AwarenessPingScheduler.h"
#include "DayTestSupport.h"
#include "day/DayStartStore.h"
#include "day/RhythmModeStore.h"
#include "files/Defaults.h"
#include "platform/SoundPlayer.h"
#include "platform/VelledDay.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <random>

using namespace velled;
using namespace std::chrono_literals;
using test::EnvVar;
using test::local;
using Kind = SessionSnapshot::PauseKind;

namespace {

// One program's worth of the day subsystem around a fake focus session.
struct World {
    explicit World(QDateTime start = local(2026, 3, 10, 9, 0), RhythmMode mode = RhythmMode::off) : clock(start)
    {
        modes.setMode(mode);
        session.onChange = [this] { scheduler.sessionChanged(); };
    }
    void advanceTo(qint64 secondsSinceStart)
    {
        clock.advance(std::chrono::milliseconds(secondsSinceStart * 1000 - elapsedMs()));
    }
    qint64 elapsedMs() const { return clock.monotonicMs() - startMs; }

    MemoryDefaults defaults;
    test::FakeClock clock;
    qint64 startMs = clock.monotonicMs();
    DayStartStore days{defaults, clock, [] { return true; }};
    RhythmModeStore modes{defaults};
    test::FakeSession session{clock};
    SoundPlayer sounds{defaults, session.soundOutput()};
    AwarenessPingScheduler scheduler{session, days, modes, sounds, clock};
};

TEST(AwarenessPingScheduler, AnUnansweredPingRepeatsThenCountsAsConfirmed)
{
    World w;
    w.session.startFolvin();
    w.scheduler.start();
    EXPECT_EQ(w.scheduler.pollingInterval(), 60);
    EXPECT_EQ(w.scheduler.rePingInterval(), 20);

    w.advanceTo(60); // the first poll only starts the cadence
    EXPECT_EQ(w.scheduler.memory().lastPingAt, w.clock.now());
    EXPECT_TRUE(w.session.events.isEmpty());
    // Nothing is due before the first poll at least 900 s later, so nothing wakes.
    EXPECT_EQ(w.scheduler.nextPollMonotonicMs(), w.startMs + 960'000);

    w.advanceTo(1300);
    QStringList expected{"960 ping", "960 Funk@0.55", "960 pulse"};
    for (int t = 980; t <= 1120; t += 20)
        expected << QString::number(t) + " Funk@0.55" << QString::number(t) + " pulse";
    // The first poll more than 120 s after the ping; the re-ping due at the same moment finds nothing.
    expected << "1140 clearPing" << "1140 Pop@0.45" << "1140 card:confirmPing";
    EXPECT_EQ(w.session.events, expected);
    EXPECT_FALSE(w.scheduler.isRePinging());
    EXPECT_EQ(w.session.ticks, 3); // 60, 960, 1140

    // The cadence goes on from the ping, not from its expiry.
    w.advanceTo(1900);
    EXPECT_EQ(w.session.eventsNamed("ping"), (QStringList{"960", "1860"}));
}

TEST(AwarenessPingScheduler, RhythmSuggestsAPauseAndThenTheReturn)
{
    World w(local(2026, 3, 10, 9, 0), RhythmMode::mode25);
    w.session.startFolvin();
    w.scheduler.start();

    // Ignored: withdrawn silently at the first poll past 120 s; the next comes 1500 s later.
    w.advanceTo(3100);
    EXPECT_EQ(w.session.eventsNamed("suggestPause"), (QStringList{"1560", "3060"}));
    EXPECT_EQ(w.session.eventsNamed("clearPause"), (QStringList{"1740"}));
    EXPECT_TRUE(w.session.eventsNamed("Pop@0.45").isEmpty());

    // Taken: the break starts at 3077; the return is suggested at the first poll at or
    // after 3377, and past 3497 every poll withdraws and raises it again.
    w.advanceTo(3077);
    w.session.answer();
    w.session.events.clear();
    w.advanceTo(3700);
    EXPECT_EQ(w.session.eventsNamed("suggestResume"), (QStringList{"3420", "3540", "3600", "3660"}));
    EXPECT_EQ(w.session.eventsNamed("clearResume"), (QStringList{"3540", "3600", "3660"}));

    // Back to work: the break counted toward the cadence, which still runs from 3060.
    w.advanceTo(3705);
    w.session.answer();
    w.session.events.clear();
    w.advanceTo(4600);
    EXPECT_EQ(w.session.eventsNamed("suggestPause"), (QStringList{"4560"}));
}

TEST(AwarenessPingScheduler, PausedTimeCountsTowardTheNextPing)
{
    World w;
    w.session.startFolvin();
    w.scheduler.start();
    w.advanceTo(360); // 300 s since the cadence started at 60
    w.session.pause(Kind::openEnded);
    w.advanceTo(360 + 1205);
    EXPECT_TRUE(w.session.events.isEmpty());
    w.session.resume();
    w.advanceTo(1700);
    EXPECT_EQ(w.session.eventsNamed("ping"), (QStringList{"1620"})); // the first poll after the resume
}

TEST(AwarenessPingScheduler, AClosedDayStaysSilentUntilActivated)
{
    World w;
    w.days.markOff();
    w.scheduler.start();
    w.advanceTo(30);
    w.session.startFolvin();
    w.advanceTo(4 * 3600);
    EXPECT_TRUE(w.session.events.isEmpty());
    EXPECT_LE(w.session.ticks, 1); // only to note the new Folvin

    w.advanceTo(4 * 3600 + 10);
    w.days.activateToday();
    w.advanceTo(4 * 3600 + 100);
    EXPECT_EQ(w.session.eventsNamed("ping"), (QStringList{QString::number(4 * 3600 + 60)}));
}

TEST(AwarenessPingScheduler, AChangedRhythmRestartsTheCadence)
{
    World w;
    w.session.startFolvin();
    w.scheduler.start();
    w.advanceTo(810);
    w.modes.setMode(RhythmMode::mode45);
    w.advanceTo(900);
    EXPECT_EQ(w.scheduler.memory().lastPingAt, w.clock.now().addSecs(-60)); // the poll at 840
    w.advanceTo(840 + 2700 + 30);
    EXPECT_EQ(w.session.eventsNamed("suggestPause"), (QStringList{"3540"}));
    EXPECT_TRUE(w.session.eventsNamed("ping").isEmpty());
}

TEST(AwarenessPingScheduler, FastPingShortensEveryLength)
{
    const struct {
        const char* value;
        double workLength;
    } cases[] = {{"10", 10}, {"", 30}, {"abc", 30}, {"2.5", 2.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EnvVar env("VELLED_FAST_PING", c.value);
        World w;
        EXPECT_EQ(w.scheduler.pollingInterval(), 5);
        EXPECT_EQ(w.scheduler.rePingInterval(), 5);
        w.session.startFolvin();
        w.scheduler.start();
        // Answer each ping a second after it comes: one every work length, on the 5 s grid.
        QStringList expected;
        double due = 5 + c.workLength;
        for (int t = 1; t <= 200; ++t) {
            w.advanceTo(t);
            if (w.session.pingActive)
                w.session.answer();
        }
        for (int k = 0; due <= 200; ++k) {
            const int at = int(std::ceil(due / 5.0) * 5);
            expected << QString::number(at);
            due = at + c.workLength;
        }
        EXPECT_EQ(w.session.eventsNamed("ping"), expected);
    }
}

TEST(AwarenessPingScheduler, AfterASleepItPollsOnceAndDoesNotCatchUp)
{
    World w;
    w.session.startFolvin();
    w.scheduler.start();
    w.advanceTo(300);
    w.session.pause(Kind::sleep);
    // Eight hours pass on the wall clock while the monotonic clock stands still.
    w.clock.setNow(w.clock.now().addSecs(8 * 3600));
    w.session.resume();
    w.scheduler.systemDidWake();
    w.clock.advance(0ms);
    const QString wokeAt = QString::number(w.session.secondsSinceStart());
    EXPECT_EQ(w.session.eventsNamed("ping"), (QStringList{wokeAt}));
    EXPECT_EQ(w.session.pulses, 1);

    // Answered, the cadence runs from the wake.
    w.session.answer();
    w.advanceTo(300 + 890);
    EXPECT_EQ(w.session.eventsNamed("ping").size(), 1);
    w.advanceTo(300 + 900);
    EXPECT_EQ(w.session.eventsNamed("ping").size(), 2);

    World idle;
    idle.scheduler.systemDidWake(); // not started: nothing happens
    idle.clock.advance(0ms);
    EXPECT_EQ(idle.session.ticks, 0);
}

// Without a Folvin the scheduler wakes only at each new velled-day, where the day
// store rolls over, whatever the boundary hour and across the spring-forward night.
TEST(AwarenessPingScheduler, WakesAtTheDayBoundaryOnly)
{
    for (const char* hour : {"4", "0", "23", "2"}) {
        SCOPED_TRACE(hour);
        EnvVar boundary("VELLED_DAY_BOUNDARY_HOUR", hour);
        World w(local(2026, 3, 27, 9, 0)); // Friday before the DST change
        w.days.markOff();
        QList<QDateTime> rolledAt;
        QObject::connect(&w.days, &DayStartStore::currentDayMarkerChanged, [&] { rolledAt << w.clock.now(); });
        w.scheduler.start();
        w.advanceTo(4 * 24 * 3600);

        QList<QDateTime> boundaries;
        for (QDateTime d = velledDayStart(local(2026, 3, 27, 9, 0)); boundaries.size() < 4;) {
            d = velledDayStart(d.addSecs(26 * 3600));
            // A start inside the DST gap is polled at the first grid point after it.
            const qint64 offMinute = (d.toMSecsSinceEpoch() - local(2026, 3, 27, 9, 0).toMSecsSinceEpoch()) % 60000;
            boundaries << (offMinute ? d.addMSecs(60000 - offMinute) : d);
        }
        EXPECT_EQ(rolledAt, boundaries);
        EXPECT_EQ(w.session.ticks, 4);
        EXPECT_EQ(w.days.dayState(), DayState::unanswered);
    }
}

TEST(AwarenessPingScheduler, AClockThatJumpsIsPlannedAgain)
{
    World w;
    w.scheduler.start();
    const qint64 tomorrow = w.startMs + 19 * 3600 * 1000; // 04:00 on Wednesday
    EXPECT_EQ(w.scheduler.nextPollMonotonicMs(), tomorrow);
    w.advanceTo(10);
    w.clock.setNow(local(2026, 3, 12, 9, 0));
    w.scheduler.clockJumped();
    EXPECT_EQ(w.scheduler.nextPollMonotonicMs(), w.startMs + 60'000);
    w.advanceTo(60);
    EXPECT_EQ(w.days.currentDayMarker(), local(2026, 3, 12, 4, 0));
}

// The scheduler sleeps until something is due instead of polling every interval.
// Driven through the same random day as a scheduler that is also polled at every
// grid point, it must do exactly the same things at exactly the same moments.
TEST(AwarenessPingScheduler, WakingOnlyWhenDueMatchesPollingEveryInterval)
{
    const struct {
        unsigned seed;
        const char* boundaryHour;
        const char* fastPing;
    } runs[] = {{1, nullptr, nullptr},  {2, nullptr, nullptr}, {3, "0", nullptr},     {4, "23", nullptr},
                {5, "2", nullptr},      {6, nullptr, nullptr}, {7, nullptr, "10"},    {8, "0", "2.5"},
                {9, nullptr, nullptr},  {10, "23", nullptr},   {11, nullptr, nullptr}, {12, "0", nullptr},
                {13, nullptr, "10"},    {14, "23", nullptr},   {15, nullptr, nullptr}, {16, "4", nullptr}};
    int totalDriven = 0, totalPolled = 0;
    QHash<QString, qsizetype> seen;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.seed);
        EnvVar boundary("VELLED_DAY_BOUNDARY_HOUR", run.boundaryHour);
        EnvVar fast("VELLED_FAST_PING", run.fastPing);
        // Saturday evening into the spring-forward night and Sunday.
        World driven(local(2026, 3, 28, 20, 0));
        World polled(local(2026, 3, 28, 20, 0));
        World* worlds[] = {&driven, &polled};
        const qint64 grid = qint64(polled.scheduler.pollingInterval() * 1000);
        for (World* w : worlds)
            w->scheduler.start();

        qint64 nextGridMs = grid;
        const auto advanceTo = [&](qint64 ms) {
            for (; nextGridMs <= ms; nextGridMs += grid) {
                polled.clock.advance(std::chrono::milliseconds(nextGridMs - polled.elapsedMs()));
                // One poll per grid point: a second tick at the same moment is not idle
                // (an overlong break is withdrawn and raised again).
                if (polled.session.lastTickMs != polled.clock.monotonicMs())
                    polled.scheduler.tick();
            }
            for (World* w : worlds)
                w->clock.advance(std::chrono::milliseconds(ms - w->elapsedMs()));
        };

        std::mt19937 random(run.seed);
        const qint64 span = run.fastPing ? 3600'000 : 16 * 3600'000;
        const qint64 meanGap = run.fastPing ? 15'000 : 300'000;
        qint64 t = 0;
        while (t < span) {
            t += 1 + qint64(random() % (2 * meanGap));
            if (t % grid == 0)
                ++t; // a moment shared with a poll has no defined order
            advanceTo(t);
            const int op = int(random() % 100);
            const qint64 sleepSecs = 600 + qint64(random() % (9 * 3600));
            // Mostly a rhythm, so breaks and their reminders come up often.
            const RhythmMode mode = rhythm::allModes[random() % 3 ? 1 + random() % 4 : 0];
            for (World* w : worlds) {
                test::FakeSession& s = w->session;
                if (op < 22)
                    s.answer();
                else if (op < 38)
                    s.startFolvin();
                else if (op < 42)
                    s.endFolvin();
                else if (op < 47)
                    s.pause(Kind::openEnded);
                else if (op < 52)
                    s.resume();
                else if (op < 58)
                    w->modes.setMode(mode);
                else if (op < 61)
                    w->days.markOff();
                else if (op < 64)
                    w->days.activateToday();
                else if (op < 67)
                    w->days.markActive();
                else if (op < 70)
                    w->days.markDismissed();
                else if (op < 74) {
                    s.pause(Kind::sleep);
                    w->clock.setNow(w->clock.now().addSecs(sleepSecs));
                    s.resume();
                    w->scheduler.systemDidWake();
                    w->clock.advance(0ms);
                }
                // otherwise the user just works on
            }
        }
        advanceTo(span + 3600'000);
        const QStringList& a = driven.session.events;
        const QStringList& b = polled.session.events;
        qsizetype firstDiff = 0;
        while (firstDiff < a.size() && firstDiff < b.size() && a[firstDiff] == b[firstDiff])
            ++firstDiff;
        EXPECT_EQ(a.size(), b.size());
        if (firstDiff < a.size() || firstDiff < b.size())
            ADD_FAILURE() << "first difference at " << firstDiff << ": driven "
                          << a.mid(std::max<qsizetype>(0, firstDiff - 4), 10).join(QStringLiteral(", ")).toStdString()
                          << "\n polled " << b.mid(std::max<qsizetype>(0, firstDiff - 4), 10).join(QStringLiteral(", ")).toStdString();
        for (const char* what : {"ping", "suggestPause", "suggestResume", "clearPing", "clearPause", "clearResume"})
            seen[what] += polled.session.eventsNamed(what).size();
        totalDriven += driven.session.ticks;
        totalPolled += polled.session.ticks;
    }
    // The random days went through every kind of raise and expiry.
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        EXPECT_GE(it.value(), 5) << it.key().toStdString();
    }
    // The point of it: far fewer wake-ups.
    EXPECT_LT(totalDriven * 4, totalPolled);
}

} // namespace
