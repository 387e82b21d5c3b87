#pragma once

class QWidget;

namespace velled {

// A platform theme may hand a new palette to every widget of the program one by one, as
// qt6ct does on each change of its settings (a ThemeChange to the widget, then the
// theme's palette set on it): each widget would lose the colours the program set on it
// and stop taking its window's. Such a palette is taken as what it stands for, the new
// palette of the application (which the theme sets too): each widget gets back what it
// had set itself and takes the rest from what it sits on, as on any new application
// palette. Call once the application exists.
void followThemePalettes();

// Whether the palette `widget` has just taken is such a theme's, which is about to be
// taken back: what reacts to the widget's palette waits for the one it gets back.
bool takingBackThemePalette(const QWidget* widget);

} // namespace velled
