#pragma once

#include "platform/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QObject>

#include <chrono>

namespace velled {

// Turns the system's sleep and wake announcements, the passing of midnight and jumps of
// the wall clock into plain signals. Sleep that was not announced (no logind, or its
// signal came too late) is found by the wall clock running ahead of the monotonic one,
// which stands still while the machine sleeps.
class SystemEventWatcher final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds checkInterval{30};
    // A wall clock that ran further ahead than this since the last check means the
    // machine slept (or the clock was set).
    static constexpr std::chrono::seconds jumpTolerance{60};

    explicit SystemEventWatcher(Clock& clock, QObject* parent = nullptr);

    // Arms the midnight timer and the clock check.
    void start();

public slots:
    // logind's PrepareForSleep: true before the machine sleeps, false after it woke.
    void prepareForSleep(bool sleeping);

signals:
    void willSleep();
    void didWake();
    // The machine slept at some point after `since` without announcing it, and woke now.
    void sleptUnnoticed(const QDateTime& since);
    // The local calendar date changed.
    void calendarDayChanged();

private:
    void armDayTimer();
    void armCheck();
    void check();
    void rebase();
    void noticeDateChange();

    Clock& m_clock;
    Timeout m_dayTimer;
    Timeout m_check;
    QDate m_date;
    QDateTime m_lastWall;
    qint64 m_lastMonotonic = 0;
    bool m_sleeping = false;
};

} // namespace velled
