#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace velled::test {

// Runs the event loop until `done` holds, or gives up after `ms`: the X server answers in
// its own time.
inline bool waitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace velled::test
