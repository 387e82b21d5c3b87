/*
 * Logs one line at each of three levels while a LogCapture is alive, then checks what was
 * recorded: the category, the text with its private part masked, and the Qt message type.
 */
#include "platform/Log.h"
#include "support/LogCapture.h"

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
    // Asserted before indexing, as a shorter list would make entries[1] read out of range.
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[0].type, QtInfoMsg);
    // log::error arrives as Qt's critical type, not as a warning.
    EXPECT_EQ(entries[1].type, QtCriticalMsg);
    // Debug is off unless logging rules turn it on.
    EXPECT_FALSE(capture.contains(QStringLiteral("oauth"), QStringLiteral("unmatched URL")));
}

} // namespace
