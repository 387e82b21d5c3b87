#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace velled {

struct TimeoutState;

// Handle of one pending call scheduled through a Clock. Move-only; destroying or
// reassigning it cancels the call, so an owner that goes away never gets called.
class Timeout {
public:
    Timeout() = default;
    Timeout(Timeout&&) noexcept = default;
    Timeout& operator=(Timeout&& other) noexcept;
    Timeout(const Timeout&) = delete;
    Timeout& operator=(const Timeout&) = delete;
    ~Timeout();

    void cancel();
    bool isActive() const;

private:
    friend class Clock;
    explicit Timeout(std::shared_ptr<TimeoutState> state) : m_state(std::move(state)) {}
    std::shared_ptr<TimeoutState> m_state;
};

struct TimeoutState {
    std::function<void()> fn;
    QPointer<QObject> context;
    bool hasContext = false;
    bool done = false;
    std::function<void()> onCancel;

    void fire();
    void cancel();
};

// The one source of "now". Rules that depend on time take it from here, so tests can
// drive them with a fake clock instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time in the local time zone; use it to date events.
    virtual QDateTime now() const = 0;
    // The same in UTC, for comparing moments: no look at the time zone on the way.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
    // Monotonic milliseconds; use it for durations.
    virtual qint64 monotonicMs() const = 0;

    // Calls fn once after delay (measured on the monotonic clock), on the GUI thread,
    // unless the handle is cancelled or the context object is destroyed first.
    [[nodiscard]] Timeout after(std::chrono::milliseconds delay, QObject* context,
                                std::function<void()> fn);

    // Calls at once what after() scheduled and is due by a clock that keeps running while
    // the machine sleeps (the monotonic timers behind after() stop then). Called on wake.
    virtual void checkDeadlines() {}

    // The real clock of the process.
    static Clock& system();

protected:
    virtual void schedule(std::chrono::milliseconds delay, const std::shared_ptr<TimeoutState>& state) = 0;
    static Timeout makeTimeout(std::shared_ptr<TimeoutState> state) { return Timeout(std::move(state)); }
};

class SystemClock final : public Clock {
public:
    // Milliseconds on CLOCK_BOOTTIME, which counts time asleep; replaceable for tests.
    explicit SystemClock(std::function<qint64()> bootMs = {});

    QDateTime now() const override;
    QDateTime nowUtc() const override;
    qint64 monotonicMs() const override;
    void checkDeadlines() override;

protected:
    void schedule(std::chrono::milliseconds delay, const std::shared_ptr<TimeoutState>& state) override;

private:
    struct Deadline {
        qint64 bootMs;
        std::weak_ptr<TimeoutState> state;
    };
    std::function<qint64()> m_bootMs;
    std::vector<Deadline> m_deadlines;
};

} // namespace velled
