#pragma once

class QAbstractButton;

namespace velled::stray_clicks {

// A button that forgets or removes something takes only the presses meant for it. A double,
// triple or longer click at rest is one burst: each press lands within the desktop's
// double-click distance (at least 4 px) of the press before, within its double-click time
// (at least half a second), the pointer staying there in between. When the first press
// removes a row, closes a dialog or a menu, the rest of the burst falls on whatever a
// relayout or the window below brought under the pointer; so such a button acts only on a
// burst that began on it. Every press of every window of the program counts, on the
// screen, so a burst begun in a dialog that closes still counts in the window below. A
// press after a pause, one away from the press before (a jump, a touch or pen tap there, a
// pointer moved off and back), and every key press act.
void guard(QAbstractButton* button);

} // namespace velled::stray_clicks
