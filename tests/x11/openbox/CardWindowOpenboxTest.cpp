// The weekly card window under a real window manager (openbox), the pointer moved by the
// X server itself: a quick tap on the window's background starts no move that goes on
// after it, so the pointer wandering about afterwards leaves the window where it stands.
#include "dayline/card/AchievementCardWindowView.h"
#include "platform/FloatingPanel.h"
#include "support/FakeClock.h"
#include "ui/Animations.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

void warpPointer(X11Peer& peer, QPoint to)
{
    xcb_warp_pointer(peer.c, XCB_NONE, peer.root, 0, 0, 0, 0, int16_t(to.x()), int16_t(to.y()));
    peer.sync();
}

// Returns once the window manager has handled every event the server gave it so far: it
// answers a request for a new window's frame extents in its turn.
bool windowManagerCaughtUp(X11Peer& peer)
{
    const xcb_window_t probe = xcb_generate_id(peer.c);
    xcb_create_window(peer.c, XCB_COPY_FROM_PARENT, probe, peer.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = peer.atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(peer.c, 0, peer.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    peer.sync();
    const xcb_atom_t extents = peer.atom("_NET_FRAME_EXTENTS");
    const bool answered = waitUntil([&] { return !peer.cardinals(probe, extents).empty(); });
    xcb_destroy_window(peer.c, probe);
    peer.sync();
    return answered;
}

TEST(CardWindowOpenbox, AQuickTapOnTheBackgroundLeavesTheWindowWhereItStands)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    ASSERT_FALSE(peer.values(peer.root, peer.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty())
        << "no window manager runs";
    Animations::setEnabled(false);

    FakeClock clock;
    WeeklyCardContent content;
    content.weekStart = QDate(2026, 3, 9);
    content.now = clock.now();
    FloatingPanel panel(QStringLiteral("Weekly card"), floating::Options{.acceptsFocus = true});
    auto* view = new AchievementCardWindowView(content, {}, clock, &panel);
    const QSize size(int(AchievementCardWindowView::kWidth),
                     int(AchievementCardWindowView::contentHeight(AchievementCardFormat::sticker)));
    panel.resize(size);
    view->setGeometry(QRect(QPoint(), size));
    panel.move(120, 40);
    floating::show(&panel);
    const xcb_window_t id = xcb_window_t(panel.winId());
    const QRect placed(QPoint(120, 40), size);
    ASSERT_TRUE(waitUntil([&] { return peer.isViewable(id) && peer.geometry(id) == placed; }))
        << "the manager never showed it where it was put";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(screen.contains(placed));

    // A tap between the format menu and the close button: press and release at once.
    const QPoint background(size.width() / 2, 20);
    ASSERT_EQ(panel.childAt(background), view);
    warpPointer(peer, panel.mapToGlobal(background));
    QTest::mousePress(view, Qt::LeftButton, {}, background);
    QTest::mouseRelease(view, Qt::LeftButton, {}, background);
    QCoreApplication::processEvents();

    // The pointer wanders with no button held, to the far corner and back.
    for (const QPoint to : {placed.center() + QPoint(90, 60), QPoint(screen.right() - 2, screen.bottom() - 2),
                            QPoint(screen.left() + 3, screen.bottom() - 40), placed.topLeft() + QPoint(-60, 300)}) {
        warpPointer(peer, to);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(windowManagerCaughtUp(peer)) << "the manager never answered";
    QCoreApplication::processEvents();
    EXPECT_EQ(peer.geometry(id), placed) << "the window moved with the pointer after the tap";
    EXPECT_TRUE(screen.contains(peer.geometry(id)));
}

} // namespace
