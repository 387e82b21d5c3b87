#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace velled {

// logind's PrepareForSleep on the system bus. While running it holds a "delay" sleep
// inhibitor, so the machine waits (up to logind's limit) until the sleep announcement has
// been handled and the running Folvin is paused and saved.
class LogindSleepMonitor final : public QObject {
    Q_OBJECT

public:
    explicit LogindSleepMonitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    // False when the bus or logind could not be reached; the clock check still finds sleep.
    bool isConnected() const { return m_connected; }
    bool holdsInhibitor() const { return m_inhibitor.isValid(); }

signals:
    void prepareForSleep(bool sleeping);
    void inhibitorChanged();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void takeInhibitor();

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_inhibitor;
    bool m_connected = false;
    int m_generation = 0;
};

} // namespace velled
