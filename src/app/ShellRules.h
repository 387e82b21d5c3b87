#pragma once

#include <QString>

#include <optional>

namespace velled {

// What the panel rule and the quit rule read. `dayOpen` is the day-start store's day
// gate: off closes the day; an explicitly started day is open even on vacation or a day
// off; otherwise the schedule (vacation, active weekdays) decides.
struct PanelRuleInputs {
    bool onboardingCompleted = false;
    bool dayDone = false;
    bool dayOpen = true;
    bool morningScreenVisible = false;
};

// Whether the day-line, pill and subtasks panels are shown; nothing while onboarding
// runs (the wizard decides what is on screen then).
std::optional<bool> panelsVisible(const PanelRuleInputs& inputs);

struct QuitRuleInputs {
    bool onboardingCompleted = false;
    bool dayDone = false;
    bool dayOpen = true;
    // The running Folvin's name; nothing when none runs.
    std::optional<QString> currentFolvinName;
};

enum class QuitDecision { quitNow, ask };
QuitDecision quitDecision(const QuitRuleInputs& inputs);

// The question asked before quitting while a Folvin runs on a working day.
struct QuitAlertText {
    QString message;
    QString informative;
};
QuitAlertText quitAlertText(const std::optional<QString>& folvinName);

// The three answers, in the order the alert shows them.
enum class QuitAnswer { endTheDay, justQuit, cancel };

} // namespace velled
