// Midnight, announced and unannounced sleep, and clock changes, as the store hears them.
#include "StoreHarness.h"

#include "store/SystemEventWatcher.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// Merges four signals into one list, so a test can check their order against each other as well as
// their number. The lambdas hold the address of this object and have no context object, so it must
// stay in place for as long as the watcher can emit.
struct Heard {
    QStringList events;
    explicit Heard(SystemEventWatcher& w, const FakeClock& clock)
    {
        QObject::connect(&w, &SystemEventWatcher::willSleep, [this] { events.append(QStringLiteral("sleep")); });
        QObject::connect(&w, &SystemEventWatcher::didWake, [this] { events.append(QStringLiteral("wake")); });
        QObject::connect(&w, &SystemEventWatcher::sleptUnnoticed, [this](const QDateTime& since) {
            events.append(QStringLiteral("slept since ") + since.toString(QStringLiteral("dd HH:mm:ss")));
        });
        // The signal's own arguments are not used; the stamp is the fake clock's time at the
        // emission, which shows when the announcement came.
        QObject::connect(&w, &SystemEventWatcher::calendarDayChanged, [this, &clock] {
            events.append(QStringLiteral("day ") + clock.now().toString(QStringLiteral("dd HH:mm:ss")));
        });
    }
};

TEST(SystemEventWatcher, AnnouncesEachNewCalendarDayAtMidnightAcrossDaylightSaving)
{
    struct Case {
        QDateTime start;
        double hours;
        QStringList expected;
    };
    // From 23:59, half an hour passes one midnight. From 28 March 22:00 the midnights come after
    // 2, 2+23=25 and 25+24=49 hours, so 49.5 hours pass three. In October they come after 2,
    // 2+25=27 and 51 hours, hence 51.5. A timer that counted 24 hours per day would miss the
    // stamps of 00:00:00.
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(23, 59), Qt::LocalTime), 0.5, {QStringLiteral("day 11 00:00:00")}},
        // 29 March has 23 hours in Berlin, 25 October 25.
        {QDateTime(QDate(2026, 3, 28), QTime(22, 0), Qt::LocalTime), 49.5,
         {QStringLiteral("day 29 00:00:00"), QStringLiteral("day 30 00:00:00"), QStringLiteral("day 31 00:00:00")}},
        {QDateTime(QDate(2026, 10, 24), QTime(22, 0), Qt::LocalTime), 51.5,
         {QStringLiteral("day 25 00:00:00"), QStringLiteral("day 26 00:00:00"), QStringLiteral("day 27 00:00:00")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString());
        FakeClock clock(c.start);
        SystemEventWatcher watcher(clock);
        Heard heard(watcher, clock);
        // Started after the listener is connected, so that an early emission would be heard too.
        watcher.start();
        clock.advanceSecs(c.hours * 3600);
        EXPECT_EQ(heard.events, c.expected);
    }
}

TEST(SystemEventWatcher, FindsSleepThatWasNotAnnouncedFromTheClockJump)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::LocalTime));
    SystemEventWatcher watcher(clock);
    Heard heard(watcher, clock);
    watcher.start();
    clock.advanceSecs(40); // last check at 10:00:30
    // Moves the wall clock alone, from 10:00:40 to 12:00:40. The next check falls 30 seconds after
    // the last one by the timer but two hours and 30 seconds later by the wall clock, and that
    // difference is the sleep. The report names the last check, 10:00:30, as the latest moment
    // known to be awake.
    clock.setNow(clock.now().addSecs(2 * 3600));
    clock.advanceSecs(20);
    EXPECT_EQ(heard.events, QStringList{QStringLiteral("slept since 10 10:00:30")});

    // Drift within the tolerance (a slow timer, NTP) is not sleep.
    heard.events.clear();
    clock.setNow(clock.now().addSecs(45));
    // A full minute covers two of the half-minute checks, so the 45-second jump is seen and also
    // not reported late.
    clock.advanceSecs(60);
    EXPECT_TRUE(heard.events.isEmpty());
}

TEST(SystemEventWatcher, AnAnnouncedSleepIsNotReportedTwice)
{
    // After a real wake the periodic check and the wake message can come in either order, and both
    // have to give one sleep, one wake and one new day.
    for (bool wakeBeforeCheck : {true, false}) {
        SCOPED_TRACE(wakeBeforeCheck);
        FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(22, 0), Qt::LocalTime));
        SystemEventWatcher watcher(clock);
        Heard heard(watcher, clock);
        watcher.start();
        clock.advanceSecs(10);
        watcher.prepareForSleep(true);
        // The announcement is repeated on purpose: one "sleep" is expected from the two.
        watcher.prepareForSleep(true);
        // Asleep overnight: the monotonic clock stands still.
        clock.setNow(QDateTime(QDate(2026, 3, 11), QTime(7, 0), Qt::LocalTime));
        if (wakeBeforeCheck) {
            watcher.prepareForSleep(false);
            // The new day was already announced at 07:00:00 by the wake itself. The checks in this
            // minute must neither repeat it nor report the night as unnoticed sleep.
            clock.advanceSecs(60);
        } else {
            // Ten seconds had passed since the start, so the 30-second check falls 20 seconds into
            // this step, at 07:00:20. It finds the new day but keeps silent about the jump,
            // because that sleep was announced. The wake message follows at 07:00:25.
            clock.advanceSecs(25);
            watcher.prepareForSleep(false);
        }
        const QStringList expected = wakeBeforeCheck
            ? QStringList{QStringLiteral("sleep"), QStringLiteral("wake"), QStringLiteral("day 11 07:00:00")}
            : QStringList{QStringLiteral("sleep"), QStringLiteral("day 11 07:00:20"), QStringLiteral("wake")};
        EXPECT_EQ(heard.events, expected)
            << heard.events.join(QStringLiteral(", ")).toStdString();
        // The midnight timer is armed for the new day, not left on the old one.
        heard.events.clear();
        // Seventeen hours lead to 00:01:00 or 00:00:25 on the 12th, depending on the order above,
        // so exactly one midnight is passed.
        clock.advanceSecs(17 * 3600);
        EXPECT_EQ(heard.events, QStringList{QStringLiteral("day 12 00:00:00")});
    }
}

TEST(SystemEventWatcher, AClockSetBackAcrossMidnightReloadsTheDay)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 11), QTime(0, 5), Qt::LocalTime));
    SystemEventWatcher watcher(clock);
    Heard heard(watcher, clock);
    watcher.start();
    // Back from 00:05 on the 11th to 23:00 on the 10th. The check 30 seconds later sees a
    // different date and announces the 10th. The following hour ends at 00:00:30, so the 11th is
    // announced again at its midnight. The backward jump is not taken for sleep.
    clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(23, 0), Qt::LocalTime));
    clock.advanceSecs(30);
    clock.advanceSecs(3600);
    EXPECT_EQ(heard.events, (QStringList{QStringLiteral("day 10 23:00:30"), QStringLiteral("day 11 00:00:00")}));
}

TEST(SystemEventWatcher, DrivesTheStoreThroughAnUnannouncedSleepAndMidnight)
{
    StoreHarness h;
    // Set before the store is built, so that it begins on the evening of the 10th.
    h.clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(23, 0), Qt::LocalTime));
    auto store = h.make();
    SystemEventWatcher watcher(h.clock);
    QObject::connect(&watcher, &SystemEventWatcher::willSleep, store.get(), &FolvinStore::systemWillSleep);
    QObject::connect(&watcher, &SystemEventWatcher::didWake, store.get(), &FolvinStore::systemDidWake);
    QObject::connect(&watcher, &SystemEventWatcher::sleptUnnoticed, store.get(), &FolvinStore::systemSleptUnnoticed);
    QObject::connect(&watcher, &SystemEventWatcher::calendarDayChanged, store.get(), &FolvinStore::dayChanged);
    watcher.start();
    // One finished session belongs to the 10th and a second one is left running. The empty list at
    // the end therefore shows that the day was changed, not that nothing had been finished.
    store->start(QStringLiteral("Evening"));
    store->done(std::nullopt);
    store->start(QStringLiteral("Night"));
    // Exactly one check interval, so the time noted next is that of the last check before the
    // jump.
    h.clock.advanceSecs(30);
    const QDateTime lastCheck = h.clock.now();
    h.clock.setNow(QDateTime(QDate(2026, 3, 11), QTime(8, 0), Qt::LocalTime));
    h.clock.advanceSecs(30);

    // Fatal on purpose, because the lines below index the first pause. The gap became one pause of
    // the sleep kind that starts at the last check and is already closed, so the running session
    // goes on.
    ASSERT_EQ(store->current()->pauses.size(), 1);
    EXPECT_EQ(store->current()->pauses[0].startedAt, lastCheck);
    EXPECT_EQ(store->current()->pauses[0].kind, PauseInterval::Kind::sleep);
    EXPECT_FALSE(store->current()->isPaused());
    EXPECT_TRUE(store->todaysFolvins().isEmpty());
}

} // namespace
