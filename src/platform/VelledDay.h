#pragma once

#include <QDateTime>
#include <QString>

namespace velled {

// The hour (0 to 23) at which a velled-day begins: VELLED_DAY_BOUNDARY_HOUR, read on
// every call, or 4 when it is absent, unreadable or out of range.
int dayBoundaryHour();

// The same rule applied to a given text (absent = std::nullopt-like empty QString with isNull()).
int parseDayBoundaryHour(const QString& value, bool present);

// The start of the velled-day that contains the instant, in the local time zone.
QDateTime velledDayStart(const QDateTime& instant);

} // namespace velled
