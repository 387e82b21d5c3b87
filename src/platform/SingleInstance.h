#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

namespace velled {

// Where the instance lock and the hand-over socket live: $XDG_RUNTIME_DIR, or without
// it a folder of our own under the temporary folder that only this user can enter.
struct InstancePaths {
    QString lockFile;
    QString socketFile;
};
// Nothing when no folder that only this user can reach is available.
std::optional<InstancePaths> instancePaths();
std::optional<InstancePaths> instancePathsIn(const QString& runtimeDir);

// What a second process hands to the running one: a URL to handle, or only the
// request to come forward (started again without a URL).
struct InstanceMessage {
    enum class Kind { activate, url };
    Kind kind = Kind::activate;
    QByteArray url; // raw bytes as received; checked by whoever handles them

    bool operator==(const InstanceMessage&) const = default;
};

// The wire form: "VLD1", one kind byte ('A' or 'U'), a 4-byte big-endian length, the
// payload. Frames longer than this are refused.
inline constexpr qsizetype kMaxInstancePayload = 64 * 1024;
QByteArray encodeInstanceMessage(const InstanceMessage& message);
enum class FrameStatus { incomplete, complete, invalid };
// Reads one frame from the front of `buffer`.
FrameStatus decodeInstanceMessage(const QByteArray& buffer, InstanceMessage* out);

// The lock held by the running instance for its whole life (flock on a 0600 file).
class InstanceLock {
public:
    enum class Result { acquired, heldElsewhere, failed };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result acquire(const QString& path);
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A new stream socket (with extra flags such as SOCK_NONBLOCK) connected to the socket
// file, whatever the length of its path; -1 with errno set when that fails.
int connectToInstanceSocket(const QString& socketFile, int socketFlags = 0);

// Hands a message to the running instance and waits for its receipt. Needs no Qt
// application object, so a second process can hand over and exit before building one.
// Retries the connection until the timeout while the running instance is still starting.
enum class ForwardResult { delivered, noInstance, failed };
ForwardResult forwardToRunningInstance(const QString& socketFile, const InstanceMessage& message,
                                       int timeoutMs = 3000);

// The running instance's end: a local server that only this user can connect to. Each
// connection delivers one message, is answered with a receipt and closed.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Call only while holding the InstanceLock: a socket left behind is removed first.
    bool listen(const QString& socketFile);
    void close();

Q_SIGNALS:
    void messageReceived(const velled::InstanceMessage& message);

private:
    void acceptPending();
    void readFrom(QSocketNotifier* connection);
    void drop(QSocketNotifier* connection);

    QSocketNotifier* m_listener = nullptr; // watches the listening socket; closed with it
    QString m_socketFile;
    quint64 m_socketDevice = 0; // the socket file we made, so close() removes only that one
    quint64 m_socketInode = 0;
    // Each open connection: its notifier, which carries the descriptor, and the bytes so far.
    QHash<QSocketNotifier*, QByteArray> m_buffers;
};

} // namespace velled
