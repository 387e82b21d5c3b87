/*
 * Drives the picker's model with no widgets and checks what comes out of it: picks, store calls,
 * suggestions, highlight and failures. A fixture joins the model to a fake clock, a drift store
 * and one fake source, and turns the model's callbacks into lists the tests compare. Tests that
 * need suggestions or a pick call shown() first, then act as a view would. A load with no gate is
 * over when shown() returns, so its results are checked straight away; a Gate holds a load where
 * the time in between matters.
 */
#include "picker/PickerModel.h"

#include "picker/CandidateLoader.h"
#include "PickerTestSupport.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using namespace std::chrono_literals;
using velled::test::candidate;
using velled::test::FakeClock;
using velled::test::FakeSource;
using velled::test::Gate;
using velled::test::pendingTask;

namespace {

// The callbacks capture this, so a fixture has to stay where it was built. Store calls share one
// journal, which lets a test check their order across different callbacks, while picks are kept
// apart so that their fields can be compared.
struct Fixture {
    explicit Fixture(PickerModel::Options options = {})
    {
        PickerActions actions;
        actions.onPick = [this](const PickIntent& intent) { picks.append(intent); };
        actions.close = [this] { journal.append("close"); };
        actions.addPendingTask = [this](const QString& title) { journal.append("add " + title); };
        actions.removePendingTask = [this](const QUuid&) { journal.append("remove"); };
        actions.endDay = [this] { journal.append("endDay"); };
        actions.openSettings = [this] {
            // Writes down how many entries are left at the moment settings opens. That number
            // shows whether the drift entry was dropped before or after the call, which a plain
            // "settings" could not.
            journal.append(QStringLiteral("settings with %1 drift entries").arg(drift.entries().size()));
        };
        model = std::make_unique<PickerModel>(clock, &drift, actions, options);
        // The two cards differ in section and rank, so they form two groups, and "Fix login" with
        // rank 0 comes ahead of "Ship it" with rank 1 in both layouts.
        source.answer = {candidate("trello", "c1", "Fix login", 0, "Board", "Doing"),
                         candidate("trello", "c2", "Ship it", 1, "Board", "Next")};
        model->setSources({&source});
        QObject::connect(model.get(), &PickerModel::focusFieldRequested, [this] { ++focusRequests; });
    }

    FakeClock clock;
    SchemaDriftStore drift;
    QStringList sourceCalls;
    FakeSource source{QStringLiteral("trello"), QStringLiteral("Trello"), &sourceCalls};
    QStringList journal;
    QList<PickIntent> picks;
    int focusRequests = 0;
    // Has to stay the last member. Members are destroyed in reverse order, so the model goes
    // first, while the clock, drift store, source and counters that it and its callbacks point to
    // are still alive.
    std::unique_ptr<PickerModel> model;
};

TEST(PickerModel, EachRowAndTheTypedTextHandOverTheirOwnPick)
{
    const VelledItem pending = pendingTask(QStringLiteral("Call Sam"));
    TaskCandidate card = candidate("trello", "c9", "Review PR");
    card.parentExternalId = QStringLiteral("board1");

    const struct {
        const char* name;
        std::function<void(PickerModel&)> act;
        std::optional<PickIntent> expected;
    } cases[] = {
        {"typed text, trimmed",
         [](PickerModel& m) {
             m.setDraftName(QStringLiteral("  Write report \n"));
             m.commitDraft();
         },
         PickIntent{QStringLiteral("Write report"), std::nullopt, std::nullopt}},
        {"blank text does nothing",
         [](PickerModel& m) {
             m.setDraftName(QStringLiteral("   "));
             m.submit();
         },
         std::nullopt},
        {"candidate row", [&](PickerModel& m) { m.pickCandidate(card); },
         PickIntent{QStringLiteral("Review PR"),
                    SourceReference{QStringLiteral("trello"), QStringLiteral("c9"), QStringLiteral("board1")}, std::nullopt}},
        {"pending row", [&](PickerModel& m) { m.pickPending(pending); },
         PickIntent{QStringLiteral("Call Sam"), std::nullopt, pending.id}},
    };
    // A new fixture for each case is needed because one showing gives one pick; with a shared
    // model the second case would find its pick already spent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.model->shown();
        c.act(*f.model);
        if (c.expected) {
            ASSERT_EQ(f.picks.size(), 1);
            EXPECT_EQ(f.picks[0], *c.expected);
        } else {
            EXPECT_TRUE(f.picks.isEmpty());
        }
    }
}

TEST(PickerModel, ReturnPicksOncePerShowing)
{
    Fixture f;
    f.model->shown();
    f.model->setDraftName(QStringLiteral("Write report"));
    // Three tries in one showing, two by submit() and one by row, must give a single pick: the
    // limit belongs to the showing and not to the way of picking.
    f.model->submit();
    f.model->submit();
    f.model->pickCandidate(candidate("trello", "c1", "Fix login"));
    EXPECT_EQ(f.picks.size(), 1);
    EXPECT_EQ(f.model->draftName(), QStringLiteral("Write report")) << "the field keeps its text";

    // Hiding and showing again allows another pick. No text is typed in between, so the second
    // pick also needs the draft to have outlived the hiding.
    f.model->hidden();
    f.model->shown();
    f.model->submit();
    EXPECT_EQ(f.picks.size(), 2);
}

TEST(PickerModel, ArrowsWalkPendingRowsThenCandidatesAndReturnPicksTheHighlightedOne)
{
    Fixture f;
    const VelledItem pending = pendingTask(QStringLiteral("Call Sam"));
    f.model->setPendingTasks({pending});
    f.model->shown();
    // One pending row and two candidates. The candidates count already, because the ungated load
    // ended inside shown().
    ASSERT_EQ(f.model->navigableRows().size(), 3);

    // No highlight acts as a place just before row 0, and both ends hold instead of wrapping. Up
    // from nothing stays at nothing, down from row 2 stays at 2, and a step of 2 from nothing
    // lands on row 1.
    const struct {
        int delta;
        std::optional<int> highlight;
    } steps[] = {{-1, std::nullopt}, {1, 0}, {1, 1}, {1, 2}, {1, 2}, {-1, 1}, {-1, 0}, {-1, std::nullopt}, {2, 1}};
    for (const auto& s : steps) {
        f.model->moveHighlight(s.delta);
        EXPECT_EQ(f.model->highlightedRow(), s.highlight);
    }
    // Row 1 is the first group's candidate.
    f.model->setDraftName(QStringLiteral("x"));
    EXPECT_EQ(f.model->highlightedRow(), std::nullopt) << "typing starts over";
    // Emptying the field brings the pending row back into the list, so two steps from no highlight
    // reach row 1 again, which is "Fix login".
    f.model->setDraftName(QString());
    f.model->moveHighlight(2);
    f.model->submit();
    ASSERT_EQ(f.picks.size(), 1);
    EXPECT_EQ(f.picks[0].name, QStringLiteral("Fix login"));
}

TEST(PickerModel, CreateTaskForLaterAddsThePendingTaskAndStartsOver)
{
    Fixture f;
    f.model->shown();
    // Taken after shown(), so that a focus request made by the showing itself cannot satisfy the
    // check further down.
    const int focusBefore = f.focusRequests;

    f.model->setDraftName(QStringLiteral("   "));
    f.model->createTaskForLater();
    EXPECT_TRUE(f.journal.isEmpty()) << "blank text adds nothing";

    Gate gate;
    f.model->setDraftName(QStringLiteral("  Write report "));
    // Gives a load delayed by the typing time to finish before the gate is set and the journal
    // cleared. Otherwise its calls could mix with those of the reload under test.
    f.clock.advance(150ms);
    ASSERT_EQ(f.model->sourceSuggestions().size(), 2);
    // Set only now, so that the reload stops inside its fetch and the empty list in between can be
    // seen.
    f.source.fetchGate = &gate;
    f.sourceCalls.clear();
    f.model->createTaskForLater();

    EXPECT_EQ(f.journal, QStringList{"add Write report"});
    EXPECT_EQ(f.model->draftName(), QString());
    EXPECT_TRUE(f.model->sourceSuggestions().isEmpty()) << "empty until the load for the cleared text is done";
    EXPECT_GT(f.focusRequests, focusBefore);
    EXPECT_EQ(f.sourceCalls, (QStringList{"trello status", "trello fetch[]"})) << "reloads at once";
    // open() also works through the queued events, so the two suggestions are there on the next
    // line without moving the clock.
    gate.open();
    EXPECT_EQ(f.model->sourceSuggestions().size(), 2);
}

TEST(PickerModel, FooterAndNoticeActionsCallTheStoreInOrder)
{
    Fixture f;
    f.drift.setEntries({{"notion:db1", "notion", "db1", "Tasks", SchemaDriftStore::MissingItem{}},
                        {"trello:b2", "trello", "b2", "Board", SchemaDriftStore::InvalidProperty{"Status"}}});
    f.model->fixDrift(QStringLiteral("notion:db1"));
    f.model->removePending(QUuid::createUuid());
    f.model->endDay();
    // Two entries went in and settings sees one, so the fixed entry is removed before settings
    // opens. The single "close" after "endDay" shows that ending the day closes the picker while
    // the other two actions leave it open.
    EXPECT_EQ(f.journal, (QStringList{"settings with 1 drift entries", "remove", "endDay", "close"}));
    EXPECT_TRUE(f.picks.isEmpty());
}

TEST(PickerModel, HoverStaysWithTheRowEnteredLast)
{
    Fixture f;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    f.model->hoverEnter(a);
    f.model->hoverEnter(b);
    // When the pointer moves from a to b, the leave of a can arrive after the enter of b. A leave
    // therefore clears the hover only if it names the row that is hovered now.
    f.model->hoverLeave(a);
    EXPECT_EQ(f.model->hoveredPendingId(), b);
    f.model->hoverLeave(b);
    EXPECT_EQ(f.model->hoveredPendingId(), std::nullopt);
}

TEST(PickerModel, OfflineHidesFailuresBehindTheBannerWithoutReloading)
{
    Fixture f;
    f.source.failure = std::make_exception_ptr(SourceError::networkUnavailable());
    f.model->shown();
    ASSERT_EQ(f.model->sourceFailures().size(), 1);
    EXPECT_EQ(f.model->shownFailures().size(), 1);
    EXPECT_FALSE(f.model->showsOfflineBanner());

    // Clears the calls of the first load, so that the last check sees just what the two online
    // changes caused, which must be nothing.
    f.sourceCalls.clear();
    f.model->setOnline(false);
    EXPECT_TRUE(f.model->shownFailures().isEmpty());
    EXPECT_TRUE(f.model->showsOfflineBanner());
    EXPECT_EQ(f.model->sourceFailures().size(), 1);

    f.model->setOnline(true);
    EXPECT_EQ(f.model->shownFailures(), f.model->sourceFailures());
    EXPECT_TRUE(f.sourceCalls.isEmpty());
}

TEST(PickerModel, ASlowSourceNeverHoldsUpThePendingListOrTheField)
{
    Fixture f;
    Gate gate;
    f.source.fetchGate = &gate;
    f.model->setPendingTasks({pendingTask(QStringLiteral("Write report")), pendingTask(QStringLiteral("Call Sam"))});
    f.model->shown();
    f.model->setDraftName(QStringLiteral("sam"));
    // The fetch is still held here, so this passes only if the pending rows are filtered without
    // waiting for the source.
    ASSERT_EQ(f.model->filteredPending().size(), 1);
    EXPECT_EQ(f.model->filteredPending()[0].title, QStringLiteral("Call Sam"));

    // The picker goes away before the source answers: nothing arrives afterwards.
    f.model->hidden();
    gate.open();
    // Opening the gate frees the load that shown() began; moving the clock on covers a load that
    // the typing may have put off. Neither may fill the list once the picker is hidden.
    f.clock.advance(1s);
    EXPECT_TRUE(f.model->sourceSuggestions().isEmpty());
}

TEST(PickerModel, LayoutAndHeaderFollowTheOptions)
{
    // The first option changes just the header and the second just the layout. The layout not in
    // use stays empty: two flat rows go with no groups, and two groups with no flat rows.
    const struct {
        PickerModel::Options options;
        const char* header;
        int flatRows;
        int groups;
    } cases[] = {
        {{false, false}, "What's the one thing?", 0, 2},
        {{true, false}, "Switch to", 0, 2},
        {{false, true}, "What's the one thing?", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        Fixture f(c.options);
        f.model->shown();
        EXPECT_EQ(f.model->headerText(), QString::fromUtf8(c.header));
        EXPECT_EQ(f.model->flatRows().size(), c.flatRows);
        EXPECT_EQ(f.model->groups().groups.size(), c.groups);
    }
}

} // namespace
