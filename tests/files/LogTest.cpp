/*
 * Checks what becomes of a log line on its two ways out: the message stream, read back through a
 * LogCapture, and the file log, read back from a temporary folder. On both, text wrapped in priv
 * must come out as <private>. The file test depends on order: the pattern and the file log are
 * installed before the first line, and the file log is removed before the files are read.
 */
#include "files/Log.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace velled;

namespace {

TEST(Log, PrivateValuesAreHiddenAndLevelsKept)
{
    test::LogCapture capture;
    log::info(logLifecycle(), QStringLiteral("paused: ") + log::priv(QStringLiteral("Write report")));
    log::error(logNotion(), QStringLiteral("status update failed: timeout"));
    log::debug(logOauth(), QStringLiteral("unmatched URL"));

    EXPECT_TRUE(capture.contains(QStringLiteral("lifecycle"), QStringLiteral("paused: <private>")));
    EXPECT_TRUE(capture.contains(QStringLiteral("notion"), QStringLiteral("status update failed: timeout")));
    EXPECT_FALSE(capture.anyContains(QStringLiteral("Write report")));
    const auto entries = capture.entries();
    // Stops the test if fewer than two lines arrived, as the indexes below would run past the end.
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[0].type, QtInfoMsg);
    EXPECT_EQ(entries[1].type, QtCriticalMsg);
    // Debug is off unless logging rules turn it on.
    EXPECT_FALSE(capture.contains(QStringLiteral("oauth"), QStringLiteral("unmatched URL")));
}

TEST(Log, LinesAlsoGoToAFileThatRotatesAtItsLimit)
{
    test::TempDir dir;
    const QString folder = dir.file(QStringLiteral("state/Velled"));
    log::installMessagePattern();
    log::installFileLog(folder, 400);
    for (int i = 0; i < 12; ++i)
        log::info(logLifecycle(), QStringLiteral("line %1 for ").arg(i) + log::priv(QStringLiteral("Write report")));
    log::removeFileLog();
    log::info(logLifecycle(), QStringLiteral("after removal"));

    const QByteArray current = dir.read(QStringLiteral("state/Velled/velled.log"));
    const QByteArray previous = dir.read(QStringLiteral("state/Velled/velled.log.1"));
    EXPECT_TRUE(current.contains("velled.lifecycle info: line 11 for <private>\n")) << current.constData();
    EXPECT_FALSE(previous.isEmpty()) << "the full file was moved aside";
    EXPECT_LE(current.size(), 400);
    EXPECT_LE(previous.size(), 400);
    EXPECT_FALSE((current + previous).contains("Write report"));
    EXPECT_FALSE(current.contains("after removal"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + QStringLiteral("/velled.log")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
