#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace velled {

// Runs a function once on the next event-loop turn however often it is asked for before
// then, so a burst of model changes gives one refresh. Nothing runs once the context
// object is gone; keep the call as a member of that object.
class CoalescedCall {
public:
    CoalescedCall(QObject* context, std::function<void()> fn)
        : m_context(context)
        , m_fn(std::move(fn))
    {
    }
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    void schedule()
    {
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_queued = false;
                m_fn();
            },
            Qt::QueuedConnection);
    }

private:
    QObject* m_context;
    std::function<void()> m_fn;
    bool m_queued = false;
};

} // namespace velled
