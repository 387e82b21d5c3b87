// The tour puts a source it leaves unfinished back whole: every key of the source in the
// settings file as it was before the tour, whatever the step and the way out, and what
// the tour loaded from it gone, so that connecting again shows what is there now and the
// first task is looked for only where a source is set up. Through the real tour window,
// against the fake Notion and Trello servers, vdir folders and vaults.
#include "onboarding/TourWalk.h"
#include "platform/NativeWindowLoss.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace velled {
namespace {

using namespace tour_walk;

// The program quitting with a source open is the launched program's own table, through
// its real quit (tests/app/TourQuitTest.cpp).
enum class Exit { skipSource, footerSkip, windowClosed, windowDestroyed, toolDropped, onItsOwn };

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
    t.world.defaults.written.clear();

    // To the step, and out of the source.
    toConnect(t, c.kind);
    if (c.visit == Visit::first)
        t.walk(c.kind).walkTo(c.step);
    else
        t.walk(c.kind).backInto(c.step);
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
    // Whatever the run wrote on the way was the source's own (or a sign-in's).
    EXPECT_EQ(strayWrites(t.world.defaults.written, c.kind), QStringList{});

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
    static const char* exits[] = {"SkipThisSource", "FooterSkip", "WindowClosed", "WindowDestroyed", "ToolDropped",
                                  "OnItsOwn"};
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
                                      Exit::toolDropped, Exit::onItsOwn}) {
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
    ASSERT_TRUE(t.connected());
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
        ASSERT_TRUE(t.connected());
        t.remindersFolderAnswer = t.otherFolder.path();
        connectReminders(t, QStringLiteral("anotherFolder"));
        ASSERT_TRUE(t.next());
        EXPECT_EQ(listsShown(t), QStringList{alpha});
        ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
        ASSERT_TRUE(t.backTo(Step::connectSource, Source::reminders()));
        ASSERT_TRUE(t.connected());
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
    t.world.reminders.setFolder(t.world.user, t.vdir.path());
    t.world.reminders.setEnabledListIds(t.world.user, {QStringLiteral("home"), QStringLiteral("work")});
    t.world.reminders.setIsUserDisabled(t.world.user, true);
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
        t.walk(Kind::obsidian).walkTo(Step::obsidianMode);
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
        t.walk(Kind::boards).finish();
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
