#pragma once

#include "core/Folvin.h"
#include "day/RhythmMode.h"

#include <QDateTime>
#include <QUuid>

#include <optional>

namespace velled {

// What the ping rules read of the focus session: the running Folvin, its open pause,
// and what is outstanding (an awareness ping, a pause or a resume suggestion).
struct SessionSnapshot {
    using PauseKind = PauseInterval::Kind;
    struct OpenPause {
        PauseKind kind = PauseKind::openEnded;
        QDateTime startedAt;
        bool operator==(const OpenPause&) const = default;
    };

    std::optional<QUuid> currentId;
    // The last pause of the current Folvin that has not ended.
    std::optional<OpenPause> openPause;
    bool pingActive = false;
    bool pauseSuggested = false;
    bool resumeSuggested = false;

    // The session store's fields as the rules need them.
    static SessionSnapshot of(const Folvin* current, bool pingActive, bool pauseSuggested, bool resumeSuggested);

    bool isPaused() const { return currentId && openPause; }
    bool inRhythmBreak() const { return isPaused() && openPause->kind == PauseKind::rhythmPause; }
    bool outstanding() const { return pingActive || pauseSuggested || resumeSuggested; }
    bool operator==(const SessionSnapshot&) const = default;
};

// The scheduler's own memory between ticks.
struct PingMemory {
    // Reference time of the cadence; time spent paused counts toward the next ping.
    std::optional<QDateTime> lastPingAt;
    std::optional<QUuid> lastObservedCurrentId;
    std::optional<RhythmMode> lastObservedMode;
    bool operator==(const PingMemory&) const = default;
};

struct PingInputs {
    SessionSnapshot session;
    RhythmMode mode = RhythmMode::off;
    std::optional<double> fastPingOverride;
    // The day gate, after the tick's rollover check.
    bool dayOpen = true;
};

enum class PingRaise { none, awarenessPing, pauseSuggestion, resumeSuggestion };

// What one tick does, in this order: expiries, then at most one raise.
struct PingTick {
    PingMemory memory;
    bool ensureRePing = false;
    bool expireAwarenessPing = false; // as confirmed: confirm sound and weekly-card trigger
    bool expirePauseSuggestion = false; // silently
    bool expireResumeSuggestion = false;
    PingRaise raise = PingRaise::none;
    bool operator==(const PingTick&) const = default;
};

namespace pingrules {

// An awareness ping or a pause suggestion stays up this long.
inline constexpr double pingMaxDurationSeconds = 120;

// One poll of the clock and the session.
PingTick tick(const PingInputs& inputs, const PingMemory& memory, const QDateTime& now);

// The earliest moment at which tick() would do anything with these inputs and this
// memory (a moment at or before now means: at the next poll), or none when nothing
// will ever be due until the inputs change.
std::optional<QDateTime> nextDue(const PingInputs& inputs, const PingMemory& memory, const QDateTime& now);

} // namespace pingrules
} // namespace velled
