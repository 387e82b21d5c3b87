/*
 * Turns a button style into concrete drawing values for a pressed state and a palette, then sizes,
 * paints and hit-tests a button from them. Nothing is cached: the look is worked out again at each
 * use, so a palette change shows at the next paint. Only painting follows the pressed state; size
 * and click area come from the unpressed look and stay put while the button is held.
 */
#include "ui/ButtonStyles.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velled {

namespace {

constexpr double kFillOpacity = 0.92;
constexpr double kFillOpacityPressed = 0.78;

} // namespace

ButtonLook VelledPrimaryButtonStyle::look(bool pressed, const QPalette&) const
{
    // The tint's own alpha counts too, since withOpacity multiplies: a tint at 0.5 is filled at
    // 0.46, or 0.39 while pressed.
    const QColor base = tint.value_or(Palette::buttonInk());
    return {Fonts::system(12.5, Fonts::Weight::Medium), Palette::withOpacity(Qt::white, 0.95),
            QMarginsF(14, 6, 14, 6), Palette::withOpacity(base, pressed ? kFillOpacityPressed : kFillOpacity), 8};
}

ButtonLook VelledSecondaryButtonStyle::look(bool pressed, const QPalette& palette) const
{
    const QColor label = Palette::primaryLabel(palette);
    return {Fonts::system(12.5, Fonts::Weight::Medium), Palette::withOpacity(label, pressed ? 0.65 : 0.85),
            QMarginsF(14, 6, 14, 6), Palette::withOpacity(label, pressed ? 0.1 : 0.06), 8};
}

ButtonLook VelledFooterLinkStyle::look(bool pressed, const QPalette& palette) const
{
    const QColor label = Palette::primaryLabel(palette);
    return {Fonts::system(10.5), Palette::withOpacity(label, pressed ? 0.3 : 0.5), QMarginsF(), std::nullopt, 0};
}

ButtonLook lookOf(const ButtonStyle& style, bool pressed, const QPalette& palette)
{
    // Every type in the variant needs a `look` with this signature, or the call does not compile.
    return std::visit([&](const auto& s) { return s.look(pressed, palette); }, style);
}

StyledButton::StyledButton(const QString& text, ButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), m_style(std::move(style))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StyledButton::setButtonStyle(const ButtonStyle& style)
{
    m_style = style;
    // Another style can bring another font or padding, so the layout has to ask for the size
    // again; a repaint alone would keep the old one.
    updateGeometry();
    update();
}

QSizeF StyledButton::labelSize() const
{
    const QFontMetricsF fm(lookOf(m_style, false, palette()).font);
    return {fm.horizontalAdvance(text()), fm.height()};
}

QSize StyledButton::sizeHint() const
{
    const ButtonLook look = lookOf(m_style, false, palette());
    const QSizeF label = labelSize();
    // Rounded up so the label is not cut: 50.2 wide with 14 on both sides gives 78.2, hence 79.
    return {int(std::ceil(label.width() + look.padding.left() + look.padding.right())),
            int(std::ceil(label.height() + look.padding.top() + look.padding.bottom()))};
}

void StyledButton::paintEvent(QPaintEvent*)
{
    const ButtonLook look = currentLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A button that cannot be pressed says so: fill and label dimmed.
    if (!isEnabled())
        p.setOpacity(0.4);
    const QRectF r = QRectF(rect());
    if (look.fill) {
        QPainterPath shape;
        shape.addRoundedRect(r, look.cornerRadius, look.cornerRadius);
        p.fillPath(shape, *look.fill);
    }
    p.setFont(look.font);
    // The label through the floor, on the button's fill where it has one.
    p.setPen(look.fill ? Palette::readableTextOnFill(look.foreground, *look.fill, this)
                       : Palette::readableText(look.foreground, this));
    p.drawText(r.marginsRemoved(look.padding), Qt::AlignCenter | Qt::TextSingleLine, text());
}

bool StyledButton::hitButton(const QPoint& pos) const
{
    const ButtonLook look = lookOf(m_style, false, palette());
    // Without a fill there is no shape to test, so the full rectangle takes the click, gaps
    // between letters included.
    if (!look.fill)
        return rect().contains(pos);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), look.cornerRadius, look.cornerRadius);
    // Tests the pixel's centre, not its corner. With radius 8, pixel (0, 0) is tested at (0.5,
    // 0.5), about 10.6 from the arc's centre, and so misses.
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

} // namespace velled
