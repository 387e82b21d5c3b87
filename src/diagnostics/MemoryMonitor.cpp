#include "diagnostics/MemoryMonitor.h"

#include "diagnostics/AnomalyLog.h"

#include <QTimerEvent>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace velled {

quint64 sampleResidentMB()
{
    // "size resident shared text lib data dt", in pages. The file stays open for the
    // life of the process: a sample is one read from its start.
    static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[128];
    const ssize_t n = ::pread(fd, buffer, sizeof(buffer) - 1, 0);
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
    if (isRunning())
        return;
    m_next = m_clock.after(std::chrono::milliseconds(0), this, [this] { sample(); });
    // On the real clock one repeating timer does the rest: no timer object made and
    // thrown away per sample. A test's clock is stepped sample by sample.
    if (&m_clock == &Clock::system())
        m_repeat.start(int(kPeriod.count()), Qt::CoarseTimer, this);
}

void MemoryMonitor::stop()
{
    m_next.cancel();
    m_repeat.stop();
}

void MemoryMonitor::sample()
{
    checkMemory(m_residentMB ? m_residentMB() : 0);
    if (!m_repeat.isActive())
        m_next = m_clock.after(kPeriod, this, [this] { sample(); });
}

void MemoryMonitor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_repeat.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    sample();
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
