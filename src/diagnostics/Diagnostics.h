#pragma once

#include "diagnostics/AnomalyLog.h"
#include "diagnostics/DiagnosticReport.h"
#include "diagnostics/Instrument.h"
#include "diagnostics/MainThreadWatchdog.h"
#include "diagnostics/MemoryMonitor.h"

#include <QObject>

#include <functional>
#include <optional>

namespace velled {

class Clock;

// Self-diagnostics: the anomaly log and the three detectors, started once at launch.
// The memory monitor and the main-thread watchdog run from start() until stop(); the
// call-rate detector works from its first call.
class Diagnostics : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Clock& clock;
        // The log folder (the state folder the program's logs use).
        QString logFolder;
        // Resident memory in MB; /proc/self/statm by default.
        std::function<quint64()> residentMB = sampleResidentMB;
        // The system's name for the report; the distribution's pretty name by default.
        QString systemName = {};
        // The watchdog's clock, read on its own thread; the system clock when none.
        Clock* watchdogClock = nullptr;
    };

    explicit Diagnostics(Dependencies deps, QObject* parent = nullptr);
    // Stops the detectors, joins the watchdog and waits for the log file.
    ~Diagnostics() override;

    // Once per object; later calls change nothing, not even the launch moment.
    void start();
    // Stops sampling and joins the watchdog thread; call before the application object goes.
    void stop();
    bool isStarted() const { return m_launchMs.has_value(); }

    AnomalyLog& anomalyLog() { return m_log; }
    Instrument& instrument() { return m_instrument; }
    MemoryMonitor& memoryMonitor() { return m_memory; }
    MainThreadWatchdog& watchdog() { return m_watchdog; }

    // Since start() on the monotonic clock; 0 before it.
    double uptimeSeconds() const;

    ReportFacts reportFacts() const;
    QString buildReport() const { return velled::buildReport(reportFacts()); }

private:
    Dependencies m_deps;
    AnomalyLog m_log;
    Instrument m_instrument;
    MemoryMonitor m_memory;
    MainThreadWatchdog m_watchdog;
    std::optional<qint64> m_launchMs;
};

} // namespace velled
