// The program quitting while the welcome tour sets up a source: SIGTERM, "Quit Velled" and
// the session's end, on the launched program under its own event loop, against the fake
// Notion server, vdir folders, vaults from the note app's registry and the real folder
// dialogs. Every key of the source goes back as it was before the tour, every other
// source's stays, the tour stays to come: the next launch shows it again, and connecting
// the source there lists what is there now with nothing ticked. A list still loading when
// the program quits is dropped with it, whenever its answer comes.
#include "app/LaunchedOutside.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace velled {
namespace {

using launched::Exit;
using launched::Outside;
using launched::Program;
using launched::Step;
using tour_walk::Before;
using tour_walk::Kind;
using tour_walk::SourceWalk;
using tour_walk::Visit;
using tour_walk::kindName;
using tour_walk::stepsOf;
using tour_walk::toConnect;
using launched::answerConnect;
using launched::vaultsListed;
using launched::walkOn;

// The next launch: the tour again, and the source connected anew (another folder or vault,
// or what the workspace holds now). Its pick step lists what is there now, nothing ticked.
void connectAgain(Program& next, Outside& out, Kind kind, Before before)
{
    toConnect(next, kind);
    if (testing::Test::HasFatalFailure())
        return;
    switch (kind) {
    case Kind::databases:
        out.freshItem = out.notion.addDatabase(QStringLiteral("Errands"));
        ASSERT_TRUE(next.connected());
        break;
    case Kind::pages:
        out.freshItem = out.notion.addPage(QStringLiteral("Errands"));
        ASSERT_TRUE(next.connected());
        break;
    case Kind::boards:
        // Its boards come from a server the launched program cannot be pointed at.
        EXPECT_TRUE(next.connected()) << "the sign-in stored before the tour";
        return;
    case Kind::reminders: {
        // A folder set before the tour (switched off or not): another one.
        out.freshItem = QStringLiteral("alpha");
        const QString button = before == Before::nothing ? QStringLiteral("connect") : QStringLiteral("anotherFolder");
        const auto chosen = launched::choose(out.otherFolder.path());
        ASSERT_TRUE(next.press(button));
        ASSERT_TRUE(chosen->acted());
        ASSERT_TRUE(next.connected());
        break;
    }
    case Kind::obsidian:
        // The vault from before the tour is connected again; where there was none, the
        // picker lists the vault the note app knows now.
        if (before == Before::setUp) {
            EXPECT_TRUE(next.connected());
            EXPECT_EQ(next.delegate->vault()->vaultPath(), out.vaultBefore.path());
            return;
        }
        out.knownVaults({{QStringLiteral("v2"), &out.otherVault}});
        EXPECT_EQ(vaultsListed(next), QStringList{QStringLiteral("v2")});
        ASSERT_TRUE(test::click(next.vaultSheet(), QStringLiteral("vaultRow")));
        EXPECT_EQ(next.delegate->vault()->vaultPath(), out.otherVault.path());
        return;
    }
    tour_walk::pickListsWhatIsThereNow(next, kind, out.freshItem);
}

// ---- the table ----

enum class Quit { sigterm, quitFromMenu, sessionEnd };

Exit exitOf(Quit quit)
{
    switch (quit) {
    case Quit::sigterm: return Exit::sigterm;
    case Quit::quitFromMenu: return Exit::quitFromMenu;
    case Quit::sessionEnd: return Exit::sessionEnd;
    }
    return Exit::sigterm;
}

struct Cell {
    std::string name;
    Kind kind;
    Step step;
    Quit quit;
    Visit visit;
    Before before;
    friend void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }
};

// The program launched over what the user has, walked by `walk` under its own loop and
// quit there the given way, then shut down as main() does after its loop (the tour's
// window goes with the rest). Whatever it wrote meanwhile is the source's or a sign-in's.
void launchWalkAndQuit(Outside& out, Kind kind, Quit quit, const std::function<void(Program&)>& walk)
{
    Program app(out.settingsFile, out.data.path());
    ASSERT_TRUE(app.window());
    app.defaults.sync();
    const QMap<QString, QString> launched = launched::fileValues(out.settingsFile);
    app.defaults.written.clear();
    const bool drove = launched::underItsLoop([&] {
        walk(app);
        if (!testing::Test::HasFatalFailure())
            launched::end(app, exitOf(quit));
    });
    ASSERT_TRUE(drove) << "the test did not end";
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    EXPECT_EQ(app.exits, QList<int>{0}) << "quit through exitApp";
    app.stop();
    EXPECT_EQ(tour_walk::strayWrites(app.defaults.written, kind), QStringList{}) << "written on the way";
    EXPECT_EQ(tour_walk::strayWrites(launched::changedKeys(launched, launched::fileValues(out.settingsFile)), kind), QStringList{})
        << "changed in the file";
}

// After the quit: every source's keys as before the tour and the tour to come. The next
// launch shows it, and connecting the source there lists what is there now.
void launchAgain(Outside& out, Kind kind, Before before, const std::string& sourceLinesBefore)
{
    EXPECT_EQ(launched::sourceLines(out.settingsFile), sourceLinesBefore);
    EXPECT_FALSE(IniDefaults(out.settingsFile).boolValue(OnboardingStore::completedKey).value_or(false));
    Program next(out.settingsFile, out.data.path());
    ASSERT_TRUE(next.window()) << "the tour again";
    ASSERT_TRUE(launched::underItsLoop([&] { connectAgain(next, out, kind, before); }));
}

class TourPuttingASourceBackOnQuit : public testing::TestWithParam<Cell> {};

TEST_P(TourPuttingASourceBackOnQuit, LeavesItsSettingsAsTheyWereAndTheTourToCome)
{
    const Cell& c = GetParam();
    Outside out;
    out.arrange(c.kind, c.before);
    const std::string before = launched::sourceLines(out.settingsFile);
    launchWalkAndQuit(out, c.kind, c.quit, [&](Program& app) {
        toConnect(app, c.kind);
        const SourceWalk walk = walkOn(app, out, c.kind, c.before);
        if (c.visit == Visit::first)
            walk.walkTo(c.step);
        else
            walk.backInto(c.step);
        if (!HasFatalFailure()) {
            ASSERT_EQ(app.flow().currentStep(), c.step);
        }
    });
    if (!HasFatalFailure())
        launchAgain(out, c.kind, c.before, before);
}

std::string cellName(Kind kind, Step step, Quit quit, Visit visit, Before before)
{
    static const char* befores[] = {"", "SetUpBefore", "SwitchedOffBefore"};
    QString s = OnboardingFlow::stepName(step);
    s[0] = s[0].toUpper();
    return std::string(kindName(kind)) + befores[int(before)] + launched::exitName(exitOf(quit)) + "On" +
           s.toStdString() + (visit == Visit::afterBack ? "AfterBack" : "");
}

// The table: each source the launched program reaches, each of its steps, each way the
// program quits, the first visit and after going back into the source finished, and what
// the source held before the tour (reminders can also be set up and switched off).
// Trello's boards come from a server the launched program cannot be pointed at: of it,
// only the connect step with a sign-in stored.
QList<Cell> cells()
{
    QList<Cell> out;
    for (Kind kind : {Kind::databases, Kind::pages, Kind::boards, Kind::reminders, Kind::obsidian})
        for (Before before : {Before::nothing, Before::setUp, Before::switchedOff})
            for (Visit visit : {Visit::first, Visit::afterBack})
                for (Step step : stepsOf(kind))
                    for (Quit quit : {Quit::sigterm, Quit::quitFromMenu, Quit::sessionEnd}) {
                        if (before == Before::switchedOff && kind != Kind::reminders)
                            continue;
                        if (kind == Kind::boards && (visit != Visit::first || step != Step::connectSource))
                            continue;
                        out << Cell{cellName(kind, step, quit, visit, before), kind, step, quit, visit, before};
                    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(TourQuit, TourPuttingASourceBackOnQuit, testing::ValuesIn(cells()), test::CaseName{});

// ---- a list still loading when the program quits ----

struct LateCell {
    std::string name;
    Kind kind;
    Quit quit;
    Before before;
    friend void PrintTo(const LateCell& c, std::ostream* os) { *os << c.name; }
};

class TourQuitLateAnswer : public testing::TestWithParam<LateCell> {};

// The server holds the list's answer while the program quits and shuts down; it comes
// after that. The program's loop ends with the quit and its shutdown turns none (the one
// wait it has is for a token still being saved), so an answer can reach it only once it
// is gone: then the request it left is still open, the answer resumes it, and it finds
// the tour gone. Nothing of it is saved, nothing breaks, and the next launch lists what
// the workspace holds then.
TEST_P(TourQuitLateAnswer, IsDroppedAfterShutdownAndTheNextLaunchListsWhatIsThereNow)
{
    const LateCell& c = GetParam();
    Outside out;
    out.arrange(c.kind, c.before);
    const std::string before = launched::sourceLines(out.settingsFile);
    out.notion.holdAnswers(QStringLiteral("/search"));
    launchWalkAndQuit(out, c.kind, c.quit, [&](Program& app) {
        toConnect(app, c.kind);
        ASSERT_TRUE(app.connected());
        ASSERT_TRUE(app.next());
        ASSERT_EQ(app.flow().currentStep(), Step::pickDatabase);
        ASSERT_TRUE(app.settle([&] {
            return test::shown(app.step(), QStringLiteral("loading")) && out.notion.heldAnswers() == 1;
        }));
    });
    if (HasFatalFailure())
        return;
    EXPECT_EQ(out.notion.heldAnswers(), 1) << "answered before the program went";
    EXPECT_EQ(out.notion.releaseAnswers(), 1) << "no request was left open to answer: nothing here came late";
    EXPECT_TRUE(test::waitUntil([&] { return out.notion.openConnections() == 0; })) << "the answer was never taken";
    test::drainPool();
    launchAgain(out, c.kind, c.before, before);
}

QList<LateCell> lateCells()
{
    QList<LateCell> out;
    for (Kind kind : {Kind::databases, Kind::pages})
        for (Before before : {Before::nothing, Before::setUp})
            for (Quit quit : {Quit::sigterm, Quit::quitFromMenu, Quit::sessionEnd}) {
                const std::string list = kind == Kind::databases ? "DatabaseList" : "PageList";
                const char* setUp = before == Before::setUp ? "SetUpBefore" : "";
                out << LateCell{list + setUp + "AnsweredAfter" + launched::exitName(exitOf(quit)), kind, quit, before};
            }
    return out;
}

INSTANTIATE_TEST_SUITE_P(TourQuitLateAnswers, TourQuitLateAnswer, testing::ValuesIn(lateCells()), test::CaseName{});

} // namespace
} // namespace velled
