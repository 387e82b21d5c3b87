#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace velled {

class Clock;
class DayStartStore;

// Decides when the morning screen comes up: at launch, and on waking from a sleep of
// four hours or more. It keeps the day store's velled-day marker fresh at both moments.
// There is no timer: the application wires system sleep and wake to willSleep/didWake.
class DayStartScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 longSleepSeconds = 4 * 3600;

    DayStartScheduler(DayStartStore& store, Clock& clock, QObject* parent = nullptr);

    // Shows the morning screen; the application binds it to the controller weakly, so
    // a gone controller shows nothing. Unset, eval only logs.
    void setMorningScreen(std::function<void()> show) { m_showMorningScreen = std::move(show); }

    // Runs once per process; later calls do nothing.
    void start();
    void willSleep();
    void didWake();
    void eval(const QString& reason);

    bool hasStarted() const { return m_hasStarted; }

private:
    DayStartStore& m_store;
    Clock& m_clock;
    std::function<void()> m_showMorningScreen;
    bool m_hasStarted = false;
    std::optional<QDateTime> m_lastSleepStart;
};

} // namespace velled
