#pragma once

#include <QRect>
#include <QRectF>

namespace velled {

// Global screen coordinates as the placement rules are written: origin at the bottom
// left of the primary screen, y growing upwards, units of device-independent pixels.
// Qt's y grows downwards from the top of the virtual desktop; the functions at the
// end of this file convert between the two, once, at the window boundary.

struct ScreenPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// A size, or an offset of a panel from its rest frame: width counts rightwards and
// height counts downwards (so an offset (dx, dy) moves an origin to (x + dx, y - dy)).
struct ScreenSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct ScreenRect {
    double x = 0; // left edge
    double y = 0; // bottom edge
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    ScreenPoint origin() const { return {x, y}; }
    ScreenSize size() const { return {width, height}; }
    bool isEmpty() const { return width <= 0 || height <= 0; }

    // The left and bottom edges belong to the rectangle, the right and top edges do not.
    bool contains(ScreenPoint p) const
    {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Conversions against the primary screen's geometry in Qt coordinates.
ScreenRect screenRectFromQt(const QRectF& qt, const QRect& primaryGeometry);
QRectF qtRectFromScreen(const ScreenRect& r, const QRect& primaryGeometry);
ScreenPoint screenPointFromQt(const QPointF& qt, const QRect& primaryGeometry);
QPointF qtPointFromScreen(const ScreenPoint& p, const QRect& primaryGeometry);
// A pointer position reported in whole Qt pixels, taken at the pixel's centre so the
// top row and the right column of a screen still lie inside it.
ScreenPoint screenPointFromQtPixel(const QPoint& pixel, const QRect& primaryGeometry);

} // namespace velled
