#pragma once

struct xcb_connection_t;

namespace velled::x11 {

// Qt's own connection to the X server, for requests that must reach the server in order
// with Qt's (on Qt's windows); null when the program does not run on X11.
xcb_connection_t* qtConnection();

} // namespace velled::x11
