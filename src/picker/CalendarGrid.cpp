/*
 * Works out the dates, weekday headings, title and cell styling of a month calendar from its
 * arguments alone, keeping no state. days() and weekdaySymbols() line up when both use the same
 * first weekday.
 */
#include "picker/CalendarGrid.h"

namespace velled {

QList<QDate> CalendarGrid::days(QDate month, Qt::DayOfWeek firstWeekday)
{
    const QDate first(month.year(), month.month(), 1);
    if (!first.isValid())
        return {};
    // Counts the days shown before the 1st. March 2026 begins on a Sunday (7), so with Monday (1)
    // first this is (7 - 1 + 7) % 7 = 6 and the grid starts on 23 February; 31 days of March and 5
    // of April fill the 42 cells.
    const int lead = (first.dayOfWeek() - int(firstWeekday) + 7) % 7;
    QList<QDate> days;
    days.reserve(kCells);
    for (int back = lead; back > 0; --back)
        days.append(first.addDays(-back));
    for (int day = 0; day < first.daysInMonth(); ++day)
        days.append(first.addDays(day));
    while (days.size() < kCells)
        days.append(days.last().addDays(1));
    return days;
}

QStringList CalendarGrid::weekdaySymbols(const QLocale& locale)
{
    const int first = int(locale.firstDayOfWeek());
    const auto symbols = [&](QLocale::FormatType format) {
        QStringList names;
        for (int i = 0; i < 7; ++i) {
            // Qt numbers the days 1 to 7 from Monday. With Sunday (7) first, i = 0 gives 7 and i =
            // 1 wraps to 1.
            const QString name = locale.standaloneDayName((first - 1 + i) % 7 + 1, format);
            if (name.isEmpty())
                return QStringList();
            names.append(name);
        }
        return names;
    };
    QStringList names = symbols(QLocale::NarrowFormat);
    return names.isEmpty() ? symbols(QLocale::ShortFormat) : names;
}

QString CalendarGrid::title(QDate month, const QLocale& locale)
{
    return locale.toString(QDate(month.year(), month.month(), 1), QStringLiteral("MMMM yyyy"));
}

CalendarGrid::CellLook CalendarGrid::look(QDate day, QDate today, QDate selected, QDate displayedMonth)
{
    const bool isToday = day == today;
    const bool isSelected = day == selected;
    const bool inMonth = day.year() == displayedMonth.year() && day.month() == displayedMonth.month();
    CellLook look;
    look.semibold = isToday || isSelected;
    look.filled = isSelected;
    look.ring = isToday && !isSelected;
    // Selection wins over the month, and the month over today: today seen from a neighbouring
    // month is tertiary but keeps its ring and weight.
    if (isSelected)
        look.color = NumberColor::white;
    else if (!inMonth)
        look.color = NumberColor::tertiary;
    else if (isToday)
        look.color = NumberColor::amberDeep;
    else
        look.color = NumberColor::ink;
    return look;
}

} // namespace velled
