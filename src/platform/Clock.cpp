/*
 * Runs a call once after a delay, whether a Qt timer or a check of the boot-time deadlines gets to
 * it first. The scheduled call lives in a shared state that the returned handle owns; the system
 * clock's timer and deadline list hold it only weakly, so dropping the handle drops the call. The
 * state's done flag decides between firing and cancelling: whichever comes first wins and the
 * other does nothing.
 */
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <ctime>

namespace velled {

void TimeoutState::fire()
{
    if (done)
        return;
    // A null context alone is ambiguous: hasContext tells a destroyed object from one that was
    // never given.
    if (hasContext && !context)
        return;
    // The state is finished and emptied before the call, so the function may cancel or reassign
    // its own handle while it runs from the local copy.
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
        // Releasing the old state alone would leave its timer running until it expired; cancelling
        // runs the hook that removes it.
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
    // A negative delay counts as zero, so an overdue call is still scheduled rather than run
    // inside this function.
    schedule(delay < std::chrono::milliseconds::zero() ? std::chrono::milliseconds::zero() : delay, state);
    return makeTimeout(std::move(state));
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

namespace {

qint64 bootTimeMs()
{
    struct timespec t {};
    ::clock_gettime(CLOCK_BOOTTIME, &t);
    // 12 s and 345678901 ns give 12345 ms.
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

SystemClock::SystemClock(std::function<qint64()> bootMs) : m_bootMs(bootMs ? std::move(bootMs) : bootTimeMs) {}

void SystemClock::checkDeadlines()
{
    const qint64 now = m_bootMs();
    // Fired calls may schedule new ones: take the due ones out first.
    std::vector<std::shared_ptr<TimeoutState>> due;
    std::erase_if(m_deadlines, [&](const Deadline& d) {
        const auto state = d.state.lock();
        if (!state || state->done)
            return true;
        if (d.bootMs > now)
            return false;
        // The shared pointer keeps the state alive until its turn, even if an earlier call drops
        // its handle.
        due.push_back(state);
        return true;
    });
    for (const auto& state : due) {
        // The timer that would have fired late goes with it.
        if (auto timerGone = std::move(state->onCancel))
            timerGone();
        // Does nothing if a call earlier in this loop cancelled this one.
        state->fire();
    }
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

QDateTime SystemClock::nowUtc() const { return QDateTime::currentDateTimeUtc(); }

qint64 SystemClock::monotonicMs() const
{
    // Starts at the first call, so only differences between two readings mean anything.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void SystemClock::schedule(std::chrono::milliseconds delay, const std::shared_ptr<TimeoutState>& state)
{
    // As a child of the context, the timer goes when the context does.
    QObject* parent = state->context ? state->context.data() : QCoreApplication::instance();
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    // Coarse timers may be off by about 5 percent, which short delays would feel more.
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
    // Finished entries are cleared on each scheduling, as the list would otherwise grow until the
    // next deadline check.
    std::erase_if(m_deadlines, [](const Deadline& d) {
        const auto s = d.state.lock();
        return !s || s->done;
    });
    m_deadlines.push_back({m_bootMs() + delay.count(), weak});
}

} // namespace velled
