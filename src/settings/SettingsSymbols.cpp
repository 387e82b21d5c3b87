/*
 * Draws small line symbols by name, from vector shapes scaled to whatever box they are given.
 * paintSettingsSymbol is the one way in: it finds the name in kDrawnSymbols, reduces the box to a
 * centred square, works out a line width and calls the entry's paint function. A translucent
 * colour first takes a detour through an opaque image layer, so the paint functions may let
 * strokes overlap. settingsSymbolIcon and SettingsSymbolView both end in paintSettingsSymbol, so a
 * new table entry is enough to serve all three.
 */
#include "settings/SettingsSymbols.h"

#include "picker/PickerWidgets.h"
#include "pill/PillPainting.h"
#include "ui/Palette.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>

namespace velled {

namespace {

// The largest square that fits, centred in the box. A box 40 wide and 16 high at the origin gives
// a side of 16 starting at x = 20 - 8 = 12, y = 0.
QRectF settingsSymbolSquare(const QRectF& box)
{
    const double side = std::min(box.width(), box.height());
    return {box.center().x() - side / 2, box.center().y() - side / 2, side, side};
}

// Round caps reach half a line width past each end point, so the shapes below keep their open ends
// away from the square's edge.
QPen settingsSymbolPen(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A page with a header line, two binder rings and a grid of days.
void paintCalendarPage(QPainter& p, const QRectF& page, const QColor& color, double line)
{
    // The page may be taller or shorter than it is wide; corners, rings and dots scale with its
    // width, while the header line and the rows of days follow its height.
    const double side = page.width();
    p.setPen(settingsSymbolPen(color, line));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(page, side * 0.14, side * 0.14);
    const double header = page.top() + page.height() * 0.3;
    p.drawLine(QPointF(page.left(), header), QPointF(page.right(), header));
    // The rings stick out above the page by 0.08 of its width, so callers must leave that room at
    // the top.
    for (const double x : {0.3, 0.7})
        p.drawLine(QPointF(page.left() + side * x, page.top() - side * 0.08),
                   QPointF(page.left() + side * x, page.top() + side * 0.1));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The dots follow the line width so that a heavier symbol gets heavier dots, with a floor for
    // thin lines. A page 80 wide with a line of 8.5 gives max(5.1, 4.4) = 5.1.
    const double dot = std::max(line * 0.6, side * 0.055);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Columns sit at 0.27, 0.50 and 0.73 of the width, rows at 0.33 and 0.69 of the space
            // below the header line.
            const QPointF c(page.left() + side * (0.27 + 0.23 * col), header + (page.bottom() - header) * (0.33 + 0.36 * row));
            p.drawEllipse(c, dot, dot);
        }
    }
}

void paintCalendar(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    // In a square of side 100 the page spans 10 to 90 across and 16 to 92 down. Its rings then
    // rise 0.08 * 80 = 6.4 above it, to 9.6, still inside the square.
    paintCalendarPage(p, square.adjusted(side * 0.1, side * 0.16, -side * 0.1, -side * 0.08), color, line);
}

// The calendar with a clock badge on its lower right corner, the page cut away under it.
void paintCalendarBadgeClock(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    paintCalendarPage(p, QRectF(square.left() + side * 0.04, square.top() + side * 0.12, side * 0.7, side * 0.7), color,
                      line);
    const QPointF centre(square.left() + side * 0.74, square.top() + side * 0.74);
    const double radius = side * 0.22;
    // The page must already be drawn, because this step erases part of it. The save and restore
    // keep the clearing mode from reaching the clock, whose strokes would otherwise erase too.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The hole is 1.3 line widths larger than the badge's radius. The badge's own stroke uses half
    // a line of that, which leaves a gap of 0.8 line widths between clock and page.
    p.drawEllipse(centre, radius + line * 1.3, radius + line * 1.3);
    p.restore();
    p.setPen(settingsSymbolPen(color, line));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    p.drawLine(centre, centre + QPointF(0, -radius * 0.6));
    p.drawLine(centre, centre + QPointF(radius * 0.5, 0));
}

void paintLinkCircle(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    p.setPen(settingsSymbolPen(color, line));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so an inset of half a line keeps the ring's outer edge on
    // the square's edge.
    p.drawEllipse(square.adjusted(line / 2, line / 2, -line / 2, -line / 2));
    // Two links of a chain across the diagonal.
    p.save();
    // With the origin at the centre and the axes turned, the links can be laid out as if
    // horizontal; a negative angle turns anticlockwise, so the chain climbs from lower left to
    // upper right.
    p.translate(square.center());
    p.rotate(-45);
    const double length = side * 0.34;
    const double thickness = side * 0.17;
    // Each link is 0.34 of the side long and shifted by 0.11, so they span -0.28 to 0.06 and -0.06
    // to 0.28, overlapping by 0.12 in the middle.
    for (const double offset : {-side * 0.11, side * 0.11})
        p.drawRoundedRect(QRectF(offset - length / 2, -thickness / 2, length, thickness), thickness / 2, thickness / 2);
    p.restore();
}

void paintInfoCircle(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    const QPointF c = square.center();
    p.setPen(settingsSymbolPen(color, line));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(square.adjusted(line / 2, line / 2, -line / 2, -line / 2));
    p.setPen(settingsSymbolPen(color, line * 1.15));
    // The stem runs from 0.04 above the centre to 0.24 below it, which leaves room for the dot at
    // 0.21 above.
    p.drawLine(QPointF(c.x(), c.y() - side * 0.04), QPointF(c.x(), c.y() + side * 0.24));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(c.x(), c.y() - side * 0.21), line * 0.8, line * 0.8);
}

// Two pages, the back one showing only where the front one does not cover it.
void paintDocOnDoc(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    const double radius = side * 0.13;
    const QRectF back(square.left() + side * 0.12, square.top() + side * 0.04, side * 0.54, side * 0.66);
    const QRectF front(square.left() + side * 0.34, square.top() + side * 0.28, side * 0.54, side * 0.66);
    QPainterPath backPage;
    backPage.addRoundedRect(back, radius, radius);
    // The back page's outline is turned into a filled shape, since only an area can have the cover
    // subtracted from it. Nothing is erased this way, so whatever lies under the symbol stays.
    QPainterPathStroker stroker;
    stroker.setWidth(line);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath cover;
    // The cover is the front page grown by 1.2 line widths. The front's stroke takes up half a
    // line outside its edge, so a gap of 0.7 line widths remains between the pages.
    cover.addRoundedRect(front.adjusted(-line * 1.2, -line * 1.2, line * 1.2, line * 1.2), radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(stroker.createStroke(backPage).subtracted(cover));
    p.setPen(settingsSymbolPen(color, line));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(front, radius, radius);
}

// A table: a rounded frame of two rows and three columns.
void paintTableCells(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    const QRectF table(square.left() + side * 0.06, square.top() + side * 0.2, side * 0.88, side * 0.6);
    p.setPen(settingsSymbolPen(color, line));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(table, side * 0.12, side * 0.12);
    p.drawLine(QPointF(table.left(), table.center().y()), QPointF(table.right(), table.center().y()));
    for (const double x : {1.0 / 3, 2.0 / 3})
        p.drawLine(QPointF(table.left() + table.width() * x, table.top()),
                   QPointF(table.left() + table.width() * x, table.bottom()));
}

// A page with its upper right corner folded down.
void paintDoc(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    const QRectF page(square.left() + side * 0.2, square.top() + side * 0.06, side * 0.6, side * 0.88);
    const double fold = page.width() * 0.38;
    const double radius = side * 0.08;
    QPainterPath outline;
    // The outline runs anticlockwise from the start of the fold, with each page corner as the
    // control point of its curve. In a square of side 100 the page spans 20 to 80 across and the
    // fold is 22.8, so the path starts at x = 57.2.
    outline.moveTo(page.right() - fold, page.top());
    outline.lineTo(page.left() + radius, page.top());
    outline.quadTo(page.topLeft(), QPointF(page.left(), page.top() + radius));
    outline.lineTo(page.left(), page.bottom() - radius);
    outline.quadTo(page.bottomLeft(), QPointF(page.left() + radius, page.bottom()));
    outline.lineTo(page.right() - radius, page.bottom());
    outline.quadTo(page.bottomRight(), QPointF(page.right(), page.bottom() - radius));
    outline.lineTo(page.right(), page.top() + fold);
    // Closing the path draws the diagonal of the fold, from the right edge back to the start on
    // the top edge.
    outline.closeSubpath();
    // A second, open stroke adds the two inner edges of the folded corner; together with the
    // diagonal they form its triangle.
    outline.moveTo(page.right() - fold, page.top());
    outline.lineTo(page.right() - fold, page.top() + fold);
    outline.lineTo(page.right(), page.top() + fold);
    p.setPen(settingsSymbolPen(color, line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

// A card in front with the edges of two shorter cards behind it.
void paintRectangleStack(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    const QRectF front(square.left() + side * 0.06, square.top() + side * 0.4, side * 0.88, side * 0.52);
    p.setPen(settingsSymbolPen(color, line));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(front, side * 0.1, side * 0.1);
    // Each card further back is narrower by 0.11 of the side at either end: the front one starts
    // at 0.06, this edge at 0.17 and the next at 0.28.
    p.drawLine(QPointF(square.left() + side * 0.17, square.top() + side * 0.25),
               QPointF(square.right() - side * 0.17, square.top() + side * 0.25));
    p.drawLine(QPointF(square.left() + side * 0.28, square.top() + side * 0.1),
               QPointF(square.right() - side * 0.28, square.top() + side * 0.1));
}

// Three lines, each after a bullet.
void paintListBullet(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    const double dot = std::max(line * 0.9, side * 0.09);
    for (const double y : {0.22, 0.5, 0.78}) {
        const double at = square.top() + side * y;
        // Bullets are filled without an outline and lines are stroked without a fill, so pen and
        // brush are switched on every round.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(square.left() + side * 0.1, at), dot, dot);
        p.setPen(settingsSymbolPen(color, line));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(square.left() + side * 0.38, at), QPointF(square.right() - side * 0.04, at));
    }
}

// A diagonal arrow pointing up and to the right, its head a right angle at the tip.
void paintArrowUpRight(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    const auto at = [&](double x, double y) { return QPointF(square.left() + side * x, square.top() + side * y); };
    p.setPen(settingsSymbolPen(color, line));
    p.setBrush(Qt::NoBrush);
    p.drawLine(at(0.2, 0.8), at(0.78, 0.22));
    // Both arms are one path, so the corner at the tip is a proper join; it lies on the shaft's
    // end point, and the two must move together.
    QPainterPath head;
    head.moveTo(at(0.34, 0.22));
    head.lineTo(at(0.78, 0.22));
    head.lineTo(at(0.78, 0.66));
    p.drawPath(head);
}

// An arrow pointing left at the top that comes from a U-turn on the right: the way back.
void paintArrowUturnLeft(QPainter& p, const QRectF& square, const QColor& color, double line)
{
    const double side = square.width();
    const auto at = [&](double x, double y) { return QPointF(square.left() + side * x, square.top() + side * y); };
    const double radius = side * 0.24;
    QPainterPath shaft;
    shaft.moveTo(at(0.12, 0.36));
    shaft.lineTo(at(0.64, 0.36));
    // The arc's box has its top edge at the shaft's height and its middle at x = 0.64. Starting at
    // 90 degrees, the top, and sweeping -180 goes clockwise round the right side to the bottom.
    shaft.arcTo(QRectF(at(0.64, 0.36) - QPointF(radius, 0), QSizeF(2 * radius, 2 * radius)), 90, -180);
    // The 0.48 is twice the arc's radius of 0.24; if one changes without the other, the lower line
    // no longer continues the arc straight.
    shaft.lineTo(at(0.4, 0.36 + 0.48));
    QPainterPath head;
    head.moveTo(at(0.3, 0.18));
    head.lineTo(at(0.12, 0.36));
    head.lineTo(at(0.3, 0.54));
    p.setPen(settingsSymbolPen(color, line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shaft);
    p.drawPath(head);
}

// One of the pill's symbols, as tall as the square.
template <pillpaint::Symbol symbol>
void paintPillSymbol(QPainter& p, const QRectF& square, const QColor& color, double)
{
    pillpaint::drawSymbolAt(p, symbol, square.center(), square.height(), color, pillpaint::SymbolWeight::regular);
}

// Each symbol by name, drawn in a square with a line width for its size.
struct DrawnSymbol {
    // A view of a string literal, which lives as long as the program, so nothing is copied or
    // freed.
    QStringView name;
    void (*paint)(QPainter& p, const QRectF& square, const QColor& color, double line);
};

constexpr DrawnSymbol kDrawnSymbols[] = {
    {u"gearshape",
     [](QPainter& p, const QRectF& square, const QColor& color, double) {
         // Inset by one unit on each side: a square of 16 leaves 14 for the gear.
         pillpaint::drawSymbol(p, pillpaint::Symbol::gearshape, square.adjusted(1, 1, -1, -1), color,
                               pillpaint::SymbolWeight::regular);
     }},
    {u"metronome", paintPillSymbol<pillpaint::Symbol::metronome>},
    {u"calendar.badge.clock", paintCalendarBadgeClock},
    {u"link.circle", paintLinkCircle},
    {u"calendar", paintCalendar},
    {u"info.circle", paintInfoCircle},
    {u"doc.on.doc", paintDocOnDoc},
    {u"checkmark", paintPillSymbol<pillpaint::Symbol::checkmark>},
    {u"tablecells", paintTableCells},
    {u"doc", paintDoc},
    {u"rectangle.stack", paintRectangleStack},
    {u"list.bullet", paintListBullet},
    {u"arrow.up.right", paintArrowUpRight},
    {u"arrow.uturn.left", paintArrowUturnLeft},
};

// Looks for an exact, case-sensitive match and returns null if there is none. The pointer leads
// into the constant table, so it stays valid and is never to be freed.
const DrawnSymbol* drawnSymbol(const QString& name)
{
    for (const DrawnSymbol& symbol : kDrawnSymbols) {
        if (name == symbol.name)
            return &symbol;
    }
    return nullptr;
}

} // namespace

// Returns false, with nothing drawn, for an unknown name and also for a box without area.
bool paintSettingsSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, double weight)
{
    const DrawnSymbol* symbol = drawnSymbol(name);
    const QRectF square = settingsSymbolSquare(box);
    if (!symbol || square.isEmpty())
        return false;
    if (color.alpha() < 255) {
        // Where strokes cross, a translucent colour would add up: drawn solid, then faded.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The layer is sized in device pixels, with one spare each way because toSize() may round
        // down: 20.3 becomes 20, and the extra pixel keeps the edge.
        QImage layer((box.size() * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        QColor solid = color;
        solid.setAlpha(255);
        {
            QPainter p(&layer);
            // A new painter starts with default hints, so the caller's antialiasing has to be
            // carried over.
            p.setRenderHints(painter.renderHints());
            // The colour is now opaque, so this inner call takes the direct path below and the
            // recursion ends after one step. The box moves to the layer's origin and is put back
            // in place by drawImage.
            paintSettingsSymbol(p, name, QRectF(QPointF(0, 0), box.size()), solid, weight);
        }
        painter.save();
        // setOpacity replaces the current value, so the caller's own opacity is multiplied in: 0.5
        // with a colour alpha of 0.6 draws at 0.3.
        painter.setOpacity(painter.opacity() * color.alphaF());
        painter.drawImage(box.topLeft(), layer);
        painter.restore();
        return true;
    }
    // The floor of 1 applies before the weight, so a heavier symbol stays heavier even when tiny.
    // A side of 16 gives 1.36; a side of 10 gives 0.85, raised to 1, and then 1.3 at a weight of
    // 1.3.
    const double line = std::max(1.0, square.width() * 0.085) * weight;
    // Paint functions such as paintTableCells leave their pen and brush set, so a caller that goes
    // on drawing must set its own.
    symbol->paint(painter, square, color, line);
    return true;
}

QIcon settingsSymbolIcon(const QString& name, std::optional<QColor> color, double weight)
{
    // The name is checked now, because the painting happens later, where a false result would only
    // leave a blank icon.
    if (!drawnSymbol(name))
        return {};
    return paintedIcon(
        [name, weight](QPainter& p, const QRectF& box, const QColor& ink) { paintSettingsSymbol(p, name, box, ink, weight); },
        color ? std::optional<Tone>(Tone::of(*color)) : std::nullopt);
}

SettingsSymbolView::SettingsSymbolView(const QString& name, double fontPixels, double opacity, QWidget* parent,
                                       double weight)
    : QWidget(parent), m_name(name), m_opacity(opacity), m_weight(weight)
{
    // The size is fixed once from the text size: 13 pixels give 14.95, rounded to 15.
    const int side = int(settingsSymbolSide(fontPixels));
    setFixedSize(side, side);
    // Clicks and hovering pass through to the widget underneath, so a symbol on a clickable row
    // does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsSymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The result is ignored: an unknown name leaves the widget blank at its full size. The palette
    // is read on every paint, so a repaint after a theme change picks up the new colour.
    paintSettingsSymbol(p, m_name, QRectF(rect()), Palette::withOpacity(Palette::primaryLabel(palette()), m_opacity),
                        m_weight);
}

} // namespace velled
