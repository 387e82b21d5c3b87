#pragma once

#include "sources/SourceSettings.h"

namespace velled::test {

// What a test stores as the user had it set up (before a run, or in between as nobody's
// run): a writer of its own, never put back.
inline SourceRun setUp(SourceSettings& settings) { return settings.writer(QStringLiteral("the test's set-up")); }

} // namespace velled::test
