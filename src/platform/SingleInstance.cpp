/*
 * Keeps to one running instance per user and passes messages to it. InstanceLock lets a single
 * process hold the lock file, InstanceServer listens on the socket beside it, and
 * forwardToRunningInstance() is the sending side. One connection carries one frame, written by
 * encodeInstanceMessage() and checked by decodeInstanceMessage(), and a valid one is answered with
 * one byte. The server works from the event loop: acceptPending() gives an accepted connection a
 * notifier and a buffer in m_buffers, and readFrom() fills that buffer until the frame is whole.
 * listen() removes the socket file it finds, so the lock has to be taken before it.
 */
#include "platform/SingleInstance.h"

#include "files/Log.h"
#include "files/Paths.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace velled {

namespace {

constexpr char kMagic[4] = {'V', 'L', 'D', '1'};
// Four bytes of magic, one for the kind and four for the payload's length.
constexpr qsizetype kHeaderSize = 9;
constexpr int kMaxPendingConnections = 8;
constexpr int kConnectionDeadlineMs = 2000;
constexpr int kListenBacklog = 50;
// After accept() fails for want of descriptors or memory the listening socket stays
// readable; waiting a moment keeps the event loop from spinning on it.
constexpr int kAcceptPauseMs = 100;
// One byte past the largest frame is enough to tell that a peer sent too much.
constexpr qsizetype kMaxInstanceRead = kHeaderSize + kMaxInstancePayload + 1;

// A folder only we can enter: ours, a real folder (not a link), no access for others.
bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // The mask covers the group's and others' bits: 0700 leaves 0 and passes, 0750 leaves 050 and
    // is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The kernel supplies these credentials, so the answer does not rest on anything the peer sends.
// Both ends use it: the server on accepted connections, the sender on the socket it reached.
bool peerIsSameUser(int fd)
{
    struct ucred cred {};
    socklen_t length = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == ::getuid();
}

// A socket address holds a path of at most 107 bytes, less than a runtime folder may take.
// A longer path is reached through a descriptor of its folder, as /proc/self/fd/<n>/<name>:
// the socket file stays where it is, in the folder only this user can enter.
class InstanceSocketAddress {
public:
    explicit InstanceSocketAddress(const QString& socketFile)
    {
        const QByteArray native = QFile::encodeName(socketFile);
        if (native.isEmpty()) {
            m_error = ENOENT;
            return;
        }
        QByteArray reachable = native;
        // The array also needs room for the closing zero byte, so a path as long as the array
        // already takes the detour. A 150-byte folder with "/velled.socket" makes 164 bytes;
        // through descriptor 7 it becomes "/proc/self/fd/7/velled.socket", 29 bytes.
        if (native.size() >= static_cast<qsizetype>(sizeof(m_address.sun_path))) {
            const qsizetype slash = native.lastIndexOf('/');
            // Returning here leaves m_error at its initial ENAMETOOLONG: a path without a folder
            // or a file name cannot be shortened this way.
            if (slash < 0 || slash == native.size() - 1)
                return;
            const QByteArray folder = slash == 0 ? QByteArray("/") : native.first(slash);
            // O_PATH is enough to name the folder and needs no read permission on it. The
            // descriptor stays open as long as this object, because the shortened path works only
            // until it is closed.
            m_folder = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_folder < 0) {
                m_error = errno;
                return;
            }
            reachable = "/proc/self/fd/" + QByteArray::number(m_folder) + native.mid(slash);
            if (reachable.size() >= static_cast<qsizetype>(sizeof(m_address.sun_path)))
                return;
        }
        m_address.sun_family = AF_UNIX;
        // The address starts zeroed and the path is shorter than the array, so the zero byte after
        // it is already there.
        std::memcpy(m_address.sun_path, reachable.constData(), static_cast<size_t>(reachable.size()));
        m_error = 0;
    }
    ~InstanceSocketAddress()
    {
        if (m_folder >= 0)
            ::close(m_folder);
    }
    // A copy would close the same folder descriptor a second time.
    InstanceSocketAddress(const InstanceSocketAddress&) = delete;
    InstanceSocketAddress& operator=(const InstanceSocketAddress&) = delete;

    bool isValid() const { return m_error == 0; }
    // Why there is no address: errno's value.
    int error() const { return m_error; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    static socklen_t size() { return sizeof(sockaddr_un); }

private:
    sockaddr_un m_address {};
    int m_folder = -1;
    int m_error = ENAMETOOLONG;
};

// Returns a connected descriptor that the caller must close, or -1 with errno telling why. Each
// attempt uses a new socket.
int connectTo(const InstanceSocketAddress& address, int socketFlags)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | socketFlags, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, address.get(), address.size()) == 0)
        return fd;
    // close() may change errno, and the callers choose between retrying and giving up by it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // send() may take only part of the bytes, so the loop goes on from there. MSG_NOSIGNAL
        // turns a vanished peer into an error return instead of a SIGPIPE, which would end the
        // process.
        const ssize_t n = ::send(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString socketErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Stops watching a descriptor and closes it. The notifier may be the one whose signal is
// running, so it goes later; disabled first, it no longer watches the descriptor number,
// which the next accept() may hand out again.
void closeWatched(QSocketNotifier* notifier)
{
    const int fd = static_cast<int>(notifier->socket());
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(fd);
}

} // namespace

std::optional<InstancePaths> instancePathsIn(const QString& runtimeDir)
{
    if (runtimeDir.isEmpty() || !isPrivateFolder(runtimeDir))
        return std::nullopt;
    return InstancePaths{runtimeDir + QStringLiteral("/velled.lock"), runtimeDir + QStringLiteral("/velled.socket")};
}

std::optional<InstancePaths> instancePaths()
{
    const QString runtime = paths::runtimeDir();
    // A runtime folder that is set but not private gives no paths at all; the temporary folder is
    // used only when none is set.
    if (!runtime.isEmpty())
        return instancePathsIn(runtime);
    // The result of mkdir() is not needed: the folder often exists from an earlier run. Whether
    // new or found, it has to pass the private-folder check in instancePathsIn(), which also turns
    // away one that another user made first.
    const QString own = QDir::tempPath() + QStringLiteral("/velled-") + QString::number(::getuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return instancePathsIn(own);
}

QByteArray encodeInstanceMessage(const InstanceMessage& message)
{
    const QByteArray payload = message.kind == InstanceMessage::Kind::url ? message.url : QByteArray();
    QByteArray frame(kMagic, sizeof(kMagic));
    frame.append(message.kind == InstanceMessage::Kind::url ? 'U' : 'A');
    // The length goes out highest byte first: a link of 300 bytes is sent as 0, 0, 1, 44, and the
    // whole frame takes 309 bytes. An activate message is the bare header with a length of zero.
    const auto length = static_cast<quint32>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.append(static_cast<char>((length >> shift) & 0xff));
    frame.append(payload);
    return frame;
}

FrameStatus decodeInstanceMessage(const QByteArray& buffer, InstanceMessage* out)
{
    // Compares as much of the magic as has arrived, so a wrong first byte is refused at once,
    // while an empty buffer or a correct beginning counts as incomplete.
    const qsizetype known = std::min<qsizetype>(buffer.size(), sizeof(kMagic));
    if (std::memcmp(buffer.constData(), kMagic, static_cast<size_t>(known)) != 0)
        return FrameStatus::invalid;
    if (buffer.size() < kHeaderSize)
        return FrameStatus::incomplete;
    const char kind = buffer.at(4);
    if (kind != 'A' && kind != 'U')
        return FrameStatus::invalid;
    quint32 length = 0;
    // The cast to an unsigned byte keeps values above 127 from spreading their sign over the
    // higher bits. The bytes 0, 0, 1, 44 give 1 * 256 + 44 = 300.
    for (int i = 5; i < kHeaderSize; ++i)
        length = (length << 8) | static_cast<quint8>(buffer.at(i));
    // Checked before the payload is awaited, so a header that announces too much is refused after
    // nine bytes.
    if (length > kMaxInstancePayload || (kind == 'A' && length != 0))
        return FrameStatus::invalid;
    if (buffer.size() < kHeaderSize + static_cast<qsizetype>(length))
        return FrameStatus::incomplete;
    // Bytes after the frame make it invalid, as a connection carries exactly one message.
    if (buffer.size() > kHeaderSize + static_cast<qsizetype>(length))
        return FrameStatus::invalid;
    // Written only for a complete frame; in all other cases the caller's message stays as it was.
    if (out) {
        out->kind = kind == 'U' ? InstanceMessage::Kind::url : InstanceMessage::Kind::activate;
        out->url = buffer.mid(kHeaderSize, length);
    }
    return FrameStatus::complete;
}

InstanceLock::~InstanceLock() { release(); }

InstanceLock::Result InstanceLock::acquire(const QString& path)
{
    // An object holds at most one lock: a new attempt gives up the old one first, even if the
    // attempt then fails.
    release();
    // O_CLOEXEC matters for the lock itself: a started program that inherited the descriptor would
    // keep the flock after this process has ended. O_NOFOLLOW makes the open fail when the lock
    // file is a link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result::failed;
    // Examines the opened descriptor, not the path, so the file checked is the one that gets
    // locked.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return Result::failed;
    }
    // LOCK_NB returns at once when another process holds the lock, which is reported apart from
    // real errors.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::heldElsewhere : Result::failed;
    }
    m_fd = fd;
    return Result::acquired;
}

void InstanceLock::release()
{
    // The file itself stays. If it were deleted, another process could lock a new file of the same
    // name while someone still held the old one.
    if (m_fd >= 0) {
        ::close(m_fd); // closing drops the flock
        m_fd = -1;
    }
}

int connectToInstanceSocket(const QString& socketFile, int socketFlags)
{
    const InstanceSocketAddress address(socketFile);
    if (!address.isValid()) {
        errno = address.error();
        return -1;
    }
    return connectTo(address, socketFlags);
}

ForwardResult forwardToRunningInstance(const QString& socketFile, const InstanceMessage& message, int timeoutMs)
{
    const InstanceSocketAddress address(socketFile);
    if (!address.isValid())
        return ForwardResult::failed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // One deadline covers the connection attempts and the wait for the receipt. The value never
    // goes below zero, since poll() takes a negative timeout as no limit.
    const auto remainingMs = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return std::max<int>(0, static_cast<int>(left.count()));
    };

    int fd = -1;
    bool sawServer = false;
    while (true) {
        fd = connectTo(address, 0);
        if (fd >= 0)
            break;
        const int error = errno;
        // A missing file or a refused connection may also mean a server that is just starting:
        // listen() removes the old file, binds, and only then accepts connections. These cases are
        // retried until the deadline; with a timeout of zero there is still one attempt.
        if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN)
            return ForwardResult::failed;
        // EAGAIN stands for a listener whose queue is full. Having seen one, running out of time
        // means failed, not noInstance.
        sawServer = sawServer || error == EAGAIN;
        if (remainingMs() == 0)
            return sawServer ? ForwardResult::failed : ForwardResult::noInstance;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    // The socket must belong to our own user, like the connection to it.
    ForwardResult result = ForwardResult::failed;
    if (peerIsSameUser(fd) && writeAll(fd, encodeInstanceMessage(message))) {
        pollfd waiting {fd, POLLIN, 0};
        int ready = 0;
        do {
            // The remaining time is worked out again after each interruption, so signals do not
            // lengthen the wait.
            ready = ::poll(&waiting, 1, remainingMs());
        } while (ready < 0 && errno == EINTR);
        char receipt = 0;
        // The server sends this byte only for a whole, valid frame. If it refuses or drops the
        // connection, read() finds no byte and the result stays failed.
        if (ready > 0 && ::read(fd, &receipt, 1) == 1 && receipt == 'k')
            result = ForwardResult::delivered;
    }
    ::close(fd);
    return result;
}

InstanceServer::InstanceServer(QObject* parent)
    : QObject(parent)
{
}

InstanceServer::~InstanceServer() { close(); }

bool InstanceServer::listen(const QString& socketFile)
{
    close();
    const InstanceSocketAddress address(socketFile);
    if (!address.isValid()) {
        log::error(logLifecycle(), QStringLiteral("instance socket not available: ") + socketErrorText(address.error()));
        return false;
    }
    // File calls take the full path; the length limit holds for socket addresses alone. A file
    // left over from an earlier run has to go, or bind() fails with EADDRINUSE.
    const QByteArray native = QFile::encodeName(socketFile);
    ::unlink(native.constData());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        log::error(logLifecycle(), QStringLiteral("instance socket not available: ") + socketErrorText(errno));
        return false;
    }
    // Linux gives the socket file the mode of the socket itself, so it is never open to others,
    // and nobody can connect before listen() below.
    if (::fchmod(fd, 0600) != 0 || ::bind(fd, address.get(), address.size()) != 0) {
        log::error(logLifecycle(), QStringLiteral("instance socket not available: ") + socketErrorText(errno));
        ::close(fd);
        return false;
    }
    struct stat st {};
    // Looks at what now lies at the path, without following a link, before anyone can connect. The
    // same data then gives the identity that close() compares.
    if (::lstat(native.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0) {
        log::error(logLifecycle(), QStringLiteral("instance socket is open to other users; closing it"));
        ::unlink(native.constData());
        ::close(fd);
        return false;
    }
    if (::listen(fd, kListenBacklog) != 0) {
        log::error(logLifecycle(), QStringLiteral("instance socket not available: ") + socketErrorText(errno));
        ::unlink(native.constData());
        ::close(fd);
        return false;
    }
    m_socketFile = socketFile;
    // Device and inode together identify this very file, even if another later takes its name.
    m_socketDevice = static_cast<quint64>(st.st_dev);
    m_socketInode = static_cast<quint64>(st.st_ino);
    m_listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listener, &QSocketNotifier::activated, this, &InstanceServer::acceptPending);
    return true;
}

void InstanceServer::close()
{
    // closeWatched() does not touch the map, so the iteration stays valid; the entries go
    // afterwards.
    for (auto it = m_buffers.keyBegin(); it != m_buffers.keyEnd(); ++it)
        closeWatched(*it);
    m_buffers.clear();
    if (m_listener) {
        // Only the file this server made goes; whatever replaced it is not ours to remove.
        const QByteArray native = QFile::encodeName(m_socketFile);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && static_cast<quint64>(st.st_dev) == m_socketDevice
            && static_cast<quint64>(st.st_ino) == m_socketInode)
            ::unlink(native.constData());
        closeWatched(m_listener);
        m_listener = nullptr;
        m_socketFile.clear();
    }
}

void InstanceServer::acceptPending()
{
    // Takes all waiting connections in one turn; EAGAIN is the normal end of the loop.
    while (m_listener) {
        const int fd = ::accept4(static_cast<int>(m_listener->socket()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            log::error(logLifecycle(), QStringLiteral("instance connection not accepted: ") + socketErrorText(error));
            m_listener->setEnabled(false);
            // The listener is the timer's context, so deleting it cancels the timer.
            QTimer::singleShot(kAcceptPauseMs, m_listener, [this, listener = m_listener] {
                if (listener == m_listener) // not closed meanwhile
                    listener->setEnabled(true);
            });
            return;
        }
        // With eight unfinished connections a ninth is closed unanswered, which its sender sees as
        // a failure.
        if (!peerIsSameUser(fd) || m_buffers.size() >= kMaxPendingConnections) {
            log::error(logLifecycle(), QStringLiteral("instance connection refused"));
            ::close(fd);
            continue;
        }
        // The notifier reports bytes already waiting as soon as the event loop turns.
        auto* connection = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        m_buffers.insert(connection, {});
        connect(connection, &QSocketNotifier::activated, this, [this, connection] { readFrom(connection); });
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(kConnectionDeadlineMs, connection, [this, connection] {
            // A finished connection's notifier may still be waiting for deletion when the time is
            // up; being gone from m_buffers, it is not logged as incomplete.
            if (m_buffers.contains(connection)) {
                log::error(logLifecycle(), QStringLiteral("instance message incomplete; connection dropped"));
                drop(connection);
            }
        });
    }
}

void InstanceServer::readFrom(QSocketNotifier* connection)
{
    auto it = m_buffers.find(connection);
    if (it == m_buffers.end())
        return;
    const int fd = static_cast<int>(connection->socket());
    InstanceMessage message;
    FrameStatus status = FrameStatus::incomplete;
    while (status == FrameStatus::incomplete) {
        char chunk[4096];
        // Never zero here: an incomplete frame is shorter than the header plus the largest
        // payload, so at least two bytes of room remain. A zero-byte recv() would return 0 and
        // look like a peer that left.
        const auto wanted = std::min(static_cast<qsizetype>(sizeof(chunk)), kMaxInstanceRead - it->size());
        const ssize_t n = ::recv(fd, chunk, static_cast<size_t>(wanted), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the rest comes with the next notification
        if (n <= 0) {
            drop(connection); // the peer left before its message was whole
            return;
        }
        it->append(chunk, n);
        status = decodeInstanceMessage(*it, &message);
    }
    // From here the connection is no longer pending, so neither close() nor the deadline timer
    // will close its descriptor again.
    m_buffers.erase(it);
    if (status == FrameStatus::invalid) {
        log::error(logLifecycle(), QStringLiteral("instance message refused: not a valid frame"));
        closeWatched(connection);
        return;
    }
    // One byte into a fresh connection's empty buffer does not block; a peer that has
    // already left only misses its receipt.
    ssize_t sent = 0;
    // The receipt goes out before any slot runs: it tells the sender that the message arrived, not
    // that it was acted on.
    do {
        sent = ::send(fd, "k", 1, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    closeWatched(connection);
    // Emitted last, with the connection closed and forgotten, so a slot may call close() without
    // meeting it again.
    Q_EMIT messageReceived(message);
}

void InstanceServer::drop(QSocketNotifier* connection)
{
    // remove() reports whether the entry was there, so a second call for the same connection
    // closes nothing.
    if (m_buffers.remove(connection))
        closeWatched(connection);
}

} // namespace velled
