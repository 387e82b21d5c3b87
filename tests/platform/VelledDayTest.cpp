/*
 * Checks where a day begins when it starts at a set hour instead of midnight. dayBoundaryHour()
 * reads that hour from an environment variable, and velledDayStart() maps an instant to the latest
 * such boundary at or before it, in local time. The variable belongs to the whole process and is
 * read anew on each call, so each test sets or clears it first and relies on nothing an earlier
 * one left behind.
 */
#include "platform/VelledDay.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

TEST(DayBoundaryHour, ReadsTheVariableOrFallsBackToFour)
{
    // An optional sign and digits are accepted, leading zeros included, and the value must lie
    // from 0 to 23. Spaces, a decimal point or a number too large for an integer give 4; nothing
    // is clamped, so 24 becomes 4 and not 23.
    const struct {
        const char* value; // nullptr: variable absent
        int expected;
    } cases[] = {
        {nullptr, 4}, {"+5", 5}, {"05", 5}, {"5", 5}, {"-0", 0}, {"0", 0}, {"23", 23},
        {"24", 4}, {"-1", 4}, {" 5", 4}, {"5 ", 4}, {"5.0", 4}, {"+", 4}, {"-", 4}, {"", 4},
        {"five", 4}, {"+-5", 4}, {"99999999999999999999", 4}, {"9223372036854775807", 4},
        {"-9223372036854775808", 4}, {"00000000000000000000000000007", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        if (c.value)
            qputenv("VELLED_DAY_BOUNDARY_HOUR", c.value);
        else
            qunsetenv("VELLED_DAY_BOUNDARY_HOUR");
        EXPECT_EQ(dayBoundaryHour(), c.expected);
    }
}

QDateTime local(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

TEST(VelledDayStart, DefaultBoundaryIsFourInTheMorning)
{
    // One second before four still belongs to the day before, and four exactly opens the new day.
    qunsetenv("VELLED_DAY_BOUNDARY_HOUR");
    EXPECT_EQ(velledDayStart(local(2026, 3, 10, 3, 59, 59)), local(2026, 3, 9, 4));
    EXPECT_EQ(velledDayStart(local(2026, 3, 10, 4)), local(2026, 3, 10, 4));
    EXPECT_EQ(velledDayStart(local(2026, 3, 10, 23, 59)), local(2026, 3, 10, 4));
    // Across a month and a year end.
    EXPECT_EQ(velledDayStart(local(2027, 1, 1, 1, 30)), local(2026, 12, 31, 4));
}

TEST(VelledDayStart, HourZeroGivesCalendarDays)
{
    qputenv("VELLED_DAY_BOUNDARY_HOUR", "0");
    EXPECT_EQ(velledDayStart(local(2026, 3, 10, 0, 0, 1)), local(2026, 3, 10, 0));
    EXPECT_EQ(velledDayStart(local(2026, 3, 10, 23, 59, 59)), local(2026, 3, 10, 0));
}

TEST(VelledDayStart, UtcInstantsAreJudgedInLocalTime)
{
    qunsetenv("VELLED_DAY_BOUNDARY_HOUR");
    // 02:30 UTC is 03:30 in Berlin (winter): still the previous velled-day.
    const QDateTime utc(QDate(2026, 1, 15), QTime(2, 30), Qt::UTC);
    EXPECT_EQ(velledDayStart(utc), local(2026, 1, 14, 4));
}

TEST(VelledDayStart, DaylightSavingGapStillGivesAnInstantOnThatDay)
{
    // Berlin springs forward at 02:00 on 2026-03-29; 02:00 does not exist that day.
    qputenv("VELLED_DAY_BOUNDARY_HOUR", "2");
    // Noon is well past the boundary, so the start must fall on the 29th itself. With 02:00
    // skipped, 03:00 is the first instant after the gap and the latest one accepted.
    const QDateTime start = velledDayStart(local(2026, 3, 29, 12));
    ASSERT_TRUE(start.isValid());
    EXPECT_EQ(start.date(), QDate(2026, 3, 29));
    EXPECT_LE(start, local(2026, 3, 29, 3));
    // The day before and after are whole days again.
    EXPECT_EQ(velledDayStart(local(2026, 3, 30, 1)), start);
}

} // namespace
