/*
 * Turns segments, given as fractions of a bar, into stripes and paints them. layoutStripes() gives
 * each segment its place, width and opacity; paintStripes() looks up the style's row in
 * stripeStyleValues(), adjusts the fill once, then layers shadow, halo, white underlay, fill,
 * gloss and outline for each stripe, so the order decides what covers what. Shadows are blurred in
 * a temporary image at the device's resolution. Two name tables serve both the string conversions
 * and the lists of styles, and the shared tables are constant.
 */
#include "dayline/TimelineStyles.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace velled {

namespace {

// A case and its raw name, in the declared order.
template <typename E>
struct DayLineName {
    E style;
    const char* name;
};

template <typename E, size_t N>
QString dayLineNameOf(const DayLineName<E> (&names)[N], E style)
{
    for (const auto& n : names) {
        if (n.style == style)
            return QString::fromLatin1(n.name);
    }
    return {};
}

// The match is exact and case-sensitive: "glossy" gives a value, "Glossy" gives nullopt.
template <typename E, size_t N>
std::optional<E> dayLineValueOf(const DayLineName<E> (&names)[N], QStringView text)
{
    for (const auto& n : names) {
        if (text == QLatin1String(n.name))
            return n.style;
    }
    return std::nullopt;
}

template <typename E, size_t N>
QList<E> dayLineAllOf(const DayLineName<E> (&names)[N])
{
    QList<E> out;
    for (const auto& n : names)
        out.append(n.style);
    return out;
}

// A new enumerator needs a row here, or it has no name, cannot be parsed and is missing from
// allTimelineStripeStyles(); it also needs a row in stripeStyleValues(). Row order is the order of
// that list.
constexpr DayLineName<TimelineStripeStyle> kDayLineStripeNames[] = {
    {TimelineStripeStyle::classic, "classic"},
    {TimelineStripeStyle::opacityBoost, "opacityBoost"},
    {TimelineStripeStyle::hairline, "hairline"},
    {TimelineStripeStyle::subtleGlow, "subtleGlow"},
    {TimelineStripeStyle::brightSaturated, "brightSaturated"},
    {TimelineStripeStyle::whiteUnderlay, "whiteUnderlay"},
    {TimelineStripeStyle::polishedCombo, "polishedCombo"},
    {TimelineStripeStyle::dropShadow, "dropShadow"},
    {TimelineStripeStyle::glossy, "glossy"},
    {TimelineStripeStyle::gradientFill, "gradientFill"},
    {TimelineStripeStyle::outerGlow, "outerGlow"},
    {TimelineStripeStyle::vividPill, "vividPill"},
    {TimelineStripeStyle::vividPillMedium, "vividPillMedium"},
    {TimelineStripeStyle::vividPillSoft, "vividPillSoft"},
    {TimelineStripeStyle::vividPillWhite, "vividPillWhite"},
    {TimelineStripeStyle::vividPillWhiteLight, "vividPillWhiteLight"},
};

constexpr DayLineName<TimelineStyle> kDayLineChromeNames[] = {
    {TimelineStyle::classic, "classic"},
    {TimelineStyle::darkContainer, "darkContainer"},
    {TimelineStyle::liquidGlass, "liquidGlass"},
    {TimelineStyle::liquidGlassClear, "liquidGlassClear"},
};

QColor dayLineWarm(double opacity)
{
    return QColor::fromRgbF(1.0f, 0.78f, 0.55f, float(opacity));
}

QColor dayLineBlack(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

// Positional, in the field order of StripeStyleValues. The first three flags are halo, underlay
// and gradient, the last two gloss and hairline; swapping neighbours still compiles.
StripeStyleValues dayLineValues(double opacity, bool halo, bool underlay, bool gradient, double brightness,
                                double saturation, bool gloss, bool hairline, StripeShadow shadow)
{
    return {opacity, halo, underlay, gradient, brightness, saturation, gloss, hairline, shadow};
}

QPainterPath dayLinePill(const QRectF& r)
{
    QPainterPath path;
    // Half the shorter side: a 40 by 8 stripe gets radius 4, and a 3 by 8 one gets 1.5, so its
    // ends stay round.
    const double radius = std::min(r.height(), r.width()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// One box-blur pass along rows or columns of a premultiplied image.
void dayLineBoxBlur(QImage& image, int r, bool vertical)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = vertical ? w : h;
    const int length = vertical ? h : w;
    // A copy of the line as it was, so that averages do not take in pixels already written in this
    // pass.
    QList<QRgb> line(length);
    for (int l = 0; l < lines; ++l) {
        // Pixels are read as QRgb, so the image must have a 32-bit format.
        const auto at = [&](int i) -> QRgb& {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(vertical ? i : l));
            return row[vertical ? l : i];
        };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        for (int i = 0; i < length; ++i) {
            int a = 0, rr = 0, g = 0, b = 0;
            // The divisor stays at the full window near the borders, so positions outside the
            // image count as transparent. With r 1, alphas 0, 255, 0 become 85, 85, 85. Averaging
            // channels this way suits premultiplied colour, where transparent pixels add no tint.
            const int n = 2 * r + 1;
            for (int k = -r; k <= r; ++k) {
                const int j = i + k;
                if (j < 0 || j >= length)
                    continue;
                a += qAlpha(line[j]);
                rr += qRed(line[j]);
                g += qGreen(line[j]);
                b += qBlue(line[j]);
            }
            at(i) = qRgba(rr / n, g / n, b / n, a / n);
        }
    }
}

// A soft shadow of the shape: the shape filled, blurred by repeated box averaging.
void dayLinePaintShadow(QPainter& painter, const QRectF& shape, const StripeShadow& shadow)
{
    // Room for the blur to run out: a radius of 2 gives a pad of 6 on each side, while the passes
    // at ratio 1 spread the shape by 2.
    const int pad = int(std::ceil(shadow.radius * 2)) + 2;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size((QSizeF(shape.width() + 2 * pad, shape.height() + 2 * pad) * dpr).toSize());
    if (size.isEmpty())
        return;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the blur writes to the image's pixels.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(dayLinePill(QRectF(pad, pad, shape.width(), shape.height())), shadow.color);
    }
    // Two box passes each way come close to a Gaussian of the radius.
    const int r = std::max(1, int(std::lround(shadow.radius * dpr / 2)));
    // Even passes blur rows and odd ones columns, two each. A radius of 2 at ratio 1 gives r 1; a
    // radius of 0.625 would round to 0 and is raised to 1.
    for (int pass = 0; pass < 4; ++pass)
        dayLineBoxBlur(image, r, pass % 2 == 1);
    painter.drawImage(QPointF(shape.x() - pad, shape.y() - pad + shadow.dy), image);
}

} // namespace

QString toString(TimelineStripeStyle style)
{
    return dayLineNameOf(kDayLineStripeNames, style);
}

std::optional<TimelineStripeStyle> timelineStripeStyleFromString(QStringView text)
{
    return dayLineValueOf(kDayLineStripeNames, text);
}

const QList<TimelineStripeStyle>& allTimelineStripeStyles()
{
    static const QList<TimelineStripeStyle> all = dayLineAllOf(kDayLineStripeNames);
    return all;
}

QString toString(TimelineStyle style)
{
    return dayLineNameOf(kDayLineChromeNames, style);
}

std::optional<TimelineStyle> timelineStyleFromString(QStringView text)
{
    return dayLineValueOf(kDayLineChromeNames, text);
}

const QList<TimelineStyle>& allTimelineStyles()
{
    static const QList<TimelineStyle> all = dayLineAllOf(kDayLineChromeNames);
    return all;
}

StripeShadow liveTipGlow()
{
    return {dayLineWarm(0.4), 3, 0};
}

const StripeStyleValues& stripeStyleValues(TimelineStripeStyle style)
{
    using S = TimelineStripeStyle;
    // Radius 0 makes isNone() true, so paintStripes() draws no style shadow for the rows that use
    // it.
    static const StripeShadow none{};
    static const std::map<S, StripeStyleValues> table = {
        {S::classic, dayLineValues(0.75, false, false, false, 0, 1, false, false, none)},
        {S::opacityBoost, dayLineValues(1.0, false, false, false, 0, 1, false, false, none)},
        {S::hairline, dayLineValues(0.75, false, false, false, 0, 1, false, true, none)},
        {S::subtleGlow, dayLineValues(0.75, false, false, false, 0, 1, false, false, {dayLineWarm(0.22), 1.5, 0})},
        {S::brightSaturated, dayLineValues(0.75, false, false, false, 0.08, 1.25, false, false, none)},
        {S::whiteUnderlay, dayLineValues(0.95, false, true, false, 0, 1, false, false, none)},
        {S::polishedCombo, dayLineValues(1.0, false, false, false, 0, 1, false, true, {dayLineWarm(0.22), 1.5, 0})},
        {S::dropShadow, dayLineValues(0.75, false, false, false, 0, 1, false, false, {dayLineBlack(0.28), 2, 1})},
        {S::glossy, dayLineValues(0.75, false, false, false, 0, 1, true, false, {dayLineBlack(0.28), 2, 1})},
        {S::gradientFill, dayLineValues(0.75, false, false, true, 0, 1, false, false, none)},
        {S::outerGlow, dayLineValues(0.75, true, false, false, 0, 1, false, false, none)},
        {S::vividPill, dayLineValues(0.9, false, false, false, 0.08, 1.25, false, true, {dayLineBlack(0.32), 2.5, 1})},
        {S::vividPillMedium,
         dayLineValues(0.85, false, false, false, 0.04, 1.15, false, true, {dayLineBlack(0.22), 2, 1})},
        {S::vividPillSoft, dayLineValues(0.8, false, false, false, 0, 1.08, false, false, {dayLineBlack(0.16), 1.5, 0.5})},
        {S::vividPillWhite, dayLineValues(0.95, false, true, false, 0.08, 1.25, false, true, {dayLineBlack(0.32), 2.5, 1})},
        {S::vividPillWhiteLight,
         dayLineValues(0.95, false, true, false, 0.08, 1.25, false, true, {dayLineBlack(0.08), 0.625, 0.25})},
    };
    // at() throws std::out_of_range for a style without a row, so the table must cover the whole
    // enum.
    return table.at(style);
}

QList<StripeShape> layoutStripes(const QList<StripeSegment>& segments, bool isActive, bool isPaused,
                                 double barWidth, double barHeight, TimelineStripeStyle style)
{
    QList<StripeShape> out;
    const bool live = isActive && !isPaused;
    const qsizetype last = segments.isEmpty() ? 0 : segments.size() - 1;
    const double opacity = isActive ? 1.0 : stripeStyleValues(style).inactiveOpacity;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const StripeSegment& s = segments[i];
        const bool tip = i == last && live;
        // Outside the live tip, a segment that ends before it starts gets width 0, which
        // paintStripes() skips.
        double f = std::max(0.0, s.end - s.start);
        // The 6-point minimum as a fraction of the bar, capped at the whole bar. On a 1200-point
        // bar it is 0.005, so a tip from 0.5 to 0.502 grows from 2.4 to 6 points, to the right, as
        // its start stays put. The width test avoids dividing by zero.
        if (tip && barWidth > 0)
            f = std::max(s.end - s.start, std::min(6.0 / barWidth, 1.0));
        out.append({s.start * barWidth, f * barWidth, barHeight, opacity, tip});
    }
    return out;
}

QColor adjustedFill(const QColor& color, const StripeStyleValues& values)
{
    if (values.brightness == 0 && values.saturation == 1)
        return color;
    // Brightness first: an additive shift of every channel; then saturation scales the
    // distance of each channel from the colour's luminance.
    const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    double r = clamp01(color.redF() + values.brightness);
    double g = clamp01(color.greenF() + values.brightness);
    double b = clamp01(color.blueF() + values.brightness);
    // Taken from the brightened channels. The weights add up to 1, so a grey has no distance to
    // scale and stays grey. With brightness 0.08 and saturation 1.25, (0.5, 0.4, 0.3) becomes
    // (0.58, 0.48, 0.38), luma is about 0.494, and the result is about (0.601, 0.476, 0.351).
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    r = clamp01(luma + (r - luma) * values.saturation);
    g = clamp01(luma + (g - luma) * values.saturation);
    b = clamp01(luma + (b - luma) * values.saturation);
    return QColor::fromRgbF(float(r), float(g), float(b), color.alphaF());
}

void paintStripes(QPainter& painter, const QList<StripeShape>& stripes, const QColor& color,
                  TimelineStripeStyle style)
{
    const StripeStyleValues& v = stripeStyleValues(style);
    const QColor fill = adjustedFill(color, v);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const StripeShape& s : stripes) {
        if (s.width <= 0 || s.height <= 0)
            continue;
        const QRectF r(s.x, 0, s.width, s.height);
        const StripeShadow shadow = s.isLiveTip ? liveTipGlow() : v.shadow;
        if (!shadow.isNone())
            dayLinePaintShadow(painter, r, shadow);
        if (v.halo) {
            // Made from the unadjusted colour, on a shape 1.5 points larger on each side; the fill
            // painted later covers its middle.
            QColor halo = color;
            halo.setAlphaF(0.55f);
            dayLinePaintShadow(painter, r.adjusted(-1.5, -1.5, 1.5, 1.5), {halo, 3, 0});
        }
        const QPainterPath shape = dayLinePill(r);
        // Shows through as far as the fill above is translucent: slightly at opacity 0.95, and not
        // at all under a solid fill at opacity 1.
        if (v.whiteUnderlay)
            painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.85f));
        if (v.gradientFill) {
            QLinearGradient gradient(r.topLeft(), r.bottomLeft());
            // setAlphaF replaces the colour's own alpha, so the stripe's opacity alone decides. At
            // 0.75 the gradient runs from 0.75 to 0.4875.
            QColor top = fill;
            top.setAlphaF(float(s.opacity));
            QColor bottom = fill;
            bottom.setAlphaF(float(s.opacity * 0.65));
            gradient.setColorAt(0, top);
            gradient.setColorAt(1, bottom);
            painter.fillPath(shape, gradient);
        } else {
            QColor solid = fill;
            solid.setAlphaF(float(s.opacity));
            painter.fillPath(shape, solid);
        }
        if (v.gloss) {
            // The gradient ends at mid-height and the clip keeps it to the upper half; restore()
            // brings back the caller's clip for the next stripes.
            QLinearGradient gloss(r.topLeft(), QPointF(r.left(), r.center().y()));
            gloss.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.45f));
            gloss.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
            gloss.setSpread(QGradient::PadSpread);
            painter.save();
            painter.setClipRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2));
            painter.fillPath(shape, gloss);
            painter.restore();
        }
        if (v.hairline) {
            // Inside the edge: half the line width in from it.
            painter.setPen(QPen(dayLineBlack(0.18), 0.5));
            // Without a brush drawPath() strokes the outline and leaves the fill beneath as it is.
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(dayLinePill(r.adjusted(0.25, 0.25, -0.25, -0.25)));
        }
    }
    painter.restore();
}

} // namespace velled
