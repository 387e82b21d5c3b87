/*
 * Tests how the mark-doing and mark-done steps turn a Notion database's statuses or a Trello
 * board's lists into saved next, working and done columns. standOnMarkDoing puts a flow on the
 * first of these steps. A ColumnLoader, or a step widget, then fills the flow's markDoingState
 * from the test server, or the test writes that state by hand; continueFromDone turns it into a
 * stored configuration. The state belongs to the flow, so a loader or step built later on the same
 * flow goes on from what an earlier one left.
 */
#include "onboarding/ColumnMapping.h"
#include "onboarding/MappingSteps.h"
#include "onboarding/SourceTransactions.h"
#include "onboarding/TourWorld.h"
#include "setup/TextBlock.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace velled {
namespace {

namespace cm = column_mapping;
using Source = OnboardingFlow::SourceKind;
using Step = OnboardingFlow::Step;

// A flow standing on the mark-doing step of its first item: a first launch, an add run
// from settings, or a re-mapping of `itemId`.
enum class Run { firstLaunch, add, remap };

// The mode, the sources and the selected items go in first, because the step index is then looked
// up in steps(). A re-mapping passes no items and names its item by `remapId` alone. The ASSERT
// inside returns only from this helper, so the calling test goes on even when the step is missing.
void standOnMarkDoing(test::TourWorld& w, OnboardingFlow& flow, Run run, Source source,
                      const QList<std::pair<QString, QString>>& items, const QString& remapId = {})
{
    flow.notionConnected = [] { return true; };
    flow.trelloConnected = [] { return true; };
    if (run == Run::add)
        flow.setMode(OnboardingAddSource{source});
    else if (run == Run::remap)
        flow.setMode(OnboardingReconfigureSource{source, remapId});
    flow.setPendingSources({source});
    QSet<QString> ids;
    if (source == Source::trello()) {
        QList<TrelloBoardItem> boards;
        for (const auto& [id, name] : items) {
            boards << TrelloBoardItem{id, name, {}, false};
            ids << id;
        }
        flow.setTrelloBoards(boards);
        flow.setSelectedTrelloBoardIds(ids);
    } else {
        QList<NotionDatabaseItem> databases;
        for (const auto& [id, name] : items) {
            databases << NotionDatabaseItem{id, name, std::nullopt};
            ids << id;
        }
        flow.setNotionDatabases(databases);
        flow.setSelectedNotionDatabaseIds(ids);
    }
    // indexOf gives -1 when the run has no mark-doing step, so the index is checked before it is
    // used.
    const qsizetype at = flow.steps().indexOf(Step::markDoing);
    ASSERT_GE(at, 0);
    flow.setCurrentStepIndex(at);
    // The run holds the source, as the step shown holds it.
    flow.setSourceSettings(SourceTransactions::of(w.services, QStringLiteral("the tour")));
}

// Waits for the whole load, so the caller can read the flow's state and the loader's error on the
// next line.
void load(test::TourWorld&, OnboardingFlow&, ColumnLoader& loader)
{
    test::awaitTask(loader.load());
}

QStringList labels(const QList<cm::ColumnRow>& rows)
{
    QStringList out;
    for (const cm::ColumnRow& r : rows)
        out << r.entry.label;
    return out;
}

// Packs a row's four marks into a fixed order, with a dash for a mark that is not set: "S---" is a
// column that is selected and nothing else, "-C--" a candidate left unselected, "---D" the done
// column.
QString flags(const cm::ColumnRow& r)
{
    QString out;
    out += r.selected ? QLatin1Char('S') : QLatin1Char('-');
    out += r.candidate ? QLatin1Char('C') : QLatin1Char('-');
    out += r.previouslySelected ? QLatin1Char('P') : QLatin1Char('-');
    out += r.doneColumn ? QLatin1Char('D') : QLatin1Char('-');
    return out;
}

TEST(ColumnMapping, FirstLoadGuessesTheColumnsOfADatabaseOrBoard)
{
    // `rowsShown` and `rowFlags` run in parallel, and both run opposite to `columns`: the last
    // column of the source is the first row.
    struct Case {
        const char* name;
        QStringList columns;
        QString kind; // "status", "select" or "trello"
        QStringList rowsShown;
        QStringList rowFlags;
        // Left at its default for the board, where it is not compared.
        OnboardingNotionStatusKind notionKind = OnboardingNotionStatusKind::status;
    };
    // In the third case no column is taken as selected or done: "To Do" and "Not started" are only
    // candidates, and "Review" gets no mark. The other three cases each have one done, one
    // selected and one candidate column.
    const QList<Case> cases{
        {"status column", {"Not started", "In progress", "Done"}, "status", {"Done", "In progress", "Not started"},
         {"---D", "S---", "-C--"}},
        {"select column", {"Backlog", "Doing", "Done"}, "select", {"Done", "Doing", "Backlog"},
         {"---D", "S---", "-C--"}, OnboardingNotionStatusKind::select},
        {"keywords as whole words", {"To Do", "Not started", "Review"}, "status", {"Review", "Not started", "To Do"},
         {"----", "-C--", "-C--"}},
        {"board lists", {"To Do", "Doing", "Done"}, "trello", {"Done", "Doing", "To Do"}, {"---D", "S---", "-C--"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TourWorld w;
        OnboardingFlow flow;
        QString id;
        if (c.kind == QStringLiteral("trello")) {
            id = QStringLiteral("b1");
            w.trelloServer.addBoard(id, QStringLiteral("Launch"));
            // The lists get the ids l0, l1, l2 and the positions 0, 1, 2, so their order on the
            // board is that of `columns`.
            for (qsizetype i = 0; i < c.columns.size(); ++i)
                w.trelloServer.addList(QStringLiteral("l%1").arg(i), id, c.columns.at(i), double(i));
            standOnMarkDoing(w, flow, Run::firstLaunch, Source::trello(), {{id, QStringLiteral("Launch")}});
        } else {
            id = w.notionServer.addDatabase(QStringLiteral("Tasks"), QStringLiteral("Status"), c.columns, c.kind);
            standOnMarkDoing(w, flow, Run::firstLaunch, Source::notionDatabase(), {{id, QStringLiteral("Tasks")}});
        }
        ColumnLoader loader(flow, w.services.mapping);
        load(w, flow, loader);
        EXPECT_FALSE(loader.loadError()) << loader.loadError().value_or(QString()).toStdString();
        const QList<cm::ColumnRow> rows = cm::rows(flow);
        EXPECT_EQ(labels(rows), c.rowsShown);
        QStringList shownFlags;
        for (const cm::ColumnRow& r : rows)
            shownFlags << flags(r);
        EXPECT_EQ(shownFlags, c.rowFlags);
        // This key marks the state as loaded for the item the flow stands on. A load that succeeds
        // sets it; after a failed first load it is still unset.
        EXPECT_EQ(flow.markDoingState().loadedForKey, cm::loadKey(flow));
        if (c.kind != QStringLiteral("trello")) {
            EXPECT_EQ(flow.markDoingState().notionStatusKind, c.notionKind);
        }
        // The owner filter starts on when the account's id is known and the item has people.
        EXPECT_TRUE(flow.markDoingState().ownerOnly);
    }
}

TEST(ColumnMapping, OwnerIdIsStoredOnlyWhenNewAndTheSwitchFollowsIt)
{
    test::TourWorld w;
    const QString id = w.notionServer.addDatabase(QStringLiteral("Tasks"));
    OnboardingFlow flow;
    standOnMarkDoing(w, flow, Run::firstLaunch, Source::notionDatabase(), {{id, QStringLiteral("Tasks")}});
    // Asked before the first load, when the flow holds no people column yet.
    EXPECT_FALSE(cm::ownerSwitchOffered(flow, false, false));
    ColumnLoader loader(flow, w.services.mapping);
    load(w, flow, loader);
    // The id must be readable from the token store and also be written to the settings under its
    // key, as the later checks in this test look only at the settings.
    EXPECT_EQ(w.notionTokens.ownerUserId(), w.notionServer.userId);
    EXPECT_EQ(w.defaults.value(NotionTokenStore::ownerUserIdKey).toString(), w.notionServer.userId);
    EXPECT_TRUE(cm::ownerSwitchOffered(flow, true, false));

    // The same id again writes nothing; one the file no longer holds is stored again.
    w.defaults.written.clear();
    OnboardingMarkDoingState reset = flow.markDoingState();
    // Without the key the item counts as not loaded, while the rest of the state stays as the load
    // before left it.
    reset.loadedForKey.reset();
    flow.setMarkDoingState(reset);
    load(w, flow, loader);
    // The value alone could not tell a second write of the same id from no write, so the list of
    // written keys is checked.
    EXPECT_FALSE(w.defaults.written.contains(NotionTokenStore::ownerUserIdKey));
    w.defaults.remove(NotionTokenStore::ownerUserIdKey);
    reset = flow.markDoingState();
    reset.loadedForKey.reset();
    flow.setMarkDoingState(reset);
    load(w, flow, loader);
    EXPECT_EQ(w.defaults.value(NotionTokenStore::ownerUserIdKey).toString(), w.notionServer.userId);

    // A database without a people column: no switch, and it starts off.
    QJsonObject schema = w.notionServer.schema(id);
    // The column is taken out on the server, so the flow learns of it only through the next load.
    schema.remove(QStringLiteral("Owner"));
    w.notionServer.setSchema(id, schema);
    reset = flow.markDoingState();
    reset.loadedForKey.reset();
    flow.setMarkDoingState(reset);
    load(w, flow, loader);
    EXPECT_FALSE(flow.markDoingState().ownerOnly);
    EXPECT_FALSE(cm::ownerSwitchOffered(flow, true, true));
}

// The owner id in the answer belongs to the account whose token asked for it. If the token changes
// before the answer arrives, the id has to be dropped.
TEST(ColumnMapping, AnOwnerIdFetchedWithATokenSinceReplacedIsNotStored)
{
    test::TourWorld w;
    const QString id = w.notionServer.addDatabase(QStringLiteral("Tasks"));
    OnboardingFlow flow;
    standOnMarkDoing(w, flow, Run::firstLaunch, Source::notionDatabase(), {{id, QStringLiteral("Tasks")}});
    ColumnLoader loader(flow, w.services.mapping);
    // Holds the answers back for 150 ms, which leaves a window between the request showing up
    // below and its answer, in which the token can be changed.
    w.notionServer.delayMs = 150;
    bool done = false;
    // The coroutine still uses the lambda's captures after it has suspended, so the lambda must be
    // a named local that outlives the task. Calling a temporary lambda would leave the coroutine
    // reading a destroyed closure.
    const auto run = [&]() -> QCoro::Task<void> {
        co_await loader.load();
        done = true;
    };
    // QCoro runs a task at once up to its first suspension, so the load is already under way when
    // the wait below begins.
    QCoro::Task<void> loading = run();
    // The user reconnects another workspace while the owner is being asked for.
    ASSERT_TRUE(test::waitUntil([&] { return !w.notionServer.requestsTo("GET", QStringLiteral("/users/me")).isEmpty(); }));
    w.notionTokens.setToken(QStringLiteral("secret_other_token"));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // Both the store and the settings must be without an id, or the new token would be paired with
    // the other account's owner.
    EXPECT_FALSE(w.notionTokens.ownerUserId());
    EXPECT_FALSE(w.defaults.contains(NotionTokenStore::ownerUserIdKey));
}

TEST(ColumnMapping, FailedLoadsKeepTheStateAndTryAgainLoadsOnce)
{
    test::TourWorld w;
    const QString id = w.notionServer.addDatabase(QStringLiteral("Tasks"));
    OnboardingFlow flow;
    standOnMarkDoing(w, flow, Run::firstLaunch, Source::notionDatabase(), {{id, QStringLiteral("Tasks")}});
    ColumnLoader loader(flow, w.services.mapping);

    // Fails one request for this database only, so that the retry below gets the real answer.
    w.notionServer.failNext(id, 404, R"({"object":"error","status":404,"message":"gone"})");
    load(w, flow, loader);
    ASSERT_TRUE(loader.loadError());
    EXPECT_EQ(loader.loadError(), QStringLiteral("gone"));
    // With the key unset, an item whose load failed is not mistaken for a loaded one.
    EXPECT_FALSE(flow.markDoingState().loadedForKey);
    EXPECT_FALSE(loader.isLoading());

    // Shown again for the same item: no second request until "Try again".
    w.notionServer.clearRequests();
    // The flow still has no key here, so what holds the request back is the failure that the
    // loader itself remembers.
    loader.loadIfNeeded();
    EXPECT_TRUE(w.notionServer.requests().isEmpty());
    loader.retryLoad();
    // retryLoad does not wait for the answer, so the test watches isLoading before it looks at the
    // result.
    ASSERT_TRUE(test::waitUntil([&] { return !loader.isLoading(); }));
    EXPECT_FALSE(loader.loadError());
    EXPECT_EQ(flow.markDoingState().notionStatusOptions.size(), 3);

    // Loaded: coming back to the step asks nothing.
    w.notionServer.clearRequests();
    // A new loader remembers nothing of the earlier load, so only the key in the flow's state can
    // tell it that the item is loaded.
    ColumnLoader again(flow, w.services.mapping);
    again.loadIfNeeded();
    EXPECT_TRUE(w.notionServer.requests().isEmpty());
    EXPECT_FALSE(again.isLoading());

    // Without a token (or an item) there is no request and the selection is lost.
    w.notionTokens.setToken(std::nullopt);
    OnboardingMarkDoingState state = flow.markDoingState();
    // The key is cleared too, so that the load cannot be passed over because the item is already
    // loaded.
    state.loadedForKey.reset();
    flow.setMarkDoingState(state);
    load(w, flow, again);
    // With no token the loader reports selectionLost by itself. The request list was emptied
    // before this loader was made and has to be empty still.
    EXPECT_EQ(again.loadError(), cm::selectionLost);
    EXPECT_TRUE(w.notionServer.requests().isEmpty());
}

// A failed load shows what the service says in words (its "message"), or a plain
// sentence; the answer's whole body goes to the log.
TEST(ColumnMapping, AFailedLoadShowsTheReadableMessageAndLogsTheBody)
{
    // `trello` picks the service that fails. In each pair the first body is JSON with a "message",
    // which is shown as it stands. The second body is not JSON, so the sentence is built from the
    // service's name and the status, as in "Notion answered with an error (502)."
    struct Case {
        const char* name;
        bool trello;
        int status;
        QByteArray body;
        QString shown;
    };
    const QList<Case> cases{
        {"Notion's message", false, 404,
         R"({"object":"error","status":404,"code":"object_not_found","message":"Could not find database with ID: 1a2b."})",
         QStringLiteral("Could not find database with ID: 1a2b.")},
        {"Notion without one", false, 502, "<html><body>Bad gateway</body></html>",
         QStringLiteral("Notion answered with an error (502).")},
        {"Trello's message", true, 400, R"({"message":"invalid id","error":"ERROR"})", QStringLiteral("invalid id")},
        {"Trello without one", true, 401, "unauthorized permission requested",
         QStringLiteral("Trello answered with an error (401).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TourWorld w;
        // The capture has to exist before the step starts its load, as the body is logged when the
        // answer comes in.
        test::LogCapture log;
        OnboardingFlow flow;
        if (c.trello) {
            w.trelloServer.addBoard(QStringLiteral("b1"), QStringLiteral("Launch"));
            // The board's failure is set for a route, the database's below for the next request
            // with its id. Both must be in place before the step is shown.
            w.trelloServer.failWith(QStringLiteral("GET /boards/b1/lists"), c.status, c.body);
            standOnMarkDoing(w, flow, Run::firstLaunch, Source::trello(), {{QStringLiteral("b1"), QStringLiteral("Launch")}});
        } else {
            const QString id = w.notionServer.addDatabase(QStringLiteral("Tasks"));
            w.notionServer.failNext(id, c.status, c.body);
            standOnMarkDoing(w, flow, Run::firstLaunch, Source::notionDatabase(), {{id, QStringLiteral("Tasks")}});
        }
        // No loader is made here: the step runs its own, and the test only waits for the error
        // text to appear.
        MarkDoingStep step(flow, w.services);
        step.resize(600, 643);
        step.show();
        ASSERT_TRUE(test::waitUntil([&] { return test::shown(&step, QStringLiteral("loadError")) != nullptr; }));
        EXPECT_EQ(test::shown<TextBlock>(&step, QStringLiteral("loadError"))->text(), c.shown);
        EXPECT_TRUE(log.anyContains(QString::fromUtf8(c.body))) << log.messages().join(u'\n').toStdString();

        // "Try again" is a light amber capsule with a thin amber edge, not a selected card.
        QWidget* again = test::shown(&step, QStringLiteral("tryAgain"));
        ASSERT_TRUE(again);
        // The button is drawn alone on a transparent image, so the alpha of a pixel tells whether
        // the button painted there.
        QImage look(again->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before anything is drawn on it.
        look.fill(Qt::transparent);
        again->render(&look, {}, {}, QWidget::DrawChildren); // without what lies behind it
        // The corner check below rests on geometry. In row 2 (centre 2.5) a corner of radius 10
        // starts at 10 - sqrt(100 - 7.5 * 7.5), about 3.4, so pixel 4 is filled. A capsule 32 high
        // has a radius of 16 and starts at 16 - sqrt(256 - 13.5 * 13.5), about 7.4, so pixel 4 is
        // open. A much lower button would bring the two shapes together and the check would lose
        // its meaning.
        const int h = look.height();
        // Two points in from the top, a 10-radius card is already filled here; a capsule is not.
        EXPECT_LT(look.pixelColor(4, 2).alpha(), 40) << "a capsule's corner is open";
        // At half height the left end of a capsule reaches x = 0, so the first pixel of that row
        // lies on the edge line.
        const QColor edge = look.pixelColor(0, h / 2);
        EXPECT_GT(edge.red(), 200) << "amber, not ink: " << edge.name().toStdString();
        EXPECT_GT(edge.alpha(), 0);
    }
}

// The saved choices name lists the board still has and one it no longer has. Loading for a
// re-mapping checks each choice against the board's lists and drops the one that is gone, without
// failing the load.
TEST(ColumnMapping, RemappingKeepsSavedChoicesThatStillExist)
{
    test::TourWorld w;
    w.trelloServer.addBoard(QStringLiteral("b1"), QStringLiteral("Launch"));
    w.trelloServer.addList(QStringLiteral("todo"), QStringLiteral("b1"), QStringLiteral("To do"), 1);
    w.trelloServer.addList(QStringLiteral("doing"), QStringLiteral("b1"), QStringLiteral("Doing"), 2);
    OnboardingFlow flow;
    standOnMarkDoing(w, flow, Run::remap, Source::trello(), {}, QStringLiteral("b1"));
    OnboardingMarkDoingState saved;
    saved.selectedColumns = {QStringLiteral("todo"), QStringLiteral("archived")};
    saved.trelloWorkingListId = QStringLiteral("doing");
    saved.trelloDoneListId = QStringLiteral("archived"); // the done list is gone
    saved.ownerOnly = false;
    flow.setMarkDoingState(saved);
    // The stored name differs from the server's "Launch", which lets the test tell which of the
    // two the save uses.
    w.trelloConfigs.upsert(w.user, {QStringLiteral("b1"), QStringLiteral("Launch (saved)"), {}, {}, {}, false, {}});

    ColumnLoader loader(flow, w.services.mapping);
    load(w, flow, loader);
    const OnboardingMarkDoingState& state = flow.markDoingState();
    EXPECT_EQ(state.selectedColumns, QSet<QString>{QStringLiteral("todo")});
    EXPECT_EQ(state.trelloWorkingListId, QStringLiteral("doing"));
    EXPECT_FALSE(state.trelloDoneListId);
    EXPECT_FALSE(state.ownerOnly);
    EXPECT_TRUE(state.suggestedColumnIds.isEmpty());

    // The done step saves under the stored name; the working list is not kept selected.
    cm::continueFromDone(flow, w.services.mapping);
    const auto config = w.trelloConfigs.config(QStringLiteral("b1"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->boardName, QStringLiteral("Launch (saved)"));
    // The next lists come from the selected columns alone. The working list "doing" is not among
    // them, so it is not added here, and the next check finds no working list saved either.
    EXPECT_EQ(config->nextListIds, QStringList{QStringLiteral("todo")});
    EXPECT_FALSE(config->workingListId);
    EXPECT_FALSE(config->doneListId);
    // The names cover both lists of the board, also "doing", which is not selected.
    EXPECT_EQ(config->listNames.size(), 2);
}

TEST(ColumnMapping, SavedMappingIsTheSourcesConfiguration)
{
    // `nextSaved` follows the options from last to first, so A, B, C is saved as C, B, A.
    // `workingSaved` is B only while B is itself selected.
    struct Case {
        const char* name;
        QStringList selected;
        bool done;
        QStringList nextSaved;
        std::optional<QString> workingSaved;
    };
    // C is the done status in the first two cases, once selected and once not. Being selected puts
    // it among the next statuses as well, and the done status is saved either way.
    const QList<Case> cases{
        {"all selected, last option first", {"A", "B", "C"}, true, {"C", "B", "A"}, "B"},
        {"working column deselected", {"A"}, true, {"A"}, std::nullopt},
        {"nothing selected, done not moved", {}, false, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TourWorld w;
        const QString id = w.notionServer.addDatabase(QStringLiteral("Tasks"), QStringLiteral("Stage"),
                                                      {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                                      QStringLiteral("select"));
        OnboardingFlow flow;
        standOnMarkDoing(w, flow, Run::add, Source::notionDatabase(), {{id, QStringLiteral("Tasks")}});
        // The state is written by hand in place of a load, so each field of the saved
        // configuration can be traced to a line here.
        OnboardingMarkDoingState state;
        state.notionStatusProperty = QStringLiteral("Stage");
        state.notionStatusKind = OnboardingNotionStatusKind::select;
        state.notionStatusOptions = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        state.notionWorkingStatus = QStringLiteral("B");
        state.notionDoneStatus = c.done ? std::optional(QStringLiteral("C")) : std::nullopt;
        state.notionTitleProperty = QStringLiteral("Name");
        state.notionPeopleProperty = QStringLiteral("Owner");
        // A set keeps no order, so the order of the saved statuses can come only from
        // notionStatusOptions.
        state.selectedColumns = QSet<QString>(c.selected.cbegin(), c.selected.cend());
        state.ownerOnly = true;
        flow.setMarkDoingState(state);
        flow.advance(); // on to the done step
        int terminated = 0;
        // Set before the save, since continueFromDone is the call that ends the run.
        flow.onTerminate = [&] { ++terminated; };
        cm::continueFromDone(flow, w.services.mapping);
        EXPECT_EQ(terminated, 1); // the settings run ends after its only item
        const auto config = w.notionConfigs.config(id);
        ASSERT_TRUE(config);
        EXPECT_EQ(config->databaseName, QStringLiteral("Tasks"));
        EXPECT_EQ(config->statusPropertyName, QStringLiteral("Stage"));
        EXPECT_EQ(config->statusKind, NotionTodoSources::StatusKind::select);
        EXPECT_EQ(config->nextStatuses, c.nextSaved);
        EXPECT_EQ(config->workingStatus, c.workingSaved);
        EXPECT_EQ(config->doneStatus, c.done ? std::optional(QStringLiteral("C")) : std::nullopt);
        EXPECT_EQ(config->ownerPropertyName, QStringLiteral("Owner"));
        EXPECT_TRUE(config->ownerOnly);
        EXPECT_EQ(config->titlePropertyName, QStringLiteral("Name"));
    }
}

// The id is neither among the flow's boards nor among the stored configurations, so there is no
// name to save under. The save is left out, and the run still ends instead of stopping on the
// step.
TEST(ColumnMapping, NothingIsSavedWithoutAName)
{
    test::TourWorld w;
    OnboardingFlow flow;
    standOnMarkDoing(w, flow, Run::remap, Source::trello(), {}, QStringLiteral("unknown"));
    flow.advance();
    int terminated = 0;
    flow.onTerminate = [&] { ++terminated; };
    cm::continueFromDone(flow, w.services.mapping);
    EXPECT_TRUE(w.trelloConfigs.configs().isEmpty());
    EXPECT_EQ(terminated, 1);
}

// The flow gets no boards here, so the name can come only from the configuration stored
// beforehand.
TEST(ColumnMapping, ARemapOfABoardTheFlowDoesNotListKeepsItsStoredName)
{
    test::TourWorld w;
    w.trelloConfigs.addBoard(w.user, QStringLiteral("b1"), QStringLiteral("Launch plan"));
    OnboardingFlow flow;
    standOnMarkDoing(w, flow, Run::remap, Source::trello(), {}, QStringLiteral("b1"));
    // No column is chosen and only the owner filter is on. A mapping without columns is saved all
    // the same.
    OnboardingMarkDoingState state;
    state.ownerOnly = true;
    flow.setMarkDoingState(state);
    flow.advance();
    cm::continueFromDone(flow, w.services.mapping);
    const auto config = w.trelloConfigs.config(QStringLiteral("b1"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->boardName, QStringLiteral("Launch plan"));
    EXPECT_TRUE(config->ownerOnly); // the mapping was saved, not only left as it was
}

// The texts are worked out from the flow alone, so no loader and no step widget is needed. The
// first flow has two items of one source; the second has one item and is later given three
// sources.
TEST(ColumnMapping, TitlesNotesAndProgressFollowTheFlow)
{
    test::TourWorld w;
    OnboardingFlow flow;
    standOnMarkDoing(w, flow, Run::firstLaunch, Source::notionDatabase(),
                     {{QStringLiteral("d1"), QStringLiteral("Sprint")}, {QStringLiteral("d2"), QStringLiteral("Home")}});
    OnboardingMarkDoingState state;
    state.notionStatusOptions = {QStringLiteral("Review"), QStringLiteral("Doing"), QStringLiteral("Done")};
    flow.setMarkDoingState(state);
    EXPECT_EQ(cm::doingNote(flow), QStringLiteral("Pick at least one column above."));
    cm::toggleColumn(flow, QStringLiteral("Review"));
    cm::toggleColumn(flow, QStringLiteral("Doing"));
    // The note names the columns from the last option to the first, not in the order of the
    // clicks: Review was ticked first and still comes second.
    EXPECT_EQ(cm::doingNote(flow), QStringLiteral("Velled shows tasks in “Doing” + “Review” when you pick what to work on."));
    cm::toggleColumn(flow, QStringLiteral("Review"));
    EXPECT_EQ(flow.markDoingState().selectedColumns, QSet<QString>{QStringLiteral("Doing")});

    // The pill is checked first, as the lines below dereference it. Its position counts from 1, so
    // the first of two items is 1, not 0.
    ASSERT_TRUE(cm::itemPill(flow));
    EXPECT_EQ(cm::itemPill(flow)->name, QStringLiteral("Sprint"));
    EXPECT_EQ(cm::itemPill(flow)->position, 1);
    EXPECT_EQ(cm::itemPill(flow)->count, 2);
    // With two items the question names the current one. The flow with a single item below asks
    // without a name.
    EXPECT_EQ(cm::doingTitle(flow),
              QStringLiteral("In “%1”, where are the tasks you are to be working on now?").arg(cm::itemPill(flow)->name));
    EXPECT_TRUE(cm::showsProgressRow(flow));
    // Two items of one source give a progress row but no chain; the three sources at the end of
    // the test give a chain.
    EXPECT_FALSE(cm::sourceChain(flow));

    OnboardingFlow single;
    standOnMarkDoing(w, single, Run::firstLaunch, Source::trello(), {{QStringLiteral("b1"), QStringLiteral("Launch")}});
    EXPECT_EQ(cm::doingTitle(single), QStringLiteral("Where are the tasks you're working on now?"));
    EXPECT_EQ(cm::doneTitle(single), QStringLiteral("Where should a task move when completed?"));
    EXPECT_FALSE(cm::showsProgressRow(single));

    single.setPendingSources({Source::notionDatabase(), Source::trello(), Source::obsidian()});
    single.setCurrentSourceIndex(1);
    // The index is looked up again after the sources change, since one found for the earlier
    // sources need not hold.
    const qsizetype at = single.steps().indexOf(Step::markDoing);
    single.setCurrentStepIndex(at);
    const auto chain = cm::sourceChain(single);
    ASSERT_TRUE(chain);
    // The chain keeps the order of the pending sources and counts from one: source index 1 is
    // Trello, the second of three.
    EXPECT_EQ(chain->first, QStringLiteral("Notion → Trello → Obsidian"));
    EXPECT_EQ(chain->second, QStringLiteral("2 of 3"));
}

// Runs both steps as widgets on one flow. Nothing passes from the first step to the second but the
// flow's state, so the saved configuration shows that the clicks in both of them reached it.
TEST(ColumnMapping, StepsDrawTheStateAndSaveThroughTheirButtons)
{
    test::TourWorld w;
    const QString id = w.notionServer.addDatabase(
        QStringLiteral("Tasks"), QStringLiteral("Status"),
        {QStringLiteral("Inbox"), QStringLiteral("Next"), QStringLiteral("Doing"), QStringLiteral("Review"),
         QStringLiteral("Done")});
    OnboardingFlow flow;
    standOnMarkDoing(w, flow, Run::firstLaunch, Source::notionDatabase(), {{id, QStringLiteral("Tasks")}});
    {
        // The step lives only in this block, so it is destroyed before the done step is built on
        // the same flow.
        MarkDoingStep doing(flow, w.services);
        doing.resize(600, 640);
        doing.show();
        // While loading, Continue does nothing.
        EXPECT_FALSE(doing.canContinue());
        EXPECT_FALSE(doing.triggerPrimary());
        ASSERT_TRUE(test::waitUntil([&] { return doing.canContinue(); }));
        // Widgets waiting for deletion are cleared first, so that the lookups below do not find
        // them.
        test::flushDeletes();
        EXPECT_TRUE(test::shown(&doing, QStringLiteral("scrollHint")));
        EXPECT_TRUE(test::shown(&doing, QStringLiteral("fade")));
        EXPECT_TRUE(test::shown(&doing, QStringLiteral("ownerCard")));
        EXPECT_TRUE(test::shown(&doing, QStringLiteral("skipSource")));
        const auto rowsShown = test::allShown<QAbstractButton>(&doing, QStringLiteral("columnRow"));
        ASSERT_EQ(rowsShown.size(), 5);
        // The last option of the database is the top row.
        EXPECT_EQ(rowsShown.first()->property("columnId").toString(), QStringLiteral("Done"));
        // Tick "Review" too.
        ASSERT_TRUE(test::clickWhere(&doing, QStringLiteral("columnRow"), [](QAbstractButton* row) {
            return row->property("columnId").toString() == QStringLiteral("Review");
        }));
        // The load had already ticked "Doing", so one click makes two columns. "Review" is the
        // later option and is named first.
        EXPECT_EQ(test::shown<TextBlock>(&doing, QStringLiteral("note"))->text(),
                  QStringLiteral("Velled shows tasks in “Review” + “Doing” when you pick what to work on."));
        EXPECT_TRUE(doing.triggerPrimary());
    }
    EXPECT_EQ(flow.currentStep(), Step::markDone);
    int ended = 0;
    flow.onTerminate = [&] { ++ended; };
    {
        MarkDoneStep done(flow, w.services);
        done.show();
        const auto rowsShown = test::allShown<QAbstractButton>(&done, QStringLiteral("doneRow"));
        // Five rows for the columns and one for not moving tasks, which comes first.
        ASSERT_EQ(rowsShown.size(), 6);
        rowsShown.first()->click(); // "Don't move done tasks"
        test::flushDeletes();
        // The click must leave no done status, or the save below would still move finished tasks.
        EXPECT_FALSE(flow.markDoingState().notionDoneStatus);
        EXPECT_TRUE(done.triggerPrimary());
    }
    const auto config = w.notionConfigs.config(id);
    ASSERT_TRUE(config);
    // Saved in the same order as the note showed them, with the working status "Doing" kept among
    // the next statuses because it is still ticked.
    EXPECT_EQ(config->nextStatuses, (QStringList{QStringLiteral("Review"), QStringLiteral("Doing")}));
    EXPECT_EQ(config->workingStatus, QStringLiteral("Doing"));
    EXPECT_FALSE(config->doneStatus);
    // Saving also puts the state back to its defaults, so the columns of this item cannot carry
    // over into another one.
    EXPECT_TRUE(flow.markDoingState() == OnboardingMarkDoingState{});
}

// An add run from settings lays its rows out in full. Six lists, one more than the five columns
// that got a scroll hint in the first-launch test, appear here without a scroll area, and the step
// offers no way to skip the source.
TEST(ColumnMapping, SettingsHostsShowNeitherSkipNorScrolling)
{
    test::TourWorld w;
    w.trelloServer.addBoard(QStringLiteral("b1"), QStringLiteral("Launch"));
    for (int i = 0; i < 6; ++i)
        w.trelloServer.addList(QStringLiteral("l%1").arg(i), QStringLiteral("b1"), QStringLiteral("List %1").arg(i), i);
    OnboardingFlow flow;
    standOnMarkDoing(w, flow, Run::add, Source::trello(), {{QStringLiteral("b1"), QStringLiteral("Launch")}});
    MarkDoingStep doing(flow, w.services);
    doing.show();
    ASSERT_TRUE(test::waitUntil([&] { return doing.canContinue(); }));
    test::flushDeletes();
    EXPECT_EQ(test::allShown<QAbstractButton>(&doing, QStringLiteral("columnRow")).size(), 6);
    EXPECT_FALSE(test::shown(&doing, QStringLiteral("skipSource")));
    EXPECT_FALSE(test::shown(&doing, QStringLiteral("scrollHint")));
    EXPECT_FALSE(test::shown(&doing, QStringLiteral("columnScroll")));
}

} // namespace
} // namespace velled
