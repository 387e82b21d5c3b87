#pragma once

#include <xcb/xcb.h>

namespace velled::x11 {

// What the X server and the window manager have left of one of our top-level windows.
enum class Presence {
    // Destroyed by another program (XDestroyWindow, as `xdotool windowclose` does); Qt
    // goes on holding its id.
    gone,
    // Unmapped by another program (`xdotool windowunmap`): the window manager has let go
    // of it, and Qt still takes it for shown.
    withdrawn,
    // Managed: on view, iconic, or on another workspace.
    managed,
};

// One round trip on `c`.
Presence presence(xcb_connection_t* c, xcb_window_t window);

// Maps a withdrawn window again for the window manager to take it anew.
void mapAgain(xcb_connection_t* c, xcb_window_t window);

// Asks the window manager to bring a managed window onto the workspace on view, and when
// `activate` to show it there in front with the focus (uniconified too), as the user's
// own request.
void present(xcb_connection_t* c, xcb_window_t window, bool activate);

} // namespace velled::x11
