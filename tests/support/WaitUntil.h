#pragma once

#include "support/WidgetFinder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace velled::test {

// Delivers the pending layout requests, and those they post in turn, until none is left:
// every widget stands where its layouts put it, however busy the machine.
inline void settleLayouts()
{
    struct Counter : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            seen += event->type() == QEvent::LayoutRequest ? 1 : 0;
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    for (int pass = 0; pass < 100; ++pass) {
        counter.seen = 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (counter.seen == 0)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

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
