#include "platform/VelledDay.h"

#include <limits>

namespace velled {

int parseDayBoundaryHour(const QString& value, bool present)
{
    constexpr int fallback = 4;
    if (!present)
        return fallback;
    qsizetype i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) {
        negative = value[i] == u'-';
        ++i;
    }
    if (i == value.size())
        return fallback;
    // Accumulate as a negative number so the full signed 64-bit range fits.
    qint64 acc = 0;
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    for (; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c < u'0' || c > u'9')
            return fallback;
        const int digit = c - u'0';
        if (acc < (min + digit) / 10)
            return fallback;
        acc = acc * 10 - digit;
    }
    if (!negative) {
        if (acc == min)
            return fallback;
        acc = -acc;
    }
    if (acc < 0 || acc > 23)
        return fallback;
    return static_cast<int>(acc);
}

int dayBoundaryHour()
{
    const bool present = qEnvironmentVariableIsSet("VELLED_DAY_BOUNDARY_HOUR");
    return parseDayBoundaryHour(qEnvironmentVariable("VELLED_DAY_BOUNDARY_HOUR"), present);
}

namespace {

// The local instant of hour:00 on the day. In a daylight-saving gap Qt may give an
// invalid value; then step from midnight, which lands just after the gap.
QDateTime boundaryOf(const QDate& day, int hour)
{
    QDateTime boundary(day, QTime(hour, 0), Qt::LocalTime);
    if (!boundary.isValid())
        boundary = QDateTime(day, QTime(0, 0), Qt::LocalTime).addSecs(qint64(hour) * 3600);
    return boundary;
}

} // namespace

QDateTime velledDayStart(const QDateTime& instant)
{
    const int hour = dayBoundaryHour();
    const QDateTime local = instant.toLocalTime();
    const QDate day = local.date();
    const QDateTime boundary = boundaryOf(day, hour);
    if (local < boundary)
        return boundaryOf(day.addDays(-1), hour);
    return boundary;
}

} // namespace velled
