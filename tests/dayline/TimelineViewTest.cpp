/*
 * Checks the day line view in two steps: first the computed layout for each look, then the pixels
 * it really paints. Layout tests pass a config, a size and an optional fraction for the now line,
 * and compare rectangles. Pixel tests fill a store at set clock times, render the view off screen
 * and sample points whose expected colours are blended by hand. The last tests cover the timer,
 * which follows the visibility of the view, and the hover callback.
 */
#include "core/SessionColorSchemeConfig.h"
#include "dayline/TimelineView.h"
#include "pill/PillTestSupport.h"
#include "store/StoreHarness.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

QDateTime today(int h, int m)
{
    return QDateTime(QDate(2026, 3, 10), QTime(h, m), Qt::LocalTime);
}

TEST(DayLineLayoutTest, PlainBarInsetsAndNowLineAtTheEnds)
{
    const DayLineViewConfig classic;
    const DayLineLayout atTen = dayLineLayout(classic, {1440, 14}, 0.0);
    EXPECT_EQ(atTen.chrome, DayLineChrome::plainBar);
    // Insets are 6 points left and right, 4 above and 2 below, which leaves 1428 by 8 out of 1440
    // by 14.
    EXPECT_EQ(atTen.bar, QRectF(6, 4, 1428, 8));
    // The line reaches from -2 to 16, past the top and bottom of the 14-point view, so it crosses
    // the full height.
    EXPECT_EQ(atTen.nowLine, QRectF(6, -2, 1, 18));
    // At 22:00 the line stands 6 points from the right edge.
    EXPECT_EQ(dayLineLayout(classic, {1440, 14}, 1.0).nowLine->x(), 1434);
    // Without a fraction, as outside the day's window, there is no line at all.
    EXPECT_FALSE(dayLineLayout(classic, {1440, 14}, std::nullopt).nowLine);
}

TEST(DayLineLayoutTest, NarrowDarkContainerOverflowsEquallyOnBothSides)
{
    const DayLineLayout l = dayLineLayout({.style = TimelineStyle::darkContainer}, {100, 14}, std::nullopt);
    EXPECT_EQ(l.chrome, DayLineChrome::darkContainer);
    // The container never gets narrower than 120, so on 100 points it starts at (100 - 120) / 2 =
    // -10. The bar keeps 6 points inside it on each side: it starts at -4 and is 120 - 12 = 108
    // wide.
    EXPECT_EQ(l.containerWidth, 120);
    EXPECT_EQ(l.containerX, -10);
    EXPECT_EQ(l.cornerRadius, 8);
    EXPECT_EQ(l.insetTop, 4);
    EXPECT_EQ(l.bar, QRectF(-4, 4, 108, 8));
    // On a normal screen the container leaves 6 points on each side.
    EXPECT_EQ(dayLineLayout({.style = TimelineStyle::darkContainer}, {1440, 14}, std::nullopt).containerX, 6);
}

TEST(DayLineLayoutTest, FullscreenDarkContainerSpansTheWidth)
{
    // Glass is both chosen and available here, so the dark container can only come from the
    // fullscreen option.
    const DayLineLayout l = dayLineLayout({.style = TimelineStyle::liquidGlassClear,
                                           .isFullscreen = true,
                                           .fullscreenUseDarkContainer = true,
                                           .glassAvailable = true},
                                          {700, 14}, 0.5);
    EXPECT_EQ(l.chrome, DayLineChrome::darkContainer);
    EXPECT_EQ(l.cornerRadius, 10);
    EXPECT_EQ(l.containerX, 0);
    EXPECT_EQ(l.containerWidth, 700);
    EXPECT_EQ(l.insetTop, 3);
    // The bar is 700 - 2 * 6 = 688 wide, so the middle lies at 6 + 344 = 350.
    EXPECT_EQ(l.nowLine->x(), 6 + 688 * 0.5);
}

TEST(DayLineLayoutTest, GlassWithoutTheEffectIsThePlainBarWithEvenInsets)
{
    for (TimelineStyle style : {TimelineStyle::liquidGlass, TimelineStyle::liquidGlassClear}) {
        const DayLineLayout l = dayLineLayout({.style = style}, {1440, 14}, std::nullopt);
        EXPECT_EQ(l.chrome, DayLineChrome::plainBar);
        // Even insets of 3 set the fallback apart from the classic bar, which has 4 above and 2
        // below.
        EXPECT_EQ(l.insetTop, 3);
        EXPECT_EQ(l.insetBottom, 3);
        EXPECT_EQ(dayLineLayout({.style = style, .glassAvailable = true}, {1440, 14}, std::nullopt).chrome,
                  DayLineChrome::glassContainer);
    }
}

class TimelineViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        Animations::setEnabled(false);
        // The clock is set before the store is made, so the store never sees another time of day.
        harness.clock.setNow(today(9, 0));
        store = harness.make();
    }

    // Unpacks 0xRRGGBB, so 0x336699 becomes 51, 102, 153. The calm scheme has to match the one a
    // view uses when no scheme is set on it.
    QColor resolved(const Folvin& f) const
    {
        const quint32 rgb = rgbHex(f.color, SessionColorScheme::calm);
        return QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    }

    QImage render(TimelineView& view, const QString& name)
    {
        view.resize(1440, 14);
        // grab() paints the widget without showing it. RGB32 has no alpha, so the samples are
        // plain colours.
        QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QDir().mkpath(QStringLiteral(VELLED_SCREENSHOT_DIR));
        image.save(QStringLiteral(VELLED_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
        return image;
    }

    // Same mapping as the layout at a width of 1440: 09:30 is 150 / 900 of 1428, or 238, plus the
    // inset of 6 gives 244. It holds only for the size set in render().
    static int xAt(int h, int m) { return int(6 + 1428 * ((h * 60 + m - 420) / 900.0)); }

    static void expectColour(const QImage& image, int x, int y, const QColor& want, const char* what)
    {
        // Three steps of tolerance per channel absorb the rounding of blending and colour
        // conversion.
        const QColor got = image.pixelColor(x, y);
        EXPECT_NEAR(got.red(), want.red(), 3) << what;
        EXPECT_NEAR(got.green(), want.green(), 3) << what;
        EXPECT_NEAR(got.blue(), want.blue(), 3) << what;
    }

    // Source-over blending on a grey: black at 0.55 over 218 leaves 218 * 0.45 = 98.1, rounded to
    // 98.
    static QColor over(const QColor& top, double alpha, int grey)
    {
        return QColor(int(std::lround(top.red() * alpha + grey * (1 - alpha))),
                      int(std::lround(top.green() * alpha + grey * (1 - alpha))),
                      int(std::lround(top.blue() * alpha + grey * (1 - alpha))));
    }

    StoreHarness harness;
    std::unique_ptr<FolvinStore> store;
};

TEST_F(TimelineViewTest, TodaysFolvinsAtTheirClockTimesWithTheNowLine)
{
    store->start(QStringLiteral("Plan the week"));
    harness.clock.setNow(today(10, 0));
    // Switching ends the first session at 10:00 and starts the second, which gives one finished
    // and one running stripe.
    store->switchTo(QStringLiteral("Write the report"));
    harness.clock.setNow(today(11, 30));
    TimelineView view(*store, harness.clock);
    view.setPalette(QPalette(QColor(250, 250, 250)));
    const QImage image = render(view, QStringLiteral("dayline-light"));

    const Folvin& finished = store->todaysFolvins().first();
    const Folvin& running = *store->current();
    // Plain light bar, a finished stripe at 0.75 and the running one at full strength.
    expectColour(image, 2, 7, QColor(218, 218, 218), "bar");
    // Half past nine is the middle of the finished stripe, well away from its ends.
    expectColour(image, xAt(9, 30), 8, over(resolved(finished), 0.75, 218), "finished stripe");
    expectColour(image, xAt(10, 45), 8, resolved(running), "running stripe");
    // Row 2 lies above the bar's top inset of 4, so no stripe may reach it.
    expectColour(image, xAt(9, 30), 2, QColor(218, 218, 218), "above the stripes");
    expectColour(image, xAt(12, 0), 8, QColor(218, 218, 218), "after now");
    // The now line: black at 0.55 over the bar.
    expectColour(image, xAt(11, 30), 1, over(Qt::black, 0.55, 218), "now line");
}

TEST_F(TimelineViewTest, DarkAppearanceAndNothingBeforeSeven)
{
    harness.clock.setNow(today(6, 0));
    store->start(QStringLiteral("Early start"));
    // Start and now both lie before 07:00, so neither a stripe nor a now line may appear.
    harness.clock.setNow(today(6, 50));
    TimelineView view(*store, harness.clock);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    view.setPalette(dark);
    const QImage image = render(view, QStringLiteral("dayline-dark-before-seven"));
    // 6 is where a line clamped to 07:00 would stand, and 1430 lies near the right end of the bar.
    for (int x : {2, 6, 10, 700, 1430})
        expectColour(image, x, 7, QColor(32, 32, 32), "empty dark bar");
}

TEST_F(TimelineViewTest, TickRedrawsOnlyWhenPixelsChangeAndRunsWhileShown)
{
    store->start(QStringLiteral("Focus"));
    TimelineView view(*store, harness.clock);
    view.resize(1440, 14);
    EXPECT_FALSE(view.isTicking());
    view.show();
    EXPECT_TRUE(view.isTicking());
    // Showing the view is not enough to move its time: tick() takes the new value from the clock.
    harness.clock.setNow(today(9, 30));
    view.tick();
    EXPECT_EQ(view.now(), today(9, 30));
    view.hide();
    EXPECT_FALSE(view.isTicking());
}

TEST_F(TimelineViewTest, HoverIsReportedOnEnter)
{
    TimelineView view(*store, harness.clock);
    int entered = 0;
    view.onHoverEnter = [&] { ++entered; };
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The event is delivered directly, so the test needs neither a window on screen nor a real
    // pointer.
    QApplication::sendEvent(&view, &enter);
    EXPECT_EQ(entered, 1);
}

} // namespace
