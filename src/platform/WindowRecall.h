#pragma once

#include <functional>

class QWidget;

namespace velled::window_recall {

struct Options {
    // Gives the window the keyboard focus too. Off for a window the program offers by
    // itself rather than one the user asked for.
    bool activate = true;
    // Shows the window while it is hidden; QWidget::show() when empty (a floating window
    // passes floating::show).
    std::function<void(QWidget*)> show;
};

// Brings a window the program keeps back to the user when it is asked for again (a menu
// item, a shortcut, a second launch), from every state the desktop can leave it in:
// hidden, minimized, withdrawn or destroyed by another program, on another workspace,
// behind other windows. A native window that another program destroyed is made anew at
// the window's last place, with everything inside it as it was. Where the window manager
// cannot be asked (not X11, offscreen) the window is shown, raised and activated.
void bringBack(QWidget* window, const Options& options = {});

} // namespace velled::window_recall
