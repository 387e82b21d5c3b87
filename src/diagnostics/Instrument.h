#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace velled {

class AnomalyLog;
class Clock;

// The call-rate detector: counts calls of named hot paths in fixed one-second windows
// and reports a burst when a path is called more often than its threshold, at most
// once every 5 s per path. Main thread only.
class Instrument {
public:
    static constexpr qint64 kWindowMs = 1000;
    static constexpr qint64 kCooldownMs = 5000;

    Instrument(Clock& clock, AnomalyLog& log);

    // At the very start of a watched path: one hash lookup and one store; texts are
    // built only when it reports.
    void hit(const QString& path, int threshold);

private:
    struct Window {
        qint64 startedAtMs = 0;
        qint64 count = 0;
        std::optional<qint64> lastAnomalyAtMs;
    };

    Clock& m_clock;
    AnomalyLog& m_log;
    QHash<QString, Window> m_windows;
};

} // namespace velled
