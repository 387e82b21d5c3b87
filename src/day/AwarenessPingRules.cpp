/*
 * Decides from a session snapshot and the remembered times what a poll expires or raises, and when
 * the next poll is worth running. tick changes only its own copies, so the caller has to store the
 * returned memory and carry out the actions. nextDue follows the same conditions without acting on
 * them; a threshold or condition changed in one has to change in the other, or the poll wakes too
 * late or finds nothing to do.
 */
#include "day/AwarenessPingRules.h"

#include <algorithm>
#include <cmath>

namespace velled {

SessionSnapshot SessionSnapshot::of(const Folvin* current, bool pingActive, bool pauseSuggested, bool resumeSuggested)
{
    SessionSnapshot s;
    if (current) {
        s.currentId = current->id;
        if (const PauseInterval* open = current->openPause())
            s.openPause = OpenPause{open->kind, open->startedAt};
    }
    s.pingActive = pingActive;
    s.pauseSuggested = pauseSuggested;
    s.resumeSuggested = resumeSuggested;
    return s;
}

} // namespace velled

namespace velled::pingrules {

namespace {

// All comparisons are made in whole milliseconds, the resolution of the clock.
qint64 ms(double seconds) { return qint64(std::llround(seconds * 1000.0)); }

constexpr qint64 pingMaxMs = qint64(pingMaxDurationSeconds * 1000);

void earliest(std::optional<QDateTime>& due, const QDateTime& candidate)
{
    if (!due || candidate < *due)
        due = candidate;
}

} // namespace

PingTick tick(const PingInputs& inputs, const PingMemory& memory, const QDateTime& now)
{
    PingTick out;
    out.memory = memory;
    SessionSnapshot s = inputs.session;
    const rhythm::Lengths lengths = rhythm::lengthsFor(inputs.mode, inputs.fastPingOverride);

    // Read before the expiries, so an item that expires in this very tick still asks for the
    // repeat timer.
    out.ensureRePing = s.outstanding();

    // A new mode or a new current Folvin restarts the cadence at now. This comes before the expiry
    // checks, so a ping still showing then gets a fresh 120 s.
    if (!out.memory.lastObservedMode || *out.memory.lastObservedMode != inputs.mode) {
        out.memory.lastObservedMode = inputs.mode;
        out.memory.lastPingAt = s.currentId ? std::optional(now) : std::nullopt;
    }
    if (s.currentId != out.memory.lastObservedCurrentId) {
        out.memory.lastObservedCurrentId = s.currentId;
        out.memory.lastPingAt = s.currentId ? std::optional(now) : std::nullopt;
    }
    const std::optional<QDateTime>& lastPingAt = out.memory.lastPingAt;

    // Strictly more than the limit: at 120000 ms the ping stays, at 120001 ms it expires. Clearing
    // the flag in the local snapshot lets the raise checks below treat the ping as gone already.
    if (s.pingActive && lastPingAt && lastPingAt->msecsTo(now) > pingMaxMs) {
        s.pingActive = false;
        out.expireAwarenessPing = true;
    }
    if (s.pauseSuggested && lastPingAt && lastPingAt->msecsTo(now) > pingMaxMs) {
        s.pauseSuggested = false;
        out.expirePauseSuggestion = true;
    }
    if (s.resumeSuggested && s.inRhythmBreak()
        && s.openPause->startedAt.msecsTo(now) > ms(lengths.resumeLimit)) {
        s.resumeSuggested = false;
        out.expireResumeSuggestion = true;
    }

    if (!inputs.dayOpen || !s.currentId)
        return out;

    if (s.inRhythmBreak() && !s.resumeSuggested) {
        if (lengths.breakLength && s.openPause->startedAt.msecsTo(now) >= ms(*lengths.breakLength)) {
            out.raise = PingRaise::resumeSuggestion;
            out.ensureRePing = true;
        }
        return out;
    }
    if (s.isPaused() || s.pingActive || s.pauseSuggested)
        return out;
    // Without a reference time this tick only starts the cadence; the first raise comes a full
    // work length later.
    if (!lastPingAt) {
        out.memory.lastPingAt = now;
        return out;
    }
    if (lastPingAt->msecsTo(now) < ms(lengths.work))
        return out;

    out.raise = inputs.mode == RhythmMode::off ? PingRaise::awarenessPing : PingRaise::pauseSuggestion;
    out.ensureRePing = true;
    out.memory.lastPingAt = now;
    return out;
}

std::optional<QDateTime> nextDue(const PingInputs& inputs, const PingMemory& memory, const QDateTime& now)
{
    const SessionSnapshot& s = inputs.session;
    const rhythm::Lengths lengths = rhythm::lengthsFor(inputs.mode, inputs.fastPingOverride);

    // A change the next tick has to take note of.
    if (!memory.lastObservedMode || *memory.lastObservedMode != inputs.mode
        || s.currentId != memory.lastObservedCurrentId)
        return now;

    std::optional<QDateTime> due;
    // The extra millisecond matches the strict comparison in tick; waking at exactly 120 s would
    // expire nothing.
    if (memory.lastPingAt && (s.pingActive || s.pauseSuggested))
        earliest(due, memory.lastPingAt->addMSecs(pingMaxMs + 1));
    if (s.resumeSuggested && s.inRhythmBreak())
        earliest(due, s.openPause->startedAt.addMSecs(ms(lengths.resumeLimit) + 1));

    if (!inputs.dayOpen || !s.currentId)
        return due;

    if (s.inRhythmBreak()) {
        // A break without a length adds no due time, so only an open resume suggestion can still
        // expire.
        if (!s.resumeSuggested && lengths.breakLength)
            earliest(due, s.openPause->startedAt.addMSecs(ms(*lengths.breakLength)));
        return due;
    }
    if (s.isPaused() || s.pingActive || s.pauseSuggested)
        return due;
    if (!memory.lastPingAt)
        return now;
    // No extra millisecond here, since tick raises as soon as the elapsed time equals the work
    // length.
    earliest(due, memory.lastPingAt->addMSecs(ms(lengths.work)));
    return due;
}

} // namespace velled::pingrules
