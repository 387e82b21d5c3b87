#pragma once

#include "platform/Clock.h"

#include <QBasicTimer>
#include <QObject>

#include <functional>

namespace velled {

class AnomalyLog;

// Resident memory of this process in MB (2^20 bytes), from /proc/self/statm: the
// current size, not the peak. 0 when it cannot be read.
quint64 sampleResidentMB();

// Samples the resident memory every 10 s and reports a spike at 300 MB or more, then
// stays quiet until a sample falls below 200 MB.
class MemoryMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr quint64 kSpikeMB = 300;
    static constexpr quint64 kRearmMarginMB = 100;
    static constexpr std::chrono::milliseconds kPeriod{10'000};

    MemoryMonitor(Clock& clock, AnomalyLog& log, std::function<quint64()> residentMB, QObject* parent = nullptr);

    // The first sample on the next turn of the clock, then one every 10 s.
    void start();
    void stop();
    bool isRunning() const { return m_next.isActive() || m_repeat.isActive(); }

    // The decision on one sample.
    void checkMemory(quint64 mb);
    bool armed() const { return m_armed; }
    quint64 lastRecordedMB() const { return m_lastRecordedMB; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void sample();

    Clock& m_clock;
    AnomalyLog& m_log;
    std::function<quint64()> m_residentMB;
    Timeout m_next;
    QBasicTimer m_repeat;
    bool m_armed = true;
    quint64 m_lastRecordedMB = 0;
};

} // namespace velled
