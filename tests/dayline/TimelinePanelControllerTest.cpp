/*
 * Checks where the day line strip is placed on a screen and how its controller shows, hides and
 * reserves room for it. The placement tests call dayLinePanelFrame directly with made-up screens.
 * The controller tests run against a fake window system, fake screens and a test clock: a test
 * changes the focus or the pointer state, advances the clock past the delay concerned, lets
 * pending work settle, and then reads the panel, its view and the strut recorded by the fake. What
 * the user asked for and what is on screen are tracked apart, which is how the strip can return by
 * itself after fullscreen.
 */
#include "core/SessionColorSchemeConfig.h"
#include "dayline/TimelinePanelController.h"
#include "pill/PillTestSupport.h"
#include "platform/FullscreenStateMonitor.h"
#include "store/StoreHarness.h"
#include "support/FakeWindowSystem.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using namespace std::chrono_literals;

namespace {

// Screen coordinates here grow upwards from the bottom left, so a menu bar shortens the visible
// frame without moving its origin.
ScreenInfo macScreen(double menuBar)
{
    ScreenInfo s;
    s.name = QStringLiteral("built-in");
    s.frame = {0, 0, 1512, 982};
    s.visibleFrame = {0, 0, 1512, 982 - menuBar};
    return s;
}

TEST(DayLinePanelFrameTest, PlacementsUnderTheMenuBar)
{
    const ScreenInfo screen = macScreen(33);
    // The visible area ends at 982 - 33 = 949, and a 14-point strip flush under it starts at 935.
    // The glass look sits 2 points lower.
    EXPECT_EQ(dayLinePanelFrame(screen, false, DayLineLook::plain()), (ScreenRect{0, 935, 1512, 14}));
    EXPECT_EQ(dayLinePanelFrame(screen, false, DayLineLook::glass()), (ScreenRect{0, 933, 1512, 14}));
    // The menu bar hidden outside fullscreen: 16 points at the very top.
    EXPECT_EQ(dayLinePanelFrame(screen, false, DayLineLook::plain(), {.hideMenuBar = true}),
              (ScreenRect{0, 966, 1512, 16}));
    // Fullscreen with the menu bar hidden: 700 points centred, 6 below the top edge.
    EXPECT_EQ(dayLinePanelFrame(screen, true, DayLineLook::plain()), (ScreenRect{406, 962, 700, 14}));
    // Fullscreen with the menu bar shown.
    EXPECT_EQ(dayLinePanelFrame(screen, true, DayLineLook::glass(), {.visibleInFullscreen = true}),
              (ScreenRect{406, 933, 700, 14}));
    ScreenInfo narrow = screen;
    // Below 700 points the strip takes the whole screen width, so x is 0 rather than a negative
    // centring offset.
    narrow.frame.width = narrow.visibleFrame.width = 600;
    EXPECT_EQ(dayLinePanelFrame(narrow, true, DayLineLook::plain()), (ScreenRect{0, 962, 600, 14}));
    // A second screen without a menu bar of its own.
    ScreenInfo side = screen;
    side.frame.x = side.visibleFrame.x = 1512;
    // The copied visible frame still ends at 949, yet the strip is expected at 982 - 16 = 966:
    // without a menu bar the full frame decides.
    side.hasMenuBar = false;
    EXPECT_EQ(dayLinePanelFrame(side, false, DayLineLook::plain()), (ScreenRect{1512, 966, 1512, 16}));
}

TEST(DayLinePanelFrameTest, ReservedStripHeight)
{
    EXPECT_EQ(TimelinePanelController::reservedStripHeight, DayLineLook::plain().reservedStripHeight);
    EXPECT_EQ(DayLineLook::plain().reservedStripHeight, 16);
    EXPECT_EQ(DayLineLook::glass().reservedStripHeight, 22);
}

// Members are destroyed in reverse order, so the controller goes first, then the monitor, and only
// then the fakes, the store and the harness they were built with. Keep that order when adding
// fields; colors also needs harness to exist before it.
class TimelinePanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With animations off, opacity reaches its final value at once and can be checked right
        // after a hover.
        Animations::setEnabled(false);
        store = harness.make();
        // The callback reads screens.list each time it is called, so a screen added later by a
        // test is seen without building the monitor again.
        monitor = std::make_unique<FullscreenStateMonitor>(windows, harness.clock, [this] {
            QList<FullscreenStateMonitor::NamedScreen> out;
            for (const ScreenInfo& s : screens.list)
                out.append({s.name, QtScreens::toQt(s.frame)});
            return out;
        });
        controller = std::make_unique<TimelinePanelController>(TimelinePanelController::Dependencies{
            .store = *store,
            .colors = colors,
            .clock = harness.clock,
            .screens = screens,
            .windows = windows,
            .fullscreen = monitor.get(),
        });
        settle();
    }

    void goFullscreen(bool on)
    {
        // The window covers the first screen in both cases; only the fullscreen flag differs.
        windows.focus(ActiveWindow{QtScreens::toQt(screens.list.first().frame), on});
        // The monitor debounces changes on this clock, so a full period has to pass before the new
        // state can be expected.
        harness.clock.advance(FullscreenStateMonitor::kDebounce);
        settle();
    }

    StoreHarness harness;
    std::unique_ptr<FolvinStore> store;
    SessionColorSchemeConfig colors{harness.defaults};
    FakeScreens screens;
    FakeWindowSystem windows;
    std::unique_ptr<FullscreenStateMonitor> monitor;
    std::unique_ptr<TimelinePanelController> controller;
};

TEST_F(TimelinePanelTest, CreatedHiddenUnderTheMenuBarOfTheScreen)
{
    EXPECT_FALSE(controller->isShown());
    EXPECT_FALSE(controller->userWantsVisible());
    // The laptop's 25-point top panel: flush under it, full width.
    EXPECT_EQ(controller->panelFrame(), (ScreenRect{0, 861, 1440, 14}));
    EXPECT_EQ(controller->hostingView()->size(), QSize(1440, 14));
}

TEST_F(TimelinePanelTest, ShownItReservesItsStripAndGivesItBackWhenHidden)
{
    QList<QRect> announced;
    QObject::connect(controller.get(), &TimelinePanelController::reservedStripChanged,
            [&](const QRect& strip) { announced.append(strip); });
    controller->orderFront();
    EXPECT_TRUE(controller->isShown());
    EXPECT_TRUE(controller->userWantsVisible());
    const QRect g = controller->panel()->geometry();
    ASSERT_TRUE(windows.struts.value(controller->panel()).has_value());
    // Qt coordinates grow downwards and QRect::bottom() is the last row inside the rectangle. The
    // strip starts at 25 and is 14 high, so bottom() is 38 and the strut must be 39 deep. Left and
    // right stay inclusive, 0 and 1439.
    EXPECT_EQ(*windows.struts.value(controller->panel()), (TopStrut{g.bottom() + 1, g.left(), g.right()}));
    EXPECT_EQ(announced, QList<QRect>{g});

    controller->orderOut();
    EXPECT_FALSE(controller->isShown());
    EXPECT_FALSE(windows.struts.value(controller->panel()).has_value());
    // Hiding announces an empty rectangle, which tells listeners that the room is free again.
    EXPECT_EQ(announced, (QList<QRect>{g, QRect()}));
}

TEST_F(TimelinePanelTest, StepsAsideForAFullscreenWindowOnItsScreen)
{
    controller->orderFront();
    goFullscreen(true);
    EXPECT_TRUE(monitor->isFullscreen(screens.list.first()));
    EXPECT_FALSE(controller->isShown());
    // The wish survives the forced hiding; leaving fullscreen brings the strip back with no second
    // orderFront().
    EXPECT_TRUE(controller->userWantsVisible());
    EXPECT_FALSE(windows.struts.value(controller->panel()).has_value());
    EXPECT_TRUE(controller->hostingView()->config().isFullscreen);

    goFullscreen(false);
    EXPECT_TRUE(controller->isShown());
    EXPECT_EQ(controller->panelFrame(), (ScreenRect{0, 861, 1440, 14}));
}

TEST_F(TimelinePanelTest, AnUnfocusedFullscreenWindowOnItsScreenNarrowsItWithoutHidingIt)
{
    controller->orderFront();
    const QRect screen = QtScreens::toQt(screens.list.first().frame);
    windows.put({.id = 7, .kind = DesktopWindow::Kind::normal, .isFullscreen = true, .frame = screen});
    // A small ordinary window holds the focus, so the fullscreen one is known only from the window
    // list.
    windows.focus(ActiveWindow{QRect(100, 100, 600, 400), false});
    harness.clock.advance(FullscreenStateMonitor::kDebounce);
    settle();
    EXPECT_TRUE(monitor->isFullscreen(screens.list.first()));
    EXPECT_TRUE(controller->isShown());
    EXPECT_TRUE(controller->hostingView()->config().isFullscreen);
    EXPECT_EQ(controller->panelFrame(), dayLinePanelFrame(screens.list.first(), true, DayLineLook::plain()));
    EXPECT_EQ(controller->panelFrame().width, 700);
    // Still on screen, so its room stays reserved as well.
    EXPECT_TRUE(windows.struts.value(controller->panel()).has_value());

    // Focused, it covers every dock: the strip steps aside.
    windows.focus(ActiveWindow{screen, true});
    harness.clock.advance(FullscreenStateMonitor::kDebounce);
    settle();
    EXPECT_FALSE(controller->isShown());
}

TEST_F(TimelinePanelTest, AFullscreenWindowElsewhereLeavesItAlone)
{
    ScreenInfo side = FakeScreens::laptop();
    side.name = QStringLiteral("side");
    side.frame.x = side.visibleFrame.x = 1440;
    // Added after SetUp, to the right of the first screen, where the controller has its strip.
    screens.list.append(side);
    controller->orderFront();
    windows.focus(ActiveWindow{QtScreens::toQt(side.frame), true});
    harness.clock.advance(FullscreenStateMonitor::kDebounce);
    settle();
    // The monitor does report fullscreen somewhere, so the strip stays because of the screen and
    // not because the change went unnoticed.
    EXPECT_TRUE(monitor->isFullscreenSpaceActive());
    EXPECT_TRUE(controller->isShown());
}

TEST_F(TimelinePanelTest, HoverFadesItOutLetsClicksThroughAndBringsItBackAfterThreeSeconds)
{
    controller->orderFront();
    QWidget* panel = controller->panel();
    controller->hoverEntered();
    EXPECT_EQ(panel->windowOpacity(), 0);
    EXPECT_TRUE(controller->ignoresMouseEvents());
    EXPECT_TRUE(windows.passThrough.value(panel));

    // A second touch before the end starts the three seconds again.
    harness.clock.advance(2s);
    controller->hoverEntered();
    // Four seconds after the first touch but two after the second, so the strip is still away; one
    // more second completes the restarted delay.
    harness.clock.advance(2s);
    EXPECT_TRUE(controller->isAutoHidden());
    harness.clock.advance(1s);
    EXPECT_FALSE(controller->isAutoHidden());
    EXPECT_EQ(panel->windowOpacity(), 1);
    EXPECT_FALSE(windows.passThrough.value(panel));
    // The strip stays reserved throughout.
    EXPECT_TRUE(windows.struts.value(panel).has_value());
}

TEST_F(TimelinePanelTest, WithoutACompositorTheStripIsDrawnAwayInstead)
{
    windows.compositor = false;
    controller->orderFront();
    QWidget* panel = controller->panel();
    controller->hoverEntered();
    EXPECT_TRUE(windows.shapedAway.value(panel));
    // Opacity is left at 1 and the window stays visible; the shape alone takes the strip off the
    // screen.
    EXPECT_EQ(panel->windowOpacity(), 1);
    EXPECT_TRUE(panel->isVisible());
    harness.clock.advance(3s);
    EXPECT_FALSE(windows.shapedAway.value(panel));
    EXPECT_FALSE(windows.passThrough.value(panel));
}

TEST_F(TimelinePanelTest, ColourSchemeChangeRebuildsTheView)
{
    // Taking the next enumerator gives a scheme that differs from the current one, whichever that
    // is at the start.
    const SessionColorScheme other = SessionColorScheme(int(colors.scheme()) + 1);
    colors.setScheme(other);
    // The rebuild is deferred: until pending work has run, the view keeps the old scheme.
    EXPECT_NE(controller->hostingView()->config().scheme, other);
    settle();
    EXPECT_EQ(controller->hostingView()->config().scheme, other);
}

} // namespace
