/*
 * Turns window manager hints into plain xcb traffic. The constructor finds the screen's root
 * window and interns the requested atoms into a table, where the later calls look up their
 * property and message names. Reads wait for the server and pass through one checking decoder,
 * which gives nothing for a property that is absent or of another type or format. Writes and
 * requests are only queued on the connection, so they may stay in its buffer until the caller
 * flushes.
 */
#include "platform/x11/Ewmh.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace velled::x11 {

namespace {

// In the order of Ewmh::Atom; the compositor's selection is named after the screen.
constexpr std::array<const char*, size_t(Ewmh::Atom::count)> kAtomNames = {
    "_NET_SUPPORTED",
    "_NET_CLIENT_LIST",
    "_NET_ACTIVE_WINDOW",
    "_NET_CURRENT_DESKTOP",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_MOVERESIZE_WINDOW",
    "_NET_WM_DESKTOP",
    "_NET_WM_STATE",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_PID",
    "_NET_WM_STRUT_PARTIAL",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    nullptr,
};

// Whole lists are asked for in one piece.
constexpr uint32_t kWholeList = 0xFFFFFFFF;

// The action word of a _NET_WM_STATE message; 0 would remove the states and 2 toggle them.
constexpr uint32_t kStateAdd = 1;
constexpr uint32_t kGravityNorthWest = 1;
// Each bit marks one field of the message as given; the window manager leaves a field alone when
// its bit is clear.
constexpr uint32_t kMoveResizeAll = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11); // x, y, width, height

// xcb allocates replies with malloc, so they must go back through free, not delete.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};

} // namespace

Ewmh::Ewmh(xcb_connection_t* c, int screen, std::initializer_list<Atom> atoms) : m_c(c)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // A number past the last screen runs the iterator out (rem 0), and the root then stays
    // XCB_NONE instead of being read from beyond the list.
    for (int i = 0; i < screen && it.rem > 0; ++i)
        xcb_screen_next(&it);
    m_root = it.rem > 0 ? it.data->root : xcb_window_t(XCB_NONE);

    // Every request goes out before the first reply is awaited: one round trip.
    const std::string compositor = "_NET_WM_CM_S" + std::to_string(screen);
    std::bitset<size_t(Atom::count)> wanted;
    std::array<xcb_intern_atom_cookie_t, size_t(Atom::count)> cookies{};
    for (const Atom a : atoms) {
        const size_t i = size_t(a);
        // Asking twice for one atom would overwrite the first cookie, and its reply would never be
        // collected. The bound keeps Atom::count itself out of the arrays.
        if (i >= wanted.size() || wanted[i])
            continue;
        wanted[i] = true;
        // The table holds null for the compositor's selection because its name depends on the
        // screen: screen 0 gives _NET_WM_CM_S0.
        const char* name = a == Atom::compositorSelection ? compositor.c_str() : kAtomNames[i];
        // The 0 lets the server create a name nobody has used yet, so an unknown hint still gets a
        // real atom.
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    }
    m_valid = true;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (!wanted[i])
            continue;
        // One failed reply makes the whole object invalid, but its atom just stays XCB_NONE and
        // the remaining replies are still collected.
        const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        if (reply)
            m_atoms[i] = reply->atom;
        else
            m_valid = false;
    }
}

namespace {

// The 32-bit values of a property reply when it has the type; nothing otherwise.
std::optional<std::vector<uint32_t>> valuesOf(xcb_get_property_reply_t* raw, xcb_atom_t type)
{
    // Owns the reply from here on, so each early return frees it too.
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(raw);
    if (!reply || reply->type != type || reply->format != 32)
        return std::nullopt;
    // The reply holds `length` words after its header; a count beyond them is not read.
    if (reply->value_len > reply->length)
        return std::nullopt;
    // The values lie inside the reply's own memory; the vector copies them out before the reply is
    // freed.
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + reply->value_len);
}

} // namespace

// longLength counts 32-bit words and is an upper limit: a longer property comes back cut to it,
// without an error.
std::optional<std::vector<uint32_t>> Ewmh::read(xcb_window_t window, Atom property, xcb_atom_t type,
                                                uint32_t longLength) const
{
    const xcb_atom_t name = (*this)[property];
    // XCB_NONE is no property name; the server would only answer with an error, so the round trip
    // is saved.
    if (name == XCB_NONE)
        return std::nullopt;
    // With no error pointer given, xcb discards the error and returns a null reply. A window
    // destroyed in the meantime therefore reads as nothing.
    return valuesOf(xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, name, type, 0, longLength), nullptr),
                    type);
}

std::optional<uint32_t> Ewmh::readOne(xcb_window_t window, Atom property, xcb_atom_t type) const
{
    // Only one word is asked for, so a longer property yields its first value, while an empty one
    // fails the size check.
    const std::optional<std::vector<uint32_t>> v = read(window, property, type, 1);
    if (!v || v->size() != 1)
        return std::nullopt;
    return v->front();
}

// When no window has the focus the root may hold XCB_NONE, which comes back as a value of 0 and
// not as an empty optional.
std::optional<xcb_window_t> Ewmh::activeWindow() const
{
    return readOne(m_root, Atom::activeWindow, XCB_ATOM_WINDOW);
}

std::optional<uint32_t> Ewmh::currentDesktop() const
{
    return readOne(m_root, Atom::currentDesktop, XCB_ATOM_CARDINAL);
}

std::optional<uint32_t> Ewmh::wmDesktop(xcb_window_t window) const
{
    return readOne(window, Atom::wmDesktop, XCB_ATOM_CARDINAL);
}

std::optional<std::vector<xcb_window_t>> Ewmh::clientList() const
{
    return read(m_root, Atom::clientList, XCB_ATOM_WINDOW, kWholeList);
}

std::optional<std::vector<xcb_atom_t>> Ewmh::supported() const
{
    return read(m_root, Atom::supported, XCB_ATOM_ATOM, kWholeList);
}

std::optional<xcb_window_t> Ewmh::supportingWmCheck(xcb_window_t window) const
{
    return readOne(window, Atom::supportingWmCheck, XCB_ATOM_WINDOW);
}

std::optional<std::vector<xcb_atom_t>> Ewmh::wmState(xcb_window_t window) const
{
    return read(window, Atom::wmState, XCB_ATOM_ATOM, kWholeList);
}

// The result has one entry for each window from the start, so a window that has vanished leaves
// only its own entry empty and the others keep their index.
std::vector<std::optional<std::vector<xcb_atom_t>>> Ewmh::wmStates(std::span<const xcb_window_t> windows) const
{
    std::vector<std::optional<std::vector<xcb_atom_t>>> out(windows.size());
    const xcb_atom_t name = (*this)[Atom::wmState];
    if (name == XCB_NONE)
        return out;
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    // All requests are queued before the first reply is awaited; calling wmState in a loop would
    // wait once for each window.
    for (const xcb_window_t window : windows)
        cookies.push_back(xcb_get_property(m_c, 0, window, name, XCB_ATOM_ATOM, 0, kWholeList));
    for (size_t i = 0; i < cookies.size(); ++i)
        out[i] = valuesOf(xcb_get_property_reply(m_c, cookies[i], nullptr), XCB_ATOM_ATOM);
    return out;
}

std::optional<std::vector<xcb_atom_t>> Ewmh::wmWindowType(xcb_window_t window) const
{
    return read(window, Atom::wmWindowType, XCB_ATOM_ATOM, kWholeList);
}

std::optional<uint32_t> Ewmh::wmPid(xcb_window_t window) const
{
    return readOne(window, Atom::wmPid, XCB_ATOM_CARDINAL);
}

std::optional<Ewmh::Extents> Ewmh::frameExtents(xcb_window_t window) const
{
    // The words are left, right, top, bottom: 1, 1, 24, 1 means a 24 pixel title bar. Fewer than
    // four give nothing rather than a partly filled frame.
    const std::optional<std::vector<uint32_t>> v = read(window, Atom::frameExtents, XCB_ATOM_CARDINAL, 4);
    if (!v || v->size() != 4)
        return std::nullopt;
    return Extents{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

// Replaces the whole list, so a state left out of the span is dropped, and an empty span stores an
// empty list.
void Ewmh::setWmState(xcb_window_t window, std::span<const xcb_atom_t> states) const
{
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, (*this)[Atom::wmState], XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
}

void Ewmh::setWmDesktop(xcb_window_t window, uint32_t desktop) const
{
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, (*this)[Atom::wmDesktop], XCB_ATOM_CARDINAL, 32, 1,
                        &desktop);
}

// The event is delivered to the root, while its window field names the window it is about. Format
// 32 makes the server treat the data as five 32-bit words.
void Ewmh::send(xcb_window_t window, Atom type, const std::array<uint32_t, 5>& data) const
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = (*this)[type];
    std::copy(data.begin(), data.end(), event.data.data32);
    // Window managers take these from the root with the redirect; pagers see them there.
    xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

// One message carries up to two states; pass XCB_NONE as the second to add just one.
void Ewmh::requestAddWmState(xcb_window_t window, xcb_atom_t first, xcb_atom_t second, Source source) const
{
    send(window, Atom::wmState, {kStateAdd, first, second, uint32_t(source), 0});
}

// Unlike setWmDesktop this writes no property: the window manager decides whether the window
// moves.
void Ewmh::requestWmDesktop(xcb_window_t window, uint32_t desktop, Source source) const
{
    send(window, Atom::wmDesktop, {desktop, uint32_t(source), 0, 0, 0});
}

void Ewmh::requestActiveWindow(xcb_window_t window, Source source) const
{
    // No timestamp of a user's event to give: the current time, and no window of ours
    // that had the focus.
    send(window, Atom::activeWindow, {uint32_t(source), XCB_CURRENT_TIME, XCB_NONE, 0, 0});
}

// Negative positions, as on a screen left of the origin, travel as two's complement: x = -10 is
// sent as 0xFFFFFFF6.
void Ewmh::requestMoveResize(xcb_window_t window, int32_t x, int32_t y, uint32_t width, uint32_t height,
                             Source source) const
{
    // Gravity, field bits and source share the first word: for a pager 1 | 0xF00 | (2 << 12) gives
    // 0x2F01.
    send(window, Atom::moveResizeWindow,
         {kGravityNorthWest | kMoveResizeAll | (uint32_t(source) << 12), uint32_t(x), uint32_t(y), width, height});
}

} // namespace velled::x11
