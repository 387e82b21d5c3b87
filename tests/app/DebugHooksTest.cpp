/*
 * Covers the developer switches read from the environment and two of the actions behind them:
 * clearing the achievement card's weekly flag and exporting the card in each style. The actions
 * are judged by their effect on in-memory defaults or a fake exporter, and by their exact
 * lifecycle log lines.
 */
#include "app/DebugHooks.h"

#include "files/Defaults.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace velled;

TEST(DebugHooks, SwitchesAreReadByPresenceEvenWhenEmpty)
{
    qputenv("VELLED_RESET_CARD_FLAG", "");
    qunsetenv("VELLED_DUMP_REAL_CARD");
    // Even "0" switches a hook on, because only the presence of the variable counts.
    qputenv("VELLED_DEBUG_WRITE_FEEDBACK", "0");
    const DebugHookSwitches switches = DebugHookSwitches::fromEnvironment();
    // The switches are already read into the struct, so the variables can go before the checks and
    // do not reach later tests in this process.
    qunsetenv("VELLED_RESET_CARD_FLAG");
    qunsetenv("VELLED_DEBUG_WRITE_FEEDBACK");
    EXPECT_TRUE(switches.resetCardFlag);
    EXPECT_TRUE(switches.debugWriteFeedback);
    EXPECT_FALSE(switches.dumpRealCard);
}

TEST(DebugHooks, ResetCardFlagRemovesTheKeyAndSaysSo)
{
    MemoryDefaults defaults;
    defaults.setValue(QStringLiteral("Velled.AchievementCard.lastShownWeek"), QStringLiteral("2026-W50"));
    // A neighbouring key, to show that the reset removes one key and not the whole store.
    defaults.setValue(QStringLiteral("Velled.Other"), 1);
    test::LogCapture log;
    resetAchievementCardFlag(defaults);
    EXPECT_EQ(defaults.keys(), QStringList{QStringLiteral("Velled.Other")});
    EXPECT_EQ(log.messages(QStringLiteral("lifecycle")),
              QStringList{QStringLiteral("achievement card 'shown this week' flag cleared (dev override)")});
}

TEST(DebugHooks, CardDumpNeedsThreeActiveWeekdays)
{
    struct Case {
        const char* name;
        int activeDays;
        QStringList lines;
        QStringList exported;
    };
    const QStringList all = achievementCardDumpStyles();
    const Case cases[] = {
        {"two days are not enough", 2,
         {QStringLiteral("real-data aggregator: 2 active weekdays (Mo-Fr)"),
          QStringLiteral("real-data card SKIPPED (threshold not met — need ≥3 active weekdays)")},
         {}},
        {"three days export every style; a failed export is not logged", 3,
         {QStringLiteral("real-data aggregator: 3 active weekdays (Mo-Fr)"),
          QStringLiteral("real achievement card dumped: /dl/classic.png"),
          QStringLiteral("real achievement card dumped: /dl/darkPremium.png"),
          QStringLiteral("real achievement card dumped: /dl/editorial.png"),
          QStringLiteral("real achievement card dumped: /dl/sketchbook.png"),
          QStringLiteral("real achievement card dumped: /dl/minimalistMono.png")},
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        QStringList exported;
        dumpRealAchievementCards(c.activeDays, [&](const QString& style) -> std::optional<QString> {
            exported << style;
            // One failed export must not stop the rest: six styles are asked for, but only five
            // "dumped" lines follow the count.
            if (style == u"transparent")
                return std::nullopt;
            return QStringLiteral("/dl/") + style + QStringLiteral(".png");
        });
        EXPECT_EQ(exported, c.exported);
        EXPECT_EQ(log.messages(QStringLiteral("lifecycle")), c.lines);
    }
    // The case above compares the exports with this same list, so its content and order are pinned
    // here separately.
    EXPECT_EQ(all, (QStringList{"classic", "transparent", "darkPremium", "editorial", "sketchbook", "minimalistMono"}));
}
