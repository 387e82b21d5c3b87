#pragma once

#include "platform/Clock.h"

#include <vector>

namespace velled::test {

// A clock that moves only when told. advance() runs every call that falls due, in
// order, with now() set to each call's due time.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime));

    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }

    void advance(std::chrono::milliseconds delta);
    void advanceSecs(double seconds) { advance(std::chrono::milliseconds(qint64(seconds * 1000))); }
    // Moves the wall clock only (a sleep, a time-zone or clock change); timers are untouched.
    void setNow(const QDateTime& now) { m_now = now; }
    int pendingCount() const;

protected:
    void schedule(std::chrono::milliseconds delay, const std::shared_ptr<TimeoutState>& state) override;

private:
    struct Entry {
        qint64 due;
        quint64 seq;
        std::weak_ptr<TimeoutState> state;
    };
    QDateTime m_now;
    qint64 m_monotonic = 1'000'000;
    quint64 m_seq = 0;
    std::vector<Entry> m_entries;
};

} // namespace velled::test
