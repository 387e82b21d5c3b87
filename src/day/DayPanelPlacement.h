#pragma once

#include "platform/ScreenInfo.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

namespace velled {

// What the day's floating panels need to know to place themselves: the screen the user
// works on and the lower edge of its menu bar. The application hands in the pill's own
// answers so every panel agrees; fromScreens builds the same answers from the screens.
struct PanelScreens {
    std::function<std::optional<ScreenInfo>()> targetScreen;
    std::function<double(const ScreenInfo&)> menuBarBottomY;

    // inFullscreenSpace may be empty (never fullscreen). The screens must outlive the result.
    static PanelScreens fromScreens(const Screens& screens, std::function<bool()> inFullscreenSpace = {});
};

// Where the day's panels go, in screen coordinates (y up).
class DayPanelPlacement {
public:
    static constexpr double kMorningWidth = 420;
    static constexpr double kMorningHeight = 600;
    static constexpr double kMorningGapBelowMenuBar = 80;
    static constexpr double kToastWidth = 320;
    static constexpr double kToastHeight = 60;
    static constexpr double kToastGapBelowMenuBar = 70;

    // Centred on the screen (x to the nearest whole point, halves away from zero), its
    // top edge 80 below the menu bar.
    static ScreenRect morningScreenFrame(const ScreenInfo& screen, double menuBarBottomY);
    // Centred on the screen, its top edge 70 below the menu bar.
    static ScreenRect rhythmToastFrame(const ScreenInfo& screen, double menuBarBottomY);

    // The rectangle the rhythm popover hangs from, in the pill view's coordinates: no
    // width, 28 high, centred on the view, and 15.5 to the right of the centre (where the
    // tools bar's rhythm button sits) unless the pill shows the onboarding face.
    static QRectF rhythmPopoverAnchor(QSizeF pillViewSize, bool onboardingMode);
    // The same in whole pixels.
    static QRect rhythmPopoverAnchorPixels(QSize pillViewSize, bool onboardingMode);
};

} // namespace velled
