/*
 * Pins down where the day panels land and which screen receives them. Y grows upwards here, so
 * hanging below the menu bar means subtracting from its bottom edge. The first two tests call
 * static functions that turn sizes into rectangles; the last asks a PanelScreens built over fake
 * screens for the target and its menu bar.
 */
#include "day/DayPanelPlacement.h"
#include "DayViewsSupport.h"

#include <gtest/gtest.h>

using namespace velled;
using test::screenWithMenuBar;

TEST(DayPanelPlacement, MorningScreenAndToastHangBelowTheMenuBarCentredOnTheScreen)
{
    // Tops sit 80 and 70 below the menu bar: 1055 - 80 - 600 = 375 and 1055 - 70 - 60 = 925. Only
    // the morning x is rounded: -1511 + (1511 - 420) / 2 = -965.5 becomes -966, while the toast
    // keeps -915.5.
    const struct {
        const char* what;
        ScreenRect frame;
        double menuBarBottom;
        ScreenRect morning;
        ScreenRect toast;
    } cases[] = {
        {"second screen to the right", {1920, 0, 1920, 1080}, 1055, {2670, 375, 420, 600}, {2720, 925, 320, 60}},
        {"laptop screen", {0, 0, 1512, 982}, 949, {546, 269, 420, 600}, {596, 819, 320, 60}},
        {"middle at 755.5: half a point goes up", {0, 0, 1511, 982}, 949, {546, 269, 420, 600}, {595.5, 819, 320, 60}},
        {"left of the primary: halves go away from zero", {-1511, 0, 1511, 982}, 982, {-966, 302, 420, 600},
         {-915.5, 852, 320, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenInfo screen = screenWithMenuBar("s", c.frame, c.menuBarBottom);
        EXPECT_EQ(DayPanelPlacement::morningScreenFrame(screen, c.menuBarBottom), c.morning);
        EXPECT_EQ(DayPanelPlacement::rhythmToastFrame(screen, c.menuBarBottom), c.toast);
    }
}

TEST(DayPanelPlacement, RhythmPopoverHangsFromTheToolsBarButtonUnlessOnboarding)
{
    // The anchor has no width and stops 6 short of each edge, so 40 - 12 = 28 high; the button
    // lies 15.5 right of the middle.
    EXPECT_EQ(DayPanelPlacement::rhythmPopoverAnchor(QSizeF(200, 40), false), QRectF(115.5, 6, 0, 28));
    EXPECT_EQ(DayPanelPlacement::rhythmPopoverAnchor(QSizeF(200, 40), true), QRectF(100, 6, 0, 28));
    // In whole pixels the half goes away from zero.
    EXPECT_EQ(DayPanelPlacement::rhythmPopoverAnchorPixels(QSize(200, 40), false), QRect(116, 6, 0, 28));
}

TEST(DayPanelPlacement, ScreensGiveTheTargetScreenAndItsMenuBar)
{
    test::FakeScreens screens;
    const ScreenInfo left = screenWithMenuBar("left", {0, 0, 1512, 982}, 949);
    const ScreenInfo right = screenWithMenuBar("right", {1512, 0, 1920, 1080}, 1055);
    screens.list = {left, right};
    screens.main = left;
    // The mouse is on the right screen while main is the left one, so the mouse must decide.
    screens.mouse = {2000, 500};
    bool fullscreen = false;
    const PanelScreens panels = PanelScreens::fromScreens(screens, [&] { return fullscreen; });

    const auto target = panels.targetScreen();
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->name, QStringLiteral("right"));
    EXPECT_EQ(panels.menuBarBottomY(*target), 1055);
    // In a fullscreen space the menu bar is hidden: the screen's top counts.
    fullscreen = true;
    EXPECT_EQ(panels.menuBarBottomY(*target), 1080);

    screens.list.clear();
    screens.main.reset();
    EXPECT_FALSE(panels.targetScreen().has_value());
}
