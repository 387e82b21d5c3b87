#pragma once

class QAbstractButton;
class QWidget;

namespace velled::stray_clicks {

// A button that forgets or removes something takes only the presses meant for it. When a
// relayout brings it under a resting pointer (the row above removed, a pane shrunk), the
// second click of a double click begun on something else would land on it. Such a press
// is refused: one that comes within the double-click interval (at least half a second) of
// the press before, which landed elsewhere, while the pointer has not been outside the
// button since. A press after that, or after the pointer came onto the button from
// outside, counts.
void guard(QAbstractButton* button);

// Follows the presses in the widget's window from now on, so its guarded buttons know what
// the press before landed on. A guarded button does this once shown; a view that may bring
// one under the pointer does it when it shows.
void watchWindow(QWidget* widget);

} // namespace velled::stray_clicks
