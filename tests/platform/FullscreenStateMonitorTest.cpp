/*
 * Checks how fullscreen windows are mapped to screens and when a change is announced, using a fake
 * window system and a clock the tests advance by hand. The static evaluation is tried first on
 * plain rectangles. The fixture's tests then send window changes through the fake, advance the
 * clock by the 100 ms the monitor waits, and read both the signal count and the per-screen
 * answers. A change made without advancing the clock leaves the old answers standing, unless
 * recheck() is called directly.
 */
#include "platform/FullscreenStateMonitor.h"

#include "files/Paths.h"
#include "support/FakeClock.h"
#include "support/FakeWindowSystem.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using namespace std::chrono_literals;

namespace {

// The two screens share an edge: the left covers x 0 to 1919, the right x 1920 to 3199, and the
// right is shorter.
const QList<FullscreenStateMonitor::NamedScreen> kTwoScreens{{QStringLiteral("left"), QRect(0, 0, 1920, 1080)},
                                                             {QStringLiteral("right"), QRect(1920, 0, 1280, 1024)}};

// Only the name is filled in, so differing answers for left and right can come only from a lookup
// by name.
ScreenInfo named(const QString& name)
{
    ScreenInfo s;
    s.name = name;
    return s;
}

// Whole maps are compared, so a screen without a fullscreen window must still appear, as false.
// For the straddling window, x runs from 1000 to 2919, which puts the centre near 1959, past the
// edge at 1920, and so on the right.
TEST(FullscreenEvaluate, EachFullscreenWindowCountsOnTheScreenHoldingItsCentre)
{
    using M = QMap<QString, bool>;
    EXPECT_EQ(FullscreenStateMonitor::evaluate(kTwoScreens, {}), (M{{"left", false}, {"right", false}}));
    EXPECT_EQ(FullscreenStateMonitor::evaluate(kTwoScreens, {QRect(1920, 0, 1280, 1024)}),
              (M{{"left", false}, {"right", true}}));
    EXPECT_EQ(FullscreenStateMonitor::evaluate(kTwoScreens, {QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080)}),
              (M{{"left", true}, {"right", true}}));
    // A fullscreen window straddling both belongs to the screen under its centre; one
    // off every screen or without a size belongs to none.
    EXPECT_EQ(FullscreenStateMonitor::evaluate(kTwoScreens, {QRect(1000, 0, 1920, 1080)}),
              (M{{"left", false}, {"right", true}}));
    // The first centre lies near x 5049, beyond both screens. The second rectangle starts inside
    // the left screen, so only its missing size rules it out.
    EXPECT_EQ(FullscreenStateMonitor::evaluate(kTwoScreens, {QRect(5000, 0, 100, 100), QRect(10, 10, 0, 0)}),
              (M{{"left", false}, {"right", false}}));
}

class FullscreenMonitorTest : public testing::Test {
protected:
    // The clock and window system are declared before the monitor because it is built from them
    // and must be destroyed before them.
    FakeClock clock;
    FakeWindowSystem windows;
    FullscreenStateMonitor monitor{windows, clock, [] { return kTwoScreens; }};
};

TEST_F(FullscreenMonitorTest, ABurstOfChangesGivesOneEvaluationAndOneAnnouncement)
{
    QSignalSpy changed(&monitor, &FullscreenStateMonitor::fullscreenStateDidChange);
    windows.focus(ActiveWindow{QRect(0, 0, 100, 100), false});
    clock.advance(50ms);
    Q_EMIT windows.currentDesktopChanged();
    clock.advance(50ms);
    windows.focus(ActiveWindow{QRect(0, 0, 1920, 1080), true});
    // The fullscreen focus arrived 100 ms after the first change, and the wait is measured from
    // it: nothing at 199 ms, the announcement at 200 ms.
    clock.advance(99ms);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(monitor.isFullscreenSpaceActive());
    clock.advance(1ms);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(monitor.isFullscreenSpaceActive());
    EXPECT_TRUE(monitor.isFullscreen(named("left")));
    EXPECT_FALSE(monitor.isFullscreen(named("right")));

    // Nothing changed: nothing announced.
    Q_EMIT windows.activeWindowStateChanged();
    clock.advance(100ms);
    EXPECT_EQ(changed.count(), 1);

    windows.focus(ActiveWindow{QRect(0, 0, 800, 600), false});
    clock.advance(100ms);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(monitor.isFullscreenSpaceActive());
}

TEST_F(FullscreenMonitorTest, AFullscreenWindowCountsOnItsScreenWithoutTheFocusWhichIsToldApart)
{
    QSignalSpy changed(&monitor, &FullscreenStateMonitor::fullscreenStateDidChange);
    // A video fills the right screen; the user types in an editor on the left one.
    windows.put({.id = 1, .kind = DesktopWindow::Kind::normal, .isFullscreen = true, .frame = QRect(1920, 0, 1280, 1024)});
    windows.focus(ActiveWindow{QRect(100, 100, 800, 600), false});
    clock.advance(100ms);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(monitor.isFullscreenSpaceActive());
    EXPECT_TRUE(monitor.isFullscreen(named("right")));
    EXPECT_FALSE(monitor.isFullscreen(named("left")));
    EXPECT_FALSE(monitor.hasFocusedFullscreen(named("right")));

    // Focusing the video changes no screen's state, only which one the focus fills.
    windows.focus(ActiveWindow{QRect(1920, 0, 1280, 1024), true});
    clock.advance(100ms);
    // The signal also covers a change in which screen the focus fills, even though the per-screen
    // fullscreen states are as before.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(monitor.hasFocusedFullscreen(named("right")));
    EXPECT_FALSE(monitor.hasFocusedFullscreen(named("left")));

    // The video leaves fullscreen while the focus stays.
    windows.focus(ActiveWindow{QRect(1920, 0, 1280, 1024), false});
    // Both the focused window and the listed one must drop the flag, since either alone counts as
    // fullscreen. Both changes fall within one wait and give one announcement.
    windows.put({.id = 1, .kind = DesktopWindow::Kind::normal, .isFullscreen = false, .frame = QRect(1920, 0, 1280, 1024)});
    clock.advance(100ms);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_FALSE(monitor.isFullscreenSpaceActive());
    EXPECT_FALSE(monitor.hasFocusedFullscreen(named("right")));
}

TEST_F(FullscreenMonitorTest, UnknownScreensAndUnavailableSystemsAreNeverFullscreen)
{
    windows.focus(ActiveWindow{QRect(0, 0, 1920, 1080), true});
    clock.advance(100ms);
    EXPECT_FALSE(monitor.isFullscreen(named("plugged-in-just-now")));

    FakeWindowSystem none;
    none.tellsFullscreen = false;
    none.active = ActiveWindow{QRect(0, 0, 1920, 1080), true};
    FullscreenStateMonitor blind(none, clock, [] { return kTwoScreens; });
    QSignalSpy changed(&blind, &FullscreenStateMonitor::fullscreenStateDidChange);
    // recheck() evaluates at once, without the clock. The active window claims fullscreen, yet it
    // must not count when the system cannot tell.
    blind.recheck();
    EXPECT_FALSE(blind.isFullscreen(named("left")));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(FullscreenMonitorTest, TracesOnlyWhenAskedToIntoAPrivateFileInTheStateFolder)
{
    const QString path = paths::logDir() + QStringLiteral("/velled-fs.log");
    windows.focus(ActiveWindow{QRect(0, 0, 1920, 1080), true});
    clock.advance(100ms);
    EXPECT_FALSE(QFile::exists(path));

    // Set before the second monitor is built, so that its opening lines are traced as well.
    qputenv("VELLED_FS_TRACE", "1");
    FullscreenStateMonitor traced(windows, clock, [] { return kTwoScreens; });
    windows.focus(std::nullopt);
    clock.advance(100ms);
    // Unset only after the wait has run out, as the rechecks write their lines during it.
    qunsetenv("VELLED_FS_TRACE");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The fixture's monitor traces the last change too while the variable is set.
    ASSERT_EQ(lines.size(), 4);
    // The new monitor writes the first two lines while being built; the focus change then adds one
    // from each monitor. Only line endings are compared because a varying time comes first.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" +0000 [init] FullscreenStateMonitor available=true")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" +0000 [recheck] any=true perDisplay=[left: true, right: false]")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" +0000 [recheck] any=false perDisplay=[left: false, right: false]")));
    // The mask keeps just the group and other bits, so equality with an empty set means nobody but
    // the owner can read or write the trace.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                    | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

} // namespace
