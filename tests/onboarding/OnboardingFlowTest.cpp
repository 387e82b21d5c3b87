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

// Every save of a run, by source: the items of the pick steps and the settings of
// reminders and Obsidian. Each undo writes its name into `undone`.
struct RecordedRun {
    OnboardingFlow flow;
    QStringList undone;

    RecordedRun()
    {
        flow.setSelectedTools({Tool::notion, Tool::trello, Tool::reminders, Tool::obsidian});
        flow.setNotionMode(NM::both);
        flow.rebuildPendingSources();
        const auto log = [this](const char* name) { return [this, name] { undone << QString::fromUtf8(name); }; };
        flow.recordRunSave(Source::notionDatabase(), QStringLiteral("d1"), log("database d1"));
        flow.recordRunSave(Source::notionDatabase(), QStringLiteral("d2"), log("database d2"));
        flow.recordRunSave(Source::notionPage(), QStringLiteral("p1"), log("page p1"));
        flow.recordRunSave(Source::trello(), QStringLiteral("b1"), log("board b1"));
        flow.recordRunSetting(Source::reminders(), QStringLiteral("folder"),
                              {.undo = log("reminders folder"), .followsTicks = true});
        flow.recordRunSetting(Source::reminders(), QStringLiteral("lists"),
                              {.undo = log("reminders lists"), .followsTicks = true});
        // The lists the pick step saved: "work" among them.
        flow.recordRunSetting(Source::reminders(), QStringLiteral("picked lists"),
                              {.staysWithTicks = [](const QSet<QString>& t) { return t.contains(QStringLiteral("work")); },
                               .keepTicked = [this](const QSet<QString>&) { undone << QStringLiteral("kept work"); }});
        flow.recordRunSetting(Source::reminders(), QStringLiteral("time window"), {.undo = log("reminders time window")});
        flow.recordRunSetting(Source::obsidian(), QStringLiteral("vault"), {.undo = log("vault")});
        flow.recordRunSetting(Source::obsidian(), QStringLiteral("reading mode"), {.undo = log("reading mode")});
        // A second save of a key in the run keeps the first one's value from before.
        flow.recordRunSetting(Source::obsidian(), QStringLiteral("vault"), {.undo = log("vault again")});
        flow.recordRunSave(Source::trello(), QStringLiteral("b1"), log("board b1 again"));
    }
    // Shows the step of the source, as a move of the flow would.
    void at(Step step, Source source)
    {
        const QList<OnboardingFlow::StepEntry> entries = flow.stepEntries();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const auto& e = entries.at(i);
            if (e.step == step && e.source && flow.pendingSources().at(*e.source) == source) {
                flow.setCurrentSourceIndex(*e.source);
                flow.setCurrentItemInSourceIndex(e.item);
                flow.setCurrentStepIndex(i);
                return;
            }
        }
        FAIL() << "no " << OnboardingFlow::stepName(step).toStdString() << " step for the source";
    }
};

// What a run saved for a source goes back to its value from before the run when the
// source is left by Skip from any of its steps (its own "Skip this source" or the
// footer's Skip), or its tool is dropped; what is ticked on the pick step being left
// stays, with the settings its items are read through. Finishing a source keeps what it
// saved, and no other source's saves move.
TEST(OnboardingFlow, WhatTheRunSavedGoesBackWhenItsSourceIsLeft)
{
    enum class Leave { skipSource, footerSkip, goOn, nextSource, nextItem, back, dropped };
    struct Case {
        const char* name;
        Step step;
        Source source;
        QSet<QString> ticked; // the selection of the source's pick step
        Leave leave;
        QStringList undone;
        std::function<void(OnboardingFlow&)> drop = {};
    };
    const QStringList databases{QStringLiteral("database d1"), QStringLiteral("database d2")};
    const QStringList reminders{QStringLiteral("reminders folder"), QStringLiteral("reminders lists"),
                                QStringLiteral("reminders time window")};
    const QStringList obsidian{QStringLiteral("reading mode"), QStringLiteral("vault")};
    const QSet<QString> d1{QStringLiteral("d1")};
    const QList<Case> cases{
        {"databases: Skip on the connect step", connectSource, Source::notionDatabase(), d1, Leave::skipSource, databases},
        {"databases: Skip on the pick step, nothing ticked", pickDatabase, Source::notionDatabase(), {}, Leave::skipSource,
         databases},
        {"databases: Skip on the pick step, d1 ticked", pickDatabase, Source::notionDatabase(), d1, Leave::skipSource,
         {QStringLiteral("database d2")}},
        {"databases: Skip on the mark-doing step", markDoing, Source::notionDatabase(), d1, Leave::skipSource, databases},
        {"databases: Skip on the mark-done step", markDone, Source::notionDatabase(), d1, Leave::skipSource, databases},
        {"databases: footer Skip on the connect step", connectSource, Source::notionDatabase(), d1, Leave::footerSkip,
         databases},
        {"databases: footer Skip on the pick step, d1 ticked", pickDatabase, Source::notionDatabase(), d1,
         Leave::footerSkip, {QStringLiteral("database d2")}},
        {"databases: footer Skip on the mark-done step", markDone, Source::notionDatabase(), d1, Leave::footerSkip,
         databases},
        {"databases: Continue on the pick step, d1 ticked", pickDatabase, Source::notionDatabase(), d1, Leave::goOn,
         {QStringLiteral("database d2")}},
        {"databases: the last item mapped", markDone, Source::notionDatabase(), d1, Leave::nextItem, {}},
        {"databases: back from the pick step", pickDatabase, Source::notionDatabase(), {}, Leave::back, {}},
        {"pages: Skip on the connect step", connectSource, Source::notionPage(), {}, Leave::skipSource,
         {QStringLiteral("page p1")}},
        {"pages: Skip on the pick step, nothing ticked", pickDatabase, Source::notionPage(), {}, Leave::skipSource,
         {QStringLiteral("page p1")}},
        {"pages: Skip on the pick step, p1 ticked", pickDatabase, Source::notionPage(), {QStringLiteral("p1")},
         Leave::skipSource, {}},
        {"pages: footer Skip on the pick step, nothing ticked", pickDatabase, Source::notionPage(), {},
         Leave::footerSkip, {QStringLiteral("page p1")}},
        {"pages: Continue on the pick step, p1 ticked", pickDatabase, Source::notionPage(), {QStringLiteral("p1")},
         Leave::nextSource, {}},
        {"boards: Skip on the connect step", connectSource, Source::trello(), {}, Leave::skipSource,
         {QStringLiteral("board b1")}},
        {"boards: Skip on the pick step, nothing ticked", pickDatabase, Source::trello(), {}, Leave::skipSource,
         {QStringLiteral("board b1")}},
        {"boards: Skip on the mark-doing step", markDoing, Source::trello(), {QStringLiteral("b1")}, Leave::skipSource,
         {QStringLiteral("board b1")}},
        {"boards: footer Skip on the mark-done step", markDone, Source::trello(), {QStringLiteral("b1")},
         Leave::footerSkip, {QStringLiteral("board b1")}},
        {"reminders: Skip on the connect step", connectSource, Source::reminders(), {QStringLiteral("work")},
         Leave::skipSource, reminders},
        {"reminders: footer Skip on the connect step", connectSource, Source::reminders(), {}, Leave::footerSkip,
         reminders},
        {"reminders: Skip on the pick step, nothing ticked", pickDatabase, Source::reminders(), {}, Leave::skipSource,
         reminders},
        {"reminders: Skip on the pick step, a saved list ticked", pickDatabase, Source::reminders(),
         {QStringLiteral("work")}, Leave::skipSource, {QStringLiteral("kept work"), QStringLiteral("reminders time window")}},
        {"reminders: Skip on the pick step, a list not saved ticked", pickDatabase, Source::reminders(),
         {QStringLiteral("home")}, Leave::skipSource, reminders},
        {"reminders: footer Skip on the time-window step", pickTimeWindow, Source::reminders(), {QStringLiteral("work")},
         Leave::footerSkip, reminders},
        {"reminders: Continue on the time-window step", pickTimeWindow, Source::reminders(), {}, Leave::nextSource, {}},
        {"obsidian: Skip on the connect step", connectSource, Source::obsidian(), {}, Leave::skipSource, obsidian},
        {"obsidian: footer Skip on the connect step", connectSource, Source::obsidian(), {}, Leave::footerSkip, obsidian},
        {"obsidian: Continue on the mode step", obsidianMode, Source::obsidian(), {}, Leave::nextSource, {}},
        {"the Notion mode now pages only", toolPicker, Source::notionDatabase(), {}, Leave::dropped, databases,
         [](OnboardingFlow& f) { f.setNotionMode(NM::page); }},
        {"Notion ticked again, its mode not chosen yet", toolPicker, Source::notionDatabase(), {}, Leave::dropped, {},
         [](OnboardingFlow& f) { f.setNotionMode(std::nullopt); }},
        {"Trello un-ticked", toolPicker, Source::trello(), {}, Leave::dropped, {QStringLiteral("board b1")},
         [](OnboardingFlow& f) { f.toggleTool(Tool::trello); }},
        {"Reminders un-ticked", toolPicker, Source::reminders(), {}, Leave::dropped, reminders,
         [](OnboardingFlow& f) { f.toggleTool(Tool::reminders); }},
        {"Obsidian un-ticked", toolPicker, Source::obsidian(), {}, Leave::dropped, obsidian,
         [](OnboardingFlow& f) { f.toggleTool(Tool::obsidian); }},
        {"no tool", toolPicker, Source::obsidian(), {}, Leave::dropped,
         QStringList{QStringLiteral("board b1"), QStringLiteral("page p1")} + databases + reminders + obsidian,
         [](OnboardingFlow& f) {
             f.setSelectedTools({});
             f.pruneSelections();
         }},
    };
    QStringList everything = QStringList{QStringLiteral("board b1"), QStringLiteral("page p1")} + databases + reminders + obsidian;
    everything.sort();
    for (const Case& c : cases) {
        RecordedRun run;
        OnboardingFlow& flow = run.flow;
        switch (c.source.kind) {
        case Source::Kind::notionDatabase: flow.setSelectedNotionDatabaseIds(c.ticked); break;
        case Source::Kind::notionPage: flow.setSelectedNotionPageIds(c.ticked); break;
        case Source::Kind::trello: flow.setSelectedTrelloBoardIds(c.ticked); break;
        case Source::Kind::reminders: flow.setSelectedRemindersListIds(c.ticked); break;
        case Source::Kind::obsidian: break;
        }
        if (c.leave == Leave::dropped)
            flow.setCurrentStepIndex(flow.steps().indexOf(toolPicker));
        else
            run.at(c.step, c.source);
        switch (c.leave) {
        case Leave::skipSource: flow.skipSource(); break;
        case Leave::footerSkip: flow.jumpToFinale(); break;
        case Leave::goOn: flow.advance(); break;
        case Leave::nextSource: flow.advanceToNextSource(); break;
        case Leave::nextItem: flow.advanceToNextItem(); break;
        case Leave::back: flow.goBack(); break;
        case Leave::dropped:
            c.drop(flow);
            flow.takeBackDroppedSources();
            break;
        }
        QStringList undone = run.undone;
        undone.sort();
        QStringList expected = c.undone;
        expected.sort();
        EXPECT_EQ(undone, expected) << c.name;
        // Taken back once: a later exit finds nothing more of it, and the rest still.
        flow.setSelectedTools({});
        flow.takeBackDroppedSources();
        run.undone.removeAll(QStringLiteral("kept work"));
        QStringList all = run.undone;
        all.sort();
        EXPECT_EQ(all, everything) << c.name;
        all.removeDuplicates();
        EXPECT_EQ(all.size(), run.undone.size()) << c.name;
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
