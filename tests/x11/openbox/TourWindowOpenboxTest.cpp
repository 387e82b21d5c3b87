// The welcome tour's window under a real window manager that puts a close button on
// every titled window, whatever the window asks for (openbox): closing it ends the tour.
#include "onboarding/OnboardingServices.h"
#include "onboarding/OnboardingWindow.h"
#include "ui/Animations.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// Framed by the manager with a title bar, so with openbox's close button on it.
bool framed(X11Peer& peer, xcb_window_t id)
{
    const xcb_atom_t extents = peer.atom("_NET_FRAME_EXTENTS");
    return waitUntil([&] {
        const std::vector<quint32> e = peer.cardinals(id, extents);
        return e.size() == 4 && e[2] > 0;
    });
}

// What that button does: openbox's close action, asked for as a taskbar asks for it.
void pressTheManagersClose(X11Peer& peer, xcb_window_t id)
{
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = id;
    close.type = peer.atom("_NET_CLOSE_WINDOW");
    close.data.data32[0] = XCB_CURRENT_TIME;
    close.data.data32[1] = 2; // from a pager or taskbar
    xcb_send_event(peer.c, 0, peer.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&close));
    peer.sync();
}

TEST(TourWindowOpenbox, TheWindowManagersCloseEndsTheTour)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    ASSERT_FALSE(peer.values(peer.root, peer.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty())
        << "no window manager runs";
    Animations::setEnabled(false);

    OnboardingServices services;
    int finished = 0;
    OnboardingWindowController window([&] { ++finished; }, [](bool) {}, services, makeTourRegistry());
    window.show();
    const xcb_window_t id = xcb_window_t(window.winId());
    ASSERT_TRUE(framed(peer, id)) << "the manager never framed it";
    EXPECT_EQ(finished, 0);

    pressTheManagersClose(peer, id);

    EXPECT_TRUE(waitUntil([&] { return finished == 1; })) << "the close did nothing";
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(finished, 1);
}

// On the finale the launch switch is on by default; closing the window is not "Get back
// to work": the tour ends as completed and the login item stays as it was.
TEST(TourWindowOpenbox, ClosingTheFinaleLeavesTheLoginItemAlone)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    ASSERT_FALSE(peer.values(peer.root, peer.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty())
        << "no window manager runs";
    Animations::setEnabled(false);

    OnboardingServices services;
    QList<bool> loginRequests;
    services.setLaunchAtLogin = [&](bool on) {
        loginRequests << on;
        return true;
    };
    int finished = 0;
    OnboardingWindowController window([&] { ++finished; }, [](bool) {}, services, makeTourRegistry());
    window.view()->flow().jumpToFinale();
    ASSERT_EQ(window.view()->flow().currentStep(), OnboardingFlow::Step::finale);
    ASSERT_TRUE(window.view()->flow().launchAtLogin());
    window.show();
    const xcb_window_t id = xcb_window_t(window.winId());
    ASSERT_TRUE(framed(peer, id)) << "the manager never framed it";

    pressTheManagersClose(peer, id);

    EXPECT_TRUE(waitUntil([&] { return finished == 1 && !window.isVisible(); })) << "the close did not end the tour";
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(loginRequests, QList<bool>{}) << "the close turned the login item on";
}

} // namespace
