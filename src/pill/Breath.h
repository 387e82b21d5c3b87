#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace velled {

// A value easing from 0 to 1 and back, over and over, for marks that breathe. It wakes
// only when the value has moved on by a whole step, so a mark changes by the same
// amount at every wake: fixed intervals would wake for changes too small to see where
// the easing is slow, and jump where it is fast.
class Breath : public QObject {
public:
    enum class State { stopped, running, paused };

    Breath(int oneWayMs, int stepsEachWay, QObject* parent = nullptr);

    // Starts at 0 when stopped; carries on from where it was when paused.
    void start();
    void pause();
    void stop();
    State state() const { return m_state; }

    // Called with the value at every wake.
    std::function<void(qreal)> onValue;

    // When the wakes fall in one cycle (milliseconds from its start at 0, up to the
    // full cycle, back at 0), and the value at a point of the cycle.
    const std::vector<int>& wakes() const { return m_wakes; }
    qreal valueAt(qint64 phaseMs) const;

private:
    qint64 phase() const;
    void wake();
    void scheduleAfter(int wakeIndex, qint64 phaseMs);

    int m_oneWayMs;
    std::vector<int> m_wakes;
    // The value each wake hands on: whole steps, whatever the rounding of its time.
    std::vector<qreal> m_steps;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_phaseAtStart = 0;
    int m_next = 0;
    // The value last handed on; the marks stand at 0 from the start.
    qreal m_handedOn = 0;
    State m_state = State::stopped;
};

} // namespace velled
