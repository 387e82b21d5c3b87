// What a pick step of the tour leaves stored among the items it shows is what the user left
// ticked: an item stored before the tour that the step showed ticked and the user unticked
// is taken out, an item the tour saved and the user unticked goes, an item ticked is saved;
// an item stored before that the step showed unticked stays, unless the tour switched on a
// source the user had switched off, which then reads only what was ticked; an item the
// step does not show stays as it is. Left by "Skip this source" or by dropping its tool,
// the source is as before the tour, and a step of it shown again is a new start: nothing
// it showed ticked before counts; left backwards, nothing changes until the step is passed
// again. Reminders lists, Notion databases and pages, Trello boards, in the real tour
// window over the local Notion and Trello servers and a vdir folder.
#include "onboarding/TourWalk.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace velled {
namespace {

using namespace tour_walk;

enum class Exit { continueOn, skipSource, back, skipThenBackIntoIt, toolDroppedThenTakenAgain };

struct Cell {
    std::string name;
    Kind kind;
    bool switchedOff;
    Exit exit;
    friend void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }
};

// The items of the cell, by what happens to them. Listed on the step: `shownTicked`
// (stored before; ticked on the first visit, so the step shows it ticked when the user
// comes back; unticked then), `left` (stored before, never ticked), `runs` (ticked on the
// first visit and saved by the tour, unticked on the second), `ticked` (ticked on the
// second visit). Not listed: `notShown` (stored before).
struct Items {
    QString shownTicked, left, runs, ticked, notShown;
};

// An id of the shape the source's ids have, of nothing any server lists.
const QString kNotionGone = QStringLiteral("0123456789abcdef0123456789abcdef");

// The items the pick step lists now, in its order.
QStringList listed(Tour& t, Kind kind)
{
    QStringList ids;
    switch (kind) {
    case Kind::databases:
        for (const NotionDatabaseItem& item :
             test::valueOrThrow<QList<NotionDatabaseItem>>(test::awaitTask(t.world.services.notionDatabases.load())))
            ids << item.id;
        break;
    case Kind::boards:
        for (const TrelloBoardItem& item :
             test::valueOrThrow<QList<TrelloBoardItem>>(test::awaitTask(t.world.services.trelloBoards.load())))
            ids << item.id;
        break;
    default: break;
    }
    return ids;
}

// The source with four items to list, and what was stored before the tour.
Items arrange(Tour& t, Kind kind, bool switchedOff)
{
    test::TourWorld& w = t.world;
    const SourceRun user = w.user;
    Items items;
    switch (kind) {
    case Kind::reminders: {
        for (const char* list : {"home", "errands", "garden"})
            t.vdir.list(QString::fromUtf8(list), QString::fromUtf8(list).toUpper());
        items = {QStringLiteral("home"), QStringLiteral("garden"), QStringLiteral("work"), QStringLiteral("errands"),
                 QStringLiteral("gone")};
        w.reminders.setFolder(user, t.vdir.path());
        w.reminders.setEnabledListIds(user, {items.shownTicked, items.left, items.notShown});
        w.reminders.setIsUserDisabled(user, switchedOff);
        break;
    }
    case Kind::databases: {
        for (const char* name : {"Home", "Garden", "Errands"})
            w.notionServer.addDatabase(QString::fromUtf8(name));
        // The items mapped go in the order listed: the one the tour saves comes first.
        const QStringList ids = listed(t, kind);
        items = {ids.at(1), ids.at(2), ids.at(0), ids.at(3), kNotionGone};
        for (const QString& id : {items.shownTicked, items.left, items.notShown})
            w.notionConfigs.setConfig(user, databaseMappedBefore(id, QStringLiteral("Set up before")));
        break;
    }
    case Kind::pages: {
        QStringList ids;
        for (const char* name : {"Home", "Garden", "Work", "Errands"})
            ids << w.notionServer.addPage(QString::fromUtf8(name));
        items = {ids.at(0), ids.at(1), ids.at(2), ids.at(3), kNotionGone};
        for (const QString& id : {items.shownTicked, items.left, items.notShown})
            w.notionPages.addPage(user, id, QStringLiteral("Set up before"));
        break;
    }
    case Kind::boards: {
        for (const char* id : {"b2", "b3", "b4"}) {
            const QString board = QString::fromUtf8(id);
            w.trelloServer.addBoard(board, board.toUpper());
            w.trelloServer.addList(board + u'n', board, QStringLiteral("Next"), 1);
            w.trelloServer.addList(board + u'd', board, QStringLiteral("Done"), 2);
        }
        const QStringList ids = listed(t, kind);
        items = {ids.at(1), ids.at(2), ids.at(0), ids.at(3), QStringLiteral("b9")};
        for (const QString& id : {items.shownTicked, items.left, items.notShown}) {
            TrelloBoardSources::BoardConfig config;
            config.boardId = id;
            config.boardName = QStringLiteral("Set up before");
            config.nextListIds = {id + u'n'};
            w.trelloConfigs.upsert(user, config);
        }
        break;
    }
    case Kind::obsidian: break;
    }
    w.defaults.sync();
    return items;
}

// The items of the source stored now.
QSet<QString> stored(Tour& t, Kind kind)
{
    const auto keysOf = [](const auto& configs) {
        const QStringList keys = configs.keys();
        return QSet<QString>(keys.begin(), keys.end());
    };
    switch (kind) {
    case Kind::reminders: return t.world.reminders.enabledListIds();
    case Kind::databases: return keysOf(t.world.notionConfigs.configs());
    case Kind::pages: return keysOf(t.world.notionPages.configs());
    case Kind::boards: return keysOf(t.world.trelloConfigs.configs());
    case Kind::obsidian: break;
    }
    return {};
}

QSet<QString> shownTickedNow(Tour& t)
{
    const QStringList ids = t.selectedIds(QStringLiteral("pickRow"), "itemId");
    return QSet<QString>(ids.begin(), ids.end());
}

// The pick step's Continue, and the steps after it, until the tour leaves the source: the
// mapping of each item ticked, the time window.
void continueToTheSourcesEnd(Tour& t, Kind kind)
{
    ASSERT_TRUE(t.next());
    for (int i = 0; i < 4 && t.flow().currentSource() == sourceOf(kind); ++i) {
        if (t.flow().currentStep() == Step::markDoing || t.flow().currentStep() == Step::markDone) {
            ASSERT_TRUE(t.columnsShown());
        }
        ASSERT_TRUE(t.next());
    }
    ASSERT_NE(t.flow().currentSource(), sourceOf(kind)) << "the tour left the source";
}

class TourPickStep : public testing::TestWithParam<Cell> {};

TEST_P(TourPickStep, LeavesStoredWhatTheUserLeftTicked)
{
    const Cell& c = GetParam();
    Tour t;
    const Items items = arrange(t, c.kind, c.switchedOff);
    const std::string before = fileLines(t.world, c.kind);
    // A pages step shown again after the source was done shows no ticks: nothing there is
    // shown ticked to be unticked.
    const bool showsTicks = c.kind != Kind::pages;

    toConnect(t, c.kind);
    if (!test::shown(t.step(), QStringLiteral("successMessage")))
        t.answerConnect(c.kind); // the source switched back on
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ASSERT_TRUE(t.next());
    ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
    EXPECT_EQ(shownTickedNow(t), QSet<QString>{}) << "the tour shows nothing ticked at first";

    // The first visit: two items ticked, one of them stored before; the tour saves them.
    ASSERT_TRUE(t.tick(items.runs));
    ASSERT_TRUE(t.tick(items.shownTicked));
    ASSERT_TRUE(t.next());
    if (c.kind == Kind::databases || c.kind == Kind::boards) {
        // The first item mapped, and on to the next one's mapping.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(t.columnsShown());
            ASSERT_TRUE(t.next());
        }
        ASSERT_EQ(t.flow().currentStep(), Step::markDoing);
    }
    ASSERT_TRUE(t.backTo(Step::pickDatabase, sourceOf(c.kind)));
    QSet<QString> afterFirst{items.shownTicked, items.runs, items.notShown};
    if (!c.switchedOff)
        afterFirst.insert(items.left);
    ASSERT_EQ(stored(t, c.kind), afterFirst) << "the first visit saved what was ticked";

    // The second visit: what was ticked unticked, another item ticked.
    const QSet<QString> shownTicked = showsTicks ? QSet<QString>{items.shownTicked, items.runs} : QSet<QString>{};
    ASSERT_EQ(shownTickedNow(t), shownTicked);
    if (showsTicks) {
        ASSERT_TRUE(t.tick(items.shownTicked));
        ASSERT_TRUE(t.tick(items.runs));
    }
    ASSERT_TRUE(t.tick(items.ticked));

    switch (c.exit) {
    case Exit::skipSource:
    case Exit::skipThenBackIntoIt:
    case Exit::toolDroppedThenTakenAgain: {
        // Another tool in its place, so that the tool choice can be left.
        const QString other = QStringLiteral("tool-obsidian");
        if (c.exit == Exit::toolDroppedThenTakenAgain) {
            ASSERT_TRUE(t.backTo(Step::toolPicker));
            ASSERT_TRUE(t.press(toolOf(c.kind)));
            ASSERT_TRUE(t.press(other));
            ASSERT_TRUE(t.next());
        } else {
            ASSERT_TRUE(t.press(QStringLiteral("skipSource")));
        }
        EXPECT_EQ(fileLines(t.world, c.kind), before) << "the source as before the tour";
        if (c.exit == Exit::skipSource)
            return;
        if (c.exit == Exit::toolDroppedThenTakenAgain) {
            ASSERT_TRUE(t.backTo(Step::toolPicker));
            ASSERT_TRUE(t.press(toolOf(c.kind)));
            ASSERT_TRUE(t.press(other));
            ASSERT_TRUE(t.next());
            ASSERT_TRUE(t.notionMode(c.kind));
            ASSERT_TRUE(t.connected());
            ASSERT_TRUE(t.next());
        } else {
            ASSERT_TRUE(t.backTo(Step::pickDatabase, sourceOf(c.kind)));
        }
        ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
        EXPECT_EQ(shownTickedNow(t), QSet<QString>{}) << "a source put back shows no ticks";
        ASSERT_TRUE(t.tick(items.ticked));
        continueToTheSourcesEnd(t, c.kind);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_EQ(stored(t, c.kind), (QSet<QString>{items.shownTicked, items.left, items.notShown, items.ticked}))
            << "what the step showed ticked before the put-back is not taken out";
        return;
    }
    case Exit::back:
        ASSERT_TRUE(t.pressInFooter(QStringLiteral("back")));
        ASSERT_NE(t.flow().currentStep(), Step::pickDatabase);
        EXPECT_EQ(stored(t, c.kind), afterFirst) << "left backwards, nothing changed";
        ASSERT_TRUE(t.next());
        ASSERT_EQ(t.flow().currentStep(), Step::pickDatabase);
        EXPECT_EQ(shownTickedNow(t), QSet<QString>{items.ticked}) << "the ticks as the user left them";
        break;
    case Exit::continueOn:
        break;
    }
    continueToTheSourcesEnd(t, c.kind);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    QSet<QString> kept{items.ticked, items.notShown};
    if (!c.switchedOff)
        kept.insert(items.left);
    if (!showsTicks)
        kept.insert(items.shownTicked); // saved again by the tour as it was, and given back so
    EXPECT_EQ(stored(t, c.kind), kept);
}

std::vector<Cell> cells()
{
    std::vector<Cell> out;
    const std::pair<Exit, const char*> exits[] = {{Exit::continueOn, "Continue"},
                                                  {Exit::skipSource, "SkipThisSource"},
                                                  {Exit::back, "BackThenContinue"},
                                                  {Exit::skipThenBackIntoIt, "SkipThenBackIntoIt"},
                                                  {Exit::toolDroppedThenTakenAgain, "ToolDroppedThenTakenAgain"}};
    for (Kind kind : {Kind::reminders, Kind::databases, Kind::pages, Kind::boards})
        for (bool off : {false, true}) {
            if (off && kind != Kind::reminders)
                continue;
            for (const auto& [exit, name] : exits) {
                // Switched off again by the put-back, the source is switched on anew there.
                if (off && (exit == Exit::skipThenBackIntoIt || exit == Exit::toolDroppedThenTakenAgain))
                    continue;
                out.push_back({std::string(kindName(kind)) + (off ? "SwitchedOff" : "") + name, kind, off, exit});
            }
        }
    return out;
}

INSTANTIATE_TEST_SUITE_P(TourPickStep, TourPickStep, testing::ValuesIn(cells()), test::CaseName{});

} // namespace
} // namespace velled
