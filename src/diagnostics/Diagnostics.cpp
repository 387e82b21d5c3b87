/*
 * Owns the anomaly log and the detectors that feed it, runs them between start() and stop(), and
 * gathers the facts for the report. The log is declared before the detectors, so it exists when
 * they receive their reference and is destroyed after them.
 */
#include "diagnostics/Diagnostics.h"

#include "files/Log.h"
#include "platform/BuildSettings.h"
#include "platform/Clock.h"

#include <QSysInfo>

namespace velled {

Diagnostics::Diagnostics(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_log(m_deps.clock, m_deps.logFolder)
    , m_instrument(m_deps.clock, m_log)
    , m_memory(m_deps.clock, m_log, m_deps.residentMB)
    , m_watchdog(m_deps.watchdogClock ? *m_deps.watchdogClock : Clock::system(), m_log)
{
}

Diagnostics::~Diagnostics() { stop(); }

void Diagnostics::start()
{
    if (m_launchMs)
        return;
    m_launchMs = m_deps.clock.monotonicMs();
    m_memory.start();
    m_watchdog.start();
    log::notice(logDiagnostics(), QStringLiteral("Self-diagnostics started"));
}

// Leaves the launch moment set, so uptime goes on counting and a later start() does not run the
// detectors again. A second call comes from the destructor.
void Diagnostics::stop()
{
    m_memory.stop();
    m_watchdog.stop();
}

double Diagnostics::uptimeSeconds() const
{
    if (!m_launchMs)
        return 0;
    // Milliseconds to seconds with the fraction kept: 1500 ms gives 1.5.
    return double(m_deps.clock.monotonicMs() - *m_launchMs) / 1000.0;
}

ReportFacts Diagnostics::reportFacts() const
{
    ReportFacts facts;
    facts.now = m_deps.clock.now();
    facts.version = build::version();
    facts.build = build::buildNumber();
    facts.system = m_deps.systemName.isEmpty() ? QSysInfo::prettyProductName() : m_deps.systemName;
    facts.residentMB = m_deps.residentMB ? m_deps.residentMB() : 0;
    facts.uptimeSeconds = uptimeSeconds();
    facts.recent = m_log.recent();
    facts.fromFile = m_log.readFromFile(kReportAnomalyLimit);
    return facts;
}

} // namespace velled
