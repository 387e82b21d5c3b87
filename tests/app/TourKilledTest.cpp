// The program killed (SIGKILL) while the welcome tour sets up a source, right after a step
// that saves, and the real program launched again over what it left: before anything
// shows, it puts back what the tour saved for a source it had not finished (gone back into
// counts as not finished), keeps a source the tour had finished and moved on from (as a
// quit does), and leaves what another writer saved and what was edited by hand, before the
// kill and while the program was down. A record of open runs it cannot read is kept aside,
// and the launch goes on.
//
// The tour is walked on the launched program in a child process (this test program run
// again), which waits after the save to be killed; the program launched afterwards is the
// real `velled`.
#include "files/Defaults.h"
#include "app/LaunchedOutside.h"

#include "support/HandEdit.h"
#include "support/ParamNames.h"

#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace velled {
namespace {

using launched::Outside;
using launched::Program;
using tour_walk::Before;
using tour_walk::Kind;
using tour_walk::Step;
using tour_walk::Visit;
using tour_walk::sourceOf;
using tour_walk::toConnect;

// Where the tour stands when the program is killed: right after the save of that step.
enum class Saved {
    firstMapping,   // the first database mapped (Continue on its "done" step), on the next one's
    pickStep,       // the pages ticked and saved with Continue, which finishes the source
    pickStepThenBack, // the same, then "← Back" onto the pick step
    folder,         // the reminders folder chosen on the connect step
    lists,          // the lists ticked and saved with Continue
    timeWindow,     // "Due today" picked, on the time-window step
    vault,          // the vault picked on the connect step
    readingMode,    // "Recent notes" picked, on the reading step
};

struct Cell {
    std::string name;
    Kind kind;
    Before before;
    Saved saved;
    // The tour had finished the source and moved on: what it saved stays.
    bool kept = false;
    friend void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }
};

// Trello's boards come from a server the launched program cannot be pointed at: the tour
// saves nothing of its own there.
const Cell cells[] = {
    {"DatabasesAfterTheFirstMappingSaved", Kind::databases, Before::setUp, Saved::firstMapping},
    {"PagesAfterGoingBackOntoTheSavedPickStep", Kind::pages, Before::setUp, Saved::pickStepThenBack},
    {"PagesFinishedAndLeftBehind", Kind::pages, Before::setUp, Saved::pickStep, true},
    {"RemindersAfterTheFolderWasChosen", Kind::reminders, Before::nothing, Saved::folder},
    {"RemindersAfterTheListsWereSaved", Kind::reminders, Before::setUp, Saved::lists},
    {"RemindersAfterTheTimeWindowWasPicked", Kind::reminders, Before::setUp, Saved::timeWindow},
    {"ObsidianAfterTheVaultWasPicked", Kind::obsidian, Before::nothing, Saved::vault},
    {"ObsidianAfterTheReadingModeWasPicked", Kind::obsidian, Before::setUp, Saved::readingMode},
};

// One value of a source: a key, or one item of a key of items (databases, pages, boards,
// lists), as the settings file holds it.
using Values = QMap<QString, QString>;

Values sourceValues(const QString& file, Kind kind)
{
    const QStringList itemKeys{NotionTodoSources::storageKey, NotionPagesSources::storageKey,
                               TrelloBoardSources::storageKey, VdirRemindersConfig::enabledListIdsKey};
    const QMap<QString, QVariant> stored = test::fileValues(file);
    Values values;
    for (const QString& key : SourceTransactions::keysOf(sourceOf(kind))) {
        // Where the daily note was last seen is the program's own check, written whenever
        // it reads the vault.
        if (key == ObsidianVaultStore::lastSeenFolderKey || key == ObsidianVaultStore::lastSeenFormatKey)
            continue;
        const QVariant value = stored.value(key);
        if (!value.isValid())
            continue;
        const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        if (itemKeys.contains(key) && document.isObject()) {
            const QJsonObject items = document.object();
            for (auto it = items.begin(); it != items.end(); ++it)
                values.insert(key + u'/' + it.key(), QString::fromUtf8(QJsonDocument(it.value().toObject()).toJson()));
        } else if (itemKeys.contains(key) && document.isArray()) {
            for (const QJsonValue& list : document.array())
                values.insert(key + u'/' + list.toString(), QStringLiteral("on"));
        } else {
            values.insert(key, value.toString());
        }
    }
    return values;
}

// The save another writer (a Settings pane action) makes while the tour holds the source;
// the value it changes.
QString anotherWritersSave(Program& app, Outside& out, Kind kind)
{
    SourceSettings& settings = *app.delegate->sourceSettings();
    const SourceRun pane = settings.writer(QStringLiteral("a Settings pane action"));
    switch (kind) {
    case Kind::databases: {
        NotionTodoSources::SourceConfig chores;
        chores.databaseId = out.notion.addDatabase(QStringLiteral("Chores"));
        chores.databaseName = QStringLiteral("Chores");
        chores.statusPropertyName = QStringLiteral("Status");
        NotionTodoSources(settings).setConfig(pane, chores);
        return NotionTodoSources::storageKey + u'/' + chores.databaseId;
    }
    case Kind::pages: {
        const QString ideas = out.notion.addPage(QStringLiteral("Ideas"));
        NotionPagesSources(settings).addPage(pane, ideas, QStringLiteral("Ideas"));
        return NotionPagesSources::storageKey + u'/' + ideas;
    }
    case Kind::boards: break;
    case Kind::reminders:
        VdirRemindersConfig(settings).chooseLists(pane, {QStringLiteral("errands")}, {});
        return VdirRemindersConfig::enabledListIdsKey + QStringLiteral("/errands");
    case Kind::obsidian:
        ObsidianModeConfig(settings).setSelectedFolders(pane, {QStringLiteral("Areas")});
        return ObsidianModeConfig::selectedFoldersKey;
    }
    return {};
}

// A hand edit of the settings file while the program runs, before the kill; the value it
// changes. Of a source set up before the tour, its item from then (the tour may have saved
// it again).
QString handEditBeforeTheKill(const QString& file, Kind kind, const Values& beforeTheTour)
{
    const auto retitle = [&](const QString& key, const char* field) {
        const QJsonObject items = test::fileObject(file, key);
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (!beforeTheTour.contains(key + u'/' + it.key()))
                continue;
            QJsonObject item = it.value().toObject();
            item.insert(QString::fromUtf8(field), QStringLiteral("Edited by hand"));
            test::editItemByHand(file, key, it.key(), item);
            return key + u'/' + it.key();
        }
        ADD_FAILURE() << "no item from before the tour";
        return QString();
    };
    switch (kind) {
    case Kind::databases: return retitle(NotionTodoSources::storageKey, "databaseName");
    case Kind::pages: return retitle(NotionPagesSources::storageKey, "pageTitle");
    case Kind::boards: break;
    case Kind::reminders:
        test::editByHand(file, VdirRemindersConfig::timeModeKey, QStringLiteral("all"));
        return VdirRemindersConfig::timeModeKey;
    case Kind::obsidian:
        test::editByHand(file, ObsidianModeConfig::modeKey, QStringLiteral("folder-mode"), {true, true});
        return ObsidianModeConfig::modeKey;
    }
    return {};
}

// A hand edit while the program is down; the value it changes.
QString handEditWhileDown(const QString& file, Kind kind)
{
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    switch (kind) {
    case Kind::databases:
        test::editItemByHand(file, NotionTodoSources::storageKey, id,
                             QJsonObject{{QStringLiteral("databaseId"), id}, {QStringLiteral("statusPropertyName"), QStringLiteral("Status")}});
        return NotionTodoSources::storageKey + u'/' + id;
    case Kind::pages:
        test::editItemByHand(file, NotionPagesSources::storageKey, id,
                             QJsonObject{{QStringLiteral("pageId"), id}, {QStringLiteral("pageTitle"), QStringLiteral("Typed in")}});
        return NotionPagesSources::storageKey + u'/' + id;
    case Kind::boards: break;
    case Kind::reminders: {
        QJsonArray lists = QJsonDocument::fromJson(
                               test::fileValues(file).value(VdirRemindersConfig::enabledListIdsKey).toByteArray())
                               .array();
        lists.append(QStringLiteral("typed"));
        test::editByHand(file, VdirRemindersConfig::enabledListIdsKey, QJsonDocument(lists).toJson(QJsonDocument::Compact));
        return VdirRemindersConfig::enabledListIdsKey + QStringLiteral("/typed");
    }
    case Kind::obsidian:
        test::editByHand(file, ObsidianVaultStore::vaultNameKey, QStringLiteral("Typed in"));
        return ObsidianVaultStore::vaultNameKey;
    }
    return {};
}

// The tour walked on the launched program up to the cell's save.
void walkToTheSave(Program& app, Outside& out, const Cell& c)
{
    toConnect(app, c.kind);
    if (testing::Test::HasFatalFailure())
        return;
    const tour_walk::SourceWalk walk = launched::walkOn(app, out, c.kind, c.before);
    switch (c.saved) {
    case Saved::firstMapping:
        walk.walkTo(Step::markDone); // the first database mapped and saved on the way
        break;
    case Saved::pickStep:
    case Saved::pickStepThenBack:
        walk.walkTo(Step::pickDatabase);
        ASSERT_TRUE(app.next());
        ASSERT_NE(app.flow().currentSource(), sourceOf(c.kind)) << "the source finished";
        if (c.saved == Saved::pickStepThenBack)
            ASSERT_TRUE(app.backTo(Step::pickDatabase, sourceOf(c.kind)));
        break;
    case Saved::folder:
    case Saved::vault:
        walk.walkTo(Step::connectSource);
        break;
    case Saved::lists:
        walk.walkTo(Step::pickDatabase);
        ASSERT_TRUE(app.next());
        ASSERT_EQ(app.flow().currentStep(), Step::pickTimeWindow);
        break;
    case Saved::timeWindow:
        walk.walkTo(Step::pickTimeWindow);
        break;
    case Saved::readingMode:
        walk.walkTo(Step::obsidianMode);
        break;
    }
}

// Runs only as the child of a cell: the launched program, walked to the save; then another
// writer's save; then it says so and waits to be killed.
TEST(TourKilled, ChildProcess)
{
    const QString cell = qEnvironmentVariable("VELLED_KILLED_TOUR_CELL");
    if (cell.isEmpty())
        GTEST_SKIP() << "runs only as the child of a TourKilled cell";
    const Cell& c = cells[cell.toInt()];
    Outside out;
    out.arrange(c.kind, c.before);
    // Where the settings are, and what they held before the tour.
    const QDir root(qEnvironmentVariable("VELLED_KILLED_TOUR_ROOT"));
    {
        QFile where(root.filePath(QStringLiteral("settings-file")));
        ASSERT_TRUE(where.open(QIODevice::WriteOnly));
        where.write(QFile::encodeName(out.settingsFile));
    }
    ASSERT_TRUE(QFile::copy(out.settingsFile, root.filePath(QStringLiteral("before-the-tour.conf"))));
    Program app(out.settingsFile, out.data.path());
    ASSERT_TRUE(app.window());
    QString other;
    ASSERT_TRUE(launched::underItsLoop([&] {
        walkToTheSave(app, out, c);
        if (!HasFatalFailure())
            other = anotherWritersSave(app, out, c.kind);
    }));
    ASSERT_FALSE(HasFatalFailure());
    // Killed after the saves: what was handed to the settings' writer is on disk.
    IniDefaults::syncEvery();
    std::cout << "ready " << other.toStdString() << std::endl;
    for (;;)
        ::pause();
}

// The real program over a home of its own and the given settings folder; what it said by
// the time it was stopped with SIGTERM once its launch was done.
QByteArray launchTheRealProgram(const QString& root, const QString& configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, sub] : {std::pair{"HOME", "home"}, std::pair{"XDG_DATA_HOME", "data"},
                                    std::pair{"XDG_STATE_HOME", "state"}, std::pair{"XDG_CACHE_HOME", "cache"},
                                    std::pair{"XDG_RUNTIME_DIR", "run"}, std::pair{"TMPDIR", "tmp"}}) {
        const QString folder = root + u'/' + QLatin1String(sub);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QLatin1String(name), folder);
    }
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.remove(QStringLiteral("VELLED_LOG_PRIVATE"));
    env.remove(QStringLiteral("VELLED_NOTION_API_URL"));
    QProcess velled;
    velled.setProcessEnvironment(env);
    velled.setProcessChannelMode(QProcess::MergedChannels);
    velled.start(QStringLiteral(VELLED_BINARY));
    QByteArray seen;
    const bool launched = QTest::qWaitFor(
        [&] {
            seen += velled.readAll();
            return seen.contains("start-up: status item set");
        },
        6 * test::kWaitLimitMs);
    ::kill(pid_t(velled.processId()), SIGTERM);
    if (!velled.waitForFinished(6 * test::kWaitLimitMs)) {
        velled.kill();
        velled.waitForFinished();
    }
    seen += velled.readAll();
    return launched ? seen : QByteArray("did not launch:\n") + seen;
}

class TourKilledAfterASave : public testing::TestWithParam<qsizetype> {};

TEST_P(TourKilledAfterASave, TheNextLaunchPutsBackOnlyWhatTheTourSavedAlone)
{
    const Cell& c = cells[GetParam()];
    test::TempDir root;
    // What the child leaves behind when it is killed goes with the root.
    const QString childTemp = root.file(QStringLiteral("child-tmp"));
    QDir().mkpath(childTemp);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), childTemp);
    env.insert(QStringLiteral("VELLED_KILLED_TOUR_CELL"), QString::number(GetParam()));
    env.insert(QStringLiteral("VELLED_KILLED_TOUR_ROOT"), root.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TourKilled.ChildProcess")});
    ASSERT_TRUE(child.waitForStarted(test::kWaitLimitMs));
    QByteArray said;
    const bool ready = QTest::qWaitFor(
        [&] {
            said += child.readAll();
            return said.contains("\nready ") && said.endsWith('\n');
        },
        12 * test::kWaitLimitMs);
    const QString settingsFile = QString::fromUtf8(root.read(QStringLiteral("settings-file")));
    if (!ready) {
        child.kill();
        child.waitForFinished();
        FAIL() << "the child did not reach the save:\n" << (said + child.readAll()).constData();
    }
    const QString other = QString::fromUtf8(said.mid(said.lastIndexOf("ready ") + 6).trimmed());

    // The source before the tour, and as the tour and another writer left it.
    const Values beforeTheTour = sourceValues(root.file(QStringLiteral("before-the-tour.conf")), c.kind);
    const Values toured = sourceValues(settingsFile, c.kind);
    ASSERT_NE(toured, beforeTheTour) << "the tour saved something";
    ASSERT_TRUE(toured.contains(other)) << other.toStdString() << " saved by another writer";
    const QString handBefore = handEditBeforeTheKill(settingsFile, c.kind, beforeTheTour);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(test::kWaitLimitMs));
    const QString record = QFileInfo(settingsFile).absolutePath() + u'/' + SourceSettings::recordName;
    EXPECT_TRUE(QFileInfo::exists(record)) << "a record of the tour's run, which had not ended";
    const QString handDown = handEditWhileDown(settingsFile, c.kind);
    const Values atLaunch = sourceValues(settingsFile, c.kind);

    const QByteArray output = launchTheRealProgram(root.file(QStringLiteral("relaunch")),
                                                   QFileInfo(settingsFile).absolutePath() + QStringLiteral("/.."));
    ASSERT_TRUE(output.contains("start-up: status item set")) << output.constData();
    const QByteArray putBack = c.kept ? "was finished when the program last ended; kept what it saved"
                                      : "was left open when the program last ended; put back what it saved";
    const qsizetype told = output.indexOf(putBack);
    EXPECT_GE(told, 0) << output.constData();
    EXPECT_LT(told, output.indexOf("start-up: status item set")) << "before anything shows";
    EXPECT_FALSE(QFileInfo::exists(record)) << "no run is left open";

    // What another writer saved and what was edited by hand stay; of the rest, what the
    // tour saved goes back where it had not finished the source, and stays where it had.
    const Values after = sourceValues(settingsFile, c.kind);
    const QStringList others{other, handBefore, handDown};
    QStringList names = beforeTheTour.keys() + atLaunch.keys() + after.keys();
    names.removeDuplicates();
    for (const QString& name : std::as_const(names)) {
        SCOPED_TRACE(name.toStdString());
        if (others.contains(name) || c.kept)
            EXPECT_EQ(after.value(name).toStdString(), atLaunch.value(name).toStdString())
                << "as another writer, the hand or the finished tour left it";
        else
            EXPECT_EQ(after.value(name).toStdString(), beforeTheTour.value(name).toStdString()) << "as before the tour";
    }
}

INSTANTIATE_TEST_SUITE_P(TourKilled, TourKilledAfterASave, testing::Range(qsizetype(0), qsizetype(std::size(cells))),
                         [](const testing::TestParamInfo<qsizetype>& info) { return cells[info.param].name; });

// A record of open runs the program cannot read (damaged, empty, unreadable): the real
// program says so, keeps it aside under the "unreadable" name, puts nothing back and goes
// on with its launch.
TEST(TourKilled, ARecordThatCannotBeReadIsKeptAsideAndTheLaunchGoesOn)
{
    const struct {
        const char* name;
        std::function<void(const QString& record)> spoil;
        const char* said;
    } cases[] = {
        {"damaged", [](const QString& r) {
             QFile f(r);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(R"({"runs":[{"id":"1")");
         },
         "SourceRuns.json is not JSON"},
        {"empty",
         [](const QString& r) {
             QFile f(r);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         "SourceRuns.json is empty"},
        // A folder in its place cannot be read, whoever runs the test.
        {"unreadable", [](const QString& r) { QDir().mkpath(r); }, "SourceRuns.json cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        const QString configHome = root.file(QStringLiteral("config"));
        const QString settingsFile = configHome + QStringLiteral("/Velled/Velled.conf");
        {
            IniDefaults defaults(settingsFile);
            defaults.setValue(VdirRemindersConfig::timeModeKey, QStringLiteral("dueToday"));
        }
        c.spoil(configHome + QStringLiteral("/Velled/") + SourceSettings::recordName);
        const QByteArray output = launchTheRealProgram(root.file(QStringLiteral("home")), configHome);
        EXPECT_TRUE(output.contains("start-up: status item set")) << output.constData();
        EXPECT_TRUE(output.contains(c.said)) << output.constData();
        const QStringList aside = QDir(configHome + QStringLiteral("/Velled"))
                                      .entryList({QStringLiteral("SourceRuns.json.unreadable-*")},
                                                 QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(output.contains("kept as " + aside.first().toUtf8())) << output.constData();
        EXPECT_FALSE(QFileInfo::exists(configHome + QStringLiteral("/Velled/") + SourceSettings::recordName));
        EXPECT_EQ(test::fileValues(settingsFile).value(VdirRemindersConfig::timeModeKey), QStringLiteral("dueToday"));
    }
}

} // namespace
} // namespace velled
