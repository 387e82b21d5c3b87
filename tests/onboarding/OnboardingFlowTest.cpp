/*
 * Drives the onboarding flow first as a bare state machine of steps, sources and items, then over
 * real stores that write to a settings file in a temporary folder. Navigation tests choose tools,
 * move the position and compare the step list and current source, which shift as items are ticked
 * and cleared. Storage tests open a source, save through the run the flow hands out for it, leave
 * it in some way, and compare file and stores with an earlier snapshot. A source must be opened
 * before it is saved, and items ticked before their mapping steps exist.
 */
#include "onboarding/OnboardingFlow.h"

#include "files/Defaults.h"
#include "onboarding/SourceTransactions.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velled {
namespace {

using Step = OnboardingFlow::Step;
using Tool = OnboardingFlow::ToolKind;
using Source = OnboardingFlow::SourceKind;
using NM = OnboardingFlow::NotionMode;
using enum OnboardingFlow::Step;

// Builds one item per id, in the order given, with a name derived from the id: "a" becomes id "a"
// and name "DB a". The item-name checks rely on that prefix, and the order matters because the
// flow walks items in list order.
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
        // Comes after both setters because the source list is derived from what they stored. The
        // result here is three sources: Notion databases, Trello, reminders.
        flow.rebuildPendingSources();
    }
};

TEST(OnboardingFlow, StepListsOfAFirstLaunch)
{
    // One row is a choice of tools and Notion mode with the full step list it must give. The mode
    // is optional because a user can tick Notion before answering how it is used.
    struct Case {
        const char* name;
        QSet<Tool> tools;
        std::optional<NM> mode;
        QList<Step> expected;
    };
    // The rows show how the list grows. The fixed opening and closing steps make six, each pending
    // source adds its connect and pick (or mode) steps, and reminders add a time window. Notion
    // without a mode adds the mode question but no source yet. No mapping steps appear, since
    // nothing is ticked.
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
        // Each row gets a fresh flow, and the streamed name tells which row failed, since all rows
        // share this one expectation.
        EXPECT_EQ(flow.steps(), c.expected) << c.name;
    }
}

TEST(OnboardingFlow, WorkedFirstLaunchMovesItemToItemAndSourceToSource)
{
    WorkedFlow w;
    OnboardingFlow& flow = w.flow;
    // The tools were given as a set, so this order comes from the flow itself and not from the
    // order of ticking.
    EXPECT_EQ(flow.pendingSources(), (QList<Source>{Source::notionDatabase(), Source::trello(), Source::reminders()}));
    ASSERT_EQ(flow.steps().size(), 14);

    // Index 5 is Notion's pick step: four opening steps at 0 to 3, Notion's connect step at 4,
    // then the pick.
    flow.setCurrentStepIndex(5);
    flow.setNotionDatabases(databases({"a", "b", "c"}));
    flow.setSelectedNotionDatabaseIds({QStringLiteral("b"), QStringLiteral("a")});
    // Two ticked databases add a mark-doing and a mark-done step each, so 14 becomes 18. They go
    // in right after the pick step, at 6 to 9, and push the later sources down by four.
    ASSERT_EQ(flow.steps().size(), 18);
    flow.advance();
    EXPECT_EQ(flow.currentStep(), markDoing);
    // In the order of the loaded list, not the order of ticking.
    EXPECT_EQ(flow.currentItemName(), (OnboardingFlow::ItemName{QStringLiteral("DB a"), 2, 1}));

    flow.advance();
    // Index 7 is mark-done of the first database, the last step of that item, from which the next
    // move goes to the second database's mark-doing.
    ASSERT_EQ(flow.currentStepIndex(), 7);
    flow.advanceToNextItem();
    EXPECT_EQ(flow.currentStepIndex(), 8);
    EXPECT_EQ(flow.currentItemName(), (OnboardingFlow::ItemName{QStringLiteral("DB b"), 2, 2}));

    flow.advance();
    flow.advanceToNextItem(); // last item: on to the next source
    // Finishing the source clears its ticks, which removes the four mapping steps. Trello's
    // connect step stood at 10 in the long list and is at 6 in the short one, so the index has to
    // be worked out after the list shrinks; an index kept from before would point at the wrong
    // step.
    EXPECT_EQ(flow.steps().size(), 14);
    EXPECT_EQ(flow.currentSourceIndex(), 1);
    EXPECT_EQ(flow.currentStepIndex(), 6);
    EXPECT_EQ(flow.currentSource(), Source::trello());
    EXPECT_TRUE(flow.selectedNotionDatabaseIds().isEmpty());

    // One Trello board: mapping at 8 and 9, then the reminders connect step.
    flow.setTrelloBoards({{QStringLiteral("t1"), QStringLiteral("Board"), {}, false}});
    flow.setSelectedTrelloBoardIds({QStringLiteral("t1")});
    // One board adds two steps to the 14. Trello's connect and pick are at 6 and 7.
    ASSERT_EQ(flow.steps().size(), 16);
    flow.setCurrentStepIndex(9);
    flow.advanceToNextItem();
    // The move from 9 would reach 10 in the 16-step list; with the board's two steps gone, the
    // reminders connect step is at 8.
    EXPECT_EQ(flow.currentStepIndex(), 8);
    EXPECT_EQ(flow.currentStep(), connectSource);
    EXPECT_EQ(flow.currentSource(), Source::reminders());

    flow.setCurrentStepIndex(10);
    EXPECT_EQ(flow.currentStep(), pickTimeWindow);
    // The time window belongs to reminders in the step entries, yet the flow reports no current
    // source there. Code that needs the source on this step has to go by the source index or the
    // entries.
    EXPECT_FALSE(flow.currentSource().has_value());
    // Reminders are the last source, so the move leads out of the source steps to the closing part
    // of the tour.
    flow.advanceToNextSource();
    EXPECT_EQ(flow.currentStep(), dayLine);
    EXPECT_EQ(flow.currentStepIndex(), 11);
}

TEST(OnboardingFlow, ForwardBackAndSkip)
{
    // A row starts a 14-step worked flow at an index, makes one move and names the index it must
    // end on. The valid range is 0 to 13, and both ends are tried.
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
    // From the pick step at 5, two advances reach mark-done of the first database at 7.
    flow.advance();
    flow.advance();
    flow.advanceToNextItem(); // the second database's mark-doing
    ASSERT_EQ(flow.currentStepIndex(), 8);

    // Created after the setup moves, so that it counts the signals of the step back alone.
    QSignalSpy changed(&flow, &OnboardingFlow::changed);
    flow.goBack();
    EXPECT_EQ(changed.size(), 1); // one change for the step and its item
    EXPECT_EQ(flow.currentStep(), markDone);
    EXPECT_EQ(flow.currentItemName(), (OnboardingFlow::ItemName{QStringLiteral("DB a"), 2, 1}));
    // Going forward again proves that the item position itself went back, and not just the name
    // shown. Had it stayed on the second item, this move would have left the source.
    flow.advanceToNextItem();
    EXPECT_EQ(flow.currentItemName(), (OnboardingFlow::ItemName{QStringLiteral("DB b"), 2, 2}));

    // Across a source: Trello's connect step back to Notion's pick step, as Notion.
    flow.advance();
    // The second database was the last item, so this ends Notion and lands on Trello's connect
    // step with Notion's ticks cleared. That is why the step before it is now the pick step and
    // not a mark-done.
    flow.advanceToNextItem();
    ASSERT_EQ(flow.currentSource(), Source::trello());
    flow.goBack();
    EXPECT_EQ(flow.currentStep(), pickDatabase);
    EXPECT_EQ(flow.currentSource(), Source::notionDatabase());
    EXPECT_EQ(flow.currentItemInSourceIndex(), 0);

    // From the day-line back into the reminders time window: its Continue ends the sources.
    flow.setCurrentStepIndex(flow.steps().indexOf(dayLine));
    // A source index that does not match the day-line. Going back must take the source from the
    // step it lands on, which gives 2 for reminders, instead of counting from this 0.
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
    // With Notion reported as connected, the page source needs no connect step, so the run opens
    // directly on its pick step at index 0.
    flow.notionConnected = [] { return true; };
    flow.setMode(OnboardingFlow::AddSource{Source::notionPage()});
    flow.setPendingSources({Source::notionPage(), Source::reminders()});
    int terminated = 0;
    flow.onTerminate = [&] { ++terminated; };
    // The first pick belongs to the pages, the rest to reminders. There are no opening or closing
    // tour steps in a settings run; the confirming step stands at the end instead.
    ASSERT_EQ(flow.steps(), (QList<Step>{pickDatabase, connectSource, pickDatabase, pickTimeWindow, sourceComplete}));
    flow.advanceToNextSource();
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(flow.currentStepIndex(), 1);
    EXPECT_EQ(flow.currentSource(), Source::reminders());
    // Going back over the boundary from index 1 to 0 has to change the source too, since both
    // sources have a pick step and the step alone would not tell them apart.
    flow.goBack();
    EXPECT_EQ(flow.currentSource(), Source::notionPage());
    flow.advance();
    // The advance above returned to index 1; three more go through 2 and 3 to the confirming step
    // at 4.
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
    // Skipping is offered on steps that belong to a source and refused on the tour's own steps.
    // The day-line is refused here because its question is still open; the two flows after the
    // loop cover the exceptions.
    const QList<Case> cases{{welcome, false},       {founderNote, false}, {toolPicker, false},
                            {notionMode, false},    {connectSource, true}, {pickDatabase, true},
                            {pickTimeWindow, true}, {dayLine, false},      {firstVell, false},
                            {finale, false}};
    for (const Case& c : cases) {
        WorkedFlow w;
        // Finds the first place of the step, so the connect and pick rows are checked on Notion,
        // at 4 and 5.
        w.flow.setCurrentStepIndex(w.flow.steps().indexOf(c.step));
        EXPECT_EQ(w.flow.canSkipCurrentStep(), c.expected) << OnboardingFlow::stepName(c.step).toStdString();
    }
    WorkedFlow answered;
    answered.flow.setCurrentStepIndex(answered.flow.steps().indexOf(dayLine));
    // Either of two things makes the day-line skippable: the question about reserving space has
    // been decided, or the callback says a window guardian is already active. Each is set on its
    // own flow, so that one cannot hide a failure of the other.
    answered.flow.setReserveSpaceDecided(true);
    EXPECT_TRUE(answered.flow.canSkipCurrentStep());
    WorkedFlow guarded;
    guarded.flow.windowGuardianActive = [] { return true; };
    guarded.flow.setCurrentStepIndex(guarded.flow.steps().indexOf(dayLine));
    EXPECT_TRUE(guarded.flow.canSkipCurrentStep());
}

TEST(OnboardingFlow, SettingsRunsAddAndRemap)
{
    // A row gives the kind of settings run, its pending sources, the answer of the connection
    // callbacks and the steps expected from them.
    struct Case {
        const char* name;
        OnboardingFlow::Mode mode;
        QList<Source> pending;
        bool connected;
        QList<Step> expected;
    };
    // A connected Notion drops its connect step and a connected vault leaves just the mode.
    // Reminders keep theirs, as no connection callback covers them. With no pending source, or a
    // page source that has no mapping, the list falls back to a single connect step and is never
    // empty in these rows.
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
        // The callbacks are assigned after the mode and the sources, so the step list has to ask
        // them when it is read. Each gets its own copy of the lambda, which holds the answer by
        // value.
        flow.notionConnected = flow.trelloConnected = flow.obsidianConnected = [connected] { return connected; };
        EXPECT_EQ(flow.steps(), c.expected) << c.name;
    }
}

TEST(OnboardingFlow, RemapRunEndsThroughOnTerminate)
{
    OnboardingFlow flow;
    flow.setMode(OnboardingFlow::ReconfigureSource{Source::trello(), QStringLiteral("b1")});
    flow.setPendingSources({Source::trello()});
    // The lambda below holds this counter by reference, so it counts endings and would reveal a
    // run that ends twice.
    int terminated = 0;
    flow.onTerminate = [&] { ++terminated; };
    EXPECT_FALSE(flow.currentItemName().has_value()); // no boards loaded
    // The remap list is mark-doing at 0 and mark-done at 1. This reaches 1, and the next move
    // finds no further item or source and so ends the run.
    flow.advance();
    flow.advanceToNextItem();
    EXPECT_EQ(terminated, 1);
    // Ending is reported through the callback alone; the position stays on the last step instead
    // of running past the list.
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
    // Database ids are ticked although the mode is pages. This is what remains when the user ticks
    // databases and then changes the mode, and pruning has to drop those and keep the pages.
    flow.setSelectedNotionDatabaseIds({QStringLiteral("d")});
    flow.setSelectedNotionPageIds({QStringLiteral("p")});
    flow.setSelectedTrelloBoardIds({QStringLiteral("t")});
    flow.pruneSelections();
    EXPECT_TRUE(flow.selectedNotionDatabaseIds().isEmpty());
    EXPECT_EQ(flow.selectedNotionPageIds(), QSet<QString>{QStringLiteral("p")});

    // Toggling a ticked tool takes it out, so both tools are now gone. Pruning then clears the
    // Notion mode as well as the ticks, or a later return to Notion would start with an old
    // answer.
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
    // Trello comes before Obsidian whatever the order in the set.
    EXPECT_EQ(flow.pendingSources(), (QList<Source>{Source::trello(), Source::obsidian()}));
    EXPECT_EQ(flow.currentSourceIndex(), 0);
    EXPECT_EQ(flow.currentStepIndex(), 2);
}

// A run over real stores on a settings file in a temporary folder: what each source
// held before the run, and what the run's steps save for it.
struct StoredRun {
    // The last two states store the same values and differ in one flag, whether the user has
    // switched reminders off. For the other sources they are therefore the same case.
    enum class Before { nothing, setUp, switchedOff };

    // The order of these members matters: each is built from ones above it, the file path from the
    // folder, the settings from the file, the stores from the settings. They are destroyed in
    // reverse, so the flow and the transactions it owns go before the settings they were built on.
    test::TempDir dir;
    QString file = dir.file(QStringLiteral("Velled.conf"));
    IniDefaults defaults{file};
    SourceSettings settings{defaults};
    // What the user set up before the run, and changes outside it.
    SourceRun user = test::setUp(settings);
    NotionTodoSources databases{settings};
    NotionPagesSources pages{settings};
    TrelloBoardSources boards{settings};
    VdirRemindersConfig reminders{settings};
    ObsidianVaultStore vault{settings};
    ObsidianModeConfig mode{settings};
    OnboardingFlow flow;

    explicit StoredRun(Before before)
    {
        // The folders exist in every starting state, so the states differ in stored settings alone
        // and not in what is on disk.
        QDir().mkpath(dir.file(QStringLiteral("reminders-before")));
        QDir().mkpath(dir.file(QStringLiteral("reminders-run")));
        QDir().mkpath(dir.file(QStringLiteral("vault-before")));
        QDir().mkpath(dir.file(QStringLiteral("vault-run")));
        if (before != Before::nothing) {
            databases.setConfig(user, database(QStringLiteral("d0")));
            pages.addPage(user, QStringLiteral("p0"), QStringLiteral("Reading"));
            boards.upsert(user, board(QStringLiteral("b0")));
            reminders.setFolder(user, dir.file(QStringLiteral("reminders-before")));
            reminders.setEnabledListIds(user, {QStringLiteral("home"), QStringLiteral("work")});
            reminders.setTimeMode(user, VdirRemindersConfig::TimeMode::dueTodayOrOverdue);
            reminders.setIsUserDisabled(user, before == Before::switchedOff);
            vault.setVault(user, dir.file(QStringLiteral("vault-before")));
            defaults.setValue(ObsidianVaultStore::lastSeenFolderKey, QStringLiteral("Journal"));
            mode.setMode(user, ObsidianModeConfig::Mode::folderMode);
            mode.setSelectedFolders(user, {QStringLiteral("Projects")});
        }
        // Flushed before the transactions are created, so that the file already holds the starting
        // state when the run begins.
        defaults.sync();
        // Has to be in place before a step is opened, because the runs that the stores save under
        // are obtained through it.
        flow.setSourceSettings(std::make_unique<SourceTransactions>(settings, QStringLiteral("the tour")));
        flow.setSelectedTools({Tool::notion, Tool::trello, Tool::reminders, Tool::obsidian});
        // The mode "both" makes Notion two sources, so the four tools give five sources in one
        // run.
        flow.setNotionMode(NM::both);
        flow.rebuildPendingSources();
    }

    // A complete mapping that depends on the id alone: "d0" is named "D0" with next status "Next".
    // Two calls with one id give equal configs, which lets a test compare a stored mapping with a
    // newly built one.
    static NotionTodoSources::SourceConfig database(const QString& id)
    {
        NotionTodoSources::SourceConfig config;
        config.databaseId = id;
        config.databaseName = id.toUpper();
        config.statusPropertyName = QStringLiteral("Status");
        config.nextStatuses = {QStringLiteral("Next")};
        return config;
    }
    static TrelloBoardSources::BoardConfig board(const QString& id)
    {
        TrelloBoardSources::BoardConfig config;
        config.boardId = id;
        config.boardName = id.toUpper();
        config.nextListIds = {QStringLiteral("todo")};
        return config;
    }

    // Shows the step of the source, as a move of the flow would.
    void at(Step step, Source source)
    {
        const QList<OnboardingFlow::StepEntry> entries = flow.stepEntries();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const auto& e = entries.at(i);
            if (e.step == step && e.source && flow.pendingSources().at(*e.source) == source) {
                // Source, item and step are set separately because setting the step index is not
                // relied on to move the other two. The source is opened last, when the position is
                // consistent, as the flow opens whichever source is shown.
                flow.setCurrentSourceIndex(*e.source);
                flow.setCurrentItemInSourceIndex(e.item);
                flow.setCurrentStepIndex(i);
                flow.openSourceShown();
                return;
            }
        }
        FAIL() << "no " << OnboardingFlow::stepName(step).toStdString() << " step for the source";
    }

    // What the source's steps save in the run (also what they load into the flow): a
    // database or board mapped, a page, the reminders folder, list, on and a time window,
    // a vault with its reading mode and where its notes were seen.
    void save(Source source)
    {
        // Saves need the source's current run, so at() has to open the source first. A failed
        // assertion returns from this helper but does not stop the calling test.
        const SourceRun run = flow.runOf(source);
        ASSERT_TRUE(run.isCurrent()) << "the run holds the source";
        switch (source.kind) {
        case Source::Kind::notionDatabase:
            flow.setNotionDatabases({NotionDatabaseItem{QStringLiteral("d1"), QStringLiteral("Tasks"), {}}});
            databases.setConfig(run, database(QStringLiteral("d1")));
            // The candidates are derived data held in the flow and not in a store. Filling them
            // lets a test see that they are dropped when the source goes back.
            flow.setFirstVellCandidates({TaskCandidate{}});
            break;
        case Source::Kind::notionPage:
            flow.setNotionPages({NotionPageItem{QStringLiteral("p1"), QStringLiteral("Chores"), {}}});
            pages.addPage(run, QStringLiteral("p1"), QStringLiteral("Chores"));
            break;
        case Source::Kind::trello:
            flow.setTrelloBoards({TrelloBoardItem{QStringLiteral("b1"), QStringLiteral("Launch"), {}, false}});
            boards.addBoard(run, QStringLiteral("b1"), QStringLiteral("Launch"));
            boards.upsert(run, board(QStringLiteral("b1")));
            break;
        case Source::Kind::reminders:
            flow.setRemindersLists({ReminderListItem{QStringLiteral("errands"), QStringLiteral("Errands"), false}});
            reminders.setFolder(run, dir.file(QStringLiteral("reminders-run")));
            reminders.setEnabledListIds(run, {QStringLiteral("errands")});
            // Switches reminders on, which changes the stored flag when the run began with them
            // switched off.
            reminders.setIsUserDisabled(run, false);
            reminders.setTimeMode(run, VdirRemindersConfig::TimeMode::dueToday);
            reminders.setIncludeUndated(run, false);
            break;
        case Source::Kind::obsidian:
            vault.setVault(run, dir.file(QStringLiteral("vault-run")));
            vault.setLastSeen(run, QStringLiteral("Daily"), QStringLiteral("YYYY-MM-DD"));
            mode.setMode(run, ObsidianModeConfig::Mode::recencyCrawl);
            break;
        }
    }

    // The source's keys as the settings file holds them, one "key=value" line each.
    std::string inFile(Source source)
    {
        defaults.sync();
        IniDefaults fresh(file);
        QStringList lines;
        for (const QString& key : SourceTransactions::keysOf(source)) {
            const QVariant value = fresh.value(key);
            lines << key + (value.isValid() ? QStringLiteral("=") + value.toString() : QStringLiteral(" absent"));
        }
        return lines.join(u'\n').toStdString();
    }
    // The source as its stores now read it.
    std::string stores(Source source) const { return storesText(source).toStdString(); }
    // Uses the stores that live through the whole run, so a store that kept an old value after its
    // source was put back shows up here although the file is right.
    QString storesText(Source source) const
    {
        switch (source.kind) {
        case Source::Kind::notionDatabase: return databases.configs().keys().join(u',');
        case Source::Kind::notionPage: return pages.configs().keys().join(u',');
        case Source::Kind::trello: return boards.configs().keys().join(u',');
        case Source::Kind::reminders: {
            QStringList lists(reminders.enabledListIds().cbegin(), reminders.enabledListIds().cend());
            // A set has no fixed order; sorting gives the same text, such as "home,work", for
            // equal sets.
            lists.sort();
            return QStringList{reminders.folder(), lists.join(u','),
                               reminders.isUserDisabled() ? QStringLiteral("off") : QStringLiteral("on"),
                               VdirRemindersConfig::toString(reminders.timeMode()),
                               reminders.includeUndated() ? QStringLiteral("+undated") : QString()}
                .join(u' ');
        }
        case Source::Kind::obsidian:
            return QStringLiteral("%1 %2 %3").arg(vault.vaultPath(), ObsidianModeConfig::rawValue(mode.mode()),
                                                    mode.selectedFolders().join(u','));
        }
        return {};
    }
    // Every source's pick step with the item the run saves ticked.
    void tickAll()
    {
        flow.setSelectedNotionDatabaseIds({QStringLiteral("d1")});
        flow.setSelectedNotionPageIds({QStringLiteral("p1")});
        flow.setSelectedTrelloBoardIds({QStringLiteral("b1")});
        flow.setSelectedRemindersListIds({QStringLiteral("errands")});
    }
    // What the flow loaded from the source.
    bool holdsLoaded(Source source) const
    {
        switch (source.kind) {
        case Source::Kind::notionDatabase: return !flow.notionDatabases().isEmpty();
        case Source::Kind::notionPage: return !flow.notionPages().isEmpty();
        case Source::Kind::trello: return !flow.trelloBoards().isEmpty();
        case Source::Kind::reminders: return !flow.remindersLists().isEmpty();
        case Source::Kind::obsidian: return false;
        }
        return false;
    }
};

// Labels a source in failure messages. The return after the switch serves a kind outside the
// listed values.
QString sourceName(Source source)
{
    switch (source.kind) {
    case Source::Kind::notionDatabase: return QStringLiteral("databases");
    case Source::Kind::notionPage: return QStringLiteral("pages");
    case Source::Kind::trello: return QStringLiteral("boards");
    case Source::Kind::reminders: return QStringLiteral("reminders");
    case Source::Kind::obsidian: return QStringLiteral("obsidian");
    }
    return {};
}

// Each source of a run is one transaction over its stored settings. Finishing it keeps
// what the run saved; leaving it any other way (Skip this source or the footer's Skip on
// any of its steps, on the first visit or after going back into it, its tool dropped, no
// tool at all, the tour ending mid-source) puts every one of its keys in the settings file
// back as it was before the run, absent ones removed, drops what the flow loaded from it,
// and leaves every other source's keys as they are.
TEST(OnboardingFlow, WhatTheRunSavedGoesBackWhenItsSourceIsLeft)
{
    using Before = StoredRun::Before;
    // Printed as a number in the trace, from 0 for skipping the source to 5 for finishing it.
    enum class Leave { skipSource, footerSkip, tourEnds, toolDropped, noTool, finished };
    const QList<Source> sources{Source::notionDatabase(), Source::notionPage(), Source::trello(), Source::reminders(),
                                Source::obsidian()};
    // Un-ticks the source's tool, or takes its kind out of the Notion mode.
    const auto dropTool = [](OnboardingFlow& f, Source source) {
        // The two Notion kinds share one tool, so dropping one means narrowing the mode from both
        // to the other kind. Toggling the tool would drop the two together.
        switch (source.kind) {
        case Source::Kind::notionDatabase: f.setNotionMode(NM::page); break;
        case Source::Kind::notionPage: f.setNotionMode(NM::database); break;
        case Source::Kind::trello: f.toggleTool(Tool::trello); break;
        case Source::Kind::reminders: f.toggleTool(Tool::reminders); break;
        case Source::Kind::obsidian: f.toggleTool(Tool::obsidian); break;
        }
    };
    int cases = 0;
    for (const Source source : sources) {
        for (const Before before : {Before::nothing, Before::setUp, Before::switchedOff}) {
            // The switched-off state changes nothing but the reminders flag, so for other sources
            // it would repeat the set-up case.
            if (before == Before::switchedOff && source != Source::reminders())
                continue;
            // The source's steps, as its entries list them with one item ticked.
            QList<Step> steps;
            {
                // A throwaway run used just to read the step list. It stands in its own block so
                // that its temporary folder is gone before the cases start.
                StoredRun probe(before);
                probe.tickAll();
                const qint64 index = probe.flow.pendingSources().indexOf(source);
                for (const auto& e : probe.flow.stepEntries())
                    if (e.source == index)
                        steps << e.step;
            }
            for (const Step step : steps) {
                for (const bool afterBack : {false, true}) {
                    for (const Leave leave : {Leave::skipSource, Leave::footerSkip, Leave::tourEnds, Leave::toolDropped,
                                              Leave::noTool, Leave::finished}) {
                        // Leaves out exits that the step does not have. Finishing is limited to
                        // the source's last step, since that is where the flow moves on by itself.
                        const bool hasSkipButton = step != pickTimeWindow && step != obsidianMode;
                        if ((leave == Leave::skipSource && !hasSkipButton) ||
                            (leave == Leave::footerSkip && step == obsidianMode) ||
                            (leave == Leave::finished && step != steps.last()))
                            continue;
                        SCOPED_TRACE(QStringLiteral("%1, before the run %2, on %3%4, leave %5")
                                         .arg(sourceName(source))
                                         .arg(int(before))
                                         .arg(OnboardingFlow::stepName(step), afterBack ? QStringLiteral(" after back")
                                                                                        : QString())
                                         .arg(int(leave))
                                         .toStdString());
                        ++cases;
                        // Every combination starts from new stores and a new file, because a
                        // source that was put back or finished in one case would spoil the
                        // snapshots of the next.
                        StoredRun run(before);
                        OnboardingFlow& flow = run.flow;
                        // Another source finished earlier in the run: what it saved stays.
                        const Source other = source == Source::obsidian() ? Source::reminders() : Source::obsidian();
                        run.at(Step::connectSource, other);
                        run.save(other);
                        run.at(other == Source::obsidian() ? obsidianMode : pickTimeWindow, other);
                        flow.advanceToNextSource();
                        const auto otherSaved = run.inFile(other);
                        // Taken after the other source is finished and before this one saves, so
                        // that any later difference comes from this source's own steps.
                        const auto beforeRun = run.inFile(source);
                        const std::string storesBefore = run.stores(source);

                        // Ticks come first, or the mapping steps of databases and boards would be
                        // missing when at() looks for them.
                        run.tickAll();
                        run.at(connectSource, source);
                        run.save(source);
                        if (afterBack) {
                            // Finished, then gone back into.
                            run.at(steps.last(), source);
                            flow.advanceToNextSource();
                            // Guards the case itself: if the first visit had saved nothing, a
                            // match after leaving would prove nothing.
                            ASSERT_NE(run.inFile(source), beforeRun) << "the run saved for the source";
                            // Finishing cleared the ticks, so they are set again to bring the
                            // mapping steps back.
                            run.tickAll();
                        }
                        run.at(step, source);
                        // Filled again just before leaving, whatever the earlier moves did to
                        // them, so that finding them empty afterwards is the work of the exit.
                        flow.setFirstVellCandidates({TaskCandidate{}});
                        switch (leave) {
                        case Leave::skipSource: flow.skipSource(); break;
                        case Leave::footerSkip: flow.jumpToFinale(); break;
                        case Leave::tourEnds: flow.putBackOpenSources(); break;
                        case Leave::toolDropped:
                            // Tools are dropped from the tool picker, so the position goes there
                            // first. The put-back then finds sources that were opened but are no
                            // longer chosen.
                            flow.setCurrentStepIndex(flow.steps().indexOf(toolPicker));
                            dropTool(flow, source);
                            flow.putBackDroppedSources();
                            break;
                        case Leave::noTool:
                            flow.setCurrentStepIndex(flow.steps().indexOf(toolPicker));
                            flow.setSelectedTools({});
                            flow.pruneSelections();
                            flow.putBackDroppedSources();
                            break;
                        case Leave::finished:
                            flow.advanceToNextSource();
                            break;
                        }
                        // With no tool chosen the other source is dropped too and its saves go
                        // back as well, so the comparison holds for the remaining exits.
                        if (leave != Leave::noTool) {
                            EXPECT_EQ(run.inFile(other), otherSaved) << "another source is untouched";
                        }
                        if (leave == Leave::finished) {
                            EXPECT_NE(run.inFile(source), beforeRun) << "what the run saved stays";
                            // Nothing goes back when the tour then ends.
                            const auto kept = run.inFile(source);
                            // A finished source is no longer open, so this call has nothing of it
                            // to undo.
                            flow.putBackOpenSources();
                            EXPECT_EQ(run.inFile(source), kept);
                        } else {
                            EXPECT_EQ(run.inFile(source), beforeRun);
                            EXPECT_EQ(run.stores(source), storesBefore) << "the stores read it again";
                            EXPECT_FALSE(run.holdsLoaded(source)) << "what was loaded from it goes";
                            EXPECT_TRUE(flow.firstVellCandidates().isEmpty());
                            // Put back once: a later exit finds nothing more of it.
                            flow.setSelectedTools({});
                            flow.putBackDroppedSources();
                            EXPECT_EQ(run.inFile(source), beforeRun);
                        }
                    }
                }
            }
        }
    }
    // Guards against loops that run empty, for example when no steps are found or the filter drops
    // too much. Reminders alone give 90 cases: three steps with five exits each, twice for the
    // visit after going back, in three starting states.
    EXPECT_GT(cases, 200);
}

// Leaving a pick step keeps, of the items the run saved for its source, those ticked;
// one it saved and no longer ticked goes back to what it was before the run (absent, or
// its earlier mapping), and an item saved before the run and not touched stays. The same
// in the tour and in a settings run adding databases.
TEST(OnboardingFlow, LeavingAPickStepKeepsOnlyTheTickedItemsTheRunSaved)
{
    for (const bool settingsRun : {false, true}) {
        SCOPED_TRACE(settingsRun ? "a settings run" : "the tour");
        StoredRun run(StoredRun::Before::setUp);
        OnboardingFlow& flow = run.flow;
        if (settingsRun) {
            // Replaces the five sources of the tour with one, while the stored settings and the
            // transactions stay the same.
            flow.setMode(OnboardingFlow::AddSource{Source::notionDatabase()});
            flow.setPendingSources({Source::notionDatabase()});
        }
        const auto before = run.inFile(Source::notionDatabase());
        run.at(pickDatabase, Source::notionDatabase());
        const SourceRun saving = flow.runOf(Source::notionDatabase());
        NotionTodoSources::SourceConfig remapped = StoredRun::database(QStringLiteral("d0"));
        remapped.nextStatuses = {QStringLiteral("Later")};
        // The run now holds three saves: "d0" changed from "Next" to "Later", and "d1" and "d2"
        // new. No database list is loaded, so what stays depends on the ticks and the run's own
        // saves.
        run.databases.setConfig(saving, remapped);
        run.databases.setConfig(saving, StoredRun::database(QStringLiteral("d1")));
        run.databases.setConfig(saving, StoredRun::database(QStringLiteral("d2")));
        flow.setSelectedNotionDatabaseIds({QStringLiteral("d2")});
        flow.advance();
        // With "d2" alone ticked, "d1" is removed and "d2" kept. "d0" is not ticked either, but it
        // was stored before the run, so it stays and its next status returns to "Next".
        EXPECT_EQ(run.databases.configs().keys(), (QStringList{QStringLiteral("d0"), QStringLiteral("d2")}));
        EXPECT_EQ(run.databases.config(QStringLiteral("d0")), StoredRun::database(QStringLiteral("d0")));
        // Un-ticked too, the source is back as it was, byte for byte.
        run.at(pickDatabase, Source::notionDatabase());
        // The tick on "d0" keeps an item that already has its earlier mapping, and "d2" loses its
        // tick and is removed, so none of the run's saves is left.
        flow.setSelectedNotionDatabaseIds({QStringLiteral("d0")});
        flow.advance();
        EXPECT_EQ(run.inFile(Source::notionDatabase()), before);
    }
}

// A pick step takes out only what it shows: an item stored before the run, shown ticked
// on an earlier visit and missing from the list when the step is left (loaded again
// without it), stays stored though nobody ticks it; also where the run switched the
// source back on and reads only what was ticked.
TEST(OnboardingFlow, APickStepLeavesStoredWhatItNoLongerShows)
{
    using Before = StoredRun::Before;
    // "stored" is an id the starting state already holds, "listed" one it does not. In the last
    // row the source also begins switched off.
    const struct {
        Source source;
        Before before;
        QString stored, listed;
    } cases[] = {
        {Source::notionDatabase(), Before::setUp, QStringLiteral("d0"), QStringLiteral("d1")},
        {Source::notionPage(), Before::setUp, QStringLiteral("p0"), QStringLiteral("p1")},
        {Source::trello(), Before::setUp, QStringLiteral("b0"), QStringLiteral("b1")},
        {Source::reminders(), Before::setUp, QStringLiteral("home"), QStringLiteral("errands")},
        {Source::reminders(), Before::switchedOff, QStringLiteral("home"), QStringLiteral("errands")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sourceName(c.source).toStdString() + (c.before == Before::switchedOff ? ", switched off" : ""));
        StoredRun run(c.before);
        OnboardingFlow& flow = run.flow;
        // The step lists `ids` and shows `ticked` ticked.
        const auto show = [&](const QStringList& ids, const QSet<QString>& ticked) {
            // Builds the list from a function that turns an id into an item. The element type is
            // taken from that function's return type, so one helper serves four item types; the
            // call inside decltype is not executed.
            const auto listed = [&ids](auto item) {
                QList<decltype(item(QString()))> items;
                for (const QString& id : ids)
                    items << item(id);
                return items;
            };
            switch (c.source.kind) {
            case Source::Kind::notionDatabase:
                flow.setNotionDatabases(listed([](const QString& id) { return NotionDatabaseItem{id, id, {}}; }));
                flow.setSelectedNotionDatabaseIds(ticked);
                break;
            case Source::Kind::notionPage:
                flow.setNotionPages(listed([](const QString& id) { return NotionPageItem{id, id, {}}; }));
                flow.setSelectedNotionPageIds(ticked);
                break;
            case Source::Kind::trello:
                flow.setTrelloBoards(listed([](const QString& id) { return TrelloBoardItem{id, id, {}, false}; }));
                flow.setSelectedTrelloBoardIds(ticked);
                break;
            case Source::Kind::reminders:
                flow.setRemindersLists(listed([](const QString& id) { return ReminderListItem{id, id, false}; }));
                flow.setSelectedRemindersListIds(ticked);
                break;
            case Source::Kind::obsidian: break;
            }
        };
        // The earlier visit, with the stored item both listed and ticked. The second call below
        // loads the list without it and replaces the ticks, so on leaving it is unticked for want
        // of being shown and not by choice.
        show({c.stored, c.listed}, {c.stored});
        run.at(pickDatabase, c.source);
        show({c.listed}, {c.listed});
        // Saved under the run, so switching on is one of the changes the flow has to deal with
        // when the step is left.
        if (c.before == Before::switchedOff)
            run.reminders.setIsUserDisabled(flow.runOf(c.source), false);
        flow.advance();
        QStringList stored;
        switch (c.source.kind) {
        case Source::Kind::notionDatabase: stored = run.databases.configs().keys(); break;
        case Source::Kind::notionPage: stored = run.pages.configs().keys(); break;
        case Source::Kind::trello: stored = run.boards.configs().keys(); break;
        case Source::Kind::reminders: stored = run.reminders.enabledListIds().values(); break;
        case Source::Kind::obsidian: break;
        }
        // Checks for the stored item alone. Whether the newly listed one was saved is not part of
        // this rule, so a full comparison would test too much.
        EXPECT_TRUE(stored.contains(c.stored)) << run.stores(c.source);
    }
}

// A change another writer makes (the Settings window) while a source is held stays when
// the source is put back; the run's own saves in the same key still go back, item by item.
TEST(OnboardingFlow, AChangeMadeOutsideTheRunStaysWhenTheSourceGoesBack)
{
    StoredRun run(StoredRun::Before::setUp);
    OnboardingFlow& flow = run.flow;
    // Opening reminders does not close the databases: both sources are held from here on, and each
    // has its own run to save under.
    run.at(pickDatabase, Source::notionDatabase());
    run.at(connectSource, Source::reminders());
    run.databases.setConfig(flow.runOf(Source::notionDatabase()), StoredRun::database(QStringLiteral("d1")));
    run.reminders.setEnabledListIds(flow.runOf(Source::reminders()), {QStringLiteral("errands")});

    // The Settings window: a database added, the one from before removed, the time window changed.
    const SourceRun settingsWindow = run.settings.writer(QStringLiteral("the Settings window"));
    run.databases.setConfig(settingsWindow, StoredRun::database(QStringLiteral("d9")));
    run.databases.removeDatabase(settingsWindow, QStringLiteral("d0"));
    run.reminders.setTimeMode(settingsWindow, VdirRemindersConfig::TimeMode::dueToday);

    // Reminders are the source shown, so they alone go back here. The run never set the time mode,
    // so the outside value "due today" stays, while the run's "errands" gives way to "home" and
    // "work".
    flow.skipSource();
    EXPECT_EQ(run.reminders.timeMode(), VdirRemindersConfig::TimeMode::dueToday) << "changed outside";
    EXPECT_EQ(run.reminders.enabledListIds(), (QSet<QString>{QStringLiteral("home"), QStringLiteral("work")}))
        << "the run's lists go back";
    run.tickAll();
    // Returns to the databases, which are still held. The ticks above are needed for this mapping
    // step to exist.
    run.at(markDone, Source::notionDatabase());
    flow.jumpToFinale();
    // All three changes meet in one list: "d1" was the run's and goes, "d9" came from outside and
    // stays, and "d0" was removed outside and must not return, although the run began with it.
    EXPECT_EQ(run.databases.configs().keys(), QStringList{QStringLiteral("d9")});
    // A newly built store reads the same value, so the result is in the shared settings and not
    // just in the store used so far.
    EXPECT_EQ(VdirRemindersConfig(run.settings).timeMode(), VdirRemindersConfig::TimeMode::dueToday);
}

TEST(OnboardingFlow, OnlyRealChangesNotify)
{
    OnboardingFlow flow;
    QSignalSpy changed(&flow, &OnboardingFlow::changed);
    // Both setters pass the value a new flow already has, index 0 and no tools, so neither may
    // emit. The total of one after the jump shows it.
    flow.setCurrentStepIndex(0);
    flow.setSelectedTools({});
    flow.jumpToFinale(); // moves to the finale: one change
    const int afterJump = changed.size();
    EXPECT_EQ(afterJump, 1);
    // The flow is already on its last step, so a second jump is no change.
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
    // Each row reaches the end by another way: finishing the last source, advancing from the tool
    // picker when it is the last step, and skipping with no finale to jump to. All have to end
    // through the callback, as no later step exists.
    const QList<Case> cases{
        {"last source done", [](OnboardingFlow& f) {
             f.setCurrentStepIndex(f.steps().indexOf(obsidianMode));
             f.advanceToNextSource();
         }},
        {"no tools", [](OnboardingFlow& f) {
             f.setSelectedTools({});
             f.rebuildPendingSources();
             // Without tools the list stops at the tool picker, index 2, so advancing has nowhere
             // to go. In the full tour the same call on the last step just stays there.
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
        // Exactly one, so an exit that passes through two ending paths and reports twice fails as
        // well as one that does not report.
        EXPECT_EQ(finished, 1) << c.name;
    }
}

} // namespace
} // namespace velled
