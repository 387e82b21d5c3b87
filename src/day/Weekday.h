#pragma once

#include <QDate>

namespace velled::weekday {

// Weekdays are stored and compared as 1 = Sunday ... 7 = Saturday; Qt counts
// 1 = Monday ... 7 = Sunday. These are the only two places that convert.
constexpr int fromQt(int qtDayOfWeek) { return qtDayOfWeek % 7 + 1; }
constexpr int toQt(int weekday) { return weekday == 1 ? 7 : weekday - 1; }

// The weekday number of a calendar date, 1 = Sunday.
inline int of(const QDate& date) { return fromQt(date.dayOfWeek()); }

} // namespace velled::weekday
