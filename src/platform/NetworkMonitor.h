#pragma once

#include <QNetworkInformation>
#include <QObject>

#include <memory>

namespace velled {

class ReachabilityFeed;

// Whether the machine is online, from the system's reachability reports
// (QNetworkInformation). Online until a report says otherwise, so a machine without a
// reachability backend never shows as offline; one that starts offline reads online
// for that short moment. Changes only on the GUI thread and notifies only real changes.
class NetworkMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)

public:
    // Follows the platform's default backend, else any that reports reachability.
    explicit NetworkMonitor(QObject* parent = nullptr);
    // Follows the named backend; an empty or unknown name follows nothing.
    explicit NetworkMonitor(const QString& backendName, QObject* parent = nullptr);
    ~NetworkMonitor() override;

    bool isOnline() const { return m_isOnline; }
    // Whether a backend was loaded and reports reachability.
    bool hasBackend() const { return m_hasBackend; }

    // A usable route out (a default route, even when the internet behind it cannot be
    // confirmed) is online; only "no network" and "local link only" are offline. A
    // backend that does not know keeps the machine online.
    static bool isOnlineFor(QNetworkInformation::Reachability reachability);

    // Takes one report of the backend; public so a test can play the backend.
    void applyReachability(QNetworkInformation::Reachability reachability);

Q_SIGNALS:
    void isOnlineChanged(bool isOnline);

private:
    void follow(bool byName, const QString& backendName);

    std::unique_ptr<ReachabilityFeed> m_feed;

    bool m_isOnline = true;
    bool m_hasBackend = false;
};

} // namespace velled
