/*
 * Counts calls per path and reports a path that goes over its threshold within one window. hit()
 * does everything in the caller's turn: it finds or creates the path's window, restarts an expired
 * one, counts, and reports through the log.
 */
#include "diagnostics/Instrument.h"

#include "diagnostics/AnomalyLog.h"
#include "platform/Clock.h"

namespace velled {

Instrument::Instrument(Clock& clock, AnomalyLog& log)
    : m_clock(clock)
    , m_log(log)
{
}

void Instrument::hit(const QString& path, int threshold)
{
    const qint64 now = m_clock.monotonicMs();
    auto it = m_windows.find(path);
    if (it == m_windows.end())
        it = m_windows.insert(path, Window{now, 0, std::nullopt});
    Window& window = *it;
    // A call exactly 1000 ms after the start still belongs to the old window. Only start and count
    // are reset; the time of the last report stays, so the cooldown spans windows.
    if (now - window.startedAtMs > kWindowMs) {
        window.startedAtMs = now;
        window.count = 0;
    }
    ++window.count;
    // With a threshold of 10, the 11th call in a window is the first that can report.
    if (window.count <= threshold)
        return;
    if (window.lastAnomalyAtMs && now - *window.lastAnomalyAtMs <= kCooldownMs)
        return;
    window.lastAnomalyAtMs = now;
    const QString count = QString::number(window.count);
    m_log.report(AnomalyEvent::Kind::hotPathBurst,
                 QStringLiteral("%1 called %2× in %3s (threshold %4)")
                     .arg(path, count, QString::number(kWindowMs / 1000), QString::number(threshold)),
                 {{QStringLiteral("path"), path},
                  {QStringLiteral("count"), count},
                  {QStringLiteral("threshold"), QString::number(threshold)}});
}

} // namespace velled
