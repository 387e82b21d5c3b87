#pragma once

#include "day/AwarenessPingRules.h"
#include "platform/Clock.h"

#include <QObject>

namespace velled {

class DayStartStore;
class RhythmModeStore;
class SoundPlayer;

// What the scheduler reads and raises in the focus session store, bound by the
// application. Raising a field and clearing it follow the store's own rules (a pause
// suggestion only for a running Folvin, a resume suggestion only for a paused one).
class AwarenessPingTarget {
public:
    virtual ~AwarenessPingTarget() = default;

    virtual SessionSnapshot snapshot() const = 0;
    virtual void checkDayBoundary() = 0;
    virtual void raiseAwarenessPing() = 0; // the ping is about the current Folvin
    virtual void suggestPause() = 0;
    virtual void suggestResume() = 0;
    virtual void clearAwarenessPing() = 0;
    virtual void clearPauseSuggestion() = 0;
    virtual void clearResumeSuggestion() = 0;
    virtual void incrementPulse() = 0;
    virtual void autoTriggerWeeklyCard(const QString& trigger) = 0;
};

// While a Folvin runs, raises awareness pings (rhythm off) or pause and resume
// suggestions (rhythm on), repeats the sound while something is outstanding and
// expires what nobody answered. Decisions are pingrules::tick(); the poll runs on a
// fixed grid (60 s, 5 s with VELLED_FAST_PING) but only wakes on a grid point where
// something is due, and re-plans whenever an input changes.
class AwarenessPingScheduler : public QObject {
    Q_OBJECT
public:
    AwarenessPingScheduler(AwarenessPingTarget& target, DayStartStore& days, RhythmModeStore& modes,
                           SoundPlayer& sounds, Clock& clock, QObject* parent = nullptr);

    double pollingInterval() const { return m_pollingInterval; }
    double rePingInterval() const { return m_rePingInterval; }
    const PingMemory& memory() const { return m_memory; }
    bool isRePinging() const { return m_rePing.isActive(); }
    // When the next poll will run, on the monotonic clock; none before start().
    std::optional<qint64> nextPollMonotonicMs() const;

    void start();
    // One poll, now.
    void tick();
    void scheduleRePing();
    void rePingTick();

    // The machine woke: poll at once; nothing missed during the sleep fires in a burst,
    // since every decision is taken from the clock as it is now.
    void systemDidWake();
    // The wall clock moved by itself (time set, time zone changed): plan again.
    void clockJumped();
    // The running Folvin, its pauses or an outstanding item changed.
    void sessionChanged();

private:
    PingInputs inputs() const;
    void plan();
    void onPollDue();

    AwarenessPingTarget& m_target;
    DayStartStore& m_days;
    RhythmModeStore& m_modes;
    SoundPlayer& m_sounds;
    Clock& m_clock;
    const double m_pollingInterval;
    const double m_rePingInterval;

    PingMemory m_memory;
    bool m_started = false;
    bool m_inTick = false;
    qint64 m_gridAnchorMs = 0;
    std::optional<qint64> m_lastTickMs;
    std::optional<qint64> m_nextPollMs;
    Timeout m_poll;
    Timeout m_rePing;
    Timeout m_wakeTick;
};

} // namespace velled
