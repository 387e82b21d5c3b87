/*
 * Tests the guardian that keeps a strip free under the top panel by pushing down windows that fill
 * the usable screen area. The geometry rule is checked first as a pure function; then the running
 * guardian is driven through a fake window system that records moves, a fake clock and in-memory
 * settings. Control flows from the switch through applyConfig(), and also needs the permission
 * monitor to report that windows can be managed. Once running, the guardian sweeps the existing
 * windows and then judges each change the window system signals.
 */
#include "platform/WindowGuardian.h"

#include "files/Defaults.h"
#include "platform/AccessibilityPermissionMonitor.h"
#include "platform/DialogLoops.h"
#include "support/FakeClock.h"
#include "support/FakeWindowSystem.h"
#include "support/InsideDialog.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include "support/ParamNames.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using namespace std::chrono_literals;

namespace {

// A 1440 x 900 screen whose usable area starts under a 25-point top panel.
ScreenInfo laptop()
{
    ScreenInfo s;
    s.name = QStringLiteral("laptop");
    s.frame = {0, 0, 1440, 900};
    // Screen frames count upwards from the bottom edge, while window frames count downwards from
    // the top. The usable area therefore starts at 0 here and ends 25 short of 900, which puts its
    // top at y = 25 for a window.
    s.visibleFrame = {0, 0, 1440, 875};
    return s;
}

using Kind = DesktopWindow::Kind;

// An empty expected value means the window is left alone.
struct ConstrainCase {
    const char* name;
    WindowGuardian::Candidate window;
    std::optional<QRectF> expected;
};

class WindowGuardianConstrain : public testing::TestWithParam<ConstrainCase> {};

TEST_P(WindowGuardianConstrain, OnlyWindowsFillingTheUsableAreaMove)
{
    const ConstrainCase& c = GetParam();
    EXPECT_EQ(WindowGuardian::constrainedFrame(c.window, {laptop()}, 16), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowGuardianConstrain,
    testing::Values(
        ConstrainCase{"zoomed", {Kind::normal, false, QRectF(0, 25, 1440, 875)}, QRectF(0, 41, 1440, 859)},
        ConstrainCase{"dialog", {Kind::dialog, false, QRectF(0, 25, 1440, 875)}, QRectF(0, 41, 1440, 859)},
        ConstrainCase{"no type", {Kind::unknown, false, QRectF(0, 25, 1440, 875)}, QRectF(0, 41, 1440, 859)},
        ConstrainCase{"1.5 off", {Kind::normal, false, QRectF(1.5, 26.5, 1437, 872)}, QRectF(1.5, 42.5, 1437, 856)},
        ConstrainCase{"3 off", {Kind::normal, false, QRectF(0, 28, 1440, 872)}, std::nullopt},
        ConstrainCase{"already below the strip", {Kind::normal, false, QRectF(0, 41, 1440, 859)}, std::nullopt},
        ConstrainCase{"fullscreen", {Kind::normal, true, QRectF(0, 25, 1440, 875)}, std::nullopt},
        ConstrainCase{"dock or menu", {Kind::other, false, QRectF(0, 25, 1440, 875)}, std::nullopt},
        ConstrainCase{"off every screen", {Kind::normal, false, QRectF(5000, 25, 1440, 875)}, std::nullopt}),
    test::CaseName());

TEST(WindowGuardianConstrainSizes, TooNarrowOrTooShortIsLeftAlone)
{
    // Each window here fills its screen's usable area, so it is the size limit that stops the move
    // and not the position.
    ScreenInfo small = laptop();
    small.frame = {0, 0, 199, 900};
    small.visibleFrame = {0, 0, 199, 875};
    EXPECT_EQ(WindowGuardian::constrainedFrame({Kind::normal, false, QRectF(0, 25, 199, 875)}, {small}, 16),
              std::nullopt);
    // 115 usable points less the strip would leave 99, which is too short.
    ScreenInfo shortScreen = laptop();
    shortScreen.frame = {0, 0, 1440, 140};
    shortScreen.visibleFrame = {0, 0, 1440, 115};
    EXPECT_EQ(WindowGuardian::constrainedFrame({Kind::normal, false, QRectF(0, 25, 1440, 115)}, {shortScreen}, 16),
              std::nullopt);
    // One point more leaves exactly 100, which is allowed. The usable top is now 140 - 116 = 24,
    // so the window goes to 40.
    shortScreen.visibleFrame = {0, 0, 1440, 116};
    EXPECT_EQ(WindowGuardian::constrainedFrame({Kind::normal, false, QRectF(0, 24, 1440, 116)}, {shortScreen}, 16),
              QRectF(0, 40, 1440, 100));
}

class WindowGuardianTest : public testing::Test {
protected:
    WindowGuardianTest()
    {
        // Where the primary screen lies in Qt's coordinates; the rule reads from its top left.
        origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    }

    // Frames are written as if the screen began at 0,0 and shifted to where it really lies. The
    // default process id differs from the guardian's own, 77, so these windows count as another
    // program's.
    DesktopWindow window(quint32 id, QRect frame, qint64 pid = 4242)
    {
        return {id, pid, Kind::normal, false, frame.translated(origin)};
    }

    QRect atOrigin(QRect r) const { return r.translated(origin); }

    QPoint origin;
    // The order of these members matters: monitor and guardian hold references to those declared
    // above them, so they must be built after them and destroyed before them.
    FakeClock clock;
    MemoryDefaults defaults;
    FakeWindowSystem windows;
    QList<std::pair<QString, QString>> alerts;
    AccessibilityPermissionMonitor permission{windows, clock,
                                              [this](QWidget*, const QString& m, const QString& i) { alerts.append({m, i}); }};
    WindowGuardianConfig config{defaults};
    WindowGuardian guardian{{.windows = windows,
                             .config = config,
                             .permission = permission,
                             .screens = [] { return QList<ScreenInfo>{laptop()}; },
                             .ownPid = 77,
                             .reservedStripHeight = 16}};
};

TEST_F(WindowGuardianTest, RunsOnlyWithTheSwitchOnAndAWindowManagerThatCanMoveWindows)
{
    // The zoomed window is there before the guardian starts, so no change signal will announce it;
    // only the sweep at start can find it.
    windows.list = {window(1, QRect(0, 25, 1440, 875))};
    guardian.applyConfig();
    EXPECT_FALSE(guardian.isRunning());
    EXPECT_TRUE(windows.moves.isEmpty());

    config.setEnabled(true);
    // The switch is written to the settings at once, even though the guardian waits for
    // applyConfig() to act on it.
    EXPECT_EQ(defaults.boolValue(WindowGuardianConfig::defaultsKey), true);
    // Changing the switch alone starts nothing.
    EXPECT_FALSE(guardian.isRunning());
    guardian.applyConfig();
    EXPECT_TRUE(guardian.isRunning());
    EXPECT_TRUE(windows.watching);
    // The sweep at start moved the zoomed window below the strip.
    EXPECT_EQ(windows.moves, (QList<FakeWindowSystem::Move>{{1, atOrigin(QRect(0, 41, 1440, 859))}}));

    config.setEnabled(false);
    guardian.applyConfig();
    EXPECT_FALSE(guardian.isRunning());
    EXPECT_FALSE(windows.watching);
    // Moved windows stay where they are; later zooms are not undone.
    windows.put(window(1, QRect(0, 25, 1440, 875)));
    // Still the one move from before: this window fills the usable area, but a stopped guardian no
    // longer reacts to changes.
    EXPECT_EQ(windows.moves.size(), 1);
}

TEST_F(WindowGuardianTest, WatchesZoomsAndNewWindowsButNeverOurOwn)
{
    config.setEnabled(true);
    guardian.applyConfig();
    windows.put(window(2, QRect(100, 100, 600, 400)));
    EXPECT_TRUE(windows.moves.isEmpty());
    // Zoomed later: moved once; the move it causes is judged again and left alone.
    windows.put(window(2, QRect(0, 25, 1440, 875)));
    EXPECT_EQ(windows.moves, (QList<FakeWindowSystem::Move>{{2, atOrigin(QRect(0, 41, 1440, 859))}}));
    // A further signal for the same window must not push it down by another 16 points.
    Q_EMIT windows.windowChanged(2);
    EXPECT_EQ(windows.moves.size(), 1);

    // This window would be moved for its size and place; its process id, 77, is what exempts it.
    windows.put(window(3, QRect(0, 25, 1440, 875), 77));
    EXPECT_EQ(windows.moves.size(), 1);
}

TEST_F(WindowGuardianTest, AWindowManagerArrivingLaterStartsItAndSweeps)
{
    windows.manages = false;
    // The monitor is made after management was switched off, so it starts out without the
    // permission. The fixture's own was built earlier, with the fake's starting state.
    AccessibilityPermissionMonitor late(windows, clock, [](QWidget*, const QString&, const QString&) {});
    WindowGuardian lateGuardian({.windows = windows,
                                 .config = config,
                                 .permission = late,
                                 .screens = [] { return QList<ScreenInfo>{laptop()}; },
                                 .ownPid = 77});
    config.setEnabled(true);
    // The switch is on but windows can't be managed yet. The guardian has to remember that it is
    // wanted, since applyConfig() isn't called again below.
    lateGuardian.applyConfig();
    EXPECT_FALSE(lateGuardian.isRunning());

    LogCapture logs;
    windows.list = {window(5, QRect(0, 25, 1440, 875))};
    windows.setManages(true);
    // The monitor looks again 250 ms after the signal, not at once: at 249 nothing has changed,
    // and one more millisecond grants it.
    clock.advance(249ms);
    EXPECT_FALSE(late.isGranted());
    clock.advance(1ms);
    EXPECT_TRUE(late.isGranted());
    EXPECT_TRUE(logs.contains(QStringLiteral("windowGuardian"), QStringLiteral("window control granted")));
    // The guardian may learn of the change through the event loop, so events are run before its
    // state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(lateGuardian.isRunning());
    EXPECT_EQ(windows.moves.size(), 1);

    // Losing the window manager takes the same delay and stops the guardian, with the switch still
    // on.
    windows.setManages(false);
    clock.advance(250ms);
    EXPECT_TRUE(logs.contains(QStringLiteral("windowGuardian"), QStringLiteral("window control revoked")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(lateGuardian.isRunning());
    // A change the state does not see logs nothing more.
    const auto permissionLines = [&] {
        return logs.messages(QStringLiteral("windowGuardian")).filter(QStringLiteral("window control")).size();
    };
    // Counted rather than searched for, because granted and revoked lines are already in the log.
    const qsizetype before = permissionLines();
    Q_EMIT windows.windowManagerChanged();
    clock.advance(250ms);
    EXPECT_EQ(permissionLines(), before);
}

TEST_F(WindowGuardianTest, TheRequestExplainsWhatIsMissingAndIsSilentWhenGranted)
{
    // The fixture's monitor already has the permission, so asking again must not disturb the user
    // with a box.
    permission.requestPermission(AccessibilityPermissionMonitor::requestText);
    EXPECT_TRUE(alerts.isEmpty());

    windows.manages = false;
    AccessibilityPermissionMonitor missing(windows, clock,
                                           [this](QWidget*, const QString& m, const QString& i) { alerts.append({m, i}); });
    missing.requestPermission(AccessibilityPermissionMonitor::requestText);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].first, QStringLiteral("Allow Velled to manage windows?"));
    // The caller's explanation comes first and the window system's account of what is missing is
    // added to it.
    EXPECT_TRUE(alerts[0].second.startsWith(AccessibilityPermissionMonitor::requestText));
    EXPECT_TRUE(alerts[0].second.contains(windows.whatIsMissing()));
}

// The request's own box is a dialog like any other: the window it was asked from closes it
// as cancelled when it goes, and that window, let go while the box shows, is freed only
// once the box's loop has ended.
TEST_F(WindowGuardianTest, TheRequestBoxClosesWithItsWindowWhichOutlivesTheBoxLoop)
{
    windows.manages = false;
    // No alert function is passed this time, so the monitor shows its own message box, which is
    // what this test is about.
    AccessibilityPermissionMonitor missing(windows, clock);
    QPointer<QWidget> window = new QWidget;
    window->show();
    // Left empty so that a callback that never ran can be told apart from one that saw zero loops
    // or a window already gone.
    std::optional<int> loops;
    std::optional<bool> windowStoodInTheLoop;
    // This has to be in place before the request, because requestPermission() doesn't return until
    // the box's loop has ended.
    test::InsideDialog<QMessageBox> inside([&](QMessageBox* box) {
        EXPECT_EQ(box->text(), QStringLiteral("Allow Velled to manage windows?"));
        loops = dialog_loops::running();
        // What the window's end does.
        dialog_loops::closeDialogsOf(window);
        dialog_loops::freeWhenNoLoop(window);
        // Pending deletions are forced through while the box's loop is still running. A window
        // merely queued for deletion would be gone after this, so surviving it shows that the
        // freeing really waits for the loop.
        test::flushDeletes();
        windowStoodInTheLoop = !window.isNull();
    });
    missing.requestPermission(AccessibilityPermissionMonitor::requestText, window);
    EXPECT_TRUE(inside.acted()) << "no box showed";
    EXPECT_FALSE(inside.closedByTest()) << "the window's end left the box open";
    EXPECT_EQ(loops, std::optional(1)) << "the box's loop is not one of the dialog loops";
    EXPECT_EQ(windowStoodInTheLoop, std::optional(true)) << "the window was freed inside the box's loop";
    EXPECT_FALSE(inside.dialog()) << "the box outlived the request";
    // The freeing may come some time after the loop ends, so it is waited for and not expected at
    // once.
    EXPECT_TRUE(test::waitUntil([&] { return window.isNull(); }));
}

TEST_F(WindowGuardianTest, NeverRunsUnderTheSandboxVariable)
{
    config.setEnabled(true);
    // The variable is set for the whole process, so it is removed right after the one call that
    // should see it and before anything is checked. Switch and permission both allow a start here,
    // which leaves the variable as the reason the guardian stays off.
    qputenv("APP_SANDBOX_CONTAINER_ID", "x");
    LogCapture logs;
    guardian.applyConfig();
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    EXPECT_FALSE(guardian.isRunning());
    EXPECT_TRUE(logs.contains(QStringLiteral("windowGuardian"), QStringLiteral("WindowGuardian disabled in a sandbox")));
}

} // namespace
