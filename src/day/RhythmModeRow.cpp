/*
 * Paints the rhythm modes as radio-style rows and keeps the mark on the stored one. A click moves
 * no mark by itself: the list hands the row's mode to the owner's callback, and the mark follows
 * when the store emits modeChanged and select passes it on to the rows. Measuring and painting use
 * the same fonts and spacing constants, so a change to the drawing has to be matched in sizeHint.
 */
#include "day/RhythmModeRow.h"

#include "day/RhythmModeStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace velled {

namespace {

// Shared by sizeHint and paintEvent, so the detail is measured in the font it is drawn in.
QFont detailFont()
{
    return Fonts::system(11);
}

} // namespace

RhythmModeRow::RhythmModeRow(RhythmMode mode, QWidget* parent) : QAbstractButton(parent), m_mode(mode)
{
    // The label is kept as the button's text, which the accessible name, sizeHint and paintEvent
    // all read back.
    setText(rhythm::label(mode));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text());
    // The detail is only painted, so assistive tools learn of it through this description.
    setAccessibleDescription(detailText(mode));
}

QString RhythmModeRow::detailText(RhythmMode mode)
{
    const auto work = rhythm::workMinutes(mode);
    const auto rest = rhythm::breakMinutes(mode);
    // The tests on work and rest also guard the dereferences below, should a mode without minutes
    // be added.
    if (mode == RhythmMode::off || !work || !rest)
        return QStringLiteral("standard awareness check-in");
    return tr("%1 min focus · %2 min break").arg(*work).arg(*rest);
}

void RhythmModeRow::setSelected(bool selected)
{
    // Each change of mode calls this on all the rows; those whose state stays the same skip the
    // layout and repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

QFont RhythmModeRow::labelFont() const
{
    return Fonts::system(13, m_selected ? Fonts::Weight::Medium : Fonts::Weight::Regular);
}

QSize RhythmModeRow::sizeHint() const
{
    // Measured with the wider of the two label weights, so selecting never resizes a row.
    const QFontMetricsF label(Fonts::system(13, Fonts::Weight::Medium));
    const QFontMetricsF detail(detailFont());
    const double content = std::max({kRadioSide, label.height(), detail.height()});
    // The fixed parts come to 54 px: 20 of padding, 14 for the circle and two gaps of 10. The two
    // text widths are added to that.
    const double width = kPadH * 2 + kRadioSide + kSpacing + label.horizontalAdvance(text()) + kSpacing
        + detail.horizontalAdvance(detailText(m_mode));
    return {int(std::ceil(width)), int(std::ceil(content + kPadV * 2))};
}

QSize RhythmModeRow::minimumSizeHint() const
{
    // Equal to the hint, so a layout does not squeeze a row below the width at which both texts
    // fit.
    return sizeHint();
}

void RhythmModeRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Palette::primaryLabel(palette());
    const QRectF r = QRectF(rect());
    const QColor wash = Palette::groundWash(palette(), 0.06);
    if (m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(r, kRadius, kRadius);
        p.fillPath(shape, wash);
    }
    // The texts through the palette's floor, on the selected row's wash.
    const auto ink = [&](const QColor& color) {
        return m_selected ? Palette::readableTextOnFill(color, wash, this) : Palette::readableText(color, this);
    };

    const QRectF inner = r.adjusted(kPadH, kPadV, -kPadH, -kPadV);
    // Radio circle: a ring, with a dot in its centre when selected.
    const QRectF radio(inner.left(), inner.center().y() - kRadioSide / 2, kRadioSide, kRadioSide);
    const double ring = 1.0;
    p.setPen(QPen(Palette::withOpacity(primary, m_selected ? 0.85 : 0.35), ring));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on the outline it draws, so the circle is moved in by half the pen's width;
    // otherwise half of the ring would fall outside the 14 px square.
    p.drawEllipse(radio.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::withOpacity(primary, 0.85));
        const QPointF c = radio.center();
        p.drawEllipse(QRectF(c.x() - kRadioDot / 2, c.y() - kRadioDot / 2, kRadioDot, kRadioDot));
    }

    // The label keeps its full width; the detail takes what is left and elides only then.
    const QFont font = labelFont();
    const double labelLeft = radio.right() + kSpacing;
    const double labelWidth = QFontMetricsF(font).horizontalAdvance(text());
    const QString detail = detailText(m_mode);
    const QFontMetricsF detailMetrics(detailFont());
    // The label starts at 10 + 14 + 10 = 34. With a label 50 wide and inner.right() at 230, the
    // room is 230 - (34 + 50 + 10) = 136, so a detail of 150 is cut to 136 and one of 120 keeps
    // its width. The outer max stops the box from turning negative when the label alone fills the
    // row.
    const double detailWidth =
        std::max(0.0, std::min(detailMetrics.horizontalAdvance(detail), inner.right() - (labelLeft + labelWidth + kSpacing)));
    p.setFont(detailFont());
    p.setPen(ink(Palette::withOpacity(primary, 0.45)));
    const QRectF detailBox(inner.right() - detailWidth, inner.top(), detailWidth, inner.height());
    p.drawText(detailBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               detailMetrics.elidedText(detail, Qt::ElideRight, detailBox.width()));

    p.setFont(font);
    p.setPen(ink(primary));
    // Text is clipped to its box, so the box is made a little wider than the measured label to
    // keep rounding from cutting the last letter.
    const QRectF labelBox(labelLeft, inner.top(), std::ceil(labelWidth) + 1, inner.height());
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

RhythmModeList::RhythmModeList(RhythmModeStore& modes, std::function<void(RhythmMode)> onClick, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const RhythmMode mode : rhythm::allModes) {
        auto* row = new RhythmModeRow(mode, this);
        // Each connection holds its own copy of onClick, so the caller's object need not outlive
        // the constructor. An empty callback is allowed and makes clicks do nothing.
        connect(row, &QAbstractButton::clicked, this, [mode, onClick] {
            if (onClick)
                onClick(mode);
        });
        layout->addWidget(row);
        m_rows.append(row);
    }
    // modeChanged tells only of later changes, so the present mode has to be marked here first.
    select(modes.mode());
    connect(&modes, &RhythmModeStore::modeChanged, this, &RhythmModeList::select);
}

RhythmModeRow* RhythmModeList::row(RhythmMode mode) const
{
    for (RhythmModeRow* r : m_rows)
        if (r->mode() == mode)
            return r;
    // Reached only for a value that is not in allModes, since the constructor adds a row for each
    // entry there.
    return nullptr;
}

void RhythmModeList::select(RhythmMode mode)
{
    // Going through all the rows clears the old mark in the same pass that sets the new one.
    for (RhythmModeRow* r : m_rows)
        r->setSelected(r->mode() == mode);
}

} // namespace velled
