/*
 * Runs the Trello write-back against a fake server and checks the requests that arrive, the cards
 * and checklists they leave behind, and the notices and log lines on this side. A test prepares
 * the server, awaits the write through run() and then reads the server's records. Failures are
 * planned beforehand with failWith, which takes the start of a request line such as "PUT
 * /cards/C1". Several tests start two writes before awaiting either, because writes to one card
 * must not overtake each other.
 */
#include "store/writeback/TrelloWriteBack.h"

#include "sources/trello/TrelloTestSupport.h"
#include "sources/trello/TrelloWriteQueue.h"
#include "store/writeback/WriteBackFakes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using D = TaskDestination;

namespace {

// The fake Trello server behind the real write-back, the boards of the write-back
// world (b1 "Launch" with a done list, b2 owner-only without one) and the fake store.
struct TrelloWriteWorld {
    // The order of the members matters: trello is built from w, t and queue, so they come before
    // it and are destroyed after it.
    WriteBackWorld w;
    TrelloWorld t;
    TrelloWriteQueue queue;
    TrelloWriteBack trello{t.tokens, w.boards, queue, t.server.endpoint(), w.dispatch.results()};
    LogCapture logs;

    TrelloWriteWorld()
    {
        // The card has two ids: c1, which its checklists name, and C1, which source references and
        // request paths use.
        t.server.addCard(QStringLiteral("c1"), QStringLiteral("C1"), QStringLiteral("b1"), QStringLiteral("todo"),
                         QStringLiteral("Ship it"));
        w.dispatch.setWriters({.trello = &trello});
    }
    // A failed assertion returns from this function only; the calling test goes on with its next
    // line.
    static void run(QCoro::Task<void> write) { ASSERT_TRUE(awaitTask(std::move(write)).has_value()); }
    QStringList lines() const { return logs.messages(QStringLiteral("trello")); }
    // Looked up anew on each call, so a test sees the card as the last request left it.
    FakeTrelloServer::Card& card() { return *t.server.card(QStringLiteral("C1")); }
    Folvin& runningOnCard()
    {
        return w.store->run(QStringLiteral("Ship it"),
                            SourceReference{sourceids::trello, QStringLiteral("C1"), QStringLiteral("b1")});
    }
    // Needs a running Folvin, since the item is appended to it. The returned item is a copy: an
    // external id attached later shows up only in the store's own list.
    VelledItem subtask(const QString& title, std::optional<QString> externalId = std::nullopt)
    {
        VelledItem item;
        item.id = QUuid::createUuid();
        item.title = title;
        item.externalId = std::move(externalId);
        w.store->running->subtasks.append(item);
        return item;
    }
};

TEST(TrelloWriteBack, StartMovesTheCardToTheWorkingListWhenTheBoardHasOne)
{
    TrelloWriteWorld x;
    const SourceReference ref{sourceids::trello, QStringLiteral("C1"), QStringLiteral("b1")};
    // Board b1 has no working list yet, so starting must not send any request, not even a read.
    TrelloWriteWorld::run(x.trello.markCardWorking(ref));
    EXPECT_TRUE(x.t.server.requests.isEmpty());

    // This is a copy of the configuration; the working list counts only once the copy is put back
    // with upsert.
    auto board = *x.w.boards.config(QStringLiteral("b1"));
    board.workingListId = QStringLiteral("doing");
    x.w.boards.upsert(x.w.user, board);
    TrelloWriteWorld::run(x.trello.markCardWorking(ref));
    EXPECT_EQ(x.card().idList, QStringLiteral("doing"));
    EXPECT_EQ(x.lines(), QStringList{QStringLiteral("card moved (working) → list <private>")});

    // A failed move on start is only logged. The user gets no notice for it, unlike a failed
    // completion.
    x.t.server.failWith(QStringLiteral("PUT"), 500);
    TrelloWriteWorld::run(x.trello.markCardWorking(ref));
    EXPECT_EQ(x.lines().last(), QStringLiteral("card move (working) failed: Trello API 500: "));
    EXPECT_EQ(x.w.notice(), QString());
}

TEST(TrelloWriteBack, DoneMarksCompleteAndMovesWithOneNoticeForThePair)
{
    // Completing and moving are two requests. Without a done list only the first is sent, and a
    // failure of either or both must give the same single notice.
    const struct {
        const char* name;
        std::optional<QString> doneList;
        QStringList failing;
        QStringList requests;
        QString notice;
    } cases[] = {
        {"with a done list", QStringLiteral("done"), {}, {"PUT /cards/C1", "PUT /cards/C1/idList"}, {}},
        {"without a done list", std::nullopt, {}, {"PUT /cards/C1"}, {}},
        {"both fail", QStringLiteral("done"), {"PUT"}, {"PUT /cards/C1", "PUT /cards/C1/idList"},
         TrelloWriteBack::doneFailed},
        {"the move fails", QStringLiteral("done"), {"PUT /cards/C1/idList"}, {"PUT /cards/C1", "PUT /cards/C1/idList"},
         TrelloWriteBack::doneFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrelloWriteWorld x;
        for (const QString& prefix : c.failing)
            x.t.server.failWith(prefix, 503);
        int notices = 0;
        // Counts the changes, because reading the last notice alone could not tell one notice from
        // two with the same text. Connected before the write so that none is missed.
        QObject::connect(&x.w.feedback, &WriteFeedbackStore::lastErrorChanged, [&] { ++notices; });
        TrelloWriteWorld::run(x.trello.markCardDone(QStringLiteral("C1"), c.doneList));
        // The test does not fix which of the two requests arrives first, so the lines are sorted
        // before they are compared.
        QStringList seen = x.t.server.requestLines();
        seen.sort();
        EXPECT_EQ(seen, c.requests);
        EXPECT_EQ(x.w.notice(), c.notice);
        EXPECT_EQ(notices, c.notice.isEmpty() ? 0 : 1);
        if (c.failing.isEmpty()) {
            EXPECT_TRUE(x.card().dueComplete);
            EXPECT_EQ(x.card().idList, c.doneList.value_or(QStringLiteral("todo")));
        }
    }
}

TEST(TrelloWriteBack, TwoQuickFinishesOnOneCardArriveInOrder)
{
    TrelloWriteWorld x;
    // Reads of the description answer slowly: without the queue the second append
    // would read the description before the first one wrote it.
    x.t.server.delay(QStringLiteral("GET /cards/C1"), 60);
    // A task starts running when it is called, so both appends are under way before either is
    // awaited.
    auto first = x.trello.appendDoneNote(QStringLiteral("C1"), QStringLiteral("Velled — 2026-03-10 09:30"),
                                         QStringLiteral("- first"));
    auto second = x.trello.appendDoneNote(QStringLiteral("C1"), QStringLiteral("Velled — 2026-03-10 10:15"),
                                          QStringLiteral("- second"));
    // The second one is awaited first on purpose: the order on the server must come from the
    // queue, not from the order of waiting.
    TrelloWriteWorld::run(std::move(second));
    TrelloWriteWorld::run(std::move(first));

    // The read and write of one append stay together. Overlapping appends would show two GETs in a
    // row, and the second PUT would then drop the first note.
    EXPECT_EQ(x.t.server.requestLines(),
              (QStringList{"GET /cards/C1", "PUT /cards/C1", "GET /cards/C1", "PUT /cards/C1"}));
    // Each note is a heading with its text as a quote below, and a blank line separates the notes.
    EXPECT_EQ(x.card().desc, QStringLiteral("## Velled — 2026-03-10 09:30\n\n> - first\n\n"
                                            "## Velled — 2026-03-10 10:15\n\n> - second"));
    EXPECT_EQ(x.lines().size(), 2);

    // Only the PUT fails. The append still reads the description and gets as far as writing it
    // back.
    x.t.server.failWith(QStringLiteral("PUT /cards/C1"), 500);
    TrelloWriteWorld::run(x.trello.appendDoneNote(QStringLiteral("C1"), {}, QStringLiteral("- third")));
    EXPECT_EQ(x.w.notice(), TrelloWriteBack::noteFailed);
    EXPECT_EQ(x.lines().last(), QStringLiteral("done-note description-append failed: Trello API 500: "));
}

TEST(TrelloWriteBack, SubtasksBecomeCheckItemsOfOneVelledChecklist)
{
    TrelloWriteWorld x;
    x.runningOnCard();
    // Lookalikes are not ours.
    x.t.server.checklists.append({QStringLiteral("other"), QStringLiteral("velled"), QStringLiteral("c1"), {}});
    // The name has to match exactly: the checklist above differs in case, this one by a space at
    // the end.
    x.t.server.checklists.append({QStringLiteral("other2"), QStringLiteral("Velled "), QStringLiteral("c1"), {}});
    const VelledItem one = x.subtask(QStringLiteral("Draft"));
    const VelledItem two = x.subtask(QStringLiteral("Review"));
    // Two subtasks are added at once while our checklist does not exist yet. If the writes
    // overlapped, each could find none and create its own.
    auto a = x.trello.subtaskAdded(*x.w.store->running, one);
    auto b = x.trello.subtaskAdded(*x.w.store->running, two);
    TrelloWriteWorld::run(std::move(a));
    TrelloWriteWorld::run(std::move(b));

    // Two lookalikes and one new checklist make three; a duplicate would make four.
    ASSERT_EQ(x.t.server.checklists.size(), 3);
    const auto& ours = x.t.server.checklists.last();
    EXPECT_EQ(ours.name, QStringLiteral("Velled"));
    ASSERT_EQ(ours.items.size(), 2);
    // Read from the store, because that is where the write-back puts the ids; the copies one and
    // two do not get them.
    const auto& subtasks = x.w.store->running->subtasks;
    // An external id is the checklist's id and the check item's id joined by a bar. Both halves
    // are needed to address the item later.
    EXPECT_EQ(subtasks.at(0).externalId, ours.id + u'|' + ours.items.at(0).id);
    EXPECT_EQ(subtasks.at(1).externalId, ours.id + u'|' + ours.items.at(1).id);

    // A later Folvin on the card uses the same checklist.
    const VelledItem three = x.subtask(QStringLiteral("Ship"));
    TrelloWriteWorld::run(x.trello.subtaskAdded(*x.w.store->running, three));
    EXPECT_EQ(x.t.server.checklists.size(), 3);
    EXPECT_EQ(x.t.server.checklists.last().items.size(), 3);

    // Ticks and removals find the item by its pair id; malformed ids write nothing.
    VelledItem ticked = x.w.store->running->subtasks.at(0);
    // Only this copy is ticked. The write takes the state from the item it is given, not from the
    // store.
    ticked.done = true;
    TrelloWriteWorld::run(x.trello.subtaskToggled(*x.w.store->running, ticked));
    EXPECT_EQ(x.t.server.checklists.last().items.at(0).state, QStringLiteral("complete"));
    const qsizetype before = x.t.server.requests.size();
    // The first id has no bar, the second nothing before it, the third nothing after it.
    for (const char* bad : {"noBar", "|ci1", "cl1|"}) {
        VelledItem malformed = ticked;
        malformed.externalId = QString::fromLatin1(bad);
        TrelloWriteWorld::run(x.trello.subtaskToggled(*x.w.store->running, malformed));
        TrelloWriteWorld::run(x.trello.subtaskRemoved(*x.w.store->running, malformed));
    }
    EXPECT_EQ(x.t.server.requests.size(), before);
    // Removes "Review" and leaves "Draft" and "Ship", so two of the three items remain.
    TrelloWriteWorld::run(x.trello.subtaskRemoved(*x.w.store->running, x.w.store->running->subtasks.at(1)));
    EXPECT_EQ(x.t.server.checklists.last().items.size(), 2);
    EXPECT_TRUE(x.lines().contains(QStringLiteral("checkItem state → complete")));
    EXPECT_TRUE(x.lines().contains(QStringLiteral("checkItem deleted")));
}

TEST(TrelloWriteBack, TypedTasksAndFollowUpsBecomeCards)
{
    TrelloWriteWorld x;
    const D destination = D::Trello{"b1", "Launch", "todo", "To do"};
    const QUuid id = x.w.store->run(QStringLiteral("Plan")).id;
    TrelloWriteWorld::run(x.trello.createCard(QStringLiteral("Plan"), QStringLiteral("todo"), {QStringLiteral("mem1")},
                                              QStringLiteral("b1"), id, destination));
    const auto& created = x.t.server.cards.last();
    EXPECT_EQ(created.name, QStringLiteral("Plan"));
    EXPECT_EQ(created.idMembers, QStringList{QStringLiteral("mem1")});
    // The reference holds the card's short link, the form that the request paths are built from.
    EXPECT_EQ(x.w.store->running->sourceRef,
              (SourceReference{sourceids::trello, created.shortLink, QStringLiteral("b1")}));
    EXPECT_EQ(x.w.destinations.lastDestination().storageKey(), destination.storageKey());

    x.t.server.failWith(QStringLiteral("POST /cards"), 500);
    // This replaces the running Folvin, so the missing reference checked below is that of the new
    // one and not of "Plan".
    const Folvin& other = x.w.store->run(QStringLiteral("Offline"));
    TrelloWriteWorld::run(x.trello.createCard(QStringLiteral("Offline"), QStringLiteral("todo"), {},
                                              QStringLiteral("b1"), other.id, destination));
    EXPECT_FALSE(x.w.store->running->sourceRef);
    EXPECT_EQ(x.w.notice(), TrelloWriteBack::taskFailed);

    TrelloWriteWorld::run(x.trello.createFollowUpCard(QStringLiteral("Call back"), QStringLiteral("todo"), {},
                                                      *x.w.store->running));
    // A follow-up that cannot become a card is kept as a pending task, so its title is not lost.
    EXPECT_EQ(x.w.store->pendingTitles(), QStringList{QStringLiteral("Call back")});
    EXPECT_EQ(x.w.notice(), TrelloWriteBack::followUpFailed);
    EXPECT_EQ(x.lines().last(), QStringLiteral("follow-up card create failed: Trello API 500: "));
}

TEST(TrelloWriteBack, TheDispatchMirrorsSubtasksOnlyWhileConnected)
{
    TrelloWriteWorld x;
    x.runningOnCard();
    const VelledItem item = x.subtask(QStringLiteral("Draft"));
    // Without a token the writer counts as disconnected, although the running Folvin still refers
    // to a card.
    x.t.tokens.setToken(std::nullopt);
    x.w.dispatch.subtaskAdded(item);
    // The writer is also called directly, past the dispatch, to show that it checks the connection
    // itself. Being disconnected is not a failure, so nothing is logged.
    TrelloWriteWorld::run(x.trello.subtaskAdded(*x.w.store->running, item));
    EXPECT_TRUE(x.t.server.requests.isEmpty());
    EXPECT_TRUE(x.lines().isEmpty());
}

} // namespace

namespace {

TEST(TrelloWriteBack, OpenCheckItemsBecomeSubgoalsInChecklistOrder)
{
    TrelloWriteWorld x;
    using Item = FakeTrelloServer::CheckItem;
    // Of these three only i1 becomes a subgoal, with its title trimmed to "Outline". i2 is already
    // complete, and i3 has nothing left after trimming.
    x.t.server.checklists.append({QStringLiteral("clA"), QStringLiteral("Steps"), QStringLiteral("c1"),
                                  {Item{QStringLiteral("i1"), QStringLiteral("  Outline \n")},
                                   Item{QStringLiteral("i2"), QStringLiteral("Done already"), QStringLiteral("complete")},
                                   Item{QStringLiteral("i3"), QStringLiteral("   ")}}});
    x.t.server.checklists.append(
        {QStringLiteral("clB"), QStringLiteral("Velled"), QStringLiteral("c1"), {Item{QStringLiteral("i4"), QStringLiteral("Polish")}}});
    const auto items = TrelloWorld::run(TrelloWriteBack::openCheckItems(x.t.client(), QStringLiteral("C1")));
    // Each pair is a title and an id in the same checklist|item form that subtasks carry, so a
    // later tick can find the check item. Items of our own "Velled" checklist are taken as well.
    EXPECT_EQ(items, (QList<std::pair<QString, QString>>{{"Outline", "clA|i1"}, {"Polish", "clB|i4"}}));

    // A failed read gives an empty list, which the caller cannot tell from a card without open
    // items.
    x.t.server.failWith(QStringLiteral("GET /cards/C1/checklists"), 500);
    EXPECT_TRUE(TrelloWorld::run(TrelloWriteBack::openCheckItems(x.t.client(), QStringLiteral("C1"))).isEmpty());
}

} // namespace
