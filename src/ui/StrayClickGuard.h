#pragma once

class QAbstractButton;
class QWidget;

namespace velled::stray_clicks {

// A button that forgets or removes something takes only the presses meant for it. When a
// relayout brings it under a resting pointer (the row above removed, a pane shrunk), the
// second click of a double click begun on something else would land on it. Such a press
// is refused: one that lands within the desktop's double-click distance of the press
// before, which landed elsewhere, within the double-click interval (at least half a
// second). A press anywhere else acts, however the pointer got there (a jump, a touch or
// pen tap, a pointer placed by an assistive tool), and so does every key press.
void guard(QAbstractButton* button);

// Follows the presses in the widget's window from now on, so its guarded buttons know where
// the press before landed. A guarded button does this once shown; a view that may bring
// one under the pointer does it when it shows.
void watchWindow(QWidget* widget);

} // namespace velled::stray_clicks
