#include "diagnostics/MemoryMonitor.h"

#include "diagnostics/AnomalyLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace velled {

quint64 sampleResidentMB()
{
    // "size resident shared text lib data dt", in pages.
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[128];
    const ssize_t n = ::read(fd, buffer, sizeof(buffer) - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    buffer[n] = '\0';
    char* end = nullptr;
    std::strtoull(buffer, &end, 10);
    if (end == buffer)
        return 0;
    char* residentStart = end;
    const unsigned long long pages = std::strtoull(residentStart, &end, 10);
    if (end == residentStart)
        return 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return 0;
    return (quint64(pages) * quint64(pageSize)) >> 20;
}

MemoryMonitor::MemoryMonitor(Clock& clock, AnomalyLog& log, std::function<quint64()> residentMB, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_log(log)
    , m_residentMB(std::move(residentMB))
{
}

void MemoryMonitor::start()
{
    if (m_next.isActive())
        return;
    m_next = m_clock.after(std::chrono::milliseconds(0), this, [this] { sample(); });
}

void MemoryMonitor::stop() { m_next.cancel(); }

void MemoryMonitor::sample()
{
    checkMemory(m_residentMB ? m_residentMB() : 0);
    m_next = m_clock.after(kPeriod, this, [this] { sample(); });
}

void MemoryMonitor::checkMemory(quint64 mb)
{
    if (m_armed && mb >= kSpikeMB) {
        m_armed = false;
        const quint64 growth = mb > m_lastRecordedMB ? mb - m_lastRecordedMB : 0;
        m_lastRecordedMB = mb;
        m_log.report(AnomalyEvent::Kind::memorySpike,
                     QStringLiteral("Resident memory at %1 MB (≥ %2 MB threshold)").arg(mb).arg(kSpikeMB),
                     {{QStringLiteral("rss_mb"), QString::number(mb)},
                      {QStringLiteral("growth_mb_since_last"), QString::number(growth)}});
        return;
    }
    if (!m_armed && mb + kRearmMarginMB < kSpikeMB) {
        m_armed = true;
        m_lastRecordedMB = mb;
    }
}

} // namespace velled
