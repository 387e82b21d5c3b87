/*
 * Checks the arithmetic that sizes and places the pill's panel, using plain numbers and no
 * windows. Screen coordinates grow upwards from the bottom left, while drag offsets count their
 * height downwards, so the sign flips between the two. The content size gives the panel size,
 * panel and screen give the rest frame, and offsets from that frame are clamped to a band inside
 * the screen's visible frame. The same 1440 x 900 screen and 280 x 108 panel recur, so the numbers
 * can be followed from one test to the next.
 */
#include "pill/PillGeometry.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

// The visible frame keeps the left, bottom and width of the frame and only its top varies: a
// height of 900 with a visible top of 875 leaves 25 points for the menu bar.
ScreenInfo screenAt(ScreenRect frame, double visibleTop, double safeTop = 0, bool menuBar = true)
{
    ScreenInfo s;
    s.frame = frame;
    s.visibleFrame = {frame.x, frame.y, frame.width, visibleTop - frame.y};
    s.safeAreaTop = safeTop;
    s.hasMenuBar = menuBar;
    return s;
}

// Each side gets 80 added to the content, with a floor of 160 x 108. The width is also capped at
// 391, which is the widest content of 311 plus 80, so 400 wide still gives 391 while a height of
// 40 gives 120. Fractions are kept: 80.5 becomes 160.5.
TEST(PillGeometry, PanelSizeFromContent)
{
    struct Case {
        ScreenSize content;
        ScreenSize panel;
    } cases[] = {
        {{50, 20}, {160, 108}},   {{200, 28}, {280, 108}}, {{400, 40}, {391, 120}},
        {{80, 28}, {160, 108}},   {{80.5, 28}, {160.5, 108}}, {{311, 28}, {391, 108}},
        {{0, 0}, {160, 108}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content.width << "x" << c.content.height);
        EXPECT_EQ(PillGeometry::panelSize(c.content), c.panel);
    }
}

// Width must lie strictly between 20 and 600 and height strictly between 5 and 90; the limits
// themselves are refused.
TEST(PillGeometry, MeasurementsOutsideTheOpenRangeAreRejected)
{
    struct Case {
        ScreenSize fitting;
        bool accepted;
    } cases[] = {
        {{200, 28}, true}, {{20, 28}, false}, {{20.1, 28}, true}, {{600, 28}, false}, {{599.9, 28}, true},
        {{200, 5}, false}, {{200, 5.1}, true}, {{200, 90}, false}, {{200, 89.9}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fitting.width << "x" << c.fitting.height);
        EXPECT_EQ(PillGeometry::acceptsMeasurement(c.fitting), c.accepted);
    }
    // A change of 0.5 in either direction on one side is enough, while 0.4 on both sides together
    // is not.
    EXPECT_FALSE(PillGeometry::differsEnough({200, 28}, {200.4, 28.4}));
    EXPECT_TRUE(PillGeometry::differsEnough({200, 28}, {200.5, 28}));
    EXPECT_TRUE(PillGeometry::differsEnough({200, 28}, {200, 27.5}));
}

// The pill is centred across the screen and its upper edge sets the height. On the laptop that
// edge is 875 - 30 = 845, the centre 845 - 14 = 831, and a panel 108 high starts at 831 - 54 =
// 777.
TEST(PillGeometry, RestFrameUnderTheMenuBar)
{
    const ScreenInfo laptop = screenAt({0, 0, 1440, 900}, 875);
    const ScreenInfo notched = screenAt({0, 0, 1512, 982}, 950, 32);
    const ScreenInfo secondary = screenAt({1440, 0, 1920, 1080}, 1080, 0, false);
    const ScreenInfo oddWidth = screenAt({0, 0, 1441, 900}, 875);
    const ScreenInfo leftOfPrimary = screenAt({-1441, 0, 1441, 900}, 875);
    const ScreenSize pill = PillGeometry::panelSize({200, 28});
    struct Case {
        const char* what;
        ScreenInfo screen;
        ScreenSize panel;
        bool fullscreen;
        MenuBarSettings settings;
        ScreenRect expected;
    } cases[] = {
        // The pill's upper edge at 845: 30 below the menu bar.
        {"25-pt menu bar", laptop, pill, false, {}, {580, 777, 280, 108}},
        {"menu bar set to hide: gap 16, top 868", laptop, pill, false, {true, false}, {580, 800, 280, 108}},
        {"fullscreen: menu bar hidden yet gap 14", laptop, pill, true, {}, {580, 802, 280, 108}},
        {"notch: 4 more below the notch fallback", notched, pill, false, {}, {616, 843, 280, 108}},
        {"secondary screen without a menu bar", secondary, pill, false, {}, {2260, 980, 280, 108}},
        {"before any measurement", laptop, PillGeometry::kInitialPanelSize, false, {}, {540, 786, 360, 90}},
        {"taller content grows both ways", laptop, PillGeometry::panelSize({400, 40}), false, {}, {525, 771, 391, 120}},
        {"x halves round away from zero", oddWidth, pill, false, {}, {581, 777, 280, 108}},
        {"x halves round away from zero, negative", leftOfPrimary, pill, false, {}, {-861, 777, 280, 108}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The panel is placed by its centre, so its height alone moves y: 90 high gives 831 - 45 =
        // 786, and 120 high gives 831 - 60 = 771. In fullscreen the edge is measured from the
        // screen's top, 900 - 14 - 16 = 870, which gives 802.
        const ScreenRect r = PillGeometry::restFrame(c.screen, c.panel, c.fullscreen, c.settings);
        EXPECT_EQ(r, c.expected);
        // The panel's vertical centre is always 14 below the pill's top line.
        const double top = r.y + (r.height - PillGeometry::kPillHeight) / 2 + PillGeometry::kPillHeight;
        EXPECT_DOUBLE_EQ(r.midY(), top - 14);
    }
}

// originAt and offsetOf are inverses: an offset of {10, 20} moves the origin right by 10 and down
// by 20, from y 500 to 480.
TEST(PillGeometry, OffsetsAndClamping)
{
    const ScreenRect rest{580, 500, 280, 108};
    EXPECT_EQ(PillGeometry::originAt(rest, {10, 20}), (ScreenPoint{590, 480})) << "height counts downwards";
    EXPECT_EQ(PillGeometry::offsetOf(rest, {590, 480}), (ScreenSize{10, 20}));
    EXPECT_DOUBLE_EQ(PillGeometry::length({3, 4}), 5);

    // Allowed origins: x 50...1110, y 50...717.
    const ScreenInfo screen = screenAt({0, 0, 1440, 900}, 875);
    struct Case {
        const char* what;
        std::optional<ScreenInfo> screen;
        ScreenSize offset;
        ScreenSize expected;
    } cases[] = {
        {"inside stays", screen, {100, -100}, {100, -100}},
        {"past the right edge", screen, {700, 0}, {530, 0}},
        {"past the left edge", screen, {-600, 0}, {-530, 0}},
        {"too high", screen, {0, -300}, {0, -217}},
        {"too low", screen, {0, 480}, {0, 450}},
        {"corner", screen, {900, 900}, {530, 450}},
        {"no screen", std::nullopt, {5000, 5000}, {5000, 5000}},
        {"screen too narrow for the panel plus 100", screenAt({0, 0, 379, 900}, 875), {5000, 0}, {5000, 0}},
        {"screen too low for the panel plus 100", screenAt({0, 0, 1440, 207}, 207), {0, 5000}, {0, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a screen, or with one that cannot hold the panel plus 50 on each side, the
        // offset comes back unchanged. The last two screens miss by one point: 379 against 280 +
        // 100, and 207 against 108 + 100.
        EXPECT_EQ(PillGeometry::clampOffset(c.screen, rest, c.offset), c.expected);
    }
}

TEST(PillGeometry, TheRestFrameIsAlwaysInsideTheAllowedBand)
{
    // Under a 25-pt menu bar the rest frame lies above the 50-pt band (y 777 against a
    // band ending at 717): it stays allowed, and so does anything between the two.
    const ScreenInfo screen = screenAt({0, 0, 1440, 900}, 875);
    // With rest at y 777 the lowest allowed origin is still 50, so the largest downward offset is
    // 777 - 50 = 727. An offset of 30 gives y 747, above the band's 717 but below rest, and is
    // kept.
    const ScreenRect rest{580, 777, 280, 108};
    struct Case {
        const char* what;
        ScreenSize offset;
        ScreenSize expected;
    } cases[] = {
        {"at rest", {0, 0}, {0, 0}},
        {"between the band and the rest frame", {0, 30}, {0, 30}},
        {"above the rest frame", {0, -40}, {0, 0}},
        {"down into the band", {0, 400}, {0, 400}},
        {"past the bottom of the band", {0, 900}, {0, 727}},
        {"sideways stays as before", {700, 0}, {530, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PillGeometry::clampOffset(screen, rest, c.offset), c.expected);
    }
    // A rest frame beside the band horizontally widens that side alike.
    const ScreenRect nearLeft{20, 500, 280, 108};
    EXPECT_EQ(PillGeometry::clampOffset(screen, nearLeft, {-10, 0}), (ScreenSize{0, 0}));
    EXPECT_EQ(PillGeometry::clampOffset(screen, nearLeft, {10, 0}), (ScreenSize{10, 0}));
}

TEST(PillGeometry, ScreenOfAFrameIsTheOneHoldingMostOfIt)
{
    const ScreenInfo left = screenAt({0, 0, 1440, 900}, 875);
    const ScreenInfo right = screenAt({1440, 0, 1920, 1080}, 1080, 0, false);
    const QList<ScreenInfo> both{left, right};
    // This frame spans x 1300 to 1580, with 140 points on each screen, so the tie goes to the
    // first in the list. From 1400 it is 40 against 240, and the second screen wins.
    EXPECT_EQ(PillGeometry::screenOf(both, {1300, 500, 280, 108})->frame, left.frame);
    EXPECT_EQ(PillGeometry::screenOf(both, {1400, 500, 280, 108})->frame, right.frame);
    // The frame ends at x -620 and touches neither screen, so there is no nearest-screen fallback.
    EXPECT_FALSE(PillGeometry::screenOf(both, {-900, 500, 280, 108}).has_value());
}

} // namespace
