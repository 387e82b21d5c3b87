/*
 * Turns one snapshot of the session store into the decisions behind the pill: which face to show,
 * how it moves and what its rhythm marks look like. PillState::of takes the snapshot,
 * selectPillFace picks the first row that applies, and PillWatchedValues::of reduces the same
 * snapshot to what stateAnimationMs compares. The functions keep no state between calls, so equal
 * arguments give equal answers.
 */
#include "pill/PillFaceRules.h"

#include "store/FolvinStore.h"

#include <QCoreApplication>

#include <cmath>

namespace velled {

PillState PillState::of(const FolvinStore& store)
{
    PillState s;
    s.current = store.current();
    s.recentlyCompleted = store.recentlyCompleted();
    s.resumeSuggested = store.resumeSuggestedFolvin();
    s.pauseSuggested = store.pauseSuggestedFolvin();
    s.pingActive = store.pingActiveFolvin();
    s.pingPulseTick = store.pingPulseTick();
    s.dayClosing = store.dayClosing();
    s.isIdlePaused = store.isIdlePaused();
    return s;
}

// The order of the tests is the precedence. With a ping and a current Folvin both set, the ping
// wins; onboarding is reached only when no Folvin is current.
PillFaceChoice selectPillFace(const PillState& s, bool onboardingMode)
{
    if (s.dayClosing)
        return {PillFaceKind::dayClosing, std::nullopt};
    if (s.recentlyCompleted)
        return {PillFaceKind::done, s.recentlyCompleted};
    if (s.resumeSuggested)
        return {PillFaceKind::resumeSuggestion, s.resumeSuggested};
    if (s.pauseSuggested)
        return {PillFaceKind::pauseSuggestion, s.pauseSuggested};
    if (s.pingActive)
        return {PillFaceKind::ping, s.pingActive};
    if (s.current)
        return {PillFaceKind::running, s.current};
    if (onboardingMode)
        return {PillFaceKind::onboarding, std::nullopt};
    if (s.isIdlePaused)
        return {PillFaceKind::idleBreak, std::nullopt};
    return {PillFaceKind::idlePrompt, std::nullopt};
}

PillTransition transitionOf(PillFaceKind kind)
{
    return kind == PillFaceKind::dayClosing || kind == PillFaceKind::done ? PillTransition::fadeAndScale
                                                                          : PillTransition::fade;
}

bool pulsesOnPing(PillFaceKind kind)
{
    return kind == PillFaceKind::resumeSuggestion || kind == PillFaceKind::pauseSuggestion || kind == PillFaceKind::ping;
}

namespace {

std::optional<QString> nameOf(const std::optional<Folvin>& f)
{
    return f ? std::optional<QString>(f->name) : std::nullopt;
}

} // namespace

PillWatchedValues PillWatchedValues::of(const PillState& s)
{
    // The pulse tick is left out, so a pulse alone animates nothing here. currentPaused stays
    // empty without a current Folvin, which keeps "none" apart from "not paused".
    PillWatchedValues v;
    v.currentName = nameOf(s.current);
    v.currentPaused = s.current ? std::optional<bool>(s.current->isPaused()) : std::nullopt;
    v.isIdlePaused = s.isIdlePaused;
    v.recentlyCompletedName = nameOf(s.recentlyCompleted);
    v.pingName = nameOf(s.pingActive);
    v.pauseSuggestedName = nameOf(s.pauseSuggested);
    v.resumeSuggestedName = nameOf(s.resumeSuggested);
    v.dayClosing = s.dayClosing;
    return v;
}

std::optional<int> stateAnimationMs(const PillWatchedValues& before, const PillWatchedValues& after)
{
    // Tested first because the full comparison below also covers dayClosing and would answer 220.
    if (before.dayClosing != after.dayClosing)
        return 320;
    if (before != after)
        return 220;
    return std::nullopt;
}

QColor pillBaseColor(SessionColor color)
{
    return QColor::fromRgb(QRgb(rgbHex(color, SessionColorScheme::calm)));
}

namespace {

bool rhythmBreakOpen(const Folvin& folvin)
{
    // A pause of another kind does not count as the rhythm's break. With the rhythm on, exactly
    // one of outline and ring is therefore shown.
    const PauseInterval* open = folvin.openPause();
    return open && open->kind == PauseInterval::Kind::rhythmPause;
}

} // namespace

bool showsWorkOutline(RhythmMode mode, const Folvin& folvin)
{
    return mode != RhythmMode::off && !rhythmBreakOpen(folvin);
}

bool showsPauseRing(RhythmMode mode, const Folvin& folvin)
{
    return mode != RhythmMode::off && rhythmBreakOpen(folvin);
}

double pauseRingProgress(RhythmMode mode, std::optional<double> fastPingOverride, const QDateTime& pauseStart,
                         const QDateTime& now)
{
    if (mode == RhythmMode::off)
        return 0;
    const double length = fastPingOverride ? *fastPingOverride : rhythm::breakLength(mode).value_or(0);
    // Written as a negation so that a length that is not a number ends here too, before the
    // division.
    if (!(length > 0))
        return 0;
    // 75 seconds into a break of 300 gives 0.25. A start later than now comes out negative and
    // gives 0.
    const double p = double(pauseStart.msecsTo(now)) / 1000.0 / length;
    if (!(p >= 0)) // negative or not a number
        return 0;
    return std::min(p, 1.0);
}

QString resumeSuggestionLabel(const QString& name)
{
    return QCoreApplication::translate("PillView", "Back to %1?").arg(name);
}

QString pauseSuggestionLabel(const QString& name)
{
    return QCoreApplication::translate("PillView", "%1. Break?").arg(name);
}

QString pingLabel(const QString& name)
{
    return QCoreApplication::translate("PillView", "Still on %1?").arg(name);
}

} // namespace velled
