// The day-line on a real X server without a window manager: the strut on its window,
// what it looks like there, stepping aside for a fullscreen window, and the requests
// that go to a window manager.
#include "core/SessionColorSchemeConfig.h"
#include "dayline/TimelinePanelController.h"
#include "platform/AccessibilityPermissionMonitor.h"
#include "platform/FullscreenStateMonitor.h"
#include "platform/WindowGuardian.h"
#include "platform/x11/X11WindowSystem.h"
#include "store/StoreHarness.h"
#include "ui/Animations.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QScreen>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace velled;
using namespace velled::test;

namespace {

// Drives a TimelinePanelController against a live X server and checks the outcome from the
// server's side, in properties and pixels read back. The fixture builds the pieces in the order
// they depend on each other: window system, store with a running task, fullscreen monitor, then
// the controller, whose strip is fed back to the screens object. The peer plays the other
// programs, such as a window that goes fullscreen. The last test has no controller: there the peer
// poses as the window manager and picks up the message a move request sends.
class DayLineX11 : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        Animations::setEnabled(false);
        reserve.setEnabled(true);
        windows = X11WindowSystem::connect();
        ASSERT_TRUE(windows);
        store = harness.make();
        // Set before start(), so the task begins at 09:00; the second setNow makes it 11:30, which
        // leaves a stripe 150 minutes long.
        harness.clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime));
        store->start(QStringLiteral("Write the report"));
        harness.clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(11, 30), Qt::LocalTime));
        monitor = std::make_unique<FullscreenStateMonitor>(*windows, Clock::system());
        controller = std::make_unique<TimelinePanelController>(TimelinePanelController::Dependencies{
            .store = *store,
            .colors = colors,
            .clock = harness.clock,
            .screens = screens,
            .windows = *windows,
            .fullscreen = monitor.get(),
            .reserve = &reserve,
        });
        QObject::connect(controller.get(), &TimelinePanelController::stripChanged,
                         [this](const QRect& strip) { screens.setReservedTopStrip(strip); });
    }

    void TearDown() override
    {
        // The controller uses the monitor and the window system, and the monitor uses the window
        // system, so they go in that order.
        controller.reset();
        monitor.reset();
        windows.reset();
    }

    StoreHarness harness;
    std::unique_ptr<FolvinStore> store;
    SessionColorSchemeConfig colors{harness.defaults};
    WindowGuardianConfig reserve{harness.defaults};
    QtScreens screens;
    std::unique_ptr<X11WindowSystem> windows;
    std::unique_ptr<FullscreenStateMonitor> monitor;
    std::unique_ptr<TimelinePanelController> controller;
    X11Peer peer;
};

TEST_F(DayLineX11, ReservesItsStripWithAStrutAcrossTheScreen)
{
    controller->orderFront();
    ASSERT_TRUE(waitUntil([&] { return controller->panel()->isVisible(); }));
    const xcb_window_t id = xcb_window_t(controller->panel()->winId());
    // No top panel on this server: the 24-point fallback, then the 14-point strip.
    EXPECT_EQ(controller->panel()->geometry(), QRect(0, 24, 1280, 14));
    // The twelve values are left, right, top and bottom, then a start and an end for each side.
    // The top is 24 + 14 = 38, measured from the screen's edge, and its span ends at 1279 because
    // the end is inclusive on a screen 1280 wide.
    const std::vector<quint32> strut = peer.cardinals(id, peer.atom("_NET_WM_STRUT_PARTIAL"));
    EXPECT_EQ(strut, (std::vector<quint32>{0, 0, 38, 0, 0, 0, 0, 0, 0, 1279, 0, 0}));

    controller->orderOut();
    QApplication::processEvents();
    EXPECT_TRUE(peer.cardinals(id, peer.atom("_NET_WM_STRUT_PARTIAL")).empty());

    // "Reserve space for day-line" off: shown without a strut.
    reserve.setEnabled(false);
    controller->orderFront();
    ASSERT_TRUE(waitUntil([&] { return controller->panel()->isVisible(); }));
    EXPECT_TRUE(peer.cardinals(id, peer.atom("_NET_WM_STRUT_PARTIAL")).empty());
}

TEST_F(DayLineX11, ScreenshotShowsTheStripWithTodaysStripe)
{
    controller->orderFront();
    ASSERT_TRUE(waitUntil([&] { return controller->panel()->isVisible(); }));
    QImage shot;
    // Mapping and the first paint take a few turns of the event loop.
    waitUntil([&] {
        // Takes the top 60 rows of the root window. The probe at (2, 31) lies half way down the
        // strip near its left end, so it stops being black once the bar is painted.
        shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1280, 60).toImage();
        return shot.pixelColor(2, 24 + 7) != QColor(Qt::black);
    });
    QDir().mkpath(QStringLiteral(VELLED_SCREENSHOT_DIR));
    shot.save(QStringLiteral(VELLED_SCREENSHOT_DIR "/dayline-xvfb.png"));
    const QColor bar = shot.pixelColor(2, 24 + 7);
    EXPECT_EQ(bar.red(), bar.green());
    EXPECT_GT(bar.red(), 150) << "a light grey bar";
    // The running stripe from 09:00 to 11:30 in the middle of the strip; nothing above it.
    const int x = int(6 + 1268 * (150 / 900.0));
    // Here x is 217: 150/900 of the 1268 points between two 6-point margins is 211.3, plus the
    // left margin, cut to a whole number.
    const QColor stripe = shot.pixelColor(x, 24 + 8);
    EXPECT_NE(stripe, bar);
    const quint32 rgb = rgbHex(store->current()->color, colors.scheme());
    EXPECT_NEAR(stripe.red(), int((rgb >> 16) & 0xFF), 3);
    EXPECT_NEAR(stripe.blue(), int(rgb & 0xFF), 3);
    // The strip covers rows 24 to 37, so row 10 above it and row 50 below it must both show the
    // same bare desktop.
    EXPECT_EQ(shot.pixelColor(x, 10), shot.pixelColor(x, 50)) << "the strip is 14 points high";
}

TEST_F(DayLineX11, StepsAsideForAFocusedFullscreenWindow)
{
    controller->orderFront();
    ASSERT_TRUE(waitUntil([&] { return controller->panel()->isVisible(); }));
    const xcb_window_t id = xcb_window_t(controller->panel()->winId());
    const xcb_window_t video = peer.makeWindow(QRect(0, 0, 1280, 800));
    peer.setFullscreen(video, true);
    peer.focus(video);
    ASSERT_TRUE(waitUntil([&] { return !controller->panel()->isVisible(); }));
    EXPECT_TRUE(monitor->isFullscreenSpaceActive());
    // Hiding must withdraw the strut too, or the space would stay reserved.
    EXPECT_TRUE(peer.cardinals(id, peer.atom("_NET_WM_STRUT_PARTIAL")).empty());

    // Leaving fullscreen without a change of focus brings it back.
    peer.setFullscreen(video, false);
    ASSERT_TRUE(waitUntil([&] { return controller->panel()->isVisible(); }));
    EXPECT_FALSE(monitor->isFullscreenSpaceActive());
    peer.focus(XCB_NONE);
    xcb_destroy_window(peer.c, video);
    xcb_flush(peer.c);
}

TEST(X11WindowManagerRequests, MovesAndTheWindowManagerCheck)
{
    auto windows = X11WindowSystem::connect();
    ASSERT_TRUE(windows);
    X11Peer wm;
    EXPECT_FALSE(windows->canManageWindows());
    EXPECT_FALSE(windows->whatIsMissing().isEmpty());
    AccessibilityPermissionMonitor permission(*windows, Clock::system(), [](QWidget*, const QString&, const QString&) {});
    EXPECT_FALSE(permission.isGranted());

    // The peer announces itself as an EWMH window manager that offers struts and moves.
    const xcb_window_t check = wm.makeWindow(QRect(-10, -10, 1, 1));
    const xcb_atom_t wmCheck = wm.atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t moveResize = wm.atom("_NET_MOVERESIZE_WINDOW");
    // The check window has to name itself as well as be named by the root. The root's property is
    // set last, so the list of supported hints is in place by the time the announcement appears.
    wm.setValues(check, wmCheck, XCB_ATOM_WINDOW, {check});
    wm.setValues(wm.root, wm.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, {wm.atom("_NET_WM_STRUT_PARTIAL"), moveResize});
    wm.setValues(wm.root, wmCheck, XCB_ATOM_WINDOW, {check});
    ASSERT_TRUE(waitUntil([&] { return permission.isGranted(); }));
    EXPECT_TRUE(windows->canManageWindows());

    // It takes the requests sent to the root window.
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    // Requests to a window manager go to the root with the substructure masks, so this selection
    // is what lets the peer receive them. X grants it to one client at a time.
    xcb_change_window_attributes(wm.c, wm.root, XCB_CW_EVENT_MASK, &redirect);
    xcb_flush(wm.c);
    const xcb_window_t target = wm.makeWindow(QRect(0, 0, 1280, 800));
    windows->moveResize(target, QRect(0, 40, 1280, 760));
    std::vector<quint32> data;
    waitUntil([&] {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(wm.c)) {
            // The top bit marks an event that came through SendEvent, as client messages do; it is
            // masked off before the types are compared.
            if ((ev->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
                if (m->type == moveResize && m->window == target)
                    data.assign(m->data.data32, m->data.data32 + 5);
            }
            std::free(ev);
        }
        return !data.empty();
    });
    // North-west gravity, x, y, width and height given, sent as a pager.
    EXPECT_EQ(data, (std::vector<quint32>{1u | 0xF00u | (2u << 12), 0, 40, 1280, 760}));

    // Removing the root's property is enough to withdraw the announcement, though the check window
    // still exists.
    xcb_delete_property(wm.c, wm.root, wmCheck);
    xcb_flush(wm.c);
    ASSERT_TRUE(waitUntil([&] { return !permission.isGranted(); }));
}

} // namespace
