/*
 * Detects turns of the main event loop that run too long, using a second thread that sleeps until
 * a timer is due. The first event after the loop has rested calls turnStarted(), which notes the
 * time and arms the timer; the dispatcher's aboutToBlock signal calls turnEnded(). If the timer
 * fires, run() calls checkHang(), which reports a turn that is over the threshold and sets the
 * timer again. The turn's start, its number and the last report time are shared by both threads
 * under m_lock.
 */
#include "diagnostics/MainThreadWatchdog.h"

#include "diagnostics/AnomalyLog.h"
#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace velled {

// An application-wide event filter used purely as a signal that the loop is busy; it also serves
// as the context of the aboutToBlock connection, so deleting it ends both.
class MainThreadWatchdog::EventStamp : public QObject {
public:
    explicit EventStamp(MainThreadWatchdog& watchdog) : m_watchdog(watchdog) {}

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        // Once a turn is marked, further events in it cost one atomic read and take no lock. The
        // relaxed order is enough because the turn's other data is read and written under m_lock.
        if (!m_watchdog.m_inTurn.load(std::memory_order_relaxed))
            m_watchdog.turnStarted();
        // False lets the event travel on to its receiver.
        return false;
    }

private:
    MainThreadWatchdog& m_watchdog;
};

MainThreadWatchdog::MainThreadWatchdog(Clock& clock, AnomalyLog& log)
    : m_clock(clock)
    , m_log(log)
    , m_timerFd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
    , m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

MainThreadWatchdog::~MainThreadWatchdog()
{
    stop();
    if (m_timerFd >= 0)
        ::close(m_timerFd);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

void MainThreadWatchdog::start()
{
    // Does nothing while the thread runs, or when either descriptor could not be created.
    if (m_thread.joinable() || m_timerFd < 0 || m_stopFd < 0)
        return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        m_stamp = std::make_unique<EventStamp>(*this);
        app->installEventFilter(m_stamp.get());
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread())) {
            m_blockConnection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_stamp.get(),
                                                 [this] { turnEnded(); }, Qt::DirectConnection);
        }
    }
    // start() itself runs inside a turn, often a long one (the launch).
    turnStarted();
    m_thread = std::thread([this] { run(); });
}

void MainThreadWatchdog::stop()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        // Makes the descriptor readable, which wakes the thread from a poll() that has no timeout;
        // without it join() could wait forever.
        [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
        uint64_t drained = 0;
        // Takes the counter back to zero, or the thread of a later start() would see the old stop
        // request and return at once.
        [[maybe_unused]] const ssize_t read = ::read(m_stopFd, &drained, sizeof drained);
    }
    QObject::disconnect(m_blockConnection);
    // Deleting the filter object also takes it off the application.
    m_stamp.reset();
    std::lock_guard guard(m_lock);
    m_inTurn.store(false, std::memory_order_relaxed);
    armTimer(std::nullopt);
}

void MainThreadWatchdog::run()
{
    pthread_setname_np(pthread_self(), "velled-watchdog");
    pollfd fds[2] = {{m_timerFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        // A signal can interrupt poll(); the loop then simply waits again.
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            return;
        if (fds[0].revents & POLLIN) {
            uint64_t expirations = 0;
            // Reading clears the expiry. Left unread, the descriptor would stay readable and
            // poll() would return without waiting.
            [[maybe_unused]] const ssize_t n = ::read(m_timerFd, &expirations, sizeof expirations);
            checkHang();
        }
    }
}

void MainThreadWatchdog::armTimer(std::optional<std::chrono::milliseconds> delay)
{
    if (m_timerFd < 0)
        return;
    // All zeros disarms a timerfd, which is what no delay means here. A real delay is therefore
    // raised to at least 1 ms. The interval stays zero, so the timer fires once: 2010 ms becomes 2
    // s and 10,000,000 ns.
    itimerspec due{};
    if (delay) {
        const qint64 ms = std::max<qint64>(1, delay->count());
        due.it_value.tv_sec = ms / 1000;
        due.it_value.tv_nsec = (ms % 1000) * 1'000'000;
    }
    ::timerfd_settime(m_timerFd, 0, &due, nullptr);
}

void MainThreadWatchdog::turnStarted()
{
    std::lock_guard guard(m_lock);
    m_inTurn.store(true, std::memory_order_relaxed);
    const qint64 now = m_clock.monotonicMs();
    // Measured from start to start of neighbouring turns; turnEnded() uses it to decide whether to
    // stop the timer.
    m_turnGapMs = now - m_turnStartedMs;
    m_turnStartedMs = now;
    ++m_turn;
    // Just past the threshold: a hang is "more than" 2 s.
    armTimer(std::chrono::milliseconds(kHangThresholdMs + 10));
}

void MainThreadWatchdog::turnEnded()
{
    if (!m_inTurn.load(std::memory_order_relaxed))
        return;
    std::lock_guard guard(m_lock);
    m_inTurn.store(false, std::memory_order_relaxed);
    // A turn that came alone stops the timer, so that it wakes no one 2 s later. In a run
    // of turns less than 2 s apart it is left set: the next turn moves it on anyway, and
    // stopping it each time would cost a system call per turn.
    if (m_turnGapMs >= kHangThresholdMs)
        armTimer(std::nullopt);
}

// Runs on the watchdog thread after the timer fires. Returns the delay it armed, or nothing when
// no turn is running or the turn changed during the check.
std::optional<std::chrono::milliseconds> MainThreadWatchdog::checkHang()
{
    const qint64 now = m_clock.monotonicMs();
    qint64 stuckMs = 0;
    quint64 turn = 0;
    std::optional<std::chrono::milliseconds> next;
    {
        std::lock_guard guard(m_lock);
        if (!m_inTurn.load(std::memory_order_relaxed))
            return std::nullopt;
        turn = m_turn;
        stuckMs = now - m_turnStartedMs;
        // The timer can belong to an earlier turn. If the present one is 1500 ms old, the next
        // look comes in 2000 - 1500 + 10 = 510 ms.
        if (stuckMs <= kHangThresholdMs)
            next = std::chrono::milliseconds(kHangThresholdMs - stuckMs + 10);
    }
    if (!next) {
        // Called with m_lock released, because shouldReportHang() takes it itself.
        if (shouldReportHang(now)) {
            const double elapsed = double(stuckMs) / 1000.0;
            // The event is posted to the stuck thread, so it is recorded only once that thread's
            // loop runs again. The date passed along keeps the moment of detection, by this
            // object's clock.
            m_log.report(AnomalyEvent::Kind::mainThreadHang,
                         QString::asprintf("Main thread unresponsive for %.1fs", elapsed),
                         {{QStringLiteral("elapsed_seconds"), QString::asprintf("%.2f", elapsed)}}, m_clock.now());
        }
        std::lock_guard guard(m_lock);
        // m_lastAnomalyAtMs holds a value here: shouldReportHang() has either just set it or
        // refused because of it. The next look falls at the end of the cooldown, so a turn that
        // stays stuck is reported again.
        next = std::chrono::milliseconds(std::max<qint64>(1, *m_lastAnomalyAtMs + kCooldownMs - now));
    }
    std::lock_guard guard(m_lock);
    // The turn may have ended meanwhile: the timer is then the next turn's business.
    if (!m_inTurn.load(std::memory_order_relaxed) || m_turn != turn)
        return std::nullopt;
    armTimer(next);
    return next;
}

// Tests and stores the time under one lock. A report is allowed again once exactly kCooldownMs has
// passed.
bool MainThreadWatchdog::shouldReportHang(qint64 nowMs)
{
    std::lock_guard guard(m_lock);
    if (m_lastAnomalyAtMs && nowMs - *m_lastAnomalyAtMs < kCooldownMs)
        return false;
    m_lastAnomalyAtMs = nowMs;
    return true;
}

} // namespace velled
