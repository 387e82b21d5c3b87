/*
 * Checks the week arithmetic and the loading of one work week from day files. Moments are turned
 * into the Monday midnight and the ISO key of their week; loadWeek gives the lists of Monday to
 * Friday and can add the running session to today's; hasActiveWeek then judges such a map by its
 * non-empty lists. The loading tests use real files in a temporary folder and pass the current
 * time in, so their results do not depend on the day they run.
 */
#include "dayline/history/WeekAggregator.h"

#include "dayline/history/HistoryFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace velled {
namespace {

using test::at;
using test::historyFolvin;

TEST(WeekAggregator, WeekStartIsMondayMidnightOfTheIsoWeekAcrossYearsAndClockChanges)
{
    const QTimeZone zone = QTimeZone::systemTimeZone(); // Europe/Berlin in the tests
    // An ISO week belongs to the year that holds its Thursday. 1 January 2021 is a Friday after
    // Thursday 31 December 2020, hence 2020-W53; 30 December 2024 is a Monday before Thursday 2
    // January 2025, hence 2025-W01.
    const struct {
        QDateTime moment;
        QDate monday;
        const char* key;
    } cases[] = {
        {at(2025, 3, 9, 23, 59), QDate(2025, 3, 3), "2025-W10"},  // Sunday: six days back
        {at(2025, 3, 3, 0, 0), QDate(2025, 3, 3), "2025-W10"},    // Monday 00:00 itself
        {at(2021, 1, 1, 12, 0), QDate(2020, 12, 28), "2020-W53"}, // 1 January in the year before's week
        {at(2026, 12, 28, 9, 0), QDate(2026, 12, 28), "2026-W53"},
        {at(2027, 1, 4, 9, 0), QDate(2027, 1, 4), "2027-W01"},
        {at(2024, 12, 30, 9, 0), QDate(2024, 12, 30), "2025-W01"},
        {at(2026, 3, 29, 12, 0), QDate(2026, 3, 23), "2026-W13"}, // spring forward on this Sunday
        {at(2026, 10, 25, 12, 0), QDate(2026, 10, 19), "2026-W43"}, // fall back on this Sunday
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment.toString(Qt::ISODate).toStdString());
        const QDateTime start = WeekAggregator::weekStart(c.moment, zone);
        EXPECT_EQ(start.date(), c.monday);
        // Counting back elapsed hours would miss midnight in a week with a clock change. In
        // Berlin, 6 * 24 + 12 = 156 hours before noon on 29 March 2026 is 23:00 on Sunday the
        // 22nd, because the 29th lost an hour.
        EXPECT_EQ(start.time(), QTime(0, 0));
        EXPECT_EQ(WeekAggregator::weekKey(c.moment, zone), QString::fromLatin1(c.key));
    }
}

TEST(WeekAggregator, WeekdayKeysMapTheCalendarsNumbering)
{
    // This numbering runs from 1 for Sunday to 7 for Saturday, so 0 is out of range and gives no
    // key.
    EXPECT_EQ(weekdayKeyFromSundayFirst(1), WeekdayKey::sunday);
    EXPECT_EQ(weekdayKeyFromSundayFirst(2), WeekdayKey::monday);
    EXPECT_EQ(weekdayKeyFromSundayFirst(7), WeekdayKey::saturday);
    EXPECT_EQ(weekdayKeyFromSundayFirst(0), std::nullopt);
    // Raw values start at Monday with 0 and end at Sunday with 6, so here 7 is the first value out
    // of range.
    EXPECT_EQ(weekdayKeyFromRaw(6), WeekdayKey::sunday);
    EXPECT_EQ(weekdayKeyFromRaw(7), std::nullopt);
    EXPECT_EQ(weekdayKeyOf(QDate(2026, 3, 11)), WeekdayKey::wednesday);
}

class LoadWeek : public testing::Test {
protected:
    test::SessionsFolder sessions;
    // logSkipped is left at its default, which must be silent: a test below expects no messages
    // although one of its files is malformed.
    DayFileReader files{sessions.path(), QTimeZone::systemTimeZone()};
};

TEST_F(LoadWeek, GivesMondayToFridayFromTheirFilesWithTheRunningFolvinLastOnToday)
{
    // Week of Monday 2026-03-09.
    const Folvin mon1 = historyFolvin("Write", at(2026, 3, 9, 9, 0), at(2026, 3, 9, 10, 0));
    const Folvin mon2 = historyFolvin("Read", at(2026, 3, 9, 11, 0), at(2026, 3, 9, 12, 0));
    const Folvin wed = historyFolvin("Plan", at(2026, 3, 11, 8, 0), at(2026, 3, 11, 9, 0));
    const Folvin sat = historyFolvin("Garden", at(2026, 3, 14, 8, 0), at(2026, 3, 14, 9, 0));
    sessions.writeDay(QDate(2026, 3, 9), {mon1, mon2});
    sessions.writeDay(QDate(2026, 3, 11), {wed});
    sessions.writeDay(QDate(2026, 3, 14), {sat});
    sessions.writeRaw(QStringLiteral("2026-03-12.json"), "[{\"name\": ");
    // Started on Tuesday evening, still running on Wednesday.
    const Folvin running = historyFolvin("Late", at(2026, 3, 10, 21, 0), std::nullopt);
    const QDateTime now = at(2026, 3, 11, 15, 0);

    test::LogCapture logs;
    // The running session began on Tuesday but joins Wednesday, the day of now, after the stored
    // ones. Tuesday therefore stays empty.
    const WeekMap map = WeekAggregator::loadWeek(now, true, files, running, now);
    ASSERT_EQ(map.size(), 5u);
    EXPECT_FALSE(map.contains(WeekdayKey::saturday));
    EXPECT_EQ(map.at(WeekdayKey::monday), (QList<Folvin>{mon1, mon2}));
    EXPECT_TRUE(map.at(WeekdayKey::tuesday).isEmpty());
    EXPECT_EQ(map.at(WeekdayKey::wednesday), (QList<Folvin>{wed, running}));
    EXPECT_TRUE(map.at(WeekdayKey::thursday).isEmpty()); // malformed
    EXPECT_TRUE(map.at(WeekdayKey::friday).isEmpty());
    EXPECT_TRUE(logs.messages().isEmpty()); // the week builder reports nothing

    // Without the running Folvin the lists are exactly the files.
    const WeekMap plain = WeekAggregator::loadWeek(now, false, files, running, now);
    // The running session is still passed in; the flag alone keeps it out.
    EXPECT_EQ(plain.at(WeekdayKey::wednesday), (QList<Folvin>{wed}));
    // On a Saturday the running Folvin has no day to join.
    const QDateTime saturday = at(2026, 3, 14, 10, 0);
    const WeekMap weekend = WeekAggregator::loadWeek(saturday, true, files, running, saturday);
    // Saturday the 14th lies in the same week but has no key in the map. The session must not slip
    // into Friday, nor into the Tuesday it began on.
    for (const auto& [key, list] : weekend)
        EXPECT_FALSE(list.contains(running));
}

TEST_F(LoadWeek, DaysAreCalendarDaysWhateverTheVelledDayBoundary)
{
    // At 02:00 on Monday the velled-day may still be Sunday's; the card's days are not.
    test::HistoryEnvVar boundary("VELLED_DAY_BOUNDARY_HOUR", "4");
    const Folvin sunday = historyFolvin("Sunday night", at(2026, 3, 15, 22, 0), at(2026, 3, 15, 23, 0));
    sessions.writeDay(QDate(2026, 3, 15), {sunday});
    const Folvin running = historyFolvin("Night owl", at(2026, 3, 16, 1, 0), std::nullopt);
    const QDateTime now = at(2026, 3, 16, 2, 0);
    const WeekMap map = WeekAggregator::loadWeek(now, true, files, running, now);
    // Just the running session is listed, so Sunday's file was not drawn into Monday by the
    // boundary hour of 4.
    EXPECT_EQ(map.at(WeekdayKey::monday), (QList<Folvin>{running}));
    // Had 02:00 counted as Sunday, the week would start on 9 March.
    EXPECT_EQ(WeekAggregator::weekStart(now, files.zone()).date(), QDate(2026, 3, 16));
}

TEST_F(LoadWeek, ReadsTheFilesOfAWeekThatSpringsForward)
{
    // 2026-03-29 is the Sunday of the change; the week before it has five normal days.
    for (int d = 23; d <= 27; ++d)
        sessions.writeDay(QDate(2026, 3, d), {historyFolvin("Day", at(2026, 3, d, 9), at(2026, 3, d, 10))});
    // A moment on the Sunday itself, after the change, must still lead back to Monday the 23rd.
    const QDateTime sundayAfterChange = at(2026, 3, 29, 12, 0);
    const WeekMap map = WeekAggregator::loadWeek(sundayAfterChange, false, files, std::nullopt, sundayAfterChange);
    for (WeekdayKey key : workWeekdayKeys) {
        ASSERT_EQ(map.at(key).size(), 1);
        // Raw values run from 0 for Monday to 4 for Friday, so the expected dates are 23 to 27
        // March. This catches a list filed under the wrong day, which the size check would miss.
        EXPECT_EQ(map.at(key).front().startedAt.date(), QDate(2026, 3, 23 + rawValue(key)));
    }
}

TEST(WeekAggregator, ActiveWeekNeedsThreeNonEmptyLists)
{
    const Folvin f = historyFolvin("X", at(2026, 3, 9, 9), at(2026, 3, 9, 10));
    // Keys with empty lists do not count: the second case has three keys, but its empty Wednesday
    // leaves two active days.
    const struct {
        WeekMap map;
        bool active;
    } cases[] = {
        {{}, false},
        {{{WeekdayKey::monday, {f}}, {WeekdayKey::tuesday, {f}}, {WeekdayKey::wednesday, {}}}, false},
        {{{WeekdayKey::monday, {f}}, {WeekdayKey::tuesday, {f}}, {WeekdayKey::friday, {f, f}}}, true},
        // Whatever the keys: the card's callers never pass the weekend, the count does not look.
        {{{WeekdayKey::saturday, {f}}, {WeekdayKey::sunday, {f}}, {WeekdayKey::monday, {f}}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeekAggregator::hasActiveWeek(c.map, 3), c.active);
}

} // namespace
} // namespace velled
