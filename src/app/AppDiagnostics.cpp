/*
 * Starts the diagnostics on construction, ties the usage ping to the store's usagePingDue signal,
 * and stops the diagnostics on request and again at destruction. stop() can therefore run twice,
 * once by hand and once from the destructor.
 */
#include "app/AppDiagnostics.h"

#include "diagnostics/Diagnostics.h"
#include "diagnostics/HeartbeatService.h"
#include "files/Paths.h"
#include "platform/BuildSettings.h"
#include "store/FolvinStore.h"

namespace velled {

AppDiagnostics::AppDiagnostics(Defaults& defaults, Clock& clock, FolvinStore& store, const QString& dataDir)
    : m_diagnostics(std::make_unique<Diagnostics>(Diagnostics::Dependencies{.clock = clock, .logFolder = paths::logDir()}))
    , m_heartbeat(std::make_unique<HeartbeatService>(HeartbeatService::Dependencies{
          .defaults = defaults,
          .clock = clock,
          .dataDir = dataDir,
          .pingUrl = build::usagePingUrl(),
          .version = build::version(),
      }))
{
    m_diagnostics->start();
    QObject::connect(&store, &FolvinStore::usagePingDue, m_heartbeat.get(), &HeartbeatService::sendIfNeeded);
}

AppDiagnostics::~AppDiagnostics() { stop(); }

void AppDiagnostics::stop() { m_diagnostics->stop(); }

std::function<void(const QString&, int)> AppDiagnostics::instrumentHook()
{
    Instrument* instrument = &m_diagnostics->instrument();
    // The hook keeps a plain pointer into m_diagnostics, so it must not be called once this object
    // is destroyed.
    return [instrument](const QString& path, int threshold) { instrument->hit(path, threshold); };
}

} // namespace velled
