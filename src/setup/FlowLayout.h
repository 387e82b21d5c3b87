#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace velled {

// Children side by side from the leading edge, wrapping to a new line when the next one
// would cross the trailing edge; each child at its ideal size, lines top-aligned.
namespace flow_layout {

// The size needed for children of the given ideal sizes. Without a width every child
// stays on one line and the width counts a spacing after each child.
QSizeF sizeThatFits(const QList<QSizeF>& children, double spacing, std::optional<double> proposedWidth);

// The frame of each child inside the bounds.
QList<QRectF> place(const QList<QSizeF>& children, double spacing, const QRectF& bounds);

} // namespace flow_layout

// The same rule as a widget layout; the spacing is also the gap between lines.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    QList<QSizeF> idealSizes() const;

    double m_spacing;
    QList<QLayoutItem*> m_items;
};

} // namespace velled
