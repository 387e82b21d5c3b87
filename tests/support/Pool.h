#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

namespace velled::test {

// Lets every read on the pool end, and whatever it resumes, before the objects it resumes
// into go: a resumed read may start one more.
inline void drainPool()
{
    for (int round = 0; round < 5; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace velled::test
