#pragma once

// The tour, walked through a source as a user would, over its outside world
// (WholeTour): what each source held before the tour, its steps and what the user does
// on each, connecting it again afterwards, and the source's keys as the settings file
// holds them.
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/FirstTaskStep.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/SourceTransactions.h"
#include "onboarding/WholeTour.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "support/AwaitTask.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace velled::tour_walk {

using Step = OnboardingFlow::Step;
using Source = OnboardingFlow::SourceKind;

enum class Kind { databases, pages, boards, reminders, obsidian };
// What the source held before the tour: nothing, set up (in the settings or an earlier
// tour), or set up and switched off (reminders, which the user can switch off).
enum class Before { nothing, setUp, switchedOff };
enum class Visit { first, afterBack };

inline Source sourceOf(Kind kind)
{
    switch (kind) {
    case Kind::databases: return Source::notionDatabase();
    case Kind::pages: return Source::notionPage();
    case Kind::boards: return Source::trello();
    case Kind::reminders: return Source::reminders();
    case Kind::obsidian: return Source::obsidian();
    }
    return {};
}

inline QString toolOf(Kind kind)
{
    switch (kind) {
    case Kind::databases:
    case Kind::pages: return QStringLiteral("tool-notion");
    case Kind::boards: return QStringLiteral("tool-trello");
    case Kind::reminders: return QStringLiteral("tool-reminders");
    case Kind::obsidian: return QStringLiteral("tool-obsidian");
    }
    return {};
}

inline QList<Step> stepsOf(Kind kind)
{
    switch (kind) {
    case Kind::databases:
    case Kind::boards: return {Step::connectSource, Step::pickDatabase, Step::markDoing, Step::markDone};
    case Kind::pages: return {Step::connectSource, Step::pickDatabase};
    case Kind::reminders: return {Step::connectSource, Step::pickDatabase, Step::pickTimeWindow};
    case Kind::obsidian: return {Step::connectSource, Step::obsidianMode};
    }
    return {};
}

inline const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::databases: return "Databases";
    case Kind::pages: return "Pages";
    case Kind::boards: return "Boards";
    case Kind::reminders: return "Reminders";
    case Kind::obsidian: return "Obsidian";
    }
    return "";
}

// Every source's keys as a launch reads them from the settings file, one "key=value"
// line each.
inline std::string fileLines(test::TourWorld& world, Kind kind)
{
    world.defaults.sync();
    IniDefaults file(world.settingsFile);
    QStringList lines;
    for (const QString& key : SourceTransactions::keysOf(sourceOf(kind))) {
        const QVariant value = file.value(key);
        lines << key + (value.isValid() ? QStringLiteral("=") + value.toString() : QStringLiteral(" absent"));
    }
    return lines.join(u'\n').toStdString();
}

// Keys the tour may write while it sets up `kind`: the source's own, a sign-in's, and its
// own completion flag.
inline QStringList keysTheTourMayWrite(Kind kind)
{
    return SourceTransactions::keysOf(sourceOf(kind)) +
           QStringList{NotionTokenStore::workspaceIdKey, NotionTokenStore::workspaceNameKey,
                       NotionTokenStore::ownerUserIdKey, TrelloTokenStore::handleKey, TrelloTokenStore::userIdKey,
                       OnboardingStore::completedKey};
}

// Every key written since the recording began that is not one the tour may write for
// `kind`; empty when there is none.
inline QStringList strayWrites(test::TourWorld& world, Kind kind)
{
    const QStringList allowed = keysTheTourMayWrite(kind);
    QStringList stray;
    for (const QString& key : std::as_const(world.defaults.written))
        if (!allowed.contains(key) && !stray.contains(key))
            stray << key;
    return stray;
}

inline QHash<Kind, std::string> allFileLines(test::TourWorld& world)
{
    QHash<Kind, std::string> out;
    for (Kind kind : {Kind::databases, Kind::pages, Kind::boards, Kind::reminders, Kind::obsidian})
        out.insert(kind, fileLines(world, kind));
    return out;
}

// The tour with what "another" folder, vault or account holds, and the waits a user
// makes: for the very control to be there and enabled before acting on it.
struct Tour : test::WholeTour {
    test::VdirFixture otherFolder;
    test::VaultFixture otherVault;
    // The item of a source: ticked in the tour, and the one kept from before it.
    QStringList items;
    QString freshItem;

    bool ready(QWidget* root, const QString& name)
    {
        return test::waitUntil([&] {
            test::flushDeletes();
            auto* button = root ? test::shown<QAbstractButton>(root, name) : nullptr;
            return button && button->isEnabled();
        });
    }
    [[nodiscard]] bool press(const QString& name) { return ready(step(), name) && tap(name); }
    [[nodiscard]] bool pressInFooter(const QString& name)
    {
        return ready(window->view()->footer(), name) && test::click(window->view()->footer(), name);
    }
    // The step's main button, once it is there and enabled.
    [[nodiscard]] bool next()
    {
        if (!test::waitUntil([&] {
                test::flushDeletes();
                QAbstractButton* main = step() ? step()->primaryButton() : nullptr;
                return main && main->isVisible() && main->isEnabled();
            }))
            return false;
        pressReturn();
        return true;
    }
    [[nodiscard]] bool tick(const QString& id)
    {
        return settle([&] { return shownIds(QStringLiteral("pickRow"), "itemId").contains(id); }) &&
               tapRow(QStringLiteral("pickRow"), "itemId", id);
    }
    // The source whose step is shown (the time-window step included).
    std::optional<Source> shownSource()
    {
        const qint64 index = flow().currentSourceIndex();
        if (index < 0 || index >= flow().pendingSources().size())
            return std::nullopt;
        return flow().pendingSources().at(index);
    }
    [[nodiscard]] bool backTo(Step step, std::optional<Source> source = std::nullopt)
    {
        for (int i = 0; i < 16; ++i) {
            if (flow().currentStep() == step && (!source || shownSource() == source))
                return true;
            if (!pressInFooter(QStringLiteral("back")))
                return false;
        }
        return false;
    }
    [[nodiscard]] bool columnsShown()
    {
        return settle([&] {
            if (auto* doing = dynamic_cast<MarkDoingStep*>(step()))
                return doing->canContinue();
            auto* done = dynamic_cast<MarkDoneStep*>(step());
            return done && done->canContinue();
        });
    }
    // On the Notion mode step: the mode of the source, where none is chosen (any more).
    [[nodiscard]] bool notionMode(Kind kind)
    {
        if (flow().currentStep() != Step::notionMode)
            return true;
        if (!flow().notionMode() &&
            !press(kind == Kind::databases ? QStringLiteral("mode-database") : QStringLiteral("mode-page")))
            return false;
        return next();
    }
    // What the sources offer as first tasks now.
    QStringList offeredTasks()
    {
        QStringList tasks;
        for (TaskSource* source : world.services.candidateSources())
            for (const TaskCandidate& c : test::valueOrThrow<QList<TaskCandidate>>(test::awaitTask(source->candidates({}))))
                tasks << c.title;
        tasks.sort();
        return tasks;
    }
    // The first-task step's list once it is loaded.
    QStringList firstTaskList()
    {
        auto* first = static_cast<FirstVellStep*>(step());
        EXPECT_TRUE(settle([&] { return !first->model().availableDestinations().isEmpty(); }));
        EXPECT_TRUE(settle([&] { return !flow().isLoadingFirstVellCandidates(); }));
        QStringList titles;
        for (const TaskCandidate& c : flow().firstVellCandidates())
            titles << c.title;
        titles.sort();
        return titles;
    }
};

// What the source held before the tour, and the items the tour ticks for it.
inline void arrange(Tour& t, Kind kind, Before before)
{
    test::FakeNotionServer& notion = t.world.notionServer;
    test::FakeTrelloServer& trello = t.world.trelloServer;
    const bool setUp = before != Before::nothing;
    switch (kind) {
    case Kind::databases: {
        const QString home = notion.addDatabase(QStringLiteral("Home"));
        notion.addRow(home, QStringLiteral("Water the plants"), QStringLiteral("Not started"), {notion.userId});
        t.items = {t.databaseId, home};
        if (setUp) {
            NotionTodoSources::SourceConfig config;
            config.databaseId = home;
            config.databaseName = QStringLiteral("Home (before)");
            config.statusPropertyName = QStringLiteral("Status");
            config.nextStatuses = {QStringLiteral("Not started")};
            t.world.notionConfigs.setConfig(config);
        }
        break;
    }
    case Kind::pages: {
        const QString chores = notion.addPage(QStringLiteral("Chores"));
        notion.addBlock(chores, QStringLiteral("to_do"), QStringLiteral("Buy milk"));
        const QString reading = notion.addPage(QStringLiteral("Reading"));
        notion.addBlock(reading, QStringLiteral("to_do"), QStringLiteral("Finish the novel"));
        t.items = {chores, reading};
        if (setUp)
            t.world.notionPages.addPage(reading, QStringLiteral("Reading"));
        break;
    }
    case Kind::boards: {
        trello.addBoard(QStringLiteral("b3"), QStringLiteral("Garden"));
        trello.addList(QStringLiteral("g1"), QStringLiteral("b3"), QStringLiteral("Next"), 1);
        trello.addList(QStringLiteral("g2"), QStringLiteral("b3"), QStringLiteral("Done"), 2);
        trello.addCard(QStringLiteral("c3"), QStringLiteral("sl3"), QStringLiteral("b3"), QStringLiteral("g1"),
                       QStringLiteral("Plant the bulbs"), {trello.memberId});
        t.items = {QStringLiteral("b1"), QStringLiteral("b3")};
        if (setUp) {
            TrelloBoardSources::BoardConfig config;
            config.boardId = QStringLiteral("b3");
            config.boardName = QStringLiteral("Garden (before)");
            config.nextListIds = {QStringLiteral("g1")};
            t.world.trelloConfigs.upsert(config);
        }
        break;
    }
    case Kind::reminders: {
        t.vdir.list(QStringLiteral("home"), QStringLiteral("Home"));
        t.vdir.file(QStringLiteral("home"), QStringLiteral("stamps.ics"), test::VdirFixture::todo("r2", "Buy stamps"));
        t.items = {QStringLiteral("work"), QStringLiteral("home")};
        if (setUp) {
            VdirRemindersConfig& config = t.world.reminders;
            config.setFolder(t.vdir.path());
            config.setEnabledListIds({QStringLiteral("home")});
            config.setTimeMode(VdirRemindersConfig::TimeMode::dueTodayOrOverdue);
            config.setIsUserDisabled(before == Before::switchedOff);
            config.save();
        }
        break;
    }
    case Kind::obsidian:
        t.knownVaults = {{QStringLiteral("v1"), QStringLiteral("vault"), QUrl::fromLocalFile(t.vaultInTour.path()), {},
                          true, false, true}};
        if (setUp) {
            t.world.vault.setVault(t.vaultBefore.path());
            t.world.defaults.setValue(ObsidianVaultStore::lastSeenFolderKey, QStringLiteral("Journal"));
            t.world.mode.setMode(ObsidianModeConfig::Mode::folderMode);
            t.world.mode.setSelectedFolders({QStringLiteral("Projects")});
        }
        break;
    }
    t.otherFolder.list(QStringLiteral("alpha"), QStringLiteral("Alpha"));
    t.otherFolder.file(QStringLiteral("alpha"), QStringLiteral("post.ics"), test::VdirFixture::todo("r9", "Post the parcel"));
}

// From the welcome page to the source's connect step, with its tool alone.
inline void toConnect(Tour& t, Kind kind)
{
    ASSERT_TRUE(t.next()); // Begin
    ASSERT_TRUE(t.next()); // the founder's note
    ASSERT_TRUE(t.press(toolOf(kind)));
    ASSERT_TRUE(t.next());
    ASSERT_TRUE(t.notionMode(kind));
    ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
    ASSERT_EQ(t.flow().currentSource(), sourceOf(kind));
}

// What the user does on a step of the source before going on from it; everything that
// saves at once saves here.
inline void actOn(Tour& t, Kind kind, Step step, Visit visit)
{
    ASSERT_EQ(t.flow().currentStep(), step);
    switch (step) {
    case Step::connectSource:
        if (kind == Kind::reminders && !test::shown(t.step(), QStringLiteral("successMessage"))) {
            ASSERT_TRUE(t.press(QStringLiteral("connect"))); // the folder, or the source switched on
            ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("successMessage")) != nullptr; }));
        }
        if (kind == Kind::obsidian && !test::shown(t.step(), QStringLiteral("successMessage"))) {
            ASSERT_TRUE(t.press(QStringLiteral("connect")));
            auto* connect = static_cast<ConnectSourceStep*>(t.step());
            ASSERT_TRUE(connect->vaultPickerDialog());
            auto* sheet = connect->vaultPickerDialog()->findChild<ObsidianVaultPickerSheet*>();
            ASSERT_TRUE(sheet);
            ASSERT_TRUE(t.ready(sheet, QStringLiteral("vaultRow")));
            ASSERT_TRUE(test::click(sheet, QStringLiteral("vaultRow")));
            test::flushDeletes();
        }
        break;
    case Step::pickDatabase:
        // Everything on the first visit; going back into a source finished, one item.
        for (const QString& id : visit == Visit::first ? t.items : t.items.mid(0, 1))
            ASSERT_TRUE(t.tick(id)) << id.toStdString();
        break;
    case Step::markDoing:
    case Step::markDone:
        ASSERT_TRUE(t.columnsShown());
        break;
    case Step::pickTimeWindow: {
        // "Due today" without undated ones; back again, "Due today or overdue".
        ASSERT_TRUE(t.settle([&] { return test::allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).size() == 3; }));
        test::allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).at(visit == Visit::first ? 1 : 2)->click();
        test::flushDeletes();
        if (visit == Visit::first) {
            ASSERT_TRUE(t.press(QStringLiteral("includeUndated")));
        }
        break;
    }
    case Step::obsidianMode: {
        ASSERT_TRUE(t.settle([&] { return test::allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).size() == 3; }));
        test::allShown<QAbstractButton>(t.step(), QStringLiteral("choiceRow")).at(visit == Visit::first ? 1 : 0)->click();
        test::flushDeletes();
        break;
    }
    default:
        FAIL() << "not a step of a source";
    }
}

// From the source's connect step to `target` on the first visit (the items mapped up
// to the last one), acting on each step on the way and on the target itself.
inline void walkTo(Tour& t, Kind kind, Step target)
{
    for (const Step step : stepsOf(kind)) {
        if (step == Step::markDoing || step == Step::markDone) {
            // The first item mapped whole; the target is the last item's step.
            if (step == Step::markDone)
                continue;
            const qsizetype count = t.items.size();
            for (qsizetype item = 0; item < count; ++item) {
                const bool last = item + 1 == count;
                actOn(t, kind, Step::markDoing, Visit::first);
                if (last && target == Step::markDoing)
                    return;
                ASSERT_TRUE(t.next());
                actOn(t, kind, Step::markDone, Visit::first);
                if (last && target == Step::markDone)
                    return;
                ASSERT_TRUE(t.next());
            }
            return;
        }
        actOn(t, kind, step, Visit::first);
        if (step == target)
            return;
        ASSERT_TRUE(t.next());
    }
}

// The whole source, finished: on to the day-line step.
inline void finish(Tour& t, Kind kind)
{
    walkTo(t, kind, stepsOf(kind).last());
    ASSERT_TRUE(t.next());
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
}

// The source finished, then gone back into up to `target`.
inline void backInto(Tour& t, Kind kind, Step target)
{
    finish(t, kind);
    const bool mapping = target == Step::markDoing || target == Step::markDone;
    ASSERT_TRUE(t.backTo(mapping ? Step::pickDatabase : target, sourceOf(kind)));
    if (!mapping) {
        actOn(t, kind, target, Visit::afterBack);
        return;
    }
    actOn(t, kind, Step::pickDatabase, Visit::afterBack);
    ASSERT_TRUE(t.next());
    actOn(t, kind, Step::markDoing, Visit::afterBack);
    if (target == Step::markDone) {
        ASSERT_TRUE(t.next());
        actOn(t, kind, Step::markDone, Visit::afterBack);
    }
}

// Connecting the source again after it was put back: another folder or vault, or what
// the account now holds. Its pick step lists what is there now.
inline void connectAgain(Tour& t, Kind kind, Before before)
{
    ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
    ASSERT_EQ(t.flow().currentSource(), sourceOf(kind));
    switch (kind) {
    case Kind::databases:
        t.freshItem = t.world.notionServer.addDatabase(QStringLiteral("Errands"));
        break;
    case Kind::pages:
        t.freshItem = t.world.notionServer.addPage(QStringLiteral("Errands"));
        break;
    case Kind::boards:
        t.freshItem = QStringLiteral("b9");
        t.world.trelloServer.addBoard(t.freshItem, QStringLiteral("Errands"));
        break;
    case Kind::reminders:
        t.freshItem = QStringLiteral("alpha");
        t.remindersFolderAnswer = t.otherFolder.path();
        // A folder set before the tour is connected (or switched off) again: another one.
        ASSERT_EQ(test::shown(t.step(), QStringLiteral("anotherFolder")) != nullptr, before != Before::nothing);
        ASSERT_TRUE(t.press(before != Before::nothing ? QStringLiteral("anotherFolder") : QStringLiteral("connect")));
        ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("successMessage")) != nullptr; }));
        break;
    case Kind::obsidian: {
        // The vault from before the tour is connected again; where there was none, another.
        ASSERT_EQ(t.world.vault.vaultPath(), before == Before::setUp ? t.vaultBefore.path() : QString());
        if (before == Before::setUp)
            return;
        t.knownVaults = {{QStringLiteral("v2"), QStringLiteral("vault"), QUrl::fromLocalFile(t.otherVault.path()), {},
                          true, false, true}};
        actOn(t, kind, Step::connectSource, Visit::first);
        EXPECT_EQ(t.world.vault.vaultPath(), t.otherVault.path());
        return;
    }
    }
    ASSERT_TRUE(t.next());
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    ASSERT_TRUE(t.settle([&] { return t.shownIds(QStringLiteral("pickRow"), "itemId").contains(t.freshItem); }))
        << "the pick step lists what is there now";
    if (kind == Kind::reminders) {
        EXPECT_EQ(t.shownIds(QStringLiteral("pickRow"), "itemId"), QStringList{t.freshItem});
    }
    EXPECT_EQ(t.selectedIds(QStringLiteral("pickRow"), "itemId"), QStringList{});
}

} // namespace velled::tour_walk
