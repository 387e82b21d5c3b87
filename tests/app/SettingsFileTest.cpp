// A damaged settings file met by the launch: kept as it was, reported once to the
// persistence-health monitor, and what was readable stays so.
#include "app/AppDelegate.h"

#include "core/WriteFeedbackStore.h"
#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "files/IniFormat.h"
#include "files/Paths.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace velled;

namespace {

const QString kStorageNotice = QStringLiteral("Storage hiccup — Velled couldn't save your settings");

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList keptCopies(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteDir().entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
}

} // namespace

// The settings file is read before the monitor exists; what it refused reaches the monitor
// once the launch has built it, as one failure and the notice.
TEST(SettingsFile, DamageFoundBeforeTheLaunchReachesTheHealthMonitorOnce)
{
    const QString path = paths::defaultsFile();
    writeFile(path, "[General]\nVelled.Onboarding.completed=true\n"
                    "Velled.Damaged=@Variant(\\0\\0\\0\\v\\xad\\xad\\xad\\xad)\n");
    test::LogCapture log;
    IniDefaults defaults(path);
    test::FakeClock clock;
    defaults.setValue(DayStartStore::lastShownDateKey, clock.now().addSecs(-3600));
    test::TempDir data;
    AppDelegate::Options options;
    options.dataDir = data.path();
    options.systemSounds = false;
    options.systemSleepMonitor = false;
    AppDelegate delegate(defaults, clock, options);
    delegate.launch();

    ASSERT_TRUE(test::waitUntil([&] { return delegate.feedback()->lastError() == kStorageNotice; }))
        << log.messages().join(u'\n').toStdString();
    const QStringList failures = log.messages(QStringLiteral("lifecycle")).filter(QStringLiteral("persistence failure in your settings"));
    ASSERT_EQ(failures.size(), 1) << log.messages().join(u'\n').toStdString();
    const QStringList kept = keptCopies(path);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(failures[0], QStringLiteral("persistence failure in your settings: Velled.conf read in part: 1 value not read; "
                                          "kept as it was in %1")
                               .arg(kept[0]));
    delegate.shutdown();
}

namespace {

// The real program in folders of its own, as a desktop starts it.
class VelledRun {
public:
    explicit VelledRun(const QString& root)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        const std::pair<const char*, const char*> folders[] = {
            {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
            {"XDG_STATE_HOME", "state"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "run"},
            {"TMPDIR", "tmp"}, // what it leaves there, also when killed, goes with root
        };
        for (const auto& [name, sub] : folders) {
            const QString folder = root + u'/' + QLatin1String(sub);
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            m_env.insert(QLatin1String(name), folder);
        }
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        m_env.remove(QStringLiteral("VELLED_LOG_PRIVATE"));
    }

    QString settingsFile() const { return m_env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Velled/Velled.conf"); }

    // Starts it, waits until its launch is done, stops it with SIGTERM; gives its output.
    QByteArray startAndStop() const
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELLED_BINARY));
        QByteArray seen;
        const bool launched = QTest::qWaitFor(
            [&] {
                seen += process.readAll();
                return seen.contains("start-up: status item set");
            },
            15000);
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished();
        }
        seen += process.readAll();
        return launched && seen.contains("Velled stopped") ? seen : QByteArray("did not run through:\n") + seen;
    }

private:
    QProcessEnvironment m_env;
};

} // namespace

// A hand edit the reader cannot use whole (a line without "=", a path in Latin-1): the
// program keeps the file as it was once however often it starts, says so once, and what
// it saves holds the path in UTF-8, never U+FFFD. The first start writes the heartbeat's
// key when the file lacks it; with it, a run saves nothing.
TEST(SettingsFile, TheProgramKeepsAHandEditedFileOnceAndWritesNoReplacementCharacter)
{
    const QByteArray handEdit = "Velled.Onboarding.completed=true\n"
                                "Velled.Obsidian.VaultPath=/home/u/Caf\xe9 Notes\n"
                                "Velled.Pill.RememberPosition true\n";
    const struct {
        const char* name;
        QByteArray content;
        QByteArray lines;
        bool saved;
    } cases[] = {
        {"a run that saves nothing", "[General]\nVelled.HeartbeatEnabled=true\n" + handEdit, "line 5", false},
        {"a run that saves a setting", "[General]\n" + handEdit, "line 4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        const VelledRun velled(root.path());
        const QString file = velled.settingsFile();
        writeFile(file, c.content);

        const QByteArray first = velled.startAndStop();
        ASSERT_TRUE(first.contains("Velled stopped")) << first.constData();
        EXPECT_TRUE(first.contains("Velled.conf: " + c.lines + " not read: it holds no \"=\"")) << first.constData();
        EXPECT_EQ(first.count("persistence failure in your settings"), 1) << first.constData();
        EXPECT_FALSE(first.contains("Onboarding window presented")) << "the tour's key was read";
        const QStringList kept = keptCopies(file);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(bytesOf(QFileInfo(file).absoluteDir().filePath(kept[0])) == c.content);
        const QByteArray afterFirst = bytesOf(file);
        if (c.saved) {
            EXPECT_TRUE(afterFirst.contains("\nVelled.Obsidian.VaultPath=/home/u/Caf\xc3\xa9 Notes\n")) << afterFirst.constData();
            EXPECT_TRUE(afterFirst.contains("\nVelled.Onboarding.completed=true\n")) << afterFirst.constData();
            EXPECT_FALSE(afterFirst.contains("\xef\xbf\xbd")) << afterFirst.constData();
        } else {
            EXPECT_TRUE(afterFirst == c.content) << afterFirst.constData();
        }

        const QByteArray second = velled.startAndStop();
        ASSERT_TRUE(second.contains("Velled stopped")) << second.constData();
        EXPECT_FALSE(second.contains("persistence failure in your settings")) << second.constData();
        EXPECT_FALSE(second.contains("Onboarding window presented")) << second.constData();
        EXPECT_EQ(second.contains("Velled.conf is kept as it is in " + kept[0].toUtf8() + " already"), !c.saved)
            << second.constData();
        EXPECT_EQ(keptCopies(file), kept);
        EXPECT_TRUE(bytesOf(file) == afterFirst);
    }
}

// The settings file as many editors save it, its last line without a line break: the
// program reads it whole, keeps nothing aside, reports nothing, the tour does not come
// back, and the values hold from one start to the next.
TEST(SettingsFile, ALastLineWithoutItsLineBreakIsReadLikeAnyOther)
{
    const QByteArray content = "[General]\nVelled.HeartbeatEnabled=false\nVelled.Onboarding.completed=true";
    test::TempDir root;
    const VelledRun velled(root.path());
    const QString file = velled.settingsFile();
    writeFile(file, content);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const QByteArray output = velled.startAndStop();
        ASSERT_TRUE(output.contains("Velled stopped")) << output.constData();
        EXPECT_FALSE(output.contains("Onboarding window presented")) << output.constData();
        EXPECT_FALSE(output.contains("persistence failure")) << output.constData();
        EXPECT_FALSE(output.contains("not read")) << output.constData();
        EXPECT_EQ(keptCopies(file), QStringList());
        const ini::Parsed parsed = ini::parse(bytesOf(file));
        EXPECT_TRUE(parsed.readAsWritten());
        EXPECT_EQ(parsed.values.value(QStringLiteral("Velled.Onboarding.completed")), QStringLiteral("true"));
        EXPECT_EQ(parsed.values.value(QStringLiteral("Velled.HeartbeatEnabled")), QStringLiteral("false"));
    }
}
