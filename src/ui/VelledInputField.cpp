/*
 * Draws a rounded wash and hairline itself and lets QLineEdit paint text, cursor and selection on
 * top. The text colour is worked out against groundFor(), the same wash laid over what lies
 * beneath, so the fill opacity used there and in paintEvent must stay the same.
 */
#include "ui/VelledInputField.h"

#include "ui/AppearanceWatch.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velled {

VelledInputField::VelledInputField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setFont(Fonts::system(13));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // QLineEdit keeps one pixel of its own above and below the text; the rest of the
    // padding goes into the text margins.
    setTextMargins(int(kHorizontalPadding), int(kVerticalPadding) - 1, int(kHorizontalPadding),
                   int(kVerticalPadding) - 1);
    applyColours();
}

QColor VelledInputField::groundFor(const QPalette& under) const
{
    // The wash is nearly transparent, so contrast can't be judged against it alone; it is first
    // blended onto the ground below.
    return Palette::laidOver(Palette::withOpacity(Palette::primaryLabel(under), kFillOpacity),
                             Palette::groundIn(this, under));
}

void VelledInputField::applyColours()
{
    AppearanceWatch::keepColors(this, [this](const QPalette& under) -> AppearanceWatch::Colors {
        const QColor text = Palette::withOpacity(Palette::primaryLabel(under), 0.92);
        // A transparent base keeps QLineEdit from covering the wash painted before it.
        return {{QPalette::Text, Palette::readableTextOn(text, groundFor(under), under)},
                {QPalette::Base, Qt::transparent}};
    });
}

QSize VelledInputField::sizeHint() const
{
    const QFontMetricsF fm(font());
    const QSize base = QLineEdit::sizeHint();
    // The width stays QLineEdit's own, which already counts the text margins; only the height is
    // replaced.
    return {base.width(), int(std::ceil(fm.height() + 2 * kVerticalPadding))};
}

QSize VelledInputField::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    // Room for one average character between the paddings, so a layout may squeeze the field far
    // below its hint.
    return {int(std::ceil(fm.averageCharWidth() + 2 * kHorizontalPadding)),
            int(std::ceil(fm.height() + 2 * kVerticalPadding))};
}

void VelledInputField::paintEvent(QPaintEvent* event)
{
    {
        // This painter must end before QLineEdit::paintEvent opens its own on the same widget,
        // hence the inner scope.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor label = Palette::primaryLabel(palette());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        p.fillPath(shape, Palette::withOpacity(label, kFillOpacity));
        // Stroke centred half a line inside the edge, so it lies wholly within the shape.
        const double inset = kBorderWidth / 2;
        const QRectF inner = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QPen pen(Palette::withOpacity(label, 0.1), kBorderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The radius shrinks with the inset, 8 to 7.75, to keep the hairline parallel to the
        // wash's corner.
        p.drawRoundedRect(inner, kCornerRadius - inset, kCornerRadius - inset);
    }
    QLineEdit::paintEvent(event);
}

} // namespace velled
