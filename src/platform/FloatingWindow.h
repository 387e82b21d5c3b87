#pragma once

#include <QPoint>
#include <QRegion>
#include <QSizeF>

#include <functional>

class QPainterPath;
class QWidget;

namespace velled {

// Small always-on-top windows that float over every workspace: the pill, its tools bar,
// the subtasks list. They never take the focus when they appear and stay out of the
// task bar and pagers. On X11 this goes through EWMH (sticky on every desktop, above,
// skip taskbar and pager) and the SHAPE extension; elsewhere only the Qt flags apply
// and the outline is just kept.
namespace floating {

struct Options {
    // A window with a text field must be able to take the keyboard; the others never do.
    bool acceptsFocus = false;
};

// Sets the window flags and attributes; call before the window is first shown. The
// window keeps its active colours (keepActiveColours).
void configure(QWidget* window, const Options& options = {});

// Paints the window and everything in it with the active colours of its palette while
// it is not the active window, as the windows that never take the focus are: a style
// that dims inactive windows (their text greyed towards the ground) would otherwise
// paint them dimmed all the time. Follows every later palette the window or a widget in
// it takes, however it comes: the application's palette or style set anew, a platform
// theme's change (one that sets its palette on each widget included), the window's own.
void keepActiveColours(QWidget* window);

// Shows (or raises) the window without activating it, on every desktop.
void show(QWidget* window);

// What a translucent window shows, in its own coordinates; empty: the whole window. It
// takes pointer input only there (unless it takes none at all), so clicks on its clear
// margins reach the windows below. Without a compositing manager, X shows a translucent
// window's clear pixels black: the window is then cut to its outline, and the clear and
// half-clear pixels inside it are laid on the window's base colour. With one, the whole
// window shows, soft shadows too. Any translucent window may have an outline (popovers
// and the day's panels as well as the configured ones); each follows a compositing
// manager that starts or stops.
void setOutline(QWidget* window, const QRegion& outline);
QRegion outline(const QWidget* window);
// The outline as the pixels a path made for the window's size covers, kept as the window
// resizes (a rounded card, a popover's body inside its shadow).
void setOutlineShape(QWidget* window, std::function<QPainterPath(QSizeF)> shape);

// The pixels a filled path covers, as an outline.
QRegion regionOf(const QPainterPath& path);

// Whether a compositing manager draws the windows (on X11, whether one owns the
// screen's _NET_WM_CM_S selection); true where this cannot be told.
bool compositing();

// Asks for the window's top-left corner at `position` (global) when the window is
// elsewhere on the screen, whatever Qt believes: under a window manager that takes each
// window into a frame, Qt can take a window for being at the frame's first place (the
// screen's corner) for a moment after mapping it, and a resize then sends it there.
void keepAt(QWidget* window, QPoint position);

} // namespace floating
} // namespace velled
