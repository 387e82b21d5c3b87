#include "day/AwarenessPingScheduler.h"

#include "day/DayStartStore.h"
#include "day/RhythmModeStore.h"
#include "platform/SoundPlayer.h"
#include "platform/VelledDay.h"

#include <algorithm>
#include <cmath>

namespace velled {

namespace {

constexpr double pollSeconds = 60;
constexpr double rePingSeconds = 20;
constexpr double fastSeconds = 5;

std::chrono::milliseconds toMs(double seconds) { return std::chrono::milliseconds(std::llround(seconds * 1000)); }

// The start of the velled-day after the one holding now. Days last 23 to 25 hours,
// so 26 hours after a start always lies in the next day.
QDateTime nextVelledDayStart(const QDateTime& now)
{
    return velledDayStart(velledDayStart(now).addSecs(26 * 3600));
}

} // namespace

AwarenessPingScheduler::AwarenessPingScheduler(AwarenessPingTarget& target, DayStartStore& days,
                                               RhythmModeStore& modes, SoundPlayer& sounds, Clock& clock,
                                               QObject* parent)
    : QObject(parent),
      m_target(target),
      m_days(days),
      m_modes(modes),
      m_sounds(sounds),
      m_clock(clock),
      m_pollingInterval(rhythm::fastPingRequested() ? fastSeconds : pollSeconds),
      m_rePingInterval(rhythm::fastPingRequested() ? fastSeconds : rePingSeconds)
{
    // Inputs of the rules that change without a tick: plan the next wake again.
    connect(&m_modes, &RhythmModeStore::modeChanged, this, &AwarenessPingScheduler::plan);
    connect(&m_days, &DayStartStore::dayStateChanged, this, &AwarenessPingScheduler::plan);
    connect(&m_days, &DayStartStore::activeWeekdaysChanged, this, &AwarenessPingScheduler::plan);
    connect(&m_days, &DayStartStore::vacationUntilChanged, this, &AwarenessPingScheduler::plan);
    connect(&m_days, &DayStartStore::currentDayMarkerChanged, this, &AwarenessPingScheduler::plan);
}

std::optional<qint64> AwarenessPingScheduler::nextPollMonotonicMs() const
{
    return m_poll.isActive() ? m_nextPollMs : std::nullopt;
}

void AwarenessPingScheduler::start()
{
    m_poll.cancel();
    m_started = true;
    m_gridAnchorMs = m_clock.monotonicMs();
    m_lastTickMs.reset();
    m_memory.lastObservedCurrentId = m_target.snapshot().currentId;
    m_memory.lastObservedMode = m_modes.mode();
    plan();
}

PingInputs AwarenessPingScheduler::inputs() const
{
    PingInputs in;
    in.session = m_target.snapshot();
    in.mode = m_modes.mode();
    in.fastPingOverride = rhythm::fastPingOverride();
    in.dayOpen = m_days.isDayOpen();
    return in;
}

void AwarenessPingScheduler::tick()
{
    const QDateTime now = m_clock.now();
    m_lastTickMs = m_clock.monotonicMs();
    // The calls below notify; plan once at the end instead of at every signal.
    m_inTick = true;
    m_days.checkRollover(now);
    m_target.checkDayBoundary();

    const PingTick t = pingrules::tick(inputs(), m_memory, now);
    m_memory = t.memory;
    if (t.expireAwarenessPing) {
        m_target.clearAwarenessPing();
        m_sounds.play(m_sounds.pingConfirmSound(), SoundPlayer::kPingConfirmVolume);
        m_target.autoTriggerWeeklyCard(QStringLiteral("confirmPing"));
    }
    if (t.expirePauseSuggestion)
        m_target.clearPauseSuggestion();
    if (t.expireResumeSuggestion)
        m_target.clearResumeSuggestion();
    switch (t.raise) {
    case PingRaise::none:
        break;
    case PingRaise::awarenessPing:
        m_target.raiseAwarenessPing();
        break;
    case PingRaise::pauseSuggestion:
        m_target.suggestPause();
        break;
    case PingRaise::resumeSuggestion:
        m_target.suggestResume();
        break;
    }
    if (t.raise != PingRaise::none) {
        m_sounds.play(m_sounds.pingSound(), SoundPlayer::kPingVolume);
        m_target.incrementPulse();
    }
    if (t.ensureRePing)
        scheduleRePing();
    m_inTick = false;
    plan();
}

void AwarenessPingScheduler::scheduleRePing()
{
    if (m_rePing.isActive())
        return;
    m_rePing = m_clock.after(toMs(m_rePingInterval), this, [this] { rePingTick(); });
}

void AwarenessPingScheduler::rePingTick()
{
    if (!m_target.snapshot().outstanding()) {
        m_rePing.cancel();
        return;
    }
    m_sounds.play(m_sounds.pingSound(), SoundPlayer::kPingVolume);
    m_target.incrementPulse();
    m_rePing = m_clock.after(toMs(m_rePingInterval), this, [this] { rePingTick(); });
}

void AwarenessPingScheduler::systemDidWake()
{
    if (!m_started)
        return;
    // After the other wake handlers of this turn (the session resumes from its sleep pause).
    m_wakeTick = m_clock.after(std::chrono::milliseconds(0), this, [this] { tick(); });
}

void AwarenessPingScheduler::clockJumped() { plan(); }

void AwarenessPingScheduler::sessionChanged() { plan(); }

void AwarenessPingScheduler::onPollDue()
{
    m_nextPollMs.reset();
    // The wake poll may have run at this very moment; a second one is not idle.
    if (m_lastTickMs == m_clock.monotonicMs()) {
        plan();
        return;
    }
    tick();
}

// Wakes at the first grid point at or after the moment something is due. Wall-clock
// due times become delays from now, so a clock that jumped is handled by planning again.
void AwarenessPingScheduler::plan()
{
    if (!m_started || m_inTick)
        return;
    const QDateTime now = m_clock.now();
    const qint64 monoNow = m_clock.monotonicMs();
    const PingInputs in = inputs();

    std::optional<QDateTime> due = pingrules::nextDue(in, m_memory, now);
    const QDateTime nextDay = nextVelledDayStart(now);
    if (!due || nextDay < *due)
        due = nextDay;
    if (m_days.needsRollover(now) || (in.session.outstanding() && !m_rePing.isActive()))
        due = now;

    const qint64 period = std::max<qint64>(1, toMs(m_pollingInterval).count());
    const qint64 target = monoNow + std::max<qint64>(0, now.msecsTo(*due));
    // First grid point at or after the target, never the anchor itself and never one
    // that has been polled already.
    qint64 steps = std::max<qint64>(1, (target - m_gridAnchorMs + period - 1) / period);
    if (m_lastTickMs && m_gridAnchorMs + steps * period <= *m_lastTickMs)
        steps = (*m_lastTickMs - m_gridAnchorMs) / period + 1;
    const qint64 at = m_gridAnchorMs + steps * period;

    if (m_poll.isActive() && m_nextPollMs == at)
        return;
    m_nextPollMs = at;
    m_poll = m_clock.after(std::chrono::milliseconds(std::max<qint64>(0, at - monoNow)), this,
                           [this] { onPollDue(); });
}

} // namespace velled
