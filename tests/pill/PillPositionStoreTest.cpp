/*
 * Checks how the pill's remembered position is read from defaults, written back and announced. The
 * store works on a defaults object handed to it, so a test can fill the keys before building it or
 * read them after a setter ran. Defaults in memory serve the value and signal checks, and an INI
 * file serves the restart check.
 */
#include "pill/PillPositionStore.h"

#include "files/Defaults.h"
#include "files/Paths.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

TEST(PillPositionStore, ReadsEachStoredValueOnItsOwn)
{
    // An invalid QVariant stands for a key that was never stored, and the loop leaves such keys
    // out of the defaults. Text that is no number gives 0 for its own axis while the other axis
    // survives: "left" and 30 read as (0, 30).
    struct Case {
        const char* what;
        QVariant remember, x, y;
        bool expectedRemember;
        ScreenSize expectedOffset;
    } cases[] = {
        {"nothing stored", {}, {}, {}, false, {0, 0}},
        {"all stored", true, 12.5, -40.0, true, {12.5, -40}},
        {"INI text forms", QStringLiteral("true"), QStringLiteral("7.25"), QStringLiteral("-3"), true, {7.25, -3}},
        {"X not a number", false, QStringLiteral("left"), 30.0, false, {0, 30}},
        {"Y not a number", {}, 15.0, QStringLiteral("abc"), false, {15, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDefaults d;
        if (c.remember.isValid())
            d.setValue(PillPositionStore::kRememberPositionKey, c.remember);
        if (c.x.isValid())
            d.setValue(PillPositionStore::kCustomOffsetXKey, c.x);
        if (c.y.isValid())
            d.setValue(PillPositionStore::kCustomOffsetYKey, c.y);
        const PillPositionStore store(d);
        EXPECT_EQ(store.rememberPosition(), c.expectedRemember);
        EXPECT_EQ(store.customOffset(), c.expectedOffset);
    }
}

TEST(PillPositionStore, WritesAndNotifiesOnlyRealChanges)
{
    test::LogCapture log;
    MemoryDefaults d;
    PillPositionStore store(d);
    int rememberSignals = 0;
    int offsetSignals = 0;
    QObject::connect(&store, &PillPositionStore::rememberPositionChanged, [&] { ++rememberSignals; });
    QObject::connect(&store, &PillPositionStore::customOffsetChanged, [&] { ++offsetSignals; });

    // Both values equal what an empty store reads, so the setters must stop before writing a key
    // or sending a signal.
    store.setRememberPosition(false);
    store.setCustomOffset({0, 0});
    EXPECT_EQ(rememberSignals + offsetSignals, 0);
    EXPECT_TRUE(d.keys().isEmpty()) << "an equal value writes nothing";

    store.setRememberPosition(true);
    EXPECT_EQ(rememberSignals, 1);
    EXPECT_EQ(d.boolValue(PillPositionStore::kRememberPositionKey), true);
    store.setRememberPosition(false);
    EXPECT_EQ(log.messages(QStringLiteral("lifecycle")),
              (QStringList{QStringLiteral("PillPositionStore: rememberPosition → true"),
                           QStringLiteral("PillPositionStore: rememberPosition → false")}));

    log.clear();
    store.setCustomOffset({-20, 0});
    EXPECT_EQ(offsetSignals, 1);
    EXPECT_EQ(d.doubleValue(PillPositionStore::kCustomOffsetXKey), -20.0);
    EXPECT_EQ(d.doubleValue(PillPositionStore::kCustomOffsetYKey), 0.0);
    EXPECT_TRUE(log.messages(QStringLiteral("lifecycle")).isEmpty()) << "offset changes are not logged";

    // The first reset takes (-20, 0) to (0, 0) and brings the count from 1 to 2. The second finds
    // (0, 0) already there and sends no signal, yet both leave a log line.
    store.resetCustomOffset();
    store.resetCustomOffset();
    EXPECT_EQ(offsetSignals, 2) << "the second reset changes nothing";
    EXPECT_EQ(store.customOffset(), (ScreenSize{0, 0}));
    EXPECT_EQ(log.messages(QStringLiteral("lifecycle")),
              (QStringList(2, QStringLiteral("PillPositionStore: customOffset reset to .zero"))))
        << "a reset always logs";
}

TEST(PillPositionStore, SurvivesARestart)
{
    {
        // The inner scope destroys the first store and its defaults before the same file is opened
        // again, so the values below have to come through the file.
        IniDefaults d(paths::defaultsFile());
        PillPositionStore store(d);
        store.setRememberPosition(true);
        store.setCustomOffset({33.5, -12});
    }
    IniDefaults d(paths::defaultsFile());
    const PillPositionStore store(d);
    EXPECT_TRUE(store.rememberPosition());
    EXPECT_EQ(store.customOffset(), (ScreenSize{33.5, -12}));
}

} // namespace
