// A floating window under a real EWMH window manager: it takes it in without a frame,
// leaves it where the program put it, and keeps it above on every desktop.
#include "platform/FloatingWindow.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

TEST(FloatingWindowOpenbox, StaysWhereItIsPutWithoutAFrameOnEveryDesktop)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    ASSERT_FALSE(peer.values(peer.root, peer.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty())
        << "no window manager runs";

    QWidget window;
    floating::configure(&window);
    window.setGeometry(300, 200, 120, 40);
    floating::show(&window);
    const xcb_window_t id = xcb_window_t(window.winId());
    const xcb_atom_t extents = peer.atom("_NET_FRAME_EXTENTS");
    ASSERT_TRUE(waitUntil([&] { return !peer.cardinals(id, extents).empty(); })) << "the manager never took it in";
    EXPECT_EQ(peer.cardinals(id, extents), (std::vector<quint32>{0, 0, 0, 0}));
    EXPECT_TRUE(waitUntil([&] { return peer.geometry(id) == QRect(300, 200, 120, 40); })) << "moved by the manager";
    // Openbox has no sticky state: every desktop is its desktop "all".
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(waitUntil([&] { return peer.hasState(id, state); })) << state;
    EXPECT_EQ(peer.cardinals(id, peer.atom("_NET_WM_DESKTOP")), (std::vector<quint32>{0xFFFFFFFF}));
}

} // namespace
