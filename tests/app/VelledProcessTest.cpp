// Runs the real program the way a desktop starts it: its own XDG folders, the offscreen
// platform, a second process handing over a URL, and a signal to stop it.
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

class Velled {
public:
    explicit Velled(const QString& root)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        const std::pair<const char*, const char*> folders[] = {
            {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
            {"XDG_STATE_HOME", "state"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "run"},
            {"TMPDIR", "tmp"}, // what it leaves there, also when killed, goes with root
        };
        for (const auto& [name, sub] : folders) {
            const QString path = root + QLatin1Char('/') + QLatin1String(sub);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            m_env.insert(QLatin1String(name), path);
        }
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        m_env.remove(QStringLiteral("VELLED_LOG_PRIVATE"));
    }

    void setEnv(const QString& name, const QString& value) { m_env.insert(name, value); }
    void unsetEnv(const QString& name) { m_env.remove(name); }
    QString runtime() const { return m_env.value(QStringLiteral("XDG_RUNTIME_DIR")); }
    QString dataHome() const { return m_env.value(QStringLiteral("XDG_DATA_HOME")); }
    QString stateHome() const { return m_env.value(QStringLiteral("XDG_STATE_HOME")); }

    std::unique_ptr<QProcess> start(const QStringList& arguments = {}) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(VELLED_BINARY), arguments);
        return process;
    }

    // Runs a process to its end and gives its exit code (-1 when it did not end normally).
    int run(const QStringList& arguments, QByteArray* output = nullptr) const
    {
        auto process = start(arguments);
        if (!process->waitForFinished(15000)) {
            process->kill();
            process->waitForFinished();
            return -1;
        }
        if (output)
            *output = process->readAll();
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

private:
    QProcessEnvironment m_env;
};

// Reads the running process's output until `line` shows up.
bool waitForLine(QProcess& process, QByteArray& seen, const QByteArray& line)
{
    return QTest::qWaitFor(
        [&] {
            seen += process.readAll();
            return seen.contains(line);
        },
        15000);
}

int stopWith(QProcess& process, int signalNumber, QByteArray& seen)
{
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    if (!process.waitForFinished(15000))
        return -1;
    seen += process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(VelledProcess, SecondProcessHandsOverAndTheFirstStopsCleanlyOnSigterm)
{
    velled::test::TempDir root;
    Velled velled(root.path());
    auto first = velled.start();
    QByteArray seen;
    ASSERT_TRUE(waitForLine(*first, seen, "start-up: status item set")) << seen.constData();
    EXPECT_TRUE(QFileInfo(velled.dataHome() + QStringLiteral("/Velled")).isDir());
    QFile logFile(velled.stateHome() + QStringLiteral("/Velled/velled.log"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly)) << "the log file the README promises";
    EXPECT_TRUE(logFile.readAll().contains("start-up: status item set"));

    struct stat st {};
    const QByteArray socket = QFile::encodeName(velled.runtime() + QStringLiteral("/velled.socket"));
    ASSERT_EQ(::lstat(socket.constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "only the user may connect";

    // A callback without "state" is refused by the running one; its query never reaches a log.
    QByteArray secondOutput;
    EXPECT_EQ(velled.run({QStringLiteral("velled://oauth/notion?code=SECRETCODE")}, &secondOutput), 0);
    ASSERT_TRUE(waitForLine(*first, seen, "callback URL refused: missing state")) << seen.constData();
    EXPECT_TRUE(seen.contains("URL received: <private>://<private><private>"));
    EXPECT_TRUE(secondOutput.contains("handed over to the running Velled")) << secondOutput.constData();
    EXPECT_FALSE(secondOutput.contains("starting")) << "the second process builds nothing";
    EXPECT_FALSE(secondOutput.contains("SECRETCODE"));

    // Started again without a URL: the running one is asked to come forward.
    EXPECT_EQ(velled.run({}, &secondOutput), 0);
    ASSERT_TRUE(waitForLine(*first, seen, "reopen requested")) << seen.constData();

    EXPECT_EQ(stopWith(*first, SIGTERM, seen), 0) << seen.constData();
    EXPECT_TRUE(seen.contains("Velled stopped"));
    EXPECT_FALSE(seen.contains("SECRETCODE"));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(socket))) << "the socket goes with the process";
}

TEST(VelledProcess, WithoutARunningOneItStartsAndHandlesTheUrlItself)
{
    velled::test::TempDir root;
    Velled velled(root.path());
    // A socket file left behind by a crashed run does not stand in the way.
    QFile stale(velled.runtime() + QStringLiteral("/velled.socket"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    auto only = velled.start({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                              QStringLiteral("velled://oauth/trello?token=SECRETTOKEN")});
    QByteArray seen;
    ASSERT_TRUE(waitForLine(*only, seen, "callback URL refused: missing state")) << seen.constData();
    EXPECT_TRUE(seen.contains("start-up: status item set"));

    // The hand-over works through the fresh socket.
    EXPECT_EQ(velled.run({QStringLiteral("https://example.com/")}), 0);
    ASSERT_TRUE(waitForLine(*only, seen, "callback URL refused: wrong scheme")) << seen.constData();

    EXPECT_EQ(stopWith(*only, SIGINT, seen), 0) << seen.constData();
    EXPECT_TRUE(seen.contains("Velled stopped"));
    EXPECT_FALSE(seen.contains("SECRETTOKEN"));
}

TEST(VelledProcess, AHandOverWorksFromAFolderLongerThanASocketAddressHolds)
{
    // A socket address holds 107 bytes of path; the folders it lives in may be longer.
    struct Case {
        const char* name;
        const char* variable; // the folder that holds the socket
        const char* unset;
    };
    const Case cases[] = {
        {"a long runtime folder", "XDG_RUNTIME_DIR", nullptr},
        {"no runtime folder and a long temporary folder", "TMPDIR", "XDG_RUNTIME_DIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velled::test::TempDir root;
        Velled velled(root.path());
        const QString folder = root.path() + QLatin1Char('/') + QString(120, QLatin1Char('f'));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        velled.setEnv(QLatin1String(c.variable), folder);
        if (c.unset)
            velled.unsetEnv(QLatin1String(c.unset));

        auto first = velled.start();
        QByteArray seen;
        ASSERT_TRUE(waitForLine(*first, seen, "start-up: status item set")) << seen.constData();
        QByteArray secondOutput;
        EXPECT_EQ(velled.run({}, &secondOutput), 0) << secondOutput.constData();
        EXPECT_TRUE(secondOutput.contains("handed over to the running Velled")) << secondOutput.constData();
        EXPECT_TRUE(waitForLine(*first, seen, "reopen requested")) << seen.constData();
        EXPECT_EQ(stopWith(*first, SIGTERM, seen), 0) << seen.constData();
        EXPECT_FALSE(seen.contains("instance socket not available")) << seen.constData();
    }
}

TEST(VelledProcess, WithoutAKeyringItSaysOnceAtInfoLevelThatTheSecretsFolderIsUsed)
{
    // A session bus on which no keyring runs, as on many desktops, and none at all.
    QProcess bus;
    // On an abstract socket: the socket file the stock configuration makes in /tmp would
    // outlive the killed daemon.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
               QStringLiteral("--address=unix:abstract=/velled-tests/") + QUuid::createUuid().toString(QUuid::Id128)});
    ASSERT_TRUE(bus.waitForReadyRead(10000)) << "dbus-daemon (scripts/setup-deps installs it)";
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    const struct {
        const char* name;
        QString address;
        QByteArray line;
    } cases[] = {
        {"a bus without a keyring", address,
         "velled.lifecycle info: keyring not available (no keyring service on the session bus): "
         "secrets are kept in the secrets folder"},
        {"no bus", QStringLiteral("disabled:"),
         "velled.lifecycle info: keyring not available (no session bus): secrets are kept in the secrets folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velled::test::TempDir root;
        Velled velled(root.path());
        velled.setEnv(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), c.address);
        auto running = velled.start();
        QByteArray seen;
        // Both token stores read their token at start.
        ASSERT_TRUE(waitForLine(*running, seen, c.line)) << seen.constData();
        EXPECT_EQ(stopWith(*running, SIGTERM, seen), 0) << seen.constData();
        EXPECT_EQ(seen.count(c.line), 1) << seen.constData();
        EXPECT_FALSE(seen.contains("keyring read failed")) << seen.constData();
    }
    bus.kill();
    bus.waitForFinished(5000);
}
