#pragma once

#include <QRegion>

class QWidget;

namespace velled {

// Small always-on-top windows that float over every workspace: the pill, its tools bar,
// the subtasks list. They never take the focus when they appear and stay out of the
// task bar and pagers. On X11 this goes through EWMH (sticky on every desktop, above,
// skip taskbar and pager) and the SHAPE extension's input region; elsewhere only the
// Qt flags apply and the input region is just kept.
namespace floating {

struct Options {
    // A window with a text field must be able to take the keyboard; the others never do.
    bool acceptsFocus = false;
};

// Sets the window flags and attributes; call before the window is first shown.
void configure(QWidget* window, const Options& options = {});

// Shows (or raises) the window without activating it, on every desktop.
void show(QWidget* window);

// Limits where the window takes pointer input, in its own coordinates, so the
// transparent margins around a shape let clicks through to the windows below. An empty
// region gives the whole window back.
void setInputRegion(QWidget* window, const QRegion& region);
QRegion inputRegion(const QWidget* window);

// Asks for the window's top-left corner at `position` (global) when the window is
// elsewhere on the screen, whatever Qt believes: under a window manager that takes each
// window into a frame, Qt can take a window for being at the frame's first place (the
// screen's corner) for a moment after mapping it, and a resize then sends it there.
void keepAt(QWidget* window, QPoint position);

} // namespace floating
} // namespace velled
