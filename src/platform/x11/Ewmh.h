#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace velled::x11 {

// The window manager hints this program reads, writes and asks for, on plain xcb: the
// atoms of one connection, interned once, and the few property reads, property writes
// and root-window requests made of them.
class Ewmh {
public:
    enum class Atom : uint8_t {
        supported,
        clientList,
        activeWindow,
        currentDesktop,
        supportingWmCheck,
        moveResizeWindow,
        wmDesktop,
        wmState,
        wmWindowType,
        wmPid,
        wmStrutPartial,
        frameExtents,
        stateSticky,
        stateAbove,
        stateSkipTaskbar,
        stateSkipPager,
        stateFullscreen,
        typeDesktop,
        typeDock,
        typeToolbar,
        typeMenu,
        typeUtility,
        typeSplash,
        typeDialog,
        typeDropdownMenu,
        typePopupMenu,
        typeTooltip,
        typeNotification,
        typeCombo,
        typeDnd,
        typeNormal,
        // The selection a compositing manager owns: _NET_WM_CM_S<screen>.
        compositorSelection,
        count
    };

    // Who asks, in a request to the window manager: a program for its own window, or a
    // tool acting for the user on another program's window.
    enum class Source : uint32_t { application = 1, pager = 2 };

    // Decoration widths around a client window, in the order they are stored.
    struct Extents {
        uint32_t left = 0;
        uint32_t right = 0;
        uint32_t top = 0;
        uint32_t bottom = 0;
    };

    // Interns `atoms` (only those) on `c` in one round trip. Root properties are read from,
    // and requests go to, the root window of `screen`.
    Ewmh(xcb_connection_t* c, int screen, std::initializer_list<Atom> atoms);

    // Whether every atom asked for was interned.
    bool isValid() const { return m_valid; }
    xcb_connection_t* connection() const { return m_c; }
    xcb_window_t root() const { return m_root; }
    // XCB_NONE for an atom not asked for.
    xcb_atom_t operator[](Atom a) const { return m_atoms[size_t(a)]; }

    // Reads, one round trip each. Nothing when the property is missing, or not of the
    // type, format and length it has by its definition.
    std::optional<xcb_window_t> activeWindow() const;
    std::optional<uint32_t> currentDesktop() const;
    // The desktop the window is on; 0xFFFFFFFF for every desktop.
    std::optional<uint32_t> wmDesktop(xcb_window_t window) const;
    std::optional<std::vector<xcb_window_t>> clientList() const;
    std::optional<std::vector<xcb_atom_t>> supported() const;
    std::optional<xcb_window_t> supportingWmCheck(xcb_window_t window) const;
    std::optional<std::vector<xcb_atom_t>> wmState(xcb_window_t window) const;
    // The _NET_WM_STATE of each window, in the order given, in one round trip for all.
    std::vector<std::optional<std::vector<xcb_atom_t>>> wmStates(std::span<const xcb_window_t> windows) const;
    std::optional<std::vector<xcb_atom_t>> wmWindowType(xcb_window_t window) const;
    std::optional<uint32_t> wmPid(xcb_window_t window) const;
    std::optional<Extents> frameExtents(xcb_window_t window) const;

    // Our own window's hints before it is mapped; after that the window manager owns them.
    void setWmState(xcb_window_t window, std::span<const xcb_atom_t> states) const;
    void setWmDesktop(xcb_window_t window, uint32_t desktop) const;

    // Requests to the window manager about a mapped window. The caller flushes.
    void requestAddWmState(xcb_window_t window, xcb_atom_t first, xcb_atom_t second, Source source) const;
    void requestWmDesktop(xcb_window_t window, uint32_t desktop, Source source) const;
    // Raises and focuses the window (and shows it: uniconified, on view). A pager's request
    // stands for the user's own, which a window manager's focus stealing prevention lets
    // through where a program's request for itself may only mark the window as urgent.
    void requestActiveWindow(xcb_window_t window, Source source) const;
    // Moves and resizes the client window, position and size given, north-west gravity.
    void requestMoveResize(xcb_window_t window, int32_t x, int32_t y, uint32_t width, uint32_t height,
                           Source source) const;

private:
    std::optional<std::vector<uint32_t>> read(xcb_window_t window, Atom property, xcb_atom_t type,
                                              uint32_t longLength) const;
    std::optional<uint32_t> readOne(xcb_window_t window, Atom property, xcb_atom_t type) const;
    void send(xcb_window_t window, Atom type, const std::array<uint32_t, 5>& data) const;

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    std::array<xcb_atom_t, size_t(Atom::count)> m_atoms{};
    bool m_valid = false;
};

} // namespace velled::x11
