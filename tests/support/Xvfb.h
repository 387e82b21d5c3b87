#pragma once

#include <sys/types.h>

namespace velled::test {

// Starts Xvfb on a free display (reached through its abstract socket alone, so nothing is
// left in /tmp) and returns the display's number, or -1 when it does not come up. The
// server stops with the process that started it, also when that one is killed.
int startXvfb();
// Stops the server startXvfb started, if any.
void stopXvfb();

// In a forked child before exec: the child stops when the test program dies without
// stopping it (killed at a time limit), so nothing it starts outlives the run.
void stopWithParent(pid_t parent);

} // namespace velled::test
