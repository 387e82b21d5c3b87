/*
 * Chooses a screen by the mouse position and works out the y of a screen's menu bar's lower edge,
 * with y growing upward.
 */
#include "ui/ScreenPlacement.h"

namespace velled {

std::optional<ScreenInfo> ScreenPlacement::targetScreen(const QList<ScreenInfo>& screens, ScreenPoint mouse,
                                                        const std::optional<ScreenInfo>& mainScreen)
{
    for (const ScreenInfo& s : screens) {
        if (s.frame.contains(mouse))
            return s;
    }
    // The mouse is on no listed screen: the main screen comes before the first in the list.
    if (mainScreen)
        return mainScreen;
    if (!screens.isEmpty())
        return screens.first();
    return std::nullopt;
}

std::optional<ScreenInfo> ScreenPlacement::targetScreen(const Screens& screens)
{
    return targetScreen(screens.screens(), screens.mouseLocation(), screens.mainScreen());
}

bool ScreenPlacement::screenHasMenuBar(const ScreenInfo& screen)
{
    return screen.hasMenuBar;
}

double ScreenPlacement::menuBarBottomY(const ScreenInfo& screen, bool inFullscreenSpace,
                                       const MenuBarSettings& settings)
{
    const double top = screen.frame.maxY();
    if (!screenHasMenuBar(screen))
        return top;
    const bool hidden = inFullscreenSpace ? !settings.visibleInFullscreen : settings.hideMenuBar;
    if (hidden)
        return top;
    double h = top - screen.visibleFrame.maxY();
    const double t = screen.safeAreaTop;
    // The visible frame leaves out no more than the safe area, give or take 1, so the height is
    // estimated: top 1000, visible top 968 and safe area 32 give 37, hence 963.
    if (!(h - t > 1))
        h = t > 0 ? t + 5 : kFallbackMenuBarHeight;
    return top - h;
}

} // namespace velled
