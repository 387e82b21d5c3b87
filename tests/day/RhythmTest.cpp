/*
 * Checks the rhythm modes from their fixed numbers up to the work phase they drive.
 * RhythmModeStore reads its mode from the defaults and writes it back on a change;
 * RhythmStateStore is built on that store, a clock and a callback that tells whether a Folvin is
 * current, and it starts, restarts or clears the work phase when the mode changes. Progress is
 * then worked out from the phase start and the mode's work length. The VELLED_FAST_PING
 * environment variable replaces these lengths, so the tests set it for one case at a time through
 * EnvVar.
 */
#include "DayTestSupport.h"
#include "day/RhythmModeStore.h"
#include "day/RhythmStateStore.h"
#include "files/Defaults.h"
#include "files/Paths.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;
using test::EnvVar;

namespace {

TEST(RhythmMode, EveryModeCarriesItsNumbers)
{
    // Lengths are in seconds, the minutes times 60: 25 / 5 gives 1500 and 300. The limit is the
    // break plus 120, so 300 + 120 = 420 and 900 + 120 = 1020. Off has no break, which leaves the
    // bare 120, and its work length of 900 is 15 minutes.
    const struct {
        RhythmMode mode;
        const char* raw;
        const char* label;
        std::optional<int> workMinutes, breakMinutes;
        double work;
        std::optional<double> breakLength;
        double limit;
    } cases[] = {
        {RhythmMode::off, "off", "Off", std::nullopt, std::nullopt, 900, std::nullopt, 120},
        {RhythmMode::mode25, "mode25", "25 / 5", 25, 5, 1500, 300, 420},
        {RhythmMode::mode45, "mode45", "45 / 10", 45, 10, 2700, 600, 720},
        {RhythmMode::mode60, "mode60", "60 / 10", 60, 10, 3600, 600, 720},
        {RhythmMode::mode90, "mode90", "90 / 15", 90, 15, 5400, 900, 1020},
    };
    // The loop indexes both lists with one counter, so their sizes must match first. A mode added
    // without a row here stops the test at this line.
    ASSERT_EQ(std::size(cases), rhythm::allModes.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rhythm::allModes[i], c.mode); // the order of every list of modes
        EXPECT_EQ(rhythm::rawValue(c.mode), QLatin1String(c.raw));
        EXPECT_EQ(rhythm::fromRawValue(QLatin1String(c.raw)), c.mode);
        EXPECT_EQ(rhythm::label(c.mode), QLatin1String(c.label));
        EXPECT_EQ(rhythm::workMinutes(c.mode), c.workMinutes);
        EXPECT_EQ(rhythm::breakMinutes(c.mode), c.breakMinutes);
        EXPECT_EQ(rhythm::lengthsFor(c.mode, std::nullopt), (rhythm::Lengths{c.work, c.breakLength, c.limit}));
        // The fast-ping length replaces every length, off included.
        EXPECT_EQ(rhythm::lengthsFor(c.mode, 10.0), (rhythm::Lengths{10, 10, 130}));
    }
}

// The whole text must be one plain decimal number above zero. Anything else that is set, the empty
// text included, falls back to 30 and is not ignored: spaces, a unit, hex, a decimal comma, or
// 1e999, which is too large for a double. With the variable absent there is no override.
TEST(RhythmMode, FastPingAcceptsOnlyFinitePositiveNumbers)
{
    const struct {
        const char* value; // nullptr: absent
        std::optional<double> expected;
    } cases[] = {
        {nullptr, std::nullopt}, {"5", 5},     {"2.5", 2.5},   {"+4", 4},      {"1e1", 10},
        {"", 30},                {" 5", 30},   {"5 ", 30},     {"5s", 30},     {"0", 30},
        {"-3", 30},              {"inf", 30},  {"nan", 30},    {"1e999", 30},  {"0x10", 30},
        {"+-5", 30},             {"5,5", 30},  {"\xc2\xb5", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        EnvVar env("VELLED_FAST_PING", c.value);
        EXPECT_EQ(rhythm::fastPingOverride(), c.expected);
        // Being requested depends on the variable being present, not on its value, so a bad value
        // such as "5s" still counts.
        EXPECT_EQ(rhythm::fastPingRequested(), c.value != nullptr);
    }
}

// The match is exact: a different case or a leading space makes the text unknown, and unknown text
// reads as off. Loading must leave that text as it was and log nothing, so merely starting the
// program does not overwrite a setting it cannot read.
TEST(RhythmModeStore, LoadsOnlyTheFiveRawValuesAndWritesNothing)
{
    const struct {
        const char* stored; // nullptr: key missing
        RhythmMode expected;
    } cases[] = {
        {nullptr, RhythmMode::off},       {"mode45", RhythmMode::mode45}, {"mode90", RhythmMode::mode90},
        {"mode30", RhythmMode::off},      {"Off", RhythmMode::off},       {"", RhythmMode::off},
        {"MODE25", RhythmMode::off},      {" mode25", RhythmMode::off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        MemoryDefaults defaults;
        // The null row must leave the key missing, which is a different state from the empty text
        // in the table.
        if (c.stored)
            defaults.setValue(RhythmModeStore::modeKey, QString::fromLatin1(c.stored));
        test::LogCapture logs;
        RhythmModeStore store(defaults);
        EXPECT_EQ(store.mode(), c.expected);
        EXPECT_EQ(defaults.stringValue(RhythmModeStore::modeKey),
                  c.stored ? std::optional(QString::fromLatin1(c.stored)) : std::nullopt);
        EXPECT_TRUE(logs.messages(QStringLiteral("settings")).isEmpty());
    }
}

// The stores a work phase depends on, wired together. The order of members matters: modes needs
// defaults, and state needs modes and clock. The callback reads folvinCurrent each time it is
// called, so a test can flip the flag after the fixture is built.
struct RhythmFixture {
    MemoryDefaults defaults;
    test::FakeClock clock;
    bool folvinCurrent = false;
    RhythmModeStore modes{defaults};
    RhythmStateStore state{modes, clock, [this] { return folvinCurrent; }};
};

// Changing to a rhythm starts the phase now if a Folvin is current and leaves none otherwise;
// changing to off clears it. Setting the mode already stored touches nothing, not even a phase
// that is running.
TEST(RhythmModeStore, AChangeIsSavedLoggedAndMovesTheWorkPhase)
{
    const QDateTime earlier = test::local(2026, 3, 10, 8, 0);
    const struct {
        const char* name;
        RhythmMode from, to;
        bool folvinCurrent;
        std::optional<QDateTime> phaseBefore;
        // When true, the expected phase is the case's own clock time, which is not known in this
        // table, and phaseAfter is not looked at.
        bool expectPhaseNow; // else: expect phaseAfter
        std::optional<QDateTime> phaseAfter;
        QStringList logged;
        // Stored in place of `from`'s text: one the program does not know, read as off.
        const char* storedText = nullptr;
    } cases[] = {
        {"same mode: nothing at all", RhythmMode::mode25, RhythmMode::mode25, true, earlier, false, earlier, {}},
        {"on with a Folvin: restarts now", RhythmMode::off, RhythmMode::mode45, true, std::nullopt, true,
         std::nullopt, {QStringLiteral("rhythm mode → 45 / 10")}},
        {"on without a Folvin: none", RhythmMode::off, RhythmMode::mode45, false, std::nullopt, false, std::nullopt,
         {QStringLiteral("rhythm mode → 45 / 10")}},
        {"between rhythms with a Folvin: restarts", RhythmMode::mode25, RhythmMode::mode90, true, earlier, true,
         std::nullopt, {QStringLiteral("rhythm mode → 90 / 15")}},
        {"off: ends the phase", RhythmMode::mode60, RhythmMode::off, true, earlier, false, std::nullopt,
         {QStringLiteral("rhythm mode → Off")}},
        {"an unknown text read as off, Off clicked: saved and logged, the mode told is the same", RhythmMode::off,
         RhythmMode::off, true, std::nullopt, false, std::nullopt, {QStringLiteral("rhythm mode → Off")}, "mode61"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaults defaults;
        defaults.setValue(RhythmModeStore::modeKey,
                          c.storedText ? QString::fromUtf8(c.storedText) : rhythm::rawValue(c.from));
        test::FakeClock clock;
        RhythmModeStore modes(defaults);
        RhythmStateStore state(modes, clock, [&] { return c.folvinCurrent; });
        // The earlier phase is set before the counters and the log capture below, so what they
        // record comes from setMode alone.
        state.setWorkPhaseStart(c.phaseBefore);
        int modeSignals = 0;
        QObject::connect(&modes, &RhythmModeStore::modeChanged, [&] { ++modeSignals; });
        QSignalSpy saves(&defaults.notifier(), &DefaultsNotifier::changed);
        test::LogCapture logs;

        modes.setMode(c.to);

        EXPECT_EQ(modes.mode(), c.to);
        EXPECT_EQ(modeSignals, c.from == c.to ? 0 : 1);
        // Saving is decided by the stored text, the signal by the mode. With "mode61" stored the
        // mode already reads as off, so choosing off sends no modeChanged but still replaces the
        // text and counts one save.
        EXPECT_EQ(saves.count(), c.from == c.to && !c.storedText ? 0 : 1);
        EXPECT_EQ(defaults.stringValue(RhythmModeStore::modeKey), rhythm::rawValue(c.to));
        EXPECT_EQ(logs.messages(QStringLiteral("settings")), c.logged);
        EXPECT_EQ(state.workPhaseStart(), c.expectPhaseNow ? std::optional(clock.now()) : c.phaseAfter);
    }
}

TEST(RhythmModeStore, TheChosenModeSurvivesARestart)
{
    // The inner block destroys the first store and its defaults before the file is opened again,
    // so the mode can only come back from disk.
    const QString path = paths::defaultsFile();
    {
        IniDefaults defaults(path);
        RhythmModeStore store(defaults);
        store.setMode(RhythmMode::mode60);
    }
    IniDefaults defaults(path);
    EXPECT_EQ(RhythmModeStore(defaults).mode(), RhythmMode::mode60);
}

// Three notifications are expected in all: the first start, the restart ten minutes later, and the
// restart without a Folvin, which clears the phase. The calls in between that change no value must
// stay silent.
TEST(RhythmStateStore, WorkPhaseStartsRestartsAndNotifiesOnlyOnChange)
{
    RhythmFixture f;
    int notified = 0;
    QObject::connect(&f.state, &RhythmStateStore::workPhaseStartChanged, [&] { ++notified; });

    // Rhythm off: nothing starts.
    f.state.startWorkPhaseIfIdle();
    EXPECT_EQ(f.state.workPhaseStart(), std::nullopt);

    f.modes.setMode(RhythmMode::mode25); // no Folvin yet: stays none
    f.folvinCurrent = true;
    const QDateTime first = f.clock.now();
    f.state.startWorkPhaseIfIdle();
    // Time has to move here, or a second start that wrongly replaced the phase would give the same
    // value and go unnoticed.
    f.clock.advance(10min);
    f.state.startWorkPhaseIfIdle(); // a second start keeps the first phase
    EXPECT_EQ(f.state.workPhaseStart(), first);
    EXPECT_EQ(notified, 1);

    f.state.setWorkPhaseStart(first); // equal value: silent
    EXPECT_EQ(notified, 1);

    f.state.restartWorkPhase();
    EXPECT_EQ(f.state.workPhaseStart(), f.clock.now());
    f.folvinCurrent = false;
    f.state.restartWorkPhase();
    EXPECT_EQ(f.state.workPhaseStart(), std::nullopt);
    EXPECT_EQ(notified, 3);
}

// Progress is elapsed time over work length, held between 0 and 1: 12 min 30 s is 750 / 1500 =
// 0.5, and a clock one minute before the start gives 0 rather than a negative share. The fast ping
// length replaces the work length in each rhythm, so 5 s is 5 / 10.
TEST(RhythmStateStore, ProgressIsTheShareOfTheWorkLengthClamped)
{
    const QDateTime start = test::local(2026, 3, 10, 9, 0);
    const struct {
        const char* name;
        RhythmMode mode;
        const char* fastPing;
        QDateTime now;
        double expected;
    } cases[] = {
        {"half way through 25/5", RhythmMode::mode25, nullptr, test::local(2026, 3, 10, 9, 12, 30), 0.5},
        {"at the end", RhythmMode::mode25, nullptr, test::local(2026, 3, 10, 9, 25), 1},
        {"past the end", RhythmMode::mode25, nullptr, test::local(2026, 3, 10, 11, 0), 1},
        {"clock set back", RhythmMode::mode25, nullptr, test::local(2026, 3, 10, 8, 59), 0},
        {"90/15 after 45 min", RhythmMode::mode90, nullptr, test::local(2026, 3, 10, 9, 45), 0.5},
        {"fast ping 10 in 25/5", RhythmMode::mode25, "10", start.addSecs(5), 0.5},
        {"fast ping 10 in 60/10", RhythmMode::mode60, "10", start.addSecs(5), 0.5},
        {"fast ping 10 in 90/15", RhythmMode::mode90, "10", start.addSecs(5), 0.5},
        // Across the spring-forward night the elapsed time is real time, not clock time.
        {"over the DST change", RhythmMode::mode90, nullptr, test::local(2026, 3, 29, 3, 15), 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvVar env("VELLED_FAST_PING", c.fastPing);
        RhythmFixture f;
        // The mode is written first and fresh stores are built after it, so they load it as they
        // would at startup. The fixture lends just its defaults and clock.
        f.defaults.setValue(RhythmModeStore::modeKey, rhythm::rawValue(c.mode));
        RhythmModeStore modes(f.defaults);
        RhythmStateStore state(modes, f.clock, [] { return true; });
        // Without a phase there is no progress at all, which is not the same as 0.
        EXPECT_EQ(state.workPhaseProgress(c.now), std::nullopt);
        const bool dstCase = c.now.date() == QDate(2026, 3, 29);
        // The clocks jump from 2:00 to 3:00 that night, so 1:30 to 3:15 is 45 real minutes, 2700 /
        // 5400 = 0.5. Clock time would give 105 minutes and be clamped to 1.
        state.setWorkPhaseStart(dstCase ? test::local(2026, 3, 29, 1, 30) : start);
        ASSERT_TRUE(state.workPhaseProgress(c.now));
        EXPECT_DOUBLE_EQ(*state.workPhaseProgress(c.now), c.expected);
    }
}

} // namespace
