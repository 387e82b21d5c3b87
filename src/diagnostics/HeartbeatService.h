#pragma once

#include <QObject>

#include <memory>
#include <QString>
#include <QUrl>


namespace velled {

class HttpClient;

class Clock;
class Defaults;

// The anonymous usage ping: at most once per calendar day, when the user allows it and
// the build names a ping address, a POST with a random install id, the date and the
// version. Nothing else is sent, nothing is retried, and without an address nothing
// is ever sent.
class HeartbeatService : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Defaults& defaults;
        Clock& clock;
        // Holds "install_id".
        QString dataDir;
        // The ping address (the build's VELLED_USAGE_PING_URL); empty: pings are off.
        QString pingUrl;
        QString version;
    };

    static constexpr int kRequestTimeoutMs = 10'000;
    static constexpr int kResourceTimeoutMs = 15'000;

    // Reads the switch (storing true when it is absent) and loads or creates the install id.
    explicit HeartbeatService(Dependencies deps, QObject* parent = nullptr);
    ~HeartbeatService() override;

    // The switch as the settings hold it (absent: on).
    bool isEnabled() const;
    // Stores the value every time; isEnabledChanged only on a change.
    void setEnabled(bool enabled);

    QString installId() const { return m_installId; }

    // Whether this build can send at all: an https address (or http to this machine).
    bool hasPingAddress() const { return m_pingUrl.isValid(); }
    // What the settings show under the switch when this build has no ping address.
    static QString noAddressNote();

    // After every finished task: sends when allowed, an address exists and no ping was
    // attempted today. Returns at once, true when a ping went out; the request runs on
    // its own.
    bool sendIfNeeded();

Q_SIGNALS:
    // Whenever the settings' switch changes, whoever changed it.
    void isEnabledChanged(bool enabled);
    // A ping ended: the HTTP status, or 0 when the request failed.
    void pingFinished(int status);

private:
    void send(const QString& date, const QString& version);

    Defaults& m_defaults;
    Clock& m_clock;
    QUrl m_pingUrl;
    QString m_version;
    QString m_installId;
    // What observers were last told.
    bool m_announced = true;
    std::unique_ptr<HttpClient> m_http;
};

// The install id in "install_id" of the folder: the file's UUID as written (after
// trimming), or a new lower-case one written with permissions 0600.
QString loadOrCreateInstallId(const QString& dataDir);

} // namespace velled
