#include "diagnostics/MainThreadWatchdog.h"

#include "diagnostics/AnomalyLog.h"
#include "platform/Clock.h"

#include <QCoreApplication>

#include <pthread.h>

namespace velled {

class MainThreadWatchdog::EventStamp : public QObject {
public:
    explicit EventStamp(MainThreadWatchdog& watchdog) : m_watchdog(watchdog) {}

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        m_watchdog.noteActivity();
        return false;
    }

private:
    MainThreadWatchdog& m_watchdog;
};

MainThreadWatchdog::MainThreadWatchdog(Clock& clock, AnomalyLog& log)
    : m_clock(clock)
    , m_log(log)
    , m_mainContext(std::make_unique<QObject>())
    , m_lastActivityMs(clock.monotonicMs())
{
}

MainThreadWatchdog::~MainThreadWatchdog() { stop(); }

void MainThreadWatchdog::start()
{
    if (m_thread.joinable())
        return;
    m_lastActivityMs.store(m_clock.monotonicMs(), std::memory_order_relaxed);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        m_stamp = std::make_unique<EventStamp>(*this);
        app->installEventFilter(m_stamp.get());
    }
    {
        std::lock_guard guard(m_threadLock);
        m_stopRequested = false;
    }
    m_thread = std::thread([this] { run(); });
}

void MainThreadWatchdog::stop()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard guard(m_threadLock);
            m_stopRequested = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // Deleting the filter object also takes it off the application.
    m_stamp.reset();
}

bool MainThreadWatchdog::isRunning() const { return m_thread.joinable(); }

void MainThreadWatchdog::run()
{
    pthread_setname_np(pthread_self(), "velled-watchdog");
    std::chrono::milliseconds delay(kPeriodMs);
    std::unique_lock lock(m_threadLock);
    while (!m_stopRequested) {
        if (m_wake.wait_for(lock, delay, [this] { return m_stopRequested; }))
            break;
        lock.unlock();
        delay = checkHang();
        lock.lock();
    }
}

std::chrono::milliseconds MainThreadWatchdog::checkHang()
{
    const qint64 now = m_clock.monotonicMs();
    bool pending = false;
    {
        std::lock_guard guard(m_lock);
        pending = m_pingPending;
        m_pingPending = true;
    }
    const qint64 stuckMs = now - m_lastActivityMs.load(std::memory_order_relaxed);
    if (pending && stuckMs > kHangThresholdMs && shouldReportHang(now)) {
        const double elapsed = double(stuckMs) / 1000.0;
        m_log.report(AnomalyEvent::Kind::mainThreadHang,
                     QString::asprintf("Main thread unresponsive for %.1fs", elapsed),
                     {{QStringLiteral("elapsed_seconds"), QString::asprintf("%.2f", elapsed)}}, m_clock.now());
    }
    // One ping waits at a time; a blocked thread needs no pile of them.
    if (!pending) {
        QMetaObject::invokeMethod(
            m_mainContext.get(), [this] { pong(); }, Qt::QueuedConnection);
    }
    if (pending && stuckMs <= kHangThresholdMs)
        return std::chrono::milliseconds(std::min(kPeriodMs, kHangThresholdMs - stuckMs + 10));
    return std::chrono::milliseconds(kPeriodMs);
}

void MainThreadWatchdog::pong()
{
    m_lastActivityMs.store(m_clock.monotonicMs(), std::memory_order_relaxed);
    std::lock_guard guard(m_lock);
    m_pingPending = false;
}

void MainThreadWatchdog::noteActivity() { m_lastActivityMs.store(m_clock.monotonicMs(), std::memory_order_relaxed); }

bool MainThreadWatchdog::shouldReportHang(qint64 nowMs)
{
    std::lock_guard guard(m_lock);
    if (m_lastAnomalyAtMs && nowMs - *m_lastAnomalyAtMs < kCooldownMs)
        return false;
    m_lastAnomalyAtMs = nowMs;
    return true;
}

bool MainThreadWatchdog::pingPending() const
{
    std::lock_guard guard(m_lock);
    return m_pingPending;
}

} // namespace velled
