// A property a target checks: when it fails, the target says which and stops, so
// libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velled::fuzz {

inline void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

} // namespace velled::fuzz
