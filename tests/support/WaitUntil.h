#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace velled::test {

// How long a test waits for what it expects before it gives up: long enough for a machine
// with every core busy, short enough that a fault shows within the test's time.
inline constexpr int kWaitLimitMs = 10000;

// Runs the deferred deletes of views that rebuilt themselves.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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
// most `limitMs` by the clock.
template <typename F>
bool waitUntil(F condition, int limitMs = kWaitLimitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        flushDeletes();
    }
    return true;
}

} // namespace velled::test
