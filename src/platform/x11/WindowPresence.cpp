/*
 * Finds out from the X server whether a window still exists and is still managed, and maps it or
 * brings it to the user. The answer combines the window's attributes with its WM_STATE property,
 * and the requests are flushed before returning. Atoms are kept in function statics and interned
 * again when a different connection is passed.
 */
#include "platform/x11/WindowPresence.h"

#include "platform/x11/Ewmh.h"

#include <QByteArray>

#include <cstdlib>
#include <memory>
#include <optional>

namespace velled::x11 {

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
// ICCCM WM_STATE values.
constexpr uint32_t kWithdrawnState = 0;

struct PresenceReplyFree {
    void operator()(void* p) const { std::free(p); }
};

// The screen of $DISPLAY, whose root the requests go to.
int displayScreen()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    // Only a dot after the last colon starts a screen number: ":0.1" gives 1, ":0" gives 0, and
    // the dots of a host name in "a.b:0" are passed over.
    return dot > colon ? display.mid(dot + 1).toInt() : 0;
}

const Ewmh* presenceHints(xcb_connection_t* c)
{
    using A = Ewmh::Atom;
    static std::optional<Ewmh> atoms;
    // Atoms belong to the server that issued them, so a different connection replaces the set.
    if (!atoms || atoms->connection() != c)
        atoms.emplace(c, displayScreen(), std::initializer_list<A>{A::activeWindow, A::currentDesktop, A::wmDesktop});
    return atoms->isValid() ? &*atoms : nullptr;
}

xcb_atom_t wmStateAtom(xcb_connection_t* c)
{
    static xcb_connection_t* internedOn = nullptr;
    static xcb_atom_t atom = XCB_NONE;
    if (internedOn != c) {
        static constexpr char name[] = "WM_STATE";
        const std::unique_ptr<xcb_intern_atom_reply_t, PresenceReplyFree> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
        atom = reply ? reply->atom : xcb_atom_t(XCB_NONE);
        // Set even when interning failed, so XCB_NONE is then returned for this connection without
        // another round trip.
        internedOn = c;
    }
    return atom;
}

} // namespace

Presence presence(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_atom_t wmState = wmStateAtom(c);
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(c, window);
    // Sent before the first reply is awaited, so both answers cost one round trip.
    const xcb_get_property_cookie_t stateAsked = xcb_get_property(c, 0, window, wmState, wmState, 0, 1);
    xcb_generic_error_t* error = nullptr;
    const std::unique_ptr<xcb_get_window_attributes_reply_t, PresenceReplyFree> attributes(
        xcb_get_window_attributes_reply(c, attributesAsked, &error));
    // An error is the caller's to free; free accepts null when there was none.
    std::free(error);
    error = nullptr;
    const std::unique_ptr<xcb_get_property_reply_t, PresenceReplyFree> state(
        xcb_get_property_reply(c, stateAsked, &error));
    std::free(error);
    if (!attributes)
        return Presence::gone;
    // A mapped window counts as managed whatever its WM_STATE says.
    if (attributes->map_state != XCB_MAP_STATE_UNMAPPED)
        return Presence::managed;
    // Iconic, or hidden on another workspace, the window keeps a WM_STATE other than
    // Withdrawn; a window the manager has let go of has none (or Withdrawn).
    const bool hasState = state && state->type == wmState && state->format == 32 && state->value_len >= 1;
    // Iconic is 3, so a minimized window is managed; 0 falls through to withdrawn.
    if (hasState && *static_cast<const uint32_t*>(xcb_get_property_value(state.get())) != kWithdrawnState)
        return Presence::managed;
    return Presence::withdrawn;
}

void mapAgain(xcb_connection_t* c, xcb_window_t window)
{
    xcb_map_window(c, window);
    xcb_flush(c);
}

void present(xcb_connection_t* c, xcb_window_t window, bool activate)
{
    const Ewmh* e = presenceHints(c);
    if (!e)
        return;
    // Moved to the workspace the user is on, rather than taking the user to its own.
    const std::optional<uint32_t> current = e->currentDesktop();
    const std::optional<uint32_t> on = e->wmDesktop(window);
    // With the window on desktop 2 and the user on 0 it is asked to move to 0; if either is
    // unknown, it stays.
    if (current && on && *on != kAllDesktops && *on != *current)
        e->requestWmDesktop(window, *current, Ewmh::Source::pager);
    // Follows the desktop request, so that the move is asked for before the window is activated.
    if (activate)
        e->requestActiveWindow(window, Ewmh::Source::pager);
    xcb_flush(c);
}

} // namespace velled::x11
