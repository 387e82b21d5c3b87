#pragma once

#include "platform/ScreenInfo.h"
#include "ui/ScreenPlacement.h"

#include <optional>

namespace velled {

// Where the pill's panel goes and how big it is, in global screen coordinates (y up).
// Pure functions: the panel controller and the drag logic only apply their results.
class PillGeometry {
public:
    // The panel before any content was measured.
    static constexpr ScreenSize kInitialPanelSize{360, 90};
    // Content height the panel is laid out around; taller content grows both ways.
    static constexpr double kPillHeight = 28;

    // Panel size for a measured content size: at least 40 on each side around it.
    static ScreenSize panelSize(ScreenSize content);

    // Whether a measured content size is believable, and whether it differs enough from
    // the last one to resize the panel.
    static bool acceptsMeasurement(ScreenSize fitting);
    static bool differsEnough(ScreenSize a, ScreenSize b);

    // The panel frame under the menu bar, centred on the screen, with no offset.
    static ScreenRect restFrame(const ScreenInfo& screen, ScreenSize panelSize, bool inFullscreenSpace,
                                const MenuBarSettings& settings = {});

    // An offset from the rest frame: width rightwards, height downwards.
    static ScreenPoint originAt(const ScreenRect& rest, ScreenSize offset);
    static ScreenSize offsetOf(const ScreenRect& rest, ScreenPoint origin);
    static double length(ScreenSize offset);

    // Keeps the whole panel 50 inside the screen's visible frame, or anywhere between
    // that band and the rest frame where the rest frame lies outside it (under the menu
    // bar it does: the band must not pull a pill at rest away from its place). An offset
    // for a panel that cannot fit (or with no screen) is left as it is.
    static ScreenSize clampOffset(const std::optional<ScreenInfo>& screen, const ScreenRect& rest, ScreenSize offset);
    static constexpr double kClampMargin = 50;

    // The screen holding the largest part of a frame; none when it lies on no screen.
    static std::optional<ScreenInfo> screenOf(const QList<ScreenInfo>& screens, const ScreenRect& frame);
};

} // namespace velled
