#pragma once

#include "files/FileIO.h"

#include <utility>

namespace velled::test {

// A stand-in for the file system's link and no-replace rename while it lives: it answers
// as a file system without them, or acts as another program just before the call.
class NameCallStandIn {
public:
    explicit NameCallStandIn(files::NameCallHook hook) { files::setNameCallHookForTests(std::move(hook)); }
    ~NameCallStandIn() { files::setNameCallHookForTests({}); }
    NameCallStandIn(const NameCallStandIn&) = delete;
    NameCallStandIn& operator=(const NameCallStandIn&) = delete;
};

} // namespace velled::test
