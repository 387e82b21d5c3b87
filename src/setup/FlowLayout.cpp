/*
 * Wraps children into lines, with the arithmetic in two free functions that know nothing of
 * widgets. sizeThatFits() answers the size queries and place() yields the frames that
 * setGeometry() hands out. Both walk the children alike and must break lines at the same points,
 * or the reserved height won't match the placed lines.
 */
#include "setup/FlowLayout.h"

#include <QWidget>

#include <cmath>
#include <limits>

namespace velled {

namespace flow_layout {

QSizeF sizeThatFits(const QList<QSizeF>& children, double spacing, std::optional<double> proposedWidth)
{
    const double available = proposedWidth.value_or(std::numeric_limits<double>::infinity());
    double x = 0, y = 0, h = 0;
    for (const QSizeF& child : children) {
        // With width 100, spacing 6 and children 40, 50 and 30 wide, x goes 0, 46, 102; the third
        // would end at 132 and wraps. The x > 0 test keeps a child wider than the line from
        // leaving an empty line above it.
        if (x > 0 && x + child.width() > available) {
            y += spacing + h;
            x = 0;
            h = 0;
        }
        x += child.width() + spacing;
        h = std::max(h, child.height());
    }
    const double height = children.isEmpty() ? 0 : y + h;
    const double width = std::isfinite(available) ? available : x;
    return {width, height};
}

QList<QRectF> place(const QList<QSizeF>& children, double spacing, const QRectF& bounds)
{
    QList<QRectF> frames;
    double x = bounds.left(), y = bounds.top(), h = 0;
    for (const QSizeF& child : children) {
        if (x + child.width() > bounds.right() && x > bounds.left()) {
            x = bounds.left();
            y += spacing + h;
            h = 0;
        }
        frames << QRectF(QPointF(x, y), child);
        x += child.width() + spacing;
        h = std::max(h, child.height());
    }
    return frames;
}

} // namespace flow_layout

FlowLayout::FlowLayout(double spacing, QWidget* parent) : QLayout(parent), m_spacing(spacing)
{
    // The size and placing code doesn't count margins, so they have to be zero.
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt() returns null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items << item; }

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QSizeF> FlowLayout::idealSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem* item : m_items)
        sizes << QSizeF(item->sizeHint());
    return sizes;
}

QSize FlowLayout::sizeHint() const
{
    const QSizeF s = flow_layout::sizeThatFits(idealSizes(), m_spacing, std::nullopt);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

// Room for the widest and the tallest item, so the layout can shrink until each line holds one
// child.
QSize FlowLayout::minimumSize() const
{
    QSize widest;
    for (QLayoutItem* item : m_items)
        widest = widest.expandedTo(item->sizeHint());
    return widest;
}

int FlowLayout::heightForWidth(int width) const
{
    return int(std::ceil(flow_layout::sizeThatFits(idealSizes(), m_spacing, double(width)).height()));
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QRectF> frames = flow_layout::place(idealSizes(), m_spacing, QRectF(rect));
    for (qsizetype i = 0; i < frames.size(); ++i)
        m_items.at(i)->setGeometry(frames.at(i).toRect());
}

} // namespace velled
