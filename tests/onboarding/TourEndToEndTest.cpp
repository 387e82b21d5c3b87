// The whole welcome tour in its window, on the offscreen platform, against a local
// Notion-shaped server, a local Trello-shaped server and a vdir reminders folder: the
// sources connected and mapped, the day-line question settled, a first Folvin started
// on a picked task, and the completion stored.
#include "core/SchemaDriftStore.h"
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/DayLineStep.h"
#include "onboarding/FirstTaskStep.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/PickDatabaseStep.h"
#include "onboarding/TourSourceLinks.h"
#include "onboarding/TourWorld.h"
#include "onboarding/WholeTour.h"
#include "picker/PickerWidgets.h"
#include "platform/BuildSettings.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "setup/SourceSetupComponents.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionPagesSource.h"
#include "sources/notion/NotionSource.h"
#include "sources/obsidian/VaultFixture.h"
#include "sources/reminders/RemindersStore.h"
#include "sources/reminders/VdirRemindersSource.h"
#include "sources/trello/TrelloConnectFlow.h"
#include "sources/trello/TrelloSource.h"
#include "store/DestinationStore.h"
#include "store/FolvinStore.h"
#include "support/ParamNames.h"
#include "support/TextChecks.h"
#include "support/VdirFixture.h"
#include "support/WidgetFinder.h"

#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace velled {
namespace {

using Step = OnboardingFlow::Step;

using test::WholeTour;

TEST(TourEndToEnd, NotionTrelloAndRemindersToARunningFirstFolvin)
{
    WholeTour t;
    t.pressReturn(); // Begin
    t.pressReturn(); // the founder's note
    for (const char* tool : {"tool-notion", "tool-trello", "tool-reminders"})
        ASSERT_TRUE(t.tap(QString::fromUtf8(tool)));
    t.pressReturn();
    ASSERT_TRUE(t.tap(QStringLiteral("mode-database")));
    t.pressReturn();

    // Notion: connected already, its database picked and mapped.
    ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
    EXPECT_TRUE(test::shown(t.step(), QStringLiteral("connectedCard")));
    t.pressReturn();
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(t.settle([&] { return t.flow().notionDatabases().size() == 1; }));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", t.databaseId));
    t.pressReturn();
    ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
    t.pressReturn();
    ASSERT_EQ(t.flow().currentStep(), Step::markDone);
    t.pressReturn();

    // Trello: the same for its board.
    ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return t.flow().trelloBoards().size() == 1; }));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", QStringLiteral("b1")));
    t.pressReturn();
    ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
    ASSERT_TRUE(t.tapRow(QStringLiteral("columnRow"), "columnId", QStringLiteral("todo"))); // also the next list
    t.pressReturn();
    t.pressReturn();

    // Reminders: the folder chosen, every list read, the window left as it is.
    ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
    t.pressReturn(); // asks for access: the folder
    ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("successMessage")) != nullptr; }));
    t.pressReturn();
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(t.settle([&] { return t.flow().remindersLists().size() == 1; }));
    t.pressReturn();
    ASSERT_EQ(t.flow().currentStep(), Step::pickTimeWindow);
    t.pressReturn();

    // The day-line: "Not now", then on.
    t.passDayLine();

    // The first task: one candidate from each source, the Trello card picked.
    ASSERT_EQ(t.flow().currentStep(), Step::firstVell);
    ASSERT_TRUE(t.settle([&] { return t.flow().firstVellCandidates().size() == 3; }));
    QStringList sources;
    for (const TaskCandidate& c : t.flow().firstVellCandidates())
        sources << c.sourceId;
    EXPECT_EQ(sources, (QStringList{sourceids::reminders, sourceids::notion, sourceids::trello}));
    const TaskCandidate card = t.flow().firstVellCandidates().last();
    EXPECT_EQ(card.title, QStringLiteral("Ship the beta"));
    ASSERT_TRUE(t.tapRow(QStringLiteral("candidateRow"), "candidateId", card.id()));
    t.pressReturn();

    // The finale, and out.
    ASSERT_EQ(t.flow().currentStep(), Step::finale);
    t.pressReturn();
    EXPECT_TRUE(t.onboarding.isCompleted());
    EXPECT_FALSE(t.window->isVisible());
    EXPECT_EQ(t.loginRequests, QList<bool>{true});

    ASSERT_TRUE(t.store.current());
    EXPECT_EQ(t.store.current()->name, QStringLiteral("Ship the beta"));
    ASSERT_TRUE(t.store.current()->sourceRef);
    EXPECT_EQ(t.store.current()->sourceRef->sourceId, sourceids::trello);

    const auto notion = t.world.notionConfigs.config(t.databaseId);
    ASSERT_TRUE(notion);
    EXPECT_EQ(notion->workingStatus, QStringLiteral("In progress"));
    EXPECT_EQ(notion->doneStatus, QStringLiteral("Done"));
    const auto trello = t.world.trelloConfigs.config(QStringLiteral("b1"));
    ASSERT_TRUE(trello);
    EXPECT_EQ(trello->nextListIds, (QStringList{QStringLiteral("doing"), QStringLiteral("todo")}));
    EXPECT_EQ(trello->workingListId, QStringLiteral("doing"));
    EXPECT_EQ(trello->doneListId, QStringLiteral("done"));
    EXPECT_EQ(t.world.reminders.folder(), t.vdir.path());
}

// Two databases mapped, then back over the item and the source boundaries: every step
// shows its own source's list and its own item's columns and choices.
TEST(TourEndToEnd, BackCrossesItemsAndSourcesToWhatTheyShowed)
{
    WholeTour t;
    const QString home = t.world.notionServer.addDatabase(
        QStringLiteral("Home"), QStringLiteral("Stage"),
        {QStringLiteral("Idea"), QStringLiteral("Doing"), QStringLiteral("Finished")});
    t.pickTools({"tool-notion", "tool-trello"});
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return t.flow().notionDatabases().size() == 2; }));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", t.databaseId));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", home));
    t.pressReturn();

    // The first item: one more column ticked, its tasks not moved when done.
    ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
    const QString first = column_mapping::currentItemId(t.flow()).value();
    const QString second = first == home ? t.databaseId : home;
    const QStringList firstColumns = t.shownIds(QStringLiteral("columnRow"), "columnId");
    QString extra;
    for (const QString& id : firstColumns)
        if (!t.selectedIds(QStringLiteral("columnRow"), "columnId").contains(id) && extra.isEmpty())
            extra = id;
    ASSERT_TRUE(t.tapRow(QStringLiteral("columnRow"), "columnId", extra));
    const QStringList firstTicked = t.selectedIds(QStringLiteral("columnRow"), "columnId");
    t.pressReturn();
    ASSERT_TRUE(t.tapRow(QStringLiteral("doneRow"), "columnId", QString()));
    t.pressReturn();

    // The second item's columns, then back (the arrow key, a button focused).
    ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
    EXPECT_EQ(column_mapping::currentItemId(t.flow()), second);
    t.pressLeftOnAButton();
    ASSERT_EQ(t.flow().currentStep(), Step::markDone);
    EXPECT_EQ(t.flow().currentItemName()->position, 1);
    EXPECT_EQ(t.shownIds(QStringLiteral("doneRow"), "columnId"), QStringList{QString()} + firstColumns);
    EXPECT_EQ(t.selectedIds(QStringLiteral("doneRow"), "columnId"), QStringList{QString()});
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
    EXPECT_EQ(column_mapping::currentItemId(t.flow()), second);
    t.pressReturn();
    t.pressReturn();

    // On to Trello, and back from its connect step: Notion's list, as Notion.
    ASSERT_EQ(t.flow().currentSource(), OnboardingFlow::SourceKind::trello());
    ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("back")));
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    EXPECT_EQ(t.flow().currentSource(), OnboardingFlow::SourceKind::notionDatabase());
    QStringList rows = t.shownIds(QStringLiteral("pickRow"), "itemId");
    rows.sort();
    QStringList notion{t.databaseId, home};
    notion.sort();
    EXPECT_EQ(rows, notion);
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", first));
    t.pressReturn();
    ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
    ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
    EXPECT_EQ(t.shownIds(QStringLiteral("columnRow"), "columnId"), firstColumns);
    EXPECT_EQ(t.selectedIds(QStringLiteral("columnRow"), "columnId"), firstTicked);
    t.pressReturn();
    t.pressReturn();
    EXPECT_EQ(t.flow().currentStep(), Step::connectSource);
    EXPECT_EQ(t.flow().currentSource(), OnboardingFlow::SourceKind::trello());

    const auto saved = t.world.notionConfigs.config(first);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->nextStatuses.contains(extra));
    EXPECT_FALSE(saved->doneStatus);
    // Mapped earlier in this run and not ticked when the pick step was left last.
    EXPECT_FALSE(t.world.notionConfigs.config(second));
}

// Notion (both kinds) and Trello: each pick step passed twice, fewer items ticked the
// second time. What stays saved is what was ticked last; an item saved before the tour
// keeps what it had then.
TEST(TourEndToEnd, WhatIsSavedIsWhatWasTickedWhenLeavingEachPickLast)
{
    WholeTour t;
    const QString tasks = t.world.notionServer.addDatabase(QStringLiteral("Tasks"));
    t.world.notionServer.addRow(tasks, QStringLiteral("Plan the week"), QStringLiteral("In progress"),
                                {t.world.notionServer.userId});
    const QString home = t.world.notionServer.addDatabase(QStringLiteral("Home"));
    NotionTodoSources::SourceConfig homeBefore;
    homeBefore.databaseId = home;
    homeBefore.databaseName = QStringLiteral("Home (before)");
    homeBefore.statusPropertyName = QStringLiteral("Status");
    homeBefore.nextStatuses = {QStringLiteral("Not started")};
    t.world.notionConfigs.setConfig(t.world.user, homeBefore);
    const QString draft = t.world.notionServer.addPage(QStringLiteral("Draft list"));
    const QString chores = t.world.notionServer.addPage(QStringLiteral("Chores"));
    t.world.trelloServer.addBoard(QStringLiteral("b2"), QStringLiteral("Side project"));
    t.world.trelloServer.addList(QStringLiteral("b2doing"), QStringLiteral("b2"), QStringLiteral("Doing"), 1);

    // Maps every ticked item of the source shown, up to the next source's connect step.
    const auto mapAll = [&](qsizetype count) {
        for (qsizetype i = 0; i < count; ++i) {
            ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
            ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
            t.pressReturn();
            ASSERT_EQ(t.flow().currentStep(), Step::markDone);
            t.pressReturn();
        }
    };
    const auto tick = [&](const QStringList& ids) {
        ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
        for (const QString& id : ids)
            ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", id)) << id.toStdString();
    };
    const auto back = [&] { ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("back"))); };

    t.pressReturn();
    t.pressReturn();
    ASSERT_TRUE(t.tap(QStringLiteral("tool-notion")));
    ASSERT_TRUE(t.tap(QStringLiteral("tool-trello")));
    t.pressReturn();
    ASSERT_TRUE(t.tap(QStringLiteral("mode-both")));
    t.pressReturn();

    // Databases: three mapped, then back from the pages' connect step and one ticked.
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return t.flow().notionDatabases().size() == 3; }));
    tick({t.databaseId, tasks, home});
    t.pressReturn();
    mapAll(3);
    ASSERT_EQ(t.flow().currentSource(), OnboardingFlow::SourceKind::notionPage());
    EXPECT_TRUE(t.world.notionConfigs.config(t.databaseId));
    EXPECT_NE(t.world.notionConfigs.config(home), homeBefore);
    back();
    EXPECT_EQ(t.selectedIds(QStringLiteral("pickRow"), "itemId"), QStringList{}) << "a source left shows no ticks";
    tick({tasks});
    t.pressReturn();
    EXPECT_FALSE(t.world.notionConfigs.config(t.databaseId)) << "un-ticked, it is no longer read";
    EXPECT_EQ(t.world.notionConfigs.config(home), homeBefore) << "saved before the tour, it is as it was";
    mapAll(1);

    // Pages: one saved, then back from Trello's connect step and another ticked.
    ASSERT_EQ(t.flow().currentSource(), OnboardingFlow::SourceKind::notionPage());
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return !t.flow().notionPages().isEmpty(); }));
    tick({draft});
    t.pressReturn();
    ASSERT_EQ(t.flow().currentSource(), OnboardingFlow::SourceKind::trello());
    EXPECT_TRUE(t.world.notionPages.configs().contains(draft));
    back();
    tick({chores});
    t.pressReturn();
    EXPECT_FALSE(t.world.notionPages.configs().contains(draft));
    EXPECT_TRUE(t.world.notionPages.configs().contains(chores));

    // Boards: both mapped, then back from the day-line step and one ticked.
    ASSERT_EQ(t.flow().currentSource(), OnboardingFlow::SourceKind::trello());
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return t.flow().trelloBoards().size() == 2; }));
    tick({QStringLiteral("b1"), QStringLiteral("b2")});
    t.pressReturn();
    mapAll(2);
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
    back();
    tick({QStringLiteral("b2")});
    t.pressReturn();
    mapAll(1);
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);

    QStringList databases = t.world.notionConfigs.configs().keys();
    databases.sort();
    QStringList expected{tasks, home};
    expected.sort();
    EXPECT_EQ(databases, expected);
    EXPECT_EQ(t.world.notionConfigs.config(home), homeBefore);
    EXPECT_EQ(t.world.notionPages.configs().keys(), QStringList{chores});
    EXPECT_EQ(t.world.trelloConfigs.configs().keys(), QStringList{QStringLiteral("b2")});

    // The first task is offered from what was kept, and nothing from what was let go.
    t.passDayLine();
    ASSERT_EQ(t.flow().currentStep(), Step::firstVell);
    const auto titles = [&] {
        QStringList out;
        for (const TaskCandidate& c : t.flow().firstVellCandidates())
            out << c.title;
        return out;
    };
    ASSERT_TRUE(t.settle([&] { return titles().contains(QStringLiteral("Plan the week")); }));
    ASSERT_TRUE(t.settle([&] { return !t.flow().isLoadingFirstVellCandidates(); }));
    EXPECT_FALSE(titles().contains(QStringLiteral("Write the brief"))) << "a row of the database let go";
    EXPECT_FALSE(titles().contains(QStringLiteral("Ship the beta"))) << "a card of the board let go";
}

// "Skip this source" on a mapping step leaves the source: what the tour saved for it goes
// back, also an item mapped on an earlier pass and still ticked; an item saved before the
// tour is as it was then.
TEST(TourEndToEnd, SkipFromAMappingStepTakesBackWhatTheTourSavedForTheSource)
{
    WholeTour t;
    const QString tasks = t.world.notionServer.addDatabase(QStringLiteral("Tasks"));
    const QString home = t.world.notionServer.addDatabase(QStringLiteral("Home"));
    NotionTodoSources::SourceConfig homeBefore;
    homeBefore.databaseId = home;
    homeBefore.databaseName = QStringLiteral("Home (before)");
    homeBefore.statusPropertyName = QStringLiteral("Status");
    homeBefore.nextStatuses = {QStringLiteral("Not started")};
    t.world.notionConfigs.setConfig(t.world.user, homeBefore);
    const auto mapOne = [&] {
        ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
        ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
        t.pressReturn();
        ASSERT_EQ(t.flow().currentStep(), Step::markDone);
        t.pressReturn();
    };

    t.pickTools({"tool-notion"});
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return t.flow().notionDatabases().size() == 3; }));
    for (const QString& id : {t.databaseId, tasks, home})
        ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", id));
    t.pressReturn();
    for (int i = 0; i < 3; ++i)
        mapOne();
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
    const auto firstMapping = t.world.notionConfigs.config(tasks);
    ASSERT_TRUE(firstMapping);

    // Back: two of the three ticked, the first of them mapped again, the rest skipped.
    ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("back")));
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", t.databaseId));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", tasks));
    t.pressReturn();
    mapOne();
    ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
    ASSERT_EQ(t.flow().currentItemName()->position, 2);
    ASSERT_TRUE(t.tap(QStringLiteral("skipSource")));
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);

    EXPECT_EQ(t.world.notionConfigs.configs().keys(), QStringList{home});
    EXPECT_FALSE(t.world.notionConfigs.config(tasks)) << "ticked and mapped in the tour, it goes back too";
    EXPECT_EQ(t.world.notionConfigs.config(home), homeBefore) << "saved before the tour, it is as it was";
}

// The sources a tour sets up, and the ways it leaves one after saving for it: "Skip
// this source" or the footer's Skip on one of its steps, gone back to from the day-line
// step; back to the tool picker and "Or just use Velled on its own"; back there, the
// tool un-ticked and another one continued with.
enum class PickedKind { notionDatabases, notionPages, trelloBoards, reminders, obsidian };
// What the reminders or Obsidian source held before the tour, as set in the settings or an
// earlier tour. The item kinds always hold one item saved before it.
enum class Before { nothing, setUp, switchedOff };
enum class SourceExit { skipAfterBack, footerSkipAfterBack, onItsOwn, continueWithAnotherTool };

struct LeftSource {
    std::string name;
    PickedKind kind;
    SourceExit exit;
    // The step of the source gone back to for a Skip.
    Step from = Step::pickDatabase;
    Before before = Before::nothing;
    friend void PrintTo(const LeftSource& c, std::ostream* os) { *os << c.name; }
};

// Every source's settings as the program reads them back from the user defaults.
struct StoredSources {
    NotionTodoSources::Configs databases;
    NotionPagesSources::Configs pages;
    TrelloBoardSources::Configs boards;
    QString remindersFolder;
    QSet<QString> remindersLists;
    bool remindersOff = false;
    VdirRemindersConfig::TimeMode timeMode = VdirRemindersConfig::TimeMode::all;
    bool includeUndated = true;
    std::optional<QString> vaultPath;
    std::optional<QString> vaultName;
    bool vaultConnected = false;
    ObsidianModeConfig::Mode readingMode = ObsidianModeConfig::Mode::dailyNote;
    QStringList readingFolders;
    bool operator==(const StoredSources&) const = default;

    static StoredSources read(Defaults& defaults)
    {
        // As a launch over the file reads it: what was handed to the settings' writer (the
        // record of runs too) is on disk.
        defaults.sync();
        SourceSettings settings(defaults);
        const NotionTodoSources databases(settings);
        const NotionPagesSources pages(settings);
        const TrelloBoardSources boards(settings);
        const VdirRemindersConfig reminders(settings);
        const ObsidianVaultStore vault(settings);
        const ObsidianModeConfig mode(settings);
        return {databases.configs(), pages.configs(), boards.configs(), reminders.folder(), reminders.enabledListIds(),
                reminders.isUserDisabled(), reminders.timeMode(), reminders.includeUndated(),
                defaults.stringValue(ObsidianVaultStore::vaultPathKey), defaults.stringValue(ObsidianVaultStore::vaultNameKey),
                vault.isConnected(), mode.mode(), mode.selectedFolders()};
    }
    friend void PrintTo(const StoredSources& s, std::ostream* os)
    {
        QStringList lists(s.remindersLists.cbegin(), s.remindersLists.cend());
        lists.sort();
        *os << "databases " << s.databases.keys().join(u',').toStdString() << "; pages "
            << s.pages.keys().join(u',').toStdString() << "; boards " << s.boards.keys().join(u',').toStdString()
            << "; reminders folder \"" << s.remindersFolder.toStdString() << "\" lists " << lists.join(u',').toStdString()
            << (s.remindersOff ? " off" : " on") << " window " << VdirRemindersConfig::toString(s.timeMode).toStdString()
            << (s.includeUndated ? "+undated" : "") << "; vault \"" << s.vaultPath.value_or(QString()).toStdString()
            << "\" mode " << ObsidianModeConfig::rawValue(s.readingMode).toStdString() << " "
            << s.readingFolders.join(u',').toStdString();
    }
};

// What the first-task step offers: the tasks, the destinations and the one preselected
// ("Saving to:"), as the sources and the destination store answer them.
struct Offered {
    QStringList tasks;
    QStringList destinations;
    QString preselected;
    bool operator==(const Offered&) const = default;
    friend void PrintTo(const Offered& o, std::ostream* os)
    {
        *os << "tasks " << o.tasks.join(u',').toStdString() << "; destinations "
            << o.destinations.join(u',').toStdString() << "; preselected " << o.preselected.toStdString();
    }

    static Offered now(WholeTour& t)
    {
        Offered o;
        for (TaskSource* source : t.world.services.candidateSources())
            for (const TaskCandidate& c : test::valueOrThrow<QList<TaskCandidate>>(test::awaitTask(source->candidates({}))))
                o.tasks << c.title;
        o.tasks.sort();
        const DestinationChoices choices =
            test::valueOrThrow<DestinationChoices>(test::awaitTask(t.world.services.destinationChoices()));
        for (const TaskDestination& d : choices.offered)
            o.destinations << d.displayLabel();
        o.preselected = choices.preselected.displayLabel();
        return o;
    }
};

// One source set up in the tour. The item kinds: two items new to it and one saved
// before it, each with a task, all three ticked and saved. Reminders: the folder, the
// list "work" and a time window. Obsidian: a vault and its reading mode.
struct SourceSetUp {
    QString tool;
    QString mode; // the Notion mode card, or empty
    QStringList fresh;
    QString kept;
    QStringList freshTasks; // offered only while what the tour saved stays
    QStringList keptTasks;  // offered before the tour and after it
    // From the source's connect step to the step after its last.
    std::function<void()> walk;
    // The tool continued with instead.
    QString otherTool = QStringLiteral("tool-reminders");
};

SourceSetUp setUpSource(WholeTour& t, PickedKind kind, Before before)
{
    test::FakeNotionServer& notion = t.world.notionServer;
    test::FakeTrelloServer& trello = t.world.trelloServer;
    SourceSetUp s;
    // Items: all ticked, then each mapped.
    const auto walkItems = [&t, &s](bool mapped) {
        return [&t, &s, mapped] {
            ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
            t.pressReturn();
            ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
            ASSERT_TRUE(t.settle([&] { return t.shownIds(QStringLiteral("pickRow"), "itemId").contains(s.kept); }));
            for (const QString& id : s.fresh + QStringList{s.kept})
                ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", id)) << id.toStdString();
            t.pressReturn();
            for (int item = 0; mapped && item < 3; ++item) {
                ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
                ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
                t.pressReturn();
                ASSERT_EQ(t.flow().currentStep(), Step::markDone);
                t.pressReturn();
            }
        };
    };
    switch (kind) {
    case PickedKind::notionDatabases: {
        s.tool = QStringLiteral("tool-notion");
        s.mode = QStringLiteral("mode-database");
        const QString projects = notion.addDatabase(QStringLiteral("Projects"));
        notion.addRow(projects, QStringLiteral("Draft the plan"), QStringLiteral("In progress"), {notion.userId});
        const QString tasks = notion.addDatabase(QStringLiteral("Tasks"));
        notion.addRow(tasks, QStringLiteral("Plan the week"), QStringLiteral("In progress"), {notion.userId});
        s.fresh = {projects, tasks};
        s.freshTasks = {QStringLiteral("Draft the plan"), QStringLiteral("Plan the week")};
        s.kept = notion.addDatabase(QStringLiteral("Home"));
        notion.addRow(s.kept, QStringLiteral("Water the plants"), QStringLiteral("Not started"), {notion.userId});
        s.keptTasks = {QStringLiteral("Water the plants")};
        NotionTodoSources::SourceConfig config;
        config.databaseId = s.kept;
        config.databaseName = QStringLiteral("Home (before)");
        config.statusPropertyName = QStringLiteral("Status");
        config.nextStatuses = {QStringLiteral("Not started")};
        t.world.notionConfigs.setConfig(t.world.user, config);
        s.walk = walkItems(true);
        break;
    }
    case PickedKind::notionPages: {
        s.tool = QStringLiteral("tool-notion");
        s.mode = QStringLiteral("mode-page");
        const QString chores = notion.addPage(QStringLiteral("Chores"));
        notion.addBlock(chores, QStringLiteral("to_do"), QStringLiteral("Buy milk"));
        const QString drafts = notion.addPage(QStringLiteral("Draft list"));
        notion.addBlock(drafts, QStringLiteral("to_do"), QStringLiteral("Call the bank"));
        s.fresh = {chores, drafts};
        s.freshTasks = {QStringLiteral("Buy milk"), QStringLiteral("Call the bank")};
        s.kept = notion.addPage(QStringLiteral("Reading"));
        notion.addBlock(s.kept, QStringLiteral("to_do"), QStringLiteral("Finish the novel"));
        s.keptTasks = {QStringLiteral("Finish the novel")};
        t.world.notionPages.addPage(t.world.user, s.kept, QStringLiteral("Reading"));
        s.walk = walkItems(false);
        break;
    }
    case PickedKind::trelloBoards: {
        s.tool = QStringLiteral("tool-trello");
        trello.addBoard(QStringLiteral("b2"), QStringLiteral("Home chores"));
        trello.addList(QStringLiteral("b2doing"), QStringLiteral("b2"), QStringLiteral("In Progress"), 1);
        trello.addCard(QStringLiteral("c2"), QStringLiteral("sl2"), QStringLiteral("b2"), QStringLiteral("b2doing"),
                       QStringLiteral("Fix the bike"), {trello.memberId});
        s.fresh = {QStringLiteral("b1"), QStringLiteral("b2")};
        s.freshTasks = {QStringLiteral("Ship the beta"), QStringLiteral("Fix the bike")};
        trello.addBoard(QStringLiteral("b3"), QStringLiteral("Garden"));
        trello.addList(QStringLiteral("g1"), QStringLiteral("b3"), QStringLiteral("Next"), 1);
        trello.addList(QStringLiteral("g2"), QStringLiteral("b3"), QStringLiteral("Done"), 2);
        trello.addCard(QStringLiteral("c3"), QStringLiteral("sl3"), QStringLiteral("b3"), QStringLiteral("g1"),
                       QStringLiteral("Plant the bulbs"), {trello.memberId});
        s.kept = QStringLiteral("b3");
        s.keptTasks = {QStringLiteral("Plant the bulbs")};
        TrelloBoardSources::BoardConfig config;
        config.boardId = s.kept;
        config.boardName = QStringLiteral("Garden (before)");
        config.nextListIds = {QStringLiteral("g1")};
        config.listNames = {{QStringLiteral("g1"), QStringLiteral("Next")}, {QStringLiteral("g2"), QStringLiteral("Done")}};
        t.world.trelloConfigs.upsert(t.world.user, config);
        s.walk = walkItems(true);
        break;
    }
    case PickedKind::reminders: {
        s.tool = QStringLiteral("tool-reminders");
        s.otherTool = QStringLiteral("tool-obsidian");
        t.vdir.list(QStringLiteral("home"), QStringLiteral("Home"));
        t.vdir.file(QStringLiteral("home"), QStringLiteral("stamps.ics"), test::VdirFixture::todo("r2", "Buy stamps"));
        VdirRemindersConfig& config = t.world.reminders;
        if (before != Before::nothing) {
            // Set in the settings: the folder, the list "home", a time window; maybe off.
            config.setFolder(t.world.user, t.vdir.path());
            config.setEnabledListIds(t.world.user, {QStringLiteral("home")});
            config.setTimeMode(t.world.user, VdirRemindersConfig::TimeMode::dueTodayOrOverdue);
            config.setIsUserDisabled(t.world.user, before == Before::switchedOff);
            if (before == Before::setUp)
                s.keptTasks = {QStringLiteral("Buy stamps")};
        }
        s.freshTasks = {QStringLiteral("Call Ann")};
        // The lists are items: the one the tour ticks joins the one set up before; a source
        // switched off that the tour switches on reads only what the tour ticked.
        QSet<QString> lists{QStringLiteral("work")};
        if (before == Before::setUp)
            lists.insert(QStringLiteral("home"));
        s.walk = [&t, lists] {
            ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
            if (!test::shown(t.step(), QStringLiteral("successMessage"))) {
                t.pressReturn(); // the folder, or the source switched back on
                ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("successMessage")) != nullptr; }));
            }
            t.pressReturn();
            ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
            ASSERT_TRUE(t.settle([&] { return t.flow().remindersLists().size() == 2; }));
            ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", QStringLiteral("work")));
            t.pressReturn();
            ASSERT_EQ(t.flow().currentStep(), Step::pickTimeWindow);
            // "Due today", without the undated ones.
            const auto rows = test::allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow"));
            ASSERT_EQ(rows.size(), 3);
            rows.at(1)->click();
            test::flushDeletes();
            ASSERT_TRUE(test::click(t.step(), QStringLiteral("includeUndated")));
            ASSERT_EQ(t.world.reminders.timeMode(), VdirRemindersConfig::TimeMode::dueToday);
            ASSERT_FALSE(t.world.reminders.includeUndated());
            ASSERT_EQ(t.world.reminders.enabledListIds(), lists);
            t.pressReturn();
        };
        break;
    }
    case PickedKind::obsidian: {
        s.tool = QStringLiteral("tool-obsidian");
        if (before == Before::setUp) {
            t.world.vault.setVault(t.world.user, t.vaultBefore.path());
            t.world.mode.setMode(t.world.user, ObsidianModeConfig::Mode::folderMode);
            t.world.mode.setSelectedFolders(t.world.user, {QStringLiteral("Projects")});
        }
        t.knownVaults = {{QStringLiteral("v1"), QStringLiteral("vault"), QUrl::fromLocalFile(t.vaultInTour.path()), {},
                          true, false, true}};
        s.walk = [&t] {
            ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
            if (!test::shown(t.step(), QStringLiteral("successMessage"))) {
                t.pressReturn(); // the vault picker
                auto* connect = static_cast<ConnectSourceStep*>(t.step());
                ASSERT_TRUE(connect->vaultPickerDialog());
                auto* sheet = connect->vaultPickerDialog()->findChild<ObsidianVaultPickerSheet*>();
                ASSERT_TRUE(sheet);
                ASSERT_TRUE(test::click(sheet, QStringLiteral("vaultRow")));
                test::flushDeletes();
                ASSERT_EQ(t.world.vault.vaultPath(), t.vaultInTour.path());
            }
            t.pressReturn();
            ASSERT_EQ(t.flow().currentStep(), Step::obsidianMode);
            const auto rows = test::allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow"));
            ASSERT_EQ(rows.size(), 3);
            rows.at(1)->click(); // recent notes
            test::flushDeletes();
            ASSERT_EQ(t.world.mode.mode(), ObsidianModeConfig::Mode::recencyCrawl);
            t.pressReturn();
        };
        break;
    }
    }
    return s;
}

class TourLeavingASource : public testing::TestWithParam<LeftSource> {};

// What the tour saved for a source it then leaves goes back to what it was before the
// tour, everywhere the program reads it: the stored settings, the tasks the first-task
// step offers, the destinations it offers and preselects, and where a typed first task
// is saved. What was saved before the tour is as it was.
TEST_P(TourLeavingASource, TakesBackWhatTheTourSavedForIt)
{
    const LeftSource& c = GetParam();
    WholeTour t;
    const SourceSetUp source = setUpSource(t, c.kind, c.before);
    const StoredSources before = StoredSources::read(t.world.defaults);
    const Offered offeredBefore = Offered::now(t);
    for (const QString& task : source.keptTasks)
        ASSERT_TRUE(offeredBefore.tasks.contains(task)) << task.toStdString();
    const auto back = [&] { ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("back"))); };
    const auto backTo = [&](Step step) {
        for (int i = 0; i < 12 && t.flow().currentStep() != step; ++i)
            back();
        ASSERT_EQ(t.flow().currentStep(), step);
    };

    t.pressReturn();
    t.pressReturn();
    ASSERT_TRUE(t.tap(source.tool));
    t.pressReturn();
    if (!source.mode.isEmpty()) {
        ASSERT_TRUE(t.tap(source.mode));
        t.pressReturn();
    }
    source.walk();
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
    ASSERT_NE(StoredSources::read(t.world.defaults), before) << "the tour saved for the source";

    // Back to the step left: the source's pick step shows no ticks once the source was
    // done, so a mapping step is reached again by ticking an item there.
    const auto backToTheStepLeft = [&] {
        const bool mapping = c.from == Step::markDoing || c.from == Step::markDone;
        backTo(mapping ? Step::pickDatabase : c.from);
        if (c.from == Step::pickDatabase) {
            ASSERT_EQ(t.selectedIds(QStringLiteral("pickRow"), "itemId"), QStringList{}) << "a source done shows no ticks";
        }
        if (!mapping)
            return;
        ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", source.fresh.first()));
        t.pressReturn();
        ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
        ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
        if (c.from == Step::markDone)
            t.pressReturn();
        ASSERT_EQ(t.flow().currentStep(), c.from);
    };
    switch (c.exit) {
    case SourceExit::skipAfterBack:
        backToTheStepLeft();
        ASSERT_TRUE(t.tap(QStringLiteral("skipSource")));
        break;
    case SourceExit::footerSkipAfterBack:
        backToTheStepLeft();
        ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("skip")));
        ASSERT_EQ(t.flow().currentStep(), Step::finale);
        break;
    case SourceExit::onItsOwn:
        backTo(Step::toolPicker);
        ASSERT_TRUE(t.tap(QStringLiteral("onItsOwn")));
        break;
    case SourceExit::continueWithAnotherTool:
        backTo(Step::toolPicker);
        ASSERT_TRUE(t.tap(source.tool));
        ASSERT_TRUE(t.tap(source.otherTool));
        t.pressReturn();
        ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
        ASSERT_TRUE(t.tap(QStringLiteral("skipSource")));
        break;
    }
    EXPECT_EQ(StoredSources::read(t.world.defaults), before);
    EXPECT_EQ(Offered::now(t), offeredBefore) << "what the program offers after the tour";
    if (c.exit == SourceExit::footerSkipAfterBack)
        return; // the first task was skipped too

    // The first task: offered from what was there before the tour, and saved there.
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
    t.passDayLine();
    ASSERT_EQ(t.flow().currentStep(), Step::firstVell);
    auto* step = static_cast<FirstVellStep*>(t.step());
    ASSERT_TRUE(t.settle([&] { return !step->model().availableDestinations().isEmpty(); }));
    ASSERT_TRUE(t.settle([&] { return !t.flow().isLoadingFirstVellCandidates(); }));
    QStringList titles;
    for (const TaskCandidate& candidate : t.flow().firstVellCandidates())
        titles << candidate.title;
    titles.sort();
    EXPECT_EQ(titles, offeredBefore.tasks);
    for (const QString& task : source.freshTasks)
        EXPECT_FALSE(titles.contains(task)) << task.toStdString();
    QStringList offered;
    for (const TaskDestination& destination : step->model().availableDestinations())
        offered << destination.displayLabel();
    EXPECT_EQ(offered, offeredBefore.destinations);

    QTest::mouseClick(step->field(), Qt::LeftButton);
    QTest::keyClicks(step->field(), QStringLiteral("Write the report"));
    test::flushDeletes();
    auto* savingTo = test::shown<TextLine>(t.step(), QStringLiteral("destinationLabel"));
    if (offeredBefore.destinations.size() > 1) {
        ASSERT_TRUE(savingTo);
        EXPECT_EQ(savingTo->text(), offeredBefore.preselected);
    } else {
        EXPECT_FALSE(savingTo) << "only Local: nothing to choose";
    }
    QTest::keyClick(static_cast<FirstVellStep*>(t.step())->field(), Qt::Key_Return);
    test::flushDeletes();
    if (offeredBefore.preselected == QStringLiteral("Local")) {
        EXPECT_TRUE(t.typedStarts.isEmpty());
        ASSERT_TRUE(t.store.current());
        EXPECT_EQ(t.store.current()->name, QStringLiteral("Write the report"));
        EXPECT_FALSE(t.store.current()->sourceRef) << "a local task";
    } else {
        ASSERT_EQ(t.typedStarts.size(), 1);
        EXPECT_EQ(t.typedStarts.first().second.displayLabel(), offeredBefore.preselected);
    }
}

const LeftSource kLeftSources[] = {
    {"DatabasesSkippedOnThePickAfterBack", PickedKind::notionDatabases, SourceExit::skipAfterBack, Step::pickDatabase},
    {"DatabasesSkippedOnTheConnectAfterBack", PickedKind::notionDatabases, SourceExit::skipAfterBack,
     Step::connectSource},
    {"DatabasesSkippedOnAMappingStep", PickedKind::notionDatabases, SourceExit::skipAfterBack, Step::markDone},
    {"DatabasesFooterSkippedOnThePick", PickedKind::notionDatabases, SourceExit::footerSkipAfterBack,
     Step::pickDatabase},
    {"DatabasesDroppedForNothing", PickedKind::notionDatabases, SourceExit::onItsOwn},
    {"DatabasesDroppedForAnotherTool", PickedKind::notionDatabases, SourceExit::continueWithAnotherTool},
    {"PagesSkippedOnThePickAfterBack", PickedKind::notionPages, SourceExit::skipAfterBack, Step::pickDatabase},
    {"PagesSkippedOnTheConnectAfterBack", PickedKind::notionPages, SourceExit::skipAfterBack, Step::connectSource},
    {"PagesFooterSkippedOnTheConnect", PickedKind::notionPages, SourceExit::footerSkipAfterBack, Step::connectSource},
    {"PagesDroppedForNothing", PickedKind::notionPages, SourceExit::onItsOwn},
    {"PagesDroppedForAnotherTool", PickedKind::notionPages, SourceExit::continueWithAnotherTool},
    {"BoardsSkippedOnThePickAfterBack", PickedKind::trelloBoards, SourceExit::skipAfterBack, Step::pickDatabase},
    {"BoardsSkippedOnTheConnectAfterBack", PickedKind::trelloBoards, SourceExit::skipAfterBack, Step::connectSource},
    {"BoardsSkippedOnAMappingStep", PickedKind::trelloBoards, SourceExit::skipAfterBack, Step::markDoing},
    {"BoardsFooterSkippedOnAMappingStep", PickedKind::trelloBoards, SourceExit::footerSkipAfterBack, Step::markDone},
    {"BoardsDroppedForNothing", PickedKind::trelloBoards, SourceExit::onItsOwn},
    {"BoardsDroppedForAnotherTool", PickedKind::trelloBoards, SourceExit::continueWithAnotherTool},
    {"RemindersSkippedOnThePickAfterBack", PickedKind::reminders, SourceExit::skipAfterBack, Step::pickDatabase},
    {"RemindersSkippedOnTheConnectAfterBack", PickedKind::reminders, SourceExit::skipAfterBack, Step::connectSource},
    {"RemindersFooterSkippedOnTheTimeWindow", PickedKind::reminders, SourceExit::footerSkipAfterBack,
     Step::pickTimeWindow},
    {"RemindersFooterSkippedOnThePick", PickedKind::reminders, SourceExit::footerSkipAfterBack, Step::pickDatabase},
    {"RemindersDroppedForNothing", PickedKind::reminders, SourceExit::onItsOwn},
    {"RemindersDroppedForAnotherTool", PickedKind::reminders, SourceExit::continueWithAnotherTool},
    {"RemindersSetUpBeforeSkippedOnThePickAfterBack", PickedKind::reminders, SourceExit::skipAfterBack,
     Step::pickDatabase, Before::setUp},
    {"RemindersSetUpBeforeFooterSkippedOnTheTimeWindow", PickedKind::reminders, SourceExit::footerSkipAfterBack,
     Step::pickTimeWindow, Before::setUp},
    {"RemindersSetUpBeforeDroppedForNothing", PickedKind::reminders, SourceExit::onItsOwn, Step::pickDatabase,
     Before::setUp},
    {"RemindersSwitchedOffBeforeSkippedOnTheConnectAfterBack", PickedKind::reminders, SourceExit::skipAfterBack,
     Step::connectSource, Before::switchedOff},
    {"RemindersSwitchedOffBeforeDroppedForNothing", PickedKind::reminders, SourceExit::onItsOwn, Step::pickDatabase,
     Before::switchedOff},
    {"ObsidianSkippedOnTheConnectAfterBack", PickedKind::obsidian, SourceExit::skipAfterBack, Step::connectSource},
    {"ObsidianFooterSkippedOnTheConnect", PickedKind::obsidian, SourceExit::footerSkipAfterBack, Step::connectSource},
    {"ObsidianDroppedForNothing", PickedKind::obsidian, SourceExit::onItsOwn},
    {"ObsidianDroppedForAnotherTool", PickedKind::obsidian, SourceExit::continueWithAnotherTool},
    {"ObsidianSetUpBeforeSkippedOnTheConnectAfterBack", PickedKind::obsidian, SourceExit::skipAfterBack,
     Step::connectSource, Before::setUp},
    {"ObsidianSetUpBeforeDroppedForAnotherTool", PickedKind::obsidian, SourceExit::continueWithAnotherTool,
     Step::pickDatabase, Before::setUp},
};

INSTANTIATE_TEST_SUITE_P(TourEndToEnd, TourLeavingASource, testing::ValuesIn(kLeftSources), test::CaseName{});

// Back from the time window to the list pick, one of two saved lists un-ticked, then
// "Skip this source": the whole source goes back, the list still ticked included, with
// the folder, the on/off and the time window; keys absent before the tour are absent
// again. Dropping the tool later finds nothing more to put back.
TEST(TourEndToEnd, SkippingTheListPickAfterBackPutsTheWholeSourceBack)
{
    WholeTour t;
    t.vdir.list(QStringLiteral("home"), QStringLiteral("Home"));
    t.vdir.file(QStringLiteral("home"), QStringLiteral("stamps.ics"), test::VdirFixture::todo("r2", "Buy stamps"));
    const auto remindersKeys = [&] {
        t.world.defaults.sync();
        IniDefaults file(t.world.settingsFile);
        QStringList present;
        for (const QString& key : VdirRemindersConfig::ownedKeys())
            if (file.contains(key))
                present << key + QStringLiteral("=") + file.value(key).toString();
        return present.join(u'\n').toStdString();
    };
    const std::string before = remindersKeys();
    t.pressReturn();
    t.pressReturn();
    ASSERT_TRUE(t.tap(QStringLiteral("tool-reminders")));
    t.pressReturn();
    t.pressReturn(); // the folder
    ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("successMessage")) != nullptr; }));
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return t.flow().remindersLists().size() == 2; }));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", QStringLiteral("work")));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", QStringLiteral("home")));
    t.pressReturn();
    ASSERT_EQ(t.flow().currentStep(), Step::pickTimeWindow);
    test::allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).at(1)->click();
    test::flushDeletes();
    ASSERT_EQ(t.world.reminders.timeMode(), VdirRemindersConfig::TimeMode::dueToday);

    ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("back")));
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    QStringList ticked = t.selectedIds(QStringLiteral("pickRow"), "itemId");
    ticked.sort();
    ASSERT_EQ(ticked, (QStringList{QStringLiteral("home"), QStringLiteral("work")}));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", QStringLiteral("home")));
    ASSERT_TRUE(t.tap(QStringLiteral("skipSource")));
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);

    EXPECT_EQ(remindersKeys(), before);
    EXPECT_EQ(t.world.reminders.folder(), QString());
    EXPECT_EQ(t.world.reminders.enabledListIds(), QSet<QString>{});
    EXPECT_EQ(t.world.reminders.timeMode(), VdirRemindersConfig::TimeMode::all);

    ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("back")));
    for (int i = 0; i < 6 && t.flow().currentStep() != Step::toolPicker; ++i)
        ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("back")));
    ASSERT_TRUE(t.tap(QStringLiteral("onItsOwn")));
    EXPECT_EQ(remindersKeys(), before);
}

// "Choose another folder…" on the reminders connect step, also while a folder is
// connected: a readable folder replaces it (its own lists on the pick step), and Skip
// puts back the folder and lists from before the tour. A cancelled dialog or a folder
// that cannot be read changes nothing.
TEST(TourEndToEnd, AnotherRemindersFolderIsChosenOnTheConnectStepAndTakenBackBySkip)
{
    WholeTour t;
    t.vdir.list(QStringLiteral("home"), QStringLiteral("Home"));
    test::VdirFixture other;
    other.list(QStringLiteral("errands"), QStringLiteral("Errands"));
    other.file(QStringLiteral("errands"), QStringLiteral("post.ics"), test::VdirFixture::todo("r9", "Post the parcel"));
    t.world.reminders.setFolder(t.world.user, t.vdir.path());
    t.world.reminders.setEnabledListIds(t.world.user, {QStringLiteral("home")});
    const StoredSources before = StoredSources::read(t.world.defaults);

    t.pressReturn();
    t.pressReturn();
    ASSERT_TRUE(t.tap(QStringLiteral("tool-reminders")));
    ASSERT_TRUE(t.tap(QStringLiteral("tool-obsidian")));
    t.pressReturn();
    ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
    ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("successMessage")) != nullptr; }));
    // Through the pick step once, so that its lists are loaded.
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return t.flow().remindersLists().size() == 2; }));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", QStringLiteral("work")));
    ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("back")));
    ASSERT_EQ(t.flow().currentStep(), Step::connectSource);

    struct Answer {
        const char* name;
        std::optional<QString> folder;
        bool changes;
    };
    const Answer answers[] = {
        {"cancelled", std::nullopt, false},
        {"not a folder that can be read", other.path() + QStringLiteral("/missing"), false},
        {"another folder", other.path(), true},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        t.remindersFolderAnswer = a.folder;
        ASSERT_TRUE(t.tap(QStringLiteral("anotherFolder")));
        ASSERT_TRUE(t.settle([&] { return !static_cast<ConnectSourceStep*>(t.step())->isRequestingReminders(); }));
        EXPECT_EQ(t.world.reminders.folder(), a.changes ? other.path() : t.vdir.path());
        EXPECT_TRUE(test::shown(t.step(), QStringLiteral("successMessage")));
    }
    EXPECT_EQ(t.world.reminders.enabledListIds(), QSet<QString>{}) << "the old folder's lists are forgotten";
    t.pressReturn();
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(t.settle([&] { return t.flow().remindersLists().size() == 1; }));
    EXPECT_EQ(t.shownIds(QStringLiteral("pickRow"), "itemId"), QStringList{QStringLiteral("errands")});
    EXPECT_EQ(t.selectedIds(QStringLiteral("pickRow"), "itemId"), QStringList{});

    ASSERT_TRUE(t.tap(QStringLiteral("skipSource")));
    ASSERT_EQ(t.flow().currentSource(), OnboardingFlow::SourceKind::obsidian());
    EXPECT_EQ(StoredSources::read(t.world.defaults), before);
    EXPECT_EQ(t.remindersStore.folder(), t.vdir.path());
}

// A database whose columns failed to load, then the one picked before: its own columns
// again, and its whole mapping saved.
TEST(TourEndToEnd, ADatabasePickedAgainAfterAFailedOneShowsItsColumns)
{
    WholeTour t;
    const QString home = t.world.notionServer.addDatabase(QStringLiteral("Home"));
    t.pickTools({"tool-notion"});
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return t.flow().notionDatabases().size() == 2; }));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", t.databaseId));
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
    const QStringList columns = t.shownIds(QStringLiteral("columnRow"), "columnId");
    EXPECT_EQ(columns, (QStringList{QStringLiteral("Done"), QStringLiteral("In progress"), QStringLiteral("Not started")}));

    t.pressLeftOnAButton();
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", t.databaseId));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", home));
    t.world.notionServer.failNext(home, 503,
                                  R"({"object":"error","status":503,"code":"service_unavailable","message":"Busy"})");
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("loadError")) != nullptr; }));
    t.pressReturn(); // nothing to continue with
    ASSERT_EQ(t.flow().currentStep(), Step::markDoing);

    t.pressLeftOnAButton();
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", home));
    ASSERT_TRUE(t.tapRow(QStringLiteral("pickRow"), "itemId", t.databaseId));
    t.pressReturn();
    ASSERT_TRUE(t.settle([&] { return static_cast<MarkDoingStep*>(t.step())->canContinue(); }));
    EXPECT_EQ(t.shownIds(QStringLiteral("columnRow"), "columnId"), columns);
    EXPECT_FALSE(test::shown(t.step(), QStringLiteral("noColumns")));
    t.pressReturn();
    EXPECT_EQ(t.selectedIds(QStringLiteral("doneRow"), "columnId"), QStringList{QStringLiteral("Done")});
    t.pressReturn();

    const auto saved = t.world.notionConfigs.config(t.databaseId);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->statusPropertyName, QStringLiteral("Status"));
    EXPECT_EQ(saved->nextStatuses, QStringList{QStringLiteral("In progress")});
    EXPECT_EQ(saved->doneStatus, QStringLiteral("Done"));
    EXPECT_FALSE(t.world.notionConfigs.config(home));
}

// A source skipped at its connect step because it is not connected, then gone back to:
// its pick step says it is not connected and how to go on, not that it is empty. Where
// this build cannot sign in to the source (a relay address it refuses, or Trello
// without the build's key) it names only the way on it has.
TEST(TourEndToEnd, BackIntoASkippedSourceSaysItIsNotConnected)
{
    struct Case {
        const char* tool;
        const char* source;
        const char* relay;
        bool trelloKey;
        bool canSignIn;
    };
    const Case cases[] = {
        {"tool-notion", "Notion", "https://relay.example.org", true, true},
        {"tool-trello", "Trello", "http://127.0.0.1:8123", true, true},
        {"tool-notion", "Notion", "http://relay.example.org", true, false},
        {"tool-trello", "Trello", "http://relay.example.org", true, false},
        {"tool-trello", "Trello", "", true, false},
        {"tool-trello", "Trello", "https://relay.example.org", false, false},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(std::string(c.source) + " with the relay \"" + c.relay + "\"" + (c.trelloKey ? "" : ", no key"));
        WholeTour t;
        t.world.services.relayConfigured = !build::acceptedRelayUrl(QString::fromUtf8(c.relay)).isEmpty();
        t.world.services.trelloKeyConfigured = c.trelloKey;
        t.world.notionTokens.clear();
        t.world.trelloTokens.clear();
        t.pressReturn();
        t.pressReturn();
        ASSERT_TRUE(t.tap(QString::fromUtf8(c.tool)));
        t.pressReturn();
        if (t.flow().currentStep() == Step::notionMode) {
            ASSERT_TRUE(t.tap(QStringLiteral("mode-database")));
            t.pressReturn();
        }
        ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
        EXPECT_EQ(test::shown(t.step(), QStringLiteral("connect")) != nullptr, c.canSignIn);
        ASSERT_TRUE(t.tap(QStringLiteral("skipSource")));
        ASSERT_EQ(t.flow().currentStep(), Step::dayLine);

        ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("back")));
        ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
        const QString name = QString::fromUtf8(c.source);
        const auto textOf = [&](const QString& objectName) {
            const TextBlock* block = test::shown<TextBlock>(t.step(), objectName);
            return block ? block->text() : QString();
        };
        EXPECT_EQ(textOf(QStringLiteral("emptyMessage")), name + QStringLiteral(" is not connected."));
        EXPECT_EQ(textOf(QStringLiteral("emptyHint")),
                  c.canSignIn ? QStringLiteral("Go back to connect it, or skip this source to go on.")
                              : QStringLiteral("Connecting %1 is not available in this build. Skip this source to go on.")
                                    .arg(name));
        EXPECT_FALSE(test::shownTexts(t.step()).join(u'\n').contains(QStringLiteral("type your tasks manually")));
        EXPECT_FALSE(static_cast<PickDatabaseStep*>(t.step())->canContinue());
        EXPECT_TRUE(test::shown(t.step(), QStringLiteral("skipSource")));

        // Going back reaches the source's connect step, with its button where this build
        // can sign in.
        ASSERT_TRUE(test::click(t.window->view()->footer(), QStringLiteral("back")));
        EXPECT_EQ(t.flow().currentStep(), Step::connectSource);
        EXPECT_EQ(test::shown(t.step(), QStringLiteral("connect")) != nullptr, c.canSignIn);
    }
}

// Return in the first task's field starts the task; the same key press does not also
// end the tour from the finale that follows.
TEST(TourEndToEnd, ReturnInTheFirstTaskFieldLeavesTheFinaleOnScreen)
{
    WholeTour t;
    t.pressReturn();
    t.pressReturn();
    ASSERT_TRUE(t.tap(QStringLiteral("tool-reminders")));
    t.pressReturn();
    ASSERT_TRUE(t.tap(QStringLiteral("skipSource")));
    t.passDayLine();

    ASSERT_EQ(t.flow().currentStep(), Step::firstVell);
    QLineEdit* field = static_cast<FirstVellStep*>(t.step())->field();
    ASSERT_TRUE(field && field->isVisible());
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("Write the report"));
    QTest::keyClick(field, Qt::Key_Return);
    test::flushDeletes();

    EXPECT_EQ(t.flow().currentStep(), Step::finale);
    EXPECT_TRUE(t.window->isVisible());
    EXPECT_FALSE(t.onboarding.isCompleted());
    EXPECT_TRUE(t.loginRequests.isEmpty());
    ASSERT_TRUE(t.store.current());
    EXPECT_EQ(t.store.current()->name, QStringLiteral("Write the report"));

    t.pressReturn(); // "Get back to work"
    EXPECT_TRUE(t.onboarding.isCompleted());
    EXPECT_EQ(t.loginRequests, QList<bool>{true});
}

} // namespace
} // namespace velled
