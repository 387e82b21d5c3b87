#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace velled {

class AnomalyLog;
class Clock;

// Watches the main thread from a thread of its own. Once a second it posts a ping to
// the main thread; when a ping is still waiting and the main thread has been stuck for
// more than 2 s, it reports a hang, at most once every 30 s.
//
// "Stuck since" is the start of the event the main thread is still in: every event it
// dispatches stamps the time (an application-wide event filter, one clock read). The
// time since the last answered ping alone would count the idle time before the
// blockage too, and could call a 1.5 s stall a hang.
class MainThreadWatchdog {
public:
    static constexpr qint64 kPeriodMs = 1000;
    static constexpr qint64 kHangThresholdMs = 2000;
    static constexpr qint64 kCooldownMs = 30'000;

    // Made on the main thread; `clock` is read from the watchdog thread once start()
    // ran, so it must be safe to read there (the system clock is). It also dates the
    // hang reports.
    MainThreadWatchdog(Clock& clock, AnomalyLog& log);
    // Stops and joins the thread.
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // Main thread: installs the event stamp and starts the thread; the first check
    // runs 1 s later. Does nothing when running.
    void start();
    // Main thread: ends the thread and waits for it; queued pings are dropped.
    void stop();
    bool isRunning() const;

    // One check (the thread's step; tests call it directly): reports a hang when due
    // and posts a ping when none is waiting. Returns the time until the next check:
    // the period, or less while a stall nears the threshold, so a stall just over it
    // is seen before it ends.
    std::chrono::milliseconds checkHang();

    // Main thread: the answer to a ping.
    void pong();
    // Main thread: the main thread started to handle an event.
    void noteActivity();
    // The cooldown gate: true (and remembered) when no hang was reported in the last 30 s.
    bool shouldReportHang(qint64 nowMs);

    bool pingPending() const;

private:
    class EventStamp;
    void run();

    Clock& m_clock;
    AnomalyLog& m_log;
    // Lives on the main thread: pings are delivered to it.
    std::unique_ptr<QObject> m_mainContext;
    std::unique_ptr<EventStamp> m_stamp;

    std::atomic<qint64> m_lastActivityMs;
    mutable std::mutex m_lock;
    bool m_pingPending = false;
    std::optional<qint64> m_lastAnomalyAtMs;

    std::mutex m_threadLock;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    std::thread m_thread;
};

} // namespace velled
