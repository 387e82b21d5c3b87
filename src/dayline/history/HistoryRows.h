#pragma once

#include "core/SessionColor.h"
#include "dayline/history/HistoryLoader.h"

#include <QColor>
#include <QLocale>
#include <QTimeZone>

#include <optional>

namespace velled {

// Where a Folvin's stripe sits on a history row's track, and in which colour.
struct StripePlacement {
    double centerX = 0;
    double width = 0;
    QColor color;

    friend bool operator==(const StripePlacement&, const StripePlacement&) = default;
};

// The rules of the History pane's rows: pure functions of their arguments.
namespace HistoryRows {

inline constexpr int kWindowStartMinutes = 420;  // 07:00
inline constexpr int kWindowEndMinutes = 1320;   // 22:00
inline constexpr double kStripeHeight = 10;
inline constexpr double kGutterWidth = 64;
inline constexpr double kTooltipEdgePadding = 4;

QColor sessionColor(SessionColor color, SessionColorScheme scheme);

// Whole minutes elapsed since midnight of the calendar day.
struct MinuteSpan {
    qint64 start = 0;
    qint64 end = 0;
};

// The part of the Folvin on the calendar day, clamped to the window; nothing when less
// than a minute of it is left. A running Folvin ends at `now`. On a clock-change day
// elapsed minutes differ from the clock by the change. Shared by the rows and the card.
std::optional<MinuteSpan> minutesOnDay(const Folvin& folvin, QDate day, const QDateTime& now, const QTimeZone& zone,
                                       int windowStart, int windowEnd);

// The part of the Folvin on the row's calendar day and inside 07:00-22:00, in whole
// minutes elapsed since midnight; nothing when less than a minute of it is left. A
// running Folvin ends at `now`.
std::optional<StripePlacement> placement(const Folvin& folvin, QDate day, double trackWidth, const QDateTime& now,
                                         const QTimeZone& zone, SessionColorScheme scheme);

// The tooltip's centre: over the stripe, kept `edgePadding` inside the track's ends, or
// centred on the track when it does not fit; over the stripe until it is measured.
double tooltipCenterX(double tooltipWidth, double stripeCenterX, double trackWidth, double edgePadding);

// "09:00 – 10:30", or "09:00 – …" while the Folvin runs.
QString timeRange(const Folvin& folvin, const QTimeZone& zone);

// "d MMM" as the locale writes it (the month first where the locale puts it first).
QString dayMonth(QDate date, const QLocale& locale);
// "Week 10 · 3 Mar – 9 Mar 2025".
QString weekTitle(QDate weekStart, const QLocale& locale);
// "· 1 session", "· 4 sessions".
QString sessionCount(int count);

} // namespace HistoryRows
} // namespace velled
