/*
 * Paints the toast card by hand and supplies its words. The first show event starts a spring that
 * drives one entrance value; each step asks for a repaint, and painting derives both scale and
 * opacity from that value. Painting then works from back to front: shadow, fill, metronome, texts,
 * border. The text block is measured and drawn by the same helper, so the heights used for
 * centring match what appears.
 */
#include "day/RhythmStartToastView.h"

#include "ui/Animations.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace velled {

namespace {

constexpr double kPadH = 14;
constexpr double kPadV = 10;
constexpr double kSpacing = 12;
constexpr double kGlyphWidth = 22;
constexpr double kGlyphSide = 16;
constexpr double kTextSpacing = 2;

// A metronome: the tapered body, its foot and the pendulum leaning right.
void drawMetronome(QPainter& p, const QRectF& box, const QColor& color)
{
    // The shape is laid out on a grid of 16 units and scaled to the box, stroke width included.
    // For the 16-wide glyph one unit is one pixel.
    const double s = box.width() / 16.0;
    const auto at = [&](double x, double y) { return box.topLeft() + QPointF(x * s, y * s); };
    p.save();
    p.setPen(QPen(color, 1.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath body;
    body.moveTo(at(6.2, 1.5));
    body.lineTo(at(9.8, 1.5));
    body.lineTo(at(13.2, 14.5));
    body.lineTo(at(2.8, 14.5));
    body.closeSubpath();
    p.drawPath(body);
    p.drawLine(at(4, 11.5), at(12, 11.5));
    p.drawLine(at(8, 11.5), at(12.8, 3.2));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(at(10.6, 6.4), 1.4 * s, 1.4 * s);
    p.restore();
}

// Lays out wrapped text from the top of `box`; returns the height used. Draws when a
// painter is given.
double wrappedText(const QString& text, const QFont& font, double width, QPointF origin, QPainter* painter)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks only between words, so a single word wider than the given width runs past it instead
    // of being split.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    // An invalid line means the text is used up. Each line needs its width set before its height
    // is read, because the width decides which words it takes.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, origin);
    return y;
}

QFont titleFont()
{
    return Fonts::system(13, Fonts::Weight::Medium);
}

QFont subtitleFont()
{
    return Fonts::system(11);
}

} // namespace

QString RhythmToastKind::title() const
{
    // Composed as it stands, not translated.
    if (startedMode)
        return QStringLiteral("Rhythm ") + rhythm::label(*startedMode) + QStringLiteral(" started");
    return QStringLiteral("Rhythm ended");
}

QString RhythmToastKind::subtitle() const
{
    // The empty string matters to painting: it drops both the second text and the gap above it, so
    // the title alone is centred.
    return startedMode ? QStringLiteral("See your progress in the pill") : QString();
}

QColor RhythmStartToastView::glyphColor(const RhythmToastKind& kind)
{
    return kind.isStarted() ? Palette::amberGlow() : QColor::fromRgbF(0.50f, 0.50f, 0.55f);
}

RhythmStartToastView::RhythmStartToastView(const RhythmToastKind& kind, QWidget* parent)
    : QWidget(parent), m_kind(kind)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The words are painted, not held in child labels, so assistive tools can get the title only
    // from this name.
    setAccessibleName(m_kind.title());
}

void RhythmStartToastView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later show events of the same card leave the entrance where it is. Only a new card plays it
    // again.
    if (m_entranceStarted)
        return;
    m_entranceStarted = true;
    auto* spring = new SpringAnimation(Spring{0.35, 0.78}, this);
    spring->setStartValue(0.0);
    spring->setEndValue(1.0);
    connect(spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_entrance = v.toDouble();
        update();
    });
    connect(spring, &QAbstractAnimation::finished, spring, &QObject::deleteLater);
    Animations::start(spring);
}

void RhythmStartToastView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At an entrance of 0.4 the opacity is 0.4 and the scale 0.91. If the spring overshoots to
    // 1.1, the scale reaches 1.015 while the opacity stays at 1.
    p.setOpacity(opacity());
    // Grows from its top centre.
    const double sc = scale();
    // Moving the origin to the middle of the top edge and back keeps that point still while
    // scaling. At 0.85 the 320-wide card spans 24 to 296 and its top stays at 0.
    p.translate(width() / 2.0, 0);
    p.scale(sc, sc);
    p.translate(-width() / 2.0, 0);

    const QRectF card = QRectF(rect());
    const QColor primary = Palette::primaryLabel(palette());

    // A soft shadow below the card; it shows while the card is still small.
    for (int i = 10; i >= 1; --i) {
        // Each pass fills a whole rounded shape, not just a rim, so the layers add up towards the
        // card. The outermost has an alpha of 0.0018 and the innermost 0.018. All sit 4 lower than
        // the card, which puts more shadow below than above.
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(-i, -i + 4, i, i + 4), kCornerRadius + i, kCornerRadius + i);
        p.fillPath(ring, QColor::fromRgbF(0, 0, 0, float(0.18 * 0.1 * (11 - i) / 10)));
    }

    QPainterPath shape;
    shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
    const QColor fill = palette().color(QPalette::Base);
    p.fillPath(shape, fill);
    // The texts through the palette's floor on the card.
    const QColor ground = Palette::laidOver(fill, Palette::groundIn(this));
    const auto ink = [&](const QColor& color) { return Palette::readableTextOn(color, ground, palette()); };
    p.save();
    // Text that wraps to more lines than fit is cut at the rounded edge. The restore further down
    // lifts this clip before the border is drawn.
    p.setClipPath(shape);

    const QRectF inner = card.adjusted(kPadH, kPadV, -kPadH, -kPadV);
    // Centres the 16-wide glyph in its 22-wide column: its left edge is 14 + 3 = 17, its top 30 -
    // 8 = 22.
    const QRectF glyph(inner.left() + (kGlyphWidth - kGlyphSide) / 2, inner.center().y() - kGlyphSide / 2, kGlyphSide,
                       kGlyphSide);
    drawMetronome(p, glyph, glyphColor(m_kind));

    // The text starts at 14 + 22 + 12 = 48 and gets 306 - 48 = 258 of width.
    const double textLeft = inner.left() + kGlyphWidth + kSpacing;
    const double textWidth = inner.right() - textLeft;
    const QString subtitle = m_kind.subtitle();
    // A measuring pass without a painter: both heights must be known before the first text is
    // drawn, since the block is centred as one. With heights of 16 and 14 the total is 32, so the
    // title starts at 30 - 16 = 14 and the subtitle at 14 + 16 + 2 = 32.
    const double titleHeight = wrappedText(m_kind.title(), titleFont(), textWidth, {}, nullptr);
    const double subtitleHeight = subtitle.isEmpty() ? 0 : wrappedText(subtitle, subtitleFont(), textWidth, {}, nullptr);
    const double total = titleHeight + (subtitle.isEmpty() ? 0 : kTextSpacing + subtitleHeight);
    double y = inner.center().y() - total / 2;
    p.setPen(ink(primary));
    wrappedText(m_kind.title(), titleFont(), textWidth, QPointF(textLeft, y), &p);
    if (!subtitle.isEmpty()) {
        y += titleHeight + kTextSpacing;
        p.setPen(ink(Palette::withOpacity(primary, 0.6)));
        wrappedText(subtitle, subtitleFont(), textWidth, QPointF(textLeft, y), &p);
    }
    p.restore();

    const double w = 1;
    p.setPen(QPen(Palette::withOpacity(primary, 0.15), w));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path is moved in by half the line width to keep the
    // whole stroke inside the widget. The radius shrinks by the same half to stay parallel to the
    // card's corners.
    p.drawRoundedRect(card.adjusted(w / 2, w / 2, -w / 2, -w / 2), kCornerRadius - w / 2, kCornerRadius - w / 2);
}

} // namespace velled
