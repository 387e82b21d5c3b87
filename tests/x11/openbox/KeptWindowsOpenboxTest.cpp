// The windows the program keeps, asked for again under a real window manager (openbox)
// after the desktop or another program did something to them: minimized, withdrawn,
// covered by another program's window, left behind on another workspace, their native
// window destroyed. Each comes back on view on the workspace the user is on, in front,
// with the focus, where it stood (the settings window on the pane it showed).
#include "app/AppDelegate.h"
#include "app/StatusItemController.h"
#include "dayline/card/AchievementCardWindowController.h"
#include "onboarding/OnboardingWindow.h"
#include "platform/FloatingPanel.h"
#include "platform/SingleInstance.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "support/AppShell.h"
#include "ui/Animations.h"
#include "x11/RoundTrip.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace velled;
using namespace velled::test;

namespace {

constexpr quint32 kIconicState = 3;
constexpr quint32 kAllDesktops = 0xFFFFFFFF;

// A request to the window manager, as a pager or a tool such as xdotool sends it.
void ask(X11Peer& peer, xcb_window_t window, const char* type, std::vector<quint32> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = peer.atom(type);
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(peer.c, 0, peer.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    peer.sync();
}

std::optional<quint32> one(const std::vector<quint32>& values)
{
    return values.empty() ? std::nullopt : std::optional(values.front());
}

xcb_window_t activeWindow(X11Peer& peer)
{
    return one(peer.values(peer.root, peer.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW)).value_or(XCB_NONE);
}

std::optional<quint32> currentDesktop(X11Peer& peer)
{
    return one(peer.cardinals(peer.root, peer.atom("_NET_CURRENT_DESKTOP")));
}

std::optional<quint32> desktopOf(X11Peer& peer, xcb_window_t window)
{
    return one(peer.cardinals(window, peer.atom("_NET_WM_DESKTOP")));
}

// ICCCM's WM_STATE: 1 normal, 3 iconic; nothing once the window manager let go of it.
std::optional<quint32> wmState(X11Peer& peer, xcb_window_t window)
{
    const xcb_atom_t state = peer.atom("WM_STATE");
    return one(peer.values(window, state, state));
}

bool exists(X11Peer& peer, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(peer.c, xcb_get_window_attributes(peer.c, window), nullptr);
    const bool there = a != nullptr;
    std::free(a);
    return there;
}

// Where in the window manager's stacking order the window stands; -1 when not managed.
int stackingIndex(X11Peer& peer, xcb_window_t window)
{
    const std::vector<quint32> order =
        peer.values(peer.root, peer.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    const auto at = std::find(order.begin(), order.end(), window);
    return at == order.end() ? -1 : int(at - order.begin());
}

void switchDesktop(X11Peer& peer, quint32 desktop) { ask(peer, peer.root, "_NET_CURRENT_DESKTOP", {desktop}); }

// Another program's window over ours, which the user is working in; one that stays on
// top of others (a video, say) where ours floats above ordinary windows.
class CoveringWindow {
public:
    CoveringWindow(X11Peer& peer, QRect over, bool staysOnTop) : m_peer(peer)
    {
        const QRect r = over.adjusted(-40, -40, 40, 40);
        id = xcb_generate_id(peer.c);
        xcb_create_window(peer.c, XCB_COPY_FROM_PARENT, id, peer.root, int16_t(r.x()), int16_t(r.y()),
                          uint16_t(r.width()), uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (staysOnTop)
            peer.setValues(id, peer.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, {peer.atom("_NET_WM_STATE_ABOVE")});
        xcb_map_window(peer.c, id);
        peer.sync();
        waitUntil([&] { return peer.isViewable(id); });
        ask(peer, id, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    }
    ~CoveringWindow()
    {
        xcb_destroy_window(m_peer.c, id);
        m_peer.sync();
    }
    CoveringWindow(const CoveringWindow&) = delete;
    CoveringWindow& operator=(const CoveringWindow&) = delete;

    xcb_window_t id = XCB_NONE;

private:
    X11Peer& m_peer;
};

// The user gone to another workspace, and back on the first one afterwards.
class OnAnotherDesktop {
public:
    explicit OnAnotherDesktop(X11Peer& peer) : m_peer(peer) { switchDesktop(peer, 1); }
    ~OnAnotherDesktop()
    {
        switchDesktop(m_peer, 0);
        waitUntil([&] { return currentDesktop(m_peer) == 0u; });
    }
    OnAnotherDesktop(const OnAnotherDesktop&) = delete;
    OnAnotherDesktop& operator=(const OnAnotherDesktop&) = delete;

private:
    X11Peer& m_peer;
};

// What the desktop or another program has done to the window before it is asked for.
enum class State { behind, minimized, withdrawn, onAnotherWorkspace, destroyed };

const char* nameOf(State s)
{
    switch (s) {
    case State::behind:
        return "behind another program's window";
    case State::minimized:
        return "minimized";
    case State::withdrawn:
        return "hidden by another program";
    case State::onAnotherWorkspace:
        return "on another workspace";
    case State::destroyed:
        return "its native window destroyed";
    }
    return "";
}

// How the user asks for it.
enum class Way { menu, shortcut, secondLaunch };

const char* nameOf(Way w)
{
    switch (w) {
    case Way::menu:
        return "the status menu's item";
    case Way::shortcut:
        return "the menu's shortcut";
    case Way::secondLaunch:
        return "a second launch";
    }
    return "";
}

QAction* menuItem(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// A window of the program, how it is first opened, and how the user asks for it again.
struct Kept {
    const char* name;
    bool onboarded;
    // Stays above ordinary windows.
    bool floats;
    // Opens it the first time; the window, or null.
    std::function<QWidget*(AppDelegate&)> open;
    // The same window as the program holds it now.
    std::function<QWidget*(AppDelegate&)> current;
    // The status menu's item that shows it, with Ctrl+key when it has a shortcut.
    QString menuTitle;
    std::optional<Qt::Key> shortcut;
    std::vector<Way> ways;
    std::vector<State> states;
};

void askFor(AppDelegate& app, const Kept& kept, Way way)
{
    switch (way) {
    case Way::menu:
    case Way::shortcut: {
        QMenu* menu = app.statusItem()->menu();
        app.showStatusMenu(QPoint(700, 500));
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); })) << "the menu never opened";
        if (way == Way::shortcut) {
            QTest::keyClick(menu, *kept.shortcut, Qt::ControlModifier);
        } else {
            QAction* item = menuItem(menu, kept.menuTitle);
            ASSERT_TRUE(item) << kept.menuTitle.toStdString();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        }
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); })) << "the menu never closed";
        break;
    }
    case Way::secondLaunch:
        app.handleInstanceMessage(InstanceMessage{InstanceMessage::Kind::activate, {}});
        break;
    }
}

// Puts the shown window into the state; false when the desktop would not.
bool putInto(X11Peer& peer, const Kept& kept, State state, xcb_window_t id, std::optional<CoveringWindow>& cover,
             std::optional<OnAnotherDesktop>& away)
{
    switch (state) {
    case State::behind:
        cover.emplace(peer, peer.geometry(id), kept.floats);
        return waitUntil([&] {
            return activeWindow(peer) == cover->id && stackingIndex(peer, id) < stackingIndex(peer, cover->id);
        });
    case State::minimized:
        // What a minimize button and `xdotool windowminimize` ask for.
        ask(peer, id, "WM_CHANGE_STATE", {kIconicState});
        return waitUntil([&] { return wmState(peer, id) == kIconicState && !peer.isViewable(id); });
    case State::withdrawn:
        // `xdotool windowunmap`.
        xcb_unmap_window(peer.c, id);
        peer.sync();
        return waitUntil([&] { return !peer.isViewable(id) && !wmState(peer, id); });
    case State::onAnotherWorkspace:
        away.emplace(peer);
        return waitUntil([&] { return currentDesktop(peer) == 1u && !peer.isViewable(id); });
    case State::destroyed:
        // `xdotool windowclose`: XDestroyWindow, no request to close.
        xcb_destroy_window(peer.c, id);
        peer.sync();
        return waitUntil([&] { return !exists(peer, id); });
    }
    return false;
}

// What the user sees of the window: on view on the workspace they are on, not iconic, in
// front of the window that covered it, focused, and at its place. Empty when all holds.
std::string whatIsWrong(X11Peer& peer, xcb_window_t id, QRect place, const std::optional<CoveringWindow>& cover)
{
    if (id == XCB_NONE || !exists(peer, id))
        return "it has no native window";
    if (!peer.isViewable(id))
        return "it is not on view";
    if (wmState(peer, id) != 1u)
        return "its WM_STATE is not normal";
    const std::optional<quint32> on = desktopOf(peer, id);
    if (!on || (*on != kAllDesktops && on != currentDesktop(peer)))
        return "it is not on the workspace on view";
    if (cover && stackingIndex(peer, id) < stackingIndex(peer, cover->id))
        return "it is still behind the other window";
    if (activeWindow(peer) != id)
        return "it does not have the focus";
    const QRect at = peer.geometry(id);
    if (at != place) {
        return "it stands at " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " " +
            std::to_string(at.width()) + "x" + std::to_string(at.height()) + ", not " + std::to_string(place.x()) +
            "," + std::to_string(place.y());
    }
    return {};
}

xcb_window_t nativeId(QWidget* window) { return window ? xcb_window_t(window->internalWinId()) : XCB_NONE; }

// The settings window on the History pane, moved by the user away from where it opened
// (and Qt told where it stands now).
QWidget* openSettings(AppDelegate& app, X11Peer& peer)
{
    app.showSettingsSection(SettingsSection::history);
    QWidget* window = app.settingsWindow()->window();
    const xcb_window_t id = nativeId(window);
    if (!waitUntil([&] { return peer.isViewable(id) && activeWindow(peer) == id; }))
        return nullptr;
    const QRect opened = peer.geometry(id);
    // As a drag of its title bar would put it: the frame's corner, from the user.
    ask(peer, id, "_NET_MOVERESIZE_WINDOW", {1u | (1u << 8) | (1u << 9) | (2u << 12), 140, 90, 0, 0});
    const bool moved = waitUntil([&] {
        return peer.geometry(id).topLeft() != opened.topLeft() && window->geometry() == peer.geometry(id);
    });
    return moved ? window : nullptr;
}

std::vector<Kept> keptWindows(X11Peer& peer)
{
    const std::vector<State> everyState{State::behind, State::minimized, State::withdrawn, State::onAnotherWorkspace,
                                        State::destroyed};
    return {
        {
            .name = "the settings window",
            .onboarded = true,
            .floats = false,
            .open = [&peer](AppDelegate& app) { return openSettings(app, peer); },
            .current = [](AppDelegate& app) { return app.settingsWindow()->window(); },
            .menuTitle = QStringLiteral("Settings…"),
            .shortcut = Qt::Key_Comma,
            .ways = {Way::menu, Way::shortcut, Way::secondLaunch},
            .states = everyState,
        },
        {
            .name = "the weekly card",
            .onboarded = true,
            .floats = true,
            .open = [](AppDelegate& app) -> QWidget* {
                app.showThisWeeksCard();
                return app.cardWindow()->panel();
            },
            .current = [](AppDelegate& app) -> QWidget* { return app.cardWindow()->panel(); },
            .menuTitle = QStringLiteral("Show this week's card…"),
            .shortcut = std::nullopt,
            .ways = {Way::menu, Way::secondLaunch},
            // It stands on every workspace.
            .states = {State::behind, State::minimized, State::withdrawn, State::destroyed},
        },
        {
            .name = "the welcome tour",
            .onboarded = false,
            .floats = false,
            .open = [](AppDelegate& app) -> QWidget* { return app.onboardingWindow(); },
            .current = [](AppDelegate& app) -> QWidget* { return app.onboardingWindow(); },
            .menuTitle = {},
            .shortcut = std::nullopt,
            .ways = {Way::secondLaunch},
            // It offers no minimizing, which openbox keeps to; destroyed, it ends as the
            // window manager's close ends it: nothing is left to ask for.
            .states = {State::behind, State::withdrawn, State::onAnotherWorkspace},
        },
    };
}

// One cell of the table, on a program launched for it.
void askAgain(X11Peer& peer, RoundTrip& roundTrip, const Kept& kept, State state, Way way)
{
    AppShell shell(kept.onboarded);
    QWidget* window = kept.open(shell.app());
    ASSERT_TRUE(window) << "it never opened";
    ASSERT_TRUE(waitUntil([&] { return peer.isViewable(nativeId(window)) && activeWindow(peer) == nativeId(window); }))
        << "it never came up focused";
    // Everything the showing set going has run: nothing of it comes after the desktop's turn.
    ASSERT_TRUE(roundTrip.run());
    const QRect place = peer.geometry(nativeId(window));
    SettingsView* settingsView = shell.app().settingsWindow()->view();
    QWidget* pane = settingsView ? settingsView->pane() : nullptr;

    std::optional<CoveringWindow> cover;
    std::optional<OnAnotherDesktop> away;
    ASSERT_TRUE(putInto(peer, kept, state, nativeId(window), cover, away)) << "the desktop would not do it";
    // The program has heard of it too, as it would have long before the user asks.
    ASSERT_TRUE(roundTrip.run());

    askFor(shell.app(), kept, way);

    ASSERT_EQ(kept.current(shell.app()), window) << "another window came instead of the one kept";
    std::string wrong;
    EXPECT_TRUE(waitUntil([&] { return (wrong = whatIsWrong(peer, nativeId(window), place, cover)).empty(); }))
        << wrong;
    // The settings window comes back as it was left: the same pane, not a new one.
    if (settingsView) {
        EXPECT_EQ(shell.app().settingsWindow()->view(), settingsView);
        EXPECT_EQ(settingsView->pane(), pane);
        EXPECT_EQ(settingsView->shownSection(), SettingsSection::history);
    }
}

TEST(KeptWindowsOpenbox, AskedForAgainEachComesBackOnViewInFrontFocusedWhereItStood)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    ASSERT_FALSE(peer.values(peer.root, peer.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty())
        << "no window manager runs";
    ASSERT_GE(one(peer.cardinals(peer.root, peer.atom("_NET_NUMBER_OF_DESKTOPS"))).value_or(0), 2u);
    Animations::setEnabled(false);
    RoundTrip roundTrip;

    for (const Kept& kept : keptWindows(peer)) {
        for (const Way way : kept.ways) {
            for (const State state : kept.states) {
                SCOPED_TRACE(std::string(kept.name) + ", " + nameOf(state) + ", asked for by " + nameOf(way));
                askAgain(peer, roundTrip, kept, state, way);
            }
        }
    }
}

// The quit question waits in a loop of its own while a task runs; started again, the
// program brings it back. (Destroyed from outside, it ends as cancelled; openbox offers
// no minimizing for it and keeps it above other programs' windows.)
TEST(KeptWindowsOpenbox, TheQuitQuestionComesBackOnASecondLaunch)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    ASSERT_FALSE(peer.values(peer.root, peer.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty())
        << "no window manager runs";
    Animations::setEnabled(false);
    RoundTrip roundTrip;
    const Kept box{.name = "the quit question", .onboarded = true, .floats = false};

    for (const State state : {State::withdrawn, State::onAnotherWorkspace}) {
        SCOPED_TRACE(nameOf(state));
        AppShell shell;
        shell.store().start(QStringLiteral("Write the report"));
        bool asked = false;
        bool answered = false;
        std::optional<bool> stillWaits;
        QPointer<QWidget> question;
        const auto cancel = [&] {
            if (auto* dialog = qobject_cast<QDialog*>(question.data()))
                dialog->reject();
        };
        QTimer::singleShot(0, [&] {
            question = QApplication::activeModalWidget();
            // Whatever fails here, the box closes and its loop ends.
            auto failed = qScopeGuard(cancel);
            ASSERT_TRUE(question) << "no question waits";
            asked = true;
            const xcb_window_t id = nativeId(question);
            ASSERT_TRUE(waitUntil([&] { return peer.isViewable(id) && activeWindow(peer) == id; }))
                << "it never came up focused";
            ASSERT_TRUE(roundTrip.run());
            const QRect place = peer.geometry(id);
            std::optional<CoveringWindow> cover;
            std::optional<OnAnotherDesktop> away;
            ASSERT_TRUE(putInto(peer, box, state, id, cover, away)) << "the desktop would not do it";
            ASSERT_TRUE(roundTrip.run());

            shell.app().handleInstanceMessage(InstanceMessage{InstanceMessage::Kind::activate, {}});

            std::string wrong;
            EXPECT_TRUE(waitUntil([&] { return (wrong = whatIsWrong(peer, id, place, cover)).empty(); })) << wrong;
            // Back in its own loop, the box still waits for the user's answer.
            failed.dismiss();
            QTimer::singleShot(0, [&] {
                stillWaits = !answered && question && question->isVisible();
                cancel();
            });
        });
        shell.app().requestQuit();
        answered = true;
        EXPECT_TRUE(asked) << "the program quit without asking";
        if (asked) {
            ASSERT_TRUE(waitUntil([&] { return stillWaits.has_value(); }));
            EXPECT_TRUE(*stillWaits) << "bringing it back ended the question";
        }
    }
}

} // namespace
