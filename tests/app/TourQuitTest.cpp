// The program quitting while the welcome tour sets up a source: SIGTERM, "Quit Velled" and
// the session's end, on the launched program under its own event loop, against the fake
// Notion server, vdir folders, vaults from the note app's registry and the real folder
// dialogs. Every key of the source goes back as it was before the tour, every other
// source's stays, the tour stays to come: the next launch shows it again, and connecting
// the source there lists what is there now with nothing ticked. A list still loading when
// the program quits is dropped with it, whenever its answer comes.
#include "app/LaunchedTour.h"

#include "files/LocalSecretStore.h"
#include "files/Paths.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/obsidian/VaultFixture.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloTokenStore.h"
#include "support/FakeNotionServer.h"
#include "support/ParamNames.h"
#include "support/VdirFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace velled {
namespace {

using launched::Exit;
using launched::Program;
using launched::Step;
using tour_walk::Before;
using tour_walk::Kind;
using tour_walk::SourceWalk;
using tour_walk::Visit;
using tour_walk::kindName;
using tour_walk::stepsOf;
using tour_walk::toConnect;

// What the user has outside the program: a Notion workspace on the local server, the
// Notion (and, for Trello, the Trello) sign-in stored, two reminders folders, vaults the
// note app knows, and the settings file with the morning screen answered today.
struct Outside {
    test::FakeNotionServer notion;
    test::TempDir config;
    QString settingsFile = config.file(QStringLiteral("Velled.conf"));
    test::TempDir data;
    test::VdirFixture vdir;
    test::VdirFixture otherFolder;
    test::VaultFixture vaultBefore;
    test::VaultFixture vaultInTour;
    test::VaultFixture otherVault;
    // The items the tour ticks in the source, and one added to it after the tour.
    QStringList items;
    QString freshItem;

    Outside()
    {
        // Read as the program builds its Notion connection.
        qputenv("VELLED_NOTION_API_URL", notion.apiBase().toString().toUtf8());
        const QString sprint = notion.addDatabase(QStringLiteral("Sprint"));
        notion.addRow(sprint, QStringLiteral("Write the brief"), QStringLiteral("In progress"), {notion.userId});
        items << sprint;
        vdir.list(QStringLiteral("work"), QStringLiteral("Work"));
        vdir.file(QStringLiteral("work"), QStringLiteral("call.ics"), test::VdirFixture::todo("r1", "Call Ann"));
        otherFolder.list(QStringLiteral("alpha"), QStringLiteral("Alpha"));
        otherFolder.file(QStringLiteral("alpha"), QStringLiteral("post.ics"), test::VdirFixture::todo("r9", "Post the parcel"));
        launched::morningScreenAnswered(settingsFile);
    }
    ~Outside() { qunsetenv("VELLED_NOTION_API_URL"); }

    // The sign-ins a launch finds: Notion's, and Trello's where asked for (the launched
    // program can reach no Trello server but the real one, so only its tests store one).
    void signIn(bool trello)
    {
        IniDefaults defaults(settingsFile);
        LocalSecretStore secrets(nullptr);
        [[maybe_unused]] auto notionToken = secrets.write(notion.token, NotionTokenStore::secretKey);
        defaults.setValue(NotionTokenStore::workspaceNameKey, QStringLiteral("Acme"));
        if (trello) {
            [[maybe_unused]] auto trelloToken = secrets.write(QStringLiteral("trello-token"), TrelloTokenStore::secretKey);
            defaults.setValue(TrelloTokenStore::handleKey, QStringLiteral("ann"));
            defaults.setValue(TrelloTokenStore::userIdKey, QStringLiteral("member-1"));
        }
        secrets.waitUntilIdle(std::chrono::seconds(5));
        defaults.sync();
    }

    // The vaults the note app's registry lists, by id.
    void knownVaults(const QList<std::pair<QString, const test::VaultFixture*>>& vaults) const
    {
        QJsonObject entries;
        for (const auto& [id, vault] : vaults)
            entries.insert(id, QJsonObject{{QStringLiteral("path"), vault->path()}, {QStringLiteral("ts"), 1700000000000.0}});
        const QString registry = paths::xdgConfigHome() + QStringLiteral("/obsidian/obsidian.json");
        QDir().mkpath(QFileInfo(registry).absolutePath());
        QFile file(registry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("vaults"), entries}}).toJson());
    }

    // What the source holds before the tour, its settings written to the file before the
    // launch, and the items the tour ticks in it.
    void arrange(Kind kind, Before before)
    {
        signIn(kind == Kind::boards);
        QString setUpWith;
        switch (kind) {
        case Kind::databases:
            setUpWith = tour_walk::addHomeDatabase(notion);
            items << setUpWith;
            break;
        case Kind::pages:
            items = tour_walk::addPages(notion);
            setUpWith = items.last();
            break;
        case Kind::boards:
            break;
        case Kind::reminders:
            tour_walk::addHomeList(vdir);
            items = {QStringLiteral("work"), QStringLiteral("home")};
            setUpWith = vdir.path();
            break;
        case Kind::obsidian:
            knownVaults({{QStringLiteral("v1"), &vaultInTour}});
            setUpWith = vaultBefore.path();
            break;
        }
        if (before == Before::nothing)
            return;
        IniDefaults defaults(settingsFile);
        SourceSettings settings(defaults);
        NotionTodoSources databases(settings);
        NotionPagesSources pages(settings);
        TrelloBoardSources boards(settings);
        VdirRemindersConfig reminders(settings);
        ObsidianVaultStore vault(settings);
        ObsidianModeConfig mode(settings);
        tour_walk::setUpBefore({defaults, databases, pages, boards, reminders, vault, mode}, kind, before, setUpWith);
        defaults.sync();
    }
};

// ---- the tour walked on the launched program, as a user walks it ----

// The vault picker opened from "Connect Obsidian", once its rows are there: their ids.
QStringList vaultsListed(Program& app)
{
    EXPECT_TRUE(app.press(QStringLiteral("connect")));
    QWidget* sheet = app.vaultSheet();
    EXPECT_TRUE(sheet && app.ready(sheet, QStringLiteral("vaultRow")));
    QStringList ids;
    for (QAbstractButton* row : test::allShown<QAbstractButton>(sheet, QStringLiteral("vaultRow")))
        ids << row->property("vaultId").toString();
    return ids;
}

// The connect step as the user answers it on the launched program. Notion and Trello are
// signed in before the launch; a folder or vault set up before the tour, or in it before
// going back, is connected; else the real folder dialog, or the vault picker.
void answerConnect(Program& app, Outside& out, Kind kind, Before before, Visit visit)
{
    if (kind == Kind::databases || kind == Kind::pages || kind == Kind::boards || visit == Visit::afterBack ||
        before == Before::setUp) {
        ASSERT_TRUE(app.connected());
    } else if (kind == Kind::reminders) {
        // The folder dialog; a folder switched off is switched on without one.
        const auto chosen = launched::choose(out.vdir.path());
        ASSERT_TRUE(app.press(QStringLiteral("connect")));
        ASSERT_TRUE(app.connected());
        EXPECT_EQ(chosen->acted(), before == Before::nothing);
    } else {
        ASSERT_EQ(vaultsListed(app), QStringList{QStringLiteral("v1")});
        ASSERT_TRUE(test::click(app.vaultSheet(), QStringLiteral("vaultRow")));
        ASSERT_TRUE(app.connected());
    }
}

// The source walked through on the launched program.
SourceWalk walkOn(Program& app, Outside& out, Kind kind, Before before)
{
    return {app, kind, out.items, [&app, &out, kind, before](Visit visit) { answerConnect(app, out, kind, before, visit); }};
}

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
