/*
 * Exercises the store that keeps the user's answer for the current velled-day, the weekday
 * schedule, the vacation end and the date the morning screen was last shown. A typical test seeds
 * the defaults, builds the store so that it loads them, moves the fake clock and then compares
 * state, stored text, signals and log lines. Rollover ties these together: once the clock passes
 * the day boundary, checkRollover moves the day marker and resets an outdated answer. The boundary
 * hour comes from an environment variable, which has to be set before the store is built.
 */
#include "day/DayStartStore.h"
#include "DayTestSupport.h"
#include "day/Weekday.h"
#include "files/Defaults.h"
#include "files/Paths.h"
#include "platform/VelledDay.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velled;
using test::EnvVar;
using test::local;

namespace {

const QString lifecycle = QStringLiteral("lifecycle");
// When an answered day ends the store logs both lines, the marker first and the reset second. The
// tests compare whole lists, so swapping the two steps would fail them.
const QString markerLine = QStringLiteral("DayStartStore: currentDayMarker → new velled-day");
const QString rolloverLine = QStringLiteral("DayStartStore: velled-day rollover → .unanswered");

// The store is built by make() and not with the fixture, because it loads its values on
// construction and tests need to seed the defaults first. It is declared last so that it is
// destroyed before the defaults and clock it refers to.
struct Fixture {
    explicit Fixture(QDateTime start = local(2026, 3, 10, 9, 0)) : clock(std::move(start)) {}
    DayStartStore& make()
    {
        // The onboarding flag is passed as a callback reading the fixture's member, so a test can
        // set it without rebuilding anything else.
        store = std::make_unique<DayStartStore>(defaults, clock, [this] { return onboarded; });
        return *store;
    }
    MemoryDefaults defaults;
    test::FakeClock clock;
    bool onboarded = true;
    std::unique_ptr<DayStartStore> store;
};

TEST(Weekday, SundayIsOneAndQtCountsFromMonday)
{
    // 2026-03-08 is a Sunday.
    for (int i = 0; i < 7; ++i) {
        // For i = 0 the date is Sunday 8 March: of() gives 1 and toQt() gives 7, the one day where
        // the two numberings are not simply one apart.
        const QDate date(2026, 3, 8 + i);
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(weekday::of(date), i + 1);
        EXPECT_EQ(weekday::toQt(weekday::of(date)), date.dayOfWeek());
        EXPECT_EQ(weekday::fromQt(date.dayOfWeek()), i + 1);
    }
}

TEST(DayStartStore, FirstLaunchIsUnansweredOnWeekdaysAndWritesNothing)
{
    Fixture f;
    test::LogCapture logs;
    DayStartStore& s = f.make();
    EXPECT_EQ(s.dayState(), DayState::unanswered);
    EXPECT_EQ(s.lastShownDate(), std::nullopt);
    EXPECT_EQ(s.vacationUntil(), std::nullopt);
    // Sunday is 1, so 2 to 6 is Monday to Friday, the schedule used when nothing is stored.
    EXPECT_EQ(s.activeWeekdays(), (QSet<int>{2, 3, 4, 5, 6}));
    // At 09:00 the current velled-day is the one that began at 04:00 the same morning; the marker
    // holds that start, not the present time.
    EXPECT_EQ(s.currentDayMarker(), local(2026, 3, 10, 4));
    EXPECT_TRUE(f.defaults.keys().isEmpty());
    EXPECT_TRUE(logs.messages(lifecycle).isEmpty());
}

TEST(DayStartStore, LoadingKeepsGoodValuesAndDropsBadOnesSilently)
{
    // An invalid QVariant means the key is absent. State names are matched with their case, so
    // "Active" is dropped, and weekday pieces are not trimmed, so " 2,3, 4" leaves only 3. When no
    // piece survives, the default schedule applies. The stored times are UTC and local time is an
    // hour ahead in March, so 07:30Z is expected as 08:30.
    const struct {
        const char* name;
        QVariant dayState, weekdays, lastShown, vacation;
        DayState expectedState;
        QSet<int> expectedWeekdays;
        std::optional<QDateTime> expectedLastShown, expectedVacation;
    } cases[] = {
        {"good values", QStringLiteral("dismissed"), QStringLiteral("1,7"), QStringLiteral("2026-03-10T07:30:00.000Z"),
         QStringLiteral("2026-03-20T11:00:00.000Z"), DayState::dismissed, {1, 7}, local(2026, 3, 10, 8, 30),
         local(2026, 3, 20, 12, 0)},
        {"pieces that are no weekday are dropped", QStringLiteral("Active"), QStringLiteral("7,,1,9,x"), {}, {},
         DayState::unanswered, {1, 7}, std::nullopt, std::nullopt},
        {"empty weekday text", QStringLiteral(""), QStringLiteral(""), QStringLiteral("yesterday"), QStringLiteral(""),
         DayState::unanswered, {2, 3, 4, 5, 6}, std::nullopt, std::nullopt},
        {"no weekday in range", {}, QStringLiteral("0,8"), {}, {}, DayState::unanswered, {2, 3, 4, 5, 6},
         std::nullopt, std::nullopt},
        {"a piece with a blank is dropped", {}, QStringLiteral(" 2,3, 4"), {}, {}, DayState::unanswered, {3},
         std::nullopt, std::nullopt},
        {"a typed date is a date too", {}, {}, QDateTime(local(2026, 3, 10, 6, 0)), {}, DayState::unanswered,
         {2, 3, 4, 5, 6}, local(2026, 3, 10, 6, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Skipping invalid values keeps the key missing; storing them would test an empty value
        // instead of an absent one.
        const auto put = [&](const QString& key, const QVariant& v) {
            if (v.isValid())
                f.defaults.setValue(key, v);
        };
        put(DayStartStore::dayStateKey, c.dayState);
        put(DayStartStore::activeWeekdaysKey, c.weekdays);
        put(DayStartStore::lastShownDateKey, c.lastShown);
        put(DayStartStore::vacationUntilKey, c.vacation);
        const QStringList keysBefore = f.defaults.keys();
        DayStartStore& s = f.make();
        EXPECT_EQ(s.dayState(), c.expectedState);
        EXPECT_EQ(s.activeWeekdays(), c.expectedWeekdays);
        EXPECT_EQ(s.lastShownDate(), c.expectedLastShown);
        EXPECT_EQ(s.vacationUntil(), c.expectedVacation);
        // Loading writes nothing back, bad values included.
        EXPECT_EQ(f.defaults.keys().size(), keysBefore.size());
        // The bad text must still be there word for word: falling back to the default schedule
        // happens in memory only.
        if (c.weekdays.isValid()) {
            EXPECT_EQ(f.defaults.value(DayStartStore::activeWeekdaysKey), c.weekdays);
        }
    }
}

TEST(DayStartStore, EverythingSurvivesARestartThroughTheSettingsFile)
{
    const QString path = paths::defaultsFile();
    // The odd 123 ms show that the last-shown date keeps its milliseconds through the file.
    test::FakeClock clock(local(2026, 3, 10, 9, 0, 0).addMSecs(123));
    const QDateTime vacation(QDate(2026, 3, 13), QTime(23, 0), Qt::UTC);
    {
        // The inner scope ends the first store and its settings object before the same path is
        // opened again, so the second store can only know what reached the file.
        IniDefaults defaults(path);
        DayStartStore s(defaults, clock, [] { return true; });
        s.setActiveWeekdays({1, 4, 7});
        s.setVacationUntil(vacation);
        s.markOff();
    }
    IniDefaults defaults(path);
    // 22:00 is still the same velled-day as 09:00, so loading must keep the off answer and not
    // roll it over.
    clock.setNow(local(2026, 3, 10, 22, 0));
    DayStartStore s(defaults, clock, [] { return true; });
    EXPECT_EQ(s.activeWeekdays(), (QSet<int>{1, 4, 7}));
    // The set has no order of its own, but the stored text lists the weekdays ascending.
    EXPECT_EQ(defaults.stringValue(DayStartStore::activeWeekdaysKey), QStringLiteral("1,4,7"));
    EXPECT_EQ(s.vacationUntil(), vacation);
    EXPECT_EQ(s.lastShownDate(), local(2026, 3, 10, 9, 0, 0).addMSecs(123));
    EXPECT_EQ(s.dayState(), DayState::off);
}

TEST(DayStartStore, WeekdayScheduleKeepsOnlyRealWeekdays)
{
    // An absent stored value means that nothing was written, and the test then also expects no
    // signal. The given set is filtered first: {1, 7, 9} becomes {1, 7}, and {0, 8} becomes empty
    // and is ignored without a log line. A set equal to the current one is logged but neither
    // written nor announced.
    const struct {
        const char* name;
        QSet<int> given;
        QSet<int> expected;
        std::optional<QString> stored;
        QStringList logged;
    } cases[] = {
        {"nothing in range: no change, no log", {0, 8}, {2, 3, 4, 5, 6}, std::nullopt, {}},
        {"empty: no change, no log", {}, {2, 3, 4, 5, 6}, std::nullopt, {}},
        {"out-of-range members dropped", {1, 7, 9}, {1, 7}, QStringLiteral("1,7"),
         {QStringLiteral("DayStartStore: activeWeekdays → [1, 7]")}},
        {"the same set: logged, not written", {6, 5, 4, 3, 2}, {2, 3, 4, 5, 6}, std::nullopt,
         {QStringLiteral("DayStartStore: activeWeekdays → [2, 3, 4, 5, 6]")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        DayStartStore& s = f.make();
        int notified = 0;
        QObject::connect(&s, &DayStartStore::activeWeekdaysChanged, [&] { ++notified; });
        test::LogCapture logs;
        s.setActiveWeekdays(c.given);
        EXPECT_EQ(s.activeWeekdays(), c.expected);
        EXPECT_EQ(f.defaults.stringValue(DayStartStore::activeWeekdaysKey), c.stored);
        EXPECT_EQ(notified, c.stored ? 1 : 0);
        EXPECT_EQ(logs.messages(lifecycle), c.logged);
    }
}

TEST(DayStartStore, AnAnswerRollsOverAtTheDayBoundary)
{
    // One moment on the way through the night, with the state and the log lines expected there.
    // The checks of a case share one store and run in time order, so a later one relies on the
    // rollover done by an earlier one.
    struct Check {
        QDateTime at;
        DayState expected;
        QStringList logged;
    };
    // With boundary 23, an answer at 22:30 on 9 March belongs to the velled-day begun at 23:00 on
    // the 8th and lasts only half an hour. With boundary 2 on the spring-forward night, 02:00 does
    // not exist because clocks go from 02:00 to 03:00, so the new day starts at 03:00.
    const struct {
        const char* name;
        const char* boundaryHour;
        QDateTime answeredAt;
        std::vector<Check> checks;
    } cases[] = {
        {"default 04:00", nullptr, local(2026, 3, 9, 23, 0),
         {{local(2026, 3, 10, 3, 59), DayState::off, {}},
          {local(2026, 3, 10, 4, 0), DayState::unanswered, {markerLine, rolloverLine}},
          {local(2026, 3, 10, 4, 1), DayState::unanswered, {}}}},
        {"boundary 0 is midnight", "0", local(2026, 3, 9, 23, 0),
         {{local(2026, 3, 9, 23, 59, 59), DayState::off, {}},
          {local(2026, 3, 10, 0, 0), DayState::unanswered, {markerLine, rolloverLine}}}},
        {"boundary 23: 22:30 still belongs to the day before", "23", local(2026, 3, 9, 22, 30),
         {{local(2026, 3, 9, 22, 59), DayState::off, {}},
          {local(2026, 3, 9, 23, 0), DayState::unanswered, {markerLine, rolloverLine}}}},
        {"spring-forward night, 04:00", nullptr, local(2026, 3, 28, 5, 0),
         {{local(2026, 3, 29, 3, 59), DayState::off, {}},
          {local(2026, 3, 29, 4, 0), DayState::unanswered, {markerLine, rolloverLine}}}},
        {"spring-forward night, boundary in the gap", "2", local(2026, 3, 28, 12, 0),
         {{local(2026, 3, 29, 1, 59), DayState::off, {}},
          {local(2026, 3, 29, 3, 0), DayState::unanswered, {markerLine, rolloverLine}}}},
        {"fall-back night, boundary 23", "23", local(2026, 10, 24, 23, 30),
         {{local(2026, 10, 25, 22, 59), DayState::off, {}},
          {local(2026, 10, 25, 23, 0), DayState::unanswered, {markerLine, rolloverLine}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable must be in place before the store is made, since the store works out its
        // day marker then. The cases with a null hour run with the default of 04:00.
        EnvVar boundary("VELLED_DAY_BOUNDARY_HOUR", c.boundaryHour);
        Fixture f(c.answeredAt);
        DayStartStore& s = f.make();
        s.markOff();
        for (const Check& check : c.checks) {
            SCOPED_TRACE(check.at.toString(Qt::ISODate).toStdString());
            // A fresh capture for each check keeps earlier rollover lines out; that is how the
            // 04:01 check proves that a second call in the same day logs nothing.
            test::LogCapture logs;
            f.clock.setNow(check.at);
            // This has to be asked before checkRollover, which moves the marker and so makes the
            // answer no.
            EXPECT_EQ(s.needsRollover(check.at), !check.logged.isEmpty());
            s.checkRollover();
            EXPECT_EQ(s.dayState(), check.expected);
            // The reset is written to the defaults too, so a restart would not load yesterday's
            // answer.
            EXPECT_EQ(f.defaults.stringValue(DayStartStore::dayStateKey), dayrules::rawValue(check.expected));
            EXPECT_EQ(logs.messages(lifecycle), check.logged);
            EXPECT_EQ(s.currentDayMarker(), velledDayStart(check.at));
        }
    }
}

TEST(DayStartStore, ActivateTodayHoldsForTheRestOfTheVelledDay)
{
    // Monday's off answer leaves a last-shown date from the day before, which is what makes the
    // activation on Tuesday a real test of where the rollover gets its date.
    Fixture f(local(2026, 3, 9, 10, 0)); // Monday
    DayStartStore& s = f.make();
    s.markOff();
    f.clock.setNow(local(2026, 3, 10, 9, 0));
    s.checkRollover();
    ASSERT_EQ(s.dayState(), DayState::unanswered);

    f.clock.setNow(local(2026, 3, 10, 9, 5));
    s.activateToday();
    // The last-shown date stays on Monday, so it is already outdated when Tuesday's activation is
    // checked. The rollover must go by the date of the state itself; judged by the last-shown
    // date, the activation would be lost at the 09:06 check.
    EXPECT_EQ(s.lastShownDate(), local(2026, 3, 9, 10, 0)); // the menu does not count as shown
    for (const QDateTime& later : {local(2026, 3, 10, 9, 6), local(2026, 3, 11, 3, 59)}) {
        f.clock.setNow(later);
        s.checkRollover();
        EXPECT_EQ(s.dayState(), DayState::active) << later.toString(Qt::ISODate).toStdString();
    }
    // A restart keeps it too.
    Fixture restarted(local(2026, 3, 10, 18, 0));
    // The defaults are copied before make(), so the new store loads the activation together with
    // its date.
    restarted.defaults = f.defaults;
    EXPECT_EQ(restarted.make().dayState(), DayState::active);

    f.clock.setNow(local(2026, 3, 11, 4, 0));
    s.checkRollover();
    EXPECT_EQ(s.dayState(), DayState::unanswered);
}

TEST(DayStartStore, AnswersStoredWithoutAStateDateFollowTheLastShownDate)
{
    // With no date for the state, the last-shown date takes its place. 09:00Z on 9 March is before
    // the boundary at 04:00 on the 10th, so off is reset; 07:00Z on the 10th is 08:00 local time
    // and after it, so dismissed stays. With neither date there is nothing to compare, and the
    // answer is kept.
    const struct {
        const char* name;
        const char* state;
        std::optional<QString> lastShown;
        DayState expected;
    } cases[] = {
        {"active without any date is never reset", "active", std::nullopt, DayState::active},
        {"off shown yesterday is reset", "off", QStringLiteral("2026-03-09T09:00:00.000Z"), DayState::unanswered},
        {"dismissed shown today stays", "dismissed", QStringLiteral("2026-03-10T07:00:00.000Z"), DayState::dismissed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(local(2026, 3, 10, 12, 0));
        f.defaults.setValue(DayStartStore::dayStateKey, QString::fromLatin1(c.state));
        if (c.lastShown)
            f.defaults.setValue(DayStartStore::lastShownDateKey, *c.lastShown);
        // No checkRollover call is made here: building the store is enough to reset an outdated
        // answer.
        EXPECT_EQ(f.make().dayState(), c.expected);
    }
}

TEST(DayStartStore, WeekdayAndVacationFollowTheVelledDay)
{
    // Friday 13 March 2026, given as the UTC instant of its local midnight.
    const QDateTime friday(QDate(2026, 3, 12), QTime(23, 0), Qt::UTC);
    // A vacation covers the velled-day that holds noon of its last calendar date. With boundary 4,
    // noon on Friday lies in the day begun at Friday 04:00, so the vacation lasts until Saturday
    // 03:59. With boundary 13 that noon still belongs to the day begun at Thursday 13:00, so the
    // vacation is over at 13:00 on Friday. Weekday and vacation are judged separately, and both
    // can be true, as at 03:59 on the Monday after the vacation Sunday.
    const struct {
        const char* name;
        const char* boundaryHour;
        QDateTime now;
        std::optional<QDateTime> vacationUntil;
        bool inactiveWeekday, onVacation;
    } cases[] = {
        {"02:00 on Saturday is still Friday", nullptr, local(2026, 3, 14, 2, 0), std::nullopt, false, false},
        {"04:00 on Saturday is Saturday", nullptr, local(2026, 3, 14, 4, 0), std::nullopt, true, false},
        {"boundary 0: 00:30 on Saturday is Saturday", "0", local(2026, 3, 14, 0, 30), std::nullopt, true, false},
        // A velled-day is named by the calendar day it starts on.
        {"boundary 23: Monday 22:00 still counts as Sunday", "23", local(2026, 3, 16, 22, 0), std::nullopt, true,
         false},
        {"boundary 23: Monday from 23:00", "23", local(2026, 3, 16, 23, 0), std::nullopt, false, false},
        {"a vacation starts when it is set", nullptr, local(2026, 3, 10, 9, 0), friday, false, true},
        {"the vacation day itself", nullptr, local(2026, 3, 13, 23, 0), friday, false, true},
        {"before Saturday's boundary", nullptr, local(2026, 3, 14, 3, 59), friday, false, true},
        {"the day after is no vacation", nullptr, local(2026, 3, 14, 4, 0), friday, true, false},
        {"boundary 13: noon of Friday is Thursday's day", "13", local(2026, 3, 13, 12, 59), friday, false, true},
        {"boundary 13: Friday's own day is free", "13", local(2026, 3, 13, 13, 0), friday, false, false},
        {"vacation ending on the spring-forward Sunday", nullptr, local(2026, 3, 30, 3, 59),
         local(2026, 3, 29, 9, 0), true, true},
        {"and Monday is a working day", nullptr, local(2026, 3, 30, 4, 0), local(2026, 3, 29, 9, 0), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvVar boundary("VELLED_DAY_BOUNDARY_HOUR", c.boundaryHour);
        Fixture f(c.now);
        DayStartStore& s = f.make();
        s.setVacationUntil(c.vacationUntil);
        EXPECT_EQ(s.isInactiveWeekday(), c.inactiveWeekday);
        EXPECT_EQ(s.isOnVacation(), c.onVacation);
    }
}

TEST(DayStartStore, TheDayGate)
{
    // Active opens the day even on vacation and on an inactive weekday, while off closes an
    // ordinary working day. Unanswered and dismissed behave alike: open unless a vacation or an
    // inactive weekday closes them.
    const struct {
        DayState state;
        bool onVacation, inactive, open;
    } cases[] = {
        {DayState::off, false, false, false},        {DayState::active, true, true, true},
        {DayState::unanswered, false, false, true},  {DayState::unanswered, true, false, false},
        {DayState::unanswered, false, true, false},  {DayState::dismissed, false, false, true},
        {DayState::dismissed, true, false, false},   {DayState::dismissed, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dayrules::rawValue(c.state).toStdString() + (c.onVacation ? " vacation" : "")
                     + (c.inactive ? " inactive" : ""));
        EXPECT_EQ(dayrules::isDayOpen(c.state, c.onVacation, c.inactive), c.open);
    }

    // Saturday: the menu's "Activate today" opens the gate, "Not working today" closes
    // a working day; neither brings the morning screen.
    Fixture f(local(2026, 3, 14, 10, 0));
    DayStartStore& s = f.make();
    EXPECT_FALSE(s.isDayOpen());
    s.activateToday();
    EXPECT_TRUE(s.isDayOpen());
    // The screen stays away because Saturday is not in the schedule, not because the day was
    // activated; on a working day an activation alone does not hold it back.
    EXPECT_FALSE(s.shouldShowMorningScreen());
    Fixture weekday;
    weekday.make().markOff();
    EXPECT_FALSE(weekday.store->isDayOpen());
}

TEST(DayStartStore, MorningScreenIsDueOncePerWorkingDay)
{
    // The boundary itself counts as part of the new day: a screen shown at exactly 04:00 was shown
    // today, while one shown at 03:59 belongs to yesterday and the next is due. Onboarding,
    // vacation and weekday can each hold the screen back on their own.
    const struct {
        const char* name;
        bool onboarded;
        std::optional<QDateTime> lastShown;
        std::optional<QDateTime> vacationUntil;
        QDateTime now;
        bool expected;
    } cases[] = {
        {"working day, never shown", true, std::nullopt, std::nullopt, local(2026, 3, 10, 9, 0), true},
        {"onboarding not finished", false, std::nullopt, std::nullopt, local(2026, 3, 10, 9, 0), false},
        {"shown earlier this velled-day", true, local(2026, 3, 10, 4, 0), std::nullopt, local(2026, 3, 10, 9, 0),
         false},
        {"shown before the boundary", true, local(2026, 3, 10, 3, 59), std::nullopt, local(2026, 3, 10, 9, 0), true},
        {"on vacation", true, std::nullopt, local(2026, 3, 12, 0, 0), local(2026, 3, 10, 9, 0), false},
        {"Saturday", true, std::nullopt, std::nullopt, local(2026, 3, 14, 9, 0), false},
        {"Monday 02:00 is still Sunday", true, std::nullopt, std::nullopt, local(2026, 3, 16, 2, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.now);
        f.onboarded = c.onboarded;
        // The date is seeded as UTC text with milliseconds, a form the store can load, and before
        // make(), because the store reads it on construction.
        if (c.lastShown)
            f.defaults.setValue(DayStartStore::lastShownDateKey, c.lastShown->toUTC().toString(Qt::ISODateWithMs));
        DayStartStore& s = f.make();
        s.setVacationUntil(c.vacationUntil);
        EXPECT_EQ(s.shouldShowMorningScreen(), c.expected);
    }

    // The state is not consulted: activated from the menu, the screen is still due.
    Fixture f;
    // Activating leaves the last-shown date untouched, so the screen remains due; markActive sets
    // that date, and this is what ends it for the day.
    f.make().activateToday();
    EXPECT_TRUE(f.store->shouldShowMorningScreen());
    f.store->markActive();
    EXPECT_FALSE(f.store->shouldShowMorningScreen());
}

TEST(DayStartStore, SettersWriteLogAndNotifyAsTheirFieldsRequire)
{
    Fixture f;
    DayStartStore& s = f.make();
    // Each field has its own signal and its own counter, so an announcement sent for the wrong
    // field shows up as a wrong count.
    int stateSignals = 0, lastShownSignals = 0, vacationSignals = 0;
    QObject::connect(&s, &DayStartStore::dayStateChanged, [&] { ++stateSignals; });
    QObject::connect(&s, &DayStartStore::lastShownDateChanged, [&] { ++lastShownSignals; });
    QObject::connect(&s, &DayStartStore::vacationUntilChanged, [&] { ++vacationSignals; });
    test::LogCapture logs;

    s.markActive();
    EXPECT_EQ(f.defaults.stringValue(DayStartStore::dayStateKey), QStringLiteral("active"));
    EXPECT_EQ(s.lastShownDate(), f.clock.now());
    EXPECT_EQ(s.stateDate(), f.clock.now());

    // An equal state is not written; the last-shown date is written on every answer.
    f.clock.advance(std::chrono::minutes(1));
    // The spy starts after the first answer and therefore sees only the keys written by the second
    // one. Each signal carries a list of keys as its first argument.
    QSignalSpy written(&f.defaults.notifier(), &DefaultsNotifier::changed);
    s.markActive();
    QStringList keys;
    for (const QList<QVariant>& args : std::as_const(written))
        keys << args.at(0).toStringList();
    EXPECT_FALSE(keys.contains(DayStartStore::dayStateKey));
    EXPECT_EQ(s.lastShownDate(), f.clock.now());
    EXPECT_EQ(stateSignals, 1);
    EXPECT_EQ(lastShownSignals, 2);

    s.markDismissed();
    s.markOff();
    s.activateToday();
    // One change came from the first markActive and none from its repeat; dismissed, off and
    // active then add three, which makes 4.
    EXPECT_EQ(stateSignals, 4);

    // This date lies a year before the fixture's clock: the setter stores and announces an end
    // that has already passed just like a future one.
    const QDateTime until(QDate(2025, 3, 14), QTime(23, 0), Qt::UTC);
    s.setVacationUntil(until);
    s.setVacationUntil(until); // logged again, not announced again
    s.setVacationUntil(std::nullopt);
    // Clearing removes the key instead of storing an empty value.
    EXPECT_FALSE(f.defaults.contains(DayStartStore::vacationUntilKey));
    // Setting the date counts once, its repeat not at all, and clearing once.
    EXPECT_EQ(vacationSignals, 2);

    // Eight calls give eight lines: logging follows the call, not the change, so the repeated
    // answer and the repeated vacation date each appear twice.
    EXPECT_EQ(logs.messages(lifecycle), (QStringList{
                                            QStringLiteral("DayStartStore: markActive (morning screen → .active)"),
                                            QStringLiteral("DayStartStore: markActive (morning screen → .active)"),
                                            QStringLiteral("DayStartStore: markDismissed (morning screen dismissed)"),
                                            QStringLiteral("DayStartStore: markOff (morning screen → .off)"),
                                            QStringLiteral("DayStartStore: activateToday (status menu recovery)"),
                                            QStringLiteral("DayStartStore: vacation set until 2025-03-14T23:00:00Z"),
                                            QStringLiteral("DayStartStore: vacation set until 2025-03-14T23:00:00Z"),
                                            QStringLiteral("DayStartStore: vacation cleared"),
                                        }));
}

} // namespace
