#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QStringList>

namespace velled {

// The month grid of the due-date popover: six weeks starting on the locale's first
// weekday on or before the 1st, with the neighbouring months' days around the month.
class CalendarGrid {
public:
    static constexpr int kCells = 42;

    // `month` is any day of the month to show.
    static QList<QDate> days(QDate month, Qt::DayOfWeek firstWeekday);
    // One-letter weekday names (short ones when the locale has none), starting with the
    // locale's first weekday.
    static QStringList weekdaySymbols(const QLocale& locale);
    // "March 2026": the full month name and the four-digit year.
    static QString title(QDate month, const QLocale& locale);

    enum class NumberColor { white, tertiary, amberDeep, ink };
    struct CellLook {
        bool semibold = false;
        bool filled = false; // the selected day's circle
        bool ring = false;   // today's ring, unless today is selected
        NumberColor color = NumberColor::ink;
        bool operator==(const CellLook&) const = default;
    };
    static CellLook look(QDate day, QDate today, QDate selected, QDate displayedMonth);
};

} // namespace velled
