#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace velled {

class Clock;
class Defaults;
class Diagnostics;
class FolvinStore;
class HeartbeatService;

// Self-diagnostics and the usage ping as the program runs them: the anomaly log in the
// state folder, the detectors started at launch, and the once-a-day ping after every
// finished task.
class AppDiagnostics {
public:
    AppDiagnostics(Defaults& defaults, Clock& clock, FolvinStore& store, const QString& dataDir);
    ~AppDiagnostics();

    // Ends the watchdog thread; before the application object goes.
    void stop();

    Diagnostics& diagnostics() { return *m_diagnostics; }
    HeartbeatService& heartbeat() { return *m_heartbeat; }
    // The call-rate detector for the pill's hot paths.
    std::function<void(const QString&, int)> instrumentHook();

private:
    std::unique_ptr<Diagnostics> m_diagnostics;
    std::unique_ptr<HeartbeatService> m_heartbeat;
};

} // namespace velled
