#pragma once

#include "support/WidgetFinder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace velled::test {

// Turns the event loop (running deferred deletes) until the condition holds, for at
// most 10 s.
template <typename F>
bool waitUntil(F condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        flushDeletes();
    }
    return true;
}

} // namespace velled::test
