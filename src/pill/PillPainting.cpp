/*
 * Draws rounded shapes, translucent surfaces, blurred shadows and small vector symbols with a
 * QPainter handed in by the caller. Surfaces are stacked washes, and the functions ending in Over
 * compute the same stacks as plain colours from shared helpers, so a change of layers or their
 * order has to be made on both sides. Shadows are rendered and blurred on a cache miss and
 * otherwise come from QPixmapCache. Symbols are laid out in fractions of a box, which drawSymbolAt
 * sizes through symbolSize and centres on a point before it calls drawSymbol.
 */
#include "pill/PillPainting.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>
#include <numbers>
#include <vector>

namespace velled::pillpaint {

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    // The radius stops at half the short side: 20 on a 200 by 28 rectangle becomes 14, which gives
    // a capsule. The outer max keeps it from going negative for an inverted rectangle.
    const double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2));
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    return roundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

QPainterPath circle(const QRectF& rect)
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

namespace {

QColor thinMaterial(Appearance appearance)
{
    return Palette::withOpacity(Palette::panelSurface(appearance), 0.55);
}

QColor glass(Appearance appearance)
{
    return Palette::withOpacity(Palette::panelSurface(appearance), 0.85);
}

QColor capsuleTint(const QColor& tint)
{
    return Palette::withOpacity(tint, 0.92);
}

} // namespace

void fillThinMaterial(QPainter& p, const QPainterPath& shape, Appearance appearance)
{
    p.fillPath(shape, thinMaterial(appearance));
}

void fillGlass(QPainter& p, const QPainterPath& shape, Appearance appearance)
{
    fillThinMaterial(p, shape, appearance);
    p.fillPath(shape, glass(appearance));
}

void fillCapsuleSurface(QPainter& p, const QPainterPath& shape, const QColor& tint, Appearance appearance)
{
    // The material has to go down first, since the tint is laid over it; capsuleSurfaceOver
    // composes in the same order.
    fillThinMaterial(p, shape, appearance);
    p.fillPath(shape, capsuleTint(tint));
}

QColor thinMaterialOver(const QColor& backdrop, Appearance appearance)
{
    return Palette::laidOver(thinMaterial(appearance), backdrop);
}

QColor glassOver(const QColor& backdrop, Appearance appearance)
{
    // Composes from the bottom up: backdrop, then material, then glass, matching the two fills in
    // fillGlass.
    return Palette::laidOver(glass(appearance), thinMaterialOver(backdrop, appearance));
}

QColor capsuleSurfaceOver(const QColor& backdrop, const QColor& tint, Appearance appearance)
{
    return Palette::laidOver(capsuleTint(tint), thinMaterialOver(backdrop, appearance));
}

void strokeInside(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width)
{
    // A pen is centred on its path, so the path moves in by half the width and its radius shrinks
    // by as much. A 0.5 line on radius 14 follows a path inset by 0.25 with radius 13.75.
    const double h = width / 2;
    const QRectF inner = rect.adjusted(h, h, -h, -h);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width));
    p.drawPath(roundedRect(inner, std::max(0.0, radius - h)));
    p.restore();
}

void hairline(QPainter& p, const QRectF& rect, double radius, Appearance appearance)
{
    strokeInside(p, rect, radius, Palette::panelHairline(appearance), 0.5);
}

namespace {

// One pass of a box blur over the rows (or columns) of a premultiplied image.
void boxPass(uchar* bits, int width, int height, qsizetype stride, int radius, bool horizontal)
{
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const qsizetype step = horizontal ? 4 : stride;
    std::vector<int> line(size_t(length) * 4);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        uchar* start = horizontal ? bits + l * stride : bits + qsizetype(l) * 4;
        // The line is copied first because the loop below overwrites its pixels while later sums
        // still need the old values.
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 4; ++c)
                line[size_t(i) * 4 + c] = start[i * step + c];
        for (int c = 0; c < 4; ++c) {
            int sum = 0;
            // Positions outside the line add nothing, yet the division is still by the full
            // window, so they count as transparent. With radius 2, pixel 0 sums pixels 0 to 2 and
            // divides by 5.
            for (int i = -radius; i <= radius; ++i)
                if (i >= 0 && i < length)
                    sum += line[size_t(i) * 4 + c];
            for (int i = 0; i < length; ++i) {
                start[i * step + c] = uchar(sum / window);
                // Slides the window on for the next pixel. With radius 2, after pixel 4 it drops
                // pixel 2 and takes in pixel 7.
                const int out = i - radius;
                const int in = i + radius + 1;
                if (out >= 0)
                    sum -= line[size_t(out) * 4 + c];
                if (in < length)
                    sum += line[size_t(in) * 4 + c];
            }
        }
    }
}

// Returns the blurred shape with a transparent margin of pad on each side. pad is not part of the
// cache key, so it must keep depending on blur alone, as it does in shadow; otherwise a cached
// image could come back with another margin.
QPixmap shadowPixmap(QSizeF size, double radius, const QColor& color, double blur, double dpr, int pad)
{
    const QString key = QStringLiteral("velled-shadow-%1x%2-%3-%4-%5-%6")
                            .arg(size.width(), 0, 'f', 2)
                            .arg(size.height(), 0, 'f', 2)
                            .arg(radius, 0, 'f', 2)
                            .arg(color.rgba(), 0, 16)
                            .arg(blur, 0, 'f', 1)
                            .arg(dpr, 0, 'f', 2);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QSize pixels(int(std::ceil((size.width() + 2 * pad) * dpr)), int(std::ceil((size.height() + 2 * pad) * dpr)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the blur passes touch the pixels. Scaling by dpr
        // lets the shape be given in logical units while the image has device pixels.
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(dpr, dpr);
        ip.fillPath(roundedRect(QRectF(QPointF(pad, pad), size), radius), color);
    }
    // Three box passes come close to the Gaussian the radius stands for (sigma = r / 2).
    const double sigma = blur / 2 * dpr;
    // Three passes of radius b have a variance of b * (b + 1), and solving that for sigma squared
    // gives this formula. Blur 5 at ratio 1 has sigma 2.5, so (sqrt(26) - 1) / 2 is 2.05 and b is
    // 2; at ratio 2 it is 5. The minimum of 1 keeps some softening for tiny blurs.
    const int box = std::max(1, int(std::lround((std::sqrt(1 + 4 * sigma * sigma) - 1) / 2)));
    for (int i = 0; i < 3; ++i) {
        boxPass(image.bits(), image.width(), image.height(), image.bytesPerLine(), box, true);
        boxPass(image.bits(), image.width(), image.height(), image.bytesPerLine(), box, false);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // Without the ratio, drawPixmap would show a shadow made for a ratio of 2 at twice its size.
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

void shadow(QPainter& p, const QRectF& rect, double radius, const QColor& color, double blurRadius, QPointF offset)
{
    if (rect.isEmpty() || color.alpha() == 0)
        return;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The margin must hold the spread of all three passes. Blur 5 gives ceil(7.5) + 1 = 9, while
    // three passes of radius 2 reach 6 pixels at ratio 1.
    const int pad = int(std::ceil(blurRadius * 1.5)) + 1;
    const QPixmap pm = shadowPixmap(rect.size(), radius, color, blurRadius, dpr, pad);
    // Taking pad off puts the shape inside the image, not the image's corner, at the rectangle
    // plus offset.
    p.drawPixmap(rect.topLeft() + offset - QPointF(pad, pad), pm);
}

void softShadow(QPainter& p, const QRectF& rect, double radius)
{
    shadow(p, rect, radius, QColor::fromRgbF(0, 0, 0, 0.08f), 5, {0, 2});
}

// --- symbols ---------------------------------------------------------------------

namespace {

// Width of a symbol's box divided by its height. The switch has no default, so a compiler that
// checks enum switches can point out a symbol added without a ratio.
double aspectOf(Symbol s)
{
    switch (s) {
    case Symbol::playFill: return 0.85;
    case Symbol::pauseFill: return 0.78;
    case Symbol::moonStarsFill:
    case Symbol::moonStars: return 1.05;
    case Symbol::checkmark: return 1.1;
    case Symbol::checkmarkBubble: return 1.1;
    case Symbol::xmarkCircleFill: return 1.0;
    case Symbol::gearshape: return 1.0;
    case Symbol::metronome: return 0.9;
    case Symbol::chevronUp:
    case Symbol::chevronDown: return 1.7;
    case Symbol::circlepathArrows: return 1.15;
    }
    return 1.0;
}

// Height of a symbol's box as a share of the font size. A new symbol silently gets 0.95 unless it
// is listed here.
double heightFactor(Symbol s)
{
    switch (s) {
    case Symbol::chevronUp:
    case Symbol::chevronDown: return 0.55;
    case Symbol::checkmark: return 0.8;
    default: return 0.95;
    }
}

double strokeFactor(SymbolWeight w)
{
    switch (w) {
    case SymbolWeight::regular: return 0.085;
    case SymbolWeight::medium: return 0.1;
    case SymbolWeight::semibold: return 0.115;
    case SymbolWeight::bold: return 0.135;
    }
    return 0.1;
}

// Maps fractions of the box to a point, with 0, 0 at the top left and fy growing downwards.
QPointF at(const QRectF& b, double fx, double fy)
{
    return {b.left() + fx * b.width(), b.top() + fy * b.height()};
}

QPainterPath crescent(const QRectF& b)
{
    const double d = std::min(b.width(), b.height()) * 0.78;
    const QRectF moon(b.left(), b.bottom() - d, d, d);
    QPainterPath outer = circle(moon);
    QPainterPath cut = circle(moon.translated(d * 0.38, -d * 0.3));
    return outer.subtracted(cut);
}

// A star with four points: each side uses the centre as its control point, which bends it inwards.
QPainterPath sparkle(QPointF c, double r)
{
    QPainterPath s;
    s.moveTo(c.x(), c.y() - r);
    s.quadTo(c, QPointF(c.x() + r, c.y()));
    s.quadTo(c, QPointF(c.x(), c.y() + r));
    s.quadTo(c, QPointF(c.x() - r, c.y()));
    s.quadTo(c, QPointF(c.x(), c.y() - r));
    s.closeSubpath();
    return s;
}

QPainterPath gear(const QRectF& b)
{
    const QPointF c = b.center();
    const double outer = std::min(b.width(), b.height()) / 2;
    const double inner = outer * 0.74;
    constexpr int kTeeth = 8;
    QPainterPath path;
    for (int i = 0; i < kTeeth * 4; ++i) {
        // 32 points lie 11.25 degrees apart, four to a tooth. Points 1 and 2 of each four are on
        // the outer radius and form the tip; point 3 and the next point 0 form the gap.
        const double a = (i - 0.5) * std::numbers::pi * 2 / (kTeeth * 4);
        const double r = (i % 4 == 1 || i % 4 == 2) ? outer : inner;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Leaves its pen and brush set on the painter; drawSymbol's save and restore undo that. The round
// caps reach half a width past the ends of the path.
void strokePath(QPainter& p, const QPainterPath& path, const QColor& color, double width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

} // namespace

QSizeF symbolSize(Symbol symbol, double fontPixels)
{
    // A checkmark at 16 pixels is 16 * 0.8 = 12.8 high and 12.8 * 1.1 = 14.08 wide.
    const double h = fontPixels * heightFactor(symbol);
    return {h * aspectOf(symbol), h};
}

void drawSymbol(QPainter& p, Symbol symbol, const QRectF& box, const QColor& color, SymbolWeight weight)
{
    // Paired with the restore after the switch, so a case must leave by break; a return would keep
    // the painter's state stack unbalanced.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF& b = box;
    // At medium weight this is 0.14 of the short side: 1.79 for a box 12.8 high, but 0.8 rather
    // than 0.7 for one of 5. The pause bars, the filled moon, the crossed circle and the chevrons
    // don't use it, so weight has no effect on them.
    const double w = std::max(0.8, std::min(b.width(), b.height()) * strokeFactor(weight) * 1.4);
    switch (symbol) {
    case Symbol::playFill: {
        QPainterPath t;
        t.moveTo(at(b, 0.12, 0.04));
        t.lineTo(at(b, 0.98, 0.5));
        t.lineTo(at(b, 0.12, 0.96));
        t.closeSubpath();
        // Outlining the filled triangle in its own colour rounds its corners and enlarges it by
        // 0.3 of w on each side.
        p.setPen(QPen(color, w * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPath(t);
        break;
    }
    case Symbol::pauseFill: {
        // Two bars of 0.34 leave a gap of 0.32 of the width.
        const double bar = b.width() * 0.34;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(b.left(), b.top(), bar, b.height()), bar * 0.25, bar * 0.25);
        p.drawRoundedRect(QRectF(b.right() - bar, b.top(), bar, b.height()), bar * 0.25, bar * 0.25);
        break;
    }
    case Symbol::moonStarsFill:
    case Symbol::moonStars: {
        QPainterPath moon = crescent(b);
        const double r = b.height() * 0.16;
        QPainterPath stars = sparkle(at(b, 0.78, 0.2), r);
        stars.addPath(sparkle(at(b, 0.9, 0.48), r * 0.6));
        if (symbol == Symbol::moonStarsFill) {
            p.setPen(Qt::NoPen);
            p.fillPath(moon, color);
        } else {
            strokePath(p, moon, color, w * 0.8);
        }
        // The stars are solid in both variants; only the moon changes between filled and outlined.
        p.fillPath(stars, color);
        break;
    }
    case Symbol::checkmark: {
        QPainterPath c;
        c.moveTo(at(b, 0.08, 0.55));
        c.lineTo(at(b, 0.38, 0.9));
        c.lineTo(at(b, 0.92, 0.1));
        strokePath(p, c, color, w * 1.1);
        break;
    }
    case Symbol::checkmarkBubble: {
        QPainterPath bubble = roundedRect(QRectF(at(b, 0.04, 0.06), at(b, 0.96, 0.78)), b.height() * 0.28);
        QPainterPath tail;
        tail.moveTo(at(b, 0.22, 0.74));
        tail.lineTo(at(b, 0.16, 0.96));
        tail.lineTo(at(b, 0.42, 0.76));
        // The tail's upper ends lie inside the bubble, whose bottom is at 0.78, so uniting the two
        // gives one outline with no line across the joint.
        strokePath(p, bubble.united(tail), color, w * 0.8);
        QPainterPath c;
        c.moveTo(at(b, 0.3, 0.42));
        c.lineTo(at(b, 0.45, 0.58));
        c.lineTo(at(b, 0.7, 0.28));
        strokePath(p, c, color, w * 0.8);
        break;
    }
    case Symbol::xmarkCircleFill: {
        QPainterPath x;
        x.moveTo(at(b, 0.33, 0.33));
        x.lineTo(at(b, 0.67, 0.67));
        x.moveTo(at(b, 0.67, 0.33));
        x.lineTo(at(b, 0.33, 0.67));
        QPainterPathStroker stroker;
        stroker.setWidth(b.height() * 0.11);
        stroker.setCapStyle(Qt::RoundCap);
        // The cross is cut out of the disc rather than painted, so whatever lies below shows
        // through it. The stroker is needed to turn its lines into an area that can be subtracted.
        p.fillPath(circle(b).subtracted(stroker.createStroke(x)), color);
        break;
    }
    case Symbol::gearshape: {
        QPainterPath g = gear(b);
        const QRectF hole(at(b, 0.34, 0.34), at(b, 0.66, 0.66));
        strokePath(p, g, color, w * 0.8);
        strokePath(p, circle(hole), color, w * 0.8);
        break;
    }
    case Symbol::metronome: {
        QPainterPath body;
        body.moveTo(at(b, 0.36, 0.04));
        body.lineTo(at(b, 0.64, 0.04));
        body.lineTo(at(b, 0.94, 0.96));
        body.lineTo(at(b, 0.06, 0.96));
        body.closeSubpath();
        strokePath(p, body, color, w * 0.8);
        QPainterPath arm;
        arm.moveTo(at(b, 0.5, 0.8));
        // The arm ends outside the body: at 0.2 down, the right side is only at about 0.69.
        arm.lineTo(at(b, 0.86, 0.2));
        strokePath(p, arm, color, w * 0.8);
        QPainterPath base;
        base.moveTo(at(b, 0.14, 0.76));
        base.lineTo(at(b, 0.86, 0.76));
        strokePath(p, base, color, w * 0.6);
        break;
    }
    case Symbol::chevronUp:
    case Symbol::chevronDown: {
        const bool up = symbol == Symbol::chevronUp;
        QPainterPath c;
        // Both directions share one path with the vertical fractions swapped. The line width
        // follows the height because the box is flat: 8.8 high gives about 2.1.
        c.moveTo(at(b, 0.1, up ? 0.88 : 0.12));
        c.lineTo(at(b, 0.5, up ? 0.12 : 0.88));
        c.lineTo(at(b, 0.9, up ? 0.88 : 0.12));
        strokePath(p, c, color, std::max(1.0, b.height() * 0.24));
        break;
    }
    case Symbol::circlepathArrows: {
        const QRectF ring(at(b, 0.12, 0.1), at(b, 0.88, 0.9));
        QPainterPath top;
        // Qt measures angles counterclockwise from three o'clock, so a negative sweep runs
        // clockwise. The arcs go from 160 to 30 and from -20 to -150, leaving two gaps of 50
        // degrees for the heads.
        top.arcMoveTo(ring, 160);
        top.arcTo(ring, 160, -130);
        QPainterPath bottom;
        bottom.arcMoveTo(ring, -20);
        bottom.arcTo(ring, -20, -130);
        strokePath(p, top, color, w * 0.8);
        strokePath(p, bottom, color, w * 0.8);
        const double a = b.height() * 0.22;
        // Draws a triangle whose base is centred on tip and whose point lies a further on along
        // dx, dy. That direction should be about one unit long, as 0.3, 0.95 is, or the head
        // changes size.
        const auto head = [&](QPointF tip, double dx, double dy) {
            QPainterPath h;
            h.moveTo(tip + QPointF(-a * dy, a * dx));
            h.lineTo(tip + QPointF(a * dx, a * dy));
            h.lineTo(tip + QPointF(a * dy, -a * dx));
            h.closeSubpath();
            p.fillPath(h, color);
        };
        // currentPosition is where each arc ended. The heads continue clockwise, down on the right
        // and up on the left, so they must be turned if the arc angles change.
        head(top.currentPosition(), 0.3, 0.95);
        head(bottom.currentPosition(), -0.3, -0.95);
        break;
    }
    }
    p.restore();
}

void drawSymbolAt(QPainter& p, Symbol symbol, QPointF centre, double fontPixels, const QColor& color,
                  SymbolWeight weight)
{
    const QSizeF s = symbolSize(symbol, fontPixels);
    drawSymbol(p, symbol, QRectF(centre - QPointF(s.width() / 2, s.height() / 2), s), color, weight);
}

} // namespace velled::pillpaint
