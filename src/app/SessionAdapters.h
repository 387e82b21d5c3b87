#pragma once

#include "day/AwarenessPingScheduler.h"
#include "store/WorkPhaseRhythm.h"

#include <functional>

namespace velled {

class FolvinStore;
class RhythmModeStore;
class RhythmStateStore;

// The rhythm's work phase as the session store drives it.
class RhythmWorkPhase final : public WorkPhaseRhythm {
public:
    RhythmWorkPhase(RhythmModeStore& modes, RhythmStateStore& state) : m_modes(modes), m_state(state) {}

    bool isOff() const override;
    void setWorkPhaseStart(std::optional<QDateTime> start) override;
    void startWorkPhaseIfIdle() override;
    void restartWorkPhase() override;

private:
    RhythmModeStore& m_modes;
    RhythmStateStore& m_state;
};

// The session store as the awareness-ping scheduler reads and raises it.
class StorePingTarget final : public AwarenessPingTarget {
public:
    explicit StorePingTarget(FolvinStore& store) : m_store(store) {}

    // The weekly card's automatic opening; wired once the card exists.
    std::function<void(const QString& trigger)> onWeeklyCardTrigger;

    SessionSnapshot snapshot() const override;
    void checkDayBoundary() override;
    void raiseAwarenessPing() override;
    void suggestPause() override;
    void suggestResume() override;
    void clearAwarenessPing() override;
    void clearPauseSuggestion() override;
    void clearResumeSuggestion() override;
    void incrementPulse() override;
    void autoTriggerWeeklyCard(const QString& trigger) override;

private:
    FolvinStore& m_store;
};

} // namespace velled
