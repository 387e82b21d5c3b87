#pragma once

#include "core/Folvin.h"
#include "core/SessionColor.h"
#include "day/RhythmMode.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace velled {

class FolvinStore;

// What the pill reads of the session store, copied at one moment.
struct PillState {
    std::optional<Folvin> current = std::nullopt;
    std::optional<Folvin> recentlyCompleted = std::nullopt;
    std::optional<Folvin> resumeSuggested = std::nullopt;
    std::optional<Folvin> pauseSuggested = std::nullopt;
    std::optional<Folvin> pingActive = std::nullopt;
    qint64 pingPulseTick = 0;
    bool dayClosing = false;
    bool isIdlePaused = false;

    static PillState of(const FolvinStore& store);
    bool operator==(const PillState&) const = default;
};

// The faces of the pill, in the order in which they take precedence.
enum class PillFaceKind {
    dayClosing,
    done,
    resumeSuggestion,
    pauseSuggestion,
    ping,
    running,
    onboarding,
    idleBreak,
    idlePrompt,
};

struct PillFaceChoice {
    PillFaceKind kind = PillFaceKind::idlePrompt;
    // The Folvin the face shows: the one that made its row apply.
    std::optional<Folvin> folvin = std::nullopt;
    bool operator==(const PillFaceChoice&) const = default;
};

PillFaceChoice selectPillFace(const PillState& state, bool onboardingMode);

// The idle faces breathe between these opacities of what they draw.
inline constexpr double kIdleBreathFrom = 0.92;
inline constexpr double kIdleBreathTo = 1.0;

// How a face comes and goes when its change is animated.
enum class PillTransition { fade, fadeAndScale };
PillTransition transitionOf(PillFaceKind kind);
// Suggestions and pings are scaled by the ping pulse.
bool pulsesOnPing(PillFaceKind kind);

// The values whose change animates the pill and asks the panel to measure again. Names,
// not Folvins: a Folvin replaced by another of the same name animates nothing.
struct PillWatchedValues {
    std::optional<QString> currentName = std::nullopt;
    std::optional<bool> currentPaused = std::nullopt;
    bool isIdlePaused = false;
    std::optional<QString> recentlyCompletedName = std::nullopt;
    std::optional<QString> pingName = std::nullopt;
    std::optional<QString> pauseSuggestedName = std::nullopt;
    std::optional<QString> resumeSuggestedName = std::nullopt;
    bool dayClosing = false;

    static PillWatchedValues of(const PillState& state);
    bool operator==(const PillWatchedValues&) const = default;
};

// The length of the animation a change runs with: 320 ms when the day's close changed,
// 220 ms for any other watched value, none when nothing watched changed.
std::optional<int> stateAnimationMs(const PillWatchedValues& before, const PillWatchedValues& after);

// The fixed colour the pill paints a Folvin's marks in, whatever scheme is chosen.
QColor pillBaseColor(SessionColor color);

// The work-phase outline around the name: with the rhythm on, unless the rhythm's own
// break is open.
bool showsWorkOutline(RhythmMode mode, const Folvin& folvin);
// The break ring around the dot: with the rhythm on, while the rhythm's break is open.
bool showsPauseRing(RhythmMode mode, const Folvin& folvin);
// How full the break ring is at `now`, 0 to 1.
double pauseRingProgress(RhythmMode mode, std::optional<double> fastPingOverride, const QDateTime& pauseStart,
                         const QDateTime& now);

// The texts of the faces that carry a name.
QString resumeSuggestionLabel(const QString& name);
QString pauseSuggestionLabel(const QString& name);
QString pingLabel(const QString& name);

} // namespace velled
