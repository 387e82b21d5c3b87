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
