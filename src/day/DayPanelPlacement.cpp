/*
 * Places the day's panels by plain arithmetic on a screen and the lower edge of its menu bar.
 * fromScreens supplies those two as callbacks that work out their answer at each call, so a panel
 * placed later follows the screens as they are then.
 */
#include "day/DayPanelPlacement.h"

#include "ui/ScreenPlacement.h"

#include <cmath>

namespace velled {

PanelScreens PanelScreens::fromScreens(const Screens& screens, std::function<bool()> inFullscreenSpace)
{
    PanelScreens out;
    out.targetScreen = [&screens] { return ScreenPlacement::targetScreen(screens); };
    out.menuBarBottomY = [fullscreen = std::move(inFullscreenSpace)](const ScreenInfo& screen) {
        return ScreenPlacement::menuBarBottomY(screen, fullscreen && fullscreen());
    };
    return out;
}

ScreenRect DayPanelPlacement::morningScreenFrame(const ScreenInfo& screen, double menuBarBottomY)
{
    // std::round takes halves away from zero.
    const double x = std::round(screen.frame.midX() - kMorningWidth / 2);
    // y grows upward and names the bottom edge, so height and gap are both subtracted: a menu bar
    // bottom at 875 gives 195, with the top edge at 795.
    const double y = menuBarBottomY - kMorningHeight - kMorningGapBelowMenuBar;
    return {x, y, kMorningWidth, kMorningHeight};
}

ScreenRect DayPanelPlacement::rhythmToastFrame(const ScreenInfo& screen, double menuBarBottomY)
{
    const double x = screen.frame.midX() - kToastWidth / 2;
    const double y = menuBarBottomY - kToastHeight - kToastGapBelowMenuBar;
    return {x, y, kToastWidth, kToastHeight};
}

QRectF DayPanelPlacement::rhythmPopoverAnchor(QSizeF pillViewSize, bool onboardingMode)
{
    constexpr double kHeight = 28;
    constexpr double kRhythmButtonOffset = 15.5;
    // A view of 200 by 40 gives x 115.5 and y 6, or x 100 while onboarding; the pixel variant
    // rounds 115.5 to 116.
    const double x = pillViewSize.width() / 2 + (onboardingMode ? 0 : kRhythmButtonOffset);
    const double y = pillViewSize.height() / 2 - kHeight / 2;
    return {x, y, 0, kHeight};
}

QRect DayPanelPlacement::rhythmPopoverAnchorPixels(QSize pillViewSize, bool onboardingMode)
{
    const QRectF r = rhythmPopoverAnchor(QSizeF(pillViewSize), onboardingMode);
    return {int(std::lround(r.x())), int(std::lround(r.y())), 0, int(std::lround(r.height()))};
}

} // namespace velled
