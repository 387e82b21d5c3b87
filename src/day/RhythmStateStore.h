#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace velled {

class Clock;
class RhythmModeStore;

// Progress through a work phase of the given length: 0 at the start, 1 from the end on;
// a now before the start (clock set back) gives 0.
double workPhaseProgress(const QDateTime& start, const QDateTime& now, double periodSeconds);

// When the running work phase began; memory only. The focus session store moves it
// (start, pause, resume, end of day, launch) through the public calls below, and a
// change of the rhythm mode restarts or ends it.
class RhythmStateStore : public QObject {
    Q_OBJECT
public:
    // hasCurrentFolvin tells whether the focus session store holds a Folvin (paused or not).
    RhythmStateStore(RhythmModeStore& modes, Clock& clock, std::function<bool()> hasCurrentFolvin,
                     QObject* parent = nullptr);

    std::optional<QDateTime> workPhaseStart() const { return m_workPhaseStart; }

    void setWorkPhaseStart(std::optional<QDateTime> start);
    // Starts a phase now unless one runs or the rhythm is off.
    void startWorkPhaseIfIdle();
    // Now when the rhythm is on and a Folvin is current, else none.
    void restartWorkPhase();

    // None without a phase; otherwise the share of the work length (or of the fast-ping
    // length) that has passed, clamped to 0...1.
    std::optional<double> workPhaseProgress(const QDateTime& now) const;

signals:
    void workPhaseStartChanged();

private:
    RhythmModeStore& m_modes;
    Clock& m_clock;
    std::function<bool()> m_hasCurrentFolvin;
    std::optional<QDateTime> m_workPhaseStart;
};

} // namespace velled
