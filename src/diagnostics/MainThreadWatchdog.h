#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace velled {

class AnomalyLog;
class Clock;

// Watches the main thread from a thread of its own and reports a hang when one turn of
// the main event loop has run for more than 2 s, then again every 30 s while it lasts.
//
// The main thread marks where each turn starts (its first event, seen by an
// application-wide event filter) and ends (the dispatcher's aboutToBlock), and arms a
// kernel timer for the 2 s mark at the start of each turn; a turn that came alone stops
// it again at its end. The watchdog thread sleeps on that timer, so an idle program
// costs nothing: no periodic wake-ups on either thread.
// The stall is measured from the start of the turn, so a 1.5 s stall is never called a
// hang and a 2.5 s one always is.
class MainThreadWatchdog {
public:
    static constexpr qint64 kHangThresholdMs = 2000;
    static constexpr qint64 kCooldownMs = 30'000;

    // Made on the main thread; `clock` is read on the watchdog thread once start() ran,
    // so it must be safe to read there (the system clock is). It also dates the reports.
    MainThreadWatchdog(Clock& clock, AnomalyLog& log);
    // Stops and joins the thread.
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // Main thread: follows the event loop and starts the thread. Does nothing when running.
    void start();
    // Main thread: ends the thread and waits for it.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // Main thread: a turn of the event loop starts (its first event) and ends.
    void turnStarted();
    void turnEnded();

    // One check (the thread's step when the timer fires; tests call it directly):
    // reports a hang when due. Returns when to look again while the turn goes on, or
    // nothing when the main thread is between turns.
    std::optional<std::chrono::milliseconds> checkHang();

    // The cooldown gate: true (and remembered) when no hang was reported in the last 30 s.
    bool shouldReportHang(qint64 nowMs);

private:
    class EventStamp;
    void run();
    // Under m_lock: the kernel timer fires after `delay`, or never.
    void armTimer(std::optional<std::chrono::milliseconds> delay);

    Clock& m_clock;
    AnomalyLog& m_log;
    std::unique_ptr<EventStamp> m_stamp;
    QMetaObject::Connection m_blockConnection;

    // Written on the main thread only; lets most events pass without taking the lock.
    std::atomic<bool> m_inTurn = false;
    std::mutex m_lock;
    qint64 m_turnStartedMs = 0;
    quint64 m_turn = 0;
    std::optional<qint64> m_lastAnomalyAtMs;
    // From the start of the turn before to the start of this one.
    qint64 m_turnGapMs = 0;

    int m_timerFd = -1;
    int m_stopFd = -1;
    std::thread m_thread;
};

} // namespace velled
