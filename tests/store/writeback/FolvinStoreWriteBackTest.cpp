/*
 * Runs the real session store together with the real dispatch, while recording fakes stand in for
 * the services. An action on the store or the dispatch becomes a line in one shared call list, and
 * the tests play the service's answer by calling the results object themselves. That covers the
 * way out, from a task to a card, and the way back, from a card's reference to the running session
 * and its saved state. Other tests cover follow-ups that stay local, a failing disk and a store
 * that is destroyed first.
 */
#include "store/writeback/FolvinStoreSink.h"

#include "store/PendingTaskStore.h"
#include "store/StoreFiles.h"
#include "store/StoreHarness.h"
#include "store/writeback/WriteBackFakes.h"
#include "support/SetUpWriter.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using D = TaskDestination;

namespace {

// The real focus session store, wired to the dispatch as the program wires it.
struct Wired {
    // Declared first, because the store and the settings below are built from it.
    StoreHarness h;
    std::unique_ptr<FolvinStore> store;
    SourceSettings settings{h.defaults};
    SourceRun user = test::setUp(settings);
    NotionTodoSources databases{settings};
    NotionPagesSources pages{settings};
    TrelloBoardSources boards{settings};
    ObsidianVaultStore vault{settings};
    DestinationCatalog catalog{{databases, pages, boards, vault, nullptr}};
    DestinationStore destinations{h.defaults, catalog};
    WriteBackDispatch dispatch{{*new FolvinStoreSink(*store), h.feedback, destinations, databases, boards, h.clock}};
    // Shared by the three fakes, so the order of calls across services can be checked. It has to
    // be declared before them, since they are given it on construction.
    QStringList calls;
    RecordingNotionDatabase notion{calls};
    RecordingTrello trello{calls};
    RecordingObsidian obsidian{calls};

    // The store's files are written through `writer` when one is given.
    explicit Wired(FileWriter writer = {})
        : store([&] {
            // Must happen before make(), which passes the harness's writer on to the store.
            // Without a given writer the harness keeps its own.
            if (writer)
                h.writer = std::move(writer);
            return h.make();
        }())
    {
        // The board names its done list, and that is where a finished card is sent: "trello.done
        // short1 to done" in the round trip below.
        TrelloBoardSources::BoardConfig board;
        board.boardId = QStringLiteral("b1");
        board.boardName = QStringLiteral("Launch");
        board.nextListIds = {QStringLiteral("todo")};
        board.doneListId = QStringLiteral("done");
        boards.upsert(user, board);
        connectWriteBack(*store, dispatch);
        dispatch.setWriters({.notionDatabase = &notion, .trello = &trello, .obsidian = &obsidian});
    }
};

TEST(FolvinStoreWriteBack, TypedTaskRoundTrip)
{
    Wired w;
    const D destination = D::Trello{"b1", "Launch", "todo", "To do"};
    w.dispatch.startNewTask(QStringLiteral("Plan launch"), destination, false);
    ASSERT_TRUE(w.store->current());
    const QUuid folvin = w.store->current()->id;
    // The request carries the session's id, so the answer can later be matched to the session that
    // asked for it.
    EXPECT_EQ(w.trello.folvinId, folvin);

    // Subgoals typed with the task wait for the card.
    w.store->addSubtask(QStringLiteral("Draft"));
    // This one already has an external id. When the card arrives it is not sent again, and only
    // "Draft" shows up below.
    w.store->addSubtask(QStringLiteral("Imported"), QStringLiteral("cl|it"));
    EXPECT_EQ(w.calls, QStringList{"trello.create Plan launch on b1/todo members=[] (trello:b1|todo)"});

    // The card comes back: attached, saved, and the subgoal reaches the card.
    const WriteBackResults back = w.dispatch.results();
    back.attachSourceRef(SourceReference{"trello", "short1", "b1"}, folvin);
    back.remember(destination);
    EXPECT_EQ(w.store->current()->sourceRef, (SourceReference{"trello", "short1", "b1"}));
    EXPECT_EQ(w.h.state().value("current").toObject().value("sourceRef").toObject().value("externalId").toString(),
              QStringLiteral("short1"));
    // The first call is the creation checked above, so it is skipped.
    EXPECT_EQ(w.calls.mid(1), QStringList{"trello.subtaskAdded Draft under Plan launch"});

    const QUuid draft = w.store->current()->subtasks.first().id;
    back.setSubtaskExternalId(QStringLiteral("cl|it2"), draft);
    EXPECT_EQ(w.store->current()->subtasks.first().externalId, QStringLiteral("cl|it2"));
    // With its external id in place the subgoal exists on the card, and ticking it is passed on.
    w.store->toggleSubtask(draft);
    EXPECT_EQ(w.calls.last(), QStringLiteral("trello.subtaskToggled Draft"));

    // Done: the card is completed, the note appended, follow-ups go where the user said.
    w.calls.clear();
    // Fixes the time that appears in the note's header.
    w.h.clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(10, 15)));
    // The note is trimmed as a whole before its lines are parsed. Otherwise the two leading spaces
    // would put "Shipped" on level 1 next to "to staging" instead of above it.
    w.store->done(QStringLiteral("  Shipped\n  to staging "), {FollowUpDraft{"Announce", {}, false}},
                  D{D::ObsidianDaily{"Brain"}});
    EXPECT_EQ(w.calls, (QStringList{"trello.done short1 to done",
                                    "trello.note short1 [Velled — 2026-03-10 10:15] [- Shipped\n  - to staging]",
                                    "obsidian.followUps Announce from Plan launch"}));
    EXPECT_EQ(w.h.defaults.stringValue(DestinationStore::lastDestinationKey), (D{D::ObsidianDaily{"Brain"}}).storageKey());

    // A reference that arrives after the Folvin ended is dropped.
    back.attachSourceRef(SourceReference{"trello", "late", "b1"}, folvin);
    EXPECT_EQ(w.store->current(), std::nullopt);
}

TEST(FolvinStoreWriteBack, DoneWithoutDestinationKeepsFollowUpsPending)
{
    Wired w;
    // A session started from a source needs no creation, so the first call is already the status
    // change.
    w.store->start(QStringLiteral("Review"), SourceReference{"notion", "page1", "db1"});
    EXPECT_EQ(w.calls, QStringList{"notion.status page1 working"});
    w.store->done(std::nullopt, {FollowUpDraft{"Fix typo", {}, false}, FollowUpDraft{"Fix typo", {}, false}});
    EXPECT_EQ(w.calls.last(), QStringLiteral("notion.status page1 done"));
    EXPECT_EQ(titles(w.store->pendingTasks()), (QStringList{"Fix typo", "Fix typo"}));
    // Read back from disk, which shows that the tasks were saved and not just listed in memory.
    // The two equal titles stay two tasks.
    EXPECT_EQ(titles(w.store->pendingStore().load()), (QStringList{"Fix typo", "Fix typo"}));
    // No destination was chosen, so none may be remembered as the last one.
    EXPECT_FALSE(w.h.defaults.contains(DestinationStore::lastDestinationKey));
}

// Follow-ups kept here are saved together: one write of the pending tasks for them all,
// and on a disk that refuses it one failure, however many titles there were.
TEST(FolvinStoreWriteBack, FollowUpsKeptHereAreSavedOnce)
{
    for (const bool diskFails : {false, true}) {
        SCOPED_TRACE(diskFails ? "a failing disk" : "a healthy disk");
        int pendingWrites = 0;
        // Counts attempts on the pending file, refused ones included, and lets the other files
        // through. A failing run therefore breaks this one file and leaves the rest of the store
        // working.
        Wired w([&](const QString& path, const QByteArray& bytes) -> std::expected<void, QString> {
            if (path.endsWith(QStringLiteral("/pending.json"))) {
                ++pendingWrites;
                if (diskFails)
                    return std::unexpected(QStringLiteral("No space left on device"));
            }
            return files::writeAtomically(path, bytes, {.tempName = files::TempName::Hidden});
        });
        w.store->start(QStringLiteral("Review"));
        // Of the four drafts the blank one is dropped, "Ship it " loses its trailing space and the
        // repeated title stays, which leaves three tasks.
        w.store->done(std::nullopt,
                      {FollowUpDraft{"Fix typo", {}, false}, FollowUpDraft{" \n", {}, false},
                       FollowUpDraft{"Ship it ", {}, false}, FollowUpDraft{"Fix typo", {}, false}},
                      D{D::Local{}});
        // Health reports are queued, so without this the failure count below would still be 0.
        StoreHarness::settle();
        const QStringList kept{"Fix typo", "Ship it", "Fix typo"};
        EXPECT_EQ(titles(w.store->pendingTasks()), kept);
        EXPECT_EQ(pendingWrites, 1);
        EXPECT_EQ(w.h.failures(storefiles::pendingTasksLabel), diskFails ? 1 : 0);
        // After a refused write the tasks are still listed in memory, as checked above, but
        // nothing is found on disk.
        EXPECT_EQ(titles(w.store->pendingStore().load()), diskFails ? QStringList() : kept);
    }
}

TEST(FolvinStoreWriteBack, NothingReachesAStoreThatIsGone)
{
    Wired w;
    w.dispatch.startNewTask(QStringLiteral("Plan"), D::Trello{"b1", "Launch", "todo", "To do"}, false);
    const QUuid folvin = w.store->current()->id;
    const WriteBackResults back = w.dispatch.results();
    // Destroys the store while the dispatch and a results object taken earlier are still in use.
    // From here on store() answers null.
    w.store.reset();
    EXPECT_EQ(back.store(), nullptr);
    back.attachSourceRef(SourceReference{"trello", "short1", "b1"}, folvin);
    // The last destination is kept in the defaults and not in the store, so it is still
    // remembered, while the reference has nowhere to go.
    back.remember(D::Trello{"b1", "Launch", "todo", "To do"});
    EXPECT_EQ(w.h.defaults.stringValue(DestinationStore::lastDestinationKey),
              (D{D::Trello{"b1", "Launch", "todo", "To do"}}).storageKey());
    // Nothing is compared after these calls; the test passes if they return without touching the
    // destroyed store.
    w.dispatch.startNewTask(QStringLiteral("Another"), D{}, false);
    w.dispatch.subtaskAdded(VelledItem{});
}

} // namespace
