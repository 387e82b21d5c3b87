#pragma once

#include "platform/ScreenInfo.h"

#include <QList>

#include <optional>

namespace velled {

// Where floating panels go: the screen the user works on, and the lower edge of that
// screen's menu bar (the desktop's top panel). Pure queries in global screen
// coordinates (y up); every floating panel places itself with them.
// How the user has the menu bar shown. The desktop gives no such settings, so the
// program runs with the defaults: shown outside fullscreen, hidden inside it.
struct MenuBarSettings {
    bool hideMenuBar = false;
    bool visibleInFullscreen = false;
};

class ScreenPlacement {
public:

    // The first screen (in system order) under the mouse, else the main screen, else
    // the first screen; none when there is no screen at all.
    static std::optional<ScreenInfo> targetScreen(const QList<ScreenInfo>& screens, ScreenPoint mouse,
                                                  const std::optional<ScreenInfo>& mainScreen);
    static std::optional<ScreenInfo> targetScreen(const Screens& screens);

    static bool screenHasMenuBar(const ScreenInfo& screen);

    // The y of the menu bar's lower edge on the screen; the frame's top when the screen
    // shows no menu bar.
    static double menuBarBottomY(const ScreenInfo& screen, bool inFullscreenSpace,
                                 const MenuBarSettings& settings = {});

    // Height taken when the visible frame does not show the menu bar's own height.
    static constexpr double kFallbackMenuBarHeight = 24;
};

} // namespace velled
