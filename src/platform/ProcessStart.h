#pragma once

#include <QtGlobal>

namespace velled {

// Milliseconds since the kernel started this process (10 ms resolution), for the
// start-up figure in the log; -1 when /proc does not tell.
qint64 millisecondsSinceProcessStart();

} // namespace velled
