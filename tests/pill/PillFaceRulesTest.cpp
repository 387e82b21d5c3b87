/*
 * Pins the rules behind the pill's faces: which face a state selects, which changes animate and
 * for how long, and which outline, ring, colour and labels go with it. Each test runs a table of
 * cases through free functions, and the trace tells which row failed. named() and pausedWith()
 * build the Folvins, and the times are counted from the start time that PillRig gives them.
 */
#include "pill/PillFaceRules.h"

#include "PillTestSupport.h"

#include <gtest/gtest.h>

using namespace velled;
using velled::test::PillRig;

namespace {

Folvin named(const QString& name)
{
    return PillRig::folvin(name);
}

// Gives the Folvin two pauses: an open-ended one that ran from 15 to 10 minutes before since and
// is over, and one of the wanted kind that begins at since and has no end. A rule that looked at
// the finished pause would see openEnded whatever kind was asked for.
Folvin pausedWith(const QString& name, PauseInterval::Kind kind, const QDateTime& since)
{
    Folvin f = named(name);
    f.pauses = {PauseInterval{since.addSecs(-900), since.addSecs(-600), PauseInterval::Kind::openEnded},
                PauseInterval{since, std::nullopt, kind}};
    return f;
}

TEST(PillFaceRules, FirstMatchingRowChoosesTheFace)
{
    const Folvin running = named(QStringLiteral("Write report"));
    const Folvin finished = named(QStringLiteral("Finished"));
    const Folvin resume = named(QStringLiteral("Resume me"));
    const Folvin pause = named(QStringLiteral("Pause me"));
    const Folvin ping = named(QStringLiteral("Pinged"));
    // The rows pin this order, strongest first: day closing, finished task, resume suggestion,
    // pause suggestion, ping, running task, and last the idle faces. Onboarding takes the place of
    // the idle faces only, so a running task still shows. Rows that set several fields at once are
    // the ones that catch a wrong order.
    struct Case {
        const char* what;
        PillState state;
        bool onboarding;
        PillFaceKind face;
        // The name of the Folvin the face is about. It is empty for the day's close, onboarding
        // and the idle faces, even when a task is running underneath.
        std::optional<QString> folvin;
    } cases[] = {
        {"nothing at all: the idle prompt", {}, false, PillFaceKind::idlePrompt, std::nullopt},
        {"idle break", {.isIdlePaused = true}, false, PillFaceKind::idleBreak, std::nullopt},
        {"running", {.current = running}, false, PillFaceKind::running, running.name},
        {"the day's close hides the running task", {.current = running, .dayClosing = true}, false,
         PillFaceKind::dayClosing, std::nullopt},
        {"the day's close hides a finished task too",
         {.current = running, .recentlyCompleted = finished, .dayClosing = true}, false, PillFaceKind::dayClosing,
         std::nullopt},
        {"a finished task before suggestions",
         {.recentlyCompleted = finished, .resumeSuggested = resume, .pingActive = ping}, false, PillFaceKind::done,
         finished.name},
        {"resume before pause", {.current = running, .resumeSuggested = resume, .pauseSuggested = pause}, false,
         PillFaceKind::resumeSuggestion, resume.name},
        {"pause before a ping", {.current = running, .pauseSuggested = pause, .pingActive = ping}, false,
         PillFaceKind::pauseSuggestion, pause.name},
        {"a ping before the running face", {.current = running, .pingActive = ping}, false, PillFaceKind::ping,
         ping.name},
        {"onboarding leaves the running face", {.current = running}, true, PillFaceKind::running, running.name},
        {"onboarding hides the idle break", {.isIdlePaused = true}, true, PillFaceKind::onboarding, std::nullopt},
        {"onboarding hides the idle prompt", {}, true, PillFaceKind::onboarding, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PillFaceChoice choice = selectPillFace(c.state, c.onboarding);
        EXPECT_EQ(choice.kind, c.face);
        EXPECT_EQ(choice.folvin ? std::optional<QString>(choice.folvin->name) : std::nullopt, c.folvin);
    }
}

TEST(PillFaceRules, WatchedValuesDecideTheAnimation)
{
    const Folvin a = named(QStringLiteral("Alpha"));
    Folvin sameName = named(QStringLiteral("Alpha"));
    // The extra subtask makes this a different Folvin with an equal name. The name is what is
    // watched, so swapping the two does not animate.
    sameName.subtasks.append(VelledItem{});
    const Folvin b = named(QStringLiteral("Beta"));
    const QDateTime now = PillRig::folvin({}).startedAt.addSecs(3600);
    struct Case {
        const char* what;
        PillState before;
        PillState after;
        // No value means no animation. The day's close takes 320 ms instead of 220, and wins
        // although the current task's name disappears in the same change.
        std::optional<int> ms;
    } cases[] = {
        {"nothing changed", {.current = a}, {.current = a}, std::nullopt},
        {"another Folvin of the same name", {.current = a}, {.current = sameName}, std::nullopt},
        {"a ping tick alone", {.current = a}, {.current = a, .pingPulseTick = 3}, std::nullopt},
        {"a new name", {.current = a}, {.current = b}, 220},
        {"a task starts", {}, {.current = a}, 220},
        {"paused", {.current = a}, {.current = pausedWith(QStringLiteral("Alpha"), PauseInterval::Kind::openEnded, now)},
         220},
        {"idle break", {}, {.isIdlePaused = true}, 220},
        {"finished", {.current = a}, {.recentlyCompleted = a}, 220},
        {"ping", {.current = a}, {.current = a, .pingActive = a}, 220},
        {"pause suggestion", {.current = a}, {.current = a, .pauseSuggested = a}, 220},
        {"resume suggestion", {.current = a}, {.current = a, .resumeSuggested = a}, 220},
        {"the day closes", {.current = a}, {.dayClosing = true}, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both states are first reduced to their watched values, so a field left out of those,
        // such as the ping tick, cannot start an animation.
        EXPECT_EQ(stateAnimationMs(PillWatchedValues::of(c.before), PillWatchedValues::of(c.after)), c.ms);
    }
}

TEST(PillFaceRules, TransitionsAndPulse)
{
    struct Case {
        PillFaceKind kind;
        PillTransition transition;
        // True for the three faces that ask a question: both suggestions and the ping.
        bool pulses;
    } cases[] = {
        {PillFaceKind::dayClosing, PillTransition::fadeAndScale, false},
        {PillFaceKind::done, PillTransition::fadeAndScale, false},
        {PillFaceKind::resumeSuggestion, PillTransition::fade, true},
        {PillFaceKind::pauseSuggestion, PillTransition::fade, true},
        {PillFaceKind::ping, PillTransition::fade, true},
        {PillFaceKind::running, PillTransition::fade, false},
        {PillFaceKind::idlePrompt, PillTransition::fade, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(transitionOf(c.kind), c.transition);
        EXPECT_EQ(pulsesOnPing(c.kind), c.pulses);
    }
}

TEST(PillFaceRules, OutlineAndRingFollowTheRhythmAndThePauseKind)
{
    const QDateTime t = PillRig::folvin({}).startedAt;
    const Folvin running = named(QStringLiteral("x"));
    const Folvin byUser = pausedWith(QStringLiteral("x"), PauseInterval::Kind::openEnded, t);
    const Folvin bySleep = pausedWith(QStringLiteral("x"), PauseInterval::Kind::sleep, t);
    const Folvin rhythmBreak = pausedWith(QStringLiteral("x"), PauseInterval::Kind::rhythmPause, t);
    // With the rhythm off, neither mark shows, even during an open rhythm break. With it on, that
    // break shows the ring, while running, a user's pause and a sleep pause show the outline.
    struct Case {
        const char* what;
        RhythmMode mode;
        Folvin folvin;
        bool outline;
        bool ring;
    } cases[] = {
        {"rhythm off, running", RhythmMode::off, running, false, false},
        {"rhythm off, rhythm break open", RhythmMode::off, rhythmBreak, false, false},
        {"running", RhythmMode::mode25, running, true, false},
        {"paused by the user keeps the outline", RhythmMode::mode45, byUser, true, false},
        {"paused by sleep keeps the outline", RhythmMode::mode60, bySleep, true, false},
        {"rhythm break: the ring instead", RhythmMode::mode90, rhythmBreak, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(showsWorkOutline(c.mode, c.folvin), c.outline);
        EXPECT_EQ(showsPauseRing(c.mode, c.folvin), c.ring);
    }
}

TEST(PillFaceRules, BreakRingFillsOverTheBreakLength)
{
    const QDateTime start = PillRig::folvin({}).startedAt;
    struct Case {
        const char* what;
        RhythmMode mode;
        // When set, this replaces the mode's break length: 15 s of 30 gives 0.5, where the 900 s
        // of 90/15 would give less than 0.02. It does not turn the ring on, so with the rhythm off
        // the result is still 0.
        std::optional<double> fastPing;
        double seconds;
        // Elapsed time over the break's length, held between 0 and 1: 300 / 600 is 0.5, 5000 / 600
        // stops at 1, and a start 60 s ahead gives 0 and not a negative share.
        double progress;
    } cases[] = {
        {"45/10: half after 300 s", RhythmMode::mode45, std::nullopt, 300, 0.5},
        {"45/10: full at 600 s", RhythmMode::mode45, std::nullopt, 600, 1.0},
        {"45/10: stays full", RhythmMode::mode45, std::nullopt, 5000, 1.0},
        {"25/5 over 300 s", RhythmMode::mode25, std::nullopt, 150, 0.5},
        {"60/10 over 600 s", RhythmMode::mode60, std::nullopt, 60, 0.1},
        {"90/15 over 900 s", RhythmMode::mode90, std::nullopt, 450, 0.5},
        {"fast ping length wins", RhythmMode::mode90, 30, 15, 0.5},
        {"a break that starts in the future is empty", RhythmMode::mode45, std::nullopt, -60, 0.0},
        {"rhythm off by now", RhythmMode::off, 30, 15, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(pauseRingProgress(c.mode, c.fastPing, start, start.addMSecs(qint64(c.seconds * 1000))),
                         c.progress);
    }
}

TEST(PillFaceRules, BaseColoursAreFixedWhateverTheScheme)
{
    struct Case {
        SessionColor color;
        int r, g, b;
    } cases[] = {
        {SessionColor::petrol, 90, 138, 140},  {SessionColor::sage, 148, 167, 141},
        {SessionColor::amber, 200, 144, 88},   {SessionColor::mauve, 168, 136, 164},
        {SessionColor::sand, 200, 170, 117},   {SessionColor::slate, 120, 134, 160},
        {SessionColor::bordeaux, 165, 92, 108}, {SessionColor::indigo, 125, 138, 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.color).toStdString());
        // Comparing QColor values covers the colour model and alpha too, so each base colour has
        // to be an opaque RGB one.
        EXPECT_EQ(pillBaseColor(c.color), QColor(c.r, c.g, c.b));
    }
}

TEST(PillFaceRules, LabelsKeepTheNameAsItIs)
{
    struct Case {
        // An empty name is put in as nothing, which leaves "Back to ?" with its blank; no other
        // word takes its place.
        QString name;
        QString resume, pause, ping;
    } cases[] = {
        {QStringLiteral("Draft"), QStringLiteral("Back to Draft?"), QStringLiteral("Draft. Break?"),
         QStringLiteral("Still on Draft?")},
        {QString(), QStringLiteral("Back to ?"), QStringLiteral(". Break?"), QStringLiteral("Still on ?")},
        // Placeholders and markup in a name are text.
        {QStringLiteral("<b>%1 & %2</b>"), QStringLiteral("Back to <b>%1 & %2</b>?"),
         QStringLiteral("<b>%1 & %2</b>. Break?"), QStringLiteral("Still on <b>%1 & %2</b>?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The last name holds %1 and %2, which a further arg() call on the finished label would
        // replace, and tags and an ampersand, which escaping would change.
        EXPECT_EQ(resumeSuggestionLabel(c.name), c.resume);
        EXPECT_EQ(pauseSuggestionLabel(c.name), c.pause);
        EXPECT_EQ(pingLabel(c.name), c.ping);
    }
}

} // namespace
