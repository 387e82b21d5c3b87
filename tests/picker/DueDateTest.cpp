/*
 * Pins down the calendar arithmetic behind the due date picker. The rules turn a day and a time
 * into a local date and time and put it into words; the editor holds the date being worked on and,
 * separately, the month on show; the grid lays out that month in 42 cells and decides how a cell
 * looks. Most tests are tables of fixed dates with the current time passed in. The results depend
 * on the time zone, because several rows sit on daylight saving changes.
 */
#include "picker/CalendarGrid.h"
#include "picker/DueDateRules.h"

#include <gtest/gtest.h>

using namespace velled;
using Pick = DueDateRules::QuickPick;

namespace {

// The test main pins TZ=Europe/Berlin: summer time starts 2026-03-29 02:00 and ends
// 2026-10-25 03:00.
QDateTime at(int y, int mo, int d, int h, int mi)
{
    // Built in local time like the values under test. It is not used for the repeated hour in
    // October, where a local time alone names two moments.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

const QLocale us(QLocale::English, QLocale::UnitedStates);
const QLocale uk(QLocale::English, QLocale::UnitedKingdom);

TEST(DueDateRules, SettingATimeOfDayHandlesDaylightSavingChanges)
{
    // The offset column tells winter time (3600) from summer time (7200). On 29 March the clock
    // jumps from 02:00 to 03:00, so 02:00 and 02:30 both become 03:00; the half hour is not
    // carried over to 03:30.
    const struct {
        const char* name;
        QDate day;
        int hour, minute;
        QDateTime expected;
        int offsetFromUtc;
    } cases[] = {
        {"plain day", QDate(2026, 3, 10), 17, 0, at(2026, 3, 10, 17, 0), 3600},
        {"skipped hour gives the next time that exists", QDate(2026, 3, 29), 2, 30, at(2026, 3, 29, 3, 0), 7200},
        {"start of the skipped hour", QDate(2026, 3, 29), 2, 0, at(2026, 3, 29, 3, 0), 7200},
        {"a repeated time gives its first occurrence", QDate(2026, 10, 25), 2, 30, {}, 7200},
        {"after the repeat", QDate(2026, 10, 25), 3, 0, at(2026, 10, 25, 3, 0), 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime result = DueDateRules::atTimeOfDay(c.day, c.hour, c.minute);
        // The row for the repeated hour leaves the expected value invalid, because comparing local
        // times would not say which of the two was meant. Its offset of 7200 does.
        if (c.expected.isValid()) {
            EXPECT_EQ(result, c.expected);
        }
        EXPECT_EQ(result.date(), c.day);
        EXPECT_EQ(result.offsetFromUtc(), c.offsetFromUtc);
    }
    // The first 02:30 is still summer time, two hours ahead, so it is 00:30 UTC. The second one
    // would be 01:30 UTC.
    EXPECT_EQ(DueDateRules::atTimeOfDay(QDate(2026, 10, 25), 2, 30).toUTC(),
              QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC));
}

TEST(DueDateRules, ComingSaturdayIsNeverToday)
{
    // 2026-03-08 is a Sunday.
    const int added[] = {6, 5, 4, 3, 2, 1, 7};
    // The table starts on Sunday: 8 March plus 6 is Saturday the 14th. The last entry starts on
    // that Saturday and adds 7, giving the 21st and not the same day.
    for (int i = 0; i < 7; ++i) {
        const QDate today = QDate(2026, 3, 8).addDays(i);
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DueDateRules::comingSaturday(today), today.addDays(added[i]));
    }
}

// The day is counted from now; the working date gives just its time of day, and that only when
// hasTime is set. In the first row its 20 March and 9:30 are both ignored, so the result is 13
// March at 17:00. The last row shows that the skipped hour is handled here too: 02:30 on 29 March
// turns into 03:00.
TEST(DueDateRules, QuickPicksPutTheDayAtFiveOrAtTheWorkingTime)
{
    const QDateTime friday8pm = at(2026, 3, 13, 20, 0);
    const struct {
        const char* name;
        Pick pick;
        QDateTime now;
        QDateTime working;
        bool hasTime;
        QDateTime expected;
    } cases[] = {
        {"today without a time is 17:00 even when that has passed", Pick::today, friday8pm, at(2026, 3, 20, 9, 30), false,
         at(2026, 3, 13, 17, 0)},
        {"tomorrow keeps the working time", Pick::tomorrow, friday8pm, at(2026, 3, 1, 9, 30), true, at(2026, 3, 14, 9, 30)},
        {"next week is the same weekday", Pick::nextWeek, friday8pm, at(2026, 3, 1, 9, 30), true, at(2026, 3, 20, 9, 30)},
        {"weekend on a Friday is the next day", Pick::weekend, friday8pm, at(2026, 3, 13, 17, 0), false, at(2026, 3, 14, 17, 0)},
        {"weekend on a Saturday is a week later", Pick::weekend, at(2026, 3, 14, 10, 0), at(2026, 3, 14, 17, 0), false,
         at(2026, 3, 21, 17, 0)},
        {"weekend on a Sunday", Pick::weekend, at(2026, 3, 15, 10, 0), at(2026, 3, 14, 17, 0), false, at(2026, 3, 21, 17, 0)},
        {"tomorrow into the skipped hour", Pick::tomorrow, at(2026, 3, 28, 12, 0), at(2026, 3, 28, 2, 30), true,
         at(2026, 3, 29, 3, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DueDateRules::quickPick(c.pick, c.now, c.working, c.hasTime), c.expected);
    }
}

// Days are compared by calendar date and not by hours: 23:59 on the 11th is almost 39 hours after
// now and still reads "Tomorrow". Yesterday has no word of its own, and the year is left out even
// when it differs, as in "Jan 5" for 2027. The locale sets the order of day and month and the
// clock format.
TEST(DueDateRules, LabelNamesTodayAndTomorrowAndOtherwiseMonthAndDay)
{
    const QDateTime now = at(2026, 3, 10, 9, 0);
    const struct {
        QDateTime date;
        bool hasTime;
        QLocale locale;
        const char* expected;
    } cases[] = {
        {at(2026, 3, 10, 17, 0), false, us, "Today"},
        {at(2026, 3, 10, 17, 0), true, us, "Today, 5:00 PM"},
        {at(2026, 3, 10, 7, 0), true, uk, "Today, 07:00"},
        {at(2026, 3, 11, 0, 0), false, us, "Tomorrow"},
        {at(2026, 3, 11, 23, 59), true, uk, "Tomorrow, 23:59"},
        {at(2026, 3, 9, 17, 0), false, us, "Mar 9"},
        {at(2027, 1, 5, 17, 0), false, us, "Jan 5"},
        {at(2027, 1, 5, 8, 15), true, uk, "5 Jan, 08:15"},
        {at(2026, 3, 12, 17, 0), false, QLocale(QLocale::German, QLocale::Germany), "12. März"},
        {at(2026, 3, 12, 17, 0), false, QLocale(QLocale::Japanese, QLocale::Japan), "3月12日"},
        {at(2026, 3, 10, 9, 5), true, QLocale::c(), "Today, 09:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DueDateRules::label(c.date, c.hasTime, now, c.locale), QString::fromUtf8(c.expected));
    }
    // Just after midnight it is already the next calendar day, whatever the day-boundary hour.
    EXPECT_EQ(DueDateRules::label(at(2026, 3, 11, 17, 0), false, at(2026, 3, 11, 0, 30), us), QStringLiteral("Today"));
}

// One editor is carried through all the steps, so each expected value builds on the step before:
// the time set to 18:05 stays until the end.
TEST(DueDateEditor, StartsFromTheDueDateOrFiveTodayAndKeepsTheTimeWhenADayIsPicked)
{
    const QDateTime now = at(2026, 3, 10, 9, 0);

    // Without a due date the editor starts at 17:00 today, although now is 9:00.
    DueDateEditor fresh(std::nullopt, now);
    EXPECT_EQ(fresh.workingDate(), at(2026, 3, 10, 17, 0));
    EXPECT_EQ(fresh.displayedMonth(), QDate(2026, 3, 1));

    DueDateEditor editor(at(2026, 1, 30, 9, 45), now);
    EXPECT_EQ(editor.displayedMonth(), QDate(2026, 1, 1));
    editor.selectDay(QDate(2026, 2, 2)); // a trailing cell of January
    EXPECT_EQ(editor.workingDate(), at(2026, 2, 2, 9, 45));
    // Picking a day outside the month on show turns the page to that day's month.
    EXPECT_EQ(editor.displayedMonth(), QDate(2026, 2, 1));

    editor.setTimeOfDay(QTime(18, 5, 33));
    // The seconds are dropped, so 18:05:33 is stored as 18:05.
    EXPECT_EQ(editor.workingDate(), at(2026, 2, 2, 18, 5));

    // A quick pick moves the date but not the month on show.
    editor.quickPick(Pick::nextWeek, at(2026, 2, 27, 9, 0), true);
    // Seven days after 27 February 2026 is 6 March, as that February has 28 days. The time comes
    // from the working date because hasTime is true.
    EXPECT_EQ(editor.workingDate(), at(2026, 3, 6, 18, 5));
    EXPECT_EQ(editor.displayedMonth(), QDate(2026, 2, 1));

    // Two months back from February crosses into the previous year.
    editor.shiftMonth(-2);
    EXPECT_EQ(editor.displayedMonth(), QDate(2025, 12, 1));
    editor.shiftMonth(1);
    EXPECT_EQ(editor.displayedMonth(), QDate(2026, 1, 1));
    EXPECT_EQ(editor.workingDate(), at(2026, 3, 6, 18, 5)) << "moving the month never moves the selection";

    // Unlike shiftMonth this moves both the month and the selected day, and still keeps the time.
    editor.jumpToToday(now);
    EXPECT_EQ(editor.displayedMonth(), QDate(2026, 3, 1));
    EXPECT_EQ(editor.workingDate(), at(2026, 3, 10, 18, 5));
}

// The grid has 42 cells whatever the month. February 2024 starts on a Thursday, so with Monday
// first there are 3 leading days; 3 + 29 = 32 leaves 10 trailing ones, up to 10 March. A month may
// be given by any of its days, as with 17 June.
TEST(CalendarGrid, SixWeeksFromTheFirstWeekdayOnOrBeforeTheFirst)
{
    const struct {
        const char* name;
        QDate month;
        Qt::DayOfWeek firstWeekday;
        int leading;
        QDate last;
    } cases[] = {
        {"1st on the first weekday: no leading days", QDate(2026, 6, 17), Qt::Monday, 0, QDate(2026, 7, 12)},
        {"same month, Sunday first", QDate(2026, 6, 1), Qt::Sunday, 1, QDate(2026, 7, 11)},
        {"1st on a Sunday, Monday first: six leading, five trailing", QDate(2026, 3, 1), Qt::Monday, 6, QDate(2026, 4, 5)},
        {"28-day February on the first weekday: two rows of March", QDate(2027, 2, 1), Qt::Monday, 0, QDate(2027, 3, 14)},
        {"leap February", QDate(2024, 2, 29), Qt::Monday, 3, QDate(2024, 3, 10)},
        {"leap February, Sunday first", QDate(2024, 2, 1), Qt::Sunday, 4, QDate(2024, 3, 9)},
        {"December runs into the next year", QDate(2026, 12, 1), Qt::Monday, 1, QDate(2027, 1, 10)},
        {"Saturday first", QDate(2026, 8, 1), Qt::Saturday, 0, QDate(2026, 9, 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QDate> days = CalendarGrid::days(c.month, c.firstWeekday);
        // Stops the test on a wrong size, since the checks below read the first and last cells.
        ASSERT_EQ(days.size(), 42);
        const QDate first(c.month.year(), c.month.month(), 1);
        EXPECT_EQ(days[0].dayOfWeek(), int(c.firstWeekday));
        // The position of the 1st equals the number of leading days; it would be -1 if the 1st
        // were not in the grid.
        EXPECT_EQ(days.indexOf(first), c.leading);
        EXPECT_EQ(days.last(), c.last);
        // With each cell one day after the one before, the start and end checked above fix the
        // whole grid, without gaps or repeats around a daylight saving change.
        for (int i = 1; i < days.size(); ++i)
            ASSERT_EQ(days[i - 1].addDays(1), days[i]);
    }
}

// The row starts on the locale's own first weekday, Sunday for the US and Monday for the UK.
// Letters repeat, so a symbol cannot identify a day; its position has to.
TEST(CalendarGrid, WeekdayRowAndTitleFollowTheLocale)
{
    EXPECT_EQ(CalendarGrid::weekdaySymbols(us), (QStringList{"S", "M", "T", "W", "T", "F", "S"}));
    EXPECT_EQ(CalendarGrid::weekdaySymbols(uk), (QStringList{"M", "T", "W", "T", "F", "S", "S"}));
    EXPECT_EQ(CalendarGrid::title(QDate(2026, 12, 24), us), QStringLiteral("December 2026"));
    EXPECT_EQ(CalendarGrid::title(QDate(2027, 1, 1), us), QStringLiteral("January 2027"));
}

// The first flag holds for a day that is today or selected, the second for a selected day, and the
// third, the ring, for today when it is not selected. For the number colour, selection wins over
// everything, then being outside the month on show, and then being today.
TEST(CalendarGrid, CellLooks)
{
    using Color = CalendarGrid::NumberColor;
    const QDate today(2026, 3, 10);
    const QDate march(2026, 3, 1);
    const struct {
        const char* name;
        QDate day;
        QDate selected;
        QDate month;
        CalendarGrid::CellLook look;
    } cases[] = {
        {"today selected: filled, white, no ring", today, today, march, {true, true, false, Color::white}},
        {"today not selected: ring", today, QDate(2026, 3, 12), march, {true, false, true, Color::amberDeep}},
        {"today as a trailing day of another month", today, QDate(2026, 2, 3), QDate(2026, 2, 1),
         {true, false, true, Color::tertiary}},
        {"a selected day of the next month", QDate(2026, 4, 2), QDate(2026, 4, 2), march, {true, true, false, Color::white}},
        {"plain day", QDate(2026, 3, 12), QDate(2026, 3, 20), march, {false, false, false, Color::ink}},
        {"plain day of another month", QDate(2026, 4, 1), QDate(2026, 3, 20), march, {false, false, false, Color::tertiary}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalendarGrid::look(c.day, today, c.selected, c.month), c.look);
    }
}

} // namespace
