// The tour puts a source it leaves unfinished back whole: every key of the source in the
// settings file as it was before the tour, whatever the step and the way out, and what
// the tour loaded from it gone, so that connecting again shows what is there now and the
// first task is looked for only where a source is set up. Through the real tour window,
// against the fake Notion and Trello servers, vdir folders and vaults.
#include "onboarding/ConnectSourceStep.h"
#include "onboarding/FirstTaskStep.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/SourceTransactions.h"
#include "onboarding/WholeTour.h"
#include "platform/NativeWindowLoss.h"
#include "setup/ObsidianVaultPickerSheet.h"
#include "support/AwaitTask.h"
#include "support/ParamNames.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace velled {
namespace {

using Step = OnboardingFlow::Step;
using Source = OnboardingFlow::SourceKind;

enum class Kind { databases, pages, boards, reminders, obsidian };
// What the source held before the tour: nothing, set up (in the settings or an earlier
// tour), or set up and switched off (reminders, which the user can switch off).
enum class Before { nothing, setUp, switchedOff };
enum class Visit { first, afterBack };
enum class Exit { skipSource, footerSkip, windowClosed, windowDestroyed, programQuit, toolDropped, onItsOwn };

Source sourceOf(Kind kind)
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

QString toolOf(Kind kind)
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

QList<Step> stepsOf(Kind kind)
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

const char* kindName(Kind kind)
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
std::string fileLines(test::TourWorld& world, Kind kind)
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

QHash<Kind, std::string> allFileLines(test::TourWorld& world)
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
void arrange(Tour& t, Kind kind, Before before)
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
void toConnect(Tour& t, Kind kind)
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
void actOn(Tour& t, Kind kind, Step step, Visit visit)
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
void walkTo(Tour& t, Kind kind, Step target)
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
void finish(Tour& t, Kind kind)
{
    walkTo(t, kind, stepsOf(kind).last());
    ASSERT_TRUE(t.next());
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
}

// The source finished, then gone back into up to `target`.
void backInto(Tour& t, Kind kind, Step target)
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
void connectAgain(Tour& t, Kind kind, Before before)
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

struct Cell {
    std::string name;
    Kind kind;
    Step step;
    Exit exit;
    Visit visit;
    Before before;
    friend void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }
};

class TourPuttingASourceBack : public testing::TestWithParam<Cell> {};

TEST_P(TourPuttingASourceBack, LeavesItsSettingsAsTheyWereAndShowsWhatIsThereNow)
{
    const Cell& c = GetParam();
    Tour t;
    arrange(t, c.kind, c.before);
    const QHash<Kind, std::string> before = allFileLines(t.world);
    const QStringList offeredBefore = t.offeredTasks();

    // To the step, and out of the source.
    toConnect(t, c.kind);
    if (c.visit == Visit::first)
        walkTo(t, c.kind, c.step);
    else
        backInto(t, c.kind, c.step);
    ASSERT_EQ(t.flow().currentStep(), c.step);
    const bool saved = allFileLines(t.world).value(c.kind) != before.value(c.kind);
    switch (c.exit) {
    case Exit::skipSource:
        ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
        ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
        break;
    case Exit::footerSkip:
        ASSERT_TRUE(t.pressInFooter(QStringLiteral("skip")));
        ASSERT_EQ(t.flow().currentStep(), Step::finale);
        break;
    case Exit::windowClosed:
        // The window manager's close: the tour ends on the next turn.
        t.window->close();
        ASSERT_TRUE(t.settle([&] { return t.onboarding.isCompleted(); }));
        break;
    case Exit::windowDestroyed: {
        auto* loss = t.window->findChild<NativeWindowLoss*>();
        ASSERT_TRUE(loss);
        Q_EMIT loss->lost();
        ASSERT_TRUE(t.onboarding.isCompleted());
        break;
    }
    case Exit::programQuit:
        // The program quits with the tour open: its window goes with it.
        t.window.reset();
        test::flushDeletes();
        EXPECT_FALSE(t.onboarding.isCompleted());
        break;
    case Exit::toolDropped:
        // Back to the tools, this one swapped for another, which is skipped.
        ASSERT_TRUE(t.backTo(Step::toolPicker));
        ASSERT_TRUE(t.press(toolOf(c.kind)));
        ASSERT_TRUE(t.press(c.kind == Kind::reminders ? QStringLiteral("tool-obsidian") : QStringLiteral("tool-reminders")));
        ASSERT_TRUE(t.next());
        ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
        ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
        ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
        break;
    case Exit::onItsOwn:
        ASSERT_TRUE(t.backTo(Step::toolPicker));
        ASSERT_TRUE(t.press(QStringLiteral("onItsOwn")));
        ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
        break;
    }

    // The settings file: the source's keys as before the tour, every other source's too.
    const QHash<Kind, std::string> after = allFileLines(t.world);
    EXPECT_EQ(after.value(c.kind), before.value(c.kind)) << (saved ? "" : "(nothing was saved before leaving)");
    for (Kind other : {Kind::databases, Kind::pages, Kind::boards, Kind::reminders, Kind::obsidian})
        if (other != c.kind) {
            EXPECT_EQ(after.value(other), before.value(other)) << kindName(other);
        }
    EXPECT_EQ(t.offeredTasks().join(u',').toStdString(), offeredBefore.join(u',').toStdString())
        << "what the program offers";

    // Connected again: in this tour where it goes on, else in the next one.
    switch (c.exit) {
    case Exit::skipSource:
        ASSERT_TRUE(t.backTo(Step::connectSource, sourceOf(c.kind)));
        break;
    case Exit::toolDropped:
    case Exit::onItsOwn:
        ASSERT_TRUE(t.backTo(Step::toolPicker));
        if (c.exit == Exit::toolDropped) {
            ASSERT_TRUE(t.press(c.kind == Kind::reminders ? QStringLiteral("tool-obsidian") : QStringLiteral("tool-reminders")));
        }
        ASSERT_TRUE(t.press(toolOf(c.kind)));
        ASSERT_TRUE(t.next());
        ASSERT_TRUE(t.notionMode(c.kind));
        break;
    default:
        t.onboarding.reset();
        t.openWindow();
        toConnect(t, c.kind);
        break;
    }
    connectAgain(t, c.kind, c.before);
    // Skipped this time: only what was there before the tour is offered as a first task.
    ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
    EXPECT_EQ(allFileLines(t.world).value(c.kind), before.value(c.kind));
    t.passDayLine();
    ASSERT_EQ(t.flow().currentStep(), Step::firstVell);
    EXPECT_EQ(t.firstTaskList().join(u',').toStdString(), offeredBefore.join(u',').toStdString());
}

std::string cellName(Kind kind, Step step, Exit exit, Visit visit, Before before)
{
    static const char* exits[] = {"SkipThisSource", "FooterSkip", "WindowClosed", "WindowDestroyed",
                                  "ProgramQuit",    "ToolDropped", "OnItsOwn"};
    static const char* befores[] = {"", "SetUpBefore", "SwitchedOffBefore"};
    std::string name = std::string(kindName(kind)) + befores[int(before)] + exits[int(exit)];
    if (exit != Exit::toolDropped && exit != Exit::onItsOwn) {
        QString s = OnboardingFlow::stepName(step);
        s[0] = s[0].toUpper();
        name += "On" + s.toStdString();
    }
    return name + (visit == Visit::afterBack ? "AfterBack" : "");
}

// The table: each source, each of its steps, each way out there (the tool exits from the
// source's last step: mid-source or finished), the first visit and after going back into
// the source finished, and each state before the tour.
QList<Cell> cells()
{
    QList<Cell> out;
    for (Kind kind : {Kind::databases, Kind::pages, Kind::boards, Kind::reminders, Kind::obsidian}) {
        for (Before before : {Before::nothing, Before::setUp, Before::switchedOff}) {
            if (before == Before::switchedOff && kind != Kind::reminders)
                continue;
            for (Visit visit : {Visit::first, Visit::afterBack}) {
                for (Step step : stepsOf(kind)) {
                    for (Exit exit : {Exit::skipSource, Exit::footerSkip, Exit::windowClosed, Exit::windowDestroyed,
                                      Exit::programQuit, Exit::toolDropped, Exit::onItsOwn}) {
                        const bool toolExit = exit == Exit::toolDropped || exit == Exit::onItsOwn;
                        if (toolExit && step != stepsOf(kind).last())
                            continue;
                        // Neither the time window nor the reading mode has "Skip this
                        // source"; the reading mode has no footer Skip either.
                        if (exit == Exit::skipSource && (step == Step::pickTimeWindow || step == Step::obsidianMode))
                            continue;
                        if (exit == Exit::footerSkip && step == Step::obsidianMode)
                            continue;
                        out << Cell{cellName(kind, step, exit, visit, before), kind, step, exit, visit, before};
                    }
                }
            }
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(TourPutBack, TourPuttingASourceBack, testing::ValuesIn(cells()), test::CaseName{});

// The reminders lists the pick step shows.
QStringList listsShown(Tour& t)
{
    EXPECT_EQ(t.flow().currentStep(), Step::pickDatabase);
    EXPECT_TRUE(t.settle([&] { return !t.flow().remindersLists().isEmpty(); }));
    return t.shownIds(QStringLiteral("pickRow"), "itemId");
}

void connectReminders(Tour& t, const QString& button)
{
    ASSERT_EQ(t.flow().currentStep(), Step::connectSource);
    ASSERT_TRUE(t.press(button));
    ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("successMessage")) != nullptr; }));
}

// A folder connected, its lists shown, the source then left and another folder
// connected: the pick step shows the other folder's lists, not the first one's. Left by
// Skip and gone back to; its tool dropped and ticked again; and (a folder set up before
// the tour) another folder chosen and shown, then Skip and back: the first folder's again.
TEST(TourPutBack, ThePickStepListsTheFolderConnectedLast)
{
    const QString work = QStringLiteral("work");
    const QString alpha = QStringLiteral("alpha");
    {
        SCOPED_TRACE("Skip, then back");
        Tour t;
        arrange(t, Kind::reminders, Before::nothing);
        toConnect(t, Kind::reminders);
        connectReminders(t, QStringLiteral("connect"));
        ASSERT_TRUE(t.next());
        EXPECT_TRUE(listsShown(t).contains(work));
        ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
        ASSERT_TRUE(t.backTo(Step::connectSource, Source::reminders()));
        t.remindersFolderAnswer = t.otherFolder.path();
        connectReminders(t, QStringLiteral("connect"));
        ASSERT_TRUE(t.next());
        EXPECT_EQ(listsShown(t), QStringList{alpha});
    }
    {
        SCOPED_TRACE("the tool dropped and ticked again");
        Tour t;
        arrange(t, Kind::reminders, Before::nothing);
        toConnect(t, Kind::reminders);
        connectReminders(t, QStringLiteral("connect"));
        ASSERT_TRUE(t.next());
        EXPECT_TRUE(listsShown(t).contains(work));
        ASSERT_TRUE(t.backTo(Step::toolPicker));
        ASSERT_TRUE(t.press(QStringLiteral("tool-reminders")));
        ASSERT_TRUE(t.press(QStringLiteral("tool-obsidian")));
        ASSERT_TRUE(t.next());
        ASSERT_TRUE(t.backTo(Step::toolPicker));
        ASSERT_TRUE(t.press(QStringLiteral("tool-obsidian")));
        ASSERT_TRUE(t.press(QStringLiteral("tool-reminders")));
        ASSERT_TRUE(t.next());
        t.remindersFolderAnswer = t.otherFolder.path();
        connectReminders(t, QStringLiteral("connect"));
        ASSERT_TRUE(t.next());
        EXPECT_EQ(listsShown(t), QStringList{alpha});
    }
    {
        SCOPED_TRACE("another folder, Skip, back, Continue");
        Tour t;
        arrange(t, Kind::reminders, Before::setUp);
        toConnect(t, Kind::reminders);
        ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("successMessage")) != nullptr; }));
        t.remindersFolderAnswer = t.otherFolder.path();
        connectReminders(t, QStringLiteral("anotherFolder"));
        ASSERT_TRUE(t.next());
        EXPECT_EQ(listsShown(t), QStringList{alpha});
        ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
        ASSERT_TRUE(t.backTo(Step::connectSource, Source::reminders()));
        ASSERT_TRUE(t.settle([&] { return test::shown(t.step(), QStringLiteral("successMessage")) != nullptr; }));
        ASSERT_TRUE(t.next());
        QStringList lists = listsShown(t);
        lists.sort();
        EXPECT_EQ(lists, (QStringList{QStringLiteral("home"), work}));
    }
}

// A folder, two lists and the source switched off before the tour (as "Disconnect"
// leaves it); connected in the tour (which switches it on), a list ticked, then "Skip
// this source": off again, with both lists.
TEST(TourPutBack, ASwitchedOffSourceIsOffAgainAfterASkip)
{
    Tour t;
    t.vdir.list(QStringLiteral("home"), QStringLiteral("Home"));
    t.world.reminders.setFolder(t.vdir.path());
    t.world.reminders.setEnabledListIds({QStringLiteral("home"), QStringLiteral("work")});
    t.world.reminders.setIsUserDisabled(true);
    t.world.reminders.save();
    const std::string before = fileLines(t.world, Kind::reminders);
    toConnect(t, Kind::reminders);
    connectReminders(t, QStringLiteral("connect"));
    ASSERT_FALSE(t.world.reminders.isUserDisabled());
    ASSERT_TRUE(t.next());
    ASSERT_TRUE(t.tick(QStringLiteral("home")));
    ASSERT_TRUE(t.press(QStringLiteral("skipSource")));

    EXPECT_EQ(fileLines(t.world, Kind::reminders), before);
    EXPECT_TRUE(t.world.reminders.isUserDisabled());
    EXPECT_EQ(t.world.reminders.enabledListIds(), (QSet<QString>{QStringLiteral("home"), QStringLiteral("work")}));
}

// Reminders set up whole and its task offered on the first-task step; back to the list
// pick and "Skip this source": the first-task step offers nothing of it any more.
TEST(TourPutBack, TheFirstTaskStepOffersNothingOfASourceSkippedAfterIt)
{
    Tour t;
    toConnect(t, Kind::reminders);
    connectReminders(t, QStringLiteral("connect"));
    ASSERT_TRUE(t.next());
    ASSERT_FALSE(listsShown(t).isEmpty());
    ASSERT_TRUE(t.next());
    ASSERT_EQ(t.flow().currentStep(), Step::pickTimeWindow);
    ASSERT_TRUE(t.next());
    t.passDayLine();
    ASSERT_EQ(t.flow().currentStep(), Step::firstVell);
    ASSERT_EQ(t.firstTaskList(), QStringList{QStringLiteral("Call Ann")});

    ASSERT_TRUE(t.backTo(Step::pickDatabase, Source::reminders()));
    ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
    ASSERT_EQ(t.flow().currentStep(), Step::dayLine);
    ASSERT_TRUE(t.next()); // its question answered already
    ASSERT_EQ(t.flow().currentStep(), Step::firstVell);
    EXPECT_EQ(t.firstTaskList(), QStringList{});
    EXPECT_TRUE(test::allShown<QAbstractButton>(t.step(), QStringLiteral("candidateRow")).isEmpty());
}

// Keys a source did not have before the tour are not there after it leaves the source:
// not written back as defaults (the reading mode, an empty list of boards).
TEST(TourPutBack, KeysAbsentBeforeTheTourAreAbsentAfterASkip)
{
    {
        SCOPED_TRACE("Obsidian");
        Tour t;
        arrange(t, Kind::obsidian, Before::nothing);
        toConnect(t, Kind::obsidian);
        walkTo(t, Kind::obsidian, Step::obsidianMode);
        ASSERT_TRUE(t.backTo(Step::connectSource, Source::obsidian()));
        ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
        t.world.defaults.sync();
        IniDefaults file(t.world.settingsFile);
        for (const QString& key : SourceTransactions::keysOf(Source::obsidian()))
            EXPECT_FALSE(file.contains(key)) << key.toStdString();
    }
    {
        SCOPED_TRACE("Trello");
        Tour t;
        arrange(t, Kind::boards, Before::nothing);
        toConnect(t, Kind::boards);
        finish(t, Kind::boards);
        ASSERT_TRUE(t.backTo(Step::pickDatabase, Source::trello()));
        ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
        t.world.defaults.sync();
        IniDefaults file(t.world.settingsFile);
        EXPECT_FALSE(file.contains(TrelloBoardSources::storageKey));
    }
}

// The window manager's close in the middle of a source (its folder chosen, its lists not
// confirmed yet): the source goes back as a Skip would.
TEST(TourPutBack, TheWindowClosedMidSourcePutsItBack)
{
    Tour t;
    const std::string before = fileLines(t.world, Kind::reminders);
    toConnect(t, Kind::reminders);
    connectReminders(t, QStringLiteral("connect"));
    ASSERT_TRUE(t.next());
    ASSERT_TRUE(t.tick(QStringLiteral("work")));
    ASSERT_EQ(t.world.reminders.folder(), t.vdir.path());
    t.window->close();
    ASSERT_TRUE(t.settle([&] { return t.onboarding.isCompleted(); }));
    EXPECT_FALSE(t.window->isVisible());
    EXPECT_EQ(fileLines(t.world, Kind::reminders), before);
    EXPECT_EQ(t.world.reminders.folder(), QString());
}

} // namespace
} // namespace velled
