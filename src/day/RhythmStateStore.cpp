/*
 * Holds the start time of the work phase and derives progress from it on demand; no timer runs
 * here. Changes to the start go through one setter, which signals only when the value differs. A
 * mode change clears the start or restarts the phase.
 */
#include "day/RhythmStateStore.h"

#include "day/RhythmModeStore.h"
#include "platform/Clock.h"
#include "platform/Observable.h"

#include <algorithm>

namespace velled {

double workPhaseProgress(const QDateTime& start, const QDateTime& now, double periodSeconds)
{
    // Keeps the division below from a zero period: a phase without length counts as finished.
    if (periodSeconds <= 0)
        return 1;
    // For a period of 2700 seconds, 900 elapsed seconds give one third.
    const double elapsed = double(start.msecsTo(now)) / 1000.0;
    return std::clamp(elapsed / periodSeconds, 0.0, 1.0);
}

RhythmStateStore::RhythmStateStore(RhythmModeStore& modes, Clock& clock, std::function<bool()> hasCurrentFolvin,
                                   QObject* parent)
    : QObject(parent), m_modes(modes), m_clock(clock), m_hasCurrentFolvin(std::move(hasCurrentFolvin))
{
    connect(&m_modes, &RhythmModeStore::modeChanged, this, [this](RhythmMode mode) {
        if (mode == RhythmMode::off)
            setWorkPhaseStart(std::nullopt);
        else
            restartWorkPhase();
    });
}

void RhythmStateStore::setWorkPhaseStart(std::optional<QDateTime> start)
{
    if (setIfChanged(m_workPhaseStart, std::move(start)))
        emit workPhaseStartChanged();
}

void RhythmStateStore::startWorkPhaseIfIdle()
{
    if (!m_workPhaseStart && m_modes.mode() != RhythmMode::off)
        setWorkPhaseStart(m_clock.now());
}

void RhythmStateStore::restartWorkPhase()
{
    // An empty callback counts as no current Folvin, which clears the phase.
    const bool running = m_hasCurrentFolvin && m_hasCurrentFolvin();
    if (m_modes.mode() != RhythmMode::off && running)
        setWorkPhaseStart(m_clock.now());
    else
        setWorkPhaseStart(std::nullopt);
}

std::optional<double> RhythmStateStore::workPhaseProgress(const QDateTime& now) const
{
    if (!m_workPhaseStart)
        return std::nullopt;
    // A fast-ping override, when set, replaces the mode's work length as the period in seconds.
    const double period = rhythm::fastPingOverride().value_or(rhythm::workLength(m_modes.mode()));
    return velled::workPhaseProgress(*m_workPhaseStart, now, period);
}

} // namespace velled
