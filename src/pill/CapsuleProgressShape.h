#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;
class QPen;

namespace velled {

// The outline of a capsule drawn from the middle of its top edge, around the left end
// first, cut off at a fraction of its length. The running pill strokes it to show how
// far the work phase has run. Rectangles are in widget coordinates (y down).
class CapsuleProgressShape {
public:
    explicit CapsuleProgressShape(double progress = 0, double insetAmount = 0)
        : m_progress(progress), m_insetAmount(insetAmount)
    {
    }

    double progress() const { return m_progress; }
    void setProgress(double progress) { m_progress = progress; }
    double insetAmount() const { return m_insetAmount; }

    // A copy inset further by `amount` on every side.
    CapsuleProgressShape inset(double amount) const { return CapsuleProgressShape(m_progress, m_insetAmount + amount); }

    // The open outline, trimmed to the progress (clamped to 0...1); empty at 0.
    QPainterPath path(const QRectF& rect) const;

    // Strokes the outline so the stroke lies wholly inside `rect`: the centre line runs
    // lineWidth / 2 inside the inset rectangle.
    void strokeInside(QPainter& painter, const QRectF& rect, const QPen& pen) const;

private:
    double m_progress = 0;
    double m_insetAmount = 0;
};

} // namespace velled
