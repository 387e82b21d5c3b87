/*
 * Checks the conversion between Qt's desktop coordinates, where y grows downwards, and coordinates
 * that start at the primary screen's bottom left corner and grow upwards. It also checks how a
 * strip of our own is given back to the work area. Some tests use fixed rectangles; others read
 * the real primary screen and derive what they expect from its size.
 */
#include "platform/ScreenInfo.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace velled;

namespace {

TEST(ScreenGeometry, ConvertsBetweenQtAndYUpCoordinates)
{
    // A primary screen of 1440 x 900 placed right of a 1920-wide screen in Qt's desktop.
    const QRect primary(1920, 0, 1440, 900);
    // Each pair is checked in both directions. For the pill panel, x is 2500 - 1920 = 580, and y
    // is the distance from the primary's bottom to the panel's lower edge, 900 - (15 + 108) = 777.
    struct Case {
        const char* what;
        QRectF qt;
        ScreenRect expected;
    } cases[] = {
        {"whole primary", QRectF(1920, 0, 1440, 900), {0, 0, 1440, 900}},
        {"25-px top panel strip", QRectF(1920, 0, 1440, 25), {0, 875, 1440, 25}},
        {"pill panel", QRectF(2500, 15, 280, 108), {580, 777, 280, 108}},
        {"screen left of primary, taller", QRectF(0, -180, 1920, 1080), {-1920, 0, 1920, 1080}},
        {"fractional", QRectF(1920.5, 10.25, 3.5, 4.5), {0.5, 885.25, 3.5, 4.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(screenRectFromQt(c.qt, primary), c.expected);
        EXPECT_EQ(qtRectFromScreen(c.expected, primary), c.qt);
    }
    EXPECT_EQ(screenPointFromQt(QPointF(1920, 0), primary), (ScreenPoint{0, 900}));
    EXPECT_EQ(qtPointFromScreen(ScreenPoint{0, 900}, primary), QPointF(1920, 0));
    // Pointer pixels are taken at their centre: the top row and right column stay inside.
    const ScreenRect frame{0, 0, 1440, 900};
    // The first pixel becomes (0.5, 899.5), which is inside; its corner would give y = 900, which
    // is not. In the last check x is 1440.5, past the right edge.
    EXPECT_TRUE(frame.contains(screenPointFromQtPixel(QPoint(1920, 0), primary)));
    EXPECT_TRUE(frame.contains(screenPointFromQtPixel(QPoint(1920 + 1439, 899), primary)));
    EXPECT_FALSE(frame.contains(screenPointFromQtPixel(QPoint(1920 + 1440, 0), primary)));
}

TEST(ScreenGeometry, ContainsTakesLeftAndBottomEdgesOnly)
{
    // With the right and top edges left out, a point on the border of two adjoining screens
    // belongs to just one of them.
    const ScreenRect r{0, 0, 100, 50};
    struct Case {
        ScreenPoint p;
        bool inside;
    } cases[] = {
        {{0, 0}, true},      {{99.9, 49.9}, true}, {{100, 10}, false},
        {{10, 50}, false},   {{-0.1, 10}, false},  {{50, -0.1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(r.contains(c.p), c.inside);
    }
    // With no width, even the corner fails, because x would have to be below 0.
    EXPECT_FALSE((ScreenRect{0, 0, 0, 10}).contains({0, 0}));
}

TEST(QtScreens, DescribesTheRealScreenAndGivesBackOurStrip)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect g = screen->geometry();

    const ScreenInfo plain = QtScreens::info(screen);
    EXPECT_EQ(plain.name, screen->name());
    // The origin is 0,0 wherever Qt places the primary screen, since that screen defines the
    // origin.
    EXPECT_EQ(plain.frame, (ScreenRect{0, 0, double(g.width()), double(g.height())}));
    EXPECT_EQ(plain.visibleFrame, QtScreens::fromQt(QRectF(screen->availableGeometry())));
    EXPECT_EQ(plain.safeAreaTop, 0);
    EXPECT_TRUE(plain.hasMenuBar) << "the primary screen carries the menu bar";

    // A strip that does not end where the work area begins was not what cut it.
    const QRect elsewhere(g.x(), g.y() + 200, g.width(), 16);
    EXPECT_EQ(QtScreens::info(screen, elsewhere).visibleFrame, plain.visibleFrame);

    QtScreens screens;
    EXPECT_EQ(screens.screens().size(), QGuiApplication::screens().size());
    EXPECT_EQ(screens.mainScreen(), plain);
}

TEST(QtScreens, GivesBackOnlyTheStripThatCutTheWorkArea)
{
    const QRect frame(0, 0, 1440, 900);
    // The strip is given back only if its end meets the top of the work area: 25 + 16 = 41 moves
    // the top back to 25, while a work area starting at 60 stays. The last strip also ends at 41
    // but lies beyond the frame's right edge.
    struct Case {
        const char* what;
        QRect available;
        QRect strip;
        int expectedTop;
    } cases[] = {
        {"no strip", QRect(0, 25, 1440, 875), QRect(), 25},
        {"strip under a 25-px panel", QRect(0, 41, 1440, 859), QRect(0, 25, 1440, 16), 25},
        {"strip on a screen without a panel", QRect(0, 16, 1440, 884), QRect(0, 0, 1440, 16), 0},
        {"work area ends below the strip: not ours", QRect(0, 60, 1440, 840), QRect(0, 25, 1440, 16), 60},
        {"strip not reserved by the window manager", QRect(0, 25, 1440, 875), QRect(0, 25, 1440, 16), 25},
        {"strip on another screen", QRect(0, 41, 1440, 859), QRect(1440, 25, 1920, 16), 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect out = QtScreens::availableWithoutStrip(frame, c.available, c.strip);
        EXPECT_EQ(out.top(), c.expectedTop);
        // Only the top edge may move.
        EXPECT_EQ(out.bottom(), c.available.bottom());
    }
}

TEST(QtScreens, RoundsWindowGeometryEdgeByEdge)
{
    const QRect primary = QtScreens::primaryGeometry();
    const double h = primary.height();
    // Edges are rounded, not sizes: 10.4 becomes 10 and 10.4 + 100.2 = 110.6 becomes 111, so the
    // width is 101, where rounding 100.2 would give 100. Likewise the height of 20.6 becomes 21.
    struct Case {
        ScreenRect r;
        QRect qt;
    } cases[] = {
        {{580, 777, 280, 108}, QRect(580, int(h) - 777 - 108, 280, 108)},
        {{10.4, h - 20.6, 100.2, 20.6}, QRect(10, 0, 101, 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qt.y());
        EXPECT_EQ(QtScreens::toQt(c.r), c.qt);
    }
    // The given point is the bottom left corner, so the top lies at 777 + 108 = 885 above the
    // primary's lower edge.
    EXPECT_EQ(QtScreens::qtTopLeftFor({580, 777}, 108), QPoint(580 + primary.x(), primary.y() + int(h) - 885));
}

} // namespace
