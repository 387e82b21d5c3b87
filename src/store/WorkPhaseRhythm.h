#pragma once

#include <QDateTime>

#include <optional>

namespace velled {

// The rhythm's timing of the current work phase, as the store drives it. The day
// subsystem implements it; src/app hands it to the store.
class WorkPhaseRhythm {
public:
    virtual ~WorkPhaseRhythm() = default;

    // The user chose no rhythm.
    virtual bool isOff() const = 0;
    virtual void setWorkPhaseStart(std::optional<QDateTime> start) = 0;
    // Starts timing now unless a work phase is already being timed (and the rhythm is on).
    virtual void startWorkPhaseIfIdle() = 0;
    // Starts a fresh work phase now when the rhythm is on and a Folvin runs; otherwise none.
    virtual void restartWorkPhase() = 0;
};

} // namespace velled
