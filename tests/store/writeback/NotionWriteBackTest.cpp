/*
 * Drives the real Notion write-back through the real dispatch against a local server that keeps
 * rows and blocks. A test puts a session into the fake store, calls the dispatch, and waits until
 * a log line, a notice or a change in the store shows that the write has ended. Then it compares
 * what the server holds and what came back to the store. The writes are asynchronous and may
 * overlap, so a check without such a wait could run too early. Failures are made by telling the
 * server to refuse the next matching requests.
 */
#include "store/writeback/NotionWriteBack.h"

#include "sources/notion/NotionWorld.h"
#include "store/writeback/WriteBackFakes.h"
#include "support/LogCapture.h"
#include "support/SetUpWriter.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using D = TaskDestination;
using Block = FakeNotionServer::Block;

namespace {

// A Notion workspace on the local server, the real Notion write-back behind the real
// dispatch, and a fake session store receiving what the writes hand back.
struct World {
    // Declared first, because it supplies the defaults, clock, feedback, API and server that the
    // members and the constructor below use.
    NotionWorld n;
    SourceSettings settings{n.defaults};
    SourceRun user = test::setUp(settings);
    NotionTodoSources databases{settings};
    NotionPagesSources pages{settings};
    TrelloBoardSources boards{settings};
    ObsidianVaultStore vault{settings};
    DestinationCatalog catalog{{databases, pages, boards, vault, nullptr}};
    DestinationStore destinations{n.defaults, catalog};
    // Owned by hand and deleted in the destructor. That runs before the members are destroyed, so
    // the dispatch and the write-back outlive the store. The QPointer becomes null if the store is
    // deleted earlier, and the delete then does nothing.
    QPointer<FakeStore> store = new FakeStore;
    WriteBackDispatch dispatch{{*store, n.feedback, destinations, databases, boards, n.clock}};
    NotionWriteBack notion{n.api, databases, dispatch.results()};
    LogCapture logs;

    QString db;
    QString row;
    QString page;
    QString todo;

    World()
    {
        // One object serves as writer for both databases and pages, so both kinds of destination
        // end up in the same code.
        dispatch.setWriters({.notionDatabase = &notion, .notionPages = &notion});
        db = n.server.addDatabase(QStringLiteral("Roadmap"));
        row = n.server.addRow(db, QStringLiteral("Ship it"), QStringLiteral("Not started"));
        // The property and status names here are the ones the tests read back from the server's
        // rows, so a change to one has to be made in both places.
        NotionTodoSources::SourceConfig config;
        config.databaseId = db;
        config.databaseName = QStringLiteral("Roadmap");
        config.statusPropertyName = QStringLiteral("Status");
        config.nextStatuses = {QStringLiteral("Not started")};
        config.workingStatus = QStringLiteral("In progress");
        config.doneStatus = QStringLiteral("Done");
        config.ownerPropertyName = QStringLiteral("Owner");
        config.titlePropertyName = QStringLiteral("Name");
        databases.setConfig(user, config);
        page = n.server.addPage(QStringLiteral("Home"));
        todo = n.server.addBlock(page, QStringLiteral("to_do"), QStringLiteral("Call Bob"));
        // A block after the to-do, so that something added at the end of the page can be told
        // apart from something added right after the to-do.
        n.server.addBlock(page, QStringLiteral("paragraph"), QStringLiteral("the end"));
    }

    ~World() { delete store.data(); }

    // A reference holds the source, the item and its container: here a row in its database, and
    // below a to-do block in its page.
    SourceReference rowRef() const { return {sourceids::notion, row, db}; }
    SourceReference todoRef() const { return {sourceids::notionPage, todo, page}; }

    // Runs the event loop while it waits, which the network traffic needs. A timeout is recorded
    // as a failure but does not stop the test, so the lines after it still run.
    void waitFor(const std::function<bool()>& done) { EXPECT_TRUE(QTest::qWaitFor(done, 10000)); }
    QString status(const QString& id) const
    {
        // A missing step in this chain gives an empty object, so a row without a status reads as
        // an empty string instead of failing.
        return n.server.rowProperties(id).value("Status").toObject().value("status").toObject().value("name").toString();
    }
    // Lists the direct children in order as "type:text". Nested blocks are left out and need a
    // call of their own with the parent block's id.
    QStringList texts(const QString& parent) const
    {
        QStringList out;
        for (const Block& block : n.server.children(parent))
            out << block.type + u':' + block.text;
        return out;
    }
    QStringList notionLog() const { return logs.messages(QStringLiteral("notion")); }
    // Adds the subtask to the running session without telling the dispatch, which a test does
    // itself when it wants the subtask mirrored. There has to be a running session. The reference
    // points into the list and may be invalid after the next append, so callers copy the item or
    // use it at once.
    VelledItem& addSubtask(const QString& title, std::optional<QString> externalId = {})
    {
        VelledItem item;
        item.id = QUuid::createUuid();
        item.title = title;
        item.type = VelledItem::ItemType::subtask;
        item.externalId = std::move(externalId);
        store->running->subtasks.append(item);
        return store->running->subtasks.last();
    }
};

TEST(NotionWriteBack, ADatabaseTaskGoesFromWorkingToDoneWithItsNoteAndFollowUps)
{
    World w;
    // Putting the session into the fake store sends nothing by itself, hence the separate call
    // that announces the start.
    w.store->run(QStringLiteral("Ship it"), w.rowRef());
    w.dispatch.folvinStarted(w.rowRef());
    w.waitFor([&] { return w.status(w.row) == QStringLiteral("In progress"); });

    Folvin finished = *w.store->running;
    // The note has four lines on two levels: two top bullets, with "to staging" and "to prod"
    // under the first. Of the two follow-ups the second has a blank title and must not become a
    // row.
    w.dispatch.folvinFinished(finished, QStringLiteral("Shipped\n  to staging\n  to prod\nNext: docs"),
                              {{QStringLiteral("Write docs"), {}, false}, {QStringLiteral("  "), {}, false}},
                              D(D::Notion{w.db, QStringLiteral("Roadmap")}));
    // The status, the note and the follow-up are separate writes that finish in any order.
    w.waitFor([&] {
        return w.notionLog().filter("follow-up created").size() == 1 && w.notionLog().filter("done-note").size() == 1
            && w.notionLog().filter("status set (done)").size() == 1;
    });

    EXPECT_EQ(w.status(w.row), QStringLiteral("Done"));
    EXPECT_EQ(w.texts(w.row), (QStringList{"bulleted_list_item:Shipped", "bulleted_list_item:Next: docs"}));
    // The two indented lines are children of the first bullet, so they are missing from the row's
    // own list above.
    EXPECT_EQ(w.texts(w.n.server.children(w.row).first().id),
              (QStringList{"bulleted_list_item:to staging", "bulleted_list_item:to prod"}));
    const QStringList rows = w.n.server.rowsOf(w.db);
    // The original row and one follow-up. Fatal, because the last row is read next.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(w.n.server.rowProperties(rows.last()).value("Name").toObject().value("title").toArray().first()
                  .toObject().value("plain_text").toString(),
              QStringLiteral("Write docs"));
    // The count includes the nested bullets. The line after it shows that the name of the status
    // is kept out of the log.
    EXPECT_TRUE(w.notionLog().contains(QStringLiteral("done-note appended (4 bullets)")));
    EXPECT_TRUE(w.notionLog().contains(QStringLiteral("status set (done) → <private>")));
    EXPECT_FALSE(w.n.feedback.lastError());
}

TEST(NotionWriteBack, APageToDoIsTickedWithTheNoteUnderItAfterItsLastMirroredSubtask)
{
    World w;
    w.store->run(QStringLiteral("Call Bob"), w.todoRef());
    const QString first = w.n.server.addBlock(w.todo, QStringLiteral("to_do"), QStringLiteral("dial"));
    const QString second = w.n.server.addBlock(w.todo, QStringLiteral("to_do"), QStringLiteral("talk"));
    // Written by the user below the subtasks. The note has to go in front of it and not at the
    // end.
    w.n.server.addBlock(w.todo, QStringLiteral("paragraph"), QStringLiteral("mine"));
    // Mirrored and local subtasks alternate. "local too" is last in the list but has no block, so
    // the note is placed after "talk", the last one that has.
    w.addSubtask(QStringLiteral("dial"), first);
    w.addSubtask(QStringLiteral("local only"));
    w.addSubtask(QStringLiteral("talk"), second);
    w.addSubtask(QStringLiteral("local too"));

    w.dispatch.folvinFinished(*w.store->running, QStringLiteral("Left a message"), {}, std::nullopt);
    w.waitFor([&] { return w.notionLog().filter("done-note").size() == 1 && w.notionLog().filter("checked").size() == 1; });

    EXPECT_TRUE(w.n.server.block(w.todo)->checked);
    EXPECT_EQ(w.texts(w.todo),
              (QStringList{"to_do:dial", "to_do:talk", "bulleted_list_item:Left a message", "paragraph:mine"}));
    // A database reference gets no tick, a page to-do no status.
    EXPECT_TRUE(w.n.server.requestsTo("PATCH", "/pages/").isEmpty());
}

TEST(NotionWriteBack, FollowUpsToAPageUseAnExistingHeadingOrAddOne)
{
    struct Case {
        QString heading;
        QString type;
        bool failRead;
        bool newHeading;
    };
    // The heading is compared without regard to case, outer spaces or the hyphen, but it has to be
    // of type heading_3. If the page can't be read, a new heading is added even though a fitting
    // one exists, so the follow-ups still arrive.
    const QList<Case> cases = {
        {QStringLiteral(" Follow-Ups "), QStringLiteral("heading_3"), false, false},
        {QStringLiteral("follow ups"), QStringLiteral("heading_3"), false, false},
        {QStringLiteral("Follow-ups"), QStringLiteral("heading_2"), false, true},
        {QStringLiteral("Follow-ups"), QStringLiteral("heading_3"), true, true},
    };
    for (const Case& c : cases) {
        World w;
        w.n.server.addBlock(w.page, c.type, c.heading);
        w.store->run(QStringLiteral("Call Bob"), w.todoRef());
        // Refuses a single read of the page's children; the append that follows is not affected.
        if (c.failRead)
            w.n.server.failNext(QStringLiteral("/children"), 502, "", 1, "GET");
        // Taken with the heading already as the last block. The place under the heading is then
        // also the end of the page, so the expected list is this one with the new blocks added.
        const QStringList before = w.texts(w.page);
        w.dispatch.routeFollowUps({{QStringLiteral(" Email Ann "), {}, false}, {QStringLiteral("Book room"), {}, false}},
                                  D(D::NotionPage{w.page, QStringLiteral("Home")}), *w.store->running);
        // One line for both titles: they are appended together.
        w.waitFor([&] { return w.notionLog().filter("page follow-ups appended").size() == 1; });
        QStringList expected = before;
        if (c.newHeading)
            expected << QStringLiteral("heading_3:Follow-ups");
        // The titles arrive trimmed.
        expected << QStringLiteral("to_do:Email Ann") << QStringLiteral("to_do:Book room");
        EXPECT_EQ(w.texts(w.page), expected) << c.heading.toStdString();
    }
}

TEST(NotionWriteBack, FailedWritesPostTheirNoticeAndKeepFollowUpsLocally)
{
    World w;
    w.store->run(QStringLiteral("Ship it"), w.rowRef());
    // The status change is the PATCH that is refused here. Without a note or follow-ups it is the
    // only thing this finish has to send.
    w.n.server.failNext(QStringLiteral("/pages/"), 409, R"({"code":"conflict_error"})", 1, "PATCH");
    w.dispatch.folvinFinished(*w.store->running, std::nullopt, {}, std::nullopt);
    w.waitFor([&] { return w.n.feedback.lastError().has_value(); });
    EXPECT_EQ(w.n.feedback.lastError(), NotionWriteBack::doneStatusFailed);
    EXPECT_TRUE(w.notionLog().contains(
        QStringLiteral(R"(status write-back (done) failed: Notion API 409: {"code":"conflict_error"})")));

    // Clears the notice, so the next one checked must come from the next step.
    w.n.feedback.dismiss();
    // Two refusals, because a database gets a separate request for each follow-up. With one
    // refusal a title would reach the server instead of the local list.
    w.n.server.failNext(QStringLiteral("/pages"), 500, "", 2, "POST");
    w.dispatch.routeFollowUps({{QStringLiteral("A"), {}, false}, {QStringLiteral("B"), {}, false}},
                              D(D::Notion{w.db, QStringLiteral("Roadmap")}), *w.store->running);
    w.waitFor([&] { return w.store->pending.size() == 2; });
    // One write per follow-up, in no fixed order.
    QStringList kept = w.store->pendingTitles();
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"A", "B"}));
    EXPECT_EQ(w.n.feedback.lastError(), NotionWriteBack::followUpFailed);

    // Follow-ups to a page that refuses them are kept too, once per title.
    w.n.server.failNext(QStringLiteral("/children"), 400, "no", 1, "PATCH");
    w.dispatch.routeFollowUps({{QStringLiteral("A"), {}, false}, {QStringLiteral("C"), {}, false}},
                              D(D::NotionPage{w.page, QStringLiteral("Home")}), *w.store->running);
    // A and B are already kept from before. Adding A and C gives three and not four, because A is
    // not added twice.
    w.waitFor([&] { return w.store->pending.size() == 3; });
    EXPECT_EQ(w.n.feedback.lastError(), NotionWriteBack::followUpsFailed);
}

TEST(NotionWriteBack, TypedTasksAreCreatedAndAttached)
{
    World w;
    // With the owner's id known and the database limited to its owner, a new row has to name that
    // user. Without the owner it would not match the limit. The check below finds one person.
    w.n.tokens.setOwnerUserId(w.n.server.userId);
    auto config = *w.databases.config(w.db);
    config.ownerOnly = true;
    w.databases.setConfig(w.user, config);

    w.dispatch.startNewTask(QStringLiteral("Plan Q4"), D(D::Notion{w.db, QStringLiteral("Roadmap")}), false);
    // The reference arrives with the server's answer, some time after the session has started.
    w.waitFor([&] { return w.store->running && w.store->running->sourceRef.has_value(); });
    const QString created = w.store->running->sourceRef->externalId;
    EXPECT_EQ(w.store->running->sourceRef, (SourceReference{sourceids::notion, created, w.db}));
    // The row has the working status by the time its reference is attached, so no further wait is
    // needed.
    EXPECT_EQ(w.status(created), QStringLiteral("In progress"));
    EXPECT_EQ(w.n.server.rowProperties(created).value("Owner").toObject().value("people").toArray().size(), 1);
    EXPECT_EQ(w.destinations.lastDestination().storageKey(), D(D::Notion{w.db, QStringLiteral("Roadmap")}).storageKey());

    w.dispatch.startNewTask(QStringLiteral("Water plants"), D(D::NotionPage{w.page, QStringLiteral("Home")}), true);
    // Works because the new session begins without a reference; one left from the session before
    // would end the wait at once.
    w.waitFor([&] { return w.store->running && w.store->running->sourceRef.has_value(); });
    const QString block = w.store->running->sourceRef->externalId;
    // The to-do goes to the end of the page, after the closing paragraph.
    EXPECT_EQ(w.n.server.children(w.page).last().id, block);
    EXPECT_EQ(w.n.server.children(w.page).last().text, QStringLiteral("Water plants"));

    w.n.server.failNext(QStringLiteral("/pages"), 503, "", 1, "POST");
    w.dispatch.startNewTask(QStringLiteral("Offline"), D(D::Notion{w.db, QStringLiteral("Roadmap")}), true);
    w.waitFor([&] { return w.n.feedback.lastError().has_value(); });
    EXPECT_EQ(w.n.feedback.lastError(), NotionWriteBack::taskCreateFailed);
    // The task is still running after the failed creation, just without a link to Notion.
    EXPECT_FALSE(w.store->running->sourceRef);
}

TEST(NotionWriteBack, SubtasksAreMirroredAsToDosUnderTheTask)
{
    World w;
    w.store->run(QStringLiteral("Ship it"), w.rowRef());
    // Copied, because a later append to the list could invalidate the reference.
    const VelledItem first = w.addSubtask(QStringLiteral("Draft"));
    w.dispatch.subtaskAdded(first);
    // Waits for the block's id before adding the next subtask. The next one is placed after the
    // last mirrored block, and that place is known only once the id is there.
    w.waitFor([&] { return w.store->running->subtasks.first().externalId.has_value(); });
    const VelledItem second = w.addSubtask(QStringLiteral("Review"));
    w.dispatch.subtaskAdded(second);
    w.waitFor([&] { return w.store->running->subtasks.last().externalId.has_value(); });
    // A block the user added at the end stays after the mirrored ones.
    w.n.server.addBlock(w.row, QStringLiteral("paragraph"), QStringLiteral("user note"));
    const VelledItem third = w.addSubtask(QStringLiteral("Ship"));
    w.dispatch.subtaskAdded(third);
    w.waitFor([&] { return w.store->running->subtasks.last().externalId.has_value(); });
    EXPECT_EQ(w.texts(w.row), (QStringList{"to_do:Draft", "to_do:Review", "to_do:Ship", "paragraph:user note"}));

    // Taken from the store after the waits, so it carries the external id that the copy made at
    // the start lacks.
    VelledItem ticked = w.store->running->subtasks.first();
    ticked.done = true;
    w.dispatch.subtaskToggled(ticked);
    w.waitFor([&] { return w.n.server.block(*ticked.externalId)->checked; });

    // A mirrored to-do the user wrote under stays; an empty one is deleted; one whose
    // children cannot be read stays.
    const VelledItem withChildren = w.store->running->subtasks.at(1);
    w.n.server.addBlock(*withChildren.externalId, QStringLiteral("paragraph"), QStringLiteral("details"));
    w.dispatch.subtaskRemoved(withChildren);
    w.dispatch.subtaskRemoved(ticked);
    // The two removals run side by side: either may finish first.
    const QString kept = QStringLiteral("subtask has 1 child block(s) — not archived (preserves user's manual content)");
    // Waits for both outcomes in the log, since a block that is kept leaves no change on the
    // server to wait for.
    w.waitFor([&] {
        return w.notionLog().contains(QStringLiteral("subtask deleted")) && w.notionLog().contains(kept);
    });
    EXPECT_TRUE(w.n.server.block(*ticked.externalId)->archived);
    EXPECT_FALSE(w.n.server.block(*withChildren.externalId)->archived);

    // "Ship" has no children, but the failed read leaves that unknown. Keeping the block avoids
    // deleting something the user may have written.
    const VelledItem unreadable = w.store->running->subtasks.at(2);
    w.n.server.failNext(*unreadable.externalId + QStringLiteral("/children"), 500, "", 1, "GET");
    w.dispatch.subtaskRemoved(unreadable);
    w.waitFor([&] { return w.notionLog().contains(QStringLiteral("subtask delete skipped")); });
    EXPECT_FALSE(w.n.server.block(*unreadable.externalId)->archived);
    // Counts the deletions of the whole test: the one for "Draft" and none for the other two.
    EXPECT_TRUE(w.n.server.requestsTo("DELETE").size() == 1);
}

TEST(NotionWriteBack, WithoutATokenNothingIsSent)
{
    World w;
    // Removed after the world is set up and before anything is dispatched.
    w.n.tokens.setToken(std::nullopt);
    w.store->run(QStringLiteral("Ship it"), w.rowRef());
    w.dispatch.folvinStarted(w.rowRef());
    w.dispatch.folvinFinished(*w.store->running, QStringLiteral("note"), {}, std::nullopt);
    w.dispatch.subtaskAdded(w.addSubtask(QStringLiteral("x")));
    // There is no event to wait for when nothing should happen, so the loop runs briefly to give
    // an unwanted request time to arrive.
    QTest::qWait(50);
    EXPECT_TRUE(w.n.server.requests().isEmpty());
    // A missing token is not treated as an error: nothing is logged either.
    EXPECT_TRUE(w.notionLog().isEmpty());
}

} // namespace
