/*
 * Walks the outline of a capsule as five pieces, starting and ending at the middle of the top
 * edge, and stops once the wanted share of the total length is used up. Each piece is appended by
 * addPartial, which relies on the path already standing where that piece begins. strokeInside runs
 * the same walk on a copy inset by half the pen.
 */
#include "pill/CapsuleProgressShape.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velled {

namespace {

// One piece of the outline: a straight run or a half-turn around one end.
struct Piece {
    enum Kind { Line, Arc } kind;
    QPointF from;
    QPointF to;          // lines
    QPointF centre;      // arcs
    double startDegrees; // arcs, Qt convention (counter-clockwise on screen)
    double length;
};

// For an arc the fraction becomes degrees: 0.5 of a half-turn sweeps 90. The piece before ended at
// the arc's first point, so arcTo adds no joining line.
void addPartial(QPainterPath& path, const Piece& piece, double fraction, double radius)
{
    if (piece.kind == Piece::Line) {
        path.lineTo(piece.from + (piece.to - piece.from) * fraction);
        return;
    }
    const QRectF box(piece.centre.x() - radius, piece.centre.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(box, piece.startDegrees, 180.0 * fraction);
}

} // namespace

QPainterPath CapsuleProgressShape::path(const QRectF& rect) const
{
    const QRectF r = rect.adjusted(m_insetAmount, m_insetAmount, -m_insetAmount, -m_insetAmount);
    const double radius = r.height() / 2;
    const double progress = std::clamp(m_progress, 0.0, 1.0);
    QPainterPath path;
    if (progress <= 0 || r.height() <= 0)
        return path;

    const double midX = r.center().x();
    const double halfTurn = std::numbers::pi * radius;
    const QPointF topLeft(r.left() + radius, r.top());
    const QPointF bottomLeft(r.left() + radius, r.bottom());
    const QPointF bottomRight(r.right() - radius, r.bottom());
    const QPointF topRight(r.right() - radius, r.top());
    const QPointF start(midX, r.top());
    // In Qt's angles 90 is the top of a circle and 270 its bottom; a positive sweep
    // turns counter-clockwise on screen.
    const Piece pieces[] = {
        {Piece::Line, start, topLeft, {}, 0, std::abs(midX - topLeft.x())},
        {Piece::Arc, topLeft, bottomLeft, QPointF(r.left() + radius, r.top() + radius), 90, halfTurn},
        {Piece::Line, bottomLeft, bottomRight, {}, 0, std::abs(bottomRight.x() - bottomLeft.x())},
        {Piece::Arc, bottomRight, topRight, QPointF(r.right() - radius, r.top() + radius), 270, halfTurn},
        {Piece::Line, topRight, start, {}, 0, std::abs(midX - topRight.x())},
    };

    double total = 0;
    for (const Piece& p : pieces)
        total += p.length;
    // A 100 x 20 rectangle has lines of 40, 80 and 40 and two arcs of 31.4. At progress 0.5, 111.4
    // remain, which covers 40, 31.4 and half the bottom line.
    double remaining = progress * total;

    path.moveTo(start);
    for (const Piece& p : pieces) {
        if (remaining <= 0)
            break;
        // A rectangle as wide as high has lines of length 0, which would divide by zero below.
        if (p.length <= 0)
            continue;
        // At full progress the fraction is not computed, so rounding in the subtractions cannot
        // leave a gap before the start.
        const double fraction = progress >= 1 ? 1.0 : std::min(1.0, remaining / p.length);
        addPartial(path, p, fraction, radius);
        remaining -= p.length;
    }
    return path;
}

void CapsuleProgressShape::strokeInside(QPainter& painter, const QRectF& rect, const QPen& pen) const
{
    const CapsuleProgressShape shape = inset(pen.widthF() / 2);
    painter.strokePath(shape.path(rect), pen);
}

} // namespace velled
