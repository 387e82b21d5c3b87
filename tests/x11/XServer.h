#pragma once

namespace velled::test {

enum class WindowManager { none, openbox };

// Main of the tests that need a real X server: starts Xvfb on a free display (and, when
// asked, openbox on it, waiting until it manages the screen), points the program and
// every XDG folder there, runs the tests, and stops what it started. Returns 77, skipped,
// when Xvfb or the window manager is missing or does not come up.
int runOnXServer(int argc, char** argv, WindowManager manager);

} // namespace velled::test
