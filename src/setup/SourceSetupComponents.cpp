/*
 * Sizes and paints the setup wizard's hand-drawn widgets: a pill button, selectable cards, tags,
 * tick and radio marks, logo chips and small pictures. Colours that depend on the window's
 * appearance are looked up during painting, so a repaint is enough to follow a change. Setters
 * store a value and ask for a repaint, and those of the pill button that alter its label's size
 * also tell the layout. The cards, marks and chips share the wizard_paint helpers, which draw on
 * whatever painter they are given. Sizes are computed from the same constants the painting uses,
 * so a change to a gap or padding must keep the two in step.
 */
#include "setup/SourceSetupComponents.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QChildEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velled {

namespace {

// The painted pill and its clickable shape both use this radius; with two values, corners would
// look solid yet ignore a click, or the reverse.
constexpr double kPillRadius = 9;
// Room around the pill for its shadow (black 0.16, radius 1, one point down).
constexpr QMarginsF kShadowMargins(1, 1, 1, 2);
constexpr double kPillPadX = 28;
constexpr double kPillPadY = 12;
constexpr double kGlyphGap = 8;
constexpr double kMarkGap = 6;

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// --- InkPillButton ----------------------------------------------------------------

InkPillButton::InkPillButton(const QString& title, const QString& glyph, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_glyphFont(Fonts::system(12, Fonts::Weight::Regular, Fonts::Design::Monospaced))
    , m_glyphGap(kGlyphGap)
{
    // The size policy is fixed, so sizeHint is the exact size the button gets and every setter
    // that touches the label must call updateGeometry.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(Fonts::system(14, Fonts::Weight::Medium));
}

void InkPillButton::setGlyph(const QString& glyph)
{
    m_glyph = glyph;
    updateGeometry();
    update();
}

void InkPillButton::setGlyphFont(const QFont& font, double opacity)
{
    m_glyphFont = font;
    m_glyphOpacity = opacity;
    updateGeometry();
    update();
}

void InkPillButton::setGlyphGap(double gap)
{
    m_glyphGap = gap;
    updateGeometry();
    update();
}

// Opacity plays no part in the label's size, so a repaint is enough here.
void InkPillButton::setDisabledOpacity(double opacity)
{
    m_disabledOpacity = opacity;
    update();
}

// Adds up the label as paintEvent lays it out: icon and gap, title, gap and glyph, each gap
// counted only when its neighbour exists. A title 80.3 wide with a glyph 10 wide gives 80.3 + 8 +
// 10 = 98.3, rounded up to 99 so that nothing is cut. An icon widens the label but does not raise
// its height, which comes from the fonts alone.
QSizeF InkPillButton::labelSize() const
{
    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(text());
    double h = fm.height();
    if (!m_glyph.isEmpty()) {
        const QFontMetricsF gm(m_glyphFont);
        w += m_glyphGap + gm.horizontalAdvance(m_glyph);
        h = std::max(h, gm.height());
    }
    if (!icon().isNull())
        w += kMarkGap + iconSize().width();
    return {std::ceil(w), std::ceil(h)};
}

QSize InkPillButton::sizeHint() const
{
    // A label of 99 by 17 gives 99 + 56 + 2 = 157 wide and 17 + 24 + 3 = 44 high, the last terms
    // being the shadow's margins.
    const QSizeF label = labelSize();
    return {int(label.width() + 2 * kPillPadX + kShadowMargins.left() + kShadowMargins.right()),
            int(label.height() + 2 * kPillPadY + kShadowMargins.top() + kShadowMargins.bottom())};
}

// Undoes the margins added in sizeHint: a 157 by 44 button has a 155 by 41 pill starting at (1,
// 1). Painting and hit testing both start from this rectangle.
QRectF InkPillButton::pillRect() const { return QRectF(rect()).marginsRemoved(kShadowMargins); }

QColor InkPillButton::currentFill() const { return Palette::withOpacity(Palette::buttonInk(), isDown() ? 0.78 : 1.0); }

void InkPillButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the first fill, so that shadow, pill, icon and text all dim together.
    if (!isEnabled())
        p.setOpacity(m_disabledOpacity);
    const QRectF pill = pillRect();
    // The shadow is the same shape one point lower, and the pill painted next covers all of it but
    // the lower rim. Alpha 41 of 255 is the 0.16 named above.
    p.fillPath(roundedPath(pill.translated(0, 1), kPillRadius), QColor(0, 0, 0, 41));
    p.fillPath(roundedPath(pill, kPillRadius), currentFill());

    const QSizeF label = labelSize();
    // Left edge of the next piece to draw; it moves right past the icon and then the title. The
    // steps must match the sums in labelSize, or the label drifts off centre.
    double x = pill.center().x() - label.width() / 2;
    const QRectF row(x, pill.top(), label.width(), pill.height());
    const QFontMetricsF fm(font());
    p.setPen(Qt::white);
    p.setFont(font());
    if (!icon().isNull()) {
        const QSize side = iconSize();
        // The icon is painted into a whole-number rectangle, so its position is rounded rather
        // than cut, which keeps it within half a point of the centre line.
        icon().paint(&p, QRect(QPoint(int(std::round(x)), int(std::round(row.center().y() - side.height() / 2.0))), side));
        x += side.width() + kMarkGap;
    }
    const double tw = fm.horizontalAdvance(text());
    // The extra point of width keeps a fractional advance from clipping the title's last letter.
    p.drawText(QRectF(x, row.top(), tw + 1, row.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    x += tw + m_glyphGap;
    if (!m_glyph.isEmpty()) {
        p.setFont(m_glyphFont);
        p.setPen(Palette::withOpacity(Qt::white, m_glyphOpacity));
        p.drawText(QRectF(x, row.top(), row.right() - x + 1, row.height()), Qt::AlignVCenter | Qt::AlignLeft, m_glyph);
    }
}

// Only the rounded pill takes the click, not the shadow margin or the cut corners. The half point
// tests the middle of the pixel under the pointer instead of its top left corner.
bool InkPillButton::hitButton(const QPoint& pos) const
{
    return roundedPath(pillRect(), kPillRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

// --- PlainButton, SelectableCard ---------------------------------------------------

PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Searches the children at every depth, while childEvent marks direct children one by one as they
// arrive.
void PlainButton::adoptChildren()
{
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlainButton::childEvent(QChildEvent* event)
{
    // The child may still be under construction when this event comes, so it can be treated as a
    // QWidget but not as its final class. The type check also skips children that are not widgets,
    // such as the layout itself.
    if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType())
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    QAbstractButton::childEvent(event);
}

// Both hints come from the layout, since the button draws no content of its own. Without a layout
// they are invalid sizes, which Qt's layouts take as no preference.
QSize PlainButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }
QSize PlainButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

// QAbstractButton leaves this method pure virtual, so an empty body is needed for a button that
// paints nothing itself.
void PlainButton::paintEvent(QPaintEvent*) {}

// The row is returned without a parent, so the caller must install it in a widget or another
// layout, which then owns it. With a maximum of 400 and 600 on offer, the widget gets 400 and each
// side 100.
QHBoxLayout* centredAtMost(QWidget* widget, int maxWidth)
{
    widget->setMaximumWidth(maxWidth);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The widget takes the room up to its maximum; what is left splits evenly beside it.
    row->addStretch(1);
    // Against the two stretches of 1, the factor 1000 leaves the sides less than a point each
    // while the widget is below its maximum. Equal factors would give them two thirds of the room.
    row->addWidget(widget, 1000);
    row->addStretch(1);
    return row;
}

// Both default fills are fixed colours wrapped as tones, so a card stays light until setFills is
// given tones of another kind.
SelectableCard::SelectableCard(QWidget* parent)
    : PlainButton(parent)
    , m_selectedFill(Tone::of(wizard_paint::selectedCardFill()))
    , m_unselectedFill(Tone::of(Qt::white))
{
}

// Changes only this class's own flag: the button's checked state is left alone and no signal is
// sent, so the owner of a group must clear the other cards itself.
void SelectableCard::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SelectableCard::setFills(const QColor& selected, const QColor& unselected)
{
    setFills(Tone::of(selected), Tone::of(unselected));
}

void SelectableCard::setFills(Tone selected, Tone unselected)
{
    m_selectedFill = selected;
    m_unselectedFill = unselected;
    update();
}

// The fill is resolved against the current palette on each paint. The card's child widgets are
// painted after it and so lie on top.
void SelectableCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.fillPath(roundedPath(r, 10), (m_selected ? m_selectedFill : m_unselectedFill).resolve(palette()));
    const Appearance appearance = Palette::appearanceOf(this);
    if (m_selected)
        wizard_paint::strokeInside(p, r, 10, Palette::ink(appearance), 1.8);
    else
        wizard_paint::strokeInside(p, r, 10, Palette::borderLine(appearance), m_unselectedWidth);
}

// Replaces the card's painting as a whole, so setUnselectedOutlineWidth has no effect here: the
// thin outline is always 1.2. Its colour is the light one whatever the window's appearance, but
// the fills still come from setFills.
void AmberEdgedRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.fillPath(roundedPath(r, kRadius), isSelected() ? selectedFill() : unselectedFill());
    if (isSelected())
        wizard_paint::strokeInside(p, r, kRadius, Palette::amberDeep(), 1.8);
    else
        wizard_paint::strokeInside(p, r, kRadius, Palette::borderLine(Appearance::Light), 1.2);
}

// --- painting helpers ---------------------------------------------------------------

namespace wizard_paint {

QColor selectedCardFill() { return QColor::fromRgbF(0.976f, 0.969f, 0.945f); }

// A pen straddles its path, so the path moves in by half the width: at width 1.8 and radius 10 it
// runs 0.9 inside with radius 9.1, and the ink's outer edge meets the rectangle. The radius stops
// at zero for corners smaller than the inset. The painter keeps this pen and an empty brush
// afterwards, so callers that draw on must set their own or save and restore.
void strokeInside(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width)
{
    const double inset = width / 2;
    QPen pen(color, width);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                      std::max(0.0, radius - inset));
}

void paintTickBox(QPainter& p, const QRectF& rect, bool ticked, double checkSize, const QColor& tint,
                  Appearance appearance)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(rect, 4), ticked ? tint : QColor(Qt::white));
    strokeInside(p, rect, 4, ticked ? tint : Palette::borderLine(appearance), 1.2);
    if (ticked) {
        // A bold check mark sized like a symbol of `checkSize` points.
        const double s = checkSize * 0.8;
        const QPointF c = rect.center();
        QPainterPath check;
        // For a checkSize of 10, s is 8: the mark starts 3.6 left of the centre, dips to 2.8 below
        // it and ends 3.84 right and 3.04 above. The brush left empty by strokeInside matters
        // here, as a filled path would close into a triangle.
        check.moveTo(c + QPointF(-s * 0.45, 0));
        check.lineTo(c + QPointF(-s * 0.12, s * 0.35));
        check.lineTo(c + QPointF(s * 0.48, -s * 0.38));
        QPen pen(Qt::white, std::max(1.6, checkSize * 0.18), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPath(check);
    }
    p.restore();
}

void paintRadio(QPainter& p, const QPointF& center, bool selected, Appearance appearance)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double width = selected ? 1.8 : 1.2;
    p.setPen(QPen(selected ? Palette::ink(appearance) : Palette::borderLine(appearance), width));
    p.setBrush(Qt::NoBrush);
    // Taking off half the pen width keeps the ring's outer edge at 9 in both states (radius 8.1 or
    // 8.4), so the mark does not grow when selected.
    p.drawEllipse(center, 9 - width / 2, 9 - width / 2);
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::ink(appearance));
        p.drawEllipse(center, 4.5, 4.5);
    }
    p.restore();
}

void paintLogoChip(QPainter& p, BrandLogo logo, const QRectF& rect)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The shadow goes first, one point lower, so that the logo covers all but its lower rim. Its
    // corners scale with the chip, at 22% of each side.
    p.setBrush(QColor(0, 0, 0, 15));
    p.drawRoundedRect(rect.translated(0, 1), rect.width() * 0.22, rect.height() * 0.22);
    paintBrandLogo(p, logo, rect);
    p.restore();
}

} // namespace wizard_paint

TagLabel::TagLabel(const QString& text, const QFont& font, const QColor& foreground, const QColor& fill,
                   const QMarginsF& padding, double radius, QWidget* parent)
    : QWidget(parent), m_text(text), m_foreground(foreground), m_fill(fill), m_radius(radius)
{
    setFont(font);
    const QFontMetricsF fm(font);
    // The size is fixed once from the text and padding, which works because the text cannot change
    // later. A text 40.3 wide with 6 on each side gives 52.3, rounded up to 53.
    setFixedSize(int(std::ceil(fm.horizontalAdvance(text) + padding.left() + padding.right())),
                 int(std::ceil(fm.height() + padding.top() + padding.bottom())));
}

void TagLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The cap at half the height lets a caller pass a large radius to get a capsule: a tag 18 high
    // never rounds by more than 9.
    const double radius = std::min(m_radius, height() / 2.0);
    p.fillPath(roundedPath(QRectF(rect()), radius), m_fill);
    p.setPen(m_foreground);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

TickBox::TickBox(double size, double checkSize, QWidget* parent)
    : QWidget(parent), m_checkSize(checkSize)
{
    setFixedSize(int(size), int(size));
}

void TickBox::setTicked(bool ticked)
{
    if (m_ticked != ticked) {
        m_ticked = ticked;
        update();
    }
}

void TickBox::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void TickBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Appearance appearance = Palette::appearanceOf(this);
    // Without a tint the ink is looked up on each paint and so follows the appearance; a colour
    // given to setTint stays the same in both.
    wizard_paint::paintTickBox(p, QRectF(rect()), m_ticked, m_checkSize, m_tint.value_or(Palette::ink(appearance)),
                               appearance);
}

// 18 points is exactly the ring paintRadio draws, 9 to each side of the centre.
RadioMark::RadioMark(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }

void RadioMark::setSelected(bool selected)
{
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

void RadioMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    wizard_paint::paintRadio(p, QRectF(rect()).center(), m_selected, Palette::appearanceOf(this));
}

// --- SourceLogoChipPair -------------------------------------------------------------

namespace {
constexpr double kChipGap = 18;
constexpr QSizeF kArrowSize{32, 8};
} // namespace

SourceLogoChipPair::SourceLogoChipPair(BrandLogo source, double chipSize, QWidget* parent)
    : QWidget(parent), m_source(source), m_chipSize(chipSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SourceLogoChipPair::sizeHint() const
{
    // Two chips, a gap on either side of the arrow, and the arrow: chips of 44 give 88 + 36 + 32 =
    // 156. The second chip is painted from 44 + 36 + 32 = 112 and so ends exactly at 156.
    return {int(std::ceil(2 * m_chipSize + 2 * kChipGap + kArrowSize.width())), int(std::ceil(m_chipSize))};
}

void SourceLogoChipPair::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double top = (height() - m_chipSize) / 2;
    wizard_paint::paintLogoChip(p, m_source, QRectF(0, top, m_chipSize, m_chipSize));
    // Top left corner of the arrow's box. The shaft runs along its middle and the head goes back 4
    // from the tip; these offsets repeat the numbers of kArrowSize, so both must change together.
    const QPointF arrow(m_chipSize + kChipGap, height() / 2.0 - kArrowSize.height() / 2);
    QPen pen(Palette::tertiaryText(Palette::appearanceOf(this)), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(arrow + QPointF(0, 4), arrow + QPointF(32, 4));
    p.drawLine(arrow + QPointF(32, 4), arrow + QPointF(28, 0));
    p.drawLine(arrow + QPointF(32, 4), arrow + QPointF(28, 8));
    wizard_paint::paintLogoChip(p, BrandLogo::velled,
                                QRectF(m_chipSize + 2 * kChipGap + kArrowSize.width(), top, m_chipSize, m_chipSize));
}

// --- MiniIllustration ---------------------------------------------------------------

MiniIllustration::MiniIllustration(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

namespace {

void hairlineBox(QPainter& p, const QRectF& r, const QBrush& fill, const QColor& border)
{
    p.fillPath(roundedPath(r, 3), fill);
    wizard_paint::strokeInside(p, r, 3, border, 0.5);
}

// Centres the block of lines in the area: five lines of 5 with gaps of 4 are 41 high, so in a
// height of 60 they start 9.5 down. With shortEven the second and fourth lines take 60% of the
// width. Nothing is scaled to the height, so a lower area is overrun equally above and below.
void listLines(QPainter& p, const QRectF& area, int count, double lineHeight, double gap, bool shortEven,
               const QColor& line)
{
    const double total = count * lineHeight + (count - 1) * gap;
    double y = area.center().y() - total / 2;
    for (int i = 0; i < count; ++i) {
        const double w = (shortEven && i % 2 == 1) ? area.width() * 0.6 : area.width();
        p.fillPath(roundedPath(QRectF(area.left(), y, w, lineHeight), 1), line);
        y += lineHeight + gap;
    }
}

} // namespace

void MiniIllustration::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = QRectF(rect());
    const Appearance appearance = Palette::appearanceOf(this);
    const QColor& border = Palette::borderLine(appearance);
    switch (m_kind) {
    case Kind::kanban: {
        const QRectF area = all.adjusted(6, 6, -6, -6);
        // Three columns with two gaps of 3. A picture 96 wide leaves 84 inside the margins, so
        // each column is 26 wide and they start at 6, 35 and 64.
        const double w = (area.width() - 2 * 3) / 3;
        for (int i = 0; i < 3; ++i) {
            const QRectF column(area.left() + i * (w + 3), area.top(), w, area.height());
            const bool middle = i == 1;
            hairlineBox(p, column, middle ? Palette::amberSoft() : QColor(Qt::white),
                        middle ? Palette::amber() : border);
            const QRectF inner = column.adjusted(3, 3, -3, -3);
            // Two cards of 6 with 2 between them make a stack 14 high, centred in the column; the
            // step of 8 below is one card plus its gap.
            const double cardsTop = inner.center().y() - (2 * 6 + 2) / 2.0;
            for (int c = 0; c < 2; ++c)
                p.fillPath(roundedPath(QRectF(inner.left(), cardsTop + c * 8, inner.width(), 6), 1),
                           Palette::paper(appearance));
        }
        break;
    }
    case Kind::list:
        listLines(p, all.adjusted(8, 8, -8, -8), 5, 5, 4, true, border);
        break;
    case Kind::both: {
        const QRectF area = all.adjusted(6, 6, -6, -6);
        const double w = (area.width() - 4) / 2;
        const QRectF board(area.left(), area.top(), w, area.height());
        // Stops only 0.0001 apart turn the gradient into hard edges, giving three columns in one
        // fill: on a board 40 wide the amber band runs from about 13 to 26. The order of the calls
        // does not matter, as each stop carries its own position.
        QLinearGradient band(board.topLeft(), board.topRight());
        band.setColorAt(0.33, Qt::white);
        band.setColorAt(0.3301, Palette::amberSoft());
        band.setColorAt(0.66, Palette::amberSoft());
        band.setColorAt(0.6601, Qt::white);
        band.setColorAt(0, Qt::white);
        band.setColorAt(1, Qt::white);
        hairlineBox(p, board, band, border);
        const QRectF list(board.right() + 4, area.top(), w, area.height());
        hairlineBox(p, list, QColor(Qt::white), border);
        listLines(p, list.adjusted(5, 5, -5, -5), 3, 3, 2, false, border);
        break;
    }
    }
}

} // namespace velled
