/*
 * Checks how Trello cards become task candidates and how writes to one card are kept in order. The
 * candidate rules are first run as a pure function over fixed lists and cards, then end to end,
 * where a source reads its boards and token at call time, queries the fake server and records a
 * missing board in the drift store. Both tests flatten candidates to short strings so that a
 * mismatch is readable. The queue test starts timed coroutines that write to one shared log, and
 * the order of the log lines is the result.
 */
#include "sources/trello/TrelloSource.h"

#include "core/SchemaDriftStore.h"
#include "sources/trello/TrelloTestSupport.h"
#include "sources/trello/TrelloWriteQueue.h"
#include "support/SetUpWriter.h"

#include <QTimer>

#include <QCoroTimer>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using Board = TrelloBoardSources::BoardConfig;

namespace {

// Leaving out members gives nullopt, which is different from a card with an empty member list. The
// id gets an "id-" prefix so that a test can tell it from the short link: card("A", ...) has id
// "id-A" and short link "A".
TrelloClient::Card card(const char* shortLink, const char* list, const char* name,
                        std::optional<QStringList> members = std::nullopt)
{
    return {QStringLiteral("id-") + QString::fromLatin1(shortLink), QString::fromLatin1(shortLink), QString::fromUtf8(name),
            QStringLiteral("https://trello.com/c/x"), QString::fromLatin1(list), members, false};
}

// Gives one line per candidate, such as "B Write notes [Doing] 0": short link, title, section and
// rank. A candidate without a section shows "-".
QStringList describe(const QList<TaskCandidate>& candidates)
{
    QStringList out;
    for (const TaskCandidate& c : candidates)
        out << QStringLiteral("%1 %2 [%3] %4").arg(c.externalId, c.title, c.section.value_or("-")).arg(c.sectionRank);
    return out;
}

TEST(TrelloSource, BoardCandidatesFollowTheBoardsLists)
{
    const QList<TrelloClient::ListSummary> lists = {{"todo", "To do", false, 1}, {"doing", "Doing", false, 2},
                                                    {"done", "Done", false, 3}};
    // Each card stands for one rule: A has space to trim, C sits in a list that the mapped board
    // does not choose, D names a list the board does not have, and E has a blank title and must be
    // dropped in each case. Of the rest, B and F name their members, while A, C and D leave them
    // unknown.
    const QList<TrelloClient::Card> cards = {
        card("A", "todo", "  Release planning \n"), card("B", "doing", "Write notes", QStringList{"me"}),
        card("C", "done", "Shipped"),                card("D", "gone", "Orphan list"),
        card("E", "todo", " \n "),                   card("F", "todo", "Mine", QStringList{"me", "you"}),
    };
    Board board;
    board.boardId = QStringLiteral("b1");
    board.boardName = QStringLiteral("Launch");
    Board mapped = board;
    // "doing" is both a next list and the working list. The working list wins, so card B gets rank
    // 0 while cards from the other lists get 1. "gone" is chosen although the board has no such
    // list, so card D stays in under "Other".
    mapped.nextListIds = {QStringLiteral("todo"), QStringLiteral("gone"), QStringLiteral("doing")};
    mapped.workingListId = QStringLiteral("doing");
    Board mine = mapped;
    mine.ownerOnly = true;

    const struct {
        const char* name;
        Board board;
        // Three states matter here: nullopt when owner filtering is not asked for, an empty string
        // while the identity is still unknown, and a real member id. With "me", cards A and D drop
        // out because their members are unknown; with an empty string the filter is not applied,
        // so the user sees too much rather than nothing.
        std::optional<QString> member;
        QString query;
        QStringList expected;
    } cases[] = {
        {"no lists chosen: every open card", board, std::nullopt, {},
         {"A Release planning [To do] 1", "B Write notes [Doing] 1", "C Shipped [Done] 1", "D Orphan list [Other] 1",
          "F Mine [To do] 1"}},
        {"next and working lists", mapped, std::nullopt, {},
         {"A Release planning [To do] 1", "B Write notes [Doing] 0", "D Orphan list [Other] 1", "F Mine [To do] 1"}},
        {"own cards only", mine, QStringLiteral("me"), {}, {"B Write notes [Doing] 0", "F Mine [To do] 1"}},
        {"own cards before the identity is known", mine, QStringLiteral(""), {},
         {"A Release planning [To do] 1", "B Write notes [Doing] 0", "D Orphan list [Other] 1", "F Mine [To do] 1"}},
        {"text in any case", mapped, std::nullopt, QStringLiteral("plan"), {"A Release planning [To do] 1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(TrelloSource::boardCandidates(c.board, lists, cards, c.member, c.query)), c.expected) << c.name;

    // The strings above leave out some fields, so one candidate is compared whole. Its external id
    // is the short link "A", not "id-A", and it carries the board's id and name.
    const TaskCandidate first = TrelloSource::boardCandidates(mapped, lists, cards, std::nullopt, {}).first();
    EXPECT_EQ(first, (TaskCandidate{"A", "trello", "Release planning", std::nullopt, QStringLiteral("To do"),
                                    QStringLiteral("Launch"), 1, QStringLiteral("b1")}));
}

TEST(TrelloSource, AskEveryBoardAndRecordBoardsThatAreGone)
{
    TrelloWorld w;
    w.server.addCard(QStringLiteral("c1"), QStringLiteral("C1"), QStringLiteral("b1"), QStringLiteral("todo"),
                     QStringLiteral("Plan launch"));
    w.server.addBoard(QStringLiteral("b2"), QStringLiteral("Home"));
    w.server.addList(QStringLiteral("h1"), QStringLiteral("b2"), QStringLiteral("Chores"));
    w.server.addCard(QStringLiteral("c2"), QStringLiteral("C2"), QStringLiteral("b2"), QStringLiteral("h1"),
                     QStringLiteral("Fix the sink"));
    // Only the lists request of b2 fails; its cards can still be fetched, which is what puts C2
    // under "Other" below.
    w.server.failWith(QStringLiteral("GET /boards/b2/lists"), 500);

    SourceSettings settings(w.defaults);
    const SourceRun user = test::setUp(settings);
    TrelloBoardSources boards(settings);
    SchemaDriftStore drift;
    TrelloSource source(w.tokens, boards, drift, w.server.endpoint());
    // With no boards configured the answer is empty and the server is not contacted at all.
    EXPECT_TRUE(TrelloWorld::run(source.candidates({})).isEmpty());
    EXPECT_TRUE(w.server.requests.isEmpty());

    // The boards are added after the source was built, so it has to look them up on each call. The
    // server has no b3, which makes that board the missing one.
    boards.addBoard(user, QStringLiteral("b1"), QStringLiteral("Launch"));
    boards.addBoard(user, QStringLiteral("b2"), QStringLiteral("Home"));
    boards.addBoard(user, QStringLiteral("b3"), QStringLiteral("Archived"));
    // A query of one space filters nothing. The result is sorted before the comparison, so the
    // order between boards is not part of what is tested.
    QStringList found = describe(TrelloWorld::run(source.candidates(QStringLiteral(" "))));
    found.sort();
    // A failed lists request still offers the board's cards, under "Other".
    EXPECT_EQ(found, (QStringList{"C1 Plan launch [To do] 1", "C2 Fix the sink [Other] 1"}));
    // Two requests for each of three boards make six, which leaves no room for a retry of the
    // failed one.
    EXPECT_EQ(w.server.requests.size(), 6);
    // The server error on b2 is not recorded as drift; just the board that does not exist is.
    ASSERT_EQ(drift.entries().size(), 1);
    EXPECT_EQ(drift.entries().first(),
              (SchemaDriftStore::Entry{QStringLiteral("trello:b3"), QStringLiteral("trello"), QStringLiteral("b3"),
                                       QStringLiteral("Archived"), SchemaDriftStore::MissingItem{}}));

    EXPECT_EQ(TrelloWorld::run(source.authorizationStatus()), SourceAuthorizationStatus::authorized);
    w.tokens.setToken(QString());
    EXPECT_EQ(TrelloWorld::run(source.authorizationStatus()), SourceAuthorizationStatus::notConfigured);
}

// ---- the write queue ----

QCoro::Task<void> step(QStringList& log, QString name, int ms, bool fail = false)
{
    log << name + QStringLiteral(" start");
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    log << name + QStringLiteral(" end");
    if (fail)
        throw std::runtime_error("500");
}

TEST(TrelloWriteQueue, OneCardAtATimeInOrderOtherCardsAlongside)
{
    TrelloWriteQueue queue;
    QStringList log;
    bool aReturned = false;
    // The queue is given a function rather than a running task, because a QCoro task starts as
    // soon as it is called. B's function must not be called until A is done. The times make the
    // order clear: C ends at about 10 ms, A at about 40 ms, and B starts after that.
    auto a = queue.enqueue(QStringLiteral("card1"), [&] { return step(log, "A", 40, true); });
    auto b = queue.enqueue(QStringLiteral("card1"), [&] { return step(log, "B", 10); });
    auto c = queue.enqueue(QStringLiteral("card2"), [&] { return step(log, "C", 10); });
    // The closure outlives the coroutine that uses its captures.
    const auto awaitA = [&]() -> QCoro::Task<void> {
        // A's operation throws, yet this await has to complete normally: an exception here would
        // skip the next line and make the wait for waitA fail.
        co_await std::move(a);
        aReturned = true;
        log << QStringLiteral("A returned");
    };
    auto waitA = awaitA();
    ASSERT_TRUE(awaitTask(std::move(b)).has_value());
    ASSERT_TRUE(awaitTask(std::move(waitA)).has_value());
    ASSERT_TRUE(awaitTask(std::move(c)).has_value());
    EXPECT_TRUE(aReturned);
    // C overlaps A; B starts only once A (which failed) has finished; A's caller does
    // not wait for B.
    EXPECT_EQ(log, (QStringList{"A start", "C start", "C end", "A end", "A returned", "B start", "B end"}));

    // A key whose last operation finished long ago runs at once.
    log.clear();
    auto d = queue.enqueue(QStringLiteral("card1"), [&] { return step(log, "D", 1); });
    // Checked before anything is awaited: on an idle key the operation starts inside enqueue
    // itself, without a turn of the event loop.
    EXPECT_EQ(log, QStringList{"D start"});
    ASSERT_TRUE(awaitTask(std::move(d)).has_value());
    // Keys stay after their work is done: card1 and card2 are both counted, and using card1 again
    // adds no third.
    EXPECT_EQ(queue.keyCount(), 2);
}

} // namespace
