#pragma once

#include "core/SessionColor.h"
#include "dayline/card/AchievementCardStyle.h"
#include "dayline/history/WeekAggregator.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QTimeZone>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace velled {

// What one weekly card shows: a week's Folvins by weekday in one style and format.
struct WeeklyCardContent {
    WeekMap folvinsByWeekday;
    QDate weekStart;
    AchievementCardStyle style = AchievementCardStyle::classic;
    AchievementCardFormat format = AchievementCardFormat::sticker;
    SessionColorScheme scheme = SessionColorScheme::calm;
    // Ends a running Folvin.
    QDateTime now;
    QTimeZone zone = QTimeZone::systemTimeZone();
    QString annotationText = QStringLiteral("it was a week");
    QString wordmark = QStringLiteral("velled.app");
    int windowStartMinutes = 420;

    QSizeF size() const { return cardSize(format); }
};

struct CardMark {
    double x = 0;
    double width = 0;
    QColor color;
    friend bool operator==(const CardMark&, const CardMark&) = default;
};

// The card's rules and geometry; pure functions of the content.
namespace WeeklyCard {

inline constexpr int kMinWindowEndMinutes = 1200; // 20:00
inline constexpr std::array<int, 6> kAxisHours{7, 10, 13, 16, 19, 20};

// The end of the time scale in minutes after midnight: 20:00, or later when a Folvin of
// the week ended later on the day it began.
int windowEndMinutes(const WeeklyCardContent& content);
// The part of a Folvin on the row's day and inside the time scale; nothing without one.
std::optional<CardMark> markGeometry(const Folvin& folvin, QDate rowDay, double barWidth, int windowStart,
                                     int windowEnd, const QDateTime& now, const QTimeZone& zone,
                                     SessionColorScheme scheme);
// The ISO week number shown on the card.
int weekNumber(QDate weekStart);
// "velled.app · wk 7".
QString wordmarkLine(const WeeklyCardContent& content);
// "Mo" … "Fr"; lower-cased in the mono style.
QString rowLabel(WeekdayKey key, AchievementCardStyle style);

double barHeight(AchievementCardStyle style, AchievementCardFormat format, double height);

struct RowLayout {
    WeekdayKey weekday = WeekdayKey::monday;
    QDate day;
    // The whole row, the label box and the bar area, in card coordinates (y down).
    QRectF row;
    QRectF label;
    QRectF bar;
    std::vector<CardMark> marks;
};

struct Layout {
    QSizeF size;
    std::array<RowLayout, 5> rows;
    int windowEndMinutes = kMinWindowEndMinutes;
    double barHeight = 0;
    // editorial: the week label's rectangle and the two rules; empty otherwise.
    QRectF weekLabel;
    QRectF topRule;
    QRectF bottomRule;
    // minimalistMono: the hour axis area (labels are centred on it).
    QRectF axis;
    QRectF annotation;
    QRectF wordmark;
};

// Where a mark of the row is drawn, in card coordinates; the mono style centres its
// 8-tall marks on the bar area's top edge.
QRectF markRect(const Layout& layout, const RowLayout& row, const CardMark& mark, AchievementCardStyle style);
// The opacity a mark is drawn at.
double markOpacity(AchievementCardStyle style);

QFont labelFont(AchievementCardStyle style);
QFont annotationFont(AchievementCardFormat format);
QFont wordmarkFont(AchievementCardFormat format);
QFont weekLabelFont();
QFont axisFont();

Layout layout(const WeeklyCardContent& content);

// Draws the card at its full size from the painter's origin. `rowProgress` runs each
// row from 0 (hidden, 6 lower) to 1 (in place); rows beyond the list are in place.
void paint(QPainter& painter, const WeeklyCardContent& content, const std::vector<double>& rowProgress = {});

} // namespace WeeklyCard
} // namespace velled
