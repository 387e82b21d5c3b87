#pragma once

// A disk that fills up: a small tmpfs of its own, mounted where a test needs it. Mounting
// takes a mount namespace of the process's own, which a process with threads (any Qt
// program) cannot enter, so the test runs again in a child process of the test program
// started in one (by unshare(1): as root, or for anyone else as root of a user namespace
// of its own), and passes or fails as the child's run does:
//
//     if (!test::inMountsOfItsOwn())
//         return test::runInMountsOfItsOwn();
//     test::SmallDisk disk(folder, 64 * 1024);
#include "support/WaitUntil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

namespace velled::test {

inline constexpr char kOwnMountsVariable[] = "VELLED_TEST_OWN_MOUNTS";

// This process is the child runInMountsOfItsOwn() started.
inline bool inMountsOfItsOwn() { return qEnvironmentVariableIsSet(kOwnMountsVariable); }

// Runs the running test again, alone, in a child process in a mount namespace of its own.
// A failure of the child is this test's; it is skipped only where the child cannot be
// started so, or skips, for a user other than root: root always can.
inline void runInMountsOfItsOwn()
{
    const testing::TestInfo* running = testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromLatin1(running->test_suite_name()) + u'.' + QString::fromLatin1(running->name());
    const bool root = ::geteuid() == 0;
    // The child's test main makes its folders here; they go with it, also when it is killed.
    QTemporaryDir temporary;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOwnMountsVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), temporary.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments;
    if (!root)
        arguments << QStringLiteral("--map-root-user");
    arguments << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private")
              << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + name;
    child.start(QStringLiteral("unshare"), arguments);
    const bool finished = child.waitForFinished(6 * kWaitLimitMs);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    const bool ran = output.contains("[ RUN      ] " + name.toUtf8());
    if (!root && (!ran || output.contains("[  SKIPPED ]")))
        GTEST_SKIP() << "no mount namespace of its own for this user:\n" << output.constData();
    EXPECT_TRUE(finished) << output.constData();
    EXPECT_TRUE(ran) << output.constData();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << "root must run it:\n" << output.constData();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.constData();
}

// A tmpfs of `bytes` mounted on `folder` (made when missing) while it lives; only in a
// process in mounts of its own.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes) : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted = inMountsOfItsOwn() && ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
        if (!m_mounted)
            m_error = inMountsOfItsOwn() ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("not in mounts of its own");
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Takes every byte left but `leaving` (whole pages); free() gives them back.
    void fill(qint64 leaving = 0)
    {
        QFile filler(fillerPath());
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        if (leaving > 0)
            ASSERT_TRUE(QFile::resize(fillerPath(), QFileInfo(fillerPath()).size() - leaving));
    }
    void free()
    {
        QFile::remove(fillerPath());
    }

private:
    QString fillerPath() const { return QFile::decodeName(m_folder) + QStringLiteral("/.filler"); }

    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace velled::test
