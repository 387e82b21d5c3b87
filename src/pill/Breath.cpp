#include "pill/Breath.h"

#include "ui/Animations.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

namespace velled {

namespace {

qreal eased(qreal t)
{
    static const QEasingCurve ease = Animations::easeInEaseOut();
    return ease.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// Where on the way up the eased value reaches `value`.
qreal progressReaching(qreal value)
{
    qreal low = 0;
    qreal high = 1;
    for (int i = 0; i < 40; ++i) {
        const qreal middle = (low + high) / 2;
        (eased(middle) < value ? low : high) = middle;
    }
    return high;
}

} // namespace

Breath::Breath(int oneWayMs, int stepsEachWay, QObject* parent) : QObject(parent), m_oneWayMs(std::max(1, oneWayMs))
{
    const int steps = std::max(1, stepsEachWay);
    std::vector<int> up;
    for (int k = 1; k <= steps; ++k)
        up.push_back(int(std::lround(progressReaching(qreal(k) / steps) * m_oneWayMs)));
    m_wakes = up;
    for (int k = 1; k <= steps; ++k)
        m_steps.push_back(qreal(k) / steps);
    // On the way down the same values come back, mirrored.
    for (int k = steps - 1; k >= 0; --k) {
        m_wakes.push_back(2 * m_oneWayMs - (k == 0 ? 0 : up[size_t(k - 1)]));
        m_steps.push_back(qreal(k) / steps);
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Breath::wake);
}

qreal Breath::valueAt(qint64 phaseMs) const
{
    const qint64 cycle = 2 * qint64(m_oneWayMs);
    const qint64 p = ((phaseMs % cycle) + cycle) % cycle;
    return p <= m_oneWayMs ? eased(qreal(p) / m_oneWayMs) : eased(qreal(cycle - p) / m_oneWayMs);
}

qint64 Breath::phase() const
{
    const qint64 cycle = 2 * qint64(m_oneWayMs);
    return (m_phaseAtStart + (m_state == State::running ? m_clock.elapsed() : 0)) % cycle;
}

void Breath::start()
{
    if (m_state == State::running)
        return;
    if (m_state == State::stopped) {
        m_phaseAtStart = 0;
        m_handedOn = 0;
    }
    m_state = State::running;
    m_clock.start();
    const qint64 now = phase();
    // The first wake after where the cycle stands.
    int next = 0;
    while (next < int(m_wakes.size()) && m_wakes[size_t(next)] <= now)
        ++next;
    scheduleAfter(next - 1, now);
}

void Breath::pause()
{
    if (m_state != State::running)
        return;
    m_phaseAtStart = phase();
    m_state = State::paused;
    m_timer.stop();
}

void Breath::stop()
{
    m_state = State::stopped;
    m_phaseAtStart = 0;
    m_timer.stop();
}

void Breath::scheduleAfter(int wakeIndex, qint64 phaseMs)
{
    m_next = (wakeIndex + 1) % int(m_wakes.size());
    // Forward round the cycle from where it stands to the next wake.
    const qint64 cycle = 2 * qint64(m_oneWayMs);
    const qint64 ahead = ((m_wakes[size_t(m_next)] - phaseMs) % cycle + cycle) % cycle;
    m_timer.start(int(ahead));
}

void Breath::wake()
{
    if (m_state != State::running)
        return;
    // The timer may fire a little early or late: the wake counts as the one it was set
    // for, so the steps stay whole and none is taken twice. Woken far later (the machine
    // slept), it goes on from the last wake already passed.
    const qint64 now = phase();
    const qint64 cycle = 2 * qint64(m_oneWayMs);
    const int count = int(m_wakes.size());
    int reached = m_next;
    for (int i = 0; i < count; ++i) {
        const int following = (reached + 1) % count;
        if ((now - m_wakes[size_t(following)] + cycle) % cycle >= cycle / 2)
            break;
        reached = following;
    }
    scheduleAfter(reached, now);
    // Woken so late that the value has come back to where it was: nothing to draw.
    const qreal value = m_steps[size_t(reached)];
    if (value == m_handedOn)
        return;
    m_handedOn = value;
    if (onValue)
        onValue(value);
}

} // namespace velled
