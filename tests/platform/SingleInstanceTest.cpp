/*
 * Checks how a later start hands its message to the instance already running. A private folder
 * holds a lock file and a Unix socket, a message travels as one frame, and a delivered frame is
 * answered with a receipt. The server runs on the test's own thread and makes progress only while
 * the event loop runs, so blocking forwards go to a worker thread and the raw client polls a
 * non-blocking socket. Some tests count this process's open descriptors, which include both ends
 * of a connection.
 */
#include "platform/SingleInstance.h"

#include "files/Paths.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QFuture>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velled;

namespace {

// A refused folder fails the test and yields empty paths, so callers need no check of their own.
InstancePaths pathsHere()
{
    const auto paths = instancePathsIn(paths::runtimeDir());
    EXPECT_TRUE(paths.has_value());
    return paths.value_or(InstancePaths{});
}

// Forwards from a worker thread (the call blocks) while this thread serves the server.
ForwardResult forwardWhileServing(const QString& socket, const InstanceMessage& message, int timeoutMs = 3000)
{
    // The captures are copies, so the worker never reads this thread's variables.
    QFuture<ForwardResult> result =
        QtConcurrent::run([socket, message, timeoutMs] { return forwardToRunningInstance(socket, message, timeoutMs); });
    // The ten seconds exceed the default timeout of the forward, so one that times out can still
    // return its result. result() would block this thread if the worker were unfinished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.isFinished(); }, 10000));
    return result.result();
}

// A client on a plain socket, so a test can send a frame in pieces or hang up half-way.
class Peer {
public:
    // A connect succeeds as soon as the connection is queued, so the server may not have accepted
    // it when this returns.
    explicit Peer(const QString& socketFile)
        : m_fd(connectToInstanceSocket(socketFile, SOCK_NONBLOCK))
    {
        EXPECT_GE(m_fd, 0) << std::strerror(errno);
    }
    ~Peer() { hangUp(); }
    // A copy would close the same descriptor a second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // False once the server has closed the connection.
    bool send(const QByteArray& bytes)
    {
        // Counts what the socket has taken so far, because a single call may accept only part of
        // the bytes.
        qsizetype done = 0;
        bool closed = false;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // MSG_NOSIGNAL turns writing to a closed connection into an error; otherwise SIGPIPE
            // would end the test process.
            const ssize_t n = ::send(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
            done += std::max<ssize_t>(n, 0);
            // EAGAIN means that the buffer is full. The wait then runs the event loop, which lets
            // the server read and make room.
            closed = n < 0 && errno != EAGAIN;
            return closed || done == bytes.size();
        }));
        return !closed;
    }
    // May be called repeatedly: the -1 keeps the destructor from closing a number that something
    // else may have been given since.
    void hangUp()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Serves the server until it closes this connection; what it answered before that.
    std::optional<QByteArray> answer()
    {
        QByteArray received;
        // Running out of time gives no value, while a close without an answer gives an empty
        // array. The tests depend on that difference.
        const bool closed = QTest::qWaitFor([&] {
            char chunk[64];
            const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
            if (n > 0)
                received.append(chunk, n);
            // Errors other than EAGAIN count as closed too, because a connection dropped with
            // unread data can end in a reset instead of a plain end of stream.
            return n == 0 || (n < 0 && errno != EAGAIN);
        });
        return closed ? std::optional(received) : std::nullopt;
    }

private:
    int m_fd;
};

// Listing the folder opens a descriptor itself, so only the difference between two counts means
// anything.
int openDescriptors() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).count()); }

} // namespace

TEST(SingleInstance, FramesRoundTripAndBrokenFramesAreRefused)
{
    // The 0xff byte is not valid UTF-8, so the payload has to travel as raw bytes and not as text.
    const InstanceMessage url{InstanceMessage::Kind::url, QByteArray("velled://oauth/notion?state=\xff")};
    const InstanceMessage activate{InstanceMessage::Kind::activate, {}};
    for (const InstanceMessage& message : {url, activate}) {
        const QByteArray frame = encodeInstanceMessage(message);
        InstanceMessage decoded;
        EXPECT_EQ(decodeInstanceMessage(frame, &decoded), FrameStatus::complete);
        EXPECT_EQ(decoded, message);
        // A frame one byte short is incomplete, not invalid, which tells the reader to wait for
        // more. The output may be null when only the status matters.
        EXPECT_EQ(decodeInstanceMessage(frame.chopped(1), nullptr), FrameStatus::incomplete);
    }

    // The header is nine bytes: four of magic, one for the kind and four for the length, highest
    // byte first. This one declares 65537 bytes and carries none, so the length alone has to
    // refuse it.
    QByteArray tooLong = QByteArray("VLD1U") + QByteArray::fromHex("00010001");
    struct Case {
        const char* name;
        QByteArray bytes;
        FrameStatus status;
    };
    // A prefix of the magic can still become a frame, but a wrong byte never can, so it is refused
    // at once. Bytes after a frame are an error as well, so a connection carries a single message.
    const Case cases[] = {
        {"empty so far", {}, FrameStatus::incomplete},
        {"magic so far", "VLD", FrameStatus::incomplete},
        {"wrong magic", "HTTP/1.1", FrameStatus::invalid},
        {"unknown kind", QByteArray("VLD1X") + QByteArray(4, '\0'), FrameStatus::invalid},
        {"activate with a payload", QByteArray("VLD1A") + QByteArray::fromHex("00000001") + "x", FrameStatus::invalid},
        {"declared length over the limit", tooLong, FrameStatus::invalid},
        {"bytes after the frame", encodeInstanceMessage(url) + "junk", FrameStatus::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeInstanceMessage(c.bytes, nullptr), c.status);
    }
}

TEST(SingleInstance, OnlyAFolderOfOurOwnIsUsed)
{
    test::TempDir dir;
    // The two folders differ only in mode, which is set with chmod because mkpath leaves it to the
    // umask.
    const QString open = dir.path() + QStringLiteral("/open");
    const QString own = dir.path() + QStringLiteral("/own");
    QDir().mkpath(open);
    QDir().mkpath(own);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    ::chmod(QFile::encodeName(own).constData(), 0700);
    // The link leads to the folder that is accepted below, so being a link is the only reason to
    // refuse it.
    QFile::link(own, dir.path() + QStringLiteral("/link"));

    EXPECT_EQ(instancePathsIn(open), std::nullopt) << "others can enter it";
    EXPECT_EQ(instancePathsIn(dir.path() + QStringLiteral("/link")), std::nullopt) << "a symbolic link";
    EXPECT_EQ(instancePathsIn(dir.path() + QStringLiteral("/missing")), std::nullopt);
    const auto paths = instancePathsIn(own);
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(paths->lockFile, own + QStringLiteral("/velled.lock"));
    EXPECT_EQ(paths->socketFile, own + QStringLiteral("/velled.socket"));
}

TEST(SingleInstance, TheLockAdmitsOneHolderUntilReleased)
{
    const InstancePaths paths = pathsHere();
    // Both locks live in one process, so a lock owned by the process as a whole would wrongly let
    // the second one in.
    InstanceLock first;
    InstanceLock second;
    EXPECT_EQ(first.acquire(paths.lockFile), InstanceLock::Result::acquired);
    EXPECT_EQ(second.acquire(paths.lockFile), InstanceLock::Result::heldElsewhere);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(paths.lockFile).constData(), &st), 0);
    // Compares the exact mode: the user may read and write, and nobody else has access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    first.release();
    EXPECT_EQ(second.acquire(paths.lockFile), InstanceLock::Result::acquired);

    // A lock path that is a link to somewhere else is not followed.
    test::TempDir elsewhere;
    const QString target = elsewhere.write(QStringLiteral("target"), "keep");
    const QString link = paths::runtimeDir() + QStringLiteral("/linked.lock");
    QFile::link(target, link);
    InstanceLock linked;
    EXPECT_EQ(linked.acquire(link), InstanceLock::Result::failed);
    // The unchanged content shows that the failed attempt neither emptied the target nor wrote to
    // it through the link.
    EXPECT_EQ(elsewhere.read(QStringLiteral("target")), QByteArray("keep"));
}

TEST(SingleInstance, MessagesReachTheServerWithAReceipt)
{
    const InstancePaths paths = pathsHere();
    // Nothing has created the socket yet, and that has to be reported as no instance.
    EXPECT_EQ(forwardToRunningInstance(paths.socketFile, {}, 100), ForwardResult::noInstance);

    // The socket stays private even where the process would create files open to everyone.
    const mode_t umask = ::umask(0);
    InstanceServer server;
    // The result is kept and checked only after the umask is restored. An assertion here would
    // leave the test early and the rest of the process with a umask of 0.
    const bool listening = server.listen(paths.socketFile);
    ::umask(umask);
    ASSERT_TRUE(listening);
    struct stat st {};
    // lstat looks at the path itself, so a link to some private file would not pass for the
    // socket.
    ASSERT_EQ(::lstat(QFile::encodeName(paths.socketFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    QSignalSpy received(&server, &InstanceServer::messageReceived);
    const InstanceMessage url{InstanceMessage::Kind::url, QByteArray("velled://oauth/trello?state=s")};
    const InstanceMessage activate{InstanceMessage::Kind::activate, {}};
    // Each forward returns before the next one starts, so the order of the two messages is fixed.
    EXPECT_EQ(forwardWhileServing(paths.socketFile, url), ForwardResult::delivered);
    EXPECT_EQ(forwardWhileServing(paths.socketFile, activate), ForwardResult::delivered);
    ASSERT_EQ(received.count(), 2);
    EXPECT_EQ(received.at(0).at(0).value<InstanceMessage>(), url);
    EXPECT_EQ(received.at(1).at(0).value<InstanceMessage>(), activate);

    server.close();
    // With the file gone, a later start finds no instance instead of a socket that nobody serves.
    EXPECT_FALSE(QFileInfo::exists(paths.socketFile));
    EXPECT_EQ(forwardToRunningInstance(paths.socketFile, url, 100), ForwardResult::noInstance);
}

TEST(SingleInstance, BrokenOrStalledPeersAreDroppedWithoutAMessage)
{
    const InstancePaths paths = pathsHere();
    InstanceServer server;
    ASSERT_TRUE(server.listen(paths.socketFile));
    QSignalSpy received(&server, &InstanceServer::messageReceived);
    test::LogCapture log;

    struct Case {
        const char* name;
        QByteArray bytes;
        QString line;
    };
    // The second frame declares 2147483647 bytes and has to be refused on its header. The third
    // declares 16 and sends only the 7 of "velled:", so no single byte of it is wrong and only
    // time can end it.
    const Case cases[] = {
        {"not our protocol", "GET / HTTP/1.1\r\n\r\n", QStringLiteral("instance message refused: not a valid frame")},
        {"a frame that claims too much", QByteArray("VLD1U") + QByteArray::fromHex("7fffffff"),
         QStringLiteral("instance message refused: not a valid frame")},
        {"a peer that stops half-way", QByteArray("VLD1U") + QByteArray::fromHex("00000010") + "velled:",
         QStringLiteral("instance message incomplete; connection dropped")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Peer peer(paths.socketFile);
        peer.send(c.bytes);
        // The peer keeps its end open, so the stalled case ends only when the server gives up.
        // That has to happen within qWaitFor's default of five seconds.
        EXPECT_EQ(peer.answer(), QByteArray()) << "closed without a receipt";
        EXPECT_TRUE(log.messages(QStringLiteral("lifecycle")).contains(c.line));
    }
    EXPECT_EQ(received.count(), 0);
}

TEST(SingleInstance, ListenReplacesASocketLeftBehind)
{
    const InstancePaths paths = pathsHere();
    {
        // An ordinary file does for the leftover, since binding a Unix socket fails on any path
        // that already exists.
        QFile stale(paths.socketFile);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    InstanceServer server;
    ASSERT_TRUE(server.listen(paths.socketFile));
    QSignalSpy received(&server, &InstanceServer::messageReceived);
    EXPECT_EQ(forwardWhileServing(paths.socketFile, {}), ForwardResult::delivered);
    EXPECT_EQ(received.count(), 1);
}

TEST(SingleInstance, AFrameMayArriveInPiecesUpToTheLimit)
{
    const InstancePaths paths = pathsHere();
    InstanceServer server;
    ASSERT_TRUE(server.listen(paths.socketFile));
    QSignalSpy received(&server, &InstanceServer::messageReceived);
    test::LogCapture log;

    const InstanceMessage small{InstanceMessage::Kind::url, QByteArray("velled://oauth/notion?state=s")};
    const InstanceMessage largest{InstanceMessage::Kind::url, QByteArray(kMaxInstancePayload, 'x')};
    const QByteArray oneOver =
        encodeInstanceMessage({InstanceMessage::Kind::url, QByteArray(kMaxInstancePayload + 1, 'x')});
    struct Case {
        const char* name;
        QByteArray frame;
        // With 10000 bytes at a time, the large frames need several reads.
        qsizetype pieceSize;
        std::optional<InstanceMessage> delivered;
    };
    const Case cases[] = {
        {"a byte at a time", encodeInstanceMessage(small), 1, small},
        {"the largest payload in pieces", encodeInstanceMessage(largest), 10000, largest},
        // Refused on its header, before the server holds more than the limit.
        {"one byte over the largest payload", oneOver, 10000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server and the spy are shared by all cases, so the count has to start at zero again.
        received.clear();
        Peer peer(paths.socketFile);
        // Stops as soon as the server hangs up, which it may do while most of an oversized frame
        // is still unsent. The last piece may be shorter, as mid() ends with the data.
        for (qsizetype at = 0; at < c.frame.size() && peer.send(c.frame.mid(at, c.pieceSize)); at += c.pieceSize)
            QTest::qWait(1); // each piece reaches the server on its own
        // The single byte "k" is the receipt; a refused frame gets a close and nothing else.
        EXPECT_EQ(peer.answer(), c.delivered ? QByteArray("k") : QByteArray());
        if (c.delivered) {
            ASSERT_EQ(received.count(), 1);
            EXPECT_EQ(received.at(0).at(0).value<InstanceMessage>(), *c.delivered);
        } else {
            EXPECT_EQ(received.count(), 0);
        }
    }
}

TEST(SingleInstance, ManyPeersAtOnceAreEachServedAndLeaveNothingOpen)
{
    const InstancePaths paths = pathsHere();
    InstanceServer server;
    ASSERT_TRUE(server.listen(paths.socketFile));
    QSignalSpy received(&server, &InstanceServer::messageReceived);
    test::LogCapture log;
    // Gives the event loop a turn, so that work left over from starting up does not shift the
    // count taken next.
    QTest::qWait(10);
    const int descriptorsBefore = openDescriptors();

    // The number in the address identifies the peer, which lets the order of delivery be checked
    // at the end.
    const auto messageFor = [](int i) {
        return InstanceMessage{InstanceMessage::Kind::url, QByteArray("velled://open?n=") + QByteArray::number(i)};
    };
    // As many peers as the server serves at once, each with half a frame sent.
    constexpr int kServedAtOnce = 8;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kServedAtOnce; ++i) {
        peers.push_back(std::make_unique<Peer>(paths.socketFile));
        // Seven bytes end in the middle of the length field, so the server cannot yet know how
        // much will follow.
        peers.back()->send(encodeInstanceMessage(messageFor(i)).first(7));
    }
    Peer oneTooMany(paths.socketFile);
    // Waiting for the answer also runs the event loop, in which the server accepts the peers
    // queued before this one.
    EXPECT_EQ(oneTooMany.answer(), QByteArray());
    EXPECT_TRUE(log.contains(QStringLiteral("lifecycle"), QStringLiteral("instance connection refused")));

    // A peer that leaves half-way frees its place without a message or a complaint.
    // The place is free once the server has closed its end too.
    const int openBefore = openDescriptors();
    peers.front()->hangUp();
    // Two descriptors go, the peer's and the server's. Without this wait the next peer could
    // arrive while all eight places are still taken and be refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return openDescriptors() == openBefore - 2; }, 10000));
    Peer late(paths.socketFile);
    late.send(encodeInstanceMessage(messageFor(kServedAtOnce)));
    EXPECT_EQ(late.answer(), QByteArray("k"));

    // The peers finish in the reverse of the order they connected in, so each must have kept its
    // own half frame. Peer 0 has hung up, hence the stop at 1.
    for (int i = kServedAtOnce - 1; i >= 1; --i) {
        peers[i]->send(encodeInstanceMessage(messageFor(i)).mid(7));
        EXPECT_EQ(peers[i]->answer(), QByteArray("k")) << i;
    }
    QList<InstanceMessage> messages;
    for (const QList<QVariant>& arguments : std::as_const(received))
        messages.append(arguments.at(0).value<InstanceMessage>());
    // The late peer, number 8, finished first, followed by 7 down to 1. Number 0 never completed
    // its frame and must not appear.
    QList<InstanceMessage> expected{messageFor(kServedAtOnce)};
    for (int i = kServedAtOnce - 1; i >= 1; --i)
        expected.append(messageFor(i));
    EXPECT_EQ(messages, expected);
    // Hanging up half-way is silent, unlike stalling, which logs this line.
    EXPECT_FALSE(log.contains(QStringLiteral("lifecycle"), QStringLiteral("instance message incomplete; connection dropped")));

    // The clients' own ends are still open, so they have to be closed before the counts can be
    // compared.
    peers.clear();
    oneTooMany.hangUp();
    late.hangUp();
    EXPECT_EQ(openDescriptors(), descriptorsBefore) << "the server kept a connection open";
}

TEST(SingleInstance, CloseEndsOpenConnectionsAndRemovesOnlyItsOwnSocket)
{
    const InstancePaths paths = pathsHere();
    InstanceServer server;
    QSignalSpy received(&server, &InstanceServer::messageReceived);
    ASSERT_TRUE(server.listen(paths.socketFile));
    // Taken after listen, so the listening socket is already part of the count.
    const int openBefore = openDescriptors();
    Peer waiting(paths.socketFile);
    // Five bytes are the magic and the kind without a length, which leaves the server waiting.
    waiting.send(encodeInstanceMessage({}).first(5));
    // The server holds the connection: its end is open too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return openDescriptors() == openBefore + 2; }, 10000));
    // The connection has been accepted by now, so this closes one being served and not one still
    // queued.
    server.close();
    EXPECT_EQ(waiting.answer(), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(paths.socketFile));

    // Something that took the socket's place since is left alone.
    ASSERT_TRUE(server.listen(paths.socketFile));
    // The server listens again after its close, then loses its file. The new file has the same
    // path, so a check by name alone would delete it.
    ASSERT_EQ(::unlink(QFile::encodeName(paths.socketFile).constData()), 0);
    {
        QFile other(paths.socketFile);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    server.close();
    EXPECT_TRUE(QFileInfo::exists(paths.socketFile));
    EXPECT_EQ(received.count(), 0);
}

TEST(SingleInstance, AFolderPastTheSocketAddressLimitServesLikeAnyOther)
{
    // A socket address holds 107 bytes of path; a runtime or temporary folder may be longer.
    test::TempDir dir;
    // 120 characters are over the limit by themselves, wherever the temporary folder lies, yet
    // within the 255 bytes Linux file systems commonly allow for one name.
    const QString folder = dir.path() + QLatin1Char('/') + QString(120, QLatin1Char('r'));
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const auto paths = instancePathsIn(folder);
    ASSERT_TRUE(paths.has_value());
    // Makes sure that the path really is too long for an address; otherwise the rest would prove
    // nothing.
    ASSERT_GE(QFile::encodeName(paths->socketFile).size(), static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)));
    EXPECT_EQ(forwardToRunningInstance(paths->socketFile, {}, 100), ForwardResult::noInstance);
    {
        // Clearing away a leftover has to work on the long path too, not only binding to it.
        QFile stale(paths->socketFile);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }

    InstanceLock lock;
    EXPECT_EQ(lock.acquire(paths->lockFile), InstanceLock::Result::acquired);
    InstanceServer server;
    ASSERT_TRUE(server.listen(paths->socketFile));
    // The socket is the file in that folder, open to this user only.
    struct stat st {};
    // Looking the file up by its full path shows that the socket was not created under a shortened
    // name or in another folder.
    ASSERT_EQ(::lstat(QFile::encodeName(paths->socketFile).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);

    QSignalSpy received(&server, &InstanceServer::messageReceived);
    const InstanceMessage url{InstanceMessage::Kind::url, QByteArray("velled://oauth/notion?state=s")};
    // The client meets the same limit when it connects, so both sides have to cope with the long
    // path.
    EXPECT_EQ(forwardWhileServing(paths->socketFile, url), ForwardResult::delivered);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).value<InstanceMessage>(), url);

    server.close();
    // Removal has to find the file by its long path as well, or the next start would meet a
    // leftover.
    EXPECT_FALSE(QFileInfo::exists(paths->socketFile));
    EXPECT_EQ(forwardToRunningInstance(paths->socketFile, url, 100), ForwardResult::noInstance);
}
