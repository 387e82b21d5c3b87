// Fullscreen windows on two displays under a real window manager: each display is judged
// from the windows on it, whichever window has the focus.
#include "platform/FullscreenStateMonitor.h"
#include "platform/x11/X11WindowSystem.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

using namespace velled;
using namespace velled::test;

namespace {

const QRect kLeft(0, 0, 640, 800);
const QRect kRight(640, 0, 640, 800);

QScreen* screenNamed(const QString& name)
{
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

ScreenInfo display(const QString& name)
{
    ScreenInfo s;
    s.name = name;
    return s;
}

// The X screen split into two displays side by side, as RandR monitors "LEFT" (with the
// screen's output) and "RIGHT"; Qt and the window manager take them as two screens.
// Removed again at the end, which gives the screen back whole. The requests are written
// out here rather than through the xcb-randr library, whose SetMonitor in Debian 12 sends
// a length the server refuses.
class TwoDisplays {
public:
    explicit TwoDisplays(X11Peer& peer) : m_peer(peer)
    {
        xcb_query_extension_reply_t* randr =
            xcb_query_extension_reply(peer.c, xcb_query_extension(peer.c, 5, "RANDR"), nullptr);
        if (randr && randr->present)
            m_opcode = randr->major_opcode;
        std::free(randr);
        if (m_opcode == 0)
            return;
        // QueryVersion 1.5, the first version with monitors.
        std::free(request(0, {1, 5}, true));
        // GetScreenResourcesCurrent: the counts of CRTCs and outputs, then their lists.
        quint32 output = XCB_NONE;
        if (auto* reply = static_cast<uint8_t*>(request(25, {peer.root}, true))) {
            quint16 crtcs = 0;
            quint16 outputs = 0;
            std::memcpy(&crtcs, reply + 16, 2);
            std::memcpy(&outputs, reply + 18, 2);
            if (outputs > 0)
                std::memcpy(&output, reply + 32 + 4 * crtcs, 4);
            std::free(reply);
        }
        m_up = add("LEFT", kLeft, output) && add("RIGHT", kRight, XCB_NONE);
    }
    ~TwoDisplays()
    {
        // DeleteMonitor.
        for (const char* name : {"RIGHT", "LEFT"})
            request(44, {m_peer.root, m_peer.atom(name)}, false);
    }
    TwoDisplays(const TwoDisplays&) = delete;
    TwoDisplays& operator=(const TwoDisplays&) = delete;

    bool isUp() const { return m_up; }

private:
    // SetMonitor: the window, then the monitor's name, primary, automatic and output
    // count, its rectangle in pixels and millimetres, and its outputs.
    bool add(const char* name, QRect r, quint32 output)
    {
        const quint32 outputs = output != XCB_NONE ? 1 : 0;
        std::vector<quint32> words{m_peer.root, m_peer.atom(name), (outputs << 16) | (output != XCB_NONE ? 1 : 0),
                                   quint32(quint16(r.x())) | (quint32(quint16(r.y())) << 16),
                                   quint32(r.width()) | (quint32(r.height()) << 16), 169, 211};
        if (outputs)
            words.push_back(output);
        return request(43, words, false) != nullptr;
    }

    // Sends one request of the extension and waits for its reply (freed by the caller),
    // or for the server to have done it; null on an error.
    void* request(uint8_t minor, std::vector<quint32> words, bool hasReply)
    {
        words.insert(words.begin(), quint32(m_opcode) | (quint32(minor) << 8) | (quint32(words.size() + 1) << 16));
        std::array<iovec, 3> parts{};
        parts[2] = {words.data(), words.size() * 4};
        xcb_protocol_request_t protocol{1, nullptr, 0, uint8_t(hasReply ? 0 : 1)};
        const unsigned sequence =
            xcb_send_request(m_peer.c, XCB_REQUEST_CHECKED | XCB_REQUEST_RAW, &parts[2], &protocol);
        xcb_generic_error_t* error = nullptr;
        if (!hasReply) {
            error = xcb_request_check(m_peer.c, xcb_void_cookie_t{sequence});
            std::free(error);
            return error ? nullptr : this;
        }
        void* reply = xcb_wait_for_reply(m_peer.c, sequence, &error);
        std::free(error);
        return reply;
    }

    X11Peer& m_peer;
    uint8_t m_opcode = 0;
    bool m_up = false;
};

class FullscreenOpenbox : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_FALSE(peer.values(peer.root, peer.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty())
            << "no window manager runs";
        displays = std::make_unique<TwoDisplays>(peer);
        ASSERT_TRUE(displays->isUp());
        ASSERT_TRUE(waitUntil([] {
            return screenNamed(QStringLiteral("LEFT")) && screenNamed(QStringLiteral("RIGHT"))
                && QGuiApplication::screens().size() == 2;
        })) << "Qt never saw the two displays";
        windows = X11WindowSystem::connect();
        ASSERT_TRUE(windows);
        monitor = std::make_unique<FullscreenStateMonitor>(*windows, Clock::system());
    }

    void TearDown() override
    {
        monitor.reset();
        windows.reset();
        opened.clear();
        displays.reset();
        peer.sync();
        EXPECT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 1; }));
    }

    // A window of another program, on a display; fullscreen there when asked.
    QWidget* open(const QString& title, const QString& on, bool fullscreen)
    {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(title);
        // Only the test moves the focus.
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        QScreen* screen = screenNamed(on);
        window->setScreen(screen);
        window->setGeometry(screen->geometry().adjusted(60, 80, -60, -80));
        // As showFullScreen() without the activation it asks for.
        if (fullscreen)
            window->setWindowState(Qt::WindowFullScreen);
        window->show();
        opened.push_back(std::move(window));
        return opened.back().get();
    }

    // Gives the focus as a pager does, once the window manager has taken the window in;
    // true when it has the focus.
    bool focus(QWidget* window)
    {
        const auto id = xcb_window_t(window->winId());
        if (!waitUntil([&] { return !peer.cardinals(id, peer.atom("_NET_FRAME_EXTENTS")).empty(); }))
            return false;
        return waitUntil([&] {
            if (!isFocused(window))
                activate(window);
            return isFocused(window);
        });
    }

    void activate(QWidget* window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window->winId());
        event.type = peer.atom("_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2;
        xcb_send_event(peer.c, 0, peer.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        peer.sync();
    }

    bool isFocused(QWidget* window)
    {
        return peer.values(peer.root, peer.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW)
            == std::vector<quint32>{quint32(window->winId())};
    }

    bool fills(QWidget* window, QRect display)
    {
        const auto id = xcb_window_t(window->winId());
        return peer.hasState(id, "_NET_WM_STATE_FULLSCREEN") && peer.geometry(id) == display;
    }

    // The monitor's answer for each display, and the display the focused fullscreen
    // window fills (none when empty), once it has settled on them.
    bool settlesOn(bool left, bool right, const QString& focused = {})
    {
        return waitUntil([&] {
            const ScreenInfo l = display(QStringLiteral("LEFT"));
            const ScreenInfo r = display(QStringLiteral("RIGHT"));
            return monitor->isFullscreen(l) == left && monitor->isFullscreen(r) == right
                && monitor->isFullscreenSpaceActive() == (left || right)
                && monitor->hasFocusedFullscreen(l) == (focused == l.name)
                && monitor->hasFocusedFullscreen(r) == (focused == r.name);
        });
    }

    X11Peer peer;
    std::unique_ptr<TwoDisplays> displays;
    std::unique_ptr<X11WindowSystem> windows;
    std::unique_ptr<FullscreenStateMonitor> monitor;
    std::vector<std::unique_ptr<QWidget>> opened;
};

TEST_F(FullscreenOpenbox, EachDisplayIsJudgedFromTheWindowsOnItWhicheverHasTheFocus)
{
    // A video fills the right display while the user types on the left one.
    QWidget* video = open(QStringLiteral("Video"), QStringLiteral("RIGHT"), true);
    QWidget* editor = open(QStringLiteral("Editor"), QStringLiteral("LEFT"), false);
    ASSERT_TRUE(waitUntil([&] { return fills(video, kRight); })) << "openbox never made the video fullscreen";
    ASSERT_TRUE(focus(editor));
    EXPECT_TRUE(settlesOn(false, true));

    // Slides fill the left display and take the focus: both displays are fullscreen, and
    // the focused one is told apart.
    QWidget* slides = open(QStringLiteral("Slides"), QStringLiteral("LEFT"), true);
    ASSERT_TRUE(waitUntil([&] { return fills(slides, kLeft); }));
    ASSERT_TRUE(focus(slides));
    EXPECT_TRUE(settlesOn(true, true, QStringLiteral("LEFT")));

    // The video leaves fullscreen without the focus.
    video->showNormal();
    EXPECT_TRUE(settlesOn(true, false, QStringLiteral("LEFT")));

    // Minimised slides are no longer on view.
    slides->showMinimized();
    EXPECT_TRUE(settlesOn(false, false));
}

} // namespace
