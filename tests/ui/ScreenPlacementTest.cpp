/*
 * Checks which screen is chosen for a mouse position and at what height the menu bar ends on a
 * given screen. Both are computed from plain ScreenInfo values, which screen() builds, so no real
 * display is involved. FakeScreens supplies the same values through the Screens interface. The y
 * axis points up: a frame's y is its bottom edge, and the menu bar lies at the largest y.
 */
#include "ui/ScreenPlacement.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

ScreenInfo screen(const char* name, ScreenRect frame, double visibleTop, double safeTop = 0, bool menuBar = true)
{
    ScreenInfo s;
    s.name = QString::fromLatin1(name);
    s.frame = frame;
    // visibleTop is a coordinate, not a height: 875 on a frame from 0 to 900 leaves a strip of 25
    // at the top.
    s.visibleFrame = {frame.x, frame.y, frame.width, visibleTop - frame.y};
    s.safeAreaTop = safeTop;
    s.hasMenuBar = menuBar;
    return s;
}

class FakeScreens final : public Screens {
public:
    QList<ScreenInfo> list;
    std::optional<ScreenInfo> main;
    ScreenPoint mouse;
    QList<ScreenInfo> screens() const override { return list; }
    std::optional<ScreenInfo> mainScreen() const override { return main; }
    ScreenPoint mouseLocation() const override { return mouse; }
};

TEST(ScreenPlacement, TargetScreenIsTheOneUnderTheMouse)
{
    const ScreenInfo left = screen("left", {0, 0, 1440, 900}, 875);
    const ScreenInfo right = screen("right", {1440, 0, 1920, 1080}, 1080, 0, false);
    const QList<ScreenInfo> both{left, right};
    // In the first three cases the main screen is the wrong answer, so falling back to it would
    // show. In the next two it is the second in the list, which tells it from the first-screen
    // fallback.
    struct Case {
        const char* what;
        ScreenPoint mouse;
        std::optional<ScreenInfo> main;
        QString expected;
    } cases[] = {
        {"inside the first", {100, 100}, right, QStringLiteral("left")},
        {"inside the second", {2000, 100}, left, QStringLiteral("right")},
        {"right edge of the first belongs to the next", {1440, 100}, left, QStringLiteral("right")},
        {"top edge belongs to none: main screen", {100, 900}, right, QStringLiteral("right")},
        {"outside everything: main screen", {-50, -50}, right, QStringLiteral("right")},
        {"outside, no main: first screen", {-50, -50}, std::nullopt, QStringLiteral("left")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = ScreenPlacement::targetScreen(both, c.mouse, c.main);
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->name, c.expected);
    }
    EXPECT_FALSE(ScreenPlacement::targetScreen({}, {0, 0}, std::nullopt).has_value());

    FakeScreens fake;
    fake.list = both;
    fake.main = left;
    // Lies within the right screen, x 1440 to 3360, while the main screen is the left one, so the
    // result must come from the mouse.
    fake.mouse = {3000, 500};
    EXPECT_EQ(ScreenPlacement::targetScreen(fake)->name, QStringLiteral("right"));
}

TEST(ScreenPlacement, MenuBarBottomFollowsPanelNotchAndHiddenBars)
{
    const ScreenInfo plain = screen("plain", {0, 0, 1440, 900}, 875);
    // The visible frame ends exactly at the inset, 982 - 32 = 950; the expected bottom is 5 lower,
    // at 945.
    const ScreenInfo notched = screen("notched", {0, 0, 1512, 982}, 950, 32);
    const ScreenInfo noPanel = screen("no panel", {0, 0, 1440, 900}, 900);
    const ScreenInfo secondary = screen("secondary", {1440, 0, 1920, 1080}, 1080, 0, false);
    // The first flag hides the bar outside fullscreen, the second keeps it shown in fullscreen.
    const MenuBarSettings hidden{true, false};
    const MenuBarSettings shownInFullscreen{false, true};
    struct Case {
        const char* what;
        ScreenInfo s;
        bool fullscreen;
        MenuBarSettings settings;
        double expected;
    } cases[] = {
        {"ordinary panel of 25", plain, false, {}, 875},
        {"notch: visible frame stops at the inset", notched, false, {}, 982 - 37},
        {"no panel and no notch: 24 fallback", noPanel, false, {}, 900 - 24},
        {"screen without a menu bar: its top", secondary, false, {}, 1080},
        {"menu bar set to hide", plain, false, hidden, 900},
        {"fullscreen hides it by default", plain, true, {}, 900},
        {"fullscreen, shown there: the fallback", noPanel, true, shownInFullscreen, 876},
        {"fullscreen, shown there, panel visible", plain, true, shownInFullscreen, 875},
        {"hide setting ignored in fullscreen when shown there", plain, true, {true, true}, 875},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(ScreenPlacement::menuBarBottomY(c.s, c.fullscreen, c.settings), c.expected);
    }
    // A visible frame just one point short of the inset counts as showing only the notch.
    EXPECT_DOUBLE_EQ(ScreenPlacement::menuBarBottomY(screen("n", {0, 0, 1512, 982}, 949, 32), false), 945);
    // Here the visible frame ends 33.5 below the top, more than one point past the inset of 32, so
    // its own edge is the answer.
    EXPECT_DOUBLE_EQ(ScreenPlacement::menuBarBottomY(screen("n", {0, 0, 1512, 982}, 948.5, 32), false), 948.5);
}

} // namespace
