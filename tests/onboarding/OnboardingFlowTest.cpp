#include "onboarding/OnboardingFlow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velled {
namespace {

using Step = OnboardingFlow::Step;
using Tool = OnboardingFlow::ToolKind;
using Source = OnboardingFlow::SourceKind;
using NM = OnboardingFlow::NotionMode;
using enum OnboardingFlow::Step;

QList<NotionDatabaseItem> databases(std::initializer_list<const char*> ids)
{
    QList<NotionDatabaseItem> out;
    for (const char* id : ids)
        out << NotionDatabaseItem{QString::fromUtf8(id), QStringLiteral("DB %1").arg(QString::fromUtf8(id)), {}};
    return out;
}

// The worked first launch: Notion (databases), Trello and reminders.
struct WorkedFlow {
    OnboardingFlow flow;
    WorkedFlow()
    {
        flow.setSelectedTools({Tool::notion, Tool::trello, Tool::reminders});
        flow.setNotionMode(NM::database);
        flow.rebuildPendingSources();
    }
};

TEST(OnboardingFlow, StepListsOfAFirstLaunch)
{
    struct Case {
        const char* name;
        QSet<Tool> tools;
        std::optional<NM> mode;
        QList<Step> expected;
    };
    const QList<Case> cases{
        {"no tool", {}, std::nullopt, {welcome, founderNote, toolPicker, dayLine, firstVell, finale}},
        {"notion without a mode", {Tool::notion}, std::nullopt,
         {welcome, founderNote, toolPicker, notionMode, dayLine, firstVell, finale}},
        {"notion both", {Tool::notion}, NM::both,
         {welcome, founderNote, toolPicker, notionMode, connectSource, pickDatabase, connectSource, pickDatabase,
          dayLine, firstVell, finale}},
        {"reminders gets the time window but no source-complete", {Tool::reminders}, std::nullopt,
         {welcome, founderNote, toolPicker, connectSource, pickDatabase, pickTimeWindow, dayLine, firstVell, finale}},
        {"obsidian reads its mode", {Tool::obsidian}, std::nullopt,
         {welcome, founderNote, toolPicker, connectSource, obsidianMode, dayLine, firstVell, finale}},
        {"worked example", {Tool::notion, Tool::trello, Tool::reminders}, NM::database,
         {welcome, founderNote, toolPicker, notionMode, connectSource, pickDatabase, connectSource, pickDatabase,
          connectSource, pickDatabase, pickTimeWindow, dayLine, firstVell, finale}},
    };
    for (const Case& c : cases) {
        OnboardingFlow flow;
        flow.setSelectedTools(c.tools);
        flow.setNotionMode(c.mode);
        flow.rebuildPendingSources();
        EXPECT_EQ(flow.steps(), c.expected) << c.name;
    }
}

TEST(OnboardingFlow, WorkedFirstLaunchMovesItemToItemAndSourceToSource)
{
    WorkedFlow w;
    OnboardingFlow& flow = w.flow;
    EXPECT_EQ(flow.pendingSources(), (QList<Source>{Source::notionDatabase(), Source::trello(), Source::reminders()}));
    ASSERT_EQ(flow.steps().size(), 14);

    flow.setCurrentStepIndex(5);
    flow.setNotionDatabases(databases({"a", "b", "c"}));
    flow.setSelectedNotionDatabaseIds({QStringLiteral("b"), QStringLiteral("a")});
    ASSERT_EQ(flow.steps().size(), 18);
    flow.advance();
    EXPECT_EQ(flow.currentStep(), markDoing);
    // In the order of the loaded list, not the order of ticking.
    EXPECT_EQ(flow.currentItemName(), (OnboardingFlow::ItemName{QStringLiteral("DB a"), 2, 1}));

    flow.advance();
    ASSERT_EQ(flow.currentStepIndex(), 7);
    flow.advanceToNextItem();
    EXPECT_EQ(flow.currentStepIndex(), 8);
    EXPECT_EQ(flow.currentItemName(), (OnboardingFlow::ItemName{QStringLiteral("DB b"), 2, 2}));

    flow.advance();
    flow.advanceToNextItem(); // last item: on to the next source
    EXPECT_EQ(flow.steps().size(), 14);
    EXPECT_EQ(flow.currentSourceIndex(), 1);
    EXPECT_EQ(flow.currentStepIndex(), 6);
    EXPECT_EQ(flow.currentSource(), Source::trello());
    EXPECT_TRUE(flow.selectedNotionDatabaseIds().isEmpty());

    // One Trello board: mapping at 8 and 9, then the reminders connect step.
    flow.setTrelloBoards({{QStringLiteral("t1"), QStringLiteral("Board"), {}, false}});
    flow.setSelectedTrelloBoardIds({QStringLiteral("t1")});
    ASSERT_EQ(flow.steps().size(), 16);
    flow.setCurrentStepIndex(9);
    flow.advanceToNextItem();
    EXPECT_EQ(flow.currentStepIndex(), 8);
    EXPECT_EQ(flow.currentStep(), connectSource);
    EXPECT_EQ(flow.currentSource(), Source::reminders());

    flow.setCurrentStepIndex(10);
    EXPECT_EQ(flow.currentStep(), pickTimeWindow);
    EXPECT_FALSE(flow.currentSource().has_value());
    flow.advanceToNextSource();
    EXPECT_EQ(flow.currentStep(), dayLine);
    EXPECT_EQ(flow.currentStepIndex(), 11);
}

TEST(OnboardingFlow, ForwardBackAndSkip)
{
    struct Case {
        const char* name;
        qint64 start;
        std::function<void(OnboardingFlow&)> act;
        qint64 expectedIndex;
    };
    const QList<Case> cases{
        {"advance", 0, [](OnboardingFlow& f) { f.advance(); }, 1},
        {"advance stops at the last step", 13, [](OnboardingFlow& f) { f.advance(); }, 13},
        {"back", 4, [](OnboardingFlow& f) { f.goBack(); }, 3},
        {"back stops at the first step", 0, [](OnboardingFlow& f) { f.goBack(); }, 0},
        {"skip jumps to the finale", 6, [](OnboardingFlow& f) { f.jumpToFinale(); }, 13},
    };
    for (const Case& c : cases) {
        WorkedFlow w;
        w.flow.setCurrentStepIndex(c.start);
        c.act(w.flow);
        EXPECT_EQ(w.flow.currentStepIndex(), c.expectedIndex) << c.name;
    }
}

TEST(OnboardingFlow, BackTakesTheSourceAndItemOfTheStepItLandsOn)
{
    WorkedFlow w;
    OnboardingFlow& flow = w.flow;
    flow.setCurrentStepIndex(5);
    flow.setNotionDatabases(databases({"a", "b"}));
    flow.setSelectedNotionDatabaseIds({QStringLiteral("a"), QStringLiteral("b")});
    flow.advance();
    flow.advance();
    flow.advanceToNextItem(); // the second database's mark-doing
    ASSERT_EQ(flow.currentStepIndex(), 8);

    QSignalSpy changed(&flow, &OnboardingFlow::changed);
    flow.goBack();
    EXPECT_EQ(changed.size(), 1); // one change for the step and its item
    EXPECT_EQ(flow.currentStep(), markDone);
    EXPECT_EQ(flow.currentItemName(), (OnboardingFlow::ItemName{QStringLiteral("DB a"), 2, 1}));
    flow.advanceToNextItem();
    EXPECT_EQ(flow.currentItemName(), (OnboardingFlow::ItemName{QStringLiteral("DB b"), 2, 2}));

    // Across a source: Trello's connect step back to Notion's pick step, as Notion.
    flow.advance();
    flow.advanceToNextItem();
    ASSERT_EQ(flow.currentSource(), Source::trello());
    flow.goBack();
    EXPECT_EQ(flow.currentStep(), pickDatabase);
    EXPECT_EQ(flow.currentSource(), Source::notionDatabase());
    EXPECT_EQ(flow.currentItemInSourceIndex(), 0);

    // From the day-line back into the reminders time window: its Continue ends the sources.
    flow.setCurrentStepIndex(flow.steps().indexOf(dayLine));
    flow.setCurrentSourceIndex(0);
    flow.goBack();
    EXPECT_EQ(flow.currentStep(), pickTimeWindow);
    EXPECT_EQ(flow.currentSourceIndex(), 2);
    flow.advanceToNextSource();
    EXPECT_EQ(flow.currentStep(), dayLine);
}

TEST(OnboardingFlow, ASettingsRunMovesOnToTheNextSourcesFirstStep)
{
    OnboardingFlow flow;
    flow.notionConnected = [] { return true; };
    flow.setMode(OnboardingFlow::AddSource{Source::notionPage()});
    flow.setPendingSources({Source::notionPage(), Source::reminders()});
    int terminated = 0;
    flow.onTerminate = [&] { ++terminated; };
    ASSERT_EQ(flow.steps(), (QList<Step>{pickDatabase, connectSource, pickDatabase, pickTimeWindow, sourceComplete}));
    flow.advanceToNextSource();
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(flow.currentStepIndex(), 1);
    EXPECT_EQ(flow.currentSource(), Source::reminders());
    flow.goBack();
    EXPECT_EQ(flow.currentSource(), Source::notionPage());
    flow.advance();
    for (int i = 0; i < 3; ++i)
        flow.advance();
    ASSERT_EQ(flow.currentStep(), sourceComplete);
    flow.advanceToNextSource(); // past the last source: the run ends
    EXPECT_EQ(terminated, 1);
}

TEST(OnboardingFlow, WhereSkipIsOffered)
{
    struct Case {
        Step step;
        bool expected;
    };
    const QList<Case> cases{{welcome, false},       {founderNote, false}, {toolPicker, false},
                            {notionMode, false},    {connectSource, true}, {pickDatabase, true},
                            {pickTimeWindow, true}, {dayLine, false},      {firstVell, false},
                            {finale, false}};
    for (const Case& c : cases) {
        WorkedFlow w;
        w.flow.setCurrentStepIndex(w.flow.steps().indexOf(c.step));
        EXPECT_EQ(w.flow.canSkipCurrentStep(), c.expected) << OnboardingFlow::stepName(c.step).toStdString();
    }
    WorkedFlow answered;
    answered.flow.setCurrentStepIndex(answered.flow.steps().indexOf(dayLine));
    answered.flow.setReserveSpaceDecided(true);
    EXPECT_TRUE(answered.flow.canSkipCurrentStep());
    WorkedFlow guarded;
    guarded.flow.windowGuardianActive = [] { return true; };
    guarded.flow.setCurrentStepIndex(guarded.flow.steps().indexOf(dayLine));
    EXPECT_TRUE(guarded.flow.canSkipCurrentStep());
}

TEST(OnboardingFlow, SettingsRunsAddAndRemap)
{
    struct Case {
        const char* name;
        OnboardingFlow::Mode mode;
        QList<Source> pending;
        bool connected;
        QList<Step> expected;
    };
    const QList<Case> cases{
        {"notion with a token starts at the pick step", OnboardingFlow::AddSource{Source::notionDatabase()},
         {Source::notionDatabase()}, true, {pickDatabase}},
        {"trello without a token connects first", OnboardingFlow::AddSource{Source::trello()}, {Source::trello()}, false,
         {connectSource, pickDatabase}},
        {"reminders always connects and confirms", OnboardingFlow::AddSource{Source::reminders()}, {Source::reminders()},
         true, {connectSource, pickDatabase, pickTimeWindow, sourceComplete}},
        {"obsidian with a vault is only its mode", OnboardingFlow::AddSource{Source::obsidian()}, {Source::obsidian()},
         true, {obsidianMode}},
        {"no pending source", OnboardingFlow::AddSource{Source::obsidian()}, {}, false, {connectSource}},
        {"remap a board", OnboardingFlow::ReconfigureSource{Source::trello(), QStringLiteral("b1")}, {Source::trello()},
         true, {markDoing, markDone}},
        {"remap a page source has nothing to map", OnboardingFlow::ReconfigureSource{Source::notionPage(), {}},
         {Source::notionPage()}, true, {connectSource}},
    };
    for (const Case& c : cases) {
        OnboardingFlow flow;
        flow.setMode(c.mode);
        flow.setPendingSources(c.pending);
        const bool connected = c.connected;
        flow.notionConnected = flow.trelloConnected = flow.obsidianConnected = [connected] { return connected; };
        EXPECT_EQ(flow.steps(), c.expected) << c.name;
    }
}

TEST(OnboardingFlow, RemapRunEndsThroughOnTerminate)
{
    OnboardingFlow flow;
    flow.setMode(OnboardingFlow::ReconfigureSource{Source::trello(), QStringLiteral("b1")});
    flow.setPendingSources({Source::trello()});
    int terminated = 0;
    flow.onTerminate = [&] { ++terminated; };
    EXPECT_FALSE(flow.currentItemName().has_value()); // no boards loaded
    flow.advance();
    flow.advanceToNextItem();
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(flow.currentStepIndex(), 1);
    // Skip in a settings run moves to the last step.
    flow.setCurrentStepIndex(0);
    flow.jumpToFinale();
    EXPECT_EQ(flow.currentStepIndex(), 1);
}

TEST(OnboardingFlow, PruningAndRebuildingFollowTheTools)
{
    OnboardingFlow flow;
    flow.setSelectedTools({Tool::notion, Tool::trello});
    flow.setNotionMode(NM::page);
    flow.setSelectedNotionDatabaseIds({QStringLiteral("d")});
    flow.setSelectedNotionPageIds({QStringLiteral("p")});
    flow.setSelectedTrelloBoardIds({QStringLiteral("t")});
    flow.pruneSelections();
    EXPECT_TRUE(flow.selectedNotionDatabaseIds().isEmpty());
    EXPECT_EQ(flow.selectedNotionPageIds(), QSet<QString>{QStringLiteral("p")});

    flow.toggleTool(Tool::notion);
    flow.toggleTool(Tool::trello);
    flow.pruneSelections();
    EXPECT_FALSE(flow.notionMode().has_value());
    EXPECT_TRUE(flow.selectedNotionPageIds().isEmpty());
    EXPECT_TRUE(flow.selectedTrelloBoardIds().isEmpty());

    // Rebuilding restarts the positions but leaves the step where it is.
    flow.setSelectedTools({Tool::obsidian, Tool::trello});
    flow.setCurrentStepIndex(2);
    flow.setCurrentSourceIndex(1);
    flow.rebuildPendingSources();
    EXPECT_EQ(flow.pendingSources(), (QList<Source>{Source::trello(), Source::obsidian()}));
    EXPECT_EQ(flow.currentSourceIndex(), 0);
    EXPECT_EQ(flow.currentStepIndex(), 2);
}

// What the run saved for a source goes back when the run moves on from the source's pick
// step without the item ticked (whichever way: Continue, "Skip this source", the footer's
// "Skip"), or leaves the tool choice without the source. Going back decides nothing.
TEST(OnboardingFlow, WhatTheRunSavedGoesBackWhenItsSourceIsLeft)
{
    const auto onDatabasePick = [](OnboardingFlow& f) {
        f.setCurrentStepIndex(f.steps().indexOf(pickDatabase));
        ASSERT_EQ(f.currentSource(), Source::notionDatabase());
    };
    struct Case {
        const char* name;
        std::function<void(OnboardingFlow&)> leave;
        QStringList undone;
    };
    const QList<Case> cases{
        {"footer Skip from the pick, nothing ticked",
         [&](OnboardingFlow& f) {
             onDatabasePick(f);
             f.jumpToFinale();
         },
         {QStringLiteral("database d1")}},
        {"footer Skip from the pick, the item ticked",
         [&](OnboardingFlow& f) {
             onDatabasePick(f);
             f.setSelectedNotionDatabaseIds({QStringLiteral("d1")});
             f.jumpToFinale();
         },
         {}},
        {"Skip this source, the item ticked",
         [&](OnboardingFlow& f) {
             onDatabasePick(f);
             f.setSelectedNotionDatabaseIds({QStringLiteral("d1")});
             f.advanceToNextSource();
         },
         {}},
        {"back from the pick, nothing ticked",
         [&](OnboardingFlow& f) {
             onDatabasePick(f);
             f.goBack();
         },
         {}},
        {"the Notion mode now pages only",
         [](OnboardingFlow& f) {
             f.setNotionMode(NM::page);
             f.takeBackDroppedSources();
         },
         {QStringLiteral("database d1")}},
        {"Notion ticked again, its mode not chosen yet",
         [](OnboardingFlow& f) {
             f.setNotionMode(std::nullopt);
             f.takeBackDroppedSources();
         },
         {}},
        {"Trello un-ticked",
         [](OnboardingFlow& f) {
             f.setSelectedTools({Tool::notion});
             f.takeBackDroppedSources();
         },
         {QStringLiteral("board b1")}},
        {"no tool",
         [](OnboardingFlow& f) {
             f.setSelectedTools({});
             f.pruneSelections();
             f.takeBackDroppedSources();
         },
         {QStringLiteral("board b1"), QStringLiteral("database d1"), QStringLiteral("page p1")}},
    };
    for (const Case& c : cases) {
        OnboardingFlow flow;
        flow.setSelectedTools({Tool::notion, Tool::trello});
        flow.setNotionMode(NM::both);
        flow.rebuildPendingSources();
        QStringList undone;
        flow.recordRunSave(Source::notionDatabase(), QStringLiteral("d1"),
                           [&] { undone << QStringLiteral("database d1"); });
        flow.recordRunSave(Source::notionPage(), QStringLiteral("p1"), [&] { undone << QStringLiteral("page p1"); });
        flow.recordRunSave(Source::trello(), QStringLiteral("b1"), [&] { undone << QStringLiteral("board b1"); });
        c.leave(flow);
        undone.sort();
        EXPECT_EQ(undone, c.undone) << c.name;
        // Taken back once: a later exit finds nothing more of it.
        flow.setSelectedTools({});
        flow.takeBackDroppedSources();
        EXPECT_EQ(undone.size(), 3) << c.name;
    }
}

TEST(OnboardingFlow, OnlyRealChangesNotify)
{
    OnboardingFlow flow;
    QSignalSpy changed(&flow, &OnboardingFlow::changed);
    flow.setCurrentStepIndex(0);
    flow.setSelectedTools({});
    flow.jumpToFinale(); // moves to the finale: one change
    const int afterJump = changed.size();
    EXPECT_EQ(afterJump, 1);
    flow.jumpToFinale();
    EXPECT_EQ(changed.size(), afterJump);
}

TEST(OnboardingFlow, AFirstLaunchWithoutItsClosingStepsEndsWhereTheListEnds)
{
    // A build that offers only the first part of the tour.
    const auto firstPart = [](Step s) { return s < dayLine && s != markDoing && s != markDone && s != pickTimeWindow; };
    struct Case {
        const char* name;
        std::function<void(OnboardingFlow&)> act;
    };
    const QList<Case> cases{
        {"last source done", [](OnboardingFlow& f) {
             f.setCurrentStepIndex(f.steps().indexOf(obsidianMode));
             f.advanceToNextSource();
         }},
        {"no tools", [](OnboardingFlow& f) {
             f.setSelectedTools({});
             f.rebuildPendingSources();
             f.setCurrentStepIndex(2);
             f.advance();
         }},
        {"skip", [](OnboardingFlow& f) {
             f.setCurrentStepIndex(f.steps().indexOf(connectSource));
             f.jumpToFinale();
         }},
    };
    for (const Case& c : cases) {
        OnboardingFlow flow;
        flow.setOfferedSteps(firstPart);
        flow.setSelectedTools({Tool::obsidian});
        flow.rebuildPendingSources();
        ASSERT_EQ(flow.steps(), (QList<Step>{welcome, founderNote, toolPicker, connectSource, obsidianMode}));
        int finished = 0;
        flow.onTerminate = [&] { ++finished; };
        c.act(flow);
        EXPECT_EQ(finished, 1) << c.name;
    }
}

} // namespace
} // namespace velled
