#include "platform/SingleInstance.h"

#include "platform/Paths.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QFuture>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velled;

namespace {

InstancePaths pathsHere()
{
    const auto paths = instancePathsIn(paths::runtimeDir());
    EXPECT_TRUE(paths.has_value());
    return paths.value_or(InstancePaths{});
}

// Forwards from a worker thread (the call blocks) while this thread serves the server.
ForwardResult forwardWhileServing(const QString& socket, const InstanceMessage& message, int timeoutMs = 3000)
{
    QFuture<ForwardResult> result =
        QtConcurrent::run([socket, message, timeoutMs] { return forwardToRunningInstance(socket, message, timeoutMs); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.isFinished(); }, 10000));
    return result.result();
}

} // namespace

TEST(SingleInstance, FramesRoundTripAndBrokenFramesAreRefused)
{
    const InstanceMessage url{InstanceMessage::Kind::url, QByteArray("velled://oauth/notion?state=\xff")};
    const InstanceMessage activate{InstanceMessage::Kind::activate, {}};
    for (const InstanceMessage& message : {url, activate}) {
        const QByteArray frame = encodeInstanceMessage(message);
        InstanceMessage decoded;
        EXPECT_EQ(decodeInstanceMessage(frame, &decoded), FrameStatus::complete);
        EXPECT_EQ(decoded, message);
        EXPECT_EQ(decodeInstanceMessage(frame.chopped(1), nullptr), FrameStatus::incomplete);
    }

    QByteArray tooLong = QByteArray("VLD1U") + QByteArray::fromHex("00010001");
    struct Case {
        const char* name;
        QByteArray bytes;
        FrameStatus status;
    };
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
    const QString open = dir.path() + QStringLiteral("/open");
    const QString own = dir.path() + QStringLiteral("/own");
    QDir().mkpath(open);
    QDir().mkpath(own);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    ::chmod(QFile::encodeName(own).constData(), 0700);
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
    InstanceLock first;
    InstanceLock second;
    EXPECT_EQ(first.acquire(paths.lockFile), InstanceLock::Result::acquired);
    EXPECT_EQ(second.acquire(paths.lockFile), InstanceLock::Result::heldElsewhere);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(paths.lockFile).constData(), &st), 0);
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
    EXPECT_EQ(elsewhere.read(QStringLiteral("target")), QByteArray("keep"));
}

TEST(SingleInstance, MessagesReachTheServerWithAReceipt)
{
    const InstancePaths paths = pathsHere();
    EXPECT_EQ(forwardToRunningInstance(paths.socketFile, {}, 100), ForwardResult::noInstance);

    InstanceServer server;
    ASSERT_TRUE(server.listen(paths.socketFile));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(paths.socketFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    QSignalSpy received(&server, &InstanceServer::messageReceived);
    const InstanceMessage url{InstanceMessage::Kind::url, QByteArray("velled://oauth/trello?state=s")};
    const InstanceMessage activate{InstanceMessage::Kind::activate, {}};
    EXPECT_EQ(forwardWhileServing(paths.socketFile, url), ForwardResult::delivered);
    EXPECT_EQ(forwardWhileServing(paths.socketFile, activate), ForwardResult::delivered);
    ASSERT_EQ(received.count(), 2);
    EXPECT_EQ(received.at(0).at(0).value<InstanceMessage>(), url);
    EXPECT_EQ(received.at(1).at(0).value<InstanceMessage>(), activate);

    server.close();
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
        QLocalSocket peer;
        peer.connectToServer(paths.socketFile);
        ASSERT_TRUE(peer.waitForConnected(2000));
        peer.write(c.bytes);
        peer.flush();
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000));
        EXPECT_TRUE(log.messages(QStringLiteral("lifecycle")).contains(c.line));
        EXPECT_EQ(peer.readAll(), QByteArray()) << "no receipt";
    }
    EXPECT_EQ(received.count(), 0);
}

TEST(SingleInstance, ListenReplacesASocketLeftBehind)
{
    const InstancePaths paths = pathsHere();
    {
        QFile stale(paths.socketFile);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    InstanceServer server;
    ASSERT_TRUE(server.listen(paths.socketFile));
    QSignalSpy received(&server, &InstanceServer::messageReceived);
    EXPECT_EQ(forwardWhileServing(paths.socketFile, {}), ForwardResult::delivered);
    EXPECT_EQ(received.count(), 1);
}
