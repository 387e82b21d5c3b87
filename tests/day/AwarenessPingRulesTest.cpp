/*
 * Checks the rules that decide, tick by tick, whether to ask the user something, withdraw an
 * unanswered question or do nothing. A tick takes the session inputs, the memory of the previous
 * tick and the time, and returns its decisions together with the memory for the next one. The
 * first test states single ticks as a table and the second covers how the session snapshot is
 * made. The last one uses random states to hold nextDue to what tick really does, since a
 * scheduler that sleeps until then depends on the two agreeing.
 */
#include "day/AwarenessPingRules.h"
#include "DayTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace velled;
using Kind = SessionSnapshot::PauseKind;

namespace {

// A fixed moment, so results do not depend on when the tests run. The other times are given as
// seconds before it.
const QDateTime now = test::local(2026, 3, 10, 10, 0);
// Version 5 ids are derived from the name, so they are the same in each run and different from
// each other.
const QUuid folvin = QUuid::createUuidV5(QUuid(), QStringLiteral("folvin"));
const QUuid other = QUuid::createUuidV5(QUuid(), QStringLiteral("other"));

// Works in whole milliseconds, so 0.001 is the smallest step that the boundary cases can use.
QDateTime ago(double seconds) { return now.addMSecs(-qint64(seconds * 1000)); }

// The defaults describe a running Folvin in off mode on an open day with nothing outstanding, so a
// row names just what differs. Rows use designated initializers, which must follow the order of
// declaration, so moving a field breaks them.
struct Case {
    const char* name;
    // session
    bool running = true;
    std::optional<Kind> pause = std::nullopt;
    double pauseAgo = 0;
    bool pingActive = false, pauseSuggested = false, resumeSuggested = false;
    // inputs
    RhythmMode mode = RhythmMode::off;
    std::optional<double> fastPing = std::nullopt;
    bool dayOpen = true;
    // memory (observed values default to the inputs: nothing changed since the last tick)
    std::optional<double> lastPingAgo = std::nullopt;
    // Left empty, it means the same mode as the input. A value marks a mode change since the last
    // tick.
    std::optional<RhythmMode> observedMode = std::nullopt;
    // Makes the memory hold another Folvin than the inputs, which stands for a switch if one is
    // running and for an end if none is.
    bool observedOther = false;
    // expected
    PingRaise raise = PingRaise::none;
    bool expirePing = false, expirePause = false, expireResume = false;
    // Seconds before now, like the other times, so 0 means that the tick sets the reference time
    // to now.
    std::optional<double> lastPingAgoAfter = std::nullopt; // unchanged when not given
    bool lastPingCleared = false;
};

PingInputs inputsOf(const Case& c)
{
    PingInputs in;
    if (c.running)
        in.session.currentId = folvin;
    if (c.pause)
        in.session.openPause = SessionSnapshot::OpenPause{*c.pause, ago(c.pauseAgo)};
    in.session.pingActive = c.pingActive;
    in.session.pauseSuggested = c.pauseSuggested;
    in.session.resumeSuggested = c.resumeSuggested;
    in.mode = c.mode;
    in.fastPingOverride = c.fastPing;
    in.dayOpen = c.dayOpen;
    return in;
}

// Builds a memory that agrees with the inputs unless the case says otherwise. Without that
// agreement each row would count as a change and restart the cadence, which would hide the rule
// being tested.
PingMemory memoryOf(const Case& c)
{
    PingMemory m;
    if (c.lastPingAgo)
        m.lastPingAt = ago(*c.lastPingAgo);
    m.lastObservedMode = c.observedMode.value_or(c.mode);
    m.lastObservedCurrentId = c.observedOther ? std::optional(other) : (c.running ? std::optional(folvin) : std::nullopt);
    return m;
}

TEST(AwarenessPingRules, OneTickRaisesAtMostOneThingAndExpiresWhatNobodyAnswered)
{
    // The limits come from the modes in minutes: 25 × 60 = 1500 s and 90 × 60 = 5400 s of work,
    // and 5 × 60 = 300 s for the short break. Unanswered items last 120 s, so a resume suggestion
    // in 25/5 is kept up to 300 + 120 = 420 s into the break and withdrawn at 420.001. Since the
    // break is still over at that point, the same tick raises it again.
    const Case cases[] = {
        // The cadence.
        {.name = "off: a ping 900 s after the last", .lastPingAgo = 900, .raise = PingRaise::awarenessPing,
         .lastPingAgoAfter = 0},
        {.name = "off: not a moment before", .lastPingAgo = 899.999},
        {.name = "25/5: a pause suggestion after 1500 s", .mode = RhythmMode::mode25, .lastPingAgo = 1500,
         .raise = PingRaise::pauseSuggestion, .lastPingAgoAfter = 0},
        {.name = "90/15: not before 5400 s", .mode = RhythmMode::mode90, .lastPingAgo = 5399},
        {.name = "fast ping 10 s in off", .fastPing = 10, .lastPingAgo = 10, .raise = PingRaise::awarenessPing,
         .lastPingAgoAfter = 0},
        {.name = "the first tick only starts the cadence", .lastPingAgoAfter = 0},
        {.name = "no Folvin: nothing", .running = false},
        // What the tick takes note of.
        {.name = "a new Folvin restarts the cadence", .lastPingAgo = 5000, .observedOther = true,
         .lastPingAgoAfter = 0},
        {.name = "a changed mode restarts the cadence", .mode = RhythmMode::mode25, .lastPingAgo = 5000,
         .observedMode = RhythmMode::off, .lastPingAgoAfter = 0},
        {.name = "a Folvin gone: no reference time", .running = false, .lastPingAgo = 100, .observedOther = true,
         .lastPingCleared = true},
        // The day gate stops raising, not expiring.
        {.name = "closed day: no ping", .dayOpen = false, .lastPingAgo = 5000},
        {.name = "closed day: an old ping still expires", .pingActive = true, .dayOpen = false, .lastPingAgo = 121,
         .expirePing = true},
        // Pauses and breaks.
        {.name = "paused open-ended: nothing", .pause = Kind::openEnded, .pauseAgo = 3000, .lastPingAgo = 5000},
        {.name = "asleep: nothing", .pause = Kind::sleep, .pauseAgo = 3000, .lastPingAgo = 5000},
        {.name = "25/5 break over: resume suggested", .pause = Kind::rhythmPause, .pauseAgo = 300,
         .mode = RhythmMode::mode25, .lastPingAgo = 5000, .raise = PingRaise::resumeSuggestion},
        {.name = "25/5 break not over", .pause = Kind::rhythmPause, .pauseAgo = 299, .mode = RhythmMode::mode25,
         .lastPingAgo = 5000},
        {.name = "break in off: never a resume suggestion", .pause = Kind::rhythmPause, .pauseAgo = 9000,
         .lastPingAgo = 9000},
        {.name = "break in off with fast ping", .pause = Kind::rhythmPause, .pauseAgo = 10, .fastPing = 10,
         .lastPingAgo = 9000, .raise = PingRaise::resumeSuggestion},
        {.name = "resume suggestion kept until the limit", .pause = Kind::rhythmPause, .pauseAgo = 420,
         .resumeSuggested = true, .mode = RhythmMode::mode25, .lastPingAgo = 5000},
        {.name = "past the limit: withdrawn and raised again", .pause = Kind::rhythmPause, .pauseAgo = 420.001,
         .resumeSuggested = true, .mode = RhythmMode::mode25, .lastPingAgo = 5000, .raise = PingRaise::resumeSuggestion,
         .expireResume = true},
        {.name = "a resume suggestion outside a break stays", .pause = Kind::openEnded, .pauseAgo = 9000,
         .resumeSuggested = true, .mode = RhythmMode::mode25},
        // One outstanding item at a time; expiry after 120 s.
        {.name = "ping up 120 s: still up", .pingActive = true, .lastPingAgo = 120},
        {.name = "ping up longer: confirmed", .pingActive = true, .lastPingAgo = 120.001, .expirePing = true},
        {.name = "pause suggestion up longer: withdrawn", .pauseSuggested = true, .mode = RhythmMode::mode25,
         .lastPingAgo = 121, .expirePause = true},
        {.name = "without a reference time nothing expires", .pingActive = true},
        {.name = "a ping left from hours ago: expired and raised anew", .pingActive = true, .lastPingAgo = 8 * 3600,
         .raise = PingRaise::awarenessPing, .expirePing = true, .lastPingAgoAfter = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PingMemory before = memoryOf(c);
        const PingTick t = pingrules::tick(inputsOf(c), before, now);
        EXPECT_EQ(t.raise, c.raise);
        EXPECT_EQ(t.expireAwarenessPing, c.expirePing);
        EXPECT_EQ(t.expirePauseSuggestion, c.expirePause);
        EXPECT_EQ(t.expireResumeSuggestion, c.expireResume);
        // True if something is raised now or was already up when the tick began. It stays true
        // even in the tick that expires the item, as in the row with a ping up for 120.001 s.
        EXPECT_EQ(t.ensureRePing, c.raise != PingRaise::none || c.pingActive || c.pauseSuggested || c.resumeSuggested);
        // Starts from the old reference time, so a row that names no change also checks that the
        // tick left it alone.
        std::optional<QDateTime> lastPingAt = before.lastPingAt;
        if (c.lastPingAgoAfter)
            lastPingAt = ago(*c.lastPingAgoAfter);
        if (c.lastPingCleared)
            lastPingAt.reset();
        EXPECT_EQ(t.memory.lastPingAt, lastPingAt);
        // The observed mode and Folvin are taken over in each case, on a closed day or during a
        // pause too. Otherwise the same change would be noticed again on the next tick.
        EXPECT_EQ(t.memory.lastObservedMode, c.mode);
        EXPECT_EQ(t.memory.lastObservedCurrentId, c.running ? std::optional(folvin) : std::nullopt);
    }
}

TEST(AwarenessPingRules, TheSnapshotTakesTheLastOpenPause)
{
    Folvin f;
    f.id = folvin;
    // An empty end means that the pause is still open.
    const auto pause = [](Kind kind, double startedAgo, std::optional<double> endedAgo) {
        return PauseInterval{ago(startedAgo), endedAgo ? std::optional(ago(*endedAgo)) : std::nullopt, kind};
    };
    // A null Folvin gives a snapshot without a current id, so it is a valid way to say that
    // nothing is running.
    EXPECT_EQ(SessionSnapshot::of(nullptr, true, false, false).currentId, std::nullopt);
    EXPECT_EQ(SessionSnapshot::of(&f, false, false, false).openPause, std::nullopt);
    // Two pauses are open here, the first and the third. The third wins because it is the later in
    // the list, and the finished one after it is passed over.
    f.pauses = {pause(Kind::openEnded, 900, std::nullopt), pause(Kind::rhythmPause, 600, 500),
                pause(Kind::sleep, 300, std::nullopt), pause(Kind::openEnded, 100, 50)};
    const SessionSnapshot s = SessionSnapshot::of(&f, false, true, true);
    EXPECT_EQ(s.currentId, folvin);
    EXPECT_EQ(s.openPause, (SessionSnapshot::OpenPause{Kind::sleep, ago(300)}));
    EXPECT_TRUE(s.isPaused());
    // The rhythm pause in the list has ended, and the open one is sleep, so the session counts as
    // paused but not as on a break.
    EXPECT_FALSE(s.inRhythmBreak());
    EXPECT_TRUE(s.pauseSuggested && s.resumeSuggested && !s.pingActive);
}

// Idle means no decision and an unchanged memory. ensureRePing is left out on purpose of the
// comparison: it is true for as long as an item is up, as with a ping shown for 60 s, where the
// tick has nothing to do.
bool isIdle(const PingTick& t, const PingMemory& before)
{
    return t.memory == before && t.raise == PingRaise::none && !t.expireAwarenessPing && !t.expirePauseSuggestion
           && !t.expireResumeSuggestion;
}

// The scheduler sleeps until nextDue; that is only right when every tick before that
// moment would do nothing and the tick at it does something.
TEST(AwarenessPingRules, NextDueIsTheFirstMomentATickActs)
{
    // The fixed seed makes a failure repeatable, and the trace with the round number then points
    // to the same state again.
    std::mt19937 random(20260329);
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };
    // Gives a time below max in steps of one millisecond, the same step that the check just before
    // the due moment uses.
    const auto seconds = [&](int max) { return double(random() % (max * 1000)) / 1000.0; };
    int dueChecked = 0;
    for (int i = 0; i < 20000; ++i) {
        Case c{.name = ""};
        c.running = chance(85);
        if (chance(50)) {
            c.pause = std::array{Kind::openEnded, Kind::rhythmPause, Kind::sleep}[random() % 3];
            c.pauseAgo = seconds(2000);
        }
        c.pingActive = chance(20);
        c.pauseSuggested = chance(20);
        c.resumeSuggested = chance(20);
        // The mode seen last is left at its default, so memory and inputs agree. The states differ
        // in pauses, outstanding items and elapsed times, and a missing reference time covers the
        // first tick.
        c.mode = rhythm::allModes[random() % rhythm::allModes.size()];
        if (chance(20))
            c.fastPing = chance(50) ? 10.0 : 2.5;
        c.dayOpen = chance(80);
        if (chance(85))
            c.lastPingAgo = seconds(6000);
        const PingInputs in = inputsOf(c);
        const PingMemory memory = memoryOf(c);
        SCOPED_TRACE(i);

        // There are three outcomes: no due time, one that has already come, and one in the future.
        // Each is held against what tick does at the times concerned.
        const std::optional<QDateTime> due = pingrules::nextDue(in, memory, now);
        if (!due) {
            // Nothing due means that waiting alone changes nothing. Thirty days is far beyond the
            // longest limit used here, so a forgotten timer would have fired by then.
            EXPECT_TRUE(isIdle(pingrules::tick(in, memory, now.addDays(30)), memory));
            continue;
        }
        if (*due <= now) {
            // A due time at or before now must be matched by a tick that acts at once, or the
            // scheduler would wake again and again for nothing.
            EXPECT_FALSE(isIdle(pingrules::tick(in, memory, now), memory));
            continue;
        }
        EXPECT_TRUE(isIdle(pingrules::tick(in, memory, now), memory));
        // One millisecond early must still be idle and the due moment itself must not be. A
        // nextDue that is too late fails here, and one that is too early fails on the next line.
        EXPECT_TRUE(isIdle(pingrules::tick(in, memory, due->addMSecs(-1)), memory));
        EXPECT_FALSE(isIdle(pingrules::tick(in, memory, *due), memory));
        ++dueChecked;
    }
    // Makes sure that enough rounds reached the future branch, because the test would also pass if
    // nextDue put none of its due times ahead of now.
    EXPECT_GT(dueChecked, 1000);
}

} // namespace
