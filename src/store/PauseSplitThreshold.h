#pragma once

#include <chrono>

namespace velled {

// A finished pause at least this long splits a Folvin's stripe on the day-line, and a
// sleep this long restarts the rhythm's work phase: 1200 s, or 30 s when
// VELLED_FAST_PAUSE is present. Read once, at first use.
std::chrono::seconds pauseSplitThreshold();

// The same rule, read from the environment on every call.
std::chrono::seconds readPauseSplitThreshold();

} // namespace velled
