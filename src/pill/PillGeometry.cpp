/*
 * Works out panel sizes and positions as plain arithmetic that keeps no state. restFrame turns a
 * screen and a panel size into the resting frame, and offsets are measured from that frame, with
 * height counted downwards although screen y grows upwards. originAt and offsetOf convert between
 * the two forms, so their signs must change together with those in clampOffset.
 */
#include "pill/PillGeometry.h"

#include <algorithm>
#include <cmath>

namespace velled {

ScreenSize PillGeometry::panelSize(ScreenSize content)
{
    // The branches meet at 80, where 80 + 80 is 160 too; content 400 wide is capped to 311 and
    // gives 391.
    const double width = content.width <= 80 ? 160 : std::min(content.width, 311.0) + 80;
    const double height = std::max(content.height, kPillHeight) + 80;
    return {width, height};
}

bool PillGeometry::acceptsMeasurement(ScreenSize fitting)
{
    return fitting.width > 20 && fitting.width < 600 && fitting.height > 5 && fitting.height < 90;
}

bool PillGeometry::differsEnough(ScreenSize a, ScreenSize b)
{
    return std::abs(a.width - b.width) >= 0.5 || std::abs(a.height - b.height) >= 0.5;
}

ScreenRect PillGeometry::restFrame(const ScreenInfo& screen, ScreenSize panel, bool inFullscreenSpace,
                                   const MenuBarSettings& settings)
{
    const double menuBarBottom = ScreenPlacement::menuBarBottomY(screen, inFullscreenSpace, settings);
    double gap = 16;
    if (inFullscreenSpace || menuBarBottom < screen.frame.maxY())
        gap = 14;
    const double notch = screen.safeAreaTop > 0 ? 4 : 0;
    const double top = menuBarBottom - gap - 16 - notch;
    // top is where the upper edge of a pill kPillHeight tall belongs. A panel 108 high has 40
    // above it, so y is top + 40 - 108, the panel's lower edge.
    const double y = top + (panel.height - kPillHeight) / 2 - panel.height;
    // std::round takes halves away from zero.
    const double x = std::round(screen.frame.midX() - panel.width / 2);
    return {x, y, panel.width, panel.height};
}

ScreenPoint PillGeometry::originAt(const ScreenRect& rest, ScreenSize offset)
{
    return {rest.x + offset.width, rest.y - offset.height};
}

ScreenSize PillGeometry::offsetOf(const ScreenRect& rest, ScreenPoint origin)
{
    return {origin.x - rest.x, rest.y - origin.y};
}

double PillGeometry::length(ScreenSize offset)
{
    return std::hypot(offset.width, offset.height);
}

ScreenSize PillGeometry::clampOffset(const std::optional<ScreenInfo>& screen, const ScreenRect& rest, ScreenSize offset)
{
    if (!screen)
        return offset;
    const ScreenRect& vf = screen->visibleFrame;
    double minX = vf.minX() + kClampMargin;
    double maxX = vf.maxX() - rest.width - kClampMargin;
    double minY = vf.minY() + kClampMargin;
    double maxY = vf.maxY() - rest.height - kClampMargin;
    // std::clamp needs its low bound no higher than its high one. Leaving here when either axis
    // has no room ensures that, and the widening below can only move the bounds apart.
    if (minX > maxX || minY > maxY)
        return offset;
    // The rest origin is always allowed, so switching the remembered position on never
    // moves a pill that was never dragged.
    minX = std::min(minX, rest.x);
    maxX = std::max(maxX, rest.x);
    minY = std::min(minY, rest.y);
    maxY = std::max(maxY, rest.y);
    const double x = std::clamp(rest.x + offset.width, minX, maxX);
    const double y = std::clamp(rest.y - offset.height, minY, maxY);
    return {x - rest.x, rest.y - y};
}

std::optional<ScreenInfo> PillGeometry::screenOf(const QList<ScreenInfo>& screens, const ScreenRect& frame)
{
    std::optional<ScreenInfo> best;
    double bestArea = 0;
    for (const ScreenInfo& s : screens) {
        const double w = std::min(frame.maxX(), s.frame.maxX()) - std::max(frame.minX(), s.frame.minX());
        const double h = std::min(frame.maxY(), s.frame.maxY()) - std::max(frame.minY(), s.frame.minY());
        // Frames that only touch give 0 and don't count; on equal areas the earlier screen stays.
        if (w > 0 && h > 0 && w * h > bestArea) {
            bestArea = w * h;
            best = s;
        }
    }
    return best;
}

} // namespace velled
