#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velled {

class Defaults;

// Developer hooks switched on by the presence of an environment variable (any value,
// the empty one too), read once at launch.
struct DebugHookSwitches {
    bool debugWriteFeedback = false; // VELLED_DEBUG_WRITE_FEEDBACK
    bool resetCardFlag = false;      // VELLED_RESET_CARD_FLAG
    bool dumpRealCard = false;       // VELLED_DUMP_REAL_CARD

    static DebugHookSwitches fromEnvironment();
};

// Forgets that this week's card was shown.
void resetAchievementCardFlag(Defaults& defaults);

// The card styles in the order the dump exports them.
QStringList achievementCardDumpStyles();

// Exports this week's card from the real day files in every style when at least three
// weekdays have sessions. `activeWeekdays` counts the weekdays (Monday to Friday) with
// sessions; `exportCard` writes one style and gives the file's path, or nothing.
void dumpRealAchievementCards(int activeWeekdays, const std::function<std::optional<QString>(const QString& style)>& exportCard);

} // namespace velled
