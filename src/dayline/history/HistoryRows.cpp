/*
 * Computes the positions, colours and texts of the history rows without drawing anything.
 * minutesOnDay cuts a Folvin down to one calendar day and a window, placement scales that span to
 * the track's width, and the remaining functions format labels or keep the tooltip on the track.
 */
#include "dayline/history/HistoryRows.h"

#include <algorithm>

namespace velled::HistoryRows {

QColor sessionColor(SessionColor color, SessionColorScheme scheme)
{
    const quint32 hex = rgbHex(color, scheme);
    return QColor::fromRgb(int((hex >> 16) & 0xff), int((hex >> 8) & 0xff), int(hex & 0xff));
}

std::optional<MinuteSpan> minutesOnDay(const Folvin& folvin, QDate day, const QDateTime& now, const QTimeZone& zone,
                                       int windowStart, int windowEnd)
{
    const QDateTime end = folvin.endedAt.value_or(now);
    const QDateTime dayStart = day.startOfDay(zone);
    // The next midnight is looked up instead of adding 24 hours, since a clock-change day can last
    // 23 or 25.
    const QDateTime dayEnd = day.addDays(1).startOfDay(zone);
    if (!dayStart.isValid() || !dayEnd.isValid())
        return std::nullopt;
    const QDateTime s = std::max(folvin.startedAt, dayStart);
    const QDateTime e = std::min(end, dayEnd);
    if (e <= s)
        return std::nullopt;
    // With a window from 420, a Folvin from 06:30 to 08:15 gives 390, raised to 420, and 495, so
    // 75 minutes remain.
    const qint64 a = std::max<qint64>(dayStart.msecsTo(s) / 60000, windowStart);
    const qint64 b = std::min<qint64>(dayStart.msecsTo(e) / 60000, windowEnd);
    if (b <= a)
        return std::nullopt;
    return MinuteSpan{a, b};
}

std::optional<StripePlacement> placement(const Folvin& folvin, QDate day, double trackWidth, const QDateTime& now,
                                         const QTimeZone& zone, SessionColorScheme scheme)
{
    const auto span = minutesOnDay(folvin, day, now, zone, kWindowStartMinutes, kWindowEndMinutes);
    if (!span)
        return std::nullopt;
    const double window = kWindowEndMinutes - kWindowStartMinutes;
    // On a track 900 wide, 09:00 to 10:30 is 540 to 630: width 90, centre 120 + 45 = 165.
    const double width = trackWidth * double(span->end - span->start) / window;
    const double centerX = trackWidth * double(span->start - kWindowStartMinutes) / window + width / 2;
    return StripePlacement{centerX, width, sessionColor(folvin.color, scheme)};
}

double tooltipCenterX(double tooltipWidth, double stripeCenterX, double trackWidth, double edgePadding)
{
    if (tooltipWidth <= 0)
        return stripeCenterX;
    const double lo = tooltipWidth / 2 + edgePadding;
    const double hi = trackWidth - tooltipWidth / 2 - edgePadding;
    // A tooltip 200 wide with padding 4 may centre from 104 to 396 on a track of 500; on a track
    // of 150 the limits cross and the centre is 75.
    if (hi < lo)
        return trackWidth / 2;
    return std::max(std::min(stripeCenterX, hi), lo);
}

QString timeRange(const Folvin& folvin, const QTimeZone& zone)
{
    const auto hhmm = [&](const QDateTime& t) { return t.toTimeZone(zone).toString(QStringLiteral("HH:mm")); };
    return hhmm(folvin.startedAt) + QStringLiteral(" – ")
        + (folvin.endedAt ? hhmm(*folvin.endedAt) : QStringLiteral("…"));
}

QString dayMonth(QDate date, const QLocale& locale)
{
    // The locale's own short date tells whether it writes the month before the day.
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype m = pattern.indexOf(u'M');
    const qsizetype d = pattern.indexOf(u'd');
    // A pattern such as M/d/yy has M at 0 and d at 2, so the month goes first.
    const bool monthFirst = m >= 0 && d >= 0 && m < d;
    return locale.toString(date, monthFirst ? QStringLiteral("MMM d") : QStringLiteral("d MMM"));
}

QString weekTitle(QDate weekStart, const QLocale& locale)
{
    QDate end = weekStart.addDays(6);
    if (!end.isValid())
        end = weekStart;
    // The year is that of the week's last day, so the week from 30 Dec 2024 is titled 2025.
    return QStringLiteral("Week %1 · %2 – %3 %4")
        .arg(WeekAggregator::isoWeek(weekStart).week)
        .arg(dayMonth(weekStart, locale), dayMonth(end, locale), locale.toString(end, QStringLiteral("yyyy")));
}

QString sessionCount(int count)
{
    return QStringLiteral("· %1 session").arg(count) + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace velled::HistoryRows
