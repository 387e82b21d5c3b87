/*
 * Lets callers that know only two abstract interfaces drive the concrete stores. Both adapters
 * only forward: they keep references, so the stores must outlive them, and what changes lives in
 * the stores. The ping target is also read: its snapshot gathers the store's current state in one
 * value.
 */
#include "app/SessionAdapters.h"

#include "day/RhythmModeStore.h"
#include "day/RhythmStateStore.h"
#include "store/FolvinStore.h"

namespace velled {

bool RhythmWorkPhase::isOff() const { return m_modes.mode() == RhythmMode::off; }

void RhythmWorkPhase::setWorkPhaseStart(std::optional<QDateTime> start) { m_state.setWorkPhaseStart(std::move(start)); }

void RhythmWorkPhase::startWorkPhaseIfIdle() { m_state.startWorkPhaseIfIdle(); }

void RhythmWorkPhase::restartWorkPhase() { m_state.restartWorkPhase(); }

SessionSnapshot StorePingTarget::snapshot() const
{
    // current() returns a reference to an optional, so this points into the store and is used at
    // once; null means nothing is current.
    const Folvin* current = m_store.current() ? &*m_store.current() : nullptr;
    return SessionSnapshot::of(current, m_store.pingActiveFolvin().has_value(),
                               m_store.pauseSuggestedFolvin().has_value(), m_store.resumeSuggestedFolvin().has_value());
}

void StorePingTarget::checkDayBoundary() { m_store.checkDayBoundary(); }

// With nothing current this passes nullopt, which has the same effect as clearAwarenessPing().
void StorePingTarget::raiseAwarenessPing() { m_store.setPingActiveFolvin(m_store.current()); }

void StorePingTarget::suggestPause() { m_store.suggestPause(); }

void StorePingTarget::suggestResume() { m_store.suggestResume(); }

void StorePingTarget::clearAwarenessPing() { m_store.setPingActiveFolvin(std::nullopt); }

void StorePingTarget::clearPauseSuggestion() { m_store.setPauseSuggestedFolvin(std::nullopt); }

void StorePingTarget::clearResumeSuggestion() { m_store.setResumeSuggestedFolvin(std::nullopt); }

void StorePingTarget::incrementPulse() { m_store.setPingPulseTick(m_store.pingPulseTick() + 1); }

void StorePingTarget::autoTriggerWeeklyCard(const QString& trigger)
{
    // Until the callback is wired the trigger is dropped; calling an empty std::function would
    // throw.
    if (onWeeklyCardTrigger)
        onWeeklyCardTrigger(trigger);
}

} // namespace velled
