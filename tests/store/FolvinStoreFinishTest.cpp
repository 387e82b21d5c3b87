// Done, switch, end of day, pending tasks, suggestions and the write-back hand-over.
#include "StoreHarness.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using Kind = PauseInterval::Kind;

namespace {

// Everything the store hands to its neighbours, in order.
struct Handovers {
    // Sounds and signals share one list, so their order relative to each other can be checked.
    QStringList events;
    QList<FinishedFolvin> finished;

    // Build this after the set-up steps, or their events are recorded too. The lambdas keep this
    // pointer, so the object must stay in place, and nothing may be raised once it is gone.
    Handovers(StoreHarness& h, FolvinStore& store)
    {
        // The sink sits on the harness, while the connections below belong to the one store passed
        // in.
        h.sound->sink = [this](const QString& played) { events.append(QStringLiteral("sound ") + played); };
        QObject::connect(&store, &FolvinStore::usagePingDue, [this] { events.append(QStringLiteral("usage ping")); });
        QObject::connect(&store, &FolvinStore::folvinFinished, [this](const FinishedFolvin& f) {
            events.append(QStringLiteral("finished"));
            finished.append(f);
        });
        QObject::connect(&store, &FolvinStore::folvinStarted,
                         [this](const std::optional<SourceReference>&) { events.append(QStringLiteral("started")); });
        QObject::connect(&store, &FolvinStore::weeklyCardTriggerDue,
                         [this](const QString& trigger) { events.append(QStringLiteral("card ") + trigger); });
    }
};

// With nothing running, both ways of finishing must return before any sound, signal or write.
TEST(FolvinStoreDone, DoesNothingWhenNothingRuns)
{
    StoreHarness h;
    auto store = h.make();
    Handovers handovers(h, *store);
    store->done(QStringLiteral("note"));
    store->endAnyway();
    EXPECT_TRUE(handovers.events.isEmpty());
    EXPECT_FALSE(store->recentlyCompleted());
    // The missing file also shows that making a store does not write state.json by itself.
    EXPECT_FALSE(QFile::exists(h.statePath()));
    EXPECT_FALSE(QFile::exists(h.dayPath(h.today())));
}

// Checks the whole finish: the closed record in memory and in the day file, the cleared running
// state, and the order in which the neighbours hear of it.
TEST(FolvinStoreDone, LogsTheFolvinWithItsNoteAndHandsItOnInOrder)
{
    struct Case {
        const char* name;
        std::optional<QString> note;
        // The note as it is stored in the record and the day file: trimmed, and absent when
        // nothing but blanks or bullets is left.
        std::optional<QString> logged;
        // The note as folvinFinished carries it. It differs from the logged one for a blank note:
        // "  \n\t " is logged as no note but handed on as an empty string, while an untouched
        // bullet is handed on as none.
        std::optional<QString> handedOn;
    };
    const Case cases[] = {
        {"no note", std::nullopt, std::nullopt, std::nullopt},
        {"blank note", QStringLiteral("  \n\t "), std::nullopt, QString()},
        {"note with blanks", QStringLiteral("  • Shipped it\n"), QStringLiteral("• Shipped it"),
         QStringLiteral("• Shipped it")},
        // The dialog's untouched bullet placeholder is no note at all.
        {"placeholder bullet", QStringLiteral("• "), std::nullopt, std::nullopt},
        {"placeholder bullets", QStringLiteral("• \n  •\n"), std::nullopt, std::nullopt},
        {"bullet and text", QStringLiteral("•\n• x"), QStringLiteral("•\n• x"), QStringLiteral("•\n• x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreHarness h;
        auto store = h.make();
        store->start(QStringLiteral("Write"), SourceReference{sourceids::trello, QStringLiteral("abc"), std::nullopt});
        store->addSubtask(QStringLiteral("Outline"));
        // These three point at the running Folvin, and a finish has to clear them along with it.
        store->setPauseSuggestedFolvin(store->current());
        store->setResumeSuggestedFolvin(store->current());
        store->setPingActiveFolvin(store->current());
        // A copy, because done clears the running Folvin and the expected record is built from
        // this one.
        const Folvin running = *store->current();
        h.clock.advanceSecs(1500);
        // Built after start, so the list of events begins with the finish.
        Handovers handovers(h, *store);
        const QList<FollowUpDraft> followUps{{QStringLiteral("Call Ann"), std::nullopt, false}};
        store->done(c.note, followUps, TaskDestination::Trello{"b", "Board", "l", "List"});

        // The end time and the note are the only differences from the running record, so the
        // subtask and the source reference must come through unchanged.
        Folvin expected = running;
        expected.endedAt = h.clock.now();
        expected.note = c.logged;
        EXPECT_EQ(store->recentlyCompleted(), expected);
        EXPECT_FALSE(store->current());
        EXPECT_FALSE(store->pingActiveFolvin() || store->pauseSuggestedFolvin() || store->resumeSuggestedFolvin());
        ASSERT_EQ(store->todaysFolvins().size(), 1);
        EXPECT_EQ(store->todaysFolvins()[0], expected);
        // state.json holds only the colour now.
        EXPECT_EQ(h.state().keys(), QStringList{QStringLiteral("lastUsedColor")});
        const QJsonArray day = h.day(h.today());
        ASSERT_EQ(day.size(), 1);
        EXPECT_EQ(day[0].toObject().value(QStringLiteral("note")).toString(), c.logged.value_or(QString()));
        // toString() gives an empty string for a missing key as well, so the line above cannot
        // tell an empty note from none; this one can.
        EXPECT_EQ(day[0].toObject().contains(QStringLiteral("note")), c.logged.has_value());

        // Exact equality fixes both the order and the count: a second ping or an extra card would
        // fail here as well.
        EXPECT_EQ(handovers.events, (QStringList{QStringLiteral("sound Hero 0.75"), QStringLiteral("usage ping"),
                                                 QStringLiteral("finished"), QStringLiteral("card done")}));
        const FinishedFolvin& f = handovers.finished[0];
        EXPECT_EQ(f.folvin, expected);
        EXPECT_EQ(f.note, c.handedOn);
        EXPECT_EQ(f.followUps, followUps);
        EXPECT_EQ(f.destination, (TaskDestination{TaskDestination::Trello{"b", "Board", "l", "List"}}));
    }
}

// A pause still open at the finish gets the same end time as the Folvin; otherwise the logged
// record would count as paused for good. endAnyway has to do this just as done does.
TEST(FolvinStoreDone, ClosesAnOpenPauseAtTheSameMoment)
{
    for (bool anyway : {false, true}) {
        SCOPED_TRACE(anyway ? "end anyway" : "done");
        StoreHarness h;
        auto store = h.make();
        store->start(QStringLiteral("Write"));
        store->pause(Kind::openEnded);
        h.clock.advanceSecs(600);
        if (anyway)
            store->endAnyway();
        else
            store->done(std::nullopt);
        const Folvin& logged = store->todaysFolvins().at(0);
        // Two unset end times would also be equal here; the next check rules that out by tying the
        // end to the clock.
        EXPECT_EQ(logged.pauses.at(0).endedAt, logged.endedAt);
        EXPECT_EQ(logged.endedAt, h.clock.now());
        EXPECT_FALSE(logged.isPaused());
    }
}

// Each done shows its Folvin for 1.5 s. First is done at 0 s, so its clear is due at 1.5 s, but
// the start at 1.0 s cancels it. Second is done at 1.0 s and is due to clear at 2.5 s.
TEST(FolvinStoreDone, RecentlyCompletedLastsOneAndAHalfSecondsFromTheLatestDone)
{
    StoreHarness h;
    auto store = h.make();
    store->start(QStringLiteral("First"));
    store->done(std::nullopt);
    h.clock.advanceSecs(1.0);
    store->start(QStringLiteral("Second"));
    // A start clears it at once.
    EXPECT_FALSE(store->recentlyCompleted());
    store->done(std::nullopt);
    // Now at 2.0 s, past the 1.5 s at which First would have been cleared. Had that clear still
    // run, Second would be gone already.
    h.clock.advanceSecs(1.0);
    EXPECT_EQ(store->recentlyCompleted()->name, QStringLiteral("Second"));
    // The first done's clear was cancelled by the start; only the second one's counts.
    h.clock.advanceSecs(0.4);
    EXPECT_TRUE(store->recentlyCompleted());
    // Now at 2.6 s, just past Second's limit of 2.5 s; the check before was at 2.4 s.
    h.clock.advanceSecs(0.2);
    EXPECT_FALSE(store->recentlyCompleted());

    // The same overlap once more, starting after a clear that did run: Third is done at 2.6 s and
    // Fourth at 3.6 s, so at 4.6 s Third's limit of 4.1 s has passed and Fourth's of 5.1 s has
    // not.
    store->start(QStringLiteral("Third"));
    store->done(std::nullopt);
    h.clock.advanceSecs(1.0);
    store->start(QStringLiteral("Fourth"));
    store->done(std::nullopt);
    h.clock.advanceSecs(1.0);
    EXPECT_EQ(store->recentlyCompleted()->name, QStringLiteral("Fourth"));
}

// The end time picks the day file, not the start time.
TEST(FolvinStoreDone, AFolvinIsLoggedOnTheDayItEnds)
{
    StoreHarness h;
    h.clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(23, 50), Qt::LocalTime));
    auto store = h.make();
    store->start(QStringLiteral("Earlier"));
    store->done(std::nullopt);
    store->start(QStringLiteral("Across midnight"));
    // 23:50 plus 20 minutes is 00:10 on the 11th. The second Folvin goes into that day's file, and
    // today's list no longer holds the one from the 10th.
    h.clock.advanceSecs(20 * 60);
    store->done(std::nullopt);
    EXPECT_EQ(h.day(QDate(2026, 3, 10)).size(), 1);
    EXPECT_EQ(h.day(QDate(2026, 3, 11)).size(), 1);
    EXPECT_EQ(names(store->todaysFolvins()), QStringList{QStringLiteral("Across midnight")});
}

// A Folvin whose day file cannot be written stays in today's list and in a separate unlogged list.
// That list is saved in state.json and tried again at the next launch or finish.
TEST(FolvinStoreDone, AFailedDayFileWriteKeepsTheFolvinAndRetriesIt)
{
    StoreHarness h;
    // The writer captures this flag by reference, so writes can be made to fail and work again
    // while a store is in use.
    bool dayFilesFail = true;
    h.writer = [&](const QString& path, const QByteArray& bytes) -> std::expected<void, QString> {
        // Only paths under /sessions/ fail. state.json must still be written, since that is where
        // the unlogged records are kept.
        if (dayFilesFail && path.contains(QStringLiteral("/sessions/")))
            return std::unexpected(QStringLiteral("No space left on device"));
        return files::writeAtomically(path, bytes, {.tempName = files::TempName::Hidden});
    };
    auto store = h.make();
    store->start(QStringLiteral("First"));
    store->done(QStringLiteral("kept"));
    store->start(QStringLiteral("Second"));
    // A switch logs the old Folvin too, so its failure must be kept and retried in the same way as
    // that of done.
    store->switchTo(QStringLiteral("Third"));
    StoreHarness::settle();

    EXPECT_EQ(names(store->todaysFolvins()), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    EXPECT_EQ(names(store->unloggedFolvins()), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    EXPECT_FALSE(QFile::exists(h.dayPath(h.today())));
    // One failure for First and one for Second.
    EXPECT_EQ(h.failures(QStringLiteral("today's session log")), 2);
    EXPECT_EQ(h.feedback.lastError(), QStringLiteral("Storage hiccup — Velled couldn't save today's session log"));
    EXPECT_EQ(h.state().value(QStringLiteral("unlogged")).toArray().size(), 2);

    // A relaunch that still cannot write shows them, and one that can writes them once.
    EXPECT_EQ(names(h.make()->todaysFolvins()), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    dayFilesFail = false;
    auto relaunched = h.make();
    EXPECT_EQ(names(relaunched->todaysFolvins()), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    EXPECT_TRUE(relaunched->unloggedFolvins().isEmpty());
    EXPECT_FALSE(h.state().contains(QStringLiteral("unlogged")));
    EXPECT_EQ(relaunched->current()->name, QStringLiteral("Third"));
    // Two entries and not more: the relaunches in between did not write a record twice.
    EXPECT_EQ(h.day(h.today()).size(), 2);
    // The note went through state.json and back before it reached the day file.
    EXPECT_EQ(h.day(h.today())[0].toObject().value(QStringLiteral("note")).toString(), QStringLiteral("kept"));

    // Without a relaunch, the next finish carries the retries along, ahead of itself.
    dayFilesFail = true;
    // Third fails to be written and is held back. When Fourth finishes, Third is written before
    // it, so the file grows from two entries to four in the order of finishing.
    relaunched->done(std::nullopt);
    dayFilesFail = false;
    relaunched->start(QStringLiteral("Fourth"));
    relaunched->done(std::nullopt);
    EXPECT_EQ(names(relaunched->todaysFolvins()),
              (QStringList{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third"),
                           QStringLiteral("Fourth")}));
    EXPECT_EQ(h.day(h.today()).size(), 4);
}

// A day file that cannot be read must not be overwritten by the next append, so it is kept under
// another name.
TEST(FolvinStoreDone, AnUnreadableDayFileIsSetAsideBeforeTheAppend)
{
    StoreHarness h;
    auto store = h.make();
    // No store has written a day file yet, so the folder has to be made before the test can put
    // one there.
    QDir().mkpath(QFileInfo(h.dayPath(h.today())).absolutePath());
    {
        // The inner scope closes the file, so its bytes are written before the store reads it.
        QFile f(h.dayPath(h.today()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Valid JSON, but the name is a number, so this cannot be read as a record. It checks more
        // than a plain syntax error would.
        f.write("[{\"name\": 3}]");
    }
    store->start(QStringLiteral("Write"));
    store->done(std::nullopt);
    StoreHarness::settle();
    EXPECT_EQ(names(store->todaysFolvins()), QStringList{QStringLiteral("Write")});
    const QStringList aside = QDir(QFileInfo(h.dayPath(h.today())).absolutePath())
                                  .entryList({QStringLiteral("*.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    // Setting the file aside is reported as a failure of the session log.
    EXPECT_EQ(h.failures(QStringLiteral("today's session log")), 1);
}

// A finish touches two files: the day file gets the record and state.json drops it. If the second
// write fails, both hold the Folvin, and the next launch has to settle which one counts.
TEST(FolvinStoreLoad, AFolvinAlreadyInTheDayFileIsNotRunningAgain)
{
    // state.json could not be cleared after the append: the day file wins.
    StoreHarness h;
    bool stateFails = false;
    h.writer = [&](const QString& path, const QByteArray& bytes) -> std::expected<void, QString> {
        if (stateFails && path.endsWith(QStringLiteral("state.json")))
            return std::unexpected(QStringLiteral("Read-only file system"));
        return files::writeAtomically(path, bytes, {.tempName = files::TempName::Hidden});
    };
    auto store = h.make();
    store->start(QStringLiteral("Write"));
    // Turned on after start, so state.json already holds the running Folvin and only the clearing
    // of it fails. Day files still go through.
    stateFails = true;
    store->done(std::nullopt);
    // The situation under test has to exist first: without this leftover entry the relaunch would
    // have nothing to sort out.
    ASSERT_TRUE(h.state().contains(QStringLiteral("current")));
    stateFails = false;
    auto relaunched = h.make();
    EXPECT_FALSE(relaunched->current());
    EXPECT_EQ(names(relaunched->todaysFolvins()), QStringList{QStringLiteral("Write")});
    // Loading also corrects state.json, so the stale entry does not come back at the launch after
    // this one.
    EXPECT_FALSE(h.state().contains(QStringLiteral("current")));
}

// A switch ends one Folvin and starts another in a single call, but it is not a done: the old
// record is logged with its end time and the finish events are left out.
TEST(FolvinStoreSwitch, LogsTheOldFolvinAndStartsTheNewOne)
{
    StoreHarness h;
    auto store = h.make();
    store->start(QStringLiteral("Old"));
    store->pause(Kind::openEnded);
    store->setPauseSuggestedFolvin(store->current());
    // Copied because the switch replaces the current Folvin, and its id and colour are needed
    // afterwards.
    const Folvin old = *store->current();
    h.clock.advanceSecs(90);
    Handovers handovers(h, *store);
    store->switchTo(QStringLiteral("  New\n"), SourceReference{sourceids::notion, QStringLiteral("p1"), std::nullopt});

    ASSERT_EQ(store->todaysFolvins().size(), 1);
    const Folvin& logged = store->todaysFolvins()[0];
    EXPECT_EQ(logged.endedAt, h.clock.now());
    // A switch logs the record as it was: the pause stays open, no note.
    EXPECT_TRUE(logged.isPaused());
    EXPECT_FALSE(logged.note);
    EXPECT_EQ(logged.id, old.id);
    EXPECT_EQ(store->current()->name, QStringLiteral("New"));
    // The new Folvin must not take the colour of the one it replaces.
    EXPECT_NE(store->current()->color, old.color);
    EXPECT_FALSE(store->recentlyCompleted() || store->pauseSuggestedFolvin());
    // Quiet: no sound, no ping, no write-back of the old one, no card.
    EXPECT_EQ(handovers.events, QStringList{QStringLiteral("started")});
    // The new Folvin is already saved when switchTo returns, so a relaunch finds the same one.
    EXPECT_EQ(h.make()->current(), store->current());
}

// Switching away returns a typed task to the pending list. Titles are compared exactly, so "old
// task" does not count as "Old task" and both end up in the list.
TEST(FolvinStoreSwitch, PutsATypedTaskBackUnlessItIsPendingOrHasASource)
{
    struct Case {
        const char* name;
        std::optional<SourceReference> ref;
        QStringList pendingBefore;
        QStringList pendingAfter;
    };
    const SourceReference notion{sourceids::notion, QStringLiteral("p1"), std::nullopt};
    const Case cases[] = {
        {"typed", std::nullopt, {}, {QStringLiteral("Old task")}},
        {"already pending", std::nullopt, {QStringLiteral("Old task")}, {QStringLiteral("Old task")}},
        {"pending in other case", std::nullopt, {QStringLiteral("old task")},
         {QStringLiteral("old task"), QStringLiteral("Old task")}},
        {"from a source", notion, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreHarness h;
        auto store = h.make();
        for (const QString& t : c.pendingBefore)
            store->addPendingTask(t);
        store->start(QStringLiteral("Old task"), c.ref);
        // Taken before the switch, after which the current Folvin is the new one.
        const QUuid oldId = store->current()->id;
        store->switchTo(QStringLiteral("New"));
        EXPECT_EQ(titles(store->pendingTasks()), c.pendingAfter);
        EXPECT_EQ(titles(h.make()->pendingTasks()), c.pendingAfter);
        // Only rows where the list grew have a new item to look at: "typed" goes from 0 to 1 and
        // "pending in other case" from 1 to 2.
        if (c.pendingAfter.size() > c.pendingBefore.size()) {
            const VelledItem& back = store->pendingTasks().last();
            EXPECT_EQ(back.originFolvinId, oldId);
            EXPECT_EQ(back.type, VelledItem::ItemType::pendingTask);
            EXPECT_FALSE(back.note || back.done || back.parentFolvinId || back.externalId);
        }
    }
}

// With nothing running, switchTo starts a Folvin and logs nothing.
TEST(FolvinStoreSwitch, ABlankNameChangesNothingAndNothingRunningIsAStart)
{
    StoreHarness h;
    auto store = h.make();
    store->switchTo(QStringLiteral("First"));
    EXPECT_EQ(store->current()->name, QStringLiteral("First"));
    EXPECT_TRUE(store->todaysFolvins().isEmpty());

    // The raw bytes are compared, so a change to any field in state.json would show, not just one
    // to the current Folvin.
    const QByteArray stateBefore = StoreHarness::readFile(h.statePath());
    const Folvin running = *store->current();
    auto current = watch(store.get(), &FolvinStore::currentChanged);
    // The name has to be checked before the running Folvin is ended; otherwise that one would be
    // logged with nothing to take its place.
    store->switchTo(QStringLiteral(" \n "));
    EXPECT_EQ(store->current(), running);
    EXPECT_EQ(current->size(), 0);
    EXPECT_TRUE(store->todaysFolvins().isEmpty() && store->pendingTasks().isEmpty());
    EXPECT_EQ(StoreHarness::readFile(h.statePath()), stateBefore);
    EXPECT_FALSE(QFile::exists(h.dayPath(h.today())));
}

// With a Folvin running, endDay finishes it, and the day starts closing 1.6 s later; with none it
// closes at once. Closing lasts 2.5 s in both cases, and then the day is done.
TEST(FolvinStoreEndDay, ClosesInTwoStepsTimedByTheClock)
{
    struct Step {
        double at; // seconds after the first call
        // "endDay" calls endDay; any other text calls reopenDay.
        const char* action;
    };
    struct Case {
        const char* name;
        bool running;
        bool idleBreak;
        // Must be in ascending order of time, because the loop below walks through them once and
        // does not go back.
        std::vector<Step> steps;
        QStringList expectedLog;
        bool endsDone;
        // How many endDay calls took effect. A call while the day is closing is ignored. In "twice
        // within 1.6 s" the second call finds nothing running and closes at once, and the first
        // one's delayed closing still follows, which gives two closing lines but one done.
        int effectiveEnds = 1;
    };
    const QString closing = QStringLiteral("day closing");
    const QString done = QStringLiteral("day done");
    const QString reopened = QStringLiteral("day reopened");
    const Case cases[] = {
        {"with a Folvin", true, false, {{0, "endDay"}}, {closing, done}, true},
        {"idle", false, false, {{0, "endDay"}}, {closing, done}, true},
        {"idle break", false, true, {{0, "endDay"}}, {QStringLiteral("FolvinStore: idle-pause ended"), closing, done}, true},
        {"twice while closing", false, false, {{0, "endDay"}, {1, "endDay"}}, {closing, done}, true},
        {"twice within 1.6 s", true, false, {{0, "endDay"}, {1, "endDay"}}, {closing, closing, done}, true, 2},
        {"reopen while closing", false, false, {{0, "endDay"}, {1, "reopen"}}, {closing, reopened}, false},
        {"reopen before closing", true, false, {{0, "endDay"}, {1, "reopen"}}, {reopened, closing, done}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreHarness h;
        auto store = h.make();
        if (c.running)
            store->start(QStringLiteral("Write"));
        if (c.idleBreak)
            store->beginIdlePause();
        // Starting a Folvin or an idle break may have left calls here; the counts below are for
        // ending the day alone.
        h.rhythm.calls.clear();
        Handovers handovers(h, *store);
        LogCapture logs;
        // Timeline of the day state, sampled every 0.1 s.
        QStringList timeline;
        double elapsed = 0;
        std::size_t next = 0;
        for (int tick = 0; tick <= 60; ++tick) {
            // The tolerance is needed because ten additions of 0.1 give slightly less than 1, and
            // a step set for 1 s would otherwise run one tick late.
            while (next < c.steps.size() && c.steps[next].at <= elapsed + 1e-9) {
                if (QByteArray(c.steps[next].action) == "endDay")
                    store->endDay();
                else
                    store->reopenDay();
                ++next;
            }
            const QString state = store->dayDone() ? QStringLiteral("done")
                : store->dayClosing()             ? QStringLiteral("closing")
                                                  : QStringLiteral("open");
            // Adds an entry only when the state differs from the last one, so the timeline lists
            // changes and not samples. No state name is the ending of another, which makes
            // endsWith enough.
            if (timeline.isEmpty() || !timeline.last().endsWith(state))
                timeline.append(QStringLiteral("%1 %2").arg(elapsed, 0, 'f', 1).arg(state));
            h.clock.advanceSecs(0.1);
            elapsed += 0.1;
        }
        QStringList dayLines = logs.messages(QStringLiteral("lifecycle"));
        // Persistence messages share the lifecycle category but say nothing about the day, so they
        // are dropped before the comparison.
        dayLines.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("persistence")); });
        EXPECT_EQ(dayLines, c.expectedLog) << timeline.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(store->dayDone(), c.endsDone);
        EXPECT_FALSE(store->dayClosing());
        EXPECT_FALSE(store->current());
        EXPECT_FALSE(store->isIdlePaused());
        EXPECT_EQ(h.defaults.contains(FolvinStore::idlePauseKey), false);
        EXPECT_EQ(handovers.events.filter(QStringLiteral("card endDay")).size(), c.effectiveEnds);
        // Together with the next check this means that "set none" is the only kind of rhythm call
        // made.
        EXPECT_EQ(h.rhythm.calls.size(), c.effectiveEnds);
        EXPECT_EQ(h.rhythm.calls.filter(QStringLiteral("set none")).size(), c.effectiveEnds);
        if (c.running) {
            // Holds for the row with two endDay calls as well: the Folvin is finished once, by the
            // first.
            EXPECT_EQ(handovers.finished.size(), 1);
            EXPECT_EQ(store->todaysFolvins().size(), 1);
            if (c.steps.size() == 1) {
                // Closing starts at 1.6 s and lasts 2.5 s, which gives 4.1 s. The loop samples up
                // to 6.0 s, so the last change is well inside it.
                EXPECT_EQ(timeline, (QStringList{QStringLiteral("0.0 open"), QStringLiteral("1.6 closing"),
                                                 QStringLiteral("4.1 done")}));
            }
        } else if (c.steps.size() == 1) {
            EXPECT_EQ(timeline, (QStringList{QStringLiteral("0.0 closing"), QStringLiteral("2.5 done")}));
        }
        // The closed day is not kept: a relaunch opens it.
        auto relaunched = h.make();
        EXPECT_FALSE(relaunched->dayDone() || relaunched->dayClosing());
    }
}

// Titles and notes are trimmed, a blank note becomes none and a blank title adds nothing.
TEST(FolvinStorePending, AddsTrimmedTasksAndRemovesById)
{
    StoreHarness h;
    auto store = h.make();
    const QUuid origin = QUuid::createUuid();
    store->addPendingTask(QStringLiteral("  Call Ann \n"), QStringLiteral("  about the draft "), origin);
    // The same title is accepted twice here, so removal has to go by id; keepFollowUpLocally, in
    // contrast, does not add a title twice.
    store->addPendingTask(QStringLiteral("Call Ann"), QStringLiteral("   "));
    store->addPendingTask(QStringLiteral(" \t "));
    ASSERT_EQ(titles(store->pendingTasks()), (QStringList{QStringLiteral("Call Ann"), QStringLiteral("Call Ann")}));
    const VelledItem& first = store->pendingTasks()[0];
    EXPECT_EQ(first.note, QStringLiteral("about the draft"));
    EXPECT_EQ(first.originFolvinId, origin);
    EXPECT_EQ(first.type, VelledItem::ItemType::pendingTask);
    EXPECT_EQ(first.createdAt, h.clock.now());
    EXPECT_FALSE(store->pendingTasks()[1].note);
    EXPECT_EQ(h.make()->pendingTasks(), store->pendingTasks());

    const QString path = h.dataDir() + QStringLiteral("/pending.json");
    // With the file gone, finding the list again after the next call proves that the call wrote
    // it.
    QFile::remove(path);
    store->removePendingTask(QUuid::createUuid());
    // Removing an unknown id still writes the list.
    EXPECT_EQ(h.make()->pendingTasks(), store->pendingTasks());
    store->removePendingTask(store->pendingTasks()[1].id);
    store->removePendingTask(store->pendingTasks()[0].id);
    EXPECT_TRUE(store->pendingTasks().isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(StoreHarness::readFile(path)).array().size(), 0);
    // The size alone would also be 0 for a missing or broken file. This makes sure that an empty
    // array was really written.
    EXPECT_TRUE(QJsonDocument::fromJson(StoreHarness::readFile(path)).isArray());
}

// A pause is suggested only while a Folvin runs unpaused, and a resume only while it is paused.
// Acting on a suggestion clears it.
TEST(FolvinStoreSuggestions, AreRaisedOnlyInTheMatchingState)
{
    StoreHarness h;
    auto store = h.make();
    LogCapture logs;
    store->suggestPause();
    store->suggestResume();
    store->start(QStringLiteral("Write"));
    store->suggestResume();
    EXPECT_FALSE(store->resumeSuggestedFolvin());
    store->suggestPause();
    EXPECT_EQ(store->pauseSuggestedFolvin(), store->current());
    store->pause(Kind::rhythmPause);
    EXPECT_FALSE(store->pauseSuggestedFolvin());
    // Already paused, so this must not bring back the suggestion that the pause has just cleared.
    store->suggestPause();
    EXPECT_FALSE(store->pauseSuggestedFolvin());
    store->suggestResume();
    EXPECT_EQ(store->resumeSuggestedFolvin(), store->current());
    store->resume();
    EXPECT_FALSE(store->resumeSuggestedFolvin());
    // Six calls were made and two were in the right state, so exactly two lines are expected. The
    // Folvin's name must not appear in them.
    EXPECT_EQ(logs.messages(QStringLiteral("lifecycle")).filter(QStringLiteral("suggested")),
              (QStringList{QStringLiteral("pause suggested: <private>"), QStringLiteral("resume suggested: <private>")}));
}

// Write-back results can arrive after the user has moved on, so they carry the id of the Folvin or
// subtask they belong to and are dropped when it is not the current one.
TEST(FolvinStoreWriteBackResults, ApplyOnlyToTheFolvinThatAskedForThem)
{
    StoreHarness h;
    auto store = h.make();
    store->start(QStringLiteral("Typed"));
    store->addSubtask(QStringLiteral("Step"));
    const QUuid asked = store->current()->id;
    const QUuid subtask = store->current()->subtasks[0].id;
    auto attached = watch(store.get(), &FolvinStore::sourceRefAttached);
    const SourceReference ref{sourceids::trello, QStringLiteral("card1"), std::nullopt};

    LogCapture logs;
    // A random id plays the part of a Folvin that is no longer current: the reference is logged as
    // an orphan and not attached.
    store->attachSourceRef(ref, QUuid::createUuid());
    EXPECT_FALSE(store->current()->sourceRef);
    EXPECT_EQ(logs.messages(QStringLiteral("notion")),
              QStringList{QStringLiteral("sourceRef arrived after folvin moved on — orphan: <private>")});

    store->attachSourceRef(ref, asked);
    EXPECT_EQ(store->current()->sourceRef, ref);
    ASSERT_EQ(attached->size(), 1);
    // The signal carries the Folvin with the new reference already set.
    EXPECT_EQ(std::get<0>(attached->calls[0]), *store->current());
    store->setSubtaskExternalId(QStringLiteral("item9"), subtask);
    // No subtask has this id, so "item9" must stay in place on the one that exists.
    store->setSubtaskExternalId(QStringLiteral("item0"), QUuid::createUuid());
    EXPECT_EQ(store->current()->subtasks[0].externalId, QStringLiteral("item9"));
    EXPECT_EQ(h.make()->current(), store->current());

    store->keepFollowUpLocally(QStringLiteral("Follow up"), asked);
    // A repeated hand-over of the same follow-up must not add it again; the list below still has
    // one entry.
    store->keepFollowUpLocally(QStringLiteral("Follow up"), asked);
    EXPECT_EQ(titles(store->pendingTasks()), QStringList{QStringLiteral("Follow up")});
    EXPECT_EQ(store->pendingTasks()[0].originFolvinId, asked);

    store->done(std::nullopt);
    // The id is the right one, but its Folvin has finished. The late result must neither bring it
    // back nor raise the signal a second time.
    store->attachSourceRef(ref, asked);
    store->setSubtaskExternalId(QStringLiteral("late"), subtask);
    EXPECT_FALSE(store->current());
    EXPECT_EQ(attached->size(), 1);
}

} // namespace
