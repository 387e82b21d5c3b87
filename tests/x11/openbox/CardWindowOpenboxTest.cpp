// The weekly card window under a real window manager (openbox), the pointer moved by the
// X server itself: a quick tap on the window's background starts no move that goes on
// after it, so the pointer wandering about afterwards leaves the window where it stands;
// a drag of the background keeps the whole window inside the free area on every side.
#include "dayline/card/AchievementCardWindowView.h"
#include "platform/FloatingPanel.h"
#include "support/FakeClock.h"
#include "ui/Animations.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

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

// The sticker card in its floating window, put at a place and shown.
struct ShownCard {
    explicit ShownCard(QPoint at)
    {
        content.weekStart = QDate(2026, 3, 9);
        content.now = clock.now();
        view = new AchievementCardWindowView(content, {}, clock, &panel);
        panel.resize(size);
        view->setGeometry(QRect(QPoint(), size));
        panel.move(at);
        floating::show(&panel);
        id = xcb_window_t(panel.winId());
    }

    FakeClock clock;
    WeeklyCardContent content;
    FloatingPanel panel{QStringLiteral("Weekly card"), floating::Options{.acceptsFocus = true}};
    AchievementCardWindowView* view = nullptr;
    const QSize size{int(AchievementCardWindowView::kWidth),
                     int(AchievementCardWindowView::contentHeight(AchievementCardFormat::sticker))};
    xcb_window_t id = 0;
};

TEST(CardWindowOpenbox, AQuickTapOnTheBackgroundLeavesTheWindowWhereItStands)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    ASSERT_FALSE(peer.values(peer.root, peer.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty())
        << "no window manager runs";
    Animations::setEnabled(false);

    ShownCard card(QPoint(120, 40));
    FloatingPanel& panel = card.panel;
    AchievementCardWindowView* view = card.view;
    const QSize size = card.size;
    const xcb_window_t id = card.id;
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

// A dock along the right and bottom edges, as a panel reserves them: the free area is
// the screen less 40 on the right and 30 at the bottom while it lives.
class EdgeDock {
public:
    explicit EdgeDock(X11Peer& peer) : m_peer(peer)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        m_window = xcb_generate_id(peer.c);
        xcb_create_window(peer.c, XCB_COPY_FROM_PARENT, m_window, peer.root, int16_t(screen.right() - 39),
                          int16_t(screen.bottom() - 29), 40, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          0, nullptr);
        peer.setValues(m_window, peer.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                       {peer.atom("_NET_WM_WINDOW_TYPE_DOCK")});
        const quint32 right = 40, bottom = 30;
        peer.setValues(m_window, peer.atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                       {0, right, 0, bottom, 0, 0, 0, quint32(screen.bottom()), 0, 0, 0, quint32(screen.right())});
        xcb_map_window(peer.c, m_window);
        peer.sync();
        free = screen.adjusted(0, 0, -int(right), -int(bottom));
    }
    ~EdgeDock()
    {
        xcb_destroy_window(m_peer.c, m_window);
        m_peer.sync();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        waitUntil([&] { return QGuiApplication::primaryScreen()->availableGeometry() == screen; });
    }
    EdgeDock(const EdgeDock&) = delete;
    EdgeDock& operator=(const EdgeDock&) = delete;

    // A place on the dock: a pointer resting there is over none of the program's windows.
    QPoint restingPlace() const { return free.bottomRight() + QPoint(20, 15); }

    QRect free;

private:
    X11Peer& m_peer;
    xcb_window_t m_window = 0;
};

// The button held through the drag as the window system reports it to the program; the X
// pointer itself rests on the dock, so the server sends the window nothing in between.
void sendMouse(QWidget* window, QEvent::Type type, QPoint global, Qt::MouseButtons held, Qt::MouseButton button)
{
    static int time = 1000;
    time += 16;
    QWindow* handle = window->windowHandle();
    qt_handleMouseEvent(handle, handle->mapFromGlobal(QPointF(global)), QPointF(global), held, button, type,
                        Qt::NoModifier, time);
    QCoreApplication::processEvents();
}

TEST(CardWindowOpenbox, ADragKeepsTheWholeWindowInsideTheFreeArea)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    ASSERT_FALSE(peer.values(peer.root, peer.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty())
        << "no window manager runs";
    Animations::setEnabled(false);
    EdgeDock dock(peer);
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::primaryScreen()->availableGeometry() == dock.free; }))
        << "the manager never left the dock's edges out of the work area";
    warpPointer(peer, dock.restingPlace());

    ShownCard card(QPoint(120, 40));
    FloatingPanel& panel = card.panel;
    AchievementCardWindowView* view = card.view;
    const QSize size = card.size;
    const xcb_window_t id = card.id;
    const QRect start(QPoint(120, 40), size);
    const QRect& free = dock.free;
    const QPoint background(size.width() / 2, 20);
    ASSERT_EQ(panel.childAt(background), view);

    const struct {
        const char* name;
        QPoint travel;
        QPoint expected; // the window's top left corner
    } cases[] = {
        {"right", {2000, 0}, {free.right() + 1 - size.width(), start.y()}},
        {"down", {0, 2000}, {start.x(), free.bottom() + 1 - size.height()}},
        {"left", {-2000, 0}, {free.left(), start.y()}},
        {"up", {0, -2000}, {start.x(), free.top()}},
        {"down and right", {2000, 2000}, {free.right() + 1 - size.width(), free.bottom() + 1 - size.height()}},
        {"within the free area", {100, 60}, {start.x() + 100, start.y() + 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.move(start.topLeft());
        ASSERT_TRUE(waitUntil([&] { return peer.isViewable(id) && peer.geometry(id) == start && panel.pos() == start.topLeft(); }))
            << "the manager never showed it where it was put";

        const QPoint grip = start.topLeft() + background;
        sendMouse(&panel, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            sendMouse(&panel, QEvent::MouseMove, grip + c.travel * step / 4, Qt::LeftButton, Qt::NoButton);
        sendMouse(&panel, QEvent::MouseButtonRelease, grip + c.travel, Qt::NoButton, Qt::LeftButton);

        const QRect expected(c.expected, size);
        EXPECT_TRUE(waitUntil([&] { return peer.geometry(id) == expected; }))
            << "stands at " << peer.geometry(id).x() << "," << peer.geometry(id).y() << ", not " << c.expected.x()
            << "," << c.expected.y();
        const QRect stands = peer.geometry(id);
        EXPECT_TRUE(free.contains(stands)) << "the window leaves the free area";
        const QRect close(stands.topLeft() + view->closeButton()->geometry().topLeft(), view->closeButton()->size());
        EXPECT_TRUE(free.contains(close)) << "its close button leaves the free area";
    }
}

} // namespace
