/*
 * Turns launch and wake-up into at most one request each to show the morning screen. Both paths
 * refresh the store's velled-day first and then ask it whether to show, so the verdict rests on
 * the current marker. willSleep leaves a timestamp that didWake uses up to measure the sleep.
 */
#include "day/DayStartScheduler.h"

#include "day/DayStartStore.h"
#include "files/Log.h"
#include "platform/Clock.h"

namespace velled {

DayStartScheduler::DayStartScheduler(DayStartStore& store, Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock)
{
}

void DayStartScheduler::start()
{
    if (m_hasStarted)
        return;
    m_hasStarted = true;
    m_store.checkRollover();
    log::notice(logLifecycle(), QStringLiteral("DayStartScheduler started"));
    eval(QStringLiteral("app-launch"));
}

void DayStartScheduler::willSleep()
{
    m_lastSleepStart = m_clock.now();
    log::notice(logLifecycle(), QStringLiteral("DayStartScheduler: willSleep"));
}

void DayStartScheduler::didWake()
{
    // Wall-clock time: the monotonic clock stands still while the machine sleeps.
    const qint64 sleepMs = m_lastSleepStart ? m_lastSleepStart->msecsTo(m_clock.now()) : 0;
    const qint64 sleepSeconds = sleepMs / 1000;
    // Used up here: a second wake without a sleep before it counts as zero seconds.
    m_lastSleepStart.reset();
    m_store.checkRollover();
    log::notice(logLifecycle(), QStringLiteral("DayStartScheduler: didWake (sleep=%1s)").arg(sleepSeconds));
    // Compared in milliseconds, from 14,400,000 up inclusive; a sleep of 3 h 59 min only gets the
    // rollover check.
    if (sleepMs >= longSleepSeconds * 1000)
        eval(QStringLiteral("wake-long-sleep"));
}

void DayStartScheduler::eval(const QString& reason)
{
    const bool shouldShow = m_store.shouldShowMorningScreen();
    log::notice(logLifecycle(), QStringLiteral("DayStartScheduler eval(%1): shouldShow=%2, state=%3")
                                    .arg(reason, shouldShow ? QStringLiteral("yes") : QStringLiteral("no"),
                                         dayrules::rawValue(m_store.dayState())));
    if (shouldShow && m_showMorningScreen)
        m_showMorningScreen();
}

} // namespace velled
