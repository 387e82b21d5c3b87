/*
 * Paints two round buttons that spring in on the first show, and turns left clicks and tooltips on
 * them into signals and texts. Painting, hit testing and the reported shape share the same two
 * button rects. The spring drives m_appear, which sets scale and opacity; each step repaints and
 * emits buttonsShapeChanged so that a listener can read buttonsShape() again.
 */
#include "pill/PillToolsBarView.h"

#include "pill/PillPainting.h"
#include "ui/Animations.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace velled {

using pillpaint::Symbol;

namespace {

const QColor& rhythmTint()
{
    static const QColor c = QColor::fromRgbF(0.52f, 0.46f, 0.78f);
    return c;
}

} // namespace

PillToolsBarView::PillToolsBarView(bool rhythmActive, QWidget* parent) : QWidget(parent), m_rhythmActive(rhythmActive)
{
    setAttribute(Qt::WA_NoSystemBackground);
    const QSizeF size = contentSize();
    // Queued because nothing can be connected to the signal while the constructor runs.
    QMetaObject::invokeMethod(
        this, [this, size] { emit sizeChanged(size); }, Qt::QueuedConnection);
}

QSizeF PillToolsBarView::contentSize() const
{
    return {2 * kPadding + 2 * kButtonSize + kSpacing, 2 * kPadding + kButtonSize};
}

QSize PillToolsBarView::sizeHint() const
{
    // Rounded up so that no fraction is cut off: 40.5 becomes 41.
    const QSizeF s = contentSize();
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

QRectF PillToolsBarView::settingsButtonRect() const
{
    return {kPadding, kPadding, kButtonSize, kButtonSize};
}

QRectF PillToolsBarView::rhythmButtonRect() const
{
    return {kPadding + kButtonSize + kSpacing, kPadding, kButtonSize, kButtonSize};
}

// Tests the square rects at their final size, so the corners around a circle count as the button
// and the spring's scale plays no part.
PillToolsBarView::Button PillToolsBarView::buttonAt(QPointF pos) const
{
    if (settingsButtonRect().contains(pos))
        return Button::settings;
    if (rhythmButtonRect().contains(pos))
        return Button::rhythm;
    return Button::none;
}

void PillToolsBarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The entrance plays once per view; hiding and showing it again leaves m_appear where it is.
    if (m_appeared)
        return;
    m_appeared = true;
    auto* spring = new SpringAnimation(Spring{0.32, 0.78}, this);
    spring->setStartValue(0.0);
    spring->setEndValue(1.0);
    connect(spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_appear = v.toDouble();
        update();
        emit buttonsShapeChanged();
    });
    connect(spring, &QAbstractAnimation::finished, spring, &QObject::deleteLater);
    m_spring = spring;
    Animations::start(spring);
    // With animations off the buttons take their final state at once, before the shape is
    // announced below.
    if (!Animations::enabled())
        m_appear = 1;
    emit buttonsShapeChanged();
}

void PillToolsBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The scaling is anchored at half the width, so a new width can move the shape.
    emit buttonsShapeChanged();
}

QTransform PillToolsBarView::springTransform() const
{
    // From 0.7 about the top centre.
    const double scale = 0.7 + 0.3 * m_appear;
    // Qt applies the left factor first: move the anchor to the origin, scale, move back. At width
    // 100 and m_appear 0, the point (0, 20) goes to (15, 14).
    const QPointF anchor(width() / 2.0, 0);
    return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * QTransform::fromScale(scale, scale) *
        QTransform::fromTranslate(anchor.x(), anchor.y());
}

QPainterPath PillToolsBarView::buttonsShape() const
{
    QPainterPath shape = pillpaint::circle(settingsButtonRect());
    shape.addPath(pillpaint::circle(rhythmButtonRect()));
    // Uses the same transform as paintEvent(), so the shape matches the buttons as drawn during
    // the spring.
    return springTransform().map(shape);
}

// Layers go from back to front: shadow, material, a tint of 85 % opacity, the inner outline and
// last the symbol. Each covers part of the one before, so their order matters.
void PillToolsBarView::paintButton(QPainter& p, const QRectF& r, int symbol, bool active)
{
    const Appearance a = Palette::appearanceOf(this);
    const QColor primary = Palette::primaryLabel(palette());
    const QPainterPath shape = pillpaint::circle(r);
    pillpaint::shadow(p, r, r.width() / 2, QColor::fromRgbF(0, 0, 0, 0.12f), 4, {0, 2});
    pillpaint::fillThinMaterial(p, shape, a);
    p.fillPath(shape, a == Appearance::Dark ? QColor::fromRgbF(0, 0, 0, 0.85f) : QColor::fromRgbF(1, 1, 1, 0.85f));
    pillpaint::strokeInside(p, r, r.width() / 2, Palette::withOpacity(primary, 0.15), 1);
    pillpaint::drawSymbolAt(p, Symbol(symbol), r.center(), 14,
                            active ? rhythmTint() : Palette::withOpacity(primary, 0.75));
}

void PillToolsBarView::paintEvent(QPaintEvent*)
{
    if (m_appear <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opacity must stay within 0 to 1, so it is clamped; the scale uses m_appear as it comes.
    p.setOpacity(std::clamp(m_appear, 0.0, 1.0));
    p.setTransform(springTransform());
    paintButton(p, settingsButtonRect(), int(Symbol::gearshape), false);
    paintButton(p, rhythmButtonRect(), int(Symbol::metronome), m_rhythmActive);
}

void PillToolsBarView::mousePressEvent(QMouseEvent* event)
{
    // Remembers where the press began for the release to compare. A press with another button or
    // beside both buttons is ignored, which lets Qt pass it to the parent.
    m_pressed = event->button() == Qt::LeftButton ? buttonAt(event->position()) : Button::none;
    if (m_pressed == Button::none)
        event->ignore();
}

void PillToolsBarView::mouseReleaseEvent(QMouseEvent* event)
{
    const Button pressed = m_pressed;
    // Forgotten before any signal goes out, so a handler never meets a stale press.
    m_pressed = Button::none;
    // A click needs press and release on the same button; sliding off before letting go cancels
    // it.
    if (pressed == Button::none || buttonAt(event->position()) != pressed) {
        event->ignore();
        return;
    }
    if (pressed == Button::settings)
        emit openSettings();
    else
        emit openRhythmMenu();
}

bool PillToolsBarView::event(QEvent* event)
{
    // Both buttons belong to one widget, so the text is chosen by position instead of a single
    // widget tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Button b = buttonAt(help->pos());
        if (b == Button::none) {
            QToolTip::hideText();
        } else {
            const QString text = b == Button::settings ? QCoreApplication::translate("PillToolsBar", "Open Velled Settings")
                                                       : QCoreApplication::translate("PillToolsBar", "Focus rhythm");
            const QRectF r = b == Button::settings ? settingsButtonRect() : rhythmButtonRect();
            // Qt hides the tip once the pointer leaves the given rect, so moving to the other
            // button does not keep the wrong text.
            QToolTip::showText(help->globalPos(), text, this, r.toAlignedRect());
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace velled
