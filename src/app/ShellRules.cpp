/*
 * Decides from its inputs alone whether the panels show, whether quitting asks first and what that
 * question says; it keeps no state.
 */
#include "app/ShellRules.h"

namespace velled {

std::optional<bool> panelsVisible(const PanelRuleInputs& inputs)
{
    if (!inputs.onboardingCompleted)
        return std::nullopt;
    // A finished or closed day hides the panels whatever the morning screen does; that screen
    // decides only on an open, unfinished day.
    if (inputs.dayDone || !inputs.dayOpen)
        return false;
    return !inputs.morningScreenVisible;
}

QuitDecision quitDecision(const QuitRuleInputs& inputs)
{
    if (!inputs.onboardingCompleted || inputs.dayDone || !inputs.dayOpen || !inputs.currentFolvinName)
        return QuitDecision::quitNow;
    return QuitDecision::ask;
}

QuitAlertText quitAlertText(const std::optional<QString>& folvinName)
{
    return {QStringLiteral("Wrap up before you go?"),
            QStringLiteral("Looks like \"") + folvinName.value_or(QStringLiteral("a task"))
                + QStringLiteral("\" is still velled. Want to wrap up the day before closing Velled?")};
}

} // namespace velled
