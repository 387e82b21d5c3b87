#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace velled {

void TimeoutState::fire()
{
    if (done)
        return;
    if (hasContext && !context)
        return;
    done = true;
    onCancel = nullptr;
    auto call = std::move(fn);
    fn = nullptr;
    if (call)
        call();
}

void TimeoutState::cancel()
{
    if (done)
        return;
    done = true;
    fn = nullptr;
    if (auto hook = std::move(onCancel))
        hook();
}

Timeout& Timeout::operator=(Timeout&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

Timeout::~Timeout() { cancel(); }

void Timeout::cancel()
{
    if (m_state)
        m_state->cancel();
    m_state.reset();
}

bool Timeout::isActive() const
{
    return m_state && !m_state->done && (!m_state->hasContext || m_state->context);
}

Timeout Clock::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn)
{
    auto state = std::make_shared<TimeoutState>();
    state->fn = std::move(fn);
    state->context = context;
    state->hasContext = context != nullptr;
    schedule(delay < std::chrono::milliseconds::zero() ? std::chrono::milliseconds::zero() : delay, state);
    return makeTimeout(std::move(state));
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClock::monotonicMs() const
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void SystemClock::schedule(std::chrono::milliseconds delay, const std::shared_ptr<TimeoutState>& state)
{
    QObject* parent = state->context ? state->context.data() : QCoreApplication::instance();
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setTimerType(delay.count() < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QPointer<QTimer> guard(timer);
    std::weak_ptr<TimeoutState> weak = state;
    state->onCancel = [guard] {
        if (guard)
            guard->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, timer, [weak, timer] {
        timer->deleteLater();
        if (auto s = weak.lock())
            s->fire();
    });
    timer->start(delay);
}

} // namespace velled
