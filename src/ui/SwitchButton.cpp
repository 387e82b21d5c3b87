/*
 * Paints an on/off switch from the button's checked, enabled and focus state, leaving clicks and
 * keys to QAbstractButton. The setters store a value and ask for a repaint; a new control size
 * also tells the layout, because the size hint depends on it.
 */
#include "ui/SwitchButton.h"

#include "ui/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace velled {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SwitchButton::setControlSize(ControlSize size)
{
    m_size = size;
    updateGeometry();
    update();
}

QSize SwitchButton::sizeHint() const { return m_size == ControlSize::mini ? QSize(26, 15) : QSize(32, 18); }

void SwitchButton::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    update();
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1-px focus ring drawn along this edge is not clipped by
    // the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    const QColor primary = Palette::primaryLabel(palette());
    const QColor on = m_tint.value_or(palette().color(QPalette::Highlight));
    QColor fill = isChecked() ? on : Palette::withOpacity(primary, 0.12);
    if (!isEnabled())
        fill = Palette::withOpacity(fill, 0.5);
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    p.fillPath(path, fill);
    const double knob = track.height() - 4;
    // At 32 by 18 the track runs from 0.5 to 31.5 and the knob is 13 wide: x is 2.5 when off, 16.5
    // when on.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(QPen(Palette::withOpacity(Qt::black, 0.12), 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        p.setPen(QPen(on, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track, radius, radius);
    }
}

} // namespace velled
