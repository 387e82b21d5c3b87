#pragma once

#include "dayline/DayLineSegments.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QPainter;

namespace velled {

// How one stripe is painted.
enum class TimelineStripeStyle {
    classic,
    opacityBoost,
    hairline,
    subtleGlow,
    brightSaturated,
    whiteUnderlay,
    polishedCombo,
    dropShadow,
    glossy,
    gradientFill,
    outerGlow,
    vividPill,
    vividPillMedium,
    vividPillSoft,
    vividPillWhite,
    vividPillWhiteLight,
};

// The chrome around the whole bar.
enum class TimelineStyle { classic, darkContainer, liquidGlass, liquidGlassClear };

QString toString(TimelineStripeStyle style);
std::optional<TimelineStripeStyle> timelineStripeStyleFromString(QStringView text);
const QList<TimelineStripeStyle>& allTimelineStripeStyles();
QString toString(TimelineStyle style);
std::optional<TimelineStyle> timelineStyleFromString(QStringView text);
const QList<TimelineStyle>& allTimelineStyles();

// A shadow or glow: colour at opacity, blur radius, vertical offset.
struct StripeShadow {
    QColor color;
    double radius = 0;
    double dy = 0;

    bool isNone() const { return radius <= 0 || color.alphaF() <= 0; }
    friend bool operator==(const StripeShadow&, const StripeShadow&) = default;
};

// One style's look of a stripe.
struct StripeStyleValues {
    double inactiveOpacity = 0.75;
    bool halo = false;
    bool whiteUnderlay = false;
    bool gradientFill = false;
    // Added to the fill's brightness, and the factor on its saturation.
    double brightness = 0;
    double saturation = 1;
    bool gloss = false;
    bool hairline = false;
    StripeShadow shadow;

    friend bool operator==(const StripeStyleValues&, const StripeStyleValues&) = default;
};

const StripeStyleValues& stripeStyleValues(TimelineStripeStyle style);

// The warm glow of the running Folvin's tip, in every style.
StripeShadow liveTipGlow();

// One painted stripe of a Folvin, placed on its bar (x from the bar's leading edge).
struct StripeShape {
    double x = 0;
    double width = 0;
    double height = 0;
    double opacity = 1;
    bool isLiveTip = false;

    friend bool operator==(const StripeShape&, const StripeShape&) = default;
};

// The stripes of one Folvin's segments: the last segment of a live Folvin is its tip,
// never narrower than 6 points; the current Folvin draws at full opacity.
QList<StripeShape> layoutStripes(const QList<StripeSegment>& segments, bool isActive, bool isPaused,
                                 double barWidth, double barHeight, TimelineStripeStyle style);

// The fill colour after a style's brightness and saturation adjustment.
QColor adjustedFill(const QColor& color, const StripeStyleValues& values);

// Paints the stripes with their top-left corner at the bar's top-left (the painter's
// origin).
void paintStripes(QPainter& painter, const QList<StripeShape>& stripes, const QColor& color,
                  TimelineStripeStyle style);

} // namespace velled
