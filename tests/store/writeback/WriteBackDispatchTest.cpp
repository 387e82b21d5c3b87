/*
 * Checks how session events (a typed task, a start, a finish, a subtask change) are turned into
 * calls on the writer of the matching source. After plugAll() the world's fake writers record each
 * call as a line of text in w.calls, so an expectation lists the calls in their order; without
 * plugAll() there are no writers. The fake store and w.notice() show what stays local and what the
 * user is told. Writers hand their outcome back through WriteBackResults, and the tests near the
 * end check that this works late, and after the store has been deleted.
 */
#include "store/writeback/WriteBackDispatch.h"

#include "store/writeback/WriteBackFakes.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QCoroSignal>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using D = TaskDestination;

namespace {

// Tests remember this destination before they act, so that "left as it was" can be told from
// "never set".
const D kRemembered = D::Trello{"b1", "Launch", "todo", "To do"};

// Without hasTime the due value stands for a day only, whatever time it carries.
FollowUpDraft draft(const QString& title, std::optional<QDateTime> due = std::nullopt, bool hasTime = false)
{
    return FollowUpDraft{title, std::move(due), hasTime};
}

// The item is not added to any Folvin; a test does that itself where it matters. Without an
// external id it counts as not yet mirrored to its source.
VelledItem subtask(const QString& title, std::optional<QString> externalId = std::nullopt)
{
    VelledItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.externalId = std::move(externalId);
    return item;
}

// The end time of 09:05 comes back in the header of done notes on Trello cards.
Folvin finishedOn(const QString& sourceId, const QString& externalId, std::optional<QString> parent)
{
    Folvin f;
    f.id = QUuid::createUuid();
    f.name = QStringLiteral("Write report");
    f.startedAt = QDateTime(QDate(2026, 12, 13), QTime(8, 0));
    f.endedAt = QDateTime(QDate(2026, 12, 13), QTime(9, 5));
    // An empty source id makes a local task: the reference stays unset instead of holding empty
    // strings.
    if (!sourceId.isEmpty())
        f.sourceRef = SourceReference{sourceId, externalId, std::move(parent)};
    return f;
}

TEST(WriteBackDispatch, TypedTaskWithoutAWriterRunsLocally)
{
    // No writer is plugged in here. Every row starts the task all the same and posts its own
    // notice; only the reminders row also writes a log line.
    const struct {
        const char* name;
        D destination;
        const char* notice;
        QStringList logLines;
    } cases[] = {
        {"notion database", D::Notion{"db1", "Roadmap"},
         "Notion: source no longer configured — task running locally only", {}},
        {"notion page", D::NotionPage{"pg1", "Inbox"}, "Notion: not connected — task running locally only", {}},
        {"reminders", D::Reminders{"r1", "Errands"}, "Reminders unavailable — task running locally only",
         {"reminder create failed: Reminders are not available"}},
        {"trello", D::Trello{"b1", "Launch", "todo", "To do"},
         "Trello: source no longer configured — task running locally only", {}},
        {"obsidian", D::ObsidianDaily{"Brain"}, "Obsidian: vault not connected — task running locally only", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBackWorld w;
        // Set to something known first: a task that reached no source must not change the
        // remembered destination.
        w.destinations.remember(D::Notion{"db1", "Roadmap"});
        LogCapture log;
        w.dispatch.startNewTask(QStringLiteral("Buy milk"), c.destination, false);

        ASSERT_TRUE(w.store->running);
        EXPECT_EQ(w.store->running->name, QStringLiteral("Buy milk"));
        EXPECT_EQ(w.store->running->sourceRef, std::nullopt);
        EXPECT_EQ(w.notice(), QString::fromUtf8(c.notice));
        EXPECT_EQ(log.messages("reminders"), c.logLines);
        EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), (D{D::Notion{"db1", "Roadmap"}}).storageKey());
        // The key is also compared with its literal text, because this is the stored value. A
        // changed format would go unnoticed if storageKey() were only compared with itself.
        EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), QStringLiteral("notion:db1"));
    }
}

TEST(WriteBackDispatch, TypedLocalTaskIsRememberedAsLocal)
{
    WriteBackWorld w;
    w.plugAll();
    w.destinations.remember(kRemembered);
    w.dispatch.startNewTask(QStringLiteral("Call Anna"), D{}, false);
    EXPECT_EQ(w.store->calls, QStringList{"start Call Anna"});
    // A local task has no writer that could report success, so the dispatch remembers the
    // destination itself, in place of the Trello one set above.
    EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), D{}.storageKey());
    EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), QStringLiteral("local"));
    EXPECT_TRUE(w.calls.isEmpty());
    EXPECT_EQ(w.notice(), QString());
}

TEST(WriteBackDispatch, TypedTaskGoesToItsWriter)
{
    const QDateTime due(QDate(2026, 3, 11), QTime(14, 30));
    // The expected call spells out what the writer receives. Board b2 is owner-only, so the
    // connected member "me" is put on the card; b1 adds nobody.
    const struct {
        const char* name;
        D destination;
        const char* call;
    } cases[] = {
        {"notion database", D::Notion{"db1", "Roadmap"}, "notion.create Buy milk in db1 (notion:db1)"},
        {"notion page", D::NotionPage{"pg1", "Inbox"}, "pages.create Buy milk on pg1 (notion-page:pg1)"},
        {"reminders", D::Reminders{"r1", "Errands"},
         "reminders.create Buy milk in r1 due=2026-03-11T14:30:00 time=yes (reminders:r1)"},
        {"trello", D::Trello{"b1", "Launch", "todo", "To do"}, "trello.create Buy milk on b1/todo members=[] (trello:b1|todo)"},
        {"trello, owner only", D::Trello{"b2", "Mine", "todo", "To do"},
         "trello.create Buy milk on b2/todo members=[me] (trello:b2|todo)"},
        {"obsidian", D::ObsidianDaily{"Brain"}, "obsidian.create Buy milk (obsidian-daily)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBackWorld w;
        w.plugAll();
        w.destinations.remember(kRemembered);
        // The source gets the name the Folvin runs under.
        w.dispatch.startNewTask(QStringLiteral("  Buy milk \n"), c.destination, false, due, true);
        EXPECT_EQ(w.calls, QStringList{QString::fromUtf8(c.call)});
        // Collects the Folvin ids from all five fakes. One that was not called still has a null
        // id, so a single entry shows that exactly one writer was asked, and for the running
        // Folvin.
        QList<QUuid> asked;
        for (const QUuid& id : {w.notionDatabase.folvinId, w.notionPages.folvinId, w.trello.folvinId,
                                w.reminders.folvinId, w.obsidian.folvinId}) {
            if (!id.isNull())
                asked << id;
        }
        EXPECT_EQ(asked, QList<QUuid>{w.store->running->id});
        // Remembering is the writer's, once the task exists.
        EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), kRemembered.storageKey());
        EXPECT_EQ(w.notice(), QString());
    }
}

TEST(WriteBackDispatch, TypedTaskNeedsAConnectedConfiguredSource)
{
    // Each row breaks one thing: the writer's connection, or the stored configuration of the
    // database or board. The outcome has to match that of a missing writer.
    const struct {
        const char* name;
        std::function<void(WriteBackWorld&)> breakIt;
        D destination;
        const char* notice;
    } cases[] = {
        {"notion disconnected", [](auto& w) { w.notionDatabase.connected = false; }, D::Notion{"db1", "Roadmap"},
         "Notion: source no longer configured — task running locally only"},
        {"database removed", [](auto& w) { w.databases.removeDatabase(w.user, "db1"); }, D::Notion{"db1", "Roadmap"},
         "Notion: source no longer configured — task running locally only"},
        {"pages disconnected", [](auto& w) { w.notionPages.connected = false; }, D::NotionPage{"pg1", "Inbox"},
         "Notion: not connected — task running locally only"},
        {"trello disconnected", [](auto& w) { w.trello.connected = false; }, D::Trello{"b1", "Launch", "todo", "To do"},
         "Trello: source no longer configured — task running locally only"},
        {"board removed", [](auto& w) { w.boards.removeBoard(w.user, "b1"); }, D::Trello{"b1", "Launch", "todo", "To do"},
         "Trello: source no longer configured — task running locally only"},
        {"vault gone", [](auto& w) { w.obsidian.connected = false; }, D::ObsidianDaily{"Brain"},
         "Obsidian: vault not connected — task running locally only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBackWorld w;
        w.plugAll();
        // Runs after plugAll(), so the writer is present and it is the dispatch that has to decide
        // against calling it.
        c.breakIt(w);
        w.dispatch.startNewTask(QStringLiteral("Buy milk"), c.destination, false);
        EXPECT_TRUE(w.store->running);
        EXPECT_TRUE(w.calls.isEmpty()) << w.calls.join("; ").toStdString();
        EXPECT_EQ(w.notice(), QString::fromUtf8(c.notice));
    }
}

TEST(WriteBackDispatch, TypedTaskStartsOrSwitchesFirst)
{
    WriteBackWorld w;
    w.plugAll();
    // run() only sets the scene and is not recorded, which is why the store's calls below contain
    // nothing but the switch.
    w.store->run(QStringLiteral("Old task"));
    w.dispatch.startNewTask(QStringLiteral("New task"), D::Trello{"b1", "Launch", "todo", "To do"}, true);
    EXPECT_EQ(w.store->calls, QStringList{"switchTo New task"});
    // The writer needs the id of the new Folvin. If it were called before the switch, the card
    // would be attached to "Old task".
    EXPECT_EQ(w.trello.folvinId, w.store->running->id);

    // A blank title starts nothing, and nothing lands on the Folvin already running.
    const QUuid running = w.store->running->id;
    w.calls.clear();
    w.store->calls.clear();
    // Tried as a start and as a switch, with a title that is blank after trimming and with an
    // empty one.
    for (bool switching : {false, true}) {
        w.dispatch.startNewTask(QStringLiteral(" \n"), D::Trello{"b1", "Launch", "todo", "To do"}, switching);
        w.dispatch.startNewTask(QString(), D{}, switching);
    }
    EXPECT_TRUE(w.calls.isEmpty());
    EXPECT_TRUE(w.store->calls.isEmpty());
    EXPECT_EQ(w.store->running->id, running);
    // The key was never set: the fake writer does not remember anything, and a blank local task
    // does not count as choosing local.
    EXPECT_EQ(w.defaults.contains(DestinationStore::lastDestinationKey), false);
}

TEST(WriteBackDispatch, FollowUpsWithoutAWriterAreKeptLocally)
{
    // The reminders row expects two log lines, one for each draft that is not blank, even though
    // one of the two titles is already pending.
    const struct {
        const char* name;
        D destination;
        const char* notice;
        QStringList logLines;
    } cases[] = {
        {"notion database", D::Notion{"db1", "Roadmap"}, "Notion: source no longer configured", {}},
        {"notion page", D::NotionPage{"pg1", "Inbox"}, "Notion: not connected — follow-ups saved locally", {}},
        {"reminders", D::Reminders{"r1", "Errands"}, "Reminders unavailable — follow-up saved locally",
         {"follow-up create failed: Reminders are not available",
          "follow-up create failed: Reminders are not available"}},
        {"trello", D::Trello{"b1", "Launch", "todo", "To do"}, "Trello: source no longer configured", {}},
        {"obsidian", D::ObsidianDaily{"Brain"}, "Obsidian: vault not connected — follow-ups saved locally", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBackWorld w;
        // Pending from some other Folvin, so the first draft below is a duplicate once it is
        // trimmed.
        w.store->addPendingTasks({"Send invoice"}, QUuid::createUuid());
        LogCapture log;
        // A local Folvin: follow-ups go by the chosen destination, not by the source of the
        // finished task.
        const Folvin finished = finishedOn({}, {}, {});
        w.dispatch.routeFollowUps({draft(" Send invoice "), draft("\n"), draft("Book room  ")}, c.destination,
                                  finished);
        // Trimmed, blank ones dropped, a title already pending not added twice.
        EXPECT_EQ(w.store->pendingTitles(), (QStringList{"Send invoice", "Book room"}));
        // A new pending task records which Folvin it came from.
        EXPECT_EQ(w.store->pending.last().originFolvinId, finished.id);
        EXPECT_EQ(w.notice(), QString::fromUtf8(c.notice));
        EXPECT_EQ(log.messages("reminders"), c.logLines);
        // Handed to a source, whatever came of it.
        EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), c.destination.storageKey());
    }
}

TEST(WriteBackDispatch, FollowUpsToLocalAreAllAdded)
{
    WriteBackWorld w;
    w.plugAll();
    w.destinations.remember(kRemembered);
    w.store->addPendingTasks({"Send invoice"}, QUuid::createUuid());
    // Choosing local is an explicit wish, so duplicates are kept: the one already pending plus two
    // drafts make three equal titles.
    w.dispatch.routeFollowUps({draft("Send invoice"), draft("Send invoice ")}, D{}, finishedOn({}, {}, {}));
    EXPECT_EQ(w.store->pendingTitles(), (QStringList{"Send invoice", "Send invoice", "Send invoice"}));
    // Unlike a typed local task, follow-ups kept locally leave the remembered destination alone.
    EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), kRemembered.storageKey());
    EXPECT_TRUE(w.calls.isEmpty());

    // Nothing but blanks: nothing is sent or remembered.
    w.dispatch.routeFollowUps({draft(" "), draft("\n")}, D::NotionPage{"pg1", "Inbox"}, finishedOn({}, {}, {}));
    // An empty list is treated like a list of blanks.
    w.dispatch.routeFollowUps({}, D::NotionPage{"pg1", "Inbox"}, finishedOn({}, {}, {}));
    EXPECT_TRUE(w.calls.isEmpty());
    EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), kRemembered.storageKey());
}

TEST(WriteBackDispatch, FollowUpsGoToTheirWriter)
{
    const QDateTime due(QDate(2026, 3, 12), QTime(0, 0));
    // The database, reminders and Trello writers get one call for each follow-up, while the page
    // and Obsidian writers get all titles in a single call.
    const struct {
        const char* name;
        D destination;
        QStringList calls;
    } cases[] = {
        {"notion database", D::Notion{"db1", "Roadmap"},
         {"notion.followUp Send invoice in db1 from Write report", "notion.followUp Book room in db1 from Write report"}},
        {"notion page", D::NotionPage{"pg1", "Inbox"}, {"pages.followUps Send invoice, Book room on pg1 from Write report"}},
        {"reminders", D::Reminders{"r1", "Errands"},
         {"reminders.followUp Send invoice in r1 due=2026-03-12T00:00:00 time=no from Write report",
          "reminders.followUp Book room in r1 due=(none) time=no from Write report"}},
        {"trello", D::Trello{"b1", "Launch", "todo", "To do"},
         {"trello.followUp Send invoice on todo members=[] from Write report",
          "trello.followUp Book room on todo members=[] from Write report"}},
        {"trello, owner only", D::Trello{"b2", "Mine", "todo", "To do"},
         {"trello.followUp Send invoice on todo members=[me] from Write report",
          "trello.followUp Book room on todo members=[me] from Write report"}},
        {"obsidian", D::ObsidianDaily{"Brain"}, {"obsidian.followUps Send invoice, Book room from Write report"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBackWorld w;
        w.plugAll();
        // The blank draft in the middle is dropped without shifting the due date: it stays with
        // "Send invoice", and "Book room" has none.
        w.dispatch.routeFollowUps({draft("Send invoice ", due), draft(" "), draft("Book room")}, c.destination,
                                  finishedOn({}, {}, {}));
        EXPECT_EQ(w.calls, c.calls);
        EXPECT_TRUE(w.store->pending.isEmpty());
        // The dispatch remembers the destination of follow-ups when it routes them, whereas for a
        // typed task it leaves that to the writer.
        EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), c.destination.storageKey());
    }
}

TEST(WriteBackDispatch, OwnerOnlyBoardWithoutAKnownMemberAddsNoMember)
{
    WriteBackWorld w;
    w.plugAll();
    // The member id can be missing or be an empty string. Both must give an empty member list, not
    // a list holding an empty id.
    for (const std::optional<QString>& member : {std::optional<QString>(), std::optional<QString>(QString())}) {
        w.trello.memberId = member;
        w.dispatch.routeFollowUps({draft("Ship")}, D::Trello{"b2", "Mine", "todo", "To do"}, finishedOn({}, {}, {}));
    }
    EXPECT_EQ(w.calls, (QStringList{"trello.followUp Ship on todo members=[] from Write report",
                                    "trello.followUp Ship on todo members=[] from Write report"}));
}

TEST(WriteBackDispatch, DoneWritesBackToTheTasksOwnSource)
{
    // A finish can lead to two calls, first the completion and then the note. Reminders and
    // Obsidian get both in one call instead.
    const struct {
        const char* name;
        Folvin finished;
        // Indentation decides the nesting: "Done\n  details" has two lines but one root, while
        // "a\nb" has two roots. An empty note counts as no note, except for Obsidian, whose writer
        // receives the empty text.
        std::optional<QString> note;
        // On b2, which has no done list, the card is still marked done, only without a list to
        // move to. An unknown source gets no call at all.
        QStringList calls;
    } cases[] = {
        {"database row with a note", finishedOn("notion", "page1", "db1"), "Done\n  details",
         {"notion.status page1 done", "notion.note Write report lines=2 roots=1"}},
        {"database row without note", finishedOn("notion", "page1", "db1"), std::nullopt, {"notion.status page1 done"}},
        {"page to-do with a note", finishedOn("notion-page", "block1", "pg1"), "a\nb",
         {"pages.check block1", "pages.note Write report lines=2 roots=2"}},
        {"page to-do, blank note", finishedOn("notion-page", "block1", "pg1"), "", {"pages.check block1"}},
        {"reminder with a note", finishedOn("apple-reminders", "rem1", "r1"), "Called\n  left a message",
         {"reminders.complete rem1 note=[- Called\n  - left a message]"}},
        {"reminder, empty note", finishedOn("apple-reminders", "rem1", "r1"), "", {"reminders.complete rem1 note=[(none)]"}},
        {"reminder, no note", finishedOn("apple-reminders", "rem1", "r1"), std::nullopt,
         {"reminders.complete rem1 note=[(none)]"}},
        {"card with a note", finishedOn("trello", "card1", "b1"), "Shipped",
         {"trello.done card1 to done", "trello.note card1 [Velled — 2026-12-13 09:05] [- Shipped]"}},
        {"card on a board without done list", finishedOn("trello", "card1", "b2"), std::nullopt,
         {"trello.done card1 to (none)"}},
        // No configuration: no completion, but the note still reaches the card.
        {"card on an unconfigured board", finishedOn("trello", "card1", "b9"), "Shipped",
         {"trello.note card1 [Velled — 2026-12-13 09:05] [- Shipped]"}},
        {"card without board id", finishedOn("trello", "card1", std::nullopt), std::nullopt, {}},
        {"obsidian task", finishedOn("obsidian", "a.md#^abc123", "a.md"), "Fine", {"obsidian.done Write report note=[Fine]"}},
        {"obsidian task, blank note", finishedOn("obsidian", "a.md#^abc123", "a.md"), "",
         {"obsidian.done Write report note=[]"}},
        {"local task", finishedOn({}, {}, {}), "Fine", {}},
        {"unknown source", finishedOn("jira", "x", "y"), "Fine", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBackWorld w;
        w.plugAll();
        w.dispatch.folvinFinished(c.finished, c.note, {}, std::nullopt);
        EXPECT_EQ(w.calls, c.calls);
        EXPECT_EQ(w.notice(), QString());
        // No follow-ups were routed, so finishing a task must not touch the remembered
        // destination.
        EXPECT_FALSE(w.defaults.contains(DestinationStore::lastDestinationKey));
    }
}

TEST(WriteBackDispatch, DoneSkipsDisconnectedSourcesAndRoutesFollowUps)
{
    WriteBackWorld w;
    w.plugAll();
    w.trello.connected = false;
    LogCapture log;
    Folvin card = finishedOn("trello", "card1", "b1");
    // Leaves the task without an end time, which matters for the note header further down.
    card.endedAt.reset();
    w.dispatch.folvinFinished(card, QStringLiteral("Shipped"), {draft("Next step")}, std::nullopt);
    // A disconnected source is skipped without a log line, and the note is not sent later either.
    EXPECT_TRUE(w.calls.isEmpty());
    EXPECT_TRUE(log.messages().isEmpty());
    // No destination means local.
    EXPECT_EQ(w.store->pendingTitles(), QStringList{"Next step"});

    // Without an end time the header carries the moment of the write.
    w.trello.connected = true;
    w.dispatch.folvinFinished(card, QStringLiteral("Shipped"), {draft("Ask Ben")}, D::ObsidianDaily{"Brain"});
    // Completion, note and follow-ups go out in this order. The 09:00 in the header is the time of
    // the world's clock.
    EXPECT_EQ(w.calls, (QStringList{"trello.done card1 to done",
                                    "trello.note card1 [Velled — 2026-03-10 09:00] [- Shipped]",
                                    "obsidian.followUps Ask Ben from Write report"}));
}

TEST(WriteBackDispatch, DoneWithoutRemindersWriterReportsTheCompletion)
{
    WriteBackWorld w;
    LogCapture log;
    // Nothing is plugged in. Reminders is the one source that reports a completion it could not
    // write, in the log and as a notice.
    w.dispatch.folvinFinished(finishedOn("apple-reminders", "rem1", "r1"), QStringLiteral("note"), {}, std::nullopt);
    EXPECT_EQ(log.messages("reminders"), QStringList{"mark-completed failed: Reminders are not available"});
    EXPECT_EQ(w.notice(), QStringLiteral("Reminders: couldn't mark reminder as done — check Sources"));

    // Other sources without writers stay silent, as when disconnected.
    WriteBackWorld quiet;
    LogCapture quietLog;
    // The parent "b1" is a configured board, so for the Trello row the silence comes from the
    // missing writer and not from a missing board.
    for (const char* source : {"notion", "notion-page", "trello", "obsidian"})
        quiet.dispatch.folvinFinished(finishedOn(source, "x", "b1"), QStringLiteral("note"), {}, std::nullopt);
    EXPECT_EQ(quiet.notice(), QString());
    EXPECT_TRUE(quietLog.messages().isEmpty());
}

TEST(WriteBackDispatch, StartWritesBackToTheTasksOwnSource)
{
    // Only database rows, Trello cards and Obsidian tasks have something to write when a task
    // starts.
    const struct {
        const char* source;
        QStringList calls;
    } cases[] = {
        {"notion", {"notion.status ext working"}},
        {"notion-page", {}},
        {"apple-reminders", {}},
        {"trello", {"trello.working ext"}},
        {"obsidian", {"obsidian.stamp ext"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        WriteBackWorld w;
        w.plugAll();
        // "parent" is not a configured board, yet the Trello writer is still called: finding the
        // working list is its job, not the dispatch's.
        const SourceReference ref{c.source, "ext", "parent"};
        // The Folvin must run before folvinStarted is called, because the Obsidian stamp takes its
        // id from there.
        w.store->run(QStringLiteral("Task"), ref);
        w.dispatch.folvinStarted(ref);
        EXPECT_EQ(w.calls, c.calls);
        if (QString(c.source) == "obsidian") {
            EXPECT_EQ(w.obsidian.folvinId, w.store->running->id);
        }
    }
    // A new world in which no Folvin runs.
    WriteBackWorld w;
    w.plugAll();
    w.dispatch.folvinStarted(std::nullopt);
    // The stamp needs the Folvin it belongs to.
    w.dispatch.folvinStarted(SourceReference{"obsidian", "a.md#L3", "a.md"});
    EXPECT_TRUE(w.calls.isEmpty());
}

TEST(WriteBackDispatch, SubtasksFollowTheRunningFolvinsSource)
{
    // The event carries only the item. Where it goes is read from the reference of the running
    // Folvin, so a local task and a reminder send nothing.
    const struct {
        const char* source;
        QStringList calls;
    } cases[] = {
        {"notion", {"notion.subtaskAdded Draft under Task", "notion.subtaskToggled Draft", "notion.subtaskRemoved Draft"}},
        {"notion-page", {"pages.subtaskAdded Draft under Task", "pages.subtaskToggled Draft", "pages.subtaskRemoved Draft"}},
        {"trello", {"trello.subtaskAdded Draft under Task", "trello.subtaskToggled Draft", "trello.subtaskRemoved Draft"}},
        {"obsidian",
         {"obsidian.subtaskAdded Draft under Task", "obsidian.subtaskToggled Draft", "obsidian.subtaskRemoved Draft"}},
        {"apple-reminders", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        WriteBackWorld w;
        w.plugAll();
        // The row with an empty source name leaves the reference unset, which makes the Folvin
        // local.
        std::optional<SourceReference> ref;
        if (*c.source)
            ref = SourceReference{c.source, "ext", "parent"};
        w.store->run(QStringLiteral("Task"), ref);
        // The item is not in the Folvin's own list; the dispatch passes on what it is given
        // without looking it up.
        const VelledItem item = subtask(QStringLiteral("Draft"));
        w.dispatch.subtaskAdded(item);
        w.dispatch.subtaskToggled(item);
        w.dispatch.subtaskRemoved(item);
        EXPECT_EQ(w.calls, c.calls);
    }
}

TEST(WriteBackDispatch, AttachedReferenceCatchesUpUnmirroredSubtasks)
{
    // Subtasks added before the task had a reference are sent once it has one. The page writer
    // gets none here, although it does receive single subtask changes.
    const struct {
        const char* source;
        QStringList calls;
    } cases[] = {
        {"notion", {"notion.subtaskAdded One under Task", "notion.subtaskAdded Three under Task"}},
        {"trello", {"trello.subtaskAdded One under Task", "trello.subtaskAdded Three under Task"}},
        {"obsidian", {"obsidian.subtaskAdded One under Task", "obsidian.subtaskAdded Three under Task"}},
        {"notion-page", {}},
        {"apple-reminders", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        WriteBackWorld w;
        w.plugAll();
        Folvin& running = w.store->run(QStringLiteral("Task"), SourceReference{c.source, "ext", "parent"});
        // "Two" already has an external id and is skipped, as sending it again would create it
        // twice. The other two keep their order.
        running.subtasks = {subtask("One"), subtask("Two", "already-there"), subtask("Three")};
        w.dispatch.sourceRefAttached(running);
        EXPECT_EQ(w.calls, c.calls);
    }

    // The running Folvin moved to another source meanwhile: nothing is sent.
    WriteBackWorld w;
    w.plugAll();
    // A copy, so it still refers to the Trello card after another Folvin has taken over in the
    // store.
    Folvin attached = w.store->run(QStringLiteral("Task"), SourceReference{"trello", "card", "b1"});
    attached.subtasks = {subtask("One")};
    w.store->run(QStringLiteral("Other"), SourceReference{"notion", "page", "db1"});
    w.dispatch.sourceRefAttached(attached);
    EXPECT_TRUE(w.calls.isEmpty());
}

// A writer that waits for the test before it hands its result back, as a request would.
class Gate : public QObject {
    Q_OBJECT
public:
    // Waiting writes resume from the event loop, as after a network reply.
    void open()
    {
        emit opened();
        // Lets the waiting writes run on before open() returns, so that a test can check their
        // results on its next line.
        QCoreApplication::processEvents();
    }
signals:
    void opened();
};

// Creating a card, adding a follow-up and adding a subtask wait for the gate and then hand back a
// result; removing a subtask throws, and the rest end at once. The parameters are taken by value
// because a waiting coroutine needs its own copies: the caller's objects may be gone when it
// resumes.
class SlowTrello final : public TrelloWriter {
public:
    // The gate is kept by reference and has to outlive the writer, so the tests declare it first.
    // The results object is a member, ready for use whenever a write resumes.
    SlowTrello(Gate& gate, WriteBackResults back) : m_gate(gate), m_back(std::move(back)) {}
    bool isConnected() const override { return true; }
    std::optional<QString> connectedMemberId() const override { return std::nullopt; }
    QCoro::Task<void> markCardWorking(SourceReference) override { co_return; }
    QCoro::Task<void> markCardDone(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<void> appendDoneNote(QString, QString, QString) override { co_return; }
    QCoro::Task<void> createCard(QString, QString, QStringList, QString boardId, QUuid folvinId,
                                 TaskDestination destination) override
    {
        co_await qCoro(&m_gate, &Gate::opened);
        m_back.attachSourceRef(SourceReference{"trello", "short1", boardId}, folvinId);
        // Remembered only after the wait, when the card counts as created.
        m_back.remember(destination);
    }
    QCoro::Task<void> createFollowUpCard(QString title, QString, QStringList, Folvin origin) override
    {
        co_await qCoro(&m_gate, &Gate::opened);
        // The notice says that the follow-up was kept, so it must appear only if the store is
        // still there to keep it.
        m_back.saveFollowUpLocally(title, origin.id, QStringLiteral("Trello offline — follow-up saved locally"));
    }
    QCoro::Task<void> subtaskAdded(Folvin, VelledItem item) override
    {
        co_await qCoro(&m_gate, &Gate::opened);
        m_back.setSubtaskExternalId(QStringLiteral("list|item"), item.id);
    }
    QCoro::Task<void> subtaskToggled(Folvin, VelledItem) override { co_return; }
    QCoro::Task<void> subtaskRemoved(Folvin, VelledItem) override
    {
        // The co_return below is never reached, but it makes this function a coroutine. The
        // exception therefore ends up in the task and is not thrown at the caller.
        throw std::runtime_error("not expected to throw");
        co_return;
    }

private:
    Gate& m_gate;
    WriteBackResults m_back;
};

TEST(WriteBackDispatch, ResultsArriveLaterOnlyWhileTheStoreLives)
{
    WriteBackWorld w;
    Gate gate;
    // The writer needs the dispatch's results object, so it is built after the world and plugged
    // in as a second step.
    SlowTrello trello(gate, w.dispatch.results());
    w.dispatch.setWriters({.trello = &trello});

    w.dispatch.startNewTask(QStringLiteral("Card"), D::Trello{"b1", "Launch", "todo", "To do"}, false);
    // startNewTask returns while the write is still waiting at the gate, so the task already runs
    // but has no reference yet.
    EXPECT_EQ(w.store->running->sourceRef, std::nullopt);
    VelledItem item = subtask("Step");
    gate.open();
    ASSERT_TRUE(w.store->running->sourceRef);
    EXPECT_EQ(w.store->running->sourceRef->externalId, QStringLiteral("short1"));
    EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), (D{D::Trello{"b1", "Launch", "todo", "To do"}}).storageKey());

    // The store finds a subtask by its id among those of the running Folvin, so the item is put
    // there before its write starts.
    w.store->running->subtasks = {item};
    w.dispatch.subtaskAdded(item);
    w.dispatch.routeFollowUps({draft("Later")}, D::Trello{"b1", "Launch", "todo", "To do"}, finishedOn({}, {}, {}));
    // Routing the follow-up has just remembered Trello. Going back to local means that the Trello
    // key checked at the end can only come from the second card's write.
    w.destinations.remember(D{});
    w.dispatch.startNewTask(QStringLiteral("Second"), D::Trello{"b1", "Launch", "todo", "To do"}, false);

    // The store goes away while the writes are out: nothing reaches it, the remembered
    // destination still changes, and no notice claims a follow-up was kept.
    delete w.store.data();
    // Three writes resume now, for the subtask, the follow-up and the second card, and each hands
    // its result to a store that no longer exists.
    gate.open();
    EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), (D{D::Trello{"b1", "Launch", "todo", "To do"}}).storageKey());
    // The follow-up's write did pass a notice text, so an empty notice shows that it was held
    // back.
    EXPECT_EQ(w.notice(), QString());
}

TEST(WriteBackDispatch, AWriteThatThrowsIsLogged)
{
    WriteBackWorld w;
    Gate gate;
    SlowTrello trello(gate, w.dispatch.results());
    w.dispatch.setWriters({.trello = &trello});
    // The removal below goes to the source of the running Folvin, so it has to be on Trello for
    // the throwing writer to be called.
    w.store->run(QStringLiteral("Task"), SourceReference{"trello", "card", "b1"});
    LogCapture log;
    w.dispatch.subtaskRemoved(subtask("Step"));
    // The exception does not leave subtaskRemoved; its text is logged under the source's own
    // category. It is thrown before any wait, so no event loop turn is needed.
    EXPECT_EQ(log.messages("trello"), QStringList{"write-back failed: not expected to throw"});
}

TEST(WriteBackResults, SkipsTheStoreOnceItIsGone)
{
    WriteBackWorld w;
    w.store->run(QStringLiteral("Task"));
    w.store->running->subtasks = {subtask("Step")};
    // The ids are copied now, because the Folvin and its subtask go away with the store.
    const QUuid folvin = w.store->running->id;
    const QUuid step = w.store->running->subtasks.first().id;
    // Taken while the store is alive and used again after its deletion, just as a waiting write
    // would do.
    const WriteBackResults back = w.dispatch.results();

    // With a living store each call has its effect, which gives the second half of the test
    // something to compare with.
    back.setSubtaskExternalId(QStringLiteral("blk"), step);
    back.attachSourceRef(SourceReference{"notion", "page", "db1"}, folvin);
    back.saveFollowUpLocally(QStringLiteral("Later"), folvin, QStringLiteral("kept"));
    EXPECT_EQ(w.store->running->subtasks.first().externalId, QStringLiteral("blk"));
    EXPECT_EQ(w.store->running->sourceRef->externalId, QStringLiteral("page"));
    EXPECT_EQ(w.store->pendingTitles(), QStringList{"Later"});
    EXPECT_EQ(w.notice(), QStringLiteral("kept"));
    EXPECT_EQ(back.current()->id, folvin);

    delete w.store.data();
    // Once the store is deleted the handle gives null and no running Folvin, so code that resumes
    // late can ask instead of using a dead pointer.
    EXPECT_EQ(back.store(), nullptr);
    EXPECT_EQ(back.current(), std::nullopt);
    // Neither this call nor the next has a store to write to, and both must simply return.
    back.attachSourceRef(SourceReference{"notion", "page", "db1"}, folvin);
    back.saveFollowUpLocally(QStringLiteral("Lost"), folvin, QStringLiteral("kept again"));
    // Posting a notice and remembering a destination do not depend on the session store, so they
    // still work.
    back.post(QStringLiteral("Notion offline — task running locally only"));
    back.remember(D::NotionPage{"pg1", "Inbox"});
    EXPECT_EQ(w.notice(), QStringLiteral("Notion offline — task running locally only"));
    EXPECT_EQ(w.defaults.stringValue(DestinationStore::lastDestinationKey), (D{D::NotionPage{"pg1", "Inbox"}}).storageKey());
}

} // namespace

#include "WriteBackDispatchTest.moc"
