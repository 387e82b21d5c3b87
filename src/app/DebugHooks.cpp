/*
 * Reads the developer switches from the environment and holds the work behind two of them:
 * clearing the weekly card's shown flag and dumping the card in each style. The dump leaves the
 * drawing and writing to the caller's exportCard.
 */
#include "app/DebugHooks.h"

#include "files/Defaults.h"
#include "files/Log.h"

namespace velled {

namespace {

constexpr int kCardDumpMinDays = 3;

} // namespace

DebugHookSwitches DebugHookSwitches::fromEnvironment()
{
    // Filled by position, so the order must match the struct's fields.
    return {qEnvironmentVariableIsSet("VELLED_DEBUG_WRITE_FEEDBACK"), qEnvironmentVariableIsSet("VELLED_RESET_CARD_FLAG"),
            qEnvironmentVariableIsSet("VELLED_DUMP_REAL_CARD")};
}

void resetAchievementCardFlag(Defaults& defaults)
{
    defaults.remove(QStringLiteral("Velled.AchievementCard.lastShownWeek"));
    log::notice(logLifecycle(), QStringLiteral("achievement card 'shown this week' flag cleared (dev override)"));
}

QStringList achievementCardDumpStyles()
{
    return {QStringLiteral("classic"),   QStringLiteral("transparent"), QStringLiteral("darkPremium"),
            QStringLiteral("editorial"), QStringLiteral("sketchbook"),  QStringLiteral("minimalistMono")};
}

void dumpRealAchievementCards(int activeWeekdays, const std::function<std::optional<QString>(const QString& style)>& exportCard)
{
    log::notice(logLifecycle(), QStringLiteral("real-data aggregator: %1 active weekdays (Mo-Fr)").arg(activeWeekdays));
    // Three active weekdays are enough; with two, the skip is logged and nothing is exported.
    if (activeWeekdays < kCardDumpMinDays) {
        log::notice(logLifecycle(),
                    QStringLiteral("real-data card SKIPPED (threshold not met — need ≥%1 active weekdays)").arg(kCardDumpMinDays));
        return;
    }
    for (const QString& style : achievementCardDumpStyles()) {
        // A style that gives no path is passed over without a log line, and the next one is tried.
        if (const std::optional<QString> path = exportCard(style))
            log::notice(logLifecycle(), QStringLiteral("real achievement card dumped: ") + *path);
    }
}

} // namespace velled
