/*
 * Converts points and rectangles between Qt's downward y and the placement rules' upward y by
 * mirroring them at the primary screen's bottom edge, while x only shifts by its left edge.
 */
#include "platform/ScreenGeometry.h"

namespace velled {

namespace {

// The primary screen's bottom edge in Qt coordinates is y = 0 upwards.
double baseline(const QRect& primary)
{
    // Not QRect::bottom(), which lies one pixel higher.
    return double(primary.y()) + double(primary.height());
}

} // namespace

ScreenRect screenRectFromQt(const QRectF& qt, const QRect& primary)
{
    // On a primary screen 1080 high at y 0, a Qt rectangle at y 100, 50 high, gets y = 1080 - 150
    // = 930.
    return {qt.x() - primary.x(), baseline(primary) - (qt.y() + qt.height()), qt.width(), qt.height()};
}

QRectF qtRectFromScreen(const ScreenRect& r, const QRect& primary)
{
    return {r.x + primary.x(), baseline(primary) - r.y - r.height, r.width, r.height};
}

ScreenPoint screenPointFromQt(const QPointF& qt, const QRect& primary)
{
    return {qt.x() - primary.x(), baseline(primary) - qt.y()};
}

QPointF qtPointFromScreen(const ScreenPoint& p, const QRect& primary)
{
    return {p.x + primary.x(), baseline(primary) - p.y};
}

ScreenPoint screenPointFromQtPixel(const QPoint& pixel, const QRect& primary)
{
    return screenPointFromQt(QPointF(pixel.x() + 0.5, pixel.y() + 0.5), primary);
}

} // namespace velled
