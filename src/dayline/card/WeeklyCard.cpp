/*
 * Lays out and paints the weekly card: five weekday rows with a coloured mark per Folvin, and a
 * footer below. layout computes the rectangles from the content alone, and paint draws them,
 * adding the style's background, rules, axis or halo and the progress of each row. The horizontal
 * scale runs from the content's window start to windowEndMinutes, and marks and axis labels share
 * it. Everything is in card pixels, so a preview scales the painter and leaves the layout as it
 * is.
 */
#include "dayline/card/WeeklyCard.h"

#include "dayline/history/HistoryRows.h"
#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velled::WeeklyCard {

namespace {

bool isStory(AchievementCardFormat format) { return format == AchievementCardFormat::story; }

// Card fonts are set in whole pixels: the PNG is drawn at scale 1 whatever the screen.
QFont cardFont(double pixels, Fonts::Weight weight, Fonts::Design design)
{
    QFont font = Fonts::system(pixels, weight, design);
    font.setPixelSize(int(std::lround(pixels)));
    return font;
}

double cardLineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

QDate cardRowDay(QDate weekStart, WeekdayKey key)
{
    const QDate day = weekStart.addDays(rawValue(key));
    return day.isValid() ? day : weekStart;
}

QPainterPath cardCapsule(const QRectF& r)
{
    QPainterPath path;
    // Half the shorter side, so a very short mark stays rounded: 100 by 8 gets radius 4, and 3 by
    // 8 gets 1.5.
    const double radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A soft halo behind a shape: rings of the colour growing outwards, fading.
void cardGlow(QPainter& p, const QRectF& r, QColor color, double radius)
{
    if (color.alpha() == 0 || radius <= 0)
        return;
    constexpr int steps = 7;
    const double alpha = color.alphaF();
    p.setPen(Qt::NoPen);
    // Widest ring first: a radius of 14 gives rings 14, 12, 10 and so on down to 2 out. Each has
    // 2/7 of the colour's alpha, and their overlap makes the glow strongest next to the shape.
    for (int i = steps; i >= 1; --i) {
        const double grow = radius * i / steps;
        QColor c = color;
        c.setAlphaF(float(alpha * 2.0 / steps));
        p.setBrush(c);
        p.drawPath(cardCapsule(r.adjusted(-grow, -grow, grow, grow)));
    }
}

// A white halo keeps the footer legible over a photograph.
void cardHaloText(QPainter& p, const QRectF& rect, const QString& text)
{
    const QPen ink = p.pen();
    // The text is drawn in white in eight directions, 45 degrees apart, at distance 3 and then 1.
    // Each copy has a quarter of the given opacity, as neighbouring copies overlap. The caller
    // draws the real text on top afterwards, so its pen is put back at the end.
    for (const auto& [radius, opacity] : {std::pair{3.0, 0.55}, std::pair{1.0, 0.85}}) {
        QColor white(255, 255, 255);
        white.setAlphaF(float(opacity / 4));
        p.setPen(white);
        for (int k = 0; k < 8; ++k) {
            const double a = k * M_PI / 4;
            p.drawText(rect.translated(radius * std::cos(a), radius * std::sin(a)), Qt::AlignCenter, text);
        }
    }
    p.setPen(ink);
}

} // namespace

// Finds the latest end of day the card has to show, in minutes after midnight, and not below the
// fixed minimum. An end at 21:40 gives 21 * 60 + 40 = 1300. A running Folvin counts up to the
// content's `now`.
int windowEndMinutes(const WeeklyCardContent& content)
{
    int end = kMinWindowEndMinutes;
    for (const auto& [key, folvins] : content.folvinsByWeekday) {
        for (const Folvin& f : folvins) {
            const QDate startDate = WeekAggregator::dayOf(f.startedAt, content.zone);
            QDate startDay = content.weekStart;
            if (startDate.isValid()) {
                // The start is mapped to the same weekday of the card's week. An end on any other
                // date, such as one after midnight, then fails the comparison below and does not
                // stretch the window.
                const QDate shifted = content.weekStart.addDays(rawValue(weekdayKeyOf(startDate)));
                if (shifted.isValid())
                    startDay = shifted;
            }
            const QDateTime e = f.endedAt.value_or(content.now).toTimeZone(content.zone);
            if (e.date() == startDay)
                end = std::max(end, e.time().hour() * 60 + e.time().minute());
        }
    }
    return end;
}

// Gives nothing when the Folvin has no minutes in the window on that day. Otherwise minutes are
// scaled to the bar: with a window of 540 to 1080 and a bar 1080 wide, 600 to 690 becomes x 120
// and width 180. The window's end must lie after its start, as their difference is the divisor.
std::optional<CardMark> markGeometry(const Folvin& folvin, QDate rowDay, double barWidth, int windowStart,
                                     int windowEnd, const QDateTime& now, const QTimeZone& zone,
                                     SessionColorScheme scheme)
{
    const auto span = HistoryRows::minutesOnDay(folvin, rowDay, now, zone, windowStart, windowEnd);
    if (!span)
        return std::nullopt;
    const double window = windowEnd - windowStart;
    return CardMark{barWidth * double(span->start - windowStart) / window,
                    barWidth * double(span->end - span->start) / window,
                    HistoryRows::sessionColor(folvin.color, scheme)};
}

int weekNumber(QDate weekStart) { return WeekAggregator::isoWeek(weekStart).week; }

QString wordmarkLine(const WeeklyCardContent& content)
{
    return content.wordmark + QStringLiteral(" · wk ") + QString::number(weekNumber(content.weekStart));
}

QString rowLabel(WeekdayKey key, AchievementCardStyle style)
{
    const QString text = weekdayLabel(key);
    return style == AchievementCardStyle::minimalistMono ? text.toLower() : text;
}

double barHeight(AchievementCardStyle style, AchievementCardFormat format, double height)
{
    if (style == AchievementCardStyle::minimalistMono)
        return 8;
    return height * (isStory(format) ? 0.00781 : 0.018);
}

// Repeats in card coordinates the rectangles that paint works out for itself relative to the bar,
// so the two must be changed together. In the mono style the mark straddles the bar's top edge, 4
// above and 4 below, because the dashed line runs along that edge.
QRectF markRect(const Layout& layout, const RowLayout& row, const CardMark& mark, AchievementCardStyle style)
{
    if (style == AchievementCardStyle::minimalistMono)
        return QRectF(row.bar.left() + mark.x, row.bar.top() - 4, mark.width, 8);
    return QRectF(row.bar.left() + mark.x, row.bar.top(), mark.width, layout.barHeight);
}

double markOpacity(AchievementCardStyle style)
{
    switch (style) {
    case AchievementCardStyle::minimalistMono:
        return 0.95;
    case AchievementCardStyle::sketchbook:
        return 0.82;
    default:
        // A style without an opacity of its own draws its marks solid.
        return CardPalette::capsuleOpacity(style).value_or(1.0);
    }
}

QFont labelFont(AchievementCardStyle style)
{
    if (style == AchievementCardStyle::sketchbook) {
        QFont font(CardPalette::handFontName());
        font.setPixelSize(28);
        return font;
    }
    if (style == AchievementCardStyle::editorial)
        return cardFont(22, Fonts::Weight::Regular, Fonts::Design::Serif);
    return cardFont(22, Fonts::Weight::Regular, Fonts::Design::Monospaced);
}

QFont annotationFont(AchievementCardFormat format)
{
    return cardFont(isStory(format) ? 38 : 34, Fonts::Weight::Regular, Fonts::Design::Default);
}

QFont wordmarkFont(AchievementCardFormat format)
{
    return cardFont(isStory(format) ? 26 : 22, Fonts::Weight::Regular, Fonts::Design::Monospaced);
}

QFont weekLabelFont()
{
    QFont font = cardFont(18, Fonts::Weight::Medium, Fonts::Design::Serif);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return font;
}

QFont axisFont() { return cardFont(14, Fonts::Weight::Regular, Fonts::Design::Monospaced); }

// Measures the heights of all parts first, then walks y down the card and places them. Both passes
// must add up the same parts; otherwise the footer no longer ends at the lower margin.
Layout layout(const WeeklyCardContent& content)
{
    Layout out;
    const QSizeF size = content.size();
    const double W = size.width();
    const double H = size.height();
    const bool story = isStory(content.format);
    const AchievementCardStyle style = content.style;
    out.size = size;
    out.windowEndMinutes = windowEndMinutes(content);
    out.barHeight = barHeight(style, content.format, H);

    const double marginX = W * 0.0667;
    const double marginY = H * (story ? 0.13 : 0.05);
    const QRectF inner(marginX, marginY, W - 2 * marginX, H - 2 * marginY);

    // The content block's height, from its parts.
    const double rowHeight = std::max(cardLineHeight(labelFont(style)), out.barHeight);
    const double rowSpacing = H * (story ? 0.13 : 0.08);
    const bool editorial = style == AchievementCardStyle::editorial;
    const bool mono = style == AchievementCardStyle::minimalistMono;
    // Five rows have four gaps between them. The editorial style adds a rule and a space both
    // above and below, and the mono style adds a space and its 18 high axis.
    double contentHeight = 5 * rowHeight + 4 * rowSpacing;
    if (editorial)
        contentHeight += 2 * (0.8 + H * 0.04);
    if (mono)
        contentHeight += H * 0.025 + 18;
    const double annotationHeight = cardLineHeight(annotationFont(content.format));
    const double wordmarkHeight = cardLineHeight(wordmarkFont(content.format));
    const double footerHeight = annotationHeight + H * 0.008 + wordmarkHeight;

    // The two flexible spacers share what is left; the lower one keeps its minimum.
    const double minLower = H * (story ? 0.04 : 0.035);
    const double free = inner.height() - contentHeight - footerHeight;
    double upper = free / 2;
    double lower = free / 2;
    // With 60 left over and a minimum of 35, an even split of 30 is too little, so the lower part
    // gets 35 and the upper 25. With just 20 left, the upper part is 0 and the footer runs 15 into
    // the lower margin instead of crowding the rows.
    if (lower < minLower) {
        lower = minLower;
        upper = std::max(0.0, free - minLower);
    }

    double y = inner.top() + upper;
    if (editorial) {
        out.topRule = QRectF(inner.left(), y, inner.width(), 0.8);
        y += 0.8 + H * 0.04;
    }
    const double labelWidth = W * 0.05;
    const double spacing = W * 0.0167;
    const double barX = inner.left() + labelWidth + spacing;
    // The label column and its gap come off the row's width, and the bar takes the rest. The axis
    // uses the same left edge and width, which keeps its hours in line with the marks.
    const double barWidth = inner.width() - labelWidth - spacing;
    for (size_t i = 0; i < workWeekdayKeys.size(); ++i) {
        RowLayout& row = out.rows[i];
        row.weekday = workWeekdayKeys[i];
        row.day = cardRowDay(content.weekStart, row.weekday);
        row.row = QRectF(inner.left(), y, inner.width(), rowHeight);
        row.label = QRectF(inner.left(), y, labelWidth, rowHeight);
        row.bar = QRectF(barX, y + (rowHeight - out.barHeight) / 2, barWidth, out.barHeight);
        const auto it = content.folvinsByWeekday.find(row.weekday);
        if (it != content.folvinsByWeekday.end()) {
            for (const Folvin& f : it->second) {
                // Uses the stretched window end, not the fixed minimum, so the marks agree with
                // the axis. Folvins outside the window add no mark.
                if (auto mark = markGeometry(f, row.day, barWidth, content.windowStartMinutes, out.windowEndMinutes,
                                             content.now, content.zone, content.scheme))
                    row.marks.push_back(*mark);
            }
        }
        // No gap follows the last row, matching the four gaps counted above.
        y += rowHeight + (i + 1 < workWeekdayKeys.size() ? rowSpacing : 0);
    }
    if (editorial) {
        y += H * 0.04;
        out.bottomRule = QRectF(inner.left(), y, inner.width(), 0.8);
        y += 0.8;
    }
    if (mono) {
        y += H * 0.025;
        out.axis = QRectF(barX, y, barWidth, 18);
        y += 18;
    }
    y += lower;
    out.annotation = QRectF(inner.left(), y, inner.width(), annotationHeight);
    y += annotationHeight + H * 0.008;
    out.wordmark = QRectF(inner.left(), y, inner.width(), wordmarkHeight);

    if (editorial) {
        const QFontMetricsF fm(weekLabelFont());
        // paint draws this same text into the rectangle measured here, so a change of wording has
        // to be made in both places.
        const QString text = QStringLiteral("WK %1").arg(weekNumber(content.weekStart));
        const double w = fm.horizontalAdvance(text) + 2;
        out.weekLabel = QRectF(W - W * 0.0667 - w, H * 0.045, w, fm.height());
    }
    return out;
}

// Draws from back to front: ground, decorations, rows, axis and footer. `rowProgress` affects the
// rows only; the rest is drawn in full from the first frame.
void paint(QPainter& p, const WeeklyCardContent& content, const std::vector<double>& rowProgress)
{
    const Layout L = layout(content);
    const AchievementCardStyle style = content.style;
    const QSizeF size = L.size;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QColor background = CardPalette::background(style);
    if (background.alpha() > 0)
        p.fillRect(QRectF(QPointF(0, 0), size), background);
    if (style == AchievementCardStyle::sketchbook) {
        CardPalette::drawRuledLines(p, size);
        CardPalette::drawPaperSpecks(p, size);
    }
    if (style == AchievementCardStyle::editorial) {
        p.setFont(weekLabelFont());
        p.setPen(CardPalette::secondaryInk(style));
        p.drawText(L.weekLabel, Qt::AlignRight | Qt::AlignTop, QStringLiteral("WK %1").arg(weekNumber(content.weekStart)));
        const QColor rule = CardPalette::inkAt(style, 0.22);
        p.fillRect(L.topRule, rule);
        p.fillRect(L.bottomRule, rule);
    }

    const QFont rowFont = labelFont(style);
    const double H = size.height();
    for (size_t i = 0; i < L.rows.size(); ++i) {
        const RowLayout& row = L.rows[i];
        // A row without a value counts as finished, so an empty vector gives the complete card. A
        // row still at 0 is skipped altogether.
        const double progress = i < rowProgress.size() ? std::clamp(rowProgress[i], 0.0, 1.0) : 1.0;
        if (progress <= 0)
            continue;
        p.save();
        p.setOpacity(progress);
        // The row rises as it fades in: at progress 0.5 it is half opaque and 3 card pixels below
        // its place, at 1 it stands still.
        p.translate(0, 6 * (1 - progress));
        p.setFont(rowFont);
        p.setPen(CardPalette::tertiaryInk(style));
        p.drawText(row.label, Qt::AlignLeft | Qt::AlignVCenter, rowLabel(row.weekday, style));

        p.save();
        // With the bar's corner as origin, a mark's x can be used as it is. This needs a second
        // save, hence the two restores after the marks.
        p.translate(row.bar.topLeft());
        if (style == AchievementCardStyle::minimalistMono) {
            QPen dash(CardPalette::inkAt(style, 0.1), 1);
            dash.setCapStyle(Qt::FlatCap);
            dash.setJoinStyle(Qt::MiterJoin);
            // Dash lengths count in pen widths, so with a pen of 1 these are 4 pixels each. The
            // flat cap matters too, as other caps would lengthen the dashes into the gaps.
            dash.setDashPattern({4, 4});
            p.setPen(dash);
            p.setBrush(Qt::NoBrush);
            // Stroked inside its outline: the 1-tall rectangle's centre line.
            p.drawLine(QPointF(0, 0), QPointF(row.bar.width(), 0));
        }
        p.setPen(Qt::NoPen);
        for (const CardMark& m : row.marks) {
            QColor c = m.color;
            c.setAlphaF(float(markOpacity(style)));
            switch (style) {
            case AchievementCardStyle::minimalistMono:
                p.fillRect(QRectF(m.x, -4, m.width, 8), c);
                break;
            case AchievementCardStyle::sketchbook: {
                QPainterPath path;
                // The radii grow with the card but are capped at half the mark's size. At a height
                // of 1920 a mark 30 wide gets 15 instead of 22 across.
                path.addRoundedRect(QRectF(m.x, 0, m.width, L.barHeight), std::min(H * 22 / 1920, m.width / 2),
                                    std::min(H * 18 / 1920, L.barHeight / 2));
                p.fillPath(path, c);
                break;
            }
            default: {
                const QRectF r(m.x, 0, m.width, L.barHeight);
                // The glow goes first so that the capsule lies on top of its own halo.
                if (style == AchievementCardStyle::darkPremium)
                    cardGlow(p, r, CardPalette::glowColor(style), 14);
                p.fillPath(cardCapsule(r), c);
                break;
            }
            }
        }
        p.restore();
        p.restore();
    }

    if (style == AchievementCardStyle::minimalistMono) {
        p.setFont(axisFont());
        p.setPen(CardPalette::inkAt(style, 0.42));
        // The same start and end that placed the marks. For a window of 540 to 1080, hour 12 is
        // minute 720 and lands (720 - 540) / 540, a third of the way along the axis. Hours exactly
        // on either end are still drawn.
        const double span = L.windowEndMinutes - content.windowStartMinutes;
        for (int hour : kAxisHours) {
            const int m = hour * 60;
            if (m < content.windowStartMinutes || m > L.windowEndMinutes)
                continue;
            const double cx = L.axis.left() + L.axis.width() * (m - content.windowStartMinutes) / span;
            // A fixed box around the hour's position centres the two digits on it; at the ends of
            // the axis it reaches 20 beyond the bar.
            const QRectF box(cx - 20, L.axis.top(), 40, L.axis.height());
            p.drawText(box, Qt::AlignCenter, QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
        }
    }

    const bool halo = style == AchievementCardStyle::transparent;
    p.setFont(annotationFont(content.format));
    p.setPen(CardPalette::secondaryInk(style));
    // The halo must come before the text it surrounds, or its white copies would wash out the
    // letters. It leaves the pen as it found it, so the text keeps the ink set above.
    if (halo)
        cardHaloText(p, L.annotation, content.annotationText);
    p.drawText(L.annotation, Qt::AlignCenter, content.annotationText);
    p.setFont(wordmarkFont(content.format));
    p.setPen(CardPalette::inkAt(style, CardPalette::wordmarkOpacity(style)));
    const QString wordmark = wordmarkLine(content);
    if (halo)
        cardHaloText(p, L.wordmark, wordmark);
    p.drawText(L.wordmark, Qt::AlignCenter, wordmark);
    p.restore();
}

} // namespace velled::WeeklyCard
