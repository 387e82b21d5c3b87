#pragma once

#include "ui/Palette.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace velled {

// The drawing pieces shared by the pill's faces and its floating panels: capsules with
// their surfaces and hairlines, soft shadows, and the small symbols.
namespace pillpaint {

QPainterPath capsule(const QRectF& rect);
QPainterPath roundedRect(const QRectF& rect, double radius);
QPainterPath circle(const QRectF& rect);

// The desktop has no blurring material; a translucent wash of the surface stands in.
void fillThinMaterial(QPainter& p, const QPainterPath& shape, Appearance appearance);
// Thin material under the panel surface at 0.85.
void fillGlass(QPainter& p, const QPainterPath& shape, Appearance appearance);
// Thin material under the tint at 0.92.
void fillCapsuleSurface(QPainter& p, const QPainterPath& shape, const QColor& tint, Appearance appearance);
// The opaque colour each of those leaves over `backdrop`: the ground of a text on it.
QColor thinMaterialOver(const QColor& backdrop, Appearance appearance);
QColor glassOver(const QColor& backdrop, Appearance appearance);
QColor capsuleSurfaceOver(const QColor& backdrop, const QColor& tint, Appearance appearance);

// A line of `width` drawn wholly inside a rounded rectangle's edge (capsules and circles
// are rounded rectangles with radius half the short side).
void strokeInside(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width);
// The 0.5 hairline of floating surfaces.
void hairline(QPainter& p, const QRectF& rect, double radius, Appearance appearance);

// A blurred shadow of a rounded rectangle, drawn from a cached image.
void shadow(QPainter& p, const QRectF& rect, double radius, const QColor& color, double blurRadius,
            QPointF offset);
// The shadows under the capsules: black at 0.08, radius 5, 2 down.
void softShadow(QPainter& p, const QRectF& rect, double radius);

// Symbols, drawn in a box of the size symbolSize gives for a font size in pixels.
enum class Symbol {
    playFill,
    pauseFill,
    moonStarsFill,
    moonStars,
    checkmark,
    checkmarkBubble,
    xmarkCircleFill,
    gearshape,
    metronome,
    chevronUp,
    chevronDown,
    circlepathArrows,
};

enum class SymbolWeight { regular, medium, semibold, bold };

QSizeF symbolSize(Symbol symbol, double fontPixels);
void drawSymbol(QPainter& p, Symbol symbol, const QRectF& box, const QColor& color,
                SymbolWeight weight = SymbolWeight::medium);
// Draws the symbol for a font size centred on a point.
void drawSymbolAt(QPainter& p, Symbol symbol, QPointF centre, double fontPixels, const QColor& color,
                  SymbolWeight weight = SymbolWeight::medium);

} // namespace pillpaint
} // namespace velled
