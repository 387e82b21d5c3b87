// Starting, pausing, resuming, sleep and wake, the day boundary, the idle break and the
// running Folvin's subtasks, with state.json as the proof that they survive a relaunch.
#include "StoreHarness.h"

#include "core/JsonDates.h"
#include "store/PauseSplitThreshold.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using Kind = PauseInterval::Kind;

namespace {

// Each case gets its own harness, so no saved state or recorded rhythm call leaks from one name
// into the next. An idle break is open before every start, which makes both outcomes visible: an
// accepted name must end the break, and a refused one must leave it running.
TEST(FolvinStoreStart, TrimsTheNameAndRefusesBlankNames)
{
    struct Case {
        QString name;
        // The name after trimming, or empty when the start must be refused. "  Write report\n"
        // becomes "Write report", while three blanks trim to nothing and count as no name.
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("  Write report\n"), QStringLiteral("Write report")},
        {QStringLiteral("\tPlan\r\n"), QStringLiteral("Plan")},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("\n\t"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        StoreHarness h;
        auto store = h.make();
        store->beginIdlePause();
        store->start(c.name);
        if (c.expected) {
            ASSERT_TRUE(store->current());
            EXPECT_EQ(store->current()->name, *c.expected);
            EXPECT_FALSE(store->isIdlePaused());
            // The break has to go from the stored defaults as well as from memory, or the next
            // launch would bring it back beside a running Folvin.
            EXPECT_FALSE(h.defaults.contains(FolvinStore::idlePauseKey));
            EXPECT_EQ(h.rhythm.calls, QStringList{QStringLiteral("startIfIdle")});
        } else {
            EXPECT_FALSE(store->current());
            EXPECT_TRUE(store->isIdlePaused());
            // A refused start must not save. The missing state.json also shows that beginning an
            // idle break writes nothing there, since the break lives in the defaults.
            EXPECT_FALSE(QFile::exists(h.statePath()));
            EXPECT_TRUE(h.rhythm.calls.isEmpty());
        }
    }
}

TEST(FolvinStoreStart, BuildsTheFolvinAndWritesStateJsonInItsOwnForm)
{
    StoreHarness h;
    // The 250 milliseconds are deliberate. A writer that rounded to whole seconds would otherwise
    // pass the startedAt check and the relaunch comparison below.
    h.clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 0, 0, 250), Qt::LocalTime));
    auto store = h.make();
    auto started = watch(store.get(), &FolvinStore::folvinStarted);
    const SourceReference ref{sourceids::obsidian, QStringLiteral("Notes/a/b.md#L3"), std::nullopt};
    store->start(QStringLiteral("Read a/b"), ref);

    const Folvin& f = *store->current();
    EXPECT_FALSE(f.id.isNull());
    EXPECT_EQ(f.startedAt, h.clock.now());
    EXPECT_EQ(f.sourceRef, ref);
    EXPECT_FALSE(f.endedAt);
    EXPECT_TRUE(f.subtasks.isEmpty() && f.pauses.isEmpty() && !f.note);
    EXPECT_EQ(store->lastUsedColor(), f.color);
    ASSERT_EQ(started->size(), 1);
    EXPECT_EQ(std::get<0>(started->calls[0]), ref);

    // Compact, seconds since 2001 with the fraction, slashes escaped, no temporary file left.
    const QByteArray bytes = StoreHarness::readFile(h.statePath());
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.contains(R"(Read a\/b)")) << bytes.constData();
    EXPECT_FALSE(QFile::exists(h.dataDir() + QStringLiteral("/.state.json.tmp")));
    const QJsonObject state = h.state();
    // QJsonObject returns its keys sorted, so the expected order is alphabetical. The exact list
    // also proves that unset values leave no key of their own at the top level.
    EXPECT_EQ(state.keys(), (QStringList{QStringLiteral("current"), QStringLiteral("lastUsedColor")}));
    EXPECT_EQ(state.value(QStringLiteral("lastUsedColor")).toString(), toString(f.color));
    const QJsonValue startedAt = state.value(QStringLiteral("current")).toObject().value(QStringLiteral("startedAt"));
    ASSERT_TRUE(startedAt.isDouble());
    // msecsTo compares instants, so the UTC reference and the local clock can be mixed. Dividing
    // by 1000.0 rather than 1000 keeps the fraction: the expected number ends in .25.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(startedAt.toDouble(), reference.msecsTo(h.clock.now()) / 1000.0);

    // A relaunch brings back the same Folvin.
    auto again = h.make();
    // The second store reads the folder while the first still exists, so this compares what is on
    // disk with what is in memory, down to the milliseconds of the start.
    EXPECT_EQ(again->current(), store->current());
    EXPECT_EQ(again->lastUsedColor(), store->lastUsedColor());
}

// A new store is made in every round, so the last colour can reach the next choice only through
// state.json. A store that remembered it in memory alone would fail at the first check of the
// second round.
TEST(FolvinStoreStart, NeverRepeatsTheLastColourAcrossStartsAndRelaunches)
{
    StoreHarness h;
    // Empty in the first round, which matches a fresh data folder with no saved colour.
    std::optional<SessionColor> last;
    QSet<SessionColor> seen;
    for (int i = 0; i < 120; ++i) {
        auto store = h.make();
        EXPECT_EQ(store->lastUsedColor(), last);
        store->start(QStringLiteral("Task %1").arg(i));
        const SessionColor color = store->current()->color;
        // The colour is wrapped in an optional so that the first round compares a value with an
        // empty optional, which always differs. Later rounds compare two real colours.
        EXPECT_NE(std::optional(color), last);
        seen.insert(color);
        last = color;
    }
    // Avoiding the last colour must not shrink the palette, as swapping between two colours would.
    // If the other seven are drawn evenly, the chance that 120 starts miss one of the eight is
    // about one in ten million.
    EXPECT_EQ(seen.size(), 8);
}

// Replacing is not finishing: the first Folvin reaches neither the list of the day nor the day
// file. A caller that wants it kept has to finish it before starting the next.
TEST(FolvinStoreStart, ASecondStartReplacesTheFirstWithoutLoggingIt)
{
    StoreHarness h;
    auto store = h.make();
    store->start(QStringLiteral("First"));
    store->start(QStringLiteral("Second"));
    EXPECT_EQ(store->current()->name, QStringLiteral("Second"));
    EXPECT_TRUE(store->todaysFolvins().isEmpty());
    EXPECT_FALSE(QFile::exists(h.dayPath(h.today())));
}

TEST(FolvinStoreLoad, ReadsStateJsonTolerantlyAndSetsUnreadableFilesAside)
{
    struct Case {
        const char* name;
        QByteArray content;
        // Whether a Folvin is restored from the content.
        bool running;
        // Whether the file must be moved to a state.json.unreadable-* name and reported as a
        // failure.
        bool setAside;
    };
    // Absent and null fields are normal, but one field that is present and invalid condemns the
    // whole file: a colour named "teal" sets it aside just as broken JSON does. The byte 0xff in
    // the last case can never occur in valid UTF-8.
    const Case cases[] = {
        {"empty object", "{}", false, false},
        {"colour only", R"({"lastUsedColor":"sage"})", false, false},
        {"null current", R"({"current":null})", false, false},
        {"running", R"({"current":{"name":"Write","startedAt":795000000.5,"id":"6A1D3C64-1C0B-4B8B-9C43-0E5C8A7D2F10"}})", true, false},
        {"not json", "{current", false, true},
        {"an array", "[]", false, true},
        {"current without a name", R"({"current":{"startedAt":795000000}})", false, true},
        {"unknown colour", R"({"lastUsedColor":"teal"})", false, true},
        {"not utf-8", "{\"current\":{\"name\":\"\xff\",\"startedAt\":1}}", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreHarness h;
        // No store has been made yet, so the folder is created here for the file to be written
        // into.
        QDir().mkpath(h.dataDir());
        {
            // The QFile lives in its own block because its destructor flushes and closes it.
            // Without that, the store could read a file that is still empty.
            QFile f(h.statePath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        LogCapture logs;
        auto store = h.make();
        StoreHarness::settle();
        EXPECT_EQ(bool(store->current()), c.running);
        const QStringList aside = QDir(h.dataDir()).entryList({QStringLiteral("state.json.unreadable-*")});
        if (!c.setAside) {
            EXPECT_TRUE(aside.isEmpty());
            // A file that is merely sparse must not alarm the user, so no failure is counted for
            // it.
            EXPECT_EQ(h.failures(QStringLiteral("your active folvin")), 0);
            continue;
        }
        ASSERT_EQ(aside.size(), 1);
        // The copy is compared byte for byte, so whatever could still be rescued by hand is kept,
        // including the invalid UTF-8.
        EXPECT_EQ(StoreHarness::readFile(h.dataDir() + QLatin1Char('/') + aside[0]), c.content);
        EXPECT_EQ(h.failures(QStringLiteral("your active folvin")), 1);
        EXPECT_EQ(h.feedback.lastError(), QStringLiteral("Storage hiccup — Velled couldn't save your active folvin"));
        EXPECT_FALSE(store->lastUsedColor());
        // The next save writes a fresh file and leaves the set-aside copy alone.
        store->start(QStringLiteral("Fresh"));
        EXPECT_EQ(h.state().value(QStringLiteral("current")).toObject().value(QStringLiteral("name")).toString(),
                  QStringLiteral("Fresh"));
        EXPECT_EQ(StoreHarness::readFile(h.dataDir() + QLatin1Char('/') + aside[0]), c.content);
    }
}

// A moment that lies outside the years 1 to 9999 once in UTC cannot be written back in
// the files' form. It is refused where it is read, so what the program writes next always
// reads back: the sessions of the day and the pending tasks stay in view after a relaunch.
TEST(FolvinStoreLoad, AMomentBeyondTheYearsTheFilesHoldIsRefusedWhereItIsRead)
{
    // The local year is still 9999, but the offset of minus one hour puts the moment at 00:59:59
    // on 1 January 10000 in UTC. A range check made before the conversion would let it through.
    const QByteArray past9999 = "9999-12-31T23:59:59-01:00";
    struct Case {
        const char* name;
        QString file; // relative to the data folder; "today" is the day file
        QByteArray content;
        // What the first launch shows, and what the relaunch shows after a Folvin was
        // finished and a pending task added.
        QStringList todayAtStart;
        // Titles in the order of the file; the order must survive the relaunch too, with the new
        // task at the end.
        QStringList pendingAtStart;
        QStringList todayAfter;
        QStringList pendingAfter;
        // The damaged file is kept aside as it was.
        bool setAside;
    };
    // A marker rather than a file name, because the path of the day file depends on the clock of
    // each harness.
    const QString today = QStringLiteral("today");
    // How much is lost depends on the field. A bad createdAt is replaced by the time of reading
    // and a bad pause end is dropped, so their files stay in use. A bad startedAt has no
    // substitute, so the whole file is refused, and in the third case the sound entry "Earlier"
    // disappears from view with it. In the last case, year 1 begins 63,113,904,000 seconds before
    // 2001, so -63300000000 lies almost six years earlier still.
    const Case cases[] = {
        {"a pending task created after year 9999: it takes the time of reading", QStringLiteral("pending.json"),
         R"([{"id":"6A1D3C64-1C0B-4B8B-9C43-0E5C8A7D2F10","title":"Keep me","type":"pendingTask","createdAt":")" + past9999
             + R"("},{"id":"6A1D3C64-1C0B-4B8B-9C43-0E5C8A7D2F11","title":"And me","type":"pendingTask","createdAt":"2026-03-09T08:00:00Z"}])",
         {}, {QStringLiteral("Keep me"), QStringLiteral("And me")},
         {QStringLiteral("Fresh")}, {QStringLiteral("Keep me"), QStringLiteral("And me"), QStringLiteral("Next")}, false},
        {"a pause that ends after year 9999: it reads as open", today,
         R"([{"name":"Earlier","startedAt":"2026-03-10T07:00:00Z","endedAt":"2026-03-10T07:30:00Z","pauses":[{"startedAt":"2026-03-10T07:10:00Z","endedAt":")"
             + past9999 + R"("}]}])",
         {QStringLiteral("Earlier")}, {}, {QStringLiteral("Earlier"), QStringLiteral("Fresh")}, {QStringLiteral("Next")}, false},
        {"a Folvin started after year 9999: the day file is refused and kept aside", today,
         R"([{"name":"Earlier","startedAt":"2026-03-10T07:00:00Z"},{"name":"Damaged","startedAt":")" + past9999 + R"("}])",
         {}, {}, {QStringLiteral("Fresh")}, {QStringLiteral("Next")}, true},
        {"a running Folvin started before year 1: state.json is refused and kept aside", QStringLiteral("state.json"),
         R"({"current":{"name":"Ancient","startedAt":-63300000000}})", {}, {}, {QStringLiteral("Fresh")},
         {QStringLiteral("Next")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreHarness h;
        const QString path = c.file == today ? h.dayPath(h.today()) : h.dataDir() + QLatin1Char('/') + c.file;
        // Day files and the other files lie in different folders, so the parent of the chosen path
        // is created.
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        {
            // The first store lives in this block and is gone before the relaunch, so the second
            // one can know only what was written to disk.
            auto store = h.make();
            StoreHarness::settle();
            EXPECT_FALSE(store->current());
            EXPECT_EQ(names(store->todaysFolvins()), c.todayAtStart);
            EXPECT_EQ(titles(store->pendingTasks()), c.pendingAtStart);
            // A createdAt that had kept its year 9999 would lie after the clock. This shows that
            // the replacement happened on reading and not just on the next save.
            for (const VelledItem& item : store->pendingTasks())
                EXPECT_LE(item.createdAt, h.clock.now());
            store->start(QStringLiteral("Fresh"));
            // Gives the finished Folvin a length of ten minutes.
            h.clock.advanceSecs(600);
            // Finishing rewrites the day file and adding a task rewrites pending.json. These are
            // the saves that must not carry an unwritable moment along or lose the entries that
            // were read.
            store->done(std::nullopt);
            store->addPendingTask(QStringLiteral("Next"));
            StoreHarness::settle();
        }
        auto relaunched = h.make();
        StoreHarness::settle();
        EXPECT_EQ(names(relaunched->todaysFolvins()), c.todayAfter);
        EXPECT_EQ(titles(relaunched->pendingTasks()), c.pendingAfter);
        QStringList aside;
        // Both folders are searched for any set-aside file, so a case that expects none also fails
        // when an unrelated file was refused.
        for (const QString& folder : {h.dataDir(), h.dataDir() + QStringLiteral("/sessions")})
            for (const QString& name : QDir(folder).entryList({QStringLiteral("*.unreadable-*")}))
                aside.append(folder + QLatin1Char('/') + name);
        EXPECT_EQ(aside.size(), c.setAside ? 1 : 0) << aside.join(u' ').toStdString();
        // EXPECT_EQ does not stop the test, so the size is checked again before the first element
        // is read.
        if (c.setAside && aside.size() == 1) {
            EXPECT_EQ(StoreHarness::readFile(aside[0]), c.content);
        }
    }
}

TEST(FolvinStorePause, PausesOnceAndResumesOnlyTheLastOpenPause)
{
    StoreHarness h;
    auto store = h.make();
    LogCapture logs;
    // With nothing running, pause and resume must do nothing and must not touch the empty current
    // Folvin.
    store->pause(Kind::openEnded);
    store->resume();
    EXPECT_FALSE(store->current());

    store->start(QStringLiteral("Write"));
    // All three prompts are set first so that the pause has something to clear. A paused Folvin
    // needs neither a ping nor a suggestion made while it was running.
    store->setPauseSuggestedFolvin(store->current());
    store->setResumeSuggestedFolvin(store->current());
    store->setPingActiveFolvin(store->current());
    // Drops the call recorded by the start, so the list below holds what the pauses caused.
    h.rhythm.calls.clear();
    auto changed = watch(store.get(), &FolvinStore::currentChanged);

    h.clock.advanceSecs(60);
    const QDateTime pausedAt = h.clock.now();
    store->pause(Kind::openEnded);
    h.clock.advanceSecs(5);
    // A pause on top of an open pause is ignored: no second interval, no signal, and the first one
    // keeps its start and its kind. The five seconds in between would reveal an overwritten start.
    store->pause(Kind::rhythmPause);
    ASSERT_EQ(store->current()->pauses.size(), 1);
    EXPECT_EQ(store->current()->pauses[0], (PauseInterval{pausedAt, std::nullopt, Kind::openEnded}));
    EXPECT_TRUE(store->current()->isPaused());
    EXPECT_EQ(changed->size(), 1);
    EXPECT_FALSE(store->pauseSuggestedFolvin() || store->resumeSuggestedFolvin() || store->pingActiveFolvin());
    // The name is masked in the log. Filtering for the message also proves that the ignored second
    // pause logged nothing.
    EXPECT_EQ(logs.messages(QStringLiteral("lifecycle")).filter(QStringLiteral("folvin paused")),
              QStringList{QStringLiteral("folvin paused (openEnded): <private>")});
    // One call, although pause was called twice: the work phase is cleared when the Folvin really
    // pauses.
    EXPECT_EQ(h.rhythm.calls, QStringList{QStringLiteral("set none")});

    // What state.json holds comes back after a relaunch.
    EXPECT_EQ(h.make()->current(), store->current());

    h.clock.advanceSecs(300);
    // Set again during the pause, because the pause itself cleared them and the resume should be
    // seen to leave them.
    store->setPingActiveFolvin(store->current());
    store->setPauseSuggestedFolvin(store->current());
    store->resume();
    EXPECT_EQ(store->current()->pauses[0].endedAt, h.clock.now());
    EXPECT_FALSE(store->current()->isPaused());
    // A resume leaves the ping and the pause suggestion alone.
    EXPECT_TRUE(store->pingActiveFolvin() && store->pauseSuggestedFolvin());
    EXPECT_TRUE(logs.contains(QStringLiteral("lifecycle"), QStringLiteral("folvin resumed: <private>")));
    EXPECT_EQ(h.make()->current(), store->current());

    // The pause is already closed, so another resume must not move its end or announce a change.
    changed->clear();
    store->resume();
    EXPECT_EQ(changed->size(), 0);
}

// The threshold is inclusive and concerns sleep alone. With 1200 seconds, a sleep of 10 minutes
// (600) keeps the phase, while 20 minutes (exactly 1200) and 25 minutes (1500) restart it. One
// minute restarts it when the threshold is 30 seconds. The other two kinds restart it even after a
// minute.
TEST(FolvinStorePause, ASleepShorterThanTheSplitThresholdKeepsTheWorkPhase)
{
    struct Case {
        Kind kind;
        int minutes;
        std::chrono::seconds threshold;
        bool restarts;
    };
    const Case cases[] = {
        {Kind::sleep, 10, std::chrono::seconds(1200), false},
        {Kind::sleep, 25, std::chrono::seconds(1200), true},
        {Kind::sleep, 20, std::chrono::seconds(1200), true},
        {Kind::sleep, 1, std::chrono::seconds(30), true},
        {Kind::openEnded, 1, std::chrono::seconds(1200), true},
        {Kind::rhythmPause, 1, std::chrono::seconds(1200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << toString(c.kind).toStdString() << " " << c.minutes << " min");
        StoreHarness h;
        // Built by hand instead of through the harness so that each case can pass its own
        // threshold.
        auto store = std::make_unique<FolvinStore>(FolvinStore::Dependencies{
            .dataDir = h.dataDir(), .clock = h.clock, .defaults = h.defaults, .health = &h.health,
            .rhythm = &h.rhythm, .pauseSplitThreshold = c.threshold});
        store->start(QStringLiteral("Write"));
        store->pause(c.kind);
        h.clock.advanceSecs(c.minutes * 60);
        // Start and pause have made their own rhythm calls by now; clearing them leaves those of
        // the resume.
        h.rhythm.calls.clear();
        store->resume();
        EXPECT_EQ(h.rhythm.calls, c.restarts ? QStringList{QStringLiteral("restart")} : QStringList{});
    }
}

TEST(FolvinStorePause, FastPauseShortensTheSplitThreshold)
{
    // Cleared first so that a value from the developer's shell cannot change the default expected
    // on the next line.
    qunsetenv("VELLED_FAST_PAUSE");
    EXPECT_EQ(readPauseSplitThreshold(), std::chrono::seconds(1200));
    // The same process gets two different answers, so the variable has to be read at each call and
    // not cached at the first.
    qputenv("VELLED_FAST_PAUSE", "");
    EXPECT_EQ(readPauseSplitThreshold(), std::chrono::seconds(30));
    // The environment belongs to the whole test process, so the variable is removed again for the
    // tests that follow.
    qunsetenv("VELLED_FAST_PAUSE");
}

// The kind of the open pause decides who may end it. Sleep adds its own pause just where none is
// open, and waking ends a pause of that kind alone, so a break the user chose outlasts the sleep.
TEST(FolvinStoreSleep, SleepPausesARunningFolvinAndWakeResumesOnlyASleepPause)
{
    struct Case {
        const char* name;
        // The pause already open when the computer goes to sleep, or empty for a running Folvin.
        std::optional<Kind> userPause;
        bool expectSleepPause;
    };
    const Case cases[] = {
        {"running", std::nullopt, true},
        {"paused by the user", Kind::openEnded, false},
        {"paused for the rhythm", Kind::rhythmPause, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreHarness h;
        auto store = h.make();
        store->start(QStringLiteral("Write"));
        if (c.userPause)
            store->pause(*c.userPause);
        LogCapture logs;
        store->systemWillSleep();
        // Exactly one in each case: the sleep pause, or the user's pause with nothing stacked on
        // it.
        ASSERT_EQ(store->current()->pauses.size(), 1);
        EXPECT_EQ(store->current()->pauses[0].kind, c.userPause.value_or(Kind::sleep));
        EXPECT_EQ(logs.contains(QStringLiteral("lifecycle"), QStringLiteral("system will sleep → auto-pausing folvin")),
                  c.expectSleepPause);
        h.clock.advanceSecs(600);
        store->systemDidWake();
        EXPECT_EQ(store->current()->isPaused(), !c.expectSleepPause);
        EXPECT_EQ(logs.contains(QStringLiteral("lifecycle"),
                                QStringLiteral("system did wake → auto-resuming from sleep pause")),
                  c.expectSleepPause);
    }
}

// Covers a sleep for which systemWillSleep was never called. The gap is recorded afterwards as a
// pause that is already closed, so the Folvin goes on running and the hour away is not counted as
// work.
TEST(FolvinStoreSleep, AnUnannouncedSleepIsRecordedFromTheLastCheck)
{
    StoreHarness h;
    auto store = h.make();
    store->start(QStringLiteral("Write"));
    h.clock.advanceSecs(600);
    const QDateTime lastCheck = h.clock.now();
    // The clock jumps an hour past the last check, so the recorded pause must run from 600 to 4200
    // seconds after the start.
    h.clock.setNow(lastCheck.addSecs(3600));
    h.rhythm.calls.clear();
    store->systemSleptUnnoticed(lastCheck);
    ASSERT_EQ(store->current()->pauses.size(), 1);
    EXPECT_EQ(store->current()->pauses[0], (PauseInterval{lastCheck, h.clock.now(), Kind::sleep}));
    EXPECT_EQ(h.rhythm.calls, QStringList{QStringLiteral("restart")});

    // Nothing is added to a Folvin that the user had paused.
    store->pause(Kind::openEnded);
    // The claimed sleep lies within reach of the store, so it is the open pause that keeps it out.
    // The two entries are the earlier sleep and the user's pause.
    store->systemSleptUnnoticed(h.clock.now().addSecs(-100));
    EXPECT_EQ(store->current()->pauses.size(), 2);
    EXPECT_TRUE(store->current()->isPaused());
}

// The order matters on waking: the day is reopened first, then the Folvin resumes, so that it does
// not go on inside a day that still counts as done. The exact list of log messages fixes that
// order.
TEST(FolvinStoreDayBoundary, WakeAfterTheBoundaryReopensTheDayBeforeResuming)
{
    StoreHarness h;
    h.clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(22, 0), Qt::LocalTime));
    auto store = h.make();
    store->endDay();
    h.clock.advanceSecs(3);
    ASSERT_TRUE(store->dayDone());
    // A Folvin can be started after the day has been ended, which is how one comes to be asleep
    // across the boundary.
    store->start(QStringLiteral("Late"));
    store->systemWillSleep();
    h.clock.setNow(QDateTime(QDate(2026, 3, 11), QTime(7, 30), Qt::LocalTime));
    // Created after the sleep, so the list holds the messages of the wake and nothing earlier.
    LogCapture logs;
    store->systemDidWake();
    EXPECT_FALSE(store->dayDone());
    EXPECT_EQ(logs.messages(QStringLiteral("lifecycle")),
              (QStringList{QStringLiteral("dayDone auto-reset (velled-day boundary)"),
                           QStringLiteral("system did wake → auto-resuming from sleep pause"),
                           QStringLiteral("folvin resumed: <private>")}));
    // The marker is the boundary itself, 04:00 on the new date, and not 07:30 when the wake was
    // noticed.
    EXPECT_EQ(store->lastVelledDayMarker(), QDateTime(QDate(2026, 3, 11), QTime(4, 0), Qt::LocalTime));
}

// The day turns at 04:00, not at midnight. A break begun at 23:00 therefore passes the checks at
// 01:00 and 03:59:59 and ends at 04:00 sharp, in memory and in the defaults together.
TEST(FolvinStoreDayBoundary, TheIdleBreakEndsAtTheFirstCheckOfANewVelledDay)
{
    StoreHarness h;
    h.clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(23, 0), Qt::LocalTime));
    auto store = h.make();
    store->beginIdlePause();
    EXPECT_EQ(h.defaults.value(FolvinStore::idlePauseKey).toDateTime(), h.clock.now());

    struct Step {
        QTime time;
        bool stillPaused;
    };
    // 03:59 still belongs to the evening's velled-day; 04:00 opens a new one.
    const Step steps[] = {{QTime(1, 0), true}, {QTime(3, 59, 59), true}, {QTime(4, 0), false}};
    LogCapture logs;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time.toString().toStdString());
        h.clock.setNow(QDateTime(QDate(2026, 3, 11), s.time, Qt::LocalTime));
        store->checkDayBoundary();
        EXPECT_EQ(store->isIdlePaused(), s.stillPaused);
        EXPECT_EQ(h.defaults.contains(FolvinStore::idlePauseKey), s.stillPaused);
    }
    // Three checks ran, but one message is expected, so the checks that change nothing stay
    // silent.
    EXPECT_EQ(logs.messages(QStringLiteral("lifecycle")),
              QStringList{QStringLiteral("idlePause auto-reset (velled-day boundary)")});
}

// Even two days later, the first check after a relaunch leaves the break open. The age of the
// break is therefore not what ends it; a boundary has to pass while a store is running, as in the
// test above.
TEST(FolvinStoreIdleBreak, SurvivesARelaunchOnAnyDayAndKeepsItsStart)
{
    for (int daysLater : {0, 2}) {
        SCOPED_TRACE(daysLater);
        StoreHarness h;
        const QDateTime began(QDate(2026, 3, 10), QTime(15, 0), Qt::LocalTime);
        h.clock.setNow(began);
        // The store is a temporary and is destroyed at the end of this statement, so the next one
        // depends on the saved start.
        h.make()->beginIdlePause();
        h.clock.setNow(began.addDays(daysLater).addSecs(3600));
        auto store = h.make();
        EXPECT_EQ(store->idlePauseStartedAt(), began);
        store->checkDayBoundary();
        EXPECT_TRUE(store->isIdlePaused());
    }
}

TEST(FolvinStoreIdleBreak, ReadsItsStartBackFromTheIniDefaults)
{
    StoreHarness h;
    IniDefaults ini(h.dir.file(QStringLiteral("Velled.conf")));
    // Leaves out health, rhythm and the other optional dependencies; an idle break must work
    // without them.
    const auto make = [&] {
        return std::make_unique<FolvinStore>(
            FolvinStore::Dependencies{.dataDir = h.dataDir(), .clock = h.clock, .defaults = ini});
    };
    make()->beginIdlePause();
    // Forces the value out to the file before a second object opens it.
    ini.sync();
    // A separate object on the same path, so the start has to survive being written as text and
    // parsed again, which the in-memory defaults of the harness do not test.
    IniDefaults reread(h.dir.file(QStringLiteral("Velled.conf")));
    auto store = std::make_unique<FolvinStore>(
        FolvinStore::Dependencies{.dataDir = h.dataDir(), .clock = h.clock, .defaults = reread});
    EXPECT_EQ(store->idlePauseStartedAt(), h.clock.now());
}

// Of the five calls to begin or end, two take effect. Ending with no break open, beginning a
// second time and beginning while a Folvin runs are ignored without a signal or a log line.
TEST(FolvinStoreIdleBreak, BeginsOnlyWhenNothingRunsAndEndsOnlyWhenRunning)
{
    StoreHarness h;
    auto store = h.make();
    auto spy = watch(store.get(), &FolvinStore::idlePauseStartedAtChanged);
    LogCapture logs;
    store->endIdlePause();
    store->beginIdlePause();
    const QDateTime began = h.clock.now();
    h.clock.advanceSecs(10);
    // Ten seconds later, so a restarted break would show a different start.
    store->beginIdlePause();
    EXPECT_EQ(store->idlePauseStartedAt(), began);
    store->endIdlePause();
    store->start(QStringLiteral("Write"));
    store->beginIdlePause();
    EXPECT_FALSE(store->idlePauseStartedAt());
    EXPECT_EQ(spy->size(), 2);
    EXPECT_EQ(logs.messages(QStringLiteral("lifecycle")),
              (QStringList{QStringLiteral("FolvinStore: idle-pause started"),
                           QStringLiteral("FolvinStore: idle-pause ended")}));
}

// Two kinds of day meet here. The list of finished Folvins follows the calendar date and empties
// at midnight, while dayDone follows the boundary at 04:00 and must still hold at 00:00:01.
TEST(FolvinStoreDayChanged, MidnightReloadsTodaysFolvinsAndLeavesTheDayState)
{
    StoreHarness h;
    h.clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(22, 0), Qt::LocalTime));
    auto store = h.make();
    store->start(QStringLiteral("Evening"));
    store->done(std::nullopt);
    store->endDay();
    h.clock.advanceSecs(3);
    ASSERT_TRUE(store->dayDone());
    EXPECT_EQ(names(store->todaysFolvins()), QStringList{QStringLiteral("Evening")});

    h.clock.setNow(QDateTime(QDate(2026, 3, 11), QTime(0, 0, 1), Qt::LocalTime));
    LogCapture logs;
    store->dayChanged();
    // "Evening" is not deleted; it belongs to 10 March, and nothing has been finished on the 11th
    // yet.
    EXPECT_TRUE(store->todaysFolvins().isEmpty());
    EXPECT_TRUE(store->dayDone());
    EXPECT_EQ(logs.messages(QStringLiteral("lifecycle")),
              QStringList{QStringLiteral("day rolled over → todaysFolvins reloaded (0 entries)")});
}

// The rhythm is set for a restored Folvin if it is running and the rhythm is on. Setting it for a
// paused one would begin a work phase during a break.
TEST(FolvinStoreLoad, ARestoredFolvinRestartsTheRhythmOnlyWhenRunningAndOn)
{
    struct Case {
        bool paused;
        bool rhythmOff;
        bool expectSet;
    };
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.paused << c.rhythmOff);
        StoreHarness h;
        {
            auto store = h.make();
            store->start(QStringLiteral("Write"));
            if (c.paused)
                store->pause(Kind::openEnded);
        }
        // Two days pass so that the time given to the rhythm can be told apart: it must be the
        // moment of the relaunch, not the old start of the Folvin.
        h.clock.setNow(h.clock.now().addDays(2));
        h.rhythm.off = c.rhythmOff;
        // Calls made by the first store are dropped, so what remains comes from loading alone.
        h.rhythm.calls.clear();
        auto store = h.make();
        ASSERT_TRUE(store->current());
        EXPECT_EQ(h.rhythm.calls, c.expectSet ? QStringList{QStringLiteral("set %1").arg(h.clock.now().toString(Qt::ISODate))}
                                              : QStringList{});
    }
}

TEST(FolvinStoreSubtasks, AddToggleAndRemoveChangeTheRunningFolvinAndAreSaved)
{
    StoreHarness h;
    auto store = h.make();
    // Without a running Folvin there is nothing to attach a subtask to, and not even an empty
    // state.json may appear.
    store->addSubtask(QStringLiteral("Nothing runs"));
    EXPECT_FALSE(QFile::exists(h.statePath()));

    store->start(QStringLiteral("Write"));
    auto added = watch(store.get(), &FolvinStore::subtaskAdded);
    auto toggled = watch(store.get(), &FolvinStore::subtaskToggled);
    auto removed = watch(store.get(), &FolvinStore::subtaskRemoved);

    store->addSubtask(QStringLiteral("  Outline \n"));
    store->addSubtask(QStringLiteral("   "));
    // A subtask that comes from a source carries its external id and may already be done. Its
    // completion time is then the moment of adding.
    store->addSubtask(QStringLiteral("From the source"), QStringLiteral("ext-1"), true);
    ASSERT_EQ(store->current()->subtasks.size(), 2);
    // Copies, not references: the list changes below, and the signals are compared with the items
    // as they were.
    const VelledItem typed = store->current()->subtasks[0];
    EXPECT_EQ(typed.title, QStringLiteral("Outline"));
    EXPECT_EQ(typed.type, VelledItem::ItemType::subtask);
    EXPECT_EQ(typed.parentFolvinId, store->current()->id);
    EXPECT_FALSE(typed.done || typed.completedAt || typed.externalId);
    const VelledItem fromSource = store->current()->subtasks[1];
    EXPECT_TRUE(fromSource.done);
    EXPECT_EQ(fromSource.completedAt, h.clock.now());
    // Only the typed one is handed to the source.
    ASSERT_EQ(added->size(), 1);
    EXPECT_EQ(std::get<0>(added->calls[0]), typed);

    // Moves the clock so that the time of ticking differs from the time of adding.
    h.clock.advanceSecs(30);
    store->toggleSubtask(typed.id);
    EXPECT_EQ(store->current()->subtasks[0].completedAt, h.clock.now());
    // Un-ticking must clear completedAt as well as done, or a reopened subtask would keep the time
    // of its old completion.
    store->toggleSubtask(typed.id);
    EXPECT_FALSE(store->current()->subtasks[0].done || store->current()->subtasks[0].completedAt);
    // An unknown id is ignored, so three toggles give one sound and two signals.
    store->toggleSubtask(QUuid::createUuid());
    // Ticking plays the subtask sound; un-ticking plays nothing.
    EXPECT_EQ(h.sound->played, QStringList{QStringLiteral("Tink 0.45")});
    EXPECT_EQ(toggled->size(), 2);
    EXPECT_EQ(h.make()->current(), store->current());

    store->removeSubtask(QUuid::createUuid());
    EXPECT_EQ(removed->size(), 0);
    store->removeSubtask(fromSource.id);
    ASSERT_EQ(removed->size(), 1);
    EXPECT_EQ(std::get<0>(removed->calls[0]), fromSource);
    EXPECT_EQ(titles(store->current()->subtasks), QStringList{QStringLiteral("Outline")});
    EXPECT_EQ(h.make()->current(), store->current());
}

// addSubtask takes no id, so the duplicate can come only from a file, which is why state.json is
// written by hand. Both entries must go, or the second would reappear after the user removed it,
// yet one signal is sent, carrying the first.
TEST(FolvinStoreSubtasks, RemovingASharedIdRemovesAllAndReportsTheFirst)
{
    StoreHarness h;
    QDir().mkpath(h.dataDir());
    const QString id = QStringLiteral("11111111-2222-3333-4444-555555555555");
    QFile f(h.statePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // QString::arg replaces each %1 in the text, so a single call puts the same id on both "one"
    // and "two".
    f.write(QStringLiteral(R"({"current":{"name":"W","startedAt":795000000,"subtasks":[)"
                           R"({"id":"%1","title":"one","type":"subtask","createdAt":795000000},)"
                           R"({"id":"%1","title":"two","type":"subtask","createdAt":795000000},)"
                           R"({"id":"AAAAAAAA-2222-3333-4444-555555555555","title":"keep","type":"subtask","createdAt":795000000}]}})")
                .arg(id)
                .toUtf8());
    // The file object outlives the load here, so it is closed explicitly to put the content on
    // disk before the store reads it.
    f.close();
    auto store = h.make();
    auto removed = watch(store.get(), &FolvinStore::subtaskRemoved);
    store->removeSubtask(QUuid::fromString(id));
    EXPECT_EQ(titles(store->current()->subtasks), QStringList{QStringLiteral("keep")});
    ASSERT_EQ(removed->size(), 1);
    EXPECT_EQ(std::get<0>(removed->calls[0]).title, QStringLiteral("one"));
}

TEST(FolvinStoreObservation, FieldsAnnounceOnlyRealChanges)
{
    StoreHarness h;
    auto store = h.make();
    store->start(QStringLiteral("Write"));
    // A copy, because the running Folvin gains pauses below while the value handed to the setters
    // must stay the same.
    const Folvin running = *store->current();
    auto ping = watch(store.get(), &FolvinStore::pingActiveFolvinChanged);
    auto pausedUntil = watch(store.get(), &FolvinStore::pingPausedUntilChanged);
    auto pulse = watch(store.get(), &FolvinStore::pingPulseTickChanged);
    auto suggestion = watch(store.get(), &FolvinStore::pauseSuggestedFolvinChanged);
    auto current = watch(store.get(), &FolvinStore::currentChanged);

    // The second round repeats the first with a clock that has not moved. Values that nothing
    // clears are then equal and must stay silent, while those cleared by the pause count as
    // changed again.
    for (int i = 0; i < 2; ++i) {
        store->setPingActiveFolvin(running);
        store->setPingPausedUntil(h.clock.now());
        store->setPingPulseTick(7);
        store->setPauseSuggestedFolvin(running);
        store->pause(Kind::openEnded);
        store->pause(Kind::openEnded);
        store->resume();
        store->resume();
    }
    // Set, cleared by the pause, set again, cleared again.
    EXPECT_EQ(ping->size(), 4);
    // Pausing does not clear this time or the pulse, so setting the same value in the second round
    // announces nothing.
    EXPECT_EQ(pausedUntil->size(), 1);
    EXPECT_EQ(pulse->size(), 1);
    EXPECT_EQ(suggestion->size(), 4);
    // One for the pause and one for the resume in each round; the repeated calls add none.
    EXPECT_EQ(current->size(), 4);
}

} // namespace
