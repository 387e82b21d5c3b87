/*
 * Compares the wall clock with the monotonic one against a shared baseline, m_lastWall and
 * m_lastMonotonic, and emits signals for sleep, wake and a new date. start has to run first: it
 * sets the baseline and arms the two timers, which then arm themselves again. An announced wake
 * resets the baseline too, so the next check does not report the same sleep a second time.
 */
#include "store/SystemEventWatcher.h"

#include "files/Log.h"

namespace velled {

SystemEventWatcher::SystemEventWatcher(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void SystemEventWatcher::start()
{
    m_date = m_clock.now().date();
    rebase();
    armDayTimer();
    armCheck();
}

void SystemEventWatcher::rebase()
{
    m_lastWall = m_clock.now();
    m_lastMonotonic = m_clock.monotonicMs();
}

void SystemEventWatcher::armDayTimer()
{
    const QDateTime now = m_clock.now();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0), now.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
    // The monotonic timer stands still during sleep and a coarse timer may fire a little
    // early: every firing checks the date and arms again.
    const qint64 delay = midnight.isValid() ? qMax<qint64>(now.msecsTo(midnight), 0) + 50 : 60'000;
    m_dayTimer = m_clock.after(std::chrono::milliseconds(delay), this, [this] {
        noticeDateChange();
        armDayTimer();
    });
}

void SystemEventWatcher::armCheck()
{
    m_check = m_clock.after(checkInterval, this, [this] {
        check();
        armCheck();
    });
}

void SystemEventWatcher::noticeDateChange()
{
    const QDate today = m_clock.now().date();
    if (today == m_date)
        return;
    m_date = today;
    emit calendarDayChanged();
}

void SystemEventWatcher::check()
{
    // For example, 630 s of wall time over 30 s of monotonic time is a drift of 600 s, well beyond
    // the 60 s tolerance. A jump backwards only arms the day timer again.
    const QDateTime now = m_clock.now();
    const qint64 wallMs = m_lastWall.msecsTo(now);
    const qint64 monotonicMs = m_clock.monotonicMs() - m_lastMonotonic;
    const qint64 drift = wallMs - monotonicMs;
    const qint64 tolerance = std::chrono::milliseconds(jumpTolerance).count();
    if (drift > tolerance || drift < -tolerance) {
        if (drift > tolerance && !m_sleeping) {
            log::notice(logLifecycle(), QStringLiteral("clock jumped %1 s ahead → treating it as sleep").arg(drift / 1000));
            // rebase overwrites m_lastWall, so the old value is copied first for the signal.
            const QDateTime since = m_lastWall;
            rebase();
            emit sleptUnnoticed(since);
        }
        armDayTimer();
    }
    rebase();
    noticeDateChange();
}

void SystemEventWatcher::prepareForSleep(bool sleeping)
{
    if (sleeping) {
        // A repeated announcement does not emit willSleep again.
        if (m_sleeping)
            return;
        m_sleeping = true;
        emit willSleep();
        return;
    }
    m_sleeping = false;
    rebase();
    emit didWake();
    noticeDateChange();
    armDayTimer();
}

} // namespace velled
