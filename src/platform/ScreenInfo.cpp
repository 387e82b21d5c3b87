/*
 * Describes the session's screens for the placement rules and converts window positions to and
 * from Qt's coordinates. The list, the main screen and a window's screen are all built by info(),
 * which first gives the day-line's strip back to the work area. The strip is the one piece of
 * state kept here; the primary screen's geometry is read again for each conversion, so a result
 * fits the screen layout of that moment.
 */
#include "platform/ScreenInfo.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace velled {

namespace {

constexpr int kStripTolerance = 1;

QPoint roundedPoint(const QPointF& p)
{
    return {int(std::lround(p.x())), int(std::lround(p.y()))};
}

} // namespace

QRect QtScreens::availableWithoutStrip(const QRect& frame, const QRect& available, const QRect& strip)
{
    QRect avail = available;
    // Only a work area that ends exactly at our strip's lower edge was cut by it; give
    // that strip back, so the panel above is measured alone.
    if (!strip.isEmpty() && strip.intersects(frame)
        && std::abs(avail.top() - (strip.y() + strip.height())) <= kStripTolerance) {
        // With a 30-pixel panel and our strip from y 30 to 54, a work area starting at 54 starts
        // at 30 again. Its bottom edge stays, and the top never rises above the frame's.
        avail.setTop(std::max(frame.top(), strip.top()));
    }
    return avail;
}

ScreenInfo QtScreens::info(const QScreen* screen, const QRect& reservedStrip)
{
    // The screen is dereferenced from here on, so it must not be null.
    const QRect primary = primaryGeometry();
    const QRect frame = screen->geometry();
    const QRect avail = availableWithoutStrip(frame, screen->availableGeometry(), reservedStrip);
    ScreenInfo info;
    info.name = screen->name();
    info.frame = screenRectFromQt(QRectF(frame), primary);
    info.visibleFrame = screenRectFromQt(QRectF(avail), primary);
    info.safeAreaTop = 0;
    // Compared after the strip is given back, so on a secondary screen our strip alone does not
    // count as a menu bar.
    info.hasMenuBar = screen == QGuiApplication::primaryScreen() || avail.top() > frame.top();
    return info;
}

QList<ScreenInfo> QtScreens::screens() const
{
    QList<ScreenInfo> out;
    const auto all = QGuiApplication::screens();
    for (const QScreen* s : all)
        out.append(info(s, m_reservedStrip));
    return out;
}

std::optional<ScreenInfo> QtScreens::mainScreen() const
{
    const QScreen* screen = nullptr;
    if (const QWindow* focus = QGuiApplication::focusWindow())
        screen = focus->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return info(screen, m_reservedStrip);
}

ScreenPoint QtScreens::mouseLocation() const
{
    return screenPointFromQtPixel(QCursor::pos(), primaryGeometry());
}

std::optional<ScreenInfo> QtScreens::screenOf(const QWidget* window) const
{
    if (!window)
        return std::nullopt;
    const QRect geometry = window->window()->frameGeometry();
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect overlap = s->geometry().intersected(geometry);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        // Starting from zero, a window that overlaps no screen finds none; on a tie the earlier
        // screen stays.
        if (area > bestArea) {
            best = s;
            bestArea = area;
        }
    }
    if (!best)
        return std::nullopt;
    return info(best, m_reservedStrip);
}

QRect QtScreens::primaryGeometry()
{
    if (const QScreen* p = QGuiApplication::primaryScreen())
        return p->geometry();
    return {};
}

ScreenRect QtScreens::fromQt(const QRectF& qt)
{
    return screenRectFromQt(qt, primaryGeometry());
}

ScreenPoint QtScreens::fromQt(const QPointF& qt)
{
    return screenPointFromQt(qt, primaryGeometry());
}

QRect QtScreens::toQt(const ScreenRect& r)
{
    const QRectF f = qtRectFromScreen(r, primaryGeometry());
    const QPoint topLeft = roundedPoint(f.topLeft());
    // The far corner is rounded, not the size: x 0.4 and width 10.2 end at 10.6, so the edges
    // become 0 and 11, where a rounded width would give 10.
    const QPoint bottomRight = roundedPoint(f.topLeft() + QPointF(f.width(), f.height()));
    return {topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y())};
}

QPoint QtScreens::toQt(const ScreenPoint& p)
{
    return roundedPoint(qtPointFromScreen(p, primaryGeometry()));
}

QPoint QtScreens::qtTopLeftFor(const ScreenPoint& origin, double height)
{
    // The y axis points up, so the window's top edge is its origin plus its height.
    return roundedPoint(qtPointFromScreen({origin.x, origin.y + height}, primaryGeometry()));
}

} // namespace velled
