/*
 * Checks the rules that decide whether the panels show and whether quitting asks first, and the
 * wording of that question. Both rule tests run a table of input states through one loop, and
 * SCOPED_TRACE adds the row's name to a failure. The inputs are brace-initialised by position, so
 * reordering the fields of PanelRuleInputs or QuitRuleInputs would change what the rows mean
 * without a compile error.
 */
#include "app/ShellRules.h"

#include <gtest/gtest.h>

using namespace velled;

TEST(ShellRules, PanelsFollowOnboardingTheDayAndTheMorningScreen)
{
    struct Case {
        const char* name;
        PanelRuleInputs inputs;
        // No value is a third answer, distinct from false: while onboarding runs the rule decides
        // nothing.
        std::optional<bool> visible;
    };
    const Case cases[] = {
        {"onboarding running: the rule stays out of the way", {false, false, true, false}, std::nullopt},
        {"onboarding running even with the day done", {false, true, false, true}, std::nullopt},
        {"an open day shows the panels", {true, false, true, false}, true},
        {"a done day hides them", {true, true, true, false}, false},
        {"a closed day (off, vacation, day off) hides them", {true, false, false, false}, false},
        {"the morning screen hides them", {true, false, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelsVisible(c.inputs), c.visible);
    }
}

TEST(ShellRules, QuitAsksOnlyWhileAFolvinRunsOnAWorkingDay)
{
    const QString task = QStringLiteral("Write report");
    struct Case {
        const char* name;
        QuitRuleInputs inputs;
        QuitDecision decision;
    };
    // Starting from {true, false, true, task}, which asks, changing any one input gives quitNow,
    // as the first four rows show. QString() still asks because the optional holds a value,
    // whatever its text.
    const Case cases[] = {
        {"during onboarding", {false, false, true, task}, QuitDecision::quitNow},
        {"after the day was ended", {true, true, true, task}, QuitDecision::quitNow},
        {"on a day that is not a working day", {true, false, false, task}, QuitDecision::quitNow},
        {"without a running Folvin", {true, false, true, std::nullopt}, QuitDecision::quitNow},
        {"a Folvin on a working day", {true, false, true, task}, QuitDecision::ask},
        {"a Folvin with an empty name still counts", {true, false, true, QString()}, QuitDecision::ask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quitDecision(c.inputs), c.decision);
    }
}

TEST(ShellRules, QuitQuestionNamesTheTask)
{
    const QuitAlertText named = quitAlertText(QStringLiteral("Write \"the\" report"));
    EXPECT_EQ(named.message, QStringLiteral("Wrap up before you go?"));
    // Quotes inside the name go in unescaped; without a name, "a task" takes its place.
    EXPECT_EQ(named.informative,
              QStringLiteral("Looks like \"Write \"the\" report\" is still velled. Want to wrap up the day before closing Velled?"));
    EXPECT_EQ(quitAlertText(std::nullopt).informative,
              QStringLiteral("Looks like \"a task\" is still velled. Want to wrap up the day before closing Velled?"));
}
