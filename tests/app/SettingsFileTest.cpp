// A damaged settings file met by the launch: kept as it was, reported once to the
// persistence-health monitor, and what was readable stays so.
#include "app/AppDelegate.h"

#include "core/WriteFeedbackStore.h"
#include "day/DayStartStore.h"
#include "files/Defaults.h"
#include "files/IniFormat.h"
#include "files/Paths.h"
#include "support/AsAnyUser.h"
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

#include <sys/stat.h>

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

// The program over `defaults`, launched with a data folder of its own and no system sounds
// or sleep monitor.
struct Launched {
    explicit Launched(Defaults& defaults)
        : delegate(defaults, clock, [this] {
            AppDelegate::Options options;
            options.dataDir = data.path();
            options.systemSounds = false;
            options.systemSleepMonitor = false;
            return options;
        }())
    {
    }
    test::FakeClock clock;
    test::TempDir data;
    AppDelegate delegate;
};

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
    defaults.setValue(DayStartStore::lastShownDateKey, test::FakeClock().now().addSecs(-3600));
    Launched launched(defaults);
    AppDelegate& delegate = launched.delegate;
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

// A settings file that cannot be read, or a folder it cannot be saved in, met by the launch:
// the user is told once through the persistence notice however many saves fail, the file
// is not written over, the tour does not start as for a new user, and once the way is free
// what was set lands over what the file holds.
TEST(SettingsFile, ASaveThatFailsIsToldOnceAndLandsOnceItCan)
{
    const struct {
        const char* name;
        bool unreadable; // else the folder is read-only
        QString failure;
    } cases[] = {
        {"the file cannot be read", true,
         QStringLiteral("Velled.conf cannot be read (Permission denied); Velled runs on its defaults and does not write "
                        "over it")},
        {"the folder is read-only", false,
         QStringLiteral("Velled.conf not saved: its lock Velled.conf.lock cannot be made: its folder is read-only; "
                        "Velled keeps the change and saves it again")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir config;
        const QString path = config.file(QStringLiteral("Velled/Velled.conf"));
        const QByteArray content = "[General]\n; the user's own\nVelled.Onboarding.completed=true\n";
        writeFile(path, content);
        const test::AsAnyUser asAnyUser;
        const QString blocked = c.unreadable ? path : QFileInfo(path).absolutePath();
        ASSERT_EQ(::chmod(QFile::encodeName(blocked).constData(), c.unreadable ? 0 : 0555), 0);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

        test::LogCapture log;
        auto defaults = std::make_unique<IniDefaults>(path);
        Launched launched(*defaults);
        AppDelegate& delegate = launched.delegate;
        delegate.launch();
        const auto failures = [&] {
            return log.messages(QStringLiteral("lifecycle")).filter(QStringLiteral("persistence failure in your settings"));
        };
        ASSERT_TRUE(test::waitUntil([&] { return delegate.feedback()->lastError() == kStorageNotice; }))
            << log.messages().join(u'\n').toStdString();
        EXPECT_EQ(delegate.onboardingWindow(), nullptr) << "the tour started as for a new user";
        defaults->setValue(QStringLiteral("Velled.Test.Later"), QStringLiteral("1"));
        defaults->sync();
        // And the save it posted: what lands from here on is the timer's.
        QCoreApplication::processEvents();
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino) << "written over";
        EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "written over";

        ASSERT_EQ(::chmod(QFile::encodeName(blocked).constData(), c.unreadable ? 0644 : 0755), 0);
        // Saved, and what the writer found taken in.
        EXPECT_TRUE(test::waitUntil([&] {
            return bytesOf(path).contains("\nVelled.Test.Later=1\n")
                   && defaults->boolValue(QStringLiteral("Velled.Onboarding.completed")) == true;
        })) << bytesOf(path).constData();
        const QByteArray saved = bytesOf(path);
        EXPECT_TRUE(saved.startsWith(content)) << saved.constData();
        EXPECT_EQ(defaults->boolValue(QStringLiteral("Velled.Onboarding.completed")), true);
        EXPECT_EQ(failures(), QStringList{QStringLiteral("persistence failure in your settings: ") + c.failure})
            << log.messages().join(u'\n').toStdString();
        delegate.shutdown();
    }
}

// The file unreadable at the launch, then readable in a folder that is read-only: each kind
// of failure is its own notice. Once the file reads again, a key it holds keeps the value
// the user stored over what the program set on its defaults meanwhile; a key it lacks lands.
TEST(SettingsFile, EachKindOfFailureIsANoticeAndTheFileKeepsWhatItHolds)
{
    test::TempDir config;
    const QString path = config.file(QStringLiteral("Velled/Velled.conf"));
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray content = "[General]\nVelled.Onboarding.completed=true\nVelled.Test.Stored=mine\n";
    writeFile(path, content);
    const test::AsAnyUser asAnyUser;
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);

    test::LogCapture log;
    auto defaults = std::make_unique<IniDefaults>(path);
    Launched launched(*defaults);
    AppDelegate& delegate = launched.delegate;
    delegate.launch();
    WriteFeedbackStore& feedback = *delegate.feedback();
    ASSERT_TRUE(test::waitUntil([&] { return feedback.lastError() == kStorageNotice; }));
    feedback.dismiss();
    defaults->setValue(QStringLiteral("Velled.Test.Stored"), QStringLiteral("the program's"));
    defaults->setValue(QStringLiteral("Velled.Test.Later"), QStringLiteral("1"));
    defaults->sync();

    // Readable now, but its folder is read-only: a failure of another kind.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_TRUE(test::waitUntil([&] { return feedback.lastError() == kStorageNotice; }))
        << "the second kind of failure was not told";
    EXPECT_EQ(bytesOf(path), content) << "written over";

    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_TRUE(test::waitUntil([&] {
        return bytesOf(path).contains("\nVelled.Test.Later=1\n")
               && defaults->stringValue(QStringLiteral("Velled.Test.Stored")) == QStringLiteral("mine");
    })) << bytesOf(path).constData();
    EXPECT_TRUE(bytesOf(path).contains("\nVelled.Test.Stored=mine\n")) << bytesOf(path).constData();
    // The two failures, and the choice made meanwhile that the file's value took over.
    const QStringList told = log.messages(QStringLiteral("lifecycle")).filter(QStringLiteral("persistence failure in your settings"));
    ASSERT_EQ(told.size(), 3) << log.messages().join(u'\n').toStdString();
    EXPECT_EQ(told[2], QStringLiteral("persistence failure in your settings: Velled.conf can be read again; Velled now uses "
                                      "the values it holds for settings changed while it could not be read "
                                      "(Velled.Test.Stored)"));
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
// it saves adds its own line and keeps every other as it stood: the line without "=", the
// path in its bytes, never U+FFFD. The first start writes the heartbeat's key when the
// file lacks it; with it, a run saves nothing.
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
            EXPECT_EQ(afterFirst.toStdString(), "[General]\nVelled.Onboarding.completed=true\n"
                                                "Velled.Obsidian.VaultPath=/home/u/Caf\xe9 Notes\n"
                                                "Velled.HeartbeatEnabled=true\n"
                                                "Velled.Pill.RememberPosition true\n");
        } else {
            EXPECT_TRUE(afterFirst == c.content) << afterFirst.constData();
        }

        const QByteArray second = velled.startAndStop();
        ASSERT_TRUE(second.contains("Velled stopped")) << second.constData();
        EXPECT_FALSE(second.contains("persistence failure in your settings")) << second.constData();
        EXPECT_FALSE(second.contains("Onboarding window presented")) << second.constData();
        // What it could not read is in the copy, also where a save changed other lines since.
        EXPECT_TRUE(second.contains("Velled.conf is kept as it is in " + kept[0].toUtf8() + " already")) << second.constData();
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
