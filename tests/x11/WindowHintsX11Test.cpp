// The window manager hints on a real X server: what the program reads from other
// programs' windows, well-formed or not, and what a floating window writes and asks for.
#include "platform/FloatingWindow.h"
#include "platform/x11/X11WindowSystem.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <utility>
#include <vector>

namespace velled {

// Readable failures.
void PrintTo(const DesktopWindow& w, std::ostream* os)
{
    *os << "{id " << w.id << ", pid " << w.pid << ", kind " << int(w.kind) << ", fullscreen " << w.isFullscreen
        << ", frame " << w.frame.x() << "," << w.frame.y() << " " << w.frame.width() << "x" << w.frame.height() << "}";
}

} // namespace velled

using namespace velled;
using namespace velled::test;

namespace {

// One property as another program might have written it: 32-bit numbers, or atoms by
// name, under any type and format.
struct Hint {
    const char* property;
    xcb_atom_t type;
    std::vector<quint32> numbers;
    // The names are turned into atoms when the hint is written and follow the numbers in the
    // value.
    std::vector<const char*> atoms = {};
    // Anything but 32 is written as 16-bit items.
    uint8_t format = 32;
};

// Replaces the property on the window. A hint without values still creates the property, with
// length zero, which is how the "too short" case differs from a window that has no hint.
void write(X11Peer& peer, xcb_window_t window, const Hint& hint)
{
    std::vector<quint32> v = hint.numbers;
    for (const char* name : hint.atoms)
        v.push_back(peer.atom(name));
    const xcb_atom_t property = peer.atom(hint.property);
    if (hint.format == 32) {
        peer.setValues(window, property, hint.type, v);
        return;
    }
    // Each number keeps only its low 16 bits: {4242, 0} goes out as two items of two bytes, four
    // bytes in all like a single 32-bit 4242, so the format has to tell them apart.
    const std::vector<quint16> narrow(v.begin(), v.end());
    xcb_change_property(peer.c, XCB_PROP_MODE_REPLACE, window, property, hint.type, 16, uint32_t(narrow.size()),
                        narrow.data());
    xcb_flush(peer.c);
}

// Each case becomes a window of its own, listed on the root window as a window manager would list
// it. A hint that cannot be used must read as if it were not there: pid 0, kind unknown, not
// fullscreen, the frame equal to the client rectangle.
TEST(WindowHintsX11, ReadsEachWindowsHintsAndPassesOverMalformedOnes)
{
    auto windows = X11WindowSystem::connect();
    ASSERT_TRUE(windows);
    X11Peer peer;
    using Kind = DesktopWindow::Kind;
    const struct {
        const char* what;
        std::vector<Hint> hints;
        qint64 pid;
        Kind kind;
        bool fullscreen;
        // QMargins takes left, top, right, bottom, but _NET_FRAME_EXTENTS holds left, right, top,
        // bottom: 1, 2, 3, 4 is expected as QMargins(1, 3, 2, 4).
        QMargins decorations;
    } cases[] = {
        {"none", {}, 0, Kind::unknown, false, {}},
        {"well formed",
         {{"_NET_WM_PID", XCB_ATOM_CARDINAL, {4242}},
          {"_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {}, {"_NET_WM_WINDOW_TYPE_DIALOG"}},
          {"_NET_WM_STATE", XCB_ATOM_ATOM, {}, {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN"}},
          {"_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {1, 2, 3, 4}}},
         4242, Kind::dialog, true, QMargins(1, 3, 2, 4)},
        {"the first known type wins",
         {{"_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {}, {"_VELLED_TEST_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                                      "_NET_WM_WINDOW_TYPE_DIALOG"}}},
         0, Kind::normal, false, {}},
        {"a dock",
         {{"_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {}, {"_NET_WM_WINDOW_TYPE_DOCK"}}},
         0, Kind::other, false, {}},
        {"another type",
         {{"_NET_WM_PID", XCB_ATOM_WINDOW, {4242}},
          {"_NET_WM_WINDOW_TYPE", XCB_ATOM_CARDINAL, {}, {"_NET_WM_WINDOW_TYPE_DIALOG"}},
          {"_NET_WM_STATE", XCB_ATOM_CARDINAL, {}, {"_NET_WM_STATE_FULLSCREEN"}},
          {"_NET_FRAME_EXTENTS", XCB_ATOM_WINDOW, {1, 2, 3, 4}}},
         0, Kind::unknown, false, {}},
        // As many bytes as the right format would have.
        {"another format",
         {{"_NET_WM_PID", XCB_ATOM_CARDINAL, {4242, 0}, {}, 16},
          {"_NET_WM_STATE", XCB_ATOM_ATOM, {}, {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_FULLSCREEN"}, 16},
          {"_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {1, 0, 2, 0, 3, 0, 4, 0}, {}, 16}},
         0, Kind::unknown, false, {}},
        {"too short",
         {{"_NET_WM_PID", XCB_ATOM_CARDINAL, {}},
          {"_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {}},
          {"_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {1, 2, 3}}},
         0, Kind::unknown, false, {}},
        // Only as many values as the hint has are asked for; the rest stays unread.
        {"longer than the hint",
         {{"_NET_WM_PID", XCB_ATOM_CARDINAL, {4242, 7}}, {"_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {5, 6, 7, 8, 9}}},
         4242, Kind::unknown, false, QMargins(5, 7, 6, 8)},
    };

    std::vector<quint32> ids;
    // Filled in step with `ids`, so that index i means the same case in the table, the list and
    // the result.
    std::vector<DesktopWindow> expected;
    int x = 10;
    for (const auto& c : cases) {
        const QRect client(x, 100, 30, 20);
        // Windows 30 wide at steps of 40 keep every frame different. The second case has its
        // client at 50,100 30x20 and, with its margins, a frame at 49,97 33x27.
        x += 40;
        const xcb_window_t id = peer.makeWindow(client);
        for (const Hint& hint : c.hints)
            write(peer, id, hint);
        ids.push_back(id);
        expected.push_back({.id = id, .pid = c.pid, .kind = c.kind, .isFullscreen = c.fullscreen,
                            .frame = client.marginsAdded(c.decorations)});
    }
    const xcb_atom_t clientList = peer.atom("_NET_CLIENT_LIST");
    peer.setValues(peer.root, clientList, XCB_ATOM_WINDOW, ids);
    // The reader does not use the peer's connection, and the server keeps the order of requests
    // only within one connection. Without this wait the list could be read before it is written.
    peer.sync();

    const QList<DesktopWindow> read = windows->windows();
    // Stops on a mismatch, since the loop indexes the result by case.
    ASSERT_EQ(read.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read[qsizetype(i)], expected[i]) << cases[i].what;

    // A list of windows under another type is no list.
    peer.setValues(peer.root, clientList, XCB_ATOM_CARDINAL, ids);
    peer.sync();
    EXPECT_TRUE(windows->windows().isEmpty());

    // A root property outlives the client that wrote it, while the peer's windows go with its
    // connection; left in place, the list would name windows that are gone.
    xcb_delete_property(peer.c, peer.root, clientList);
    peer.sync();
}

// The client messages on the root window that concern `window`, once `count` have come.
std::vector<xcb_client_message_event_t> messagesAbout(X11Peer& peer, xcb_window_t window, size_t count)
{
    std::vector<xcb_client_message_event_t> out;
    // The result is not checked: on a timeout whatever has come is returned, and the caller's size
    // check fails. Each try empties the queue, so messages beyond `count` that came along are
    // returned too.
    waitUntil([&] {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(peer.c)) {
            // The top bit marks an event that a client sent with SendEvent, as these are: 33 with
            // it is 161, and the mask brings back 33.
            if ((ev->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(ev);
                if (m->window == window)
                    out.push_back(*m);
            }
            std::free(ev);
        }
        return out.size() >= count;
    });
    return out;
}

TEST(WindowHintsX11, AFloatingWindowIsOnEveryDesktopAboveAndOutOfTheTaskBar)
{
    X11Peer peer;
    // Atoms are the same for every client of a server, so those interned here can be compared with
    // what the other two peers receive.
    const xcb_atom_t sticky = peer.atom("_NET_WM_STATE_STICKY");
    const xcb_atom_t above = peer.atom("_NET_WM_STATE_ABOVE");
    const xcb_atom_t skipTaskbar = peer.atom("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = peer.atom("_NET_WM_STATE_SKIP_PAGER");
    const xcb_atom_t state = peer.atom("_NET_WM_STATE");
    const xcb_atom_t desktop = peer.atom("_NET_WM_DESKTOP");
    constexpr quint32 allDesktops = 0xFFFFFFFF;

    QWidget window;
    floating::configure(&window);
    window.setGeometry(300, 300, 120, 40);
    floating::show(&window);
    const xcb_window_t id = xcb_window_t(window.winId());
    ASSERT_TRUE(waitUntil([&] {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(peer.c, xcb_get_window_attributes(peer.c, id), nullptr);
        const bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return mapped;
    }));

    // Before it was mapped the hints were properties of its own (Qt keeps ours when it
    // adds its states, so they must be atoms).
    const std::vector<quint32> states = peer.values(id, state, XCB_ATOM_ATOM);
    for (const char* name :
         {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_NE(std::find(states.begin(), states.end(), peer.atom(name)), states.end()) << name;
    EXPECT_EQ(peer.cardinals(id, desktop), std::vector<quint32>{allDesktops});

    // Once mapped they are requests to the window manager, which takes them from the root
    // window; what listens for changes there sees them as well.
    X11Peer wm;
    X11Peer pager;
    // The server grants this mask on a window to one client at a time, so no window manager may be
    // running here. Both peers must listen before the show below, because events are not delivered
    // after the fact.
    wm.listenOnRoot(XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    pager.listenOnRoot(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    floating::show(&window);
    const quint32 add = 1;
    const quint32 application = 1;
    // A _NET_WM_STATE message has room for two states, between the action and the source, so four
    // states take two messages. Order counts: the messages are compared one by one as they came.
    const std::vector<std::pair<xcb_atom_t, std::vector<quint32>>> expected = {
        {state, {add, sticky, above, application, 0}},
        {state, {add, skipTaskbar, skipPager, application, 0}},
        {desktop, {allDesktops, application, 0, 0, 0}},
    };
    for (X11Peer* listener : {&wm, &pager}) {
        const std::vector<xcb_client_message_event_t> messages = messagesAbout(*listener, id, expected.size());
        ASSERT_EQ(messages.size(), expected.size()) << (listener == &wm ? "window manager" : "pager");
        for (size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].format, 32);
            EXPECT_EQ(messages[i].type, expected[i].first);
            // All five words are compared, so the unused ones must be zero.
            EXPECT_EQ(std::vector<quint32>(messages[i].data.data32, messages[i].data.data32 + 5), expected[i].second);
        }
    }
}

} // namespace
